#!/bin/sh
# gleano over an ARC area and a ZOO area of 1,000 archives each, with our
# readers (the stand-in's extraction in gleano's child) against the same
# run through the old back ends: PKUNPAK.EXE and ZOO.EXE scripts earlier
# on PATH that take the description out with nomarch -p and unar, run by
# /bin/sh as COMSPEC. Both sides of an area in one hyperfine run; prints
# the medians and new / old (the goal: well under 0.5).
# Usage: sh bench/old_backends.sh BUILD_DIR
set -eu
build=${1:-build}
[ -x "$build/bin/gleano" ] || { echo "no $build/bin/gleano: build first" >&2; exit 1; }
for program in hyperfine arc nomarch unar python3; do
  command -v "$program" >/dev/null || { echo "$program is not installed (make deps)" >&2; exit 1; }
done
gleano=$(cd "$build/bin" && pwd)/gleano
files=${DIZ_BENCH_FILES:-1000}

work=$(mktemp -d "${TMPDIR:-/tmp}/diz-old-backends.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src" "$work/arc" "$work/zoo" "$work/old-bin" "$work/cwd"
printf 'Best BBS door ever\r\nVersion 1.0\r\n' >"$work/src/FILE_ID.DIZ"
awk 'BEGIN { for (i = 0; i < 600; i++) printf "Line %d of the board: doors, files, uploads and the sysop.\r\n", i }' \
  >"$work/src/BOARD.TXT"
# arc sorts the members by name: BOARD.TXT, crunched, comes first, as the
# archive's kind is told by the first member's method (8).
(cd "$work/src" && arc aw ../game.arc BOARD.TXT FILE_ID.DIZ >/dev/null)
# No ZOO writer on Debian: the same two members stored, type-2 entries
# with their own CRCs.
python3 - "$work/src" "$work/game.zoo" <<'PY'
import struct, sys
def crc16(data, crc=0):
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc
tag = 0xFDC4A7DC
out = bytearray(b"ZOO 2.10 Archive.\x1a".ljust(20, b"\0"))
out += struct.pack("<III", tag, 34, (-34) & 0xFFFFFFFF) + b"\x02\x00"
def entry(name, data, nxt, at):
    var = bytes([0, 0]) + b"\0" * 8
    e = struct.pack("<IBBIIHHHIIBBBBIH", tag, 2, 0, nxt, at, 0x5A8E, 0x6000, crc16(data),
                    len(data), len(data), 2, 1, 0, 0, 0, 0)
    e += name.ljust(13, b"\0") + struct.pack("<HBH", len(var), 0x7F, 0) + var
    return e[:54] + struct.pack("<H", crc16(e)) + e[56:]
for name in (b"BOARD.TXT", b"FILE_ID.DIZ"):
    data = open(sys.argv[1] + "/" + name.decode(), "rb").read()
    at = len(out) + len(entry(name, data, 0, 0))
    out += entry(name, data, at + len(data), at) + data
out += entry(b"", b"", 0, 0)
open(sys.argv[2], "wb").write(out)
PY
i=0
while [ "$i" -lt "$files" ]; do
  cp "$work/game.arc" "$(printf '%s/arc/G%05d.ARC' "$work" "$i")"
  cp "$work/game.zoo" "$(printf '%s/zoo/G%05d.ZOO' "$work" "$i")"
  i=$((i + 1))
done

# The old back ends, as the shell finds them before the stand-ins: the
# archive and the member are the last two arguments, and the description
# goes to FILE_ID.DIZ in the current directory.
cat >"$work/old-bin/PKUNPAK.EXE" <<'SH'
#!/bin/sh
for a; do archive=${member:-}; member=$a; done
exec nomarch -p -U "$archive" "$member" >FILE_ID.DIZ
SH
cat >"$work/old-bin/ZOO.EXE" <<'SH'
#!/bin/sh
for a; do archive=${member:-}; member=$a; done
exec unar -q -o - "$archive" "$member" >FILE_ID.DIZ
SH
chmod +x "$work/old-bin/PKUNPAK.EXE" "$work/old-bin/ZOO.EXE"
old_path="$work/old-bin:$PATH"

# Both sides must find every description, or the figures mean nothing.
for kind in arc zoo; do
  ext=$(echo "$kind" | tr a-z A-Z)
  for side in old new; do
    rm -f "$work/cwd/GLEANO.TXT"
    if [ "$side" = old ]; then
      (cd "$work/cwd" && PATH=$old_path COMSPEC=/bin/sh "$gleano" "$work/$kind/*.$ext" >/dev/null)
    else
      (cd "$work/cwd" && COMSPEC=/bin/sh "$gleano" "$work/$kind/*.$ext" >/dev/null)
    fi
    got=$(grep -c 'Best BBS door ever' "$work/cwd/GLEANO.TXT" || true)
    [ "$got" = "$files" ] || { echo "$kind, $side side: gleano found $got of $files descriptions" >&2; exit 1; }
  done
done
rm -f "$work/cwd/GLEANO.TXT"

cd "$work/cwd"
# unar takes some 40 ms an archive: the ZOO side runs fewer times.
for kind in arc zoo; do
  ext=$(echo "$kind" | tr a-z A-Z)
  if [ "$kind" = arc ]; then warmup=1 runs=${DIZ_BENCH_RUNS:-5}; else warmup=0 runs=${DIZ_BENCH_RUNS:-3}; fi
  hyperfine --shell=sh --warmup "$warmup" --runs "$runs" --export-json "$work/$kind.json" \
    -n old "PATH='$old_path' COMSPEC=/bin/sh $gleano '$work/$kind/*.$ext'" \
    -n new "COMSPEC=/bin/sh $gleano '$work/$kind/*.$ext'" >/dev/null
done

python3 - "$work" "$files" <<'PY'
import json, sys
work, files = sys.argv[1], sys.argv[2]
for kind, old_name in (("arc", "nomarch -p"), ("zoo", "unar")):
    r = {x["command"]: x for x in json.load(open("%s/%s.json" % (work, kind)))["results"]}
    old, new = r["old"]["median"], r["new"]["median"]
    print("gleano over %s %s archives: old back end (%s) %.3f s, our reader %.3f s (medians): new/old %.3f (goal < 0.5)"
          % (files, kind.upper(), old_name, old, new, new / old))
PY
