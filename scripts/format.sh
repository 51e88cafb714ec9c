#!/usr/bin/env bash
# Lays out every C++ source and header of the repository by .clang-format.
# Usage: bash scripts/format.sh           rewrites the files that differ
#        bash scripts/format.sh --check   lists them and exits 1 if there are any
# CLANG_FORMAT names the clang-format to run (default: clang-format, which is
# version 14 on Debian 12; other versions lay out a few constructs otherwise).
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format=${CLANG_FORMAT:-clang-format}
command -v "$clang_format" >/dev/null || { echo "format.sh: $clang_format is not installed (apt-get install clang-format)" >&2; exit 2; }
command -v git >/dev/null || { echo "format.sh: git is not installed (apt-get install git): it lists the sources to lay out" >&2; exit 2; }
case "${1:-}" in
  --check) check=1 ;;
  "") check=0 ;;
  *) echo "usage: bash scripts/format.sh [--check]" >&2; exit 2 ;;
esac

sources() { git ls-files -z -- '*.h' '*.cpp' | xargs -0 -n 60 -P "$(nproc)" "$@"; }
if [ $check = 0 ]; then
  # clang-format rewrites only the files whose layout changes.
  sources "$clang_format" -i --style=file
  exit 0
fi
# A dry run reports each place that would change as "FILE:LINE:COLUMN: warning: ...";
# each batch keeps only the file names, written a line at a time so that the
# batches running side by side do not mix their lines.
files=$(sources bash -c 'report=$("$0" --dry-run --style=file "$@" 2>&1) || { printf "%s\n" "$report" >&2; exit 255; }
  printf "%s\n" "$report" | sed -u -n "s/^\(.*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p"' \
  "$clang_format" | sort -u)
[ -z "$files" ] && exit 0
printf '%s\n' "$files"
exit 1
