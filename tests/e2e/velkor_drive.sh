#!/usr/bin/env bash
# velkor-drive on a flat location with the start-up configuration:
#  1. throttle 1 from rest at t0 = 5 s: 200 at t0 + 4.24 s within two frames;
#  2. a jump at rest adds 171.3 upward;
#  3. the same script gives the same output and hash;
#  4. a bad script line is refused with its number and exit code 1;
#  5. steered along the sample track's road at 0.7 throttle, the road distance grows lap by lap and
#     the laps count (at full throttle the start-up glider slides off the first corner into the
#     landscape's rim, which holds it);
#  6. every configuration of the sample data hovers (its handling block holds the levity values).
. "$(dirname "$0")/preamble.sh"
# Checks read a whole pipe (no grep -q): an early exit would kill the writer, and pipefail fail it.

drive=$bin/tools/velkor-drive
databuilder=$bin/tools/velkor-data
need_programs "$drive" "$databuilder"

e2e_work drive
fail() { echo "FAIL: $*"; exit 1; }

sample_base "$work/base"
"$drive" --make-flat "$work/flat.xqp" 20 2 || fail "no flat location"
run() { "$drive" --base "$work/base" --location "$work/flat.xqp" --at 100 640 40 0 "$@"; }

printf '# settle, then full throttle\n5 traction 1\n' > "$work/throttle.txt"
out=$(run --seconds 14 --every 1 --script "$work/throttle.txt") || fail "throttle run exited with $?"
echo "$out" | grep -E '^glider [A-Z_0-9]+ config CFG_STARTUP mass 2000\.0000 vmax 400\.[0-9]{4}$' >/dev/null || fail "header: $(echo "$out" | head -1)"
echo "$out" | grep '^start 100\.0000 640\.0000 40\.0000$' >/dev/null || fail "no start line"
t200=$(echo "$out" | awk '$1 == "t" && $12 >= 200 { print $2; exit }')
[ -n "$t200" ] || fail "never reached 200"
awk -v t="$t200" 'BEGIN { d = t - 5 - 4.2365; exit !(d < 0.034 && d > -0.034) }' || fail "200 at $t200, expected 9.24"
echo "$out" | tail -1 | grep -E '^hash [0-9a-f]{16}$' >/dev/null || fail "no hash line"
again=$(run --seconds 14 --every 1 --script "$work/throttle.txt")
[ "$again" = "$out" ] || fail "the same script differs"

printf '5 jump\n' > "$work/jump.txt"
out=$(run --seconds 6 --every 60 --script "$work/jump.txt") || fail "jump run exited with $?"
vz=$(echo "$out" | sed -n 's/^jump 5\.0000 vz \([0-9.]*\)$/\1/p')
[ -n "$vz" ] || fail "no jump line: $out"
awk -v v="$vz" 'BEGIN { exit !(v > 170.8 && v < 171.8) }' || fail "jump adds $vz, expected 171.3"

printf '# settle, then most of the throttle\n5 traction 0.7\n' > "$work/track.txt"
out=$("$drive" --base "$work/base" --track track02.xqp --steer road --laps 1 --seconds 120 --every 30 \
    --script "$work/track.txt") || fail "track run exited with $?"
echo "$out" | grep -E '^lap 1 time [0-9.]+$' >/dev/null || fail "no lap on the track: $(echo "$out" | tail -3)"
echo "$out" | grep -E '^finish [0-9.]+ place 1$' >/dev/null || fail "no finish on the track"
# Until the lap the distance never falls and reaches the line; the glider stays on its hover.
echo "$out" | awk '$1 == "lap" { exit } $1 == "t" { if ($20 < d - 1e-4 || $14 > 40) bad = 1; d = $20 }
    END { exit !(bad == 0 && d > 0.95) }' || fail "the road distance did not grow to the line"
[ "$(echo "$out" | grep -c 'TOO SMALL')" = 0 ] || fail "a lap counted as a road fault"

for cfg in CFG_STARTUP CFG_SCOUT CFG_RACER CFG_GUNSHIP CFG_HUNTER CFG_SPRINTER CFG_BRUISER CFG_STALKER; do
    hover=$(run --config "$cfg" --seconds 4 --every 240 | awk '$1 == "t" { print $14 }')
    awk -v h="$hover" 'BEGIN { exit !(h > 10 && h < 25) }' || fail "$cfg hovers at '$hover'"
done

printf '1 traction 1\n\n2 fly 3\n' > "$work/bad.txt"
err=$(run --script "$work/bad.txt" 2>&1 >/dev/null)
rc=$?
[ $rc -eq 1 ] || fail "bad script exit code $rc"
echo "$err" | grep "bad line 3" >/dev/null || fail "bad script message: $err"
echo "PASS"
