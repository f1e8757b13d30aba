#!/bin/sh
# Runs one fuzz target: every input of its corpus first, each within
# 100 ms of CPU time (FUZZ_INPUT_MS), then fuzzing for SECONDS (the
# environment's FUZZ_SECONDS wins). New inputs go to WORK/new
# (or to FUZZ_CORPUS_DIR/NAME), a failing one to WORK/artifacts/. Extra
# seeds come from FUZZ_SEED_DIRS, a list of folders separated by colons:
# of each, the subfolders named by the KINDs that exist are read too (a
# relative folder is taken from the current directory of the run).
# FUZZ_TARGET_ARGS holds the flags one target needs in both runs.
#   run.sh TARGET CORPUS WORK SECONDS MAX_LEN [KIND...]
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
set -f
saved_ifs=$IFS
IFS=:
for dir in ${FUZZ_SEED_DIRS:-}; do
  IFS=$saved_ifs
  for kind in "$@"; do
    if [ -n "$dir" ] && [ -d "$dir/$kind" ]; then seeds="$seeds $dir/$kind"; fi
  done
done
IFS=$saved_ifs
# The committed inputs alone, each timed by the target (libFuzzer's own
# -timeout counts whole seconds): a slow one fails as a crash does.
# shellcheck disable=SC2086  # the target's own flags hold no blanks
DIZ_FUZZ_INPUT_MS=${FUZZ_INPUT_MS:-100} "$target" -runs=0 -max_len="$max_len" -rss_limit_mb=2048 \
  ${FUZZ_TARGET_ARGS:-} -artifact_prefix="$work/artifacts/" "$corpus"
# shellcheck disable=SC2086  # the seed folders hold no blanks
exec "$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$work/artifacts/" ${FUZZ_TARGET_ARGS:-} ${FUZZ_ARGS:-} "$new" "$corpus" $seeds
