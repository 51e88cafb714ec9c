#!/usr/bin/env bash
# Runs scripts/check-boxes.sh over copies of the core with one change planted
# in each: a box called from a core source must fail it, the same call in a
# ui/ folder must not, and a listed edge that shows no box any more must fail it.
set -euo pipefail
source_root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
order=$(sed -n 's/^set(VELLAMORA_LAYERS \(.*\))$/\1/p' "$source_root/CMakeLists.txt")

fresh_copy() {
  local tree=$work/$1
  mkdir -p "$tree/scripts"
  grep '^set(VELLAMORA_LAYERS ' "$source_root/CMakeLists.txt" >"$tree/CMakeLists.txt"
  cp "$source_root/scripts/box-edges.txt" "$tree/scripts/"
  for layer in $order; do [ -d "$source_root/$layer" ] && cp -r "$source_root/$layer" "$tree/"; done
  echo "$tree"
}

# case name | file planted (relative) | line planted ("" removes the file) | expected exit | text the report must hold
cases=(
  "untouched||-|0|"
  "new core file|formula/PlantedBox.cpp|  vellamora::GetNotifier().ShowMessage(L\"text\", L\"caption\", 0);|1|formula/PlantedBox.cpp:1:"
  "pointer call in a header|editors/PlantedBox.h|  notifier->ShowMessage (text, caption, flags);|1|editors/PlantedBox.h:1:"
  "same call in a window|formula/ui/PlantedBox.cpp|  vellamora::GetNotifier().ShowMessage(L\"text\", L\"caption\", 0);|0|"
  "edge without its box|shell/LegacySaveQuestion.cpp||1|shell/LegacySaveQuestion.cpp shows no box"
)
failed=0
index=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name file line expected wanted <<<"$entry"
  index=$((index + 1))
  tree=$(fresh_copy "case$index")
  if [ -n "$file" ]; then
    if [ -z "$line" ]; then rm "$tree/$file"; else mkdir -p "$(dirname "$tree/$file")"; printf '%s\n' "$line" >>"$tree/$file"; fi
  fi
  set +e
  output=$(bash "$source_root/scripts/check-boxes.sh" "$tree" 2>&1)
  status=$?
  set -e
  if [ "$status" != "$expected" ]; then
    echo "$name: exit $status, expected $expected"; echo "$output"; failed=1
  elif [ -n "$wanted" ] && ! grep -qF "$wanted" <<<"$output"; then
    echo "$name: the report does not name \"$wanted\""; echo "$output"; failed=1
  fi
  rm -rf "$tree"
done
exit $failed
