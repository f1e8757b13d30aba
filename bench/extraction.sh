#!/bin/sh
# P1 and P2: gleano over 1,000 small ZIPs, and kesto importing the same
# 1,000 new ZIPs, each against the hand loop that takes the descriptions
# out with unzip, measured side by side in one hyperfine run.
# Usage: sh bench/extraction.sh BUILD_DIR
set -eu
build=${1:-build}
for program in gleano kesto; do
  [ -x "$build/bin/$program" ] || { echo "no $build/bin/$program: build first" >&2; exit 1; }
done
command -v hyperfine >/dev/null || { echo "hyperfine is not installed (make deps)" >&2; exit 1; }
command -v zip >/dev/null && command -v unzip >/dev/null || { echo "zip/unzip missing" >&2; exit 1; }
bin=$(cd "$build/bin" && pwd)
files=${DIZ_BENCH_FILES:-1000}

work=$(mktemp -d "${TMPDIR:-/tmp}/diz-extract.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src" "$work/area" "$work/cwd" "$work/kesto/bin"
printf 'Best BBS door ever\r\nVersion 1.0\r\n' >"$work/src/FILE_ID.DIZ"
seq 1 3000 >"$work/src/README.TXT"
(cd "$work/src" && zip -q -9 ../game.zip README.TXT FILE_ID.DIZ)
i=0
while [ "$i" -lt "$files" ]; do
  cp "$work/game.zip" "$(printf '%s/area/G%05d.ZIP' "$work" "$i")"
  i=$((i + 1))
done
# kesto reads KESTO.CFG beside itself: a copy of the program, with one
# that excludes only the listing, and the stand-ins where it looks for them.
cp "$bin/kesto" "$work/kesto/bin/kesto"
printf 'EXCLUDE FILES.BBS\r\n' >"$work/kesto/bin/KESTO.CFG"
ln -s "$(cd "$build/libexec" && pwd)" "$work/kesto/libexec"

# Both programs must find every description, or the figures mean nothing.
(cd "$work/cwd" && "$bin/gleano" "$work/area/*.ZIP" >/dev/null)
got=$(grep -c 'Best BBS door ever' "$work/cwd/GLEANO.TXT" || true)
[ "$got" = "$files" ] || { echo "gleano found $got of $files descriptions" >&2; exit 1; }
(cd "$work/cwd" && "$work/kesto/bin/kesto" "$work/area" >/dev/null)
got=$(grep -c 'Best BBS door ever' "$work/area/FILES.BBS" || true)
[ "$got" = "$files" ] || { echo "kesto imported $got of $files descriptions" >&2; exit 1; }
rm -f "$work/area/FILES.BBS" "$work/cwd/GLEANO.TXT"

cd "$work/cwd"
# One --prepare per command, in their order: kesto starts each run on an
# area without a listing.
hyperfine --shell=sh --warmup 1 --runs "${DIZ_BENCH_RUNS:-5}" --export-json "$work/result.json" \
  --prepare true --prepare true --prepare "rm -f $work/area/FILES.BBS" \
  -n loop "cd $work/area && for f in *.ZIP; do unzip -p \"\$f\" FILE_ID.DIZ; done" \
  -n P1 "$bin/gleano '$work/area/*.ZIP'" \
  -n P2 "$work/kesto/bin/kesto $work/area"

python3 - "$work/result.json" "$files" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
files = sys.argv[2]
loop = r["loop"]["median"]
what = {"P1": "gleano over %s small ZIPs" % files, "P2": "kesto importing %s new ZIPs" % files}
print("hand loop (unzip -p per file): %.3f s (median)" % loop)
for name in ("P1", "P2"):
    t = r[name]["median"]
    print("%s %-30s %.3f s: %.2fx the loop (goal <= 0.10x)" % (name, what[name], t, t / loop))
PY
