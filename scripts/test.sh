#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test.
# Usage: bash scripts/test.sh [extra ctest arguments]
# With CI set the build carries no debug information (the run throws it away)
# and no precompiled headers: a build made once, on two busy processors, spends
# as much mapping the precompiled headers into each compile (system time) as
# it saves in parsing, and no source of a kind can start before its kind's
# headers are compiled. Instead it compiles each library's and test program's
# sources in batches, each batch as one source, so that the headers they share
# are parsed once a batch rather than once a source; a rebuild after a change
# would compile a whole batch again, which a build made once never does.
set -euo pipefail
cd "$(dirname "$0")/.."
phase() { bash scripts/ci-time.sh phase "$1"; }

phase dependencies
bash scripts/install-deps.sh

build_dir=${VELLAMORA_BUILD_DIR:-build}
jobs=$(nproc)
# What serves a build kept for later work (debugging, quick rebuilds) is of no
# use to a build made once.
for_reuse=ON
made_once=OFF
if [ -n "${CI:-}" ]; then
  for_reuse=OFF
  made_once=ON
fi
phase configure
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLAMORA_DEBUG_INFO=$for_reuse \
  -DVELLAMORA_PRECOMPILED_HEADERS=$for_reuse -DVELLAMORA_UNITY_BUILD=$made_once
phase build
cmake --build "$build_dir" -j "$jobs"

# Tests of windows need a display: one virtual display for the whole run.
# The tests spend part of their time waiting (servers starting, windows
# painting, replies on loopback): one test more than the processors keeps
# them busy meanwhile. The display repeats no key: on a busy machine a
# simulated key's release can come later than the repeat delay.
phase tests
cd "$build_dir"
exec xvfb-run -a -s "-screen 0 1280x1024x24 -r" \
  ctest --output-on-failure -j "$((jobs + 1))" --timeout 600 "$@"
