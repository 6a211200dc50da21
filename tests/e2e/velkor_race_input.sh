#!/usr/bin/env bash
# velkor-race --input, headless: the player's glider driven by a key script through the game's
# input step (no autopilot), two opponents, one lap cut short by the frame limit:
#  1. the script's shots: the player fires only while FIRE is held (none without it), at its
#     gun's rate (the 600/min ray gun of the start-up configuration: about 10 a second held,
#     at 1/60 and 1/30 frames alike), hits never above shots; rockets and mines counted;
#  2. the same script twice prints the same bytes; recorded with --replay and played with
#     --play, the same place and stat lines;
#  3. an unknown action or a bad line exits 1 naming its line;
#  4. --key-driver with --trace-player: the map line before the first position, the player
#     moving on from the grid, the keys line after the stat lines, the same bytes twice;
#  5. --config gives the player that configuration (the race's place line names it); an unknown
#     one exits 1.
#  6. the key driver round the desert, 8 opponents, 3 laps on Easy: it finishes with no respawn
#     and less than 5 % of its race off the road (a glider knocked off the road there once fell
#     into the rim's trench and stayed in it until the frame limit).
. "$(dirname "$0")/preamble.sh"

race=$bin/tools/velkor-race
databuilder=$bin/tools/velkor-data
need_programs "$race" "$databuilder"

e2e_work race_input
fail_logs=("$work/base/error.log" "$work/err.txt")

sample_base "$work/base"
e2e_home "$work/home"

run() {
  out=$("$race" --base "$work/base" --opponents 2 --laps 1 "$@" 2>"$work/err.txt")
  rc=$?
}
statOf() { echo "$1" | grep "^stat $2 " | head -1; }
field() { echo "$1" | awk -v k="$2" '{ for (i = 1; i < NF; ++i) if ($i == k) { print $(i + 1); exit } }'; }

# The race starts after its hold and count, the weapons 10 s later; fire held from 30 s to 39 s.
cat >"$work/fire.txt" <<'SCRIPT'
# the player drives on and fires nine seconds
700 FORWARD down
1800 FIRE down
2340 FIRE up
2400 ROCKET down
2500 ROCKET up
2520 MINE down
2521 MINE up
SCRIPT
cat >"$work/idle.txt" <<'SCRIPT'
700 FORWARD down
SCRIPT

run --frames 2600 --input "$work/idle.txt"
[ $rc -eq 2 ] || fail "idle script exit $rc"
player=$(echo "$out" | grep '^place' | head -20 | sed -n 's/.*name "\([^"]*\)".*/\1/p' | while read -r n; do
  grep -q "^driver $n " <<<"$out" || { echo "$n"; break; }; done)
[ -n "$player" ] || fail "no player among the place lines: $out"
idle=$(statOf "$out" "$player")
[ "$(field "$idle" shots)" = 0 ] || fail "the player fired without FIRE: $idle"

for dt in 1/60 1/30; do
  frames=$([ "$dt" = 1/60 ] && echo 2600 || echo 1300)
  script=$work/fire.txt
  if [ "$dt" = 1/30 ]; then
    awk '/^[0-9]/ { $1 = int($1 / 2) } { print }' "$work/fire.txt" >"$work/fire30.txt"
    script=$work/fire30.txt
  fi
  run --dt "$dt" --frames "$frames" --input "$script"
  [ $rc -eq 2 ] || fail "fire script at $dt exit $rc"
  line=$(statOf "$out" "$player")
  echo "$dt: $line"
  echo "$line" | grep -qE '^stat [^ ]+ shots [0-9]+ hits [0-9]+ kills [0-9]+ deaths [0-9]+ missiles [0-9]+ mines [0-9]+ accuracy [0-9]+$' ||
    fail "stat line out of form: $line"
  shots=$(field "$line" shots)
  hits=$(field "$line" hits)
  [ "$shots" -ge 89 ] && [ "$shots" -le 91 ] || fail "9 s of a 600/min gun at $dt gave $shots shots"
  [ "$hits" -le "$shots" ] || fail "hits above shots: $line"
  [ "$(field "$line" accuracy)" -le 100 ] || fail "accuracy above 100: $line"
  [ "$(echo "$out" | grep -c '^stat ')" -eq 3 ] || fail "one stat line per glider: $out"
  # 1/60 s is the run's own step: the race below, run again, prints these bytes.
  [ "$dt" = 1/60 ] && first=$out
done

run --frames 2600 --input "$work/fire.txt" --replay "$work/race.rpl"
[ "$out" = "$first" ] || fail "the same script printed other bytes: $(diff <(echo "$first") <(echo "$out"))"
line=$(statOf "$out" "$player")
[ "$(field "$line" missiles)" -ge 1 ] || fail "the rocket was not counted: $line"
[ "$(field "$line" mines)" -ge 1 ] || fail "the mine was not counted: $line"
"$race" --base "$work/base" --play "$work/race.rpl" >"$work/play.txt" 2>"$work/err.txt"
[ $? -eq 0 ] || fail "play exit"
[ "$(grep '^stat ' "$work/play.txt")" = "$(echo "$out" | grep '^stat ')" ] ||
  fail "the play's stat lines differ: $(diff <(echo "$out" | grep '^stat ') <(grep '^stat ' "$work/play.txt"))"

printf '10 FORWARD down\n20 FLY down\n' >"$work/bad.txt"
run --frames 10 --input "$work/bad.txt"
[ $rc -eq 1 ] || fail "an unknown action exit $rc"
grep -q 'bad.txt:2: unknown action FLY' "$work/err.txt" || fail "the unknown action's line not named: $(cat "$work/err.txt")"
printf '10 FORWARD sideways\n' >"$work/bad.txt"
run --frames 10 --input "$work/bad.txt"
[ $rc -eq 1 ] || fail "a bad line exit $rc"
grep -q 'bad.txt:1:' "$work/err.txt" || fail "the bad line not named"
run --frames 2600 --key-driver 200 --trace-player 600
[ $rc -eq 2 ] || fail "key driver exit $rc"
kd=$out
[ "$(echo "$kd" | grep -E '^(map|pos) ' | head -1 | cut -d' ' -f1)" = map ] || fail "no map line before the positions: $kd"
[ "$(echo "$kd" | grep -c '^map ')" -eq 1 ] || fail "one map line: $kd"
[ "$(echo "$kd" | grep -c '^pos ')" -eq 4 ] || fail "a position every 600 frames: $kd"
echo "$kd" | grep -qE '^keys respawns [0-9]+ offroad [0-9]+\.[0-9]{2}$' || fail "keys line out of form: $kd"
[ "$(echo "$kd" | grep -E '^(stat|keys) ' | tail -1 | cut -d' ' -f1)" = keys ] || fail "the keys line not after the stat lines"
first=$(echo "$kd" | grep '^pos ' | head -1) last=$(echo "$kd" | grep '^pos ' | tail -1)
moved=$(awk -v a="$first" -v b="$last" 'BEGIN { split(a, p); split(b, q); print ((q[3]-p[3])^2 + (q[4]-p[4])^2 > 250000) }')
[ "$moved" = 1 ] || fail "the key driver did not leave the grid: $first / $last"
run --frames 2600 --key-driver 200 --trace-player 600
[ "$out" = "$kd" ] || fail "the key driver printed other bytes: $(diff <(echo "$kd") <(echo "$out"))"
run --frames 10 --key-driver 200 --input "$work/idle.txt"
[ $rc -eq 1 ] || fail "--key-driver with --input exit $rc"
run --frames 10 --config CFG_SPRINTER
[ $rc -eq 2 ] || fail "--config exit $rc"
echo "$out" | grep -qE '^place [^ ]+ name "PLAYER" config CFG_SPRINTER ' || fail "the player's configuration: $(echo "$out" | grep '^place ')"
run --frames 10 --config CFG_NOSUCH
[ $rc -eq 1 ] || fail "an unknown --config exit $rc"
grep -q 'CFG_NOSUCH: no such configuration' "$work/err.txt" || fail "the unknown configuration not named: $(cat "$work/err.txt")"
out=$("$race" --base "$work/base" --track TRACK_06 --opponents 8 --laps 3 --difficulty 0 --seed 1 --key-driver 200 \
  --frames 12000 2>"$work/err.txt")
rc=$?
[ $rc -eq 0 ] || fail "desert key driver exit $rc: $(echo "$out" | grep '^end ')"
player=$(echo "$out" | grep '^place .* name "PLAYER" ')
[ "$(field "$player" state)" = finished ] || fail "the key driver did not finish the desert: $player"
keys=$(echo "$out" | grep '^keys ')
[ "$(field "$keys" respawns)" = 0 ] || fail "the key driver respawned in the desert: $keys"
awk -v off="$(field "$keys" offroad)" -v t="$(field "$player" time)" 'BEGIN { exit !(off < 0.05 * t) }' ||
  fail "the key driver was off the road for more than 5 % of the desert race: $keys, $player"
echo "PASS"
