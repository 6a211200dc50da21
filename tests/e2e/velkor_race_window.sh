#!/usr/bin/env bash
# velkor-race and the game on the sample base folder, under the display (velkor_race.sh runs
# the headless races):
#  1. --window prints what the headless run prints and writes its shot, every frame drawn or
#     only those near the shot (--draw-near), the two shots within picdiff.py's tolerance;
#  2. velkor -m TRACK_02 races and ends with 0: where the finish screens would open, or, while
#     no driver moves the gliders, after its frame limit.
. "$(dirname "$0")/preamble.sh"
# Checks read a whole pipe (no grep -q): an early exit would kill the writer, and pipefail fail it.

race=$bin/tools/velkor-race
velkor=$bin/velkor
databuilder=$bin/tools/velkor-data
need_programs "$race" "$velkor" "$databuilder"
need_display

e2e_work race_window
fail_logs=("$work/base/error.log" "$work/err.txt")

sample_base "$work/base"
e2e_home "$work/home"

# In the game's window, every frame drawn: the same bytes as headless, and a shot written. Two
# seconds: velkor_race_shots.sh compares the drawn and the headless race over 1,200 frames.
race_run --seed 7 --frames 120
headless=$out
race_run --seed 7 --frames 120 --window --shot 120 "$work/shot.bmp"
[ "$rc" -eq 2 ] || fail "window run exited with $rc"
shot=$(echo "$out" | grep '^shot ')
echo "$shot" | grep -E '^shot 120 pos -?[0-9.]+ -?[0-9.]+ -?[0-9.]+ heading -?[0-9.]+ speed [0-9.]+ max [0-9.]+ total [0-9.]+ shield [0-9.]+ place -?[0-9] lap [0-9]+/3 racers -?[0-9](,-?[0-9])+$' >/dev/null ||
  fail "shot line: $shot"
out=$(echo "$out" | grep -v '^shot ')
[ "$out" = "$headless" ] || fail "drawing changed the race: $(diff <(echo "$headless") <(echo "$out"))"
[ "$(stat -c %s "$work/shot.bmp" 2>/dev/null)" = "2359350" ] || fail "no 1024 x 768 shot"
# Drawn only near its shot (--draw-near), the frames between drawn and not: the same race.
race_run --seed 7 --frames 120 --window --draw-near 10 --shot 120 "$work/near.bmp"
[ "$rc" -eq 2 ] || fail "window run drawn near its shot exited with $rc"
[ "$(echo "$out" | grep -c '^shot 120 ')" -eq 1 ] || fail "no shot line drawn near the shot"
out=$(echo "$out" | grep -v '^shot ')
[ "$out" = "$headless" ] || fail "drawing near the shot changed the race: $(diff <(echo "$headless") <(echo "$out"))"
# The same frame whether the frames before it were drawn or not: the picture within the
# tolerance of picdiff.py (the race's bytes above stay exact).
python3 "$e2e/picdiff.py" "$work/shot.bmp" "$work/near.bmp" || fail "the shot drawn near differs from the shot of every frame drawn"
echo "ok: window run, same output, shot; drawn near the shot only, the same output"
ln "$velkor" "$work/base/velkor" 2>/dev/null || cp "$velkor" "$work/base/velkor" || fail "copy the program"
rm -f "$work/base/error.log"
# A quick race ends in the finish screens, which wait for the player: a frame limit ends the
# run as a close request would (150 frames: the race runs from the first, and a loaded display
# draws them slowly).
(cd "$work/base" && exec timeout -k 5 "$(time_limit 180)" env VELKOR_MESSAGEBOX_LOG="$work/boxes.log" \
  ./velkor -m TRACK_02 -quitafterframes 150 >"$work/err.txt" 2>&1)
rc=$?
[ "$rc" -ne 124 ] && [ "$rc" -ne 137 ] || fail "velkor -m TRACK_02 did not end within $(time_limit 180) s"
[ "$rc" -eq 0 ] || fail "velkor -m TRACK_02 exited with $rc"
grep -E '^CXqApp::Done after [0-9]+ frames$' "$work/base/debug.log" >/dev/null || fail "no race frames"
[ ! -s "$work/boxes.log" ] || fail "message boxes: $(cat "$work/boxes.log")"
if grep -E "CXqApp::RunDialog screen 'IGUID_CFinishScreenBackgroundUI' is not available" "$work/base/error.log" >/dev/null 2>&1; then
  echo "ok: velkor -m TRACK_02 reached the finish and ended with 0"
else
  [ ! -s "$work/base/error.log" ] || fail "error lines"
  echo "ok: velkor -m TRACK_02 raced to its frame limit and ended with 0"
fi
