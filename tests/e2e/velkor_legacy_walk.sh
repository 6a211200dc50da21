#!/usr/bin/env bash
# The legacy menus walked end to end (velkor -legacymenus 1, frame time 1/30, seed 1, the
# autopilot on): the main menu's New game, a name typed into the new-profile box, the profile
# dialog's Ok, the level box (Medium), the race menu's track and glider pages, a short race
# from its Start (every 30th race frame drawn besides the shot's), F10's escape menu, its Exit and the confirmation's OK, which ends the game by
# itself with 0. Shots of each step are probed (tolerance 2) on the flat-coloured sample
# sprites (velkor-data --legacy-colours) and the menus' fills; the profile keeps the level.
# Coordinates are back-buffer pixels at 1024 x 768. A shot is of the next presented frame, so
# each is followed by a wait before the pointer moves on.
. "$(dirname "$0")/preamble.sh"

velkor=$bin/velkor
databuilder=$bin/tools/velkor-data
need_display
need_programs "$velkor" "$databuilder"

e2e_work legacy_walk
base=$work/base
sample_base "$base" "$velkor"
"$databuilder" --legacy-colours >"$work/colours.txt" || fail "velkor-data --legacy-colours failed"
e2e_home "$base/home"

# The sample colour of a sprite kind in a state (0 normal, 1 hovered, 2 disabled, 3 checked, 4 active).
sprite() {
  local c
  c=$(awk -v k="$1" -v s="$2" '$1 == "kind" && $2 == k && $4 == s { print $5 }' "$work/colours.txt")
  [ -n "$c" ] || fail "no sample colour of kind $1 state $2"
  echo "$c"
}
probe() {
  local shot=$1
  shift
  [ "$(stat -c %s "$work/$shot" 2>/dev/null)" = "2359350" ] || fail "no 1024 x 768 shot $shot"
  pixels "$work/$shot" "$@" || fail "the probes of $shot"
}

ok=$(sprite 45 0)
cancel=$(sprite 46 0)
button=194B7F  # the menus' text buttons
wash=002200    # the race menu's panels: 0x40008800 over black

steps=(
  'wait 60' "shot $work/menu.bmp" 'wait 2'
  'click 200 198' 'wait 30' 'type Pilot' 'wait 10' "shot $work/name.bmp" 'wait 2'
  'click 476 428' 'wait 30'
  'click 521 472' 'wait 30' "shot $work/level.bmp" 'wait 2'
  'click 619 300' 'wait 10' 'click 518 419' 'wait 60' "shot $work/track.bmp" 'wait 2'
  'click 784 79' 'wait 30' "shot $work/glider.bmp" 'wait 2'
  'click 262 79' 'wait 30' 'click 96 230' 'wait 30'
  'click 279 706' 'wait 200' "shot $work/race.bmp" 'wait 2'
  'key F10' 'wait 30' "shot $work/escape.bmp" 'wait 2'
  'click 200 399' 'wait 30' "shot $work/exit.bmp" 'wait 2'
  'click 474 426' 'wait 900' 'quit'
)
printf '%s\n' "${steps[@]}" >"$work/walk.txt"
(cd "$base" && exec env VELKOR_MESSAGEBOX_LOG="$base/boxes.log" VELKOR_DOCUMENTS_DIR="$base/home/Documents" \
  VELKOR_PROGRAMS_DIR="$base/home/programs" XDG_CONFIG_HOME="$base/home/config" \
  timeout 300 ./velkor -legacymenus 1 -autopilot 1 -inputscript "$work/walk.txt" -frametime 0.0333333 -seed 1 -drawevery 30 \
  2>"$base/stderr.log")
rc=$?
check_texts "$base/error.log"
[ "$rc" -eq 0 ] || fail "the legacy walk exited with $rc"
frames=$(sed -n 's/^CXqApp::Done after \([0-9]*\) frames$/\1/p' "$base/debug.log" | tail -1)
[ -n "$frames" ] && [ "$frames" -lt 1200 ] || fail "the escape menu's Exit did not end the game ($frames frames)"

probe menu.bmp colour 130 340 $button colour 130 475 $button
echo "ok: the legacy main menu"
# The name field is the framed entry box (its line and fill), the name inside it.
probe name.bmp colour 470 428 "$ok" colour 548 428 "$cancel" colour 520 386 00C8FF colour 540 395 2D3E4E
echo "ok: New game opens the name box"
probe level.bmp colour 518 419 "$ok" colour 590 419 "$cancel"
echo "ok: the new profile's Ok asks for its level"
probe track.bmp colour 48 400 $wash colour 700 400 $wash
probe glider.bmp colour 48 400 000000 colour 118 400 $wash colour 700 400 $button
echo "ok: the race menu's track and glider pages"
# The race's cockpit: the afterburner's orange band at the right, the total health's blue one at the left.
probe race.bmp colour 912 583 EF9E2B colour 81 550 50D0F5
echo "ok: Start races"
probe escape.bmp colour 130 140 $button colour 130 400 $button notcolour 700 600 000000
probe exit.bmp colour 470 428 "$ok" colour 548 428 "$cancel"
echo "ok: F10 opens the escape menu, its Exit asks, OK ends the game with 0"

profile="$base/home/Documents/Velkor Racing/Profiles/Pilot.acc"
[ -f "$profile" ] || fail "no profile file for Pilot"
"$databuilder" --dump-profile "$profile" | grep -E '^difficulty 1$' >/dev/null || fail "the profile did not keep Medium"
echo "ok: the profile keeps its level"
