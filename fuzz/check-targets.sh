#!/usr/bin/env bash
# Every fuzz target named in fuzz/CMakeLists.txt has its source and seeds,
# and every fuzz source is a named target: a target missing either would
# break or silently skip the CI fuzz step.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
targets=$(bash scripts/fuzz.sh --list)
# Debian's Python, as scripts/fuzz.sh runs the seeds' maker.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" fuzz/make-seeds.py "$work"
bad=0
for target in $targets; do
  [ -f "fuzz/${target}_fuzz.cpp" ] || { echo "fuzz target $target has no fuzz/${target}_fuzz.cpp"; bad=1; }
  [ -n "$(ls -A "$work/$target" 2>/dev/null)" ] || { echo "fuzz target $target has no seeds"; bad=1; }
  "$python" fuzz/make-seeds.py --max-len "$target" >/dev/null || bad=1
done
for source in fuzz/*_fuzz.cpp; do
  name=$(basename "$source" _fuzz.cpp)
  grep -qx "$name" <<<"$targets" || { echo "$source is not a target of fuzz/CMakeLists.txt"; bad=1; }
done
exit $bad
