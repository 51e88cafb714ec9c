#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test.
# Usage: bash scripts/test.sh [extra ctest arguments]
# With CI set the build carries no debug information (the run throws it away).
set -euo pipefail
cd "$(dirname "$0")/.."
phase() { bash scripts/ci-time.sh phase "$1"; }

phase dependencies
bash scripts/install-deps.sh

build_dir=${VELLAMORA_BUILD_DIR:-build}
jobs=$(nproc)
debug_info=ON
if [ -n "${CI:-}" ]; then debug_info=OFF; fi
phase configure
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLAMORA_DEBUG_INFO=$debug_info
phase build
cmake --build "$build_dir" -j "$jobs"

# Tests of windows need a display: one virtual display for the whole run.
phase tests
cd "$build_dir"
exec xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --output-on-failure -j "$jobs" --timeout 600 "$@"
