#!/usr/bin/env bash
# The lake and the detail objects through the race's effect render manager (velkor-view
# --reflection), under the test display (OpenGL, llvmpipe), at noon from the road south of the
# lake:
#  1. Reflection 0: the lake shows its own texture, the same pixels as without the manager;
#  2. Reflection 1: one reflection is made and the lake shows it: the bright sky mirrored on the
#     near water, the far bank along the far shore;
#  3. the detail objects that fade or are not of kind 0 are queued and the queue draws each
#     once, after the reflection, which leaves the frame's detail entries as they were.
# The pictures stay in $VELKOR_BINARY_DIR/velkor_view_water/.
. "$(dirname "$0")/preamble.sh"

view=$bin/tools/velkor-view
databuilder=$bin/tools/velkor-data
need_display
need_programs "$view" "$databuilder"

out=$bin/velkor_view_water
mkdir -p "$out"
e2e_work water
fail() { echo "FAIL: $*"; [ -s "$work/base/error.log" ] && cat "$work/base/error.log"; exit 1; }

sample_base "$work/base"
cd "$work/base" || fail "no base folder"
export LIBGL_ALWAYS_SOFTWARE=1

run() {  # name, then the tool's options
  local name=$1
  shift
  "$view" --camera 1230 950 125 --look 1230 1330 40 "$@" --out "$out/$name.bmp" >"$work/$name.txt" 2>&1 ||
    fail "$name: exit $? $(cat "$work/$name.txt")"
  grep -E '^(hour|effects)' "$work/$name.txt"
}
field() { sed -nE "s/.*$2 ([0-9]+).*/\1/p" "$work/$1.txt" | head -1; }

run plain
run off --reflection 0
run on --reflection 1
grep -q 'effects: reflections 1 ' "$work/on.txt" || fail "Reflection 1: no reflection made"

python3 - "$out/plain.bmp" "$out/off.bmp" "$out/on.bmp" <<'PY' || fail "lake pixels"
import struct, sys
def load(path):
    data = open(path, "rb").read()
    offset = struct.unpack_from("<I", data, 10)[0]
    w, h = struct.unpack_from("<ii", data, 18)
    row = (w * 3 + 3) & ~3
    def px(x, y):
        i = offset + (h - 1 - y) * row + x * 3
        return data[i + 2], data[i + 1], data[i]
    return px
plain, off, on = (load(p) for p in sys.argv[1:4])
ok = True
# The near water mirrors the sky high above (the right shore's too: an upside-down reflection put
# the far bank there)...
for x, y in ((512, 380), (400, 370), (600, 390), (700, 360), (800, 420)):
    if off(x, y) != plain(x, y):
        print(f"Reflection 0 at {x},{y}: {off(x, y)}, its own texture {plain(x, y)}"); ok = False
    if sum(on(x, y)) < sum(off(x, y)) + 60 or on(x, y)[2] <= on(x, y)[0]:
        print(f"Reflection 1 at {x},{y}: {on(x, y)} is not the mirrored sky over {off(x, y)}"); ok = False
# ...and the water along the far shore the green bank behind it, darker than the sky's reflection.
sky = sum(on(512, 380))
for x, y in ((512, 335), (700, 340)):
    r, g, b = on(x, y)
    if not (g > b and r + g + b < sky - 100):
        print(f"Reflection 1 at {x},{y}: {on(x, y)} is not the far bank mirrored below the shore"); ok = False
sys.exit(0 if ok else 1)
PY

for name in off on; do
  queued=$(field $name 'queued')
  byqueue=$(field $name 'drawn by the queue')
  before=$(field $name 'detail entries')
  after=$(sed -nE 's/.*before the water, ([0-9]+) after.*/\1/p' "$work/$name.txt")
  [ -n "$queued" ] && [ -n "$byqueue" ] && [ -n "$before" ] && [ -n "$after" ] || fail "$name: no counts"
  [ "$queued" -ge 1 ] || fail "$name: nothing queued"
  [ "$byqueue" -eq "$queued" ] || fail "$name: the queue drew $byqueue detail objects of $queued queued"
  [ "$after" -eq "$before" ] || fail "$name: the reflection left $after detail entries of the frame's $before"
done
echo "PASS"
