#!/usr/bin/env bash
# The short fuzz step of CI: builds every fuzz target once and runs each for a
# few seconds on its corpus, two at a time. Any crash, leak, time-out,
# memory overrun or sanitizer report fails the step; its input stays in
# build-fuzz/findings/TARGET and its report in build-fuzz/logs/TARGET.log.
# Usage: bash scripts/fuzz-smoke.sh [SECONDS per target, default 8]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-8}
build_dir=${VELLAMORA_FUZZ_BUILD_DIR:-build-fuzz}
export VELLAMORA_FUZZ_BUILD_DIR=$build_dir
targets=$(bash scripts/fuzz.sh --list)

bash scripts/fuzz.sh --build >/dev/null

mkdir -p "$build_dir/logs"
failed=()
run() {
  if bash scripts/fuzz.sh "$1" "$seconds" >"$build_dir/logs/$1.log" 2>&1; then
    echo "fuzz: $1 $(grep -o 'stat::number_of_executed_units: [0-9]*' "$build_dir/logs/$1.log" | cut -d' ' -f2) runs"
  else
    echo "fuzz: $1 FAILED"
    tail -n 40 "$build_dir/logs/$1.log"
    return 1
  fi
}
# Two targets at a time.
pids=()
names=()
for target in $targets; do
  run "$target" &
  pids+=($!)
  names+=("$target")
  if [ ${#pids[@]} -eq 2 ]; then
    wait "${pids[0]}" || failed+=("${names[0]}")
    pids=("${pids[1]}")
    names=("${names[1]}")
  fi
done
for i in "${!pids[@]}"; do wait "${pids[$i]}" || failed+=("${names[$i]}"); done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in ${failed[*]}" >&2
  exit 1
fi
