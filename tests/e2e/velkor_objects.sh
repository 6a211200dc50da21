#!/usr/bin/env bash
# velkor-objects on the sample track:
#  1. a blast beside a placed trap: the blast, its tail and splinters come and go, the traps
#     change state, every object is listed and a hash ends the output;
#  2. the same scene gives the same output drawn (recording device), with a sound device and
#     both, and again with the camera inside the lake's sound zone;
#  3. the trap's gun fires from the first frame; a blast 10 units from a target of strength
#     takes 60 off it (the sample blast at that distance), farther targets less;
#  4. a bad key is refused with its line number and exit code 2.
. "$(dirname "$0")/preamble.sh"
# Checks read a whole pipe (no grep -q): an early exit would kill the writer, and pipefail fail it.

objects=$bin/tools/velkor-objects
databuilder=$bin/tools/velkor-data
need_programs "$objects" "$databuilder"

e2e_work objects
fail() { echo "FAIL: $*"; exit 1; }

sample_base "$work/base"

scene() {  # camera position
  cat <<INI
[scene]
frames = 400
dt = 0.02
seed = 77
camera = $1
track = track02.xqp
[turret]
category = Trap
record = TRAP_TURRET
pos = 1290 610 110
yaw = 90
[explode boom]
record = EXP_BLAST
pos = 1285 605 112
frame = 10
INI
}
scene "1280 600 120" > "$work/blast.ini"
scene "1230 1330 40" > "$work/lake.ini"

out=$("$objects" "$work/blast.ini" --base "$work/base") || fail "blast scene exited with $?"
echo "$out" | grep '^0\.220 Explosions boom spawn boom$' >/dev/null || fail "no blast at frame 10: $out"
echo "$out" | grep -E '^[0-9]+\.[0-9]{3} Explosions boom delete$' >/dev/null || fail "the blast never ended"
echo "$out" | grep -E '^[0-9.]+ Splinter [A-Z_]+#[0-9]+ spawn ' >/dev/null || fail "no splinters"
echo "$out" | grep -E '^[0-9.]+ Trap turret state 1$' >/dev/null || fail "the placed trap never paused"
echo "$out" | grep -E '^turret 1290\.00 610\.00 110\.00$' >/dev/null || fail "no line for the placed trap"
echo "$out" | grep -E '^hash [0-9a-f]{16}$' >/dev/null || fail "no hash line"

for s in blast lake; do
  base_out=$("$objects" "$work/$s.ini" --base "$work/base") || fail "$s exited with $?"
  for opts in "" "--draw" "--sound" "--draw --sound"; do
    # shellcheck disable=SC2086
    other=$("$objects" "$work/$s.ini" --base "$work/base" $opts) || fail "$s $opts exited with $?"
    [ "$other" = "$base_out" ] || fail "$s with '$opts' differs: $(diff <(echo "$base_out") <(echo "$other") | head -5)"
  done
done

cat > "$work/range.ini" <<INI
[scene]
frames = 40
dt = 0.02
seed = 77
camera = 1280 600 120
track = track02.xqp
[turret]
category = Trap
record = TRAP_TURRET
pos = 1290 610 110
yaw = 90
[near]
category = Stones
record = RANGE_TARGET
pos = 1310 610 110
[far]
category = Stones
record = RANGE_TARGET
pos = 1290 630 110
[explode boom]
record = EXP_BLAST
pos = 1300 610 110
frame = 10
INI
range=$("$objects" "$work/range.ini" --base "$work/base") || fail "range scene exited with $?"
echo "$range" | grep '^0\.020 Trap turret fire$' >/dev/null || fail "the trap did not fire at once: $range"
echo "$range" | grep '^0\.220 Stones near damage near 60\.00$' >/dev/null || fail "no blast damage on the near target: $range"
far=$(echo "$range" | sed -n 's/^0\.220 Stones far damage far \([0-9.]*\)$/\1/p')
awk -v f="${far:-99}" 'BEGIN { exit !(f > 0 && f < 60) }' || fail "the far target took '$far'"

drawn=$("$objects" "$work/blast.ini" --base "$work/base" --draw 2>&1 >/dev/null | sed -n 's/^velkor-objects: \([0-9]*\) draw calls$/\1/p')
[ "${drawn:-0}" -ge 1 ] || fail "the drawn run reached no draw"

printf '[scene]\nframes = 10\n[t]\ncategory = Trap\nrecord = TRAP_TURRET\nwobble = 3\n' > "$work/bad.ini"
err=$("$objects" "$work/bad.ini" --base "$work/base" 2>&1 >/dev/null)
rc=$?
[ $rc -eq 2 ] || fail "bad scene exit code $rc"
echo "$err" | grep "line 6: unknown key 'wobble'" >/dev/null || fail "bad scene message: $err"
echo "PASS"
