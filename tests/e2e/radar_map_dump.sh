#!/usr/bin/env bash
# velkor-data --dump-radar-map on the sample track's map against an independent reader of the
# format (header, then one "TX TY zero|data" line per tile, data when the tile's bytes lie in
# the file and are not all zero); --tile writes a 64 x 64 picture; a damaged or missing file,
# or one that ends inside a tile, gives exit code 1.
. "$(dirname "$0")/preamble.sh"

databuilder=$bin/tools/velkor-data
need_programs "$databuilder"
command -v python3 >/dev/null || { echo "SKIP: python3 missing"; exit 77; }

e2e_work radarmap
sample_base "$work/base"
map="$work/base/Data/Locs/track02.xqm"
fail=0

"$databuilder" --dump-radar-map "$map" --tile 1 2 "$work/tile.bmp" > "$work/dump.txt" || { echo "FAIL: dump exit $?"; fail=1; }
python3 - "$map" > "$work/expected.txt" <<'PY'
import struct, sys, os
data = open(sys.argv[1], "rb").read()
offset, _, w, h = struct.unpack_from("<4i", data, 0)
tx, ty = (w + 63) >> 6, (h + 63) >> 6
print(f"size {w} {h} tiles {tx} {ty} offset {offset}")
for j in range(ty):
    for i in range(tx):
        at = offset + (i + j * tx) * 4096
        print(i, j, "data" if any(data[at:at + 4096]) else "zero")
PY
diff "$work/expected.txt" "$work/dump.txt" > "$work/diff.txt" || { echo "FAIL: dump differs:"; cat "$work/diff.txt"; fail=1; }
python3 - "$work/tile.bmp" <<'PY' || { echo "FAIL: tile picture"; fail=1; }
import struct, sys
d = open(sys.argv[1], "rb").read()
assert d[:2] == b"BM", "not a BMP"
w, h = struct.unpack_from("<ii", d, 18)
assert (w, abs(h)) == (64, 64), (w, h)
PY

head -c 12 "$map" > "$work/cut.xqm"
"$databuilder" --dump-radar-map "$work/cut.xqm" > /dev/null 2>&1
rc=$?; [ "$rc" -eq 1 ] || { echo "FAIL: cut header gave exit $rc"; fail=1; }
head -c $(( $(stat -c %s "$map") - 100 )) "$map" > "$work/short.xqm"
"$databuilder" --dump-radar-map "$work/short.xqm" > /dev/null 2>&1
rc=$?; [ "$rc" -eq 1 ] || { echo "FAIL: a file ending inside a tile gave exit $rc"; fail=1; }
"$databuilder" --dump-radar-map "$work/none.xqm" > /dev/null 2>&1
rc=$?; [ "$rc" -eq 1 ] || { echo "FAIL: missing file gave exit $rc"; fail=1; }
[ "$fail" -eq 0 ] && echo "PASS"
exit "$fail"
