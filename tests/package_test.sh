#!/bin/sh
# The Debian package as a sysop gets it: lintian finds no error in it, it
# installs into a scratch root (dpkg --root as root, else unpacked with
# dpkg -x), and the installed programs work on the sample area with the
# installed stand-ins and configuration.
# Usage: package_test.sh PACKAGE.deb SOURCE_DIR BUILD_DIR
set -eu
deb=$1
top=$2
build=$3
[ -f "$deb" ] || { echo "no package $deb (make deb builds it)"; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
fail() { echo "FAIL: $*"; exit 1; }
# Shows DOS text on this terminal: CR LF and lone CRs as line ends, the
# code page as UTF-8.
show() { sed 's/\r$//; s/\r/\n/g' | { iconv -f CP437 -t UTF-8 2>/dev/null || cat; }; }

echo "== lintian"
lintian_status=0
lintian --fail-on error "$deb" >"$scratch/lintian.log" 2>&1 || lintian_status=$?
grep -v '^running with root privileges' "$scratch/lintian.log" || echo "(no tags)"
[ "$lintian_status" = 0 ] || fail "lintian reports errors"

echo "== control fields"
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
version=$(dpkg-deb -f "$deb" Version)
echo "Depends: $depends"
echo "Recommends: $recommends"
# The stand-in loads the shared libarchive and liblhasa: the package must
# pull them in.
case "$depends" in *libarchive13*) ;; *) fail "Depends lacks libarchive13" ;; esac
case "$depends" in *liblhasa0*) ;; *) fail "Depends lacks liblhasa0" ;; esac
for p in 7zip unar unzip; do
  case ", $recommends," in *", $p,"*) ;; *) fail "Recommends lacks $p" ;; esac
done
dpkg-deb -e "$deb" "$scratch/control"
grep -qx /etc/diztools/KESTO.CFG "$scratch/control/conffiles" || fail "KESTO.CFG is no conffile"

echo "== install into $root"
if [ "$(id -u)" = 0 ]; then
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  : >"$root/var/lib/dpkg/status"
  # The scratch root has none of the libraries: their check is the host's.
  dpkg --root="$root" --force-depends --force-not-root -i "$deb" >"$scratch/dpkg.log" 2>&1 ||
    { cat "$scratch/dpkg.log"; fail "dpkg --root -i"; }
  dpkg --root="$root" -s diztools | grep -q '^ /etc/diztools/KESTO.CFG ' ||
    fail "dpkg did not register /etc/diztools/KESTO.CFG as a conffile"
else
  dpkg -x "$deb" "$root"
fi
for f in usr/bin/gleano usr/bin/kesto usr/libexec/diztools/diz-unarc usr/libexec/diztools/diz-extract.so \
         usr/libexec/diztools/super.dat \
         usr/share/man/man1/gleano.1.gz usr/share/man/man1/kesto.1.gz usr/share/man/man1/diz-unarc.1.gz \
         usr/share/doc/diztools/copyright; do
  [ -e "$root/$f" ] || fail "missing /$f"
done
for name in DWC.EXE ZOO.EXE PKUNZIP.EXE PKUNPAK.EXE PAK.EXE LHA.EXE ARJ.EXE SQZ.EXE RAR.EXE UC.EXE JAR16 ACE UN7Z UNTAR; do
  [ "$(readlink "$root/usr/libexec/diztools/$name")" = diz-unarc ] || fail "stand-in $name"
done
cmp -s "$root/etc/diztools/KESTO.CFG" "$top/examples/KESTO.CFG" || fail "/etc/diztools/KESTO.CFG is not the sample"

# Runs an installed program with a plain PATH: nothing of the build tree.
installed() { env -i PATH=/usr/bin:/bin "$@"; }

echo "== gleano --version, kesto --version"
[ "$(installed "$root/usr/bin/gleano" --version)" = "gleano (diztools) $version" ] || fail "gleano --version"
[ "$(installed "$root/usr/bin/kesto" --version)" = "kesto (diztools) $version" ] || fail "kesto --version"

echo "== gleano on the sample area"
area=$scratch/area
cp -R "$top/examples/area" "$area"
mkdir "$scratch/work" "$scratch/work-build"
(cd "$scratch/work" && installed "$root/usr/bin/gleano" "$area/*.*" 2>&1) | show
show <"$scratch/work/GLEANO.TXT"
# The same as the build tree's gleano reports, and only the two files that
# carry no description lack one.
(cd "$scratch/work-build" && installed "$build/bin/gleano" "$area/*.*" >/dev/null 2>&1)
cmp -s "$scratch/work/GLEANO.TXT" "$scratch/work-build/GLEANO.TXT" || fail "the report differs from the build tree's"
[ "$(grep -c 'FILE_ID.DIZ NOT FOUND' "$scratch/work/GLEANO.TXT")" = 2 ] || fail "descriptions missing"

echo "== kesto on the sample area"
# Installed under /usr, kesto reads /etc/diztools/KESTO.CFG. In the scratch
# root its prefix is $root/usr, whose configuration directory is
# $root/usr/etc/diztools/: a link there stands for what /usr gives.
rule=$(printf '%38s' '' | tr ' ' '\304')
code=0
out=$(cd "$scratch/work" && installed "$root/usr/bin/kesto" "$area") || code=$?
[ "$out" = "$(printf '\r\nKESTO %s by Orvand, Velmar\r\n%s\r\nCould not open %s\r\n' \
              "$version" "$rule" "$root/usr/bin/KESTO.CFG")" ] || fail "kesto without configuration: $out"
[ "$code" = 1 ] || fail "kesto without configuration ended with $code, not 1"
ln -s ../etc "$root/usr/etc"
(cd "$scratch/work" && installed "$root/usr/bin/kesto" "$area" 2>&1) | show
listing=$area/FILES.BBS
show <"$listing"
grep -q "^NODESC.ZIP   No description yet$(printf '\r')\$" "$listing" || fail "MISSINGTXT of the sample not used"
grep -q "^STARFGT.ZIP  STARFIGHT v2.1 - Space shooter for VGA$(printf '\r')\$" "$listing" || fail "STARFGT.ZIP"
grep -q "^TERMPRO.ARJ  TERMPRO 1.2 - ANSI terminal with Zmodem$(printf '\r')\$" "$listing" || fail "TERMPRO.ARJ"
! grep -q "^README.TXT" "$listing" || fail "README.TXT is excluded by the sample"
[ "$(grep -c '^[A-Z]' "$listing")" = 6 ] || fail "six entries expected"
[ ! -e "$scratch/work/FILE_ID.DIZ" ] || fail "FILE_ID.DIZ left behind"
echo "the installed package works"
