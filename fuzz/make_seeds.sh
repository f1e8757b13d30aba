#!/bin/sh
# Remakes the seed inputs of fuzz/corpus/ from the test fixtures and from
# archives and listings made by the real programs (zip, arj, arc, 7zz,
# unzip, lsar, nomarch, unace; tar with its compressors, genisoimage,
# gcab). Run it from a fuzz build:
#   sh fuzz/make_seeds.sh BUILD-FUZZ
# Only the made seeds (m-*) are replaced; the hand-made ones (h-*), the
# inputs the fuzzers found failing (f-*) and the ones they found reaching
# new code (c-*, kept by `-merge=1 -use_counters=0`) stay.
set -eu
build=$1
here=$(cd "$(dirname "$0")" && pwd)
corpus=$here/corpus
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

find "$corpus" -name 'm-*' -delete
mkdir -p "$tmp/a" "$tmp/tree/DOCS"
"$build/fuzz/fuzz_seed_archives" "$tmp/a"

printf 'A tool\r\nfor testing\r\n' > "$tmp/tree/FILE_ID.DIZ"
printf 'read me\n' > "$tmp/tree/DOCS/README.TXT"
ln -s DOCS/README.TXT "$tmp/tree/LINK"
(
  cd "$tmp/tree"
  zip -q -r -y "$tmp/a/real.zip" FILE_ID.DIZ DOCS LINK
  arj a -r -y "$tmp/a/real.arj" FILE_ID.DIZ DOCS/README.TXT > /dev/null
  arc a "$tmp/a/real.arc" FILE_ID.DIZ > /dev/null 2>&1
  7zz a -bd -tzip "$tmp/a/deflated.zip" FILE_ID.DIZ DOCS > /dev/null
)
# Today's kinds, small: the description in the tarball's top folder,
# DESC.SDI at the root.
mkdir -p "$tmp/today/top" "$tmp/t"
printf 'A tool\r\n' > "$tmp/today/top/FILE_ID.DIZ"
printf 'The same\r\n' > "$tmp/today/DESC.SDI"
(
  cd "$tmp/today"
  7zz a -bd "$tmp/t/today.7z" top DESC.SDI > /dev/null
  gcab -c -z "$tmp/t/today.cab" top/FILE_ID.DIZ DESC.SDI
  genisoimage -quiet -R -no-pad -o "$tmp/t/today.iso" .
  tar -cf - top DESC.SDI | head -c 3584 > "$tmp/t/today.tar"  # its end blocks, not tar's padding
  for z in gzip bzip2 xz zstd; do "$z" -c "$tmp/t/today.tar" > "$tmp/t/today.tar.$z"; done
)

seed() {  # TARGET NAME: standard input becomes the seed, when not empty
  cat > "$tmp/seed"
  if [ -s "$tmp/seed" ]; then cp "$tmp/seed" "$corpus/$1/m-$2"; fi
}

for f in "$tmp"/a/*; do
  seed archive_kind "$(basename "$f")" < "$f"
done
seed rar_walk fixture.rar < "$tmp/a/fixture.rar"
for f in "$tmp"/t/*; do
  seed todays_reader "$(basename "$f")" < "$f"
  # (the ISO's first 4096 bytes are zeros: the target sets its mark itself)
  case $f in *.iso) ;; *) head -c 4096 "$f" | seed archive_kind "$(basename "$f")" ;; esac
done
7zz l -slt -ba -bd -ttar -- "$tmp/t/today.tar" 2>/dev/null | seed sevenzip_listing today.tar.txt || true

for f in "$tmp"/a/*.zip; do
  unzip -Zl "$f" 2>/dev/null | seed zipinfo_listing "$(basename "$f").txt" || true
  7zz l -slt -ba -bd -tzip -- "$f" 2>/dev/null | seed sevenzip_listing "$(basename "$f").txt" || true
done
7zz l -slt -ba -bd -tarj -- "$tmp/a/real.arj" 2>/dev/null | seed sevenzip_listing real.arj.txt || true
for f in fixture.zoo real.arc real.arj fixture.rar; do
  lsar -ja -nr "$tmp/a/$f" 2>/dev/null | seed lsar_listing "$f.json" || true
done
nomarch -U -lv "$tmp/a/real.arc" 2>/dev/null | seed nomarch_listing real.arc.txt || true
(cd "$tmp/a" && unace v fixture.ace 2>/dev/null | seed unace_listing fixture.ace.txt) || true
(cd "$tmp/a" && unace l fixture.ace 2>/dev/null | seed unace_listing fixture.ace.l.txt) || true

seed config KESTO.CFG < "$here/../examples/KESTO.CFG"
seed text_file FILE_ID.DIZ < "$tmp/tree/FILE_ID.DIZ"
ls "$corpus"/* | wc -l
