#!/usr/bin/env bash
# Lists every include that runs the wrong way through the layers: a
# subsystem's core source that reaches a subsystem above it or any ui/
# folder, and a window (a source under a subsystem's ui/) that reaches a
# subsystem above its own, core or windows. The order is the one
# CMakeLists.txt builds with (VELLAMORA_LAYERS). Exits 1 when it finds one.
# Checks the source tree it belongs to, or the tree given as its argument.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
order=$(sed -n 's/^set(VELLAMORA_LAYERS \(.*\))$/\1/p' CMakeLists.txt)
[ -n "$order" ] || { echo "check-layers: no VELLAMORA_LAYERS line in CMakeLists.txt" >&2; exit 2; }
dirs=()
for layer in $order; do [ -d "$layer" ] && dirs+=("$layer"); done
grep -rnE --include='*.h' --include='*.cpp' '#include "[A-Za-z_]+/' "${dirs[@]}" |
  awk -v order="$order" '
    BEGIN { n = split(order, names, " "); for (i = 1; i <= n; i++) rank[names[i]] = i }
    {
      split($0, parts, ":"); file = parts[1]; line = parts[2]
      split(file, path, "/"); layer = path[1]
      window = (file ~ /\/ui\//)
      match($0, /#include "[^"]+"/); included = substr($0, RSTART + 10, RLENGTH - 11)
      if (!window && included ~ /\/ui\//) {
        print file ":" line ": core source includes a window header: " included; bad = 1; next
      }
      split(included, target, "/")
      if ((target[1] in rank) && rank[target[1]] > rank[layer]) {
        kind = window ? "the windows of " layer : layer
        print file ":" line ": " kind " may not include " included " (" target[1] " is above it)"; bad = 1
      }
    }
    END { exit bad }'
