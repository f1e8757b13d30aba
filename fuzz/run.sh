#!/bin/sh
# Runs one fuzz target: every input of its corpus first, then fuzzing for
# SECONDS (the environment's FUZZ_SECONDS wins). New inputs go to WORK/new
# (or to FUZZ_CORPUS_DIR/NAME), a failing one to WORK/artifacts/. With
# FUZZ_SHARED set, the SHARED folders that exist are read as seeds too.
#   run.sh TARGET CORPUS WORK SECONDS MAX_LEN [SHARED...]
set -eu
target=$1 corpus=$2 work=$3 seconds=${FUZZ_SECONDS:-$4} max_len=$5
shift 5
if [ -n "${FUZZ_CORPUS_DIR:-}" ]; then
  new=$FUZZ_CORPUS_DIR/$(basename "$corpus")
else
  new=$work/new
  rm -rf "$new"  # each test run starts from the committed corpus alone
fi
mkdir -p "$new" "$work/artifacts"
seeds=
if [ -n "${FUZZ_SHARED:-}" ]; then
  for dir in "$@"; do
    if [ -d "$dir" ]; then seeds="$seeds $dir"; fi
  done
fi
# shellcheck disable=SC2086  # the seed folders hold no blanks
exec "$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$work/artifacts/" ${FUZZ_ARGS:-} "$new" "$corpus" $seeds
