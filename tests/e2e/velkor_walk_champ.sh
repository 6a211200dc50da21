#!/usr/bin/env bash
# The championship as a newcomer plays it, under the display (frame time 1/30, seed 2, autopilot,
# no race behind the menus): a new pilot on easy -> Championship -> the first stage's track ->
# the glider choice -> the race (one lap: the flow needs no more), which the autopilot wins on
# easy (every 30th race frame drawn: no check reads them) -> the finish screen -> the replay
# from its start, which shows the same results again -> Continue -> the upgrade offer, both
# boxes showing a part -> the first part, OK -> the second stage's track choice -> Back -> Exit:
# exit 0, no missing text.
. "$(dirname "$0")/preamble.sh"

velkor=$bin/velkor
need_display
need_programs "$velkor" "$bin/tools/velkor-data"

e2e_work walk_champ
base=$work/base
sample_base "$base" "$velkor"
e2e_home "$base/home"

# At 1024 x 768: the easy cell (556, 305, 686, 368); Create, Forward, Start and Continue in the
# bottom right band (590..998, 693..744), Back and Exit at the left; Championship the main
# menu's first button; the offer's two boxes share (237, 235)-(787, 385), OK (437, 520) 150 x 51;
# the championship's pages (a welcome, then the second stage's) their OK at (437, 550) 150 x 51;
# the replay panel's restart button at (164, 649).
cat >"$work/walk.txt" <<EOF
screen IGUID_CNewPlayerScreen
wait 10
click 620 336
wait 3
type Ace
wait 3
shot $work/new_pilot.bmp
click 794 718
screen IGUID_CHTMLScreen
wait 20
shot $work/welcome.bmp
click 512 575
screen IGUID_CStartScreen
wait 45
click 214 195
screen IGUID_CRoadSelectScreenChamp
wait 10
shot $work/stage1.bmp
click 898 718
screen IGUID_CGliderSelectScreen
wait 10
click 898 718
screen IGUID_CFinishScreenSingle 30000
wait 30
shot $work/finish.bmp
click 164 649
wait 30
screen IGUID_CFinishScreenSingle 600
wait 30
shot $work/finish_again.bmp
click 898 718
screen IGUID_CSelectModScreen 600
wait 45
shot $work/offer.bmp
click 370 310
wait 10
shot $work/offer_chosen.bmp
click 512 545
screen IGUID_CHTMLScreen 600
wait 20
shot $work/stage2_page.bmp
click 512 575
screen IGUID_CRoadSelectScreenChamp 600
wait 10
shot $work/stage2.bmp
click 126 718
screen IGUID_CStartScreen
wait 45
click 214 723
quit
EOF
(cd "$base" && exec env VELKOR_MESSAGEBOX_LOG="$base/boxes.log" \
  timeout "$(time_limit 1500)" ./velkor -inputscript "$work/walk.txt" -frametime 0.0333333 -seed 2 -laps 1 -autopilot 1 \
  -menubackground 0 -drawevery 30 2>"$base/stderr.log")
rc=$?
check_texts "$base/error.log"
[ "$rc" -eq 0 ] || fail "the walk exited with $rc"
for s in new_pilot welcome stage1 finish finish_again offer offer_chosen stage2_page stage2; do
  [ "$(stat -c %s "$work/$s.bmp" 2>/dev/null)" = "2359350" ] || fail "no 1024 x 768 shot $s"
done
echo "ok: new pilot -> championship -> race -> finish -> upgrade offer -> OK -> second stage -> exit 0"

# The easy cell, selected, carries one white bar at its left and no second one.
pixels "$work/new_pilot.bmp" colour 566 336 80E080 colour 574 352 FFFFFF colour 583 352 80E080 ||
  fail "the easy cell's look"
grep -q "Race end [0-9]* place 1 name \"Ace\"" "$base/debug.log" ||
  fail "the autopilot did not win the first stage: $(grep '^Race end' "$base/debug.log" | tr '\n' ';')"
echo "ok: the first stage won on easy"

# The restarted replay's results are the race's: the same header ("First place!" on its opaque
# band) and the opponents' rows under the winner's. The offer comes after them, once.
python3 - "$e2e" "$work/finish.bmp" "$work/finish_again.bmp" <<'PY' || fail "the results after the replay's restart"
import sys
sys.path.insert(0, sys.argv[1])
from bmppixels import load
_, _, first = load(sys.argv[2])
_, _, again = load(sys.argv[3])
header = [(x, y) for y in range(158, 198) for x in range(40, 535)]
moved = sum(1 for x, y in header if first(x, y) != again(x, y))
rows = [sum(1 for y in range(228, 300) for x in range(620, 930) if min(px(x, y)) > 200) for px in (first, again)]
print(f"header pixels changed {moved}; opponents' rows' white pixels {rows[0]} then {rows[1]}")
sys.exit(0 if moved == 0 and rows[1] >= 100 and rows[1] >= rows[0] // 2 else 1)
PY
sed -n '/^Screen IGUID_CFinishScreenSingle$/,/^Screen IGUID_CSelectModScreen$/p' "$base/debug.log" |
  grep -cx "Screen IGUID_CFinishScreenSingle" | grep -qx 2 ||
  fail "the upgrade offer did not wait for the second showing's Continue"
echo "ok: the replay restarted from the results shows them again; the offer follows Continue"

# Each box of the offer shows its part: many lit, coloured pixels inside each half of the
# carousel, away from its frame (the empty box is the panel's flat fill and the caption's text).
python3 - "$e2e" "$work/offer.bmp" <<'PY' || fail "the upgrade offer's boxes"
import sys
sys.path.insert(0, sys.argv[1])
from bmppixels import load
w, h, px = load(sys.argv[2])
bad = []
for name, x0, x1 in (("first", 262, 500), ("second", 524, 762)):
    # A part's faces are lit shades of its own colour: one channel well apart from another.
    coloured = sum(1 for y in range(250, 370, 2) for x in range(x0, x1, 2)
                   if max(px(x, y)) - min(px(x, y)) > 60)
    print(f"{name} box: {coloured} coloured pixels")
    if coloured < 150:
        bad.append(name)
sys.exit(1 if bad else 0)
PY
grep -qx "Screen IGUID_CSelectModScreen" "$base/debug.log" || fail "the upgrade offer never opened"
grep -c "^Screen IGUID_CRoadSelectScreenChamp" "$base/debug.log" | grep -qx 2 ||
  fail "the second stage's track choice never opened"
echo "ok: the offer shows a part in each box; the second stage's track choice follows"
grep -c "^Screen IGUID_CHTMLScreen" "$base/debug.log" | grep -qx 2 ||
  fail "not two championship pages (the welcome, the second stage's)"
echo "ok: the championship's welcome page and the second stage's page"
