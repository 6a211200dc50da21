#!/usr/bin/env bash
# velkor-view on the builder's landscape under the test display (OpenGL, llvmpipe):
#  1. at noon from the road south of the lake: textured ground, the lake, no overflow message;
#  2. from a corner high up, full cells near and coarse cells far: no hole between them;
#  3. at 22:00 and in rain the picture is drawn too (the stats line names hour and weather);
#  4. a damaged location gives a clear error and exit code 1.
#  5. the sky: bright at noon, dark at 22:00 (the night weather), greyer in rain; the sun at noon
#     and the moon at 22:00 soft round discs.
#  6. --track: the track's objects stand on the landscape: a shot differs from one without them
#     where the bonuses stand, the tunnel arches over the road at nodes 12 and 13 (bent along the
#     road by vertex blending), the boundary posts show their glowing wall, the lamps light the
#     ground at 22:00, and the bonuses glow at night.
# The pictures stay in $VELKOR_BINARY_DIR/velkor_view/ for a person to look at. Holes are
# looked for in a picture without the sky (VELKOR_VIEW_NO_SKY), cleared to 7fa7cf.
. "$(dirname "$0")/preamble.sh"

view=$bin/tools/velkor-view
databuilder=$bin/tools/velkor-data
need_display
need_programs "$view" "$databuilder"

out=$bin/velkor_view
mkdir -p "$out"
e2e_work view
fail() { echo "FAIL: $*"; [ -s "$work/base/error.log" ] && cat "$work/base/error.log"; exit 1; }

sample_base "$work/base"
cd "$work/base" || fail "no base folder"
export LIBGL_ALWAYS_SOFTWARE=1

run() {  # name, then the tool's options
  local name=$1
  shift
  "$view" "$@" --out "$out/$name.bmp" >"$work/$name.txt" 2>&1 || fail "$name: exit $? $(cat "$work/$name.txt")"
  cat "$work/$name.txt"
  grep -q 'overflow messages 0$' "$work/$name.txt" || fail "$name: overflow messages"
}

run noon --camera 1230 960 125 --look 1230 1330 40
pixels "$out/noon.bmp" ground 100 600 900 760 water 512 380 sky 512 5 600 765 sky 512 60 500 765 || fail "noon picture"
grep -q 'detail batches [1-9]' "$work/noon.txt" || fail "noon: no detail layer"

run corner --camera 300 300 250 --look 1230 1330 40
grep -Eq 'cells full [1-9][0-9]* coarse [1-9]' "$work/corner.txt" || fail "corner: full and coarse cells expected"
pixels "$out/corner.bmp" ground 100 600 900 760 sky 512 5 500 765 || fail "corner picture"
VELKOR_VIEW_NO_SKY=1 run corner_holes --camera 300 300 250 --look 1230 1330 40
pixels "$out/corner_holes.bmp" nogap 7fa7cf ground 100 600 900 760 || fail "corner picture without the sky"

run night --camera 1230 960 125 --look 1230 1330 40 --hour 22
grep -q '^hour 22.00 weather NIGHT:' "$work/night.txt" || fail "night: hour or night weather not taken"
pixels "$out/night.bmp" sky 512 5 0 150 || fail "night picture"
run rain --camera 1230 960 125 --look 1230 1330 40 --weather RAIN
grep -q 'weather RAIN:' "$work/rain.txt" || fail "rain: weather not taken"
pixels "$out/rain.bmp" sky 512 60 250 480 || fail "rain picture"
# The sun at noon and the moon at 22:00 looked at straight: soft round lights, not hard-edged
# squares.
run sun --camera 1280 1280 250 --look 1330 1817 1092 --size 512x384
pixels "$out/sun.bmp" disc 156 92 356 292 || fail "the sun is no soft disc"
run moon --camera 1280 1280 250 --look 1780 1892 862 --hour 22 --size 512x384
pixels "$out/moon.bmp" disc 156 92 356 292 || fail "the moon is no soft disc"

"$view" --camera 0 0 0 --look 1 1 0 --weather SNOWSTORM --out "$work/x.bmp" >/dev/null 2>"$work/err.txt"
[ $? -eq 2 ] || fail "an unknown weather is a usage error"

head -c 4000 Data/Locs/track02.xqp >"$work/damaged.xqp"
"$view" --location "$work/damaged.xqp" --camera 0 0 0 --look 1 1 0 --out "$work/x.bmp" >/dev/null 2>"$work/err.txt"
rc=$?
[ $rc -eq 1 ] || fail "damaged location exit code $rc"
grep -q "can\`t load location" "$work/err.txt" || fail "damaged location message: $(cat "$work/err.txt")"
# 6. The track's objects, against the same shots without them. compare.py A B BOX prints the
# mean of r + g + b over the box in both, the pixels that differ by more than 60, and the
# pixels of A brighter than B's by more than 90.
cat >"$work/compare.py" <<'PY'
import struct, sys
def load(p):
    d = open(p, "rb").read()
    off = struct.unpack_from("<I", d, 10)[0]
    w, h = struct.unpack_from("<ii", d, 18)
    row = (w * 3 + 3) & ~3
    return w, abs(h), lambda x, y: sum(d[off + (abs(h) - 1 - y) * row + 3 * x: off + (abs(h) - 1 - y) * row + 3 * x + 3])
w, h, a = load(sys.argv[1])
_, _, b = load(sys.argv[2])
x0, y0, x1, y1 = (int(v) for v in sys.argv[3:7])
box = [(x, y) for y in range(y0, y1) for x in range(x0, x1)]
print("%.1f %.1f %d %d" % (sum(a(x, y) for x, y in box) / len(box), sum(b(x, y) for x, y in box) / len(box),
                          sum(1 for x, y in box if abs(a(x, y) - b(x, y)) > 60),
                          sum(1 for x, y in box if a(x, y) - b(x, y) > 90)))
PY
compare() { python3 "$work/compare.py" "$@"; }
run_objects() {  # name, then the tool's options; the object lines stay in $work/NAME.txt
  local name=$1
  shift
  "$view" --track Data\\Locs\\track02.xqo "$@" --out "$out/$name.bmp" >"$work/$name.txt" 2>&1 ||
    fail "$name: exit $? $(cat "$work/$name.txt")"
  grep -q '^object LAMP_0 Lamps ' "$work/$name.txt" || fail "$name: the lamps were not placed"
}
# The bonuses hover over the racing line round the north hairpin's bend by the lake, the first
# lamps at x 2285 (object lines).
run_objects bonuses --camera 1247 1794 85 --look 1219 1730 72 --size 400x300
grep -q '^object BONUS_4 Bonus 1219' "$work/bonuses.txt" || fail "the bonuses moved: $(grep BONUS_4 "$work/bonuses.txt")"
run bonuses_bare --camera 1247 1794 85 --look 1219 1730 72 --size 400x300
read -r _ _ differ _ < <(compare "$out/bonuses.bmp" "$out/bonuses_bare.bmp" 150 100 250 200)
[ "${differ:-0}" -ge 20 ] || fail "the bonus at the centre does not show ($differ pixels differ)"
# The tunnel over the north hairpin's first leg near x 1450, y 1920..2230, seen from the east: its
# wall fills the middle of the picture where the bare landscape shows the road and the hill behind.
run_objects tunnel --camera 1670 2070 170 --look 1450 2070 70 --size 400x300
run tunnel_bare --camera 1670 2070 170 --look 1450 2070 70 --size 400x300
read -r _ _ differ _ < <(compare "$out/tunnel.bmp" "$out/tunnel_bare.bmp" 60 40 340 180)
[ "${differ:-0}" -ge 20000 ] || fail "no tunnel over the road ($differ pixels differ)"
# The boundary chain of four posts along x 2385, y 1743..1863: the wall band between them.
run_objects walls --camera 2345 1715 90 --look 2385 1800 80 --size 400x300
run walls_bare --camera 2345 1715 90 --look 2385 1800 80 --size 400x300
read -r _ _ _ brighter < <(compare "$out/walls.bmp" "$out/walls_bare.bmp" 70 130 160 200)
[ "${brighter:-0}" -ge 200 ] || fail "no boundary wall ($brighter brighter pixels)"
run_objects lamps --camera 2200 1340 110 --look 2285 1340 70 --hour 22 --size 400x300
run lamps_bare --camera 2200 1340 110 --look 2285 1340 70 --hour 22 --size 400x300
read -r lit bare _ _ < <(compare "$out/lamps.bmp" "$out/lamps_bare.bmp" 0 150 400 300)
python3 -c "import sys; sys.exit(0 if $lit > 1.15 * $bare else 1)" || fail "the lamps do not light the ground at 22:00 ($lit against $bare)"
run_objects glow --camera 1239 1776 85 --look 1219 1730 72 --hour 22 --size 400x300
run glow_bare --camera 1239 1776 85 --look 1219 1730 72 --hour 22 --size 400x300
read -r _ _ _ brighter < <(compare "$out/glow.bmp" "$out/glow_bare.bmp" 150 100 250 200)
[ "${brighter:-0}" -ge 10 ] || fail "no bonus glow at night ($brighter brighter pixels)"

echo "PASS"
