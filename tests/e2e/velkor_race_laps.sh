#!/usr/bin/env bash
# velkor-race laps the builder's road (8700 units) at racing speed, and its place lines count
# every lap, the finishing one included:
#  1. the player alone, one lap: the race ends itself well within 200 s of race time, and its
#     place line lists 1 lap whose time is the race time;
#  2. 8 opponents, three laps: the race ends itself within 200 s of race time; every glider has
#     finished or is out (shot down for good); each finisher lists three laps that add up to
#     its race time, each but the last (which the 15-second rule may end) of 20 s or more, and
#     the race times rise with the places (the rule times its gliders after the last finisher).
# Gliders rolled over by a centre of mass out on a wing needed some 1200 s for one lap.
. "$(dirname "$0")/preamble.sh"
# Checks read a whole variable, never an early-closing pipe.

race=$bin/tools/velkor-race
databuilder=$bin/tools/velkor-data
need_programs "$race" "$databuilder"

e2e_work race_laps
fail_logs=("$work/base/error.log" "$work/err.txt")

sample_base "$work/base"
e2e_home "$work/home"

# 200 s of race time at 1/60: a race that crawls stops at the limit (exit 2).
frames=12000
run() {
  out=$("$race" --base "$work/base" --frames $frames "$@" 2>"$work/err.txt")
  rc=$?
}

# Checks the place lines of $out against $1 laps; prints the number of finishers.
check_places() {
  echo "$out" | awk -v laps="$1" '
    /^place / {
      n = 0; state = ""; time = ""; count = -1; lapsum = 0; short = 0
      for (i = 1; i <= NF; ++i) {
        if ($i == "laps") count = $(i + 1)
        else if ($i == "time") time = $(i + 1)
        else if ($i == "state") state = $(i + 1)
        else if ($i == "lap") {
          for (j = i + 1; j <= NF; ++j) { ++n; lapsum += $j; if ($j <= 0 || ($j < 20 && j < NF)) short = 1 }
        }
      }
      if (state == "racing") { print "still racing: " $0 > "/dev/stderr"; bad = 1; next }
      if (n != count) { print "laps " count " but " n " lap times: " $0 > "/dev/stderr"; bad = 1 }
      if (state == "finished") {
        ++finished
        if (count != laps) { print "finished after " count " laps: " $0 > "/dev/stderr"; bad = 1 }
        if (time >= 200) { print "too slow: " $0 > "/dev/stderr"; bad = 1 }
        if (time < last) { print "faster than the place before: " $0 > "/dev/stderr"; bad = 1 }
        last = time
        d = lapsum - time; if (d < 0) d = -d
        if (d > 0.005) { print "lap times do not add up to the race time: " $0 > "/dev/stderr"; bad = 1 }
        if (short) { print "a lap of 0 or less, or under 20 s before the last: " $0 > "/dev/stderr"; bad = 1 }
      } else if (count >= laps) { print "out after every lap: " $0 > "/dev/stderr"; bad = 1 }
    }
    END { print finished + 0; exit bad }'
}

run --opponents 0 --laps 1
[ "$rc" -eq 0 ] || fail "one lap alone: exit $rc (2: still racing after 200 s): $(echo "$out" | sed -n 3,4p)"
echo "$out" | grep -E '^place 1 name "PLAYER" config [A-Za-z0-9_]+ laps 1 time [0-9]+\.[0-9]{3} state finished lap [0-9]+\.[0-9]{3}$' >/dev/null ||
  fail "player's place line: $(echo "$out" | grep '^place')"
finished=$(check_places 1 2>"$work/places.txt") || fail "one lap alone: $(cat "$work/places.txt")"
[ "$finished" -eq 1 ] || fail "the player did not finish"
echo "ok: one lap alone in $(echo "$out" | awk '/^place/ { for (i = 1; i <= NF; ++i) if ($i == "time") print $(i + 1) }') s"

run --opponents 8 --laps 3
[ "$rc" -eq 0 ] || fail "8 opponents: exit $rc (2: still racing after 200 s): $(echo "$out" | sed -n 3p)"
[ "$(echo "$out" | grep -c '^place')" -eq 9 ] || fail "place lines: $out"
finished=$(check_places 3 2>"$work/places.txt") || fail "8 opponents: $(cat "$work/places.txt")"
[ "$finished" -ge 1 ] || fail "nobody finished: $out"
echo "ok: 8 opponents, three laps, $finished finished"
