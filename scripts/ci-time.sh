#!/usr/bin/env bash
# The clock of a CI run's phases, so that a change that slows CI shows where.
# Usage: bash scripts/ci-time.sh phase NAME   ends the running phase and starts NAME
#        bash scripts/ci-time.sh report       ends the last phase and prints each phase's time
# The marks go to the file named by VELLAMORA_PHASE_LOG; without it nothing is kept.
set -euo pipefail

log=${VELLAMORA_PHASE_LOG:-}
[ -n "$log" ] || exit 0

case "${1:-}" in
  phase)
    [ $# -eq 2 ] || { echo "usage: $0 phase NAME" >&2; exit 2; }
    printf '%s %s\n' "$(date +%s)" "$2" >>"$log"
    ;;
  report)
    [ -s "$log" ] || exit 0
    now=$(date +%s)
    cores=$(nproc)
    read -r one five fifteen _ </proc/loadavg
    awk -v now="$now" -v cores="$cores" -v loadavg="$one $five $fifteen" '
      function clock(s) { return sprintf("%3dm%02ds", int(s / 60), s % 60) }
      { start[NR] = $1; $1 = ""; name[NR] = substr($0, 2) }
      END {
        for (i = 1; i <= NR; i++) {
          end = (i < NR) ? start[i + 1] : now
          printf "ci-time: %-14s %s\n", name[i], clock(end - start[i])
        }
        printf "ci-time: %-14s %s on %d cores, load average %s at the end (1, 5, 15 min)\n", "total", clock(now - start[1]), cores, loadavg
      }' "$log"
    ;;
  *)
    echo "usage: $0 phase NAME | report" >&2
    exit 2
    ;;
esac
