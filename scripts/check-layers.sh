#!/usr/bin/env bash
# Lists every include in a subsystem's core sources that reaches a subsystem
# above it, or into any ui/ folder. The order is the one CMakeLists.txt
# builds with (VELLAMORA_LAYERS). Exits 1 when it finds one.
set -euo pipefail
cd "$(dirname "$0")/.."
order=$(sed -n 's/^set(VELLAMORA_LAYERS \(.*\))$/\1/p' CMakeLists.txt)
[ -n "$order" ] || { echo "check-layers: no VELLAMORA_LAYERS line in CMakeLists.txt" >&2; exit 2; }
read -r -a layers <<<"$order"
declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done
status=0
for layer in "${layers[@]}"; do
  [ -d "$layer" ] || continue
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}; line=${rest%%:*}
    target=$(sed -E 's/.*#include "([A-Za-z_]+)\/.*/\1/' <<<"$rest")
    included=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$rest")
    if [[ "$file" == */ui/* ]]; then continue; fi
    if [[ "$included" == */ui/* ]]; then
      echo "$file:$line: core source includes a window header: $included"; status=1; continue
    fi
    [ -n "${rank[$target]+x}" ] || continue
    if (( ${rank[$target]} > ${rank[$layer]} )); then
      echo "$file:$line: $layer may not include $included ($target is above it)"; status=1
    fi
  done < <(grep -rnE '#include "[A-Za-z_]+/' "$layer" --include='*.h' --include='*.cpp' || true)
done
exit $status
