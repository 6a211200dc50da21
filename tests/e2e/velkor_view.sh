#!/usr/bin/env bash
# velkor-view on the builder's landscape under the test display (OpenGL, llvmpipe):
#  1. at noon from the road south of the lake: textured ground, the lake, no overflow message;
#  2. from a corner high up, full cells near and coarse cells far: no hole between them;
#  3. at 22:00 and in rain the picture is drawn too (the stats line names hour and weather);
#  4. a damaged location gives a clear error and exit code 1.
# The pictures stay in $VELKOR_BINARY_DIR/velkor_view/ for a person to look at. Sky pixels are
# checked here once the environment draws the sky (until then the clear colour 7fa7cf is it).
set -uo pipefail

bin=${VELKOR_BINARY_DIR:?VELKOR_BINARY_DIR must name the build folder}
src=${VELKOR_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
view=$bin/tools/velkor-view
databuilder=$bin/tools/velkor-data
pixels="python3 $src/tests/e2e/bmppixels.py"
if [ -z "${DISPLAY:-}" ]; then
  echo "SKIP: no display"
  exit 77
fi
[ -x "$view" ] || { echo "FAIL: $view not built"; exit 1; }
[ -x "$databuilder" ] || { echo "FAIL: $databuilder not built"; exit 1; }

out=$bin/velkor_view
mkdir -p "$out"
work=$(mktemp -d "$bin/e2e_view.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; [ -s "$work/base/error.log" ] && cat "$work/base/error.log"; exit 1; }

"$databuilder" "$work/base" >/dev/null || fail "velkor-data failed"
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
$pixels "$out/noon.bmp" ground 100 600 900 760 water 512 380 || fail "noon picture"
grep -q 'detail batches [1-9]' "$work/noon.txt" || fail "noon: no detail layer"

run corner --camera 300 300 250 --look 1230 1330 40
grep -Eq 'cells full [1-9][0-9]* coarse [1-9]' "$work/corner.txt" || fail "corner: full and coarse cells expected"
$pixels "$out/corner.bmp" nogap 7fa7cf ground 100 600 900 760 || fail "corner picture"

run night --camera 1230 960 125 --look 1230 1330 40 --hour 22
grep -q '^hour 22.00 ' "$work/night.txt" || fail "night: hour not taken"
run rain --camera 1230 960 125 --look 1230 1330 40 --weather RAIN
grep -q 'weather RAIN:' "$work/rain.txt" || fail "rain: weather not taken"

"$view" --camera 0 0 0 --look 1 1 0 --weather SNOWSTORM --out "$work/x.bmp" >/dev/null 2>"$work/err.txt"
[ $? -eq 2 ] || fail "an unknown weather is a usage error"

head -c 4000 Data/Locs/track02.xqp >"$work/damaged.xqp"
"$view" --location "$work/damaged.xqp" --camera 0 0 0 --look 1 1 0 --out "$work/x.bmp" >/dev/null 2>"$work/err.txt"
rc=$?
[ $rc -eq 1 ] || fail "damaged location exit code $rc"
grep -q "can\`t load location" "$work/err.txt" || fail "damaged location message: $(cat "$work/err.txt")"
echo "PASS"
