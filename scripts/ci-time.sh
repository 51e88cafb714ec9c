#!/usr/bin/env bash
# The clock of a CI run's phases, so that a change that slows CI shows where.
# Usage: bash scripts/ci-time.sh phase NAME          ends the running phase and starts NAME
#        bash scripts/ci-time.sh beside NAME START   a job that ran beside the phases from START (seconds since the epoch) until now
#        bash scripts/ci-time.sh report              ends the last phase and prints each phase's time
# A phase started twice (dependencies, by .ci/run and by scripts/test.sh) counts once with both times.
# The marks go to the file named by VELLAMORA_PHASE_LOG; without it nothing is kept.
set -euo pipefail

log=${VELLAMORA_PHASE_LOG:-}
[ -n "$log" ] || exit 0

case "${1:-}" in
  phase)
    [ $# -eq 2 ] || { echo "usage: $0 phase NAME" >&2; exit 2; }
    printf 'phase %s %s\n' "$(date +%s)" "$2" >>"$log"
    ;;
  beside)
    [ $# -eq 3 ] || { echo "usage: $0 beside NAME START" >&2; exit 2; }
    printf 'beside %s %s %s\n' "$3" "$(date +%s)" "$2" >>"$log"
    ;;
  report)
    [ -s "$log" ] || exit 0
    now=$(date +%s)
    cores=$(nproc)
    read -r one five fifteen _ </proc/loadavg
    awk -v now="$now" -v cores="$cores" -v loadavg="$one $five $fifteen" '
      function clock(s) { return sprintf("%3dm%02ds", int(s / 60), s % 60) }
      $1 == "phase" { n++; start[n] = $2; $1 = $2 = ""; name[n] = substr($0, 3) }
      $1 == "beside" { b++; from[b] = $2; to[b] = $3; $1 = $2 = $3 = ""; aside[b] = substr($0, 4) }
      END {
        for (i = 1; i <= n; i++) {
          end = (i < n) ? start[i + 1] : now
          if (!(name[i] in spent)) order[++names] = name[i]
          spent[name[i]] += end - start[i]
        }
        for (i = 1; i <= names; i++) printf "ci-time: %-14s %s\n", order[i], clock(spent[order[i]])
        for (i = 1; i <= b; i++)
          printf "ci-time: %-14s %s, beside the other phases (began %s into the run)\n", aside[i], clock(to[i] - from[i]), clock(from[i] - start[1])
        printf "ci-time: %-14s %s on %d cores, load average %s at the end (1, 5, 15 min)\n", "total", clock(now - start[1]), cores, loadavg
      }' "$log"
    ;;
  *)
    echo "usage: $0 phase NAME | beside NAME START | report" >&2
    exit 2
    ;;
esac
