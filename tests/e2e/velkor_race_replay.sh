#!/usr/bin/env bash
# velkor-race's replay round trip, headless:
#  1. 8 opponents, three laps, recorded (--replay): the race ends itself; --no-preload (the models
#     left to the loader threads, as the game runs) prints the same bytes;
#  2. --play of it: the same race line, and per mech the same place, name, configuration, lap
#     count and state, race and lap times within a frame (the lap clock once ran through the
#     start sequence in the race and through the play's hold, 9 s apart), the gliders that died
#     and respawned included; two plays print the same bytes;
#  3. played at twice the speed (--time-scale 2, the replay named relative to the caller's
#     folder): the same places, times within a frame of the played race;
#  4. difficulty 3 (the player has one life): a player out plays back out (the play once took
#     the viewer's difficulty, five lives); the race's last frames, which hold its late finishes,
#     are played;
#  5. a replay file cut short is refused (exit 1, logged); one damaged inside plays to its end
#     (exit 0), the damage logged.
. "$(dirname "$0")/preamble.sh"
# Checks read a whole variable, never an early-closing pipe.

race=$bin/tools/velkor-race
databuilder=$bin/tools/velkor-data
need_programs "$race" "$databuilder"

e2e_work race_replay
fail_logs=("$work/base/error.log" "$work/err.txt")

sample_base "$work/base"
e2e_home "$work/home"

# 200 s of race time at 1/60.
frames=12000
run() {
  out=$("$race" --base "$work/base" --frames $frames "$@" 2>"$work/err.txt")
  rc=$?
}

raceLine() { echo "$1" | head -1 | sed 's/ seed .*//'; }
placeLines() { echo "$1" | grep '^place'; }
# Compares the place lines of $1 (recorded) and $2 (played): every word alike, times within $3 s.
samePlaces() {
  [ "$(placeLines "$1" | wc -l)" -eq "$(placeLines "$2" | wc -l)" ] || { echo "place lines: $(placeLines "$2")"; return 1; }
  paste -d '|' <(placeLines "$1") <(placeLines "$2") | awk -F'|' -v tol="$3" '
    {
      n = split($1, r, " "); m = split($2, p, " ")
      if (n != m) { print "field count: " $0; bad = 1; next }
      for (i = 1; i <= n; ++i) {
        if (r[i] ~ /^[0-9]+\.[0-9]+$/ && p[i] ~ /^[0-9]+\.[0-9]+$/) {
          d = r[i] - p[i]; if (d < 0) d = -d
          if (d > tol) { print "time " r[i] " played " p[i] ": " $0; bad = 1 }
        } else if (r[i] != p[i]) { print "field " i ": " $0; bad = 1 }
      }
    }
    END { exit bad }'
}
respawns() { echo "$1" | awk '/^driver / { s += $NF } END { print s + 0 }'; }
frame=$(awk 'BEGIN { print 1 / 60 + 0.0005 }')

# 1.
run --seed 1 --opponents 8 --laps 3 --replay "$work/race.xqr"
[ "$rc" -eq 0 ] || fail "the recorded race exited with $rc: $(echo "$out" | sed -n 3p)"
[ "$(placeLines "$out" | wc -l)" -eq 9 ] || fail "place lines: $out"
recorded=$out
run --seed 1 --opponents 8 --laps 3 --no-preload
[ "$out" = "$recorded" ] || fail "the loaders' timing changed the race: $(diff <(echo "$recorded") <(echo "$out"))"
echo "ok: 8 opponents, three laps recorded ($(respawns "$recorded") respawns); the same bytes without the preload"

# 2.
run --play "$work/race.xqr"
[ "$rc" -eq 0 ] || fail "the play exited with $rc (the recording's end is 0)"
[ "$(raceLine "$out")" = "$(raceLine "$recorded")" ] || fail "play: $(raceLine "$out"), race: $(raceLine "$recorded")"
samePlaces "$recorded" "$out" "$frame" >"$work/diff.txt" || fail "the play's places differ: $(cat "$work/diff.txt")"
played=$out
run --play "$work/race.xqr"
[ "$out" = "$played" ] || fail "two plays differ: $(diff <(echo "$played") <(echo "$out"))"
echo "ok: the play keeps places, laps and times; two plays, one hash"

# 3.
out=$(cd "$work" && "$race" --base base --frames $frames --play race.xqr --time-scale 2 2>"$work/err.txt")
rc=$?
[ "$rc" -eq 0 ] || fail "the play at twice the speed exited with $rc"
samePlaces "$recorded" "$out" "$(awk 'BEGIN { print 2 / 60 + 0.001 }')" >"$work/diff.txt" ||
  fail "the play at twice the speed: $(cat "$work/diff.txt")"
echo "ok: played at twice the speed"

# 4.
run --seed 1 --difficulty 3 --replay "$work/hard.xqr"
[ "$rc" -eq 0 ] || fail "the difficulty-3 race exited with $rc"
hard=$out
run --play "$work/hard.xqr"
[ "$rc" -eq 0 ] || fail "the difficulty-3 play exited with $rc"
samePlaces "$hard" "$out" "$frame" >"$work/diff.txt" || fail "the difficulty-3 play: $(cat "$work/diff.txt")"
echo "ok: difficulty 3 plays back alike ($(echo "$hard" | grep -c ' state out') out)"

# 5.
size=$(stat -c %s "$work/race.xqr")
head -c $((size / 2)) "$work/race.xqr" >"$work/cut.xqr"
rm -f "$work/base/error.log"
run --play "$work/cut.xqr"
[ "$rc" -eq 1 ] || fail "a replay cut short exited with $rc"
grep -E "replay refused" "$work/err.txt" >/dev/null || fail "no refusal named"
[ -s "$work/base/error.log" ] || fail "the cut replay left no log line"
cp "$work/race.xqr" "$work/damaged.xqr"
printf '\377\377\377\177%.0s' $(seq 1 16) | dd of="$work/damaged.xqr" bs=1 seek=$((size / 2)) conv=notrunc 2>/dev/null
rm -f "$work/base/error.log"
run --play "$work/damaged.xqr"
[ "$rc" -eq 0 ] || fail "a replay damaged inside exited with $rc"
[ "$(placeLines "$out" | wc -l)" -eq 9 ] || fail "the damaged play's place lines: $out"
[ -s "$work/base/error.log" ] || fail "the damage left no log line"
echo "ok: a cut replay refused, a damaged one played to its end"
