#!/bin/sh
# Cost of one stand-in call against `unzip -p` on the same small ZIP,
# measured side by side in one hyperfine run.
# Usage: sh bench/run.sh BUILD_DIR
set -eu
build=${1:-build}
stand_in="$build/libexec/diztools/PKUNZIP.EXE"
[ -x "$stand_in" ] || { echo "no $stand_in: build first" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "hyperfine is not installed (make deps)" >&2; exit 1; }
command -v zip >/dev/null && command -v unzip >/dev/null || { echo "zip/unzip missing" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/diz-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/src" "$work/cwd"
printf 'Best BBS door ever\r\nVersion 1.0\r\n' > "$work/src/FILE_ID.DIZ"
seq 1 3000 > "$work/src/README.TXT"
(cd "$work/src" && zip -q -9 ../game.zip README.TXT FILE_ID.DIZ)
stand_in=$(cd "$(dirname "$stand_in")" && pwd)/PKUNZIP.EXE

cd "$work/cwd"
hyperfine -N --warmup 50 --runs 1000 --export-json "$work/result.json" \
  -n stand-in "$stand_in -o -ed -3 -- $work/GAME.ZIP FILE_ID.DIZ" \
  -n "unzip -p" "unzip -p $work/game.zip FILE_ID.DIZ"
# hyperfine -N runs without a shell, so the stand-in's file is simply
# rewritten each time; unzip -p prints to hyperfine's null output.
[ -f FILE_ID.DIZ ] || { echo "the stand-in wrote no FILE_ID.DIZ" >&2; exit 1; }

python3 - "$work/result.json" <<'PY' 2>/dev/null || true
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
s, u = r["stand-in"], r["unzip -p"]
print("stand-in %.3f ms (median %.3f), unzip -p %.3f ms (median %.3f): ratio %.2f (mean), %.2f (median)"
      % (s["mean"] * 1e3, s["median"] * 1e3, u["mean"] * 1e3, u["median"] * 1e3,
         s["mean"] / u["mean"], s["median"] / u["median"]))
PY

# ---- the listing lookup against grep -c ------------------------------------
# By now the script has changed directory: go back to where it started.
(
  cd "${OLDPWD:-.}"
  if [ -x "$build/bench/listing_scan" ]; then
    echo
    sh "$(dirname "$0")/listing_scan.sh" "$build"
  fi
)

# ---- kesto over big listings: P3, P4, P5 and peak memory -------------------
(
  cd "${OLDPWD:-.}"
  echo
  sh "$(dirname "$0")/listing.sh" "$build"
)

# ---- P1 and P2: taking descriptions out, against the hand loop -------------
(
  cd "${OLDPWD:-.}"
  echo
  sh "$(dirname "$0")/extraction.sh" "$build"
)

# ---- today's uploads: .tar.gz and .7z against tar and 7zz -----------------
(
  cd "${OLDPWD:-.}"
  echo
  sh "$(dirname "$0")/todays_kinds.sh" "$build"
)

# ---- R1: describing fallback entries later, against importing them ---------
(
  cd "${OLDPWD:-.}"
  echo
  sh "$(dirname "$0")/redescribe.sh" "$build"
)

# ---- ARC and ZOO: our readers against the old back ends --------------------
(
  cd "${OLDPWD:-.}"
  echo
  sh "$(dirname "$0")/old_backends.sh" "$build"
)
