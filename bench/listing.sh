#!/bin/sh
# kesto over big listings, each ratio against its anchor measured side by
# side in one hyperfine run, with the goal beside it:
#   P3  kesto over 5,000 listed files / `wc -l` over the bytes that reading
#       the listing anew for every file would read (half the listing per
#       file on average: the listing named 2,500 times)
#   P4  kesto with CLEANUP over a 100,000-entry (200,000-line) listing whose
#       files are all gone / `cp` of the listing
#   P5  kesto over 16,000 files that are all listed / `ls -f AREA; cat
#       AREA/FILES.BBS`, and the time at 16,000 files / the time at 2,000
#   peak memory (maximum resident set) of P4 and P5, at two sizes each,
#   and of a lookup in the P4 listings (one file of the area, listed last)
# Usage: sh bench/listing.sh BUILD_DIR
set -eu
build=${1:-build}
kesto="$build/bin/kesto"
[ -x "$kesto" ] || { echo "no $kesto: build first" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "hyperfine is not installed (make deps)" >&2; exit 1; }
command -v python3 >/dev/null || { echo "python3 is missing" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/diz-listing.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Two installations: kesto reads KESTO.CFG from its own directory.
for inst in plain cleanup; do
  mkdir -p "$work/$inst/bin"
  cp "$kesto" "$work/$inst/bin/kesto"
  printf 'EXCLUDE FILES.BBS\r\nEXCLUDE FILES.NEW\r\n' >"$work/$inst/bin/KESTO.CFG"
done
printf 'CLEANUP\r\n' >>"$work/cleanup/bin/KESTO.CFG"
plain="$work/plain/bin/kesto"
cleanup="$work/cleanup/bin/kesto"

. "$(dirname "$0")/fixtures.sh"
# area N DIR: N files, all listed.
area() {
  mkdir -p "$2"
  listing "$1" "$2/FILES.BBS"
  (cd "$2" && awk -v n="$1" 'BEGIN { for (i = 0; i < n; i++) printf "FILE%06d.ZIP\n", i }' | xargs touch)
}

area 5000 "$work/p3"
area 2000 "$work/p5s"
area 16000 "$work/p5"
mkdir "$work/p4" "$work/p4s"
listing 100000 "$work/p4.bbs"
listing 25000 "$work/p4s.bbs"
cp "$work/p4.bbs" "$work/p4/FILES.BBS"
cp "$work/p4s.bbs" "$work/p4s/FILES.BBS"

# Nothing must change in the areas that are all listed.
sum_before=$(cat "$work/p3/FILES.BBS" "$work/p5/FILES.BBS" | cksum)
"$plain" "$work/p5" >/dev/null
"$plain" "$work/p3" >/dev/null
[ "$(cat "$work/p3/FILES.BBS" "$work/p5/FILES.BBS" | cksum)" = "$sum_before" ] ||
  { echo "kesto changed a listing that names every file" >&2; exit 1; }
"$cleanup" "$work/p4" >/dev/null
[ ! -s "$work/p4/FILES.BBS" ] || { echo "the clean-up kept entries of missing files" >&2; exit 1; }

# The bytes the rescans read: for the k-th of n files up to its entry, so
# n/2 listings on average.
p3_args=$(i=0; while [ $i -lt 2500 ]; do printf ' FILES.BBS'; i=$((i + 1)); done)

json="$work/json"
mkdir "$json"
cd "$work/p3"
hyperfine --warmup 2 --runs 10 --export-json "$json/p3.json" \
  -n kesto "$plain $work/p3" \
  -n "wc -l" "wc -l$p3_args"
cd "$work"
# The listing is put back and written to disk before each run: a sysop's
# listing was not written a moment ago, and the clean-up's fsync would
# otherwise pay for writing out the 10 MB that the preparation just wrote.
hyperfine --warmup 2 --runs 20 --export-json "$json/p4.json" \
  --prepare "cp $work/p4.bbs $work/p4/FILES.BBS && sync $work/p4/FILES.BBS" \
  -n kesto "$cleanup $work/p4" \
  -n cp "cp $work/p4/FILES.BBS $work/p4.copy"
hyperfine --warmup 1 --runs 5 --export-json "$json/p5.json" \
  -n "kesto 16000" "$plain $work/p5" \
  -n "kesto 2000" "$plain $work/p5s" \
  -n "ls -f; cat" "ls -f $work/p5; cat $work/p5/FILES.BBS"

# Peak memory: the maximum resident set of one run, in KiB.
peak() {
  /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1
}
cp "$work/p4.bbs" "$work/p4/FILES.BBS"
cp "$work/p4s.bbs" "$work/p4s/FILES.BBS"
{
  echo "p4 $(peak "$cleanup" "$work/p4")"
  echo "p4s $(peak "$cleanup" "$work/p4s")"
  echo "p5 $(peak "$plain" "$work/p5")"
  echo "p5s $(peak "$plain" "$work/p5s")"
  # The lookup over the whole listing: one file of the area, listed last.
  cp "$work/p4.bbs" "$work/p4/FILES.BBS"
  touch "$work/p4/FILE099999.ZIP" "$work/p4s/FILE024999.ZIP"
  echo "ix $(peak "$plain" "$work/p4")"
  echo "ixs $(peak "$plain" "$work/p4s")"
} >"$json/peak.txt"

python3 - "$json" <<'PY'
import json, os, sys
d = sys.argv[1]
def runs(name):
    return {x["command"]: x["median"] for x in json.load(open(os.path.join(d, name)))["results"]}
p3, p4, p5 = runs("p3.json"), runs("p4.json"), runs("p5.json")
peak = dict(line.split() for line in open(os.path.join(d, "peak.txt")))
ms = lambda s: "%.1f ms" % (s * 1e3)
rows = [
    ("P3 kesto, 5,000 listed files / wc -l of the rescans' bytes",
     "%.2fx (%s / %s)" % (p3["kesto"] / p3["wc -l"], ms(p3["kesto"]), ms(p3["wc -l"])), "keep"),
    ("P4 kesto CLEANUP, 100,000 entries all gone / cp",
     "%.2fx (%s / %s)" % (p4["kesto"] / p4["cp"], ms(p4["kesto"]), ms(p4["cp"])), "<= 3x"),
    ("P5 kesto, 16,000 listed files / ls -f; cat",
     "%.2fx (%s / %s)" % (p5["kesto 16000"] / p5["ls -f; cat"], ms(p5["kesto 16000"]), ms(p5["ls -f; cat"])), "<= 5x"),
    ("P5 time at 16,000 files / at 2,000",
     "%.1f (%s / %s)" % (p5["kesto 16000"] / p5["kesto 2000"], ms(p5["kesto 16000"]), ms(p5["kesto 2000"])), "<= 10"),
    ("peak memory P4, 100,000 / 25,000 entries",
     "%.1f / %.1f MiB" % (int(peak["p4"]) / 1024, int(peak["p4s"]) / 1024), "<= 16 MiB, flat"),
    ("peak memory, lookup in 100,000 / 25,000 entries",
     "%.1f / %.1f MiB" % (int(peak["ix"]) / 1024, int(peak["ixs"]) / 1024), "<= 16 MiB, flat"),
    ("peak memory P5, 16,000 / 2,000 files",
     "%.1f / %.1f MiB" % (int(peak["p5"]) / 1024, int(peak["p5s"]) / 1024), "<= 16 MiB, flat"),
]
print()
print("%-60s %-32s %s" % ("medians, side by side", "measured", "goal"))
for r in rows:
    print("%-60s %-32s %s" % r)
PY
