#!/bin/sh
# Two builds side by side (a change against main, say): P1, P2, P4 and P5
# of the other benchmarks, each with the old and the new program in one
# hyperfine run, and their peak memory. Prints new / old for each.
# Usage: sh bench/compare.sh OLD_BUILD_DIR NEW_BUILD_DIR
set -eu
[ $# -eq 2 ] || { echo "usage: sh bench/compare.sh OLD_BUILD NEW_BUILD" >&2; exit 2; }
command -v hyperfine >/dev/null || { echo "hyperfine is not installed (make bench installs it)" >&2; exit 1; }
command -v zip >/dev/null || { echo "zip is missing" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/diz-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Each build as installed: the programs in bin/ beside KESTO.CFG, the
# stand-ins in libexec/.
for side in old new; do
  build=$([ "$side" = old ] && echo "$1" || echo "$2")
  build=$(cd "$build" && pwd)
  for inst in plain cleanup; do
    mkdir -p "$work/$side-$inst/bin"
    cp "$build/bin/kesto" "$build/bin/gleano" "$work/$side-$inst/bin/"
    ln -s "$build/libexec" "$work/$side-$inst/libexec"
    printf 'EXCLUDE FILES.BBS\r\nEXCLUDE FILES.NEW\r\n' >"$work/$side-$inst/bin/KESTO.CFG"
  done
  printf 'CLEANUP\r\n' >>"$work/$side-cleanup/bin/KESTO.CFG"
done

# P1/P2: 1,000 small ZIPs with a description.
mkdir -p "$work/src" "$work/zips" "$work/cwd"
printf 'Best BBS door ever\r\nVersion 1.0\r\n' >"$work/src/FILE_ID.DIZ"
seq 1 3000 >"$work/src/README.TXT"
(cd "$work/src" && zip -q -9 ../game.zip README.TXT FILE_ID.DIZ)
i=0
while [ "$i" -lt 1000 ]; do
  cp "$work/game.zip" "$(printf '%s/zips/G%05d.ZIP' "$work" "$i")"
  i=$((i + 1))
done
# P4: a 100,000-entry listing whose files are all gone; P5: 16,000 files,
# all listed.
. "$(dirname "$0")/fixtures.sh"
mkdir -p "$work/p4" "$work/p5"
listing 100000 "$work/p4.bbs"
listing 16000 "$work/p5/FILES.BBS"
(cd "$work/p5" && awk 'BEGIN { for (i = 0; i < 16000; i++) printf "FILE%06d.ZIP\n", i }' | xargs touch)

json="$work/json"
mkdir "$json"
cd "$work/cwd"
hyperfine --shell=sh --warmup 1 --runs "${DIZ_BENCH_RUNS:-7}" --export-json "$json/p1.json" \
  -n old "$work/old-plain/bin/gleano '$work/zips/*.ZIP'" \
  -n new "$work/new-plain/bin/gleano '$work/zips/*.ZIP'" >/dev/null
hyperfine --shell=sh --warmup 1 --runs "${DIZ_BENCH_RUNS:-7}" --export-json "$json/p2.json" \
  --prepare "rm -f $work/zips/FILES.BBS" \
  -n old "$work/old-plain/bin/kesto $work/zips" \
  -n new "$work/new-plain/bin/kesto $work/zips" >/dev/null
hyperfine --warmup 2 --runs 20 --export-json "$json/p4.json" \
  --prepare "cp $work/p4.bbs $work/p4/FILES.BBS && sync $work/p4/FILES.BBS" \
  -n old "$work/old-cleanup/bin/kesto $work/p4" \
  -n new "$work/new-cleanup/bin/kesto $work/p4" >/dev/null
hyperfine --warmup 1 --runs 10 --export-json "$json/p5.json" \
  -n old "$work/old-plain/bin/kesto $work/p5" \
  -n new "$work/new-plain/bin/kesto $work/p5" >/dev/null

peak() {
  /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1
}
for side in old new; do
  cp "$work/p4.bbs" "$work/p4/FILES.BBS"
  echo "p4-$side $(peak "$work/$side-cleanup/bin/kesto" "$work/p4")"
  echo "p5-$side $(peak "$work/$side-plain/bin/kesto" "$work/p5")"
done >"$json/peak.txt"

python3 - "$json" <<'PY'
import json, os, sys
d = sys.argv[1]
peak = dict(line.split() for line in open(os.path.join(d, "peak.txt")))
print("%-44s %10s %10s %8s" % ("medians, old and new side by side", "old", "new", "new/old"))
for name, what in (("p1", "P1 gleano, 1,000 ZIPs"), ("p2", "P2 kesto importing 1,000 ZIPs"),
                   ("p4", "P4 kesto CLEANUP, 100,000 entries gone"), ("p5", "P5 kesto, 16,000 listed files")):
    r = {x["command"]: x["median"] for x in json.load(open(os.path.join(d, name + ".json")))["results"]}
    print("%-44s %8.1fms %8.1fms %8.3f" % (what, r["old"] * 1e3, r["new"] * 1e3, r["new"] / r["old"]))
for name, what in (("p4", "peak memory P4"), ("p5", "peak memory P5")):
    old, new = int(peak[name + "-old"]), int(peak[name + "-new"])
    print("%-44s %7.1fMiB %7.1fMiB %8.3f" % (what, old / 1024, new / 1024, new / old))
PY
