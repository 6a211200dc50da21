#!/usr/bin/env bash
# The menus' walk under the display (frame time 1/30, seed 1), with the race behind the menus:
# velkor -m TRACK_02: F10 -> the pause menu -> Main menu -> the main menu (its logo probed, drawn
# over the race's fog) -> Authors -> the credits -> Back -> Championship -> the track screen ->
# Forward -> the glider screen (empty without a profile) -> Back -> Back -> Exit: exit 0 by itself;
# the menu track was loaded for the background.
. "$(dirname "$0")/preamble.sh"

velkor=$bin/velkor
databuilder=$bin/tools/velkor-data
need_display
need_programs "$velkor" "$databuilder"

e2e_work walk_menus
base=$work/base
sample_base "$base" "$velkor"
e2e_home "$base/home"

# At 1024 x 768: the pause menu's Main menu (26, 409, 434, 460); the main menu's Championship
# (10, 170, 418, 221), Authors (10, 535, 418, 586) and Exit (10, 698, 418, 749); the championship's
# welcome page (its first menu: the command line's race started the championship) its OK (437,
# 550, 587, 601); the credits' Back
# (26, 693, 434, 744); the track and glider screens' Back (26, 693, 226, 744) and the track
# screen's Forward (798, 693, 998, 744). No quit step: Exit must end the game.
printf '%s\n' 'wait 30' 'key F10' 'screen IGUID_CGameMenuScreen 300' 'wait 20' 'click 130 438' \
  'screen IGUID_CStartScreen 600' 'wait 40' "shot $work/main.bmp" 'click 94 560' 'screen IGUID_CAutorsScreen 300' \
  'wait 20' 'click 90 722' 'screen IGUID_CStartScreen 300' 'wait 40' 'click 94 195' \
  'screen IGUID_CHTMLScreen 300' 'wait 20' 'click 512 575' 'screen IGUID_CRoadSelectScreenChamp 300' 'wait 20' 'click 898 718' 'screen IGUID_CGliderSelectScreen 300' \
  'wait 40' "shot $work/glider.bmp" 'click 126 718' 'screen IGUID_CRoadSelectScreenChamp 300' 'wait 20' 'click 126 718' \
  'screen IGUID_CStartScreen 300' 'wait 40' 'click 68 723' 'wait 3000' >"$work/walk.txt"
(cd "$base" && exec env VELKOR_MESSAGEBOX_LOG="$base/boxes.log" \
  timeout "$(time_limit 280)" ./velkor -m TRACK_02 -inputscript "$work/walk.txt" -frametime 0.0333333 -seed 1 2>"$base/stderr.log")
rc=$?
check_texts "$base/error.log"
[ "$rc" -eq 0 ] || fail "the walk exited with $rc"
frames=$(sed -n 's/^CXqApp::Done after \([0-9]*\) frames$/\1/p' "$base/debug.log" | tail -1)
[ -n "$frames" ] && [ "$frames" -lt 3000 ] || fail "Exit did not end the game ($frames frames)"
for screen in IGUID_CGameMenuScreen IGUID_CStartScreen IGUID_CAutorsScreen IGUID_CHTMLScreen IGUID_CRoadSelectScreenChamp \
  IGUID_CGliderSelectScreen; do
  grep -qx "Screen $screen" "$base/debug.log" || fail "$screen never opened"
done
# The race behind the menus stood on the sample menu track.
if grep -q 'track02m' "$base/error.log" 2>/dev/null; then fail "the menu track did not load"; fi
echo "ok: pause menu -> main menu -> Authors -> Back -> Championship -> Forward -> Back -> Back -> Exit ends with 0"

# The logo (492, 684, 1004, 748): the band's black beside its name and its mark's lit half in
# the mark's colour, as the 16-bit surface keeps them.
[ "$(stat -c %s "$work/main.bmp" 2>/dev/null)" = "2359350" ] || fail "no 1024 x 768 shot of the main menu"
pixels "$work/main.bmp" colour 997 689 000000 2 colour 1000 745 000000 2 \
  colour 520 712 e6a242 2 colour 532 710 e6a242 2 || fail "the main menu's logo is not drawn"
echo "ok: the main menu's logo"

# The glider choice's top-speed bar (from x 409 at y 444) counts from 500: the Scout's 550 of the
# sample's 600 at most lights about half of it (orange), the rest stays dark.
[ "$(stat -c %s "$work/glider.bmp" 2>/dev/null)" = "2359350" ] || fail "no 1024 x 768 shot of the glider choice"
pixels "$work/glider.bmp" colour 416 444 e68000 40 colour 470 444 e68000 40 colour 600 444 000000 20 ||
  fail "the glider choice's top-speed bar"
echo "ok: the glider choice's top-speed bar"
