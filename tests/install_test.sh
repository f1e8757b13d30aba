#!/bin/sh
# Installs the build into a scratch prefix and runs the installed collector
# on a real ZIP: the programs must find their stand-ins from PREFIX/bin.
# Usage: install_test.sh BUILD_DIR
set -eu
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null

for name in DWC.EXE ZOO.EXE PKUNZIP.EXE PKUNPAK.EXE PAK.EXE LHA.EXE ARJ.EXE SQZ.EXE RAR.EXE UC.EXE JAR16 ACE; do
  [ -x "$scratch/prefix/libexec/diztools/$name" ] || { echo "missing stand-in $name"; exit 1; }
done
[ -x "$scratch/prefix/bin/gleano" ] || { echo "missing bin/gleano"; exit 1; }

mkdir "$scratch/area" "$scratch/work"
printf 'Installed and working\r\n' >"$scratch/FILE_ID.DIZ"
(cd "$scratch" && zip -q -X area/good.zip FILE_ID.DIZ)
(cd "$scratch/work" && PATH=/usr/bin:/bin "$scratch/prefix/bin/gleano" "$scratch/area/*.*" >/dev/null)
if ! grep -q 'Installed and working' "$scratch/work/GLEANO.TXT"; then
  echo "the installed gleano found no description:"; cat "$scratch/work/GLEANO.TXT"; exit 1
fi
echo "installed layout works"
