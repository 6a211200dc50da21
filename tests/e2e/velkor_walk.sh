#!/usr/bin/env bash
# Scripted walks of the game under the display (frame time 1/30, seed 1):
#  1. velkor -m TRACK_02 with a script that waits, shoots and quits, racing on the autopilot into
#     the race's first seconds with -drawevery 8: exit 0, a 1024 x 768 shot (the shot's frame is
#     drawn all the same);
#  1b. the same walk with every frame drawn, at 640 x 480: the gliders stand where they stood, to
#     the last bit ("Race state" lines): neither the frames drawn nor the screen's size move them;
#  2. a bad step: "Script: ..." in error.log, exit 3;
#  3. F10 in the race opens the pause menu, Escape goes back to the race, quit: exit 0 (its Main
#     menu on to the main menu and its Exit: velkor_walk_menus);
#  3b. velkor FILE.vrp (a replay velkor-race wrote): the replay screen, Escape, the box's Cancel,
#     Escape again and Yes end the game with 0 (the switches through the environment: the
#     command line is the file alone);
#  4. velkor -legacymenus 1: the legacy main menu in place of the front end's; its Exit button
#     and the confirmation's OK end the game by themselves with 0.
. "$(dirname "$0")/preamble.sh"

velkor=$bin/velkor
databuilder=$bin/tools/velkor-data
need_display
need_programs "$velkor" "$databuilder"

e2e_work walk
base=$work/base
sample_base "$base" "$velkor"
e2e_home "$base/home"

# Runs the game on a script; the exit code in $rc.
walk() {
  local script=$1
  shift
  rm -f "$base/error.log"
  (cd "$base" && exec env VELKOR_MESSAGEBOX_LOG="$base/boxes.log" \
    timeout "$(time_limit 180)" ./velkor "$@" -inputscript "$script" -frametime 0.0333333 -seed 1 2>"$base/stderr.log")
  rc=$?
  check_texts "$base/error.log"
}

# The start stage holds the gliders some 360 frames: 420 race two seconds. Every frame drawn,
# the walk runs at 640 x 480 (a full-screen mode: a window keeps its own size; cfg.ini's lines
# end in CR LF, only the digits change): that walk took 24 CPU seconds there against 39 at
# 1024 x 768, for pictures that nothing here reads.
printf 'wait 20\nshot %s\nwait 400\nquit\n' "$work/race.bmp" >"$work/quit.txt"
states() { sed -n 's/^.*\(Race state .*\)$/\1/p' "$base/debug.log"; }
ini=$base/Data/CONFIG/cfg.ini
cp "$ini" "$work/cfg.ini"
for every in 8 1; do
  size=1024x768 bytes=2359350
  if [ "$every" = 1 ]; then
    size=640x480 bytes=921654
    sed -i 's/^ScreenWidth=[0-9]*/ScreenWidth=640/; s/^ScreenHeight=[0-9]*/ScreenHeight=480/; s/^Windowed=[0-9]*/Windowed=0/' "$ini"
    grep -aq '^ScreenWidth=640' "$ini" || fail "cfg.ini has no ScreenWidth"
  fi
  rm -f "$work/race.bmp" "$base/debug.log"
  walk "$work/quit.txt" -m TRACK_02 -autopilot 1 -drawevery $every
  [ "$rc" -eq 0 ] || fail "a walk that quits exited with $rc (-drawevery $every)"
  [ "$(stat -c %s "$work/race.bmp" 2>/dev/null)" = "$bytes" ] || fail "no ${size/x/ x } shot (-drawevery $every)"
  states >"$work/states$every.txt"
done
cp "$work/cfg.ini" "$ini"
echo "ok: a walk quits with 0 and shoots"
[ "$(grep -c ' place [1-9]' "$work/states1.txt")" -eq 8 ] || fail "the race had not begun: $(cat "$work/states1.txt")"
cmp -s "$work/states1.txt" "$work/states8.txt" ||
  fail "-drawevery 8 at 1024 x 768 raced otherwise than every frame at 640 x 480: $(diff "$work/states1.txt" "$work/states8.txt" | head -4)"
echo "ok: -drawevery 8 races as every frame drawn"

printf 'wait 2\nbogus step\n' >"$work/bad.txt"
walk "$work/bad.txt" -m TRACK_02
[ "$rc" -eq 3 ] || fail "a bad step exited with $rc"
grep -E 'Script: line 2' "$base/error.log" >/dev/null || fail "no Script line for the bad step"
echo "ok: a bad step exits with 3"

printf 'wait 30\nkey F10\nscreen IGUID_CGameMenuScreen 300\nwait 10\nkey Escape\nscreen - 300\nwait 10\nquit\n' >"$work/pause.txt"
walk "$work/pause.txt" -m TRACK_02
[ "$rc" -eq 0 ] || fail "the pause walk exited with $rc"
grep -E '^Screen IGUID_CGameMenuScreen$' "$base/debug.log" >/dev/null || fail "the pause menu never opened"
echo "ok: F10 opens the pause menu, Escape goes back to the race"

# The replay screen's leave box at 1024 x 768: Yes (410, 466), Cancel (610, 466).
race=$bin/tools/velkor-race
[ -x "$race" ] || fail "$race not built"
"$race" --base "$base" --seed 2 --frames 1200 --replay "$base/race.vrp" >/dev/null 2>"$work/race_err.txt"
[ -s "$base/race.vrp" ] || fail "velkor-race wrote no replay: $(tail -3 "$work/race_err.txt")"
printf '%s\n' 'screen IGUID_CShowReplayScreen 600' 'wait 60' 'key Escape' 'wait 30' 'click 610 466' 'wait 30' \
  'key Escape' 'wait 30' 'click 410 466' 'wait 3000' >"$work/replay.txt"
(cd "$base" && exec env VELKOR_MESSAGEBOX_LOG="$base/boxes.log" \
  VELKOR_INPUT_SCRIPT="$work/replay.txt" VELKOR_FRAME_TIME=0.0333333 VELKOR_SEED=1 \
  timeout "$(time_limit 180)" ./velkor "$base/race.vrp" 2>"$base/stderr.log")
rc=$?
check_texts "$base/error.log"
[ "$rc" -eq 0 ] || fail "the replay walk exited with $rc"
grep -E '^Screen IGUID_CShowReplayScreen$' "$base/debug.log" >/dev/null || fail "the replay screen never opened"
echo "ok: a replay on the command line plays; Escape, Cancel, Escape, Yes end the game with 0"

# The legacy main menu at 1024 x 768: Exit is its sixth button, OK the box's left one.
printf 'wait 60\nshot %s\nclick 200 462\nwait 30\nclick 474 426\nwait 600\nquit\n' "$work/legacy.bmp" >"$work/legacy.txt"
walk "$work/legacy.txt" -legacymenus 1
[ "$rc" -eq 0 ] || fail "the legacy menus' exit ended with $rc"
frames=$(sed -n 's/^CXqApp::Done after \([0-9]*\) frames$/\1/p' "$base/debug.log" | tail -1)
[ -n "$frames" ] && [ "$frames" -lt 400 ] || fail "the legacy Exit did not end the game ($frames frames)"
[ "$(stat -c %s "$work/legacy.bmp" 2>/dev/null)" = "2359350" ] || fail "no shot of the legacy menu"
echo "ok: the legacy main menu's Exit ends the game"
