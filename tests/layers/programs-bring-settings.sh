#!/usr/bin/env bash
# Each program named, built by itself, copies the program's data folder (its
# languages) and resources beside the executable first: a program or test
# program built alone must not read languages missing or left from an earlier
# build. Asks the build tool what each program's build needs first, without building anything.
# Arguments: the generator, the build folder, the targets.
set -uo pipefail
generator=$1
build=$2
shift 2
if [ "$generator" != "Ninja" ]; then
  echo "the build plan is read from Ninja only (this tree uses $generator)"
  exit 77
fi
if [ $# -eq 0 ]; then
  echo "no program named"
  exit 1
fi
failed=0
for target in "$@"; do
  # A target named by a phony rule stands for the file it names (tests/test_shell for test_shell).
  plan=$(ninja -C "$build" -t query "$target" 2>&1)
  status=$?
  if [ $status -eq 0 ] && grep -q "input: phony" <<<"$plan"; then
    plan=$(ninja -C "$build" -t query "$(sed -n '3s/^ *//p' <<<"$plan")" 2>&1)
    status=$?
  fi
  [ $status -eq 0 ] || {
    echo "$target: the build tool gave no plan:"
    echo "$plan" | tail -5
    failed=1
    continue
  }
  if ! grep -q -E -- "^ *(\|\|? )?vellamora_settings$" <<<"$plan"; then
    echo "$target: built alone, it does not copy the languages beside the program"
    failed=1
  fi
done
[ "$failed" -eq 0 ] && echo "every program named brings its languages: $*"
exit "$failed"
