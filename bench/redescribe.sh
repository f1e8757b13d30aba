#!/bin/sh
# R1: kesto with REDESCRIBE over a listing of 100,000 entries of which
# 1,000 are fallback entries whose ZIPs now have a description, against
# kesto importing those 1,000 ZIPs as new files into the same area with a
# listing of the other 99,000, side by side in one hyperfine run. Both see
# the same 100,000 files; each run starts from its listing, written to
# disk first.
# Usage: sh bench/redescribe.sh BUILD_DIR
set -eu
build=${1:-build}
[ -x "$build/bin/kesto" ] || { echo "no $build/bin/kesto: build first" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "hyperfine is not installed (make deps)" >&2; exit 1; }
command -v zip >/dev/null || { echo "zip is missing" >&2; exit 1; }
command -v python3 >/dev/null || { echo "python3 is missing" >&2; exit 1; }
bin=$(cd "$build/bin" && pwd)
libexec=$(cd "$build/libexec" && pwd)
described=${DIZ_BENCH_FILES:-1000}
others=$((100 * described - described))

work=$(mktemp -d "${TMPDIR:-/tmp}/diz-redescribe.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src" "$work/area" "$work/cwd"
# Two installations: kesto reads KESTO.CFG from its own directory.
for inst in import redescribe; do
  mkdir -p "$work/$inst/bin"
  cp "$bin/kesto" "$work/$inst/bin/kesto"
  ln -s "$libexec" "$work/$inst/libexec"
  printf 'EXCLUDE FILES.BBS\r\nEXCLUDE FILES.NEW\r\n' >"$work/$inst/bin/KESTO.CFG"
done
printf 'REDESCRIBE\r\n' >>"$work/redescribe/bin/KESTO.CFG"

# The area: the other entries' files, and the ZIPs with a description.
printf 'Best BBS door ever\r\nVersion 1.0\r\n' >"$work/src/FILE_ID.DIZ"
seq 1 3000 >"$work/src/README.TXT"
(cd "$work/src" && zip -q -9 ../game.zip README.TXT FILE_ID.DIZ)
(cd "$work/area" && awk -v n="$others" 'BEGIN { for (i = 0; i < n; i++) printf "FILE%06d.ZIP\n", i }' | xargs touch)
i=0
while [ "$i" -lt "$described" ]; do
  cp "$work/game.zip" "$(printf '%s/area/G%05d.ZIP' "$work" "$i")"
  i=$((i + 1))
done
# The listings: the other entries, of two lines each; for the pass, every
# hundredth entry is one of the ZIPs with the fallback text.
awk -v n="$others" -v d="$described" -v out="$work/pass.bbs" -v imp="$work/import.bbs" 'BEGIN {
  z = 0
  for (i = 0; i < n; i++) {
    line = sprintf("FILE%06d.ZIP Description line one of file number %d\r\n", i, i) \
           "                                  and a second line of it\r\n"
    printf "%s", line >out
    printf "%s", line >imp
    if (i % 99 == 98 && z < d) printf "G%05d.ZIP    Soon to be described\r\n", z++ >out
  }
  while (z < d) printf "G%05d.ZIP    Soon to be described\r\n", z++ >out
}'

# Both must give every ZIP its description, or the figures mean nothing.
for inst in redescribe import; do
  if [ "$inst" = redescribe ]; then cp "$work/pass.bbs" "$work/area/FILES.BBS"; else cp "$work/import.bbs" "$work/area/FILES.BBS"; fi
  (cd "$work/cwd" && "$work/$inst/bin/kesto" "$work/area" >/dev/null)
  got=$(grep -c 'Best BBS door ever' "$work/area/FILES.BBS" || true)
  [ "$got" = "$described" ] || { echo "$inst: $got of $described descriptions" >&2; exit 1; }
  entries=$(grep -c '^[FG]' "$work/area/FILES.BBS" || true)
  [ "$entries" = $((others + described)) ] || { echo "$inst: $entries entries" >&2; exit 1; }
done

cd "$work/cwd"
hyperfine --warmup 1 --runs "${DIZ_BENCH_RUNS:-5}" --export-json "$work/result.json" \
  --prepare "cp $work/pass.bbs $work/area/FILES.BBS && sync $work/area/FILES.BBS" \
  --prepare "cp $work/import.bbs $work/area/FILES.BBS && sync $work/area/FILES.BBS" \
  -n pass "$work/redescribe/bin/kesto $work/area" \
  -n import "$work/import/bin/kesto $work/area"

python3 - "$work/result.json" "$described" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
n = int(sys.argv[2])
print("R1 REDESCRIBE over %d entries, %d described / import of %d new files: %.2fx (%.3f s / %.3f s; goal <= 1.5x)"
      % (100 * n, n, n, r["pass"] / r["import"], r["pass"], r["import"]))
PY
