#!/usr/bin/env bash
# velkor-range on the sample data (the stand at the road's start, firing along the road):
#  1. the double ray gun held 1 s at dt 0.05 fires 10 times, at 0.0, 0.1, ... 0.9 s, barrels
#     alternating from 1; a 0.25 s step lets 2 shots out of one trigger pull;
#  2. with no target a ray of MaxDistance 0 reaches 500 and hits nothing; a target 50 ahead
#     takes Damage 20 per shot;
#  3. held 16 s the gun overheats at 10 s (heat 10) and fires again 5 s later, cooled;
#  4. the same run twice prints the same hash;
#  5. a launcher given 2 homing rockets fires twice and no more; a configuration's slot fires
#     its gun at the target;
#  6. an unknown gun and a damaged database exit with code 1, bad arguments with 2.
. "$(dirname "$0")/preamble.sh"
# Checks read a whole pipe (no grep -q): an early exit would kill the writer, and pipefail fail it.

range=$bin/tools/velkor-range
databuilder=$bin/tools/velkor-data
need_programs "$range" "$databuilder"

e2e_work range
fail() { echo "FAIL: $*"; exit 1; }

sample_base "$work/base"

out=$("$range" --base "$work/base" --hold 1 --seconds 2 --dt 0.05 2>"$work/stand") || fail "held run exited with $?"
# The stand (on stderr) is the road's start, 2 above the ground ahead, facing along the road.
read -r sx sy sz ax ay < <(sed -n 's/^velkor-range: stand \([-0-9.]*\) \([-0-9.]*\) \([-0-9.]*\) along \([-0-9.]*\) \([-0-9.]*\)$/\1 \2 \3 \4 \5/p' "$work/stand")
[ -n "${ay:-}" ] || fail "no stand line: $(cat "$work/stand")"
# A point X Y lies D along the line of fire from the stand (within a barrel's offset of 1).
along() {
  awk -v x="$1" -v y="$2" -v d="$3" -v sx="$sx" -v sy="$sy" -v ax="$ax" -v ay="$ay" 'BEGIN {
    f = (x - sx) * ax + (y - sy) * ay; s = (x - sx) * ay - (y - sy) * ax
    exit !(f > d - 0.02 && f < d + 0.02 && s > -1.02 && s < 1.02) }'
}
echo "$out" | grep '^shots 10 hits 0$' >/dev/null || fail "not 10 shots in 1 s: $(echo "$out" | tail -2)"
fires=$(echo "$out" | grep ' fire ' | cut -d' ' -f1 | tr '\n' ' ')
[ "$fires" = "0.000 0.100 0.200 0.300 0.400 0.500 0.600 0.700 0.800 0.900 " ] || fail "shot times: $fires"
echo "$out" | grep '^0\.000 fire 0 n 1 barrel 1$' >/dev/null || fail "the first shot is not from barrel 1"
echo "$out" | grep '^0\.100 fire 0 n 1 barrel 0$' >/dev/null || fail "the barrels do not alternate"
# MaxDistance 0 means 500.
miss=$(echo "$out" | sed -n 's/^0\.000 hit none \([-0-9.]*\) \([-0-9.]*\) [-0-9.]* 0\.00$/\1 \2/p')
[ -n "$miss" ] || fail "no miss at 0.000: $out"
# shellcheck disable=SC2086
along $miss 500 || fail "the miss at '$miss' is not 500 along the road from the stand $sx $sy"
echo "$out" | grep -E '^hash [0-9a-f]{16}$' >/dev/null || fail "no hash line"
again=$("$range" --base "$work/base" --hold 1 --seconds 2 --dt 0.05) || fail "second run exited with $?"
[ "$out" = "$again" ] || fail "two runs differ"

long=$("$range" --base "$work/base" --hold 0.5 --seconds 1 --dt 0.25) || fail "long-step run exited with $?"
echo "$long" | grep '^0\.250 fire 0 n 2 ' >/dev/null || fail "a 0.25 s step did not give 2 shots: $long"

hot=$("$range" --base "$work/base" --hold 16 --seconds 16 --dt 0.05) || fail "overheat run exited with $?"
gap=$(echo "$hot" | grep ' fire ' | awk '{print $1}' | awk 'NR>1 && $1-p>0.11 {print p, $1} {p=$1}')
[ "$gap" = "9.900 15.000" ] || fail "overheat pause: '$gap'"
echo "$hot" | grep '^10\.000 reload [-0-9.]* heat 10\.0000 ' >/dev/null || fail "heat is not 10 at 10 s"
echo "$hot" | grep '^15\.000 reload [-0-9.]* heat 0\.0000 ' >/dev/null || fail "not cooled at 15 s"

hit=$("$range" --base "$work/base" --target 50 --hold 0.3 --seconds 1) || fail "target run exited with $?"
struck=$(echo "$hit" | sed -n 's/^0\.000 hit target \([-0-9.]*\) \([-0-9.]*\) [-0-9.]* 20\.00$/\1 \2/p')
[ -n "$struck" ] || fail "the target was not hit: $hit"
# shellcheck disable=SC2086
along $struck 50 || fail "the hit at '$struck' is not the target 50 along the road"
echo "$hit" | grep '^shots 3 hits 3$' >/dev/null || fail "3 shots, 3 hits expected: $(echo "$hit" | tail -2)"
echo "$hit" | grep 'health 940\.00$' >/dev/null || fail "target health after 3 hits"

ammo=$("$range" --base "$work/base" --gun GUN_ROCKET_LAUNCHER --ammo MSL_HOMING 2 --hold 3 --seconds 4) ||
  fail "ammunition run exited with $?"
[ "$(echo "$ammo" | grep -c ' launch ')" = 2 ] || fail "not 2 launches: $ammo"
echo "$ammo" | grep '^shots 2 hits 0$' >/dev/null || fail "the launcher fired past its ammunition: $ammo"
slot=$("$range" --base "$work/base" --config CFG_GUNSHIP --slot 0 --target 50 --hold 0.3 --seconds 1) ||
  fail "configuration run exited with $?"
echo "$slot" | grep -E '^0\.000 fire 0 n 1 barrel [01]$' >/dev/null || fail "slot 0 did not fire: $slot"
echo "$slot" | grep -E '^shots ([1-9][0-9]*) hits \1$' >/dev/null || fail "slot 0 missed: $(echo "$slot" | tail -2)"
"$range" --base "$work/base" --config CFG_GUNSHIP >/dev/null 2>&1
rc=$?
[ $rc -eq 2 ] || fail "--config without --slot exit code $rc"
"$range" --base "$work/base" --config NO_SUCH_CFG --slot 1 >/dev/null 2>&1
rc=$?
[ $rc -eq 1 ] || fail "unknown configuration exit code $rc"

"$range" --base "$work/base" --gun NO_SUCH_GUN >/dev/null 2>&1
rc=$?
[ $rc -eq 1 ] || fail "unknown gun exit code $rc"
cp -r "$work/base" "$work/broken"
head -c 100 "$work/base/Data/VelkorDB.dat" > "$work/broken/Data/VelkorDB.dat"
"$range" --base "$work/broken" >/dev/null 2>&1
rc=$?
[ $rc -eq 1 ] || fail "damaged database exit code $rc"
"$range" --base "$work/base" --dt 0 >/dev/null 2>&1
rc=$?
[ $rc -eq 2 ] || fail "bad argument exit code $rc"
echo "PASS"
