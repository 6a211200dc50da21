#!/usr/bin/env bash
# The screens at 800 x 600 (cfg.ini), under the display (frame time 1/30, seed 1, no race behind
# the menus), walk_small/*.txt:
#  1. First start: new pilot, main menu, the quick race's three tracks and its glider choice with
#     a compared glider, the five options pages, records, authors, the championship's track and
#     glider choices; Exit ends the game with 0.
#  2. Second start: the pilot screen.
# A text key missing or a caption left out of its field fails the walk (check_texts). Probes:
# the rating bars stand clear of both glider panels' frames, the network page's labels draw no
# box and sit against their boxes, the pilot screen shows the new profile's glider and ratings,
# the selected difficulty's band ends at the screen's margin.
. "$(dirname "$0")/preamble.sh"

need_display
velkor=$bin/velkor
data=$bin/tools/velkor-data
need_programs "$velkor" "$data"
e2e_work walk_small
base=$work/base
shots=$base
sample_base "$base" "$velkor"
e2e_home "$work/home"
export VELKOR_MESSAGEBOX_LOG=$work/boxes.log
ini=$base/Data/CONFIG/cfg.ini
# A full-screen mode (a window keeps its own size); the file's lines end in CR LF: only the
# digits change.
sed -i 's/^ScreenWidth=[0-9]*/ScreenWidth=800/; s/^ScreenHeight=[0-9]*/ScreenHeight=600/; s/^Windowed=[0-9]*/Windowed=0/' "$ini"
grep -aq '^ScreenWidth=800' "$ini" || fail "cfg.ini has no ScreenWidth"

# One start of the game on the steps of the named file; it must end by itself with 0.
start() {
  local name=$1
  rm -f "$base/error.log"
  (cd "$shots" && exec timeout "$(time_limit 300)" "$base/velkor" -inputscript "$src/tests/e2e/walk_small/$name" \
    -frametime 0.0333333 -seed 1 -menubackground 0 2>"$base/stderr.log")
  local rc=$?
  check_texts "$base/error.log"
  [ $rc -eq 0 ] || fail "$name ended with $rc"
}
probe() {  # shot, checks...
  local shot=$shots/$1
  shift
  [ -s "$shot" ] || fail "no shot $(basename "$shot")"
  pixels "$shot" size 800 600 "$@" || fail "$(basename "$shot") probes"
}

start screens.txt
for s in s_new_pilot s_welcome s_main_menu s_quick_track1 s_quick_track2 s_quick_track3 s_options_video s_options_sound \
  s_options_controls s_options_game s_records_track s_authors s_champ_track; do
  probe "$s.bmp"
done
# The welcome page's frame is centred: from x 165 to 633 (600 x 0.78125 wide), from y 93.
probe s_welcome.bmp colour 174 102 3060C0 colour 624 102 3060C0
# The selected difficulty (normal, rows 290-353) is banded from x 569 up to the screen's margin
# (780), not past it.
probe s_new_pilot.bmp colour 775 321 887100 10 box 782 292 799 350 000000
# The rating bars' group (its icons at its left edge, the bars' outline FFD488) stands between the
# chosen panel (right edge 305) and the compared one (left edge 489): a clear gap beside each frame.
for s in s_quick_glider s_champ_glider; do
  probe "$s.bmp" box 305 214 309 489 000000 box 484 214 488 489 000000 some 311 214 333 236 60E080 \
    some 311 230 483 250 FFD488 10
done
# Labels draw no box behind them (the page frame's 070A10 shows): the page title, the records'
# "Details". The network labels' text ends against their boxes (x 293), whose rows do not meet.
probe s_options_network.bmp box 40 250 100 258 070A10 box 30 256 150 282 070A10 some 278 262 290 272 FFFFFF 40 \
  box 30 291 200 316 070A10 some 278 297 290 307 FFFFFF 40 box 300 285 500 288 070A10
probe s_records.bmp box 560 250 600 256 070A10 some 560 235 600 250 FFFFFF 40
echo "ok: every screen at 800 x 600: band, rating bars, labels"

start pilot.txt
# The new profile's glider (its model in the panel: the Scout's yellow trim) and its ratings
# (the strength bar lit).
probe s_pilot.bmp some 420 140 560 260 D1A715 40 some 588 115 757 127 DDAA00
echo "ok: the pilot screen shows the new profile's glider"
echo PASS
