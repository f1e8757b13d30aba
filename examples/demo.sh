#!/bin/sh
# Runs the tools on the bundled sample area, the way a sysop would.
# Usage: sh examples/demo.sh BUILD_DIR
set -eu
build=$(cd "${1:-build}" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
work="$build/demo"

# Shows a DOS text file on this terminal: code page 437 to UTF-8, CR LF to LF.
show() {
  if command -v iconv >/dev/null 2>&1; then
    tr -d '\r' <"$1" | iconv -f CP437 -t UTF-8
  else
    tr -d '\r' <"$1"
  fi
}

# The demo works on a copy of the sample area, so the working tree stays as
# it is.
rm -rf "$work"
area="$work/area"
mkdir -p "$work/gleano" "$area"
cp -p "$top/examples/area"/* "$area/"
# An archive on a read-only medium: nobody may write it.
chmod a-w "$area/CDROM3.ZIP"

echo "== gleano '$area/*.*'   (run in $work/gleano)"
(cd "$work/gleano" && "$build/bin/gleano" "$area/*.*")
echo
echo "== $work/gleano/GLEANO.TXT"
show "$work/gleano/GLEANO.TXT"

# ---- kesto ----------------------------------------------------------------
# kesto reads KESTO.CFG from its own directory, so the demo runs a copy of
# the program beside the sample configuration with CLEANUP added, on a
# scratch copy of the area that starts with a small hand-kept listing.
kesto_dir="$work/kesto"
kesto_area="$kesto_dir/area"
mkdir -p "$kesto_dir/bin" "$kesto_area" "$kesto_dir/cwd"
cp "$build/bin/kesto" "$kesto_dir/bin/kesto"
ln -s "$build/libexec" "$kesto_dir/libexec"   # the unarchiver stand-ins
{ cat "$top/examples/KESTO.CFG"; printf 'CLEANUP\n'; } >"$kesto_dir/bin/KESTO.CFG"
cp -p "$area"/* "$kesto_area/"
printf '%s\r\n' \
  '-- Sample area: kept by hand, then by kesto --' \
  'QEDIT30.ZIP  Listed by hand (the host file is qedit30.zip)' \
  'OLDGAME.ZIP  A game that is no longer in the area' \
  '                                  (this entry goes with the clean-up)' \
  >"$kesto_area/FILES.BBS"

echo
echo "== kesto $kesto_area   (run in $kesto_dir/cwd)"
(cd "$kesto_dir/cwd" && "$kesto_dir/bin/kesto" "$kesto_area")
cp "$kesto_area/FILES.BBS" "$kesto_dir/FILES.BBS.first"
echo
echo "== kesto again: nothing to add"
(cd "$kesto_dir/cwd" && "$kesto_dir/bin/kesto" "$kesto_area")
if cmp -s "$kesto_dir/FILES.BBS.first" "$kesto_area/FILES.BBS"; then
  echo "(FILES.BBS is unchanged)"
else
  echo "the second run changed FILES.BBS" >&2
  exit 1
fi
echo
echo "== $kesto_area/FILES.BBS"
show "$kesto_area/FILES.BBS"
