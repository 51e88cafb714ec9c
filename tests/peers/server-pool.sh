#!/usr/bin/env bash
# The servers the tests of one ctest run share (tests/support/peers/ServerPool.h):
# sets of servers in POOL, each started by the first test that needs one and
# taken over, made as new, by the tests after it. ctest opens the pool before
# the first test and closes it after the last.
#
# Usage: server-pool.sh open POOL    stops the sets a run before left behind; makes POOL
#        server-pool.sh close POOL   stops every set and removes POOL
# A set a test still holds (its lock taken) is left alone: the run it belongs
# to is still going.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
command=${1:-}
POOL=${2:-}
case "$command:$POOL" in
  open:/*|close:/*) ;;
  *) echo "usage: $0 open|close POOL (an absolute path)" >&2; exit 2 ;;
esac

# Sets are named KIND-NUMBER after the script that runs them.
stop_free_sets() {
  local lock set script pid held=0 stops=()
  for lock in "$POOL"/*.lock; do
    [ -e "$lock" ] || continue
    set=${lock%.lock}
    case $(basename "$set") in
      mail-*) script=mail-servers.sh ;;
      db-*) script=db-servers.sh ;;
      mbox-*) script=mbox-pop3-server.sh ;;
      *) continue ;;
    esac
    # The lock goes while held: a test that takes the set after it starts a new one.
    flock -n "$lock" bash -c 'bash "$1" stop "$2"; rm -rf "$2" "$3"' _ "$here/$script" "$set" "$lock" &
    stops+=($!)
  done
  # The sets stop side by side.
  for pid in "${stops[@]}"; do wait "$pid" || held=1; done
  return $held
}

if [ "$command" = open ]; then
  if [ -d "$POOL" ]; then stop_free_sets || true; fi
  mkdir -p "$POOL"
  # The servers' own users pass through to the sets.
  chmod 755 "$POOL"
else
  [ -d "$POOL" ] || exit 0
  stop_free_sets && rm -rf "$POOL"
  exit 0
fi
