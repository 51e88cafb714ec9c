#!/usr/bin/env bash
# Installs what is missing, builds and starts Vellamora from the build tree.
# On a first start the machine-wide values come from build/etc/vellamora
# (the languages and the program folder), which the build writes as an
# installation would.
# Usage: bash scripts/run.sh [program arguments]
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Vellamora is a desktop program and there is no display here (DISPLAY is not set)." >&2
  echo "Run this from a graphical session, or over ssh -X; the tests need none: bash scripts/test.sh" >&2
  exit 1
fi

bash scripts/install-deps.sh

build_dir=${VELLAMORA_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build_dir" -j "$(nproc)" --target vellamora vellamora_settings

exec "$build_dir/vellamora" "$@"
