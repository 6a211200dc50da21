#!/usr/bin/env bash
# velkor-phys on scene files:
#  1. a free fall of 60 frames of 1/60 s ends at z -149.45 with v_z -294 (semi-implicit Euler);
#  2. the same scene run twice prints the same state hash;
#  3. a ball dropped onto the builder's landscape comes to lie on it;
#  4. a malformed scene is refused with its line number and exit code 2.
. "$(dirname "$0")/preamble.sh"
# Checks read a whole pipe (no grep -q): an early exit would kill the writer, and pipefail fail it.

phys=$bin/tools/velkor-phys
databuilder=$bin/tools/velkor-data
need_programs "$phys" "$databuilder"

e2e_work phys
fail() { echo "FAIL: $*"; exit 1; }

cat > "$work/fall.ini" <<'INI'
[scene]
frames = 60
dt = 0.0166666667
[ball]
shape = sphere
size = 1
mass = 2
INI
out=$("$phys" "$work/fall.ini") || fail "fall scene exited with $?"
line=$(echo "$out" | grep '^ball ')
read -r _ x y z vx vy vz <<<"$line"
awk -v z="$z" -v vz="$vz" 'BEGIN { exit !((z + 149.45) ^ 2 < 1e-4 && (vz + 294) ^ 2 < 1e-4) }' ||
  fail "free fall ended at z $z v_z $vz"
echo "$out" | grep -E '^hash [0-9a-f]{16}$' >/dev/null || fail "no hash line: $out"

out2=$("$phys" "$work/fall.ini")
[ "$out" = "$out2" ] || fail "two runs differ"

sample_base "$work/base"
cat > "$work/drop.ini" <<'INI'
[scene]
frames = 240
dt = 0.0166666667
location = Data/Locs/track02.xqp
[stone]
shape = sphere
size = 2
mass = 5
pos = 1280 600 200
INI
out=$("$phys" "$work/drop.ini" --base "$work/base") || fail "drop scene exited with $?"
read -r _ x y z vx vy vz <<<"$(echo "$out" | grep '^stone ')"
awk -v z="$z" 'BEGIN { exit !(z > 30 && z < 190) }' || fail "stone ended at z $z"

printf '[scene]\nframes = 10\n[b]\nshape = sphere\nsize = 1\nwobble = 3\n' > "$work/bad.ini"
err=$("$phys" "$work/bad.ini" 2>&1 >/dev/null)
rc=$?
[ $rc -eq 2 ] || fail "bad scene exit code $rc"
echo "$err" | grep "line 6: unknown key 'wobble'" >/dev/null || fail "bad scene message: $err"
echo "PASS"
