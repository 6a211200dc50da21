#!/usr/bin/env bash
# The race road's walk under the display (frame time 1/30, seed 1, no race behind the menus, at
# 800 x 600: no probe reads the pictures' pixels, and a smaller frame costs llvmpipe less; the
# race draws every 30th frame):
# velkor -m TRACK_02 -laps 1 -autopilot 1: F10 -> the pause menu -> Continue -> the race to its finish ->
# the finish screen -> faster twice (x4) -> Save -> Continue -> quit: exit 0, one replay
# "Lakeside Circuit 01.01.2000 hh-mm.vrp" (the track's name), which velkor-race --play races to the same places.
. "$(dirname "$0")/preamble.sh"

velkor=$bin/velkor
databuilder=$bin/tools/velkor-data
race=$bin/tools/velkor-race
need_display
need_programs "$velkor" "$databuilder" "$race"

e2e_work walk_finish
base=$work/base
sample_base "$base" "$velkor"
e2e_home "$base/home"
docs=$VELKOR_DOCUMENTS_DIR
# A full-screen mode (a window keeps its own size); the file's lines end in CR LF: only the
# digits change.
ini=$base/Data/CONFIG/cfg.ini
sed -i 's/^ScreenWidth=[0-9]*/ScreenWidth=800/; s/^ScreenHeight=[0-9]*/ScreenHeight=600/; s/^Windowed=[0-9]*/Windowed=0/' "$ini"
grep -aq '^ScreenWidth=800' "$ini" || fail "cfg.ini has no ScreenWidth"

# At 800 x 600: the pause menu's Continue (20, 208, 428, 259); the finish screen's panel at
# y 500 (30 x 18 buttons from x 7.8, 27.3 apart: play, pause, slower, faster, restart, save) and
# its Continue (372, 541, 780, 592).
printf '%s\n' 'wait 60' 'key F10' 'screen IGUID_CGameMenuScreen 300' 'wait 30' "shot $work/pause.bmp" \
  'click 180 228' 'screen - 300' 'screen IGUID_CFinishScreenSingle 6000' 'wait 60' 'click 104 509' 'wait 15' \
  'click 104 509' 'wait 15' "shot $work/finish.bmp" 'click 159 509' 'wait 60' 'click 576 566' 'wait 60' 'quit' \
  >"$work/walk.txt"
(cd "$base" && exec env VELKOR_MESSAGEBOX_LOG="$base/boxes.log" \
  timeout "$(time_limit 840)" ./velkor -m TRACK_02 -laps 1 -autopilot 1 -inputscript "$work/walk.txt" -frametime 0.0333333 -seed 1 \
  -menubackground 0 -drawevery 30 2>"$base/stderr.log")
rc=$?
check_texts "$base/error.log"
[ "$rc" -eq 0 ] || fail "the walk exited with $rc"
for s in pause finish; do
  [ "$(stat -c %s "$work/$s.bmp" 2>/dev/null)" = "1440054" ] || fail "no 800 x 600 shot of the $s screen"
done
for screen in IGUID_CGameMenuScreen IGUID_CFinishScreenSingle; do
  grep -qx "Screen $screen" "$base/debug.log" || fail "$screen never opened"
done
echo "ok: F10 -> pause -> Continue -> finish -> x4 -> Save -> Continue -> quit ends with 0"

shopt -s nullglob
replays=("$docs/Velkor Racing/Replays/"*.vrp)
[ "${#replays[@]}" -eq 1 ] || fail "${#replays[@]} replays saved: ${replays[*]}"
name=$(basename "${replays[0]}")
[[ "$name" =~ ^Lakeside\ Circuit\ 01\.01\.2000\ [0-2][0-9]-[0-5][0-9]\.vrp$ ]] || fail "the replay is named \"$name\""
echo "ok: one replay \"$name\""

# The race's places as the game logged them at its end, and as the replay's play ends.
live=$(sed -n 's/^Race end [0-9]* place \([-0-9]*\) name "\([^"]*\)" state \([a-z]*\)$/\1 \2 \3/p' "$base/debug.log" | sort)
[ -n "$live" ] || fail "no race result in debug.log"
played=$("$race" --base "$base" --play "${replays[0]}" 2>"$work/play_err.txt" |
  sed -n 's/^place \([-0-9]*\) name "\([^"]*\)" .* state \([a-z]*\) .*/\1 \2 \3/p' | sort)
[ "$played" = "$live" ] || fail "the replay plays to \"$played\", the race ended \"$live\""
echo "ok: velkor-race --play races the replay to the same places ($(echo "$live" | tr '\n' ';'))"
