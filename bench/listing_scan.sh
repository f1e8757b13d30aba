#!/bin/sh
# The listing lookup against `grep -c` reading the same bytes: a listing of
# about 24 MB, searched for a name it does not hold, so both read it whole.
# "lookup, same length" looks for a missing name as long as the listing's
# names, so that every line is compared character by character.
# Usage: sh bench/listing_scan.sh BUILD_DIR
set -eu
build=${1:-build}
scan="$build/bench/listing_scan"
[ -x "$scan" ] || { echo "no $scan: build first" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "hyperfine is not installed (make deps)" >&2; exit 1; }
scan=$(cd "$(dirname "$scan")" && pwd)/listing_scan

work=$(mktemp -d "${TMPDIR:-/tmp}/diz-scan.XXXXXX")
trap 'rm -rf "$work"' EXIT
# 200,000 entries of one entry line and two continuation lines each.
awk 'BEGIN {
  for (i = 0; i < 200000; i++) {
    printf "FILE%05d.ZIP Description line one of file number %d, as a BBS listing has it\r\n", i, i
    printf "                                  A second line of the description, continued\r\n"
    printf "                                  and a third one, the last of this entry\r\n"
  }
}' >"$work/FILES.BBS"
ls -l "$work/FILES.BBS" | awk '{ printf "listing: %.1f MB\n", $5 / 1e6 }'
[ "$("$scan" "$work" MISSING.ZIP)" = 0 ] || { echo "the lookup found a name that is not there" >&2; exit 1; }
[ "$("$scan" "$work" FILE199999.ZIP)" = 1 ] || { echo "the lookup missed the last entry" >&2; exit 1; }

hyperfine -N -i --warmup 3 --runs 20 --export-json "$work/result.json" \
  -n lookup "$scan $work MISSING.ZIP" \
  -n "lookup, same length" "$scan $work FILE9999X.ZIP" \
  -n "grep -c" "grep -c MISSING.ZIP $work/FILES.BBS"

python3 - "$work/result.json" <<'PY' 2>/dev/null || true
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
s, g = r["lookup"], r["grep -c"]
print("lookup %.1f ms (median %.1f), grep -c %.1f ms (median %.1f): ratio %.2f (mean), %.2f (median)"
      % (s["mean"] * 1e3, s["median"] * 1e3, g["mean"] * 1e3, g["median"] * 1e3,
         s["mean"] / g["mean"], s["median"] / g["median"]))
PY
