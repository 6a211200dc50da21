#!/usr/bin/env bash
# velkor-race on the sample base folder, headless:
#  1. the output has its form: race, road, end, one place line per glider (8 opponents and the
#     player), one driver line per opponent, hash; exit 0 when the race ended itself, 2 at the
#     frame limit;
#  2. the same arguments print the same bytes; another seed prints others;
#  3. --replay writes the race's replay; --play runs it until the recording ends (exit 0), the
#     same gliders in the same states, twice with one hash; a finished 1-lap race plays back
#     with the same place lines (times within a frame);
#  3a. 8 opponents race the builder's track to the end (exit 0), each placed once; with
#     --parked the opponents lap in the road length over their minimum stopped speed;
#  4. 12 opponents make 9 gliders; errors exit 1: an unknown track, a bad argument, a replay
#     that is no replay.
# Its runs in the window and the game's own race are velkor_race_window.sh's: this script runs
# in the sanitizer tree alone, that one in the tree with the display.
. "$(dirname "$0")/preamble.sh"
# Checks read a whole pipe (no grep -q): an early exit would kill the writer, and pipefail fail it.

race=$bin/tools/velkor-race
databuilder=$bin/tools/velkor-data
need_programs "$race" "$databuilder"

e2e_work race
fail_logs=("$work/base/error.log" "$work/err.txt")

sample_base "$work/base"
e2e_home "$work/home"

frames=1500
race_run --seed 7 --frames $frames --replay "$work/race.xqr"
[ "$rc" -eq 0 ] || [ "$rc" -eq 2 ] || fail "exit code $rc"
echo "$out" | sed -n 1p | grep -E '^race track TRACK_02 file track02\.xqp laps 3 gliders 9 seed 7 dt 0\.016667$' >/dev/null ||
  fail "race line: $(echo "$out" | head -1)"
echo "$out" | sed -n 2p | grep -E '^road sectors [0-9]+ length [0-9]+\.[0-9]{2}$' >/dev/null || fail "road line"
end=$(echo "$out" | sed -n 3p)
echo "$end" | grep -E '^end frame [0-9]+ time [0-9]+\.[0-9]{3} stage [0-4] exit (-|[0-9]+)$' >/dev/null || fail "end line: $end"
if [ "$rc" -eq 2 ]; then
  echo "$end" | grep -E "^end frame $frames .* exit -$" >/dev/null || fail "limit without '-': $end"
else
  echo "$end" | grep -E ' exit [0-9]+$' >/dev/null || fail "race end without its code: $end"
fi
places=$(echo "$out" | grep -cE '^place (-|[1-9]) name "[^"]+" config [A-Za-z0-9_]+ laps [0-9]+ time (-|[0-9]+\.[0-9]{3}) state (finished|racing|out) lap( [0-9]+\.[0-9]{3})*$')
[ "$places" -eq 9 ] || fail "$places place lines of 9: $out"
[ "$(echo "$out" | grep -c '^place')" -eq 9 ] || fail "a place line out of form"
drivers=$(echo "$out" | grep -cE '^driver [^ ]+ level [0-3] skill -?[0-9]+\.[0-9]{4} minstop [0-9]+\.[0-9]{2} attacks [0-9]+ glideaway [0-9]+ stunts [0-9]+ jumps [0-9]+ respawns [0-9]+$')
[ "$drivers" -eq 8 ] || fail "$drivers driver lines of 8"
[ "$(echo "$out" | grep -c '^driver')" -eq 8 ] || fail "a driver line out of form"
echo "$out" | sed -n 13,20p | grep -c '^driver' | grep -x 8 >/dev/null || fail "driver lines not after the place lines"
echo "$out" | tail -1 | grep -E '^hash [0-9a-f]{16}$' >/dev/null || fail "no hash line"
stats=$(echo "$out" | grep -cE '^stat [^ ]+ shots [0-9]+ hits [0-9]+ kills [0-9]+ deaths [0-9]+ missiles [0-9]+ mines [0-9]+ accuracy [0-9]+$')
[ "$stats" -eq 9 ] || fail "$stats stat lines of 9"
echo "$out" | sed -n 21,29p | grep -c '^stat' | grep -x 9 >/dev/null || fail "stat lines not after the driver lines"
[ "$(echo "$out" | wc -l)" -eq 30 ] || fail "lines besides the expected ones"
grep -E '^speed simulated [0-9.]+ wall [0-9.]+ ratio [0-9.]+$' "$work/err.txt" >/dev/null || fail "no speed line"
echo "ok: output form, exit $rc"

first=$out
race_run --seed 7 --frames $frames
[ "$out" = "$first" ] || fail "the same arguments printed other bytes"
race_run --seed 8 --frames $frames
[ "$out" != "$first" ] || fail "another seed printed the same"
[ "$(echo "$out" | tail -1)" != "$(echo "$first" | tail -1)" ] || fail "another seed, the same hash"
echo "ok: deterministic, seed-dependent"

[ -s "$work/race.xqr" ] || fail "no replay written"
race_run --play "$work/race.xqr" --frames $frames
[ "$rc" -eq 0 ] || fail "play ended with $rc (the recording's end is 0)"
played=$out
# The same gliders in the same states (names, configurations, finished or out).
states() { echo "$1" | sed -n 's/^place [-0-9]* \(name "[^"]*" config [A-Za-z0-9_]*\) .* state \([a-z]*\) .*/\1 \2/p' | sort; }
[ "$(states "$played")" = "$(states "$first")" ] || fail "the replay's gliders differ: $(states "$played")"
race_run --play "$work/race.xqr" --frames $frames
[ "$out" = "$played" ] || fail "two plays differ"
echo "ok: replay and play"

# A finished race played back: the same race line (laps, gliders), places, names, laps, and race and lap times within a
# frame (a replica's finish once added the lap it had counted itself to the recorded time).
race_run --opponents 4 --laps 1 --replay "$work/short.xqr"
[ "$rc" -eq 0 ] || fail "the 1-lap race ended with $rc"
recorded=$out
# The play's own lap setting (3) yields to the recorded race's.
race_run --play "$work/short.xqr"
[ "$rc" -eq 0 ] || fail "the 1-lap play ended with $rc"
raceLine() { echo "$1" | head -1 | sed 's/ seed .*//'; }
[ "$(raceLine "$out")" = "$(raceLine "$recorded")" ] || fail "play: $(raceLine "$out"), race: $(raceLine "$recorded")"
placeLines() { echo "$1" | grep '^place'; }
[ "$(placeLines "$recorded" | wc -l)" -eq 5 ] || fail "1-lap race: $(placeLines "$recorded")"
paste -d '|' <(placeLines "$recorded") <(placeLines "$out") | awk -F'|' '
  function words(s, a) { return split(s, a, " ") }
  {
    n = words($1, r); m = words($2, p)
    if (n != m) { print "field count: " $0; bad = 1; next }
    for (i = 1; i <= n; ++i) {
      if (r[i] ~ /^[0-9]+\.[0-9]+$/ && p[i] ~ /^[0-9]+\.[0-9]+$/) {
        d = r[i] - p[i]; if (d < 0) d = -d
        if (d > 1.0 / 60 + 0.0005) { print "time " r[i] " played " p[i] ": " $0; bad = 1 }
      } else if (r[i] != p[i]) { print "field " i ": " $0; bad = 1 }
    }
  }
  END { exit bad }' >"$work/diff.txt" || fail "the play's places differ: $(cat "$work/diff.txt")"
shortPlay=$out
race_run --play "$work/short.xqr"
[ "$(echo "$out" | tail -1)" = "$(echo "$shortPlay" | tail -1)" ] || fail "two 1-lap plays, two hashes"
echo "ok: a finished race's replay keeps its places and times"

# A whole race, one lap to keep it short: the race ends itself, every glider placed once.
race_run --seed 3 --laps 1
[ "$rc" -eq 0 ] || fail "the race to its end exited with $rc: $(echo "$out" | sed -n 3p)"
[ "$(echo "$out" | grep -cE '^place [1-9] ')" -eq 9 ] || fail "places of a whole race: $out"
[ "$(echo "$out" | grep -oE '^place [1-9] ' | sort -u | wc -l)" -eq 9 ] || fail "a place twice: $out"
[ "$(echo "$out" | grep -c '^driver ')" -eq 8 ] || fail "driver lines of a whole race"
# A whole race printing the same bytes twice is velkor_race_replay.sh's first check (8 opponents,
# three laps, with and without the preload).
echo "ok: 8 opponents race to the end"

# Parked: from the second lap on, each lap takes the length of the way driven over the driver's
# minimum stopped speed, within a frame; the player stays at rest. The road's length counts the
# fork's two ways at their mean: a driver's way is that length plus or minus half their difference.
race_run --seed 5 --parked --difficulty 3 --frames 7000
[ "$rc" -eq 2 ] || fail "a parked race exited with $rc"
length=$(echo "$out" | sed -n 's/^road sectors [0-9]* length \([0-9.]*\)$/\1/p')
roads=$("$databuilder" --dump-roads "$work/base/Data/Locs/track02.xqo") || fail "--dump-roads"
half=$(echo "$roads" | awk '$1 ~ /^[0-9]+$/ { for (i = 2; i <= NF; i++) { split($i, kv, "=")
    if (kv[1] == "twin") t = kv[2]; if (kv[1] == "length") len[$1] = kv[2] }; twin[$1] = t }
  END { h = 0; for (s in twin) if (twin[s] >= 0) { d = (len[s] - len[twin[s]]) / 2; if (d > h) h = d }; print h }')
echo "$out" | awk -v L="$length" -v H="$half" '
  /^place / { for (i = 1; i <= NF; i++) if ($i == "lap") second[$4] = $(i + 2); if ($4 == "\"PLAYER\"") player = $0 }
  /^driver / { n++; name = "\"" $2 "\""; lo = (L - H) / $8; hi = (L + H) / $8
    if (!(name in second) || second[name] == "") { print "no second lap: " name; bad = 1; next }
    d = 0; if (second[name] < lo) d = lo - second[name]; if (second[name] > hi) d = second[name] - hi
    if (d > 1 / 60 + 0.001) { print name " lap " second[name] " want " lo " .. " hi; bad = 1 } }
  END { if (n != 8) { print n " drivers"; bad = 1 }
        if (player !~ / laps 0 .* state racing/) { print "player moved: " player; bad = 1 }
        exit bad }' >"$work/parked.txt" || fail "parked laps: $(cat "$work/parked.txt")"
echo "ok: --parked laps in L / minstop"

race_run --opponents 8 --frames 1
echo "$out" | sed -n 1p | grep -E ' gliders 9 ' >/dev/null || fail "8 opponents: $(echo "$out" | head -1)"
race_run --opponents 9 --frames 1
[ "$rc" -eq 1 ] || fail "9 opponents exit $rc"
grep -E 'at most 8 opponents' "$work/err.txt" >/dev/null || fail "9 opponents: no error: $(cat "$work/err.txt")"
# A track the list does not know is refused (the game would race the list's first track).
race_run --track TRACK_99 --frames 1
[ "$rc" -eq 1 ] || fail "an unknown track exits $rc"
grep -E -- '--track TRACK_99: not in the track list' "$work/err.txt" >/dev/null || fail "an unknown track: $(cat "$work/err.txt")"
race_run --frames 0
[ "$rc" -eq 1 ] || fail "a bad argument exits $rc"
printf 'no replay' > "$work/bad.xqr"
race_run --play "$work/bad.xqr"
[ "$rc" -eq 1 ] || fail "a damaged replay exits $rc"
echo "ok: errors"
