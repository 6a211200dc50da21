#!/usr/bin/env bash
# velkor-race --events and --visible on the sample track:
#  1. headless, the race's events after the race line: the countdown's messages, then GO, then
#     the track's own music ("MUS_TRACK_02") at GO's frame or after and never before; sounds are
#     told though nothing is heard; every event line is well formed and the frames never fall;
#     the player on the autopilot passes the track's checkpoint gate once (its message, no miss);
#  2. in the window, the objects drawn at a frame on the road: track objects beside the gliders
#     (the track's objects stand in the location's cells, so the view finds them); and, some
#     seconds into the race, two cells away from its start, the player's own glider (the
#     cockpit view draws its guns through it: a glider left in its start cell vanished).
#     Without a display the game has no window: the view still culls on the headless device,
#     so the objects are counted, but no shot is written, and the player's cell (read from
#     the shot line) is checked only with a display. The script runs in both of CI's trees.
. "$(dirname "$0")/preamble.sh"

race=$bin/tools/velkor-race
databuilder=$bin/tools/velkor-data
need_programs "$race" "$databuilder"

e2e_work race_events
fail_logs=("$work/base/error.log" "$work/err.txt")

sample_base "$work/base"
e2e_home "$work/home"

out=$("$race" --base "$work/base" --opponents 2 --frames 1200 --events 2>"$work/err.txt")
rc=$?
[ $rc -eq 2 ] || fail "headless run exit $rc"
grep -q '^race ' <<<"$out" || fail "no race line"
echo "$out" | awk '
  /^race / { started = 1; next }
  /^event / {
    if (!started) { print "event before the race line: " $0 > "/dev/stderr"; bad = 1 }
    if ($2 + 0 < last) { print "frames fall: " $0 > "/dev/stderr"; bad = 1 }
    last = $2 + 0
    kind = $3
    if (kind == "message" && $4 == "COCKPIT_START_GO" && !go) go = $2
    if (kind == "music" && $4 == "MUS_TRACK_02") {
      if (!go || $2 + 0 < go + 0) { print "track music before GO: " $0 > "/dev/stderr"; bad = 1 }
      ++music
    }
    if (kind == "sound") ++sounds
    if (kind == "message" && $4 ~ /^COCKPIT_START_[1-5]$/) ++counts
    if (kind == "message" && $4 == "COCKPIT_LAP_CHECKPOINT") ++gates
    if (kind == "message" && $4 == "COCKPIT_LAP_CHECKPOINT_FAIL") { print "the gate missed: " $0 > "/dev/stderr"; bad = 1 }
    if (kind !~ /^(music|sound|message|bonus|fire|hit|kill|lap)$/) { print "unknown kind: " $0 > "/dev/stderr"; bad = 1 }
    if ((kind == "music" || kind == "sound" || kind == "message") && NF != 4) { print "malformed: " $0 > "/dev/stderr"; bad = 1 }
  }
  END {
    if (!go) { print "no GO message" > "/dev/stderr"; bad = 1 }
    if (music != 1) { print "track music started " music " times" > "/dev/stderr"; bad = 1 }
    if (counts != 5) { print counts " countdown messages" > "/dev/stderr"; bad = 1 }
    if (gates != 1) { print "the lakeside gate passed " gates " times" > "/dev/stderr"; bad = 1 }
    if (!sounds) { print "no sound told" > "/dev/stderr"; bad = 1 }
    exit bad
  }' || fail "event lines"

# A frame of the countdown, in the window: the start stands among lamps and the road.
# The GL driver's module, unloaded at exit, now and then leaves blocks its frames cannot name
# (scripts/lsan.supp): this run checks what is drawn; the headless run above checks leaks.
# Only the second up to each looked-at frame is drawn (--draw-near): the checks read those two
# frames' views, and the race up to them is the same drawn or not.
shot=()
drawn=0
if [ -n "${DISPLAY:-}" ]; then
  shot=(--shot 640 "$work/late.bmp")
  drawn=1
fi
out=$(ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$race" --base "$work/base" --opponents 2 --dt 1/30 --frames 640 \
  --window --draw-near 30 --visible 300 --visible 640 "${shot[@]}" 2>"$work/err.txt")
rc=$?
[ $rc -eq 2 ] || fail "window run exit $rc"
echo "$out" | awk -v drawn=$drawn '
  /^visible 300 total / { total = $4; next }
  /^visible 300 player / { next }
  /^visible 300 / { if ($3 != "Gliders" && $4 > 0) ++others; seen[$3] = $4 }
  /^visible 640 player / { player = $4 }
  /^shot 640 pos / { x = $4; y = $5; shot = 1 }
  END {
    if (total <= 0) { print "nothing drawn" > "/dev/stderr"; exit 1 }
    if (!others) { print "only gliders drawn" > "/dev/stderr"; exit 1 }
    if (drawn && !shot) { print "no shot line" > "/dev/stderr"; exit 1 }
    # The start is in cell (3, 2); by then the player is two cells on.
    if (shot && int(x / 640) == 3 && int(y / 640) == 2) { print "the player is still in its start cell" > "/dev/stderr"; exit 1 }
    if (player != 1) { print "the player glider is not drawn late in the race" > "/dev/stderr"; exit 1 }
  }' || fail "visible lines: $(echo "$out" | grep '^visible\|^shot')"
echo "$out" | grep '^visible'
[ $drawn = 1 ] || echo "no display: the player's cell is checked in the tree with the display"
echo PASS
