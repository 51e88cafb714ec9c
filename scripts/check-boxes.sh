#!/usr/bin/env bash
# Lists every core source (outside the ui/ folders) that shows a message box
# through the Notifier and is not one of the edges in scripts/box-edges.txt,
# and every line of that list whose file shows none any more. Exits 1 when
# it finds one. Takes the source root as its argument (default: this tree).
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"
order=$(sed -n 's/^set(VELLAMORA_LAYERS \(.*\))$/\1/p' CMakeLists.txt)
[ -n "$order" ] || { echo "check-boxes: no VELLAMORA_LAYERS line in CMakeLists.txt" >&2; exit 2; }
[ -f scripts/box-edges.txt ] || { echo "check-boxes: no scripts/box-edges.txt" >&2; exit 2; }
dirs=()
for layer in $order; do [ -d "$layer" ] && dirs+=("$layer"); done
allowed=$(sed -e 's/#.*//' -e 's/[[:space:]]*$//' -e '/^$/d' scripts/box-edges.txt | sort -u)
# The seam itself: its declaration and the silent stand-in the core installs before the interface.
seam='^foundation/(Notifier\.h|Services\.cpp)$'
callers=$(grep -rlE --include='*.h' --include='*.cpp' --include='*.inc' '(\.|->|::)ShowMessage[[:space:]]*\(' "${dirs[@]}" |
  grep -v '/ui/' | grep -vE "$seam" | sort -u || true)
bad=0
for file in $callers; do
  if ! grep -qxF "$file" <<<"$allowed"; then
    grep -nE '(\.|->|::)ShowMessage[[:space:]]*\(' "$file" | sed "s|^|$file:|; s|\$|  <- a core source shows a box; hand the failure up to the window or the job's edge|"
    bad=1
  fi
done
for file in $allowed; do
  if ! grep -qxF "$file" <<<"$callers"; then
    echo "scripts/box-edges.txt: $file shows no box any more; take its line out"
    bad=1
  fi
done
exit $bad
