#!/bin/sh
# The replay of a committed corpus (run.sh) fails for an input that takes
# more than its 100 ms: here an ARC archive of 60,000 bytes that spends the reader's
# whole work budget.
#   slow_input_test.sh BOMBS TARGET RUN_SH
set -u
bombs=$1 target=$2 run=$3
tmp=$(mktemp -d "${TMPDIR:-/tmp}/diz-slow-input.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/corpus" "$tmp/work"
"$bombs" --write "$tmp/corpus" arc_crunch 60000 > /dev/null || exit 1
if FUZZ_SECONDS=1 sh "$run" "$target" "$tmp/corpus" "$tmp/work" 1 65536 > "$tmp/log" 2>&1; then
  echo "the replay passed an input that takes too long"
  exit 1
fi
grep -q "this input took" "$tmp/log" || { cat "$tmp/log"; exit 1; }
