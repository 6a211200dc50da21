#!/usr/bin/env bash
# The menu walk from a fresh start to a race and back (tests/e2e/walk/*.txt) against the game
# itself, under the display: fresh HOME, frame time 1/30, seed 3, autopilot, no race behind
# the menus, races of one lap (the finish screens and the race's files need no more), every 30th
# race frame drawn (no check reads the race's pictures). Shots are probed on flat sprites
# (bmppixels.py, tolerance 2).
#  1-3. First start: new profile "Тест" (normal selected, no Create), Create -> the main menu;
#       options (Draw map off, Fire rebound, 800 x 600 and back to 1024 x 768); a rated quick
#       race with the autopilot, Save, Continue, the upgrade offer of the win, the records of
#       the track, Exit: 0.
#  4.   (The race's files: not yet, see below.)
#  5.   Second start: profile choice, Continue, Championship, an opponent's panel, glider
#       choice, Back, Back, Exit. Third: a profile named "../x" lands inside the profile
#       folder. Fourth: its Delete, No keeps it, Yes removes its three files only.
. "$(dirname "$0")/preamble.sh"

need_display
velkor=$bin/velkor
data=$bin/tools/velkor-data
need_programs "$velkor" "$data"
e2e_work menuwalk
base=$work/base
# The game works in its own folder: the steps' shots land there.
shots=$base
sample_base "$base" "$velkor"
e2e_home "$work/home"
export VELKOR_MESSAGEBOX_LOG=$work/boxes.log

# One start of the game on the steps of the named files; it must end by itself with 0.
start() {
  local name=$1
  shift
  (cd "$src/tests/e2e/walk" && cat "$@") >"$work/$name.txt"
  rm -f "$base/error.log"
  (cd "$shots" && exec timeout "$(time_limit 1500)" "$base/velkor" -inputscript "$work/$name.txt" -frametime 0.0333333 -seed 3 -laps 1 \
    -autopilot 1 -menubackground 0 -drawevery 30 2>"$base/stderr.log")
  local rc=$?
  check_texts "$base/error.log"
  [ $rc -eq 0 ] || fail "$name ended with $rc"
}
probe() {  # shot, checks...
  local shot=$shots/$1
  shift
  [ -s "$shot" ] || fail "no shot $(basename "$shot")"
  pixels "$shot" "$@" || fail "$(basename "$shot") probes"
}
profiles=$VELKOR_DOCUMENTS_DIR

start first 1_new_profile.txt 2_options.txt 3_quick_race.txt
# The new profile: easy, normal (selected) and hard cells; no Create before a name is typed.
probe 1_new_profile.bmp size 1024 768 colour 566 312 40A040 colour 566 379 80A0F0 colour 566 446 C08020 \
  colour 700 718 000000
# The championship's welcome page: its frame's corners, centred (212 to 812).
probe 1_welcome.bmp size 1024 768 colour 221 130 3060C0 colour 801 130 3060C0 colour 300 140 000000
probe 1_main_menu.bmp size 1024 768
[ "$(find "$profiles" -name '*.acc' | wc -l)" -eq 1 ] || fail "not one profile file after the first start"
ini=$(find "$profiles" -name '*.ini' | head -1)
grep -a "^DrawMap=0" "$base/Data/CONFIG/cfg.ini" >/dev/null || fail "DrawMap not 0 in cfg.ini"
sed -n '/^\[INPUT\]/,/^\[/p' "$ini" | grep -a "^FIRE=F" >/dev/null || fail "Fire not rebound in the profile's ini"
# The options' pages: video, game pictures at both sizes (their colour near a corner, clear of
# the white symbol; the game's gear has its hole in the middle).
probe 2_options_game.bmp size 1024 768 colour 105 240 3070D0 colour 164 200 FFFFFF colour 868 180 B0B030
probe 2_options_800.bmp size 800 600 colour 88 178 3070D0
probe 2_options_1024.bmp size 1024 768 colour 105 240 3070D0
echo "ok: new profile, options"

# 4. The race's files: the player's time in records.rec, one race in the profile, one replay.
records=$(find "$VELKOR_SHARED_DOCUMENTS_DIR" -name records.rec | head -1)
[ -n "$records" ] || fail "no records.rec"
"$data" --dump-records "$records" >"$work/records.txt" 2>&1 || fail "records.rec: $(cat "$work/records.txt")"
grep -E '_TRACK_02_Rec: [1-9][0-9]* records' "$work/records.txt" >/dev/null || fail "no record of TRACK_02: $(cat "$work/records.txt")"
acc=$(find "$profiles" -name '*.acc' | head -1)
"$data" --dump-profile "$acc" >"$work/profile.txt" 2>&1 || fail "the profile: $(cat "$work/profile.txt")"
# best "GLIDER" score kills wins best-speed average-speed defeats ...: one race, won or lost.
awk '$1 == "best" { exit !(($(NF-7) + $(NF-4)) == 1 && $(NF-6) > 0) }' "$work/profile.txt" ||
  fail "not one race in the profile: $(grep '^best' "$work/profile.txt")"
[ "$(find "$VELKOR_DOCUMENTS_DIR" -name '*.vrp' | wc -l)" -eq 1 ] || fail "not one replay saved"
# The saved replay is one the game plays: its head and its recorded frames read back.
vrp=$(find "$VELKOR_DOCUMENTS_DIR" -name '*.vrp' | head -1)
"$data" --dump-replay "$vrp" >"$work/replay.txt" 2>&1 || fail "the saved replay: $(head -3 "$work/replay.txt")"
grep -E '^frames [1-9][0-9]* ' "$work/replay.txt" >/dev/null || fail "the saved replay holds no frames"
probe 3_finish.bmp size 1024 768
# The records of the track: the championship's picture beside it.
probe 3_records_track.bmp size 1024 768 colour 105 240 D0A030
echo "ok: rated race to its finish screen, the records screen"

# 5. Second to fourth starts.
start second 4_second_start.txt
# The profile list's and the opponent panel's frame corners, the description toggle.
probe 4_profiles.bmp size 1024 768 colour 35 165 3060C0
probe 4_opponent.bmp size 1024 768 colour 35 288 3060C0 colour 56 613 384050
start third 5_third_start.txt
# "../x" is display text; its files take the derived name "___x".
[ "$(find "$profiles" -name '___x.*' | wc -l)" -eq 3 ] || fail "../x made no three files inside the profile folder"
[ -e "$profiles/../x.acc" ] && fail "a file outside the profile folder"
start fourth 6_fourth_start.txt
probe 6_delete_box.bmp size 1024 768 colour 321 269 3060C0 colour 702 498 3060C0
[ "$(find "$profiles" -name '___x.*' | wc -l)" -eq 0 ] || fail "../x's files remain"
[ "$(find "$profiles" -name '*.acc' | wc -l)" -eq 1 ] || fail "Delete took another profile"
echo "ok: profile choice, championship, ../x created inside the folder and deleted"
echo PASS
