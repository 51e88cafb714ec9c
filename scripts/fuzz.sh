#!/usr/bin/env bash
# Builds the fuzz targets when needed (clang, ASan + UBSan, in build-fuzz) and
# runs one of them for the given seconds on its corpus.
# Usage: bash scripts/fuzz.sh TARGET SECONDS [extra libFuzzer options]
#        bash scripts/fuzz.sh --list     the targets
#        bash scripts/fuzz.sh --build    builds every target
# TARGET is a name of fuzz/CMakeLists.txt (xls, smtp_reply, ...). New inputs
# gather in build-fuzz/corpus/TARGET; the seeds are made by fuzz/make-seeds.py
# in build-fuzz/seeds/TARGET. A crash, leak, time-out, memory overrun or
# sanitizer report leaves its input in build-fuzz/findings/TARGET and ends
# with a non-zero status.
set -euo pipefail
cd "$(dirname "$0")/.."

# Debian's Python, which scripts/install-deps.sh installs: a python3 found
# first on PATH may be a version manager's shim, seconds of processor time a start.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
targets=$(sed -n 's/^  \([a-z0-9_]*\):vellamora_.*/\1/p' fuzz/CMakeLists.txt)
if [ "${1:-}" = "--list" ]; then echo "$targets"; exit 0; fi
if [ "${1:-}" != "--build" ]; then
  if [ $# -lt 2 ]; then
    echo "usage: bash scripts/fuzz.sh TARGET SECONDS [libFuzzer options]" >&2
    echo "targets:" $targets >&2
    exit 2
  fi
  if ! grep -qx "$1" <<<"$targets"; then
    echo "fuzz.sh: no target \"$1\"; the targets are:" $targets >&2
    exit 2
  fi
fi

build_dir=${VELLAMORA_FUZZ_BUILD_DIR:-build-fuzz}
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  options=()
  if [ -n "${CI:-}" ]; then
    # CI builds from nothing, as a clean machine would: no compiler cache, and
    # the sources in batches without precompiled headers, as scripts/test.sh
    # says why.
    options=(-DVELLAMORA_UNITY_BUILD=ON -DVELLAMORA_PRECOMPILED_HEADERS=OFF)
  elif command -v ccache >/dev/null; then
    options=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  # Asserts stay on; -O1 keeps the runs fast and the reports readable.
  cmake -S . -B "$build_dir" -G Ninja -DVELLAMORA_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang-15 -DCMAKE_CXX_COMPILER=clang++-15 -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_FLAGS_DEBUG="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" \
    "${options[@]}" >/dev/null
fi
if [ "$1" = "--build" ]; then
  cmake --build "$build_dir" --target fuzzers -j "${VELLAMORA_FUZZ_JOBS:-$(nproc)}"
  exit 0
fi
target=$1
seconds=$2
shift 2
cmake --build "$build_dir" --target "${target}_fuzz" -j "${VELLAMORA_FUZZ_JOBS:-$(nproc)}" >/dev/null

seeds="$build_dir/seeds/$target"
if [ ! -d "$seeds" ] || [ fuzz/make-seeds.py -nt "$seeds" ]; then
  rm -rf "$seeds"
  "$python" fuzz/make-seeds.py "$build_dir/seeds" "$target"
fi
corpus="$build_dir/corpus/$target"
findings="$build_dir/findings/$target"
scratch="$build_dir/tmp/$target.$$"
mkdir -p "$corpus" "$findings" "$scratch"
trap 'rm -rf "$scratch"' EXIT

options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024
         -max_len="$("$python" fuzz/make-seeds.py --max-len "$target")"
         -artifact_prefix="$findings/" -print_final_stats=1)
if [ -f "fuzz/dict/$target.dict" ]; then options+=(-dict="fuzz/dict/$target.dict"); fi

for symbolizer in llvm-symbolizer-15 llvm-symbolizer; do
  if command -v "$symbolizer" >/dev/null; then export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-$(command -v "$symbolizer")}; break; fi
done
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
TMPDIR="$scratch" "$build_dir/fuzz/${target}_fuzz" "${options[@]}" "$@" "$corpus" "$seeds"
