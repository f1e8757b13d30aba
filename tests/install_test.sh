#!/bin/sh
# Installs the build into a scratch prefix and runs the installed programs
# on a real ZIP: they must find their stand-ins from PREFIX/bin, and kesto
# the configuration the install put in PREFIX/etc/diztools/.
# Usage: install_test.sh BUILD_DIR
set -eu
build=$1
top=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null

for name in DWC.EXE ZOO.EXE PKUNZIP.EXE PKUNPAK.EXE PAK.EXE LHA.EXE ARJ.EXE SQZ.EXE RAR.EXE UC.EXE JAR16 ACE UN7Z UNTAR; do
  [ -x "$scratch/prefix/libexec/diztools/$name" ] || { echo "missing stand-in $name"; exit 1; }
done
[ -x "$scratch/prefix/bin/gleano" ] || { echo "missing bin/gleano"; exit 1; }
# The extraction is a module beside the stand-ins, loaded by the programs'
# child; the programs themselves need none of the archive libraries.
[ -f "$scratch/prefix/libexec/diztools/diz-extract.so" ] || { echo "missing the extraction module"; exit 1; }
[ -f "$scratch/prefix/libexec/diztools/super.dat" ] || { echo "missing the UC2 dictionary super.dat"; exit 1; }
for program in gleano kesto; do
  if readelf -d "$scratch/prefix/bin/$program" | grep -E 'NEEDED.*(archive|lhasa)'; then
    echo "bin/$program links the archive libraries"; exit 1
  fi
done

mkdir "$scratch/area" "$scratch/work"
printf 'Installed and working\r\n' >"$scratch/FILE_ID.DIZ"
(cd "$scratch" && zip -q -X area/good.zip FILE_ID.DIZ)
(cd "$scratch/work" && PATH=/usr/bin:/bin "$scratch/prefix/bin/gleano" "$scratch/area/*.*" >/dev/null)
if ! grep -q 'Installed and working' "$scratch/work/GLEANO.TXT"; then
  echo "the installed gleano found no description:"; cat "$scratch/work/GLEANO.TXT"; exit 1
fi
for page in gleano kesto diz-unarc; do
  [ -f "$scratch/prefix/share/man/man1/$page.1.gz" ] || { echo "missing man page $page.1.gz"; exit 1; }
done
cmp -s "$scratch/prefix/etc/diztools/KESTO.CFG" "$top/examples/KESTO.CFG" ||
  { echo "the sample KESTO.CFG is not in PREFIX/etc/diztools/"; exit 1; }
[ ! -e "$scratch/prefix/bin/KESTO.CFG" ] || { echo "KESTO.CFG installed into bin/"; exit 1; }

# The installed kesto reads it (the sample's MISSINGTXT), and a reinstall
# keeps an edited one, in whatever case its name is.
printf 'x' >"$scratch/area/nodesc.dat"
(cd "$scratch/work" && PATH=/usr/bin:/bin "$scratch/prefix/bin/kesto" "$scratch/area" >/dev/null)
grep -q '^NODESC.DAT   No description yet' "$scratch/area/FILES.BBS" ||
  { echo "the installed kesto did not read PREFIX/etc/diztools/KESTO.CFG:"; cat "$scratch/area/FILES.BBS"; exit 1; }
rm "$scratch/prefix/etc/diztools/KESTO.CFG"
printf 'MISSINGTXT edited\r\n' >"$scratch/prefix/etc/diztools/kesto.cfg"
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
[ "$(ls "$scratch/prefix/etc/diztools")" = kesto.cfg ] || { echo "the reinstall replaced the edited kesto.cfg"; exit 1; }

# Installed under /usr, the configuration goes to /etc/diztools/.
DESTDIR="$scratch/dest" cmake --install "$build" --prefix /usr >/dev/null
[ -f "$scratch/dest/etc/diztools/KESTO.CFG" ] || { echo "prefix /usr: no /etc/diztools/KESTO.CFG"; exit 1; }
[ ! -e "$scratch/dest/usr/etc" ] || { echo "prefix /usr: configuration under /usr/etc"; exit 1; }
echo "installed layout works"
