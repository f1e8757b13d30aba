#!/bin/sh
# Runs a Windows program of the build under wine: one wine prefix per build
# tree (WINEPREFIX, made on the first run and reused), no wine debug output.
# Exits 77 (a skipped test) with a message when wine cannot start here at all.
: "${WINEPREFIX:=${DIZ_WINE_PREFIX:-${TMPDIR:-/tmp}/diz-wine-prefix-$(id -u)}}"
export WINEPREFIX
export WINEDEBUG=-all
WINE=$(command -v wine) || { echo "wine-run: wine is not installed: Windows test skipped" >&2; exit 77; }
READY="$WINEPREFIX/.diz-ready"
if [ ! -f "$READY" ]; then
  mkdir -p "$WINEPREFIX"
  # The first run makes the prefix; a lock keeps parallel tests from making
  # it twice.
  ( flock 9
    if [ ! -f "$READY" ]; then
      "$WINE" wineboot -i >/dev/null 2>&1 && wineserver -w && : >"$READY"
    fi ) 9>"$WINEPREFIX.lock"
  if [ ! -f "$READY" ]; then
    echo "wine-run: wine cannot start on this machine: Windows test skipped" >&2
    exit 77
  fi
fi
exec "$WINE" "$@"
