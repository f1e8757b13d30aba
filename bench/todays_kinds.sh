#!/bin/sh
# Today's uploads: gleano over 1,000 small .tar.gz and 1,000 small .7z
# archives (a few KiB each, FILE_ID.DIZ at the root) against the hand
# loops that take the descriptions out with tar and 7zz, measured side
# by side in one hyperfine run.
# Usage: sh bench/todays_kinds.sh BUILD_DIR
set -eu
build=${1:-build}
[ -x "$build/bin/gleano" ] || { echo "no $build/bin/gleano: build first" >&2; exit 1; }
for program in hyperfine tar gzip 7zz; do
  command -v "$program" >/dev/null || { echo "$program is not installed (make deps)" >&2; exit 1; }
done
bin=$(cd "$build/bin" && pwd)
files=${DIZ_BENCH_FILES:-1000}

work=$(mktemp -d "${TMPDIR:-/tmp}/diz-today.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src" "$work/tgz" "$work/7z" "$work/cwd"
printf 'Best demo of the year\r\nParty release\r\n' >"$work/src/FILE_ID.DIZ"
# A few KiB that compress to a few KiB: numbered lines and some noise.
awk 'BEGIN { srand(1); for (i = 0; i < 300; i++) printf "line %d %08x\n", i, int(rand() * 4294967295) }' \
  >"$work/src/README.TXT"
(cd "$work/src" && tar -czf ../demo.tgz FILE_ID.DIZ README.TXT && 7zz a -bd ../demo.7z FILE_ID.DIZ README.TXT >/dev/null)
echo "archives: $(wc -c <"$work/demo.tgz") bytes (.tar.gz), $(wc -c <"$work/demo.7z") bytes (.7z)"
i=0
while [ "$i" -lt "$files" ]; do
  cp "$work/demo.tgz" "$(printf '%s/tgz/D%05d.TGZ' "$work" "$i")"
  cp "$work/demo.7z" "$(printf '%s/7z/D%05d.7Z' "$work" "$i")"
  i=$((i + 1))
done

# gleano must find every description, or the figures mean nothing.
for kind in tgz 7z; do
  (cd "$work/cwd" && "$bin/gleano" "$work/$kind/*.*" >/dev/null)
  got=$(grep -c 'Best demo of the year' "$work/cwd/GLEANO.TXT" || true)
  [ "$got" = "$files" ] || { echo "gleano found $got of $files descriptions in the $kind area" >&2; exit 1; }
done
rm -f "$work/cwd/GLEANO.TXT"

cd "$work/cwd"
hyperfine --shell=sh --warmup 1 --runs "${DIZ_BENCH_RUNS:-5}" --export-json "$work/result.json" \
  -n "tar loop" "cd $work/tgz && for f in *.TGZ; do tar -xOzf \"\$f\" FILE_ID.DIZ; done" \
  -n "gleano tgz" "$bin/gleano '$work/tgz/*.*'" \
  -n "7zz loop" "cd $work/7z && for f in *.7Z; do 7zz e -so \"\$f\" FILE_ID.DIZ; done" \
  -n "gleano 7z" "$bin/gleano '$work/7z/*.*'"

python3 - "$work/result.json" "$files" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
files = sys.argv[2]
for loop, ours, what in (("tar loop", "gleano tgz", "tar -xOzf"), ("7zz loop", "gleano 7z", "7zz e -so")):
    l, g = r[loop]["median"], r[ours]["median"]
    print("gleano over %s %-8s %.3f s, hand loop (%s per file) %.3f s: %.3fx the loop (goal <= 0.15x)"
          % (files, ".tar.gz" if "tgz" in ours else ".7z", g, what, l, g / l))
PY
