#!/bin/sh
# Runs the tools on the bundled sample area, the way a sysop would.
# Usage: sh examples/demo.sh BUILD_DIR
set -eu
build=$(cd "${1:-build}" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
area="$top/examples/area"
work="$build/demo"

# Shows a DOS text file on this terminal: code page 437 to UTF-8, CR LF to LF.
show() {
  if command -v iconv >/dev/null 2>&1; then
    tr -d '\r' <"$1" | iconv -f CP437 -t UTF-8
  else
    tr -d '\r' <"$1"
  fi
}

# An archive on a read-only medium: nobody may write it.
chmod a-w "$area/CDROM3.ZIP"

rm -rf "$work"
mkdir -p "$work/gleano"
echo "== gleano '$area/*.*'   (run in $work/gleano)"
(cd "$work/gleano" && "$build/bin/gleano" "$area/*.*")
echo
echo "== $work/gleano/GLEANO.TXT"
show "$work/gleano/GLEANO.TXT"
