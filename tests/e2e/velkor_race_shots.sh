#!/usr/bin/env bash
# velkor-race's pictures in the game's window (Xvfb, llvmpipe), 1024 x 768, 8 opponents, probed
# by raceshots.py against expectations it computes itself; the pictures stay in
# $VELKOR_BINARY_DIR/race_shots:
#  1. --option: a malformed option or a value out of its key's range exits 1; a "Const" key
#     (ForsageForce) given by --option changes the race where cfg.ini's value does not; cfg.ini
#     is never written;
#  2. the series, effects off: frames 1, 300, the countdown's first digit half way through its
#     step (447), the go line (800) and 1200, with
#     --stats (one line per frame); drawn and headless give one hash over the whole series
#     (through the go and 8 s past it);
#  3. the effect set at one frame of the countdown (dt 0.1, frame 70: the view from the glider,
#     everybody at rest): off, Bloom, MotionBlur, HeatEffect, Reflection 0, all three, all three
#     with ScreenAA 0 and 8, ScreenAA 0 alone: one hash, the headless one; MotionBlur alone matches
#     off (the chain's copy: within 1 but at edges, within 8 there; picdiff.py's figures printed
#     and held to its tolerance); Bloom darkens nothing; ScreenAA 0 and 8 draw the same scene at
#     other sizes, with or without the effects; the cockpit is the same over every effect set;
#  4. the cockpit from each shot line (countdown, go, mid-lap of the last lap, and past the go
#     at 800 x 600): the dials' arcs
#     inside and outside their sectors, the radar's player arrow and map, the standings'
#     colours, the lap counter, the go line (orange, twice the size, below the course arrow) and
#     a digit of the countdown (orange, twice the size), each with its dark copy.
#  5. TRACK_04 at night: the lamps light the road.
# The lake never comes into the race camera's view on the part of the lap these runs reach, so
# Reflection 0 is checked for the hash only.
. "$(dirname "$0")/preamble.sh"

here=$e2e
race=$bin/tools/velkor-race
databuilder=$bin/tools/velkor-data
probe="python3 $here/raceshots.py"
need_programs "$race" "$databuilder"
need_display
export LIBGL_ALWAYS_SOFTWARE=${LIBGL_ALWAYS_SOFTWARE:-1}

e2e_work race_shots
shots=$bin/race_shots
rm -rf "$shots"
mkdir -p "$shots"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  for f in "$work/base/error.log" "$work"/err*.txt; do [ -s "$f" ] && { echo "--- $f"; tail -20 "$f"; }; done
  exit 1
}

sample_base "$work/base"
e2e_home "$work/home"
cfg=$(find "$work/base" -ipath '*/data/config/cfg.ini' | head -1)
[ -f "$cfg" ] || fail "no cfg.ini"
cfgSum=$(md5sum <"$cfg")

# The long run first, in the background: the series drawn (stats on).
series=(--seed 9 --laps 1 --frames 1200)
"$race" --base "$work/base" "${series[@]}" --window --stats --shot 1 "$shots/series_1.bmp" --shot 300 "$shots/series_300.bmp" \
  --shot 447 "$shots/series_447.bmp" --shot 800 "$shots/series_800.bmp" --shot 1200 "$shots/series_1200.bmp" \
  >"$work/series.txt" 2>"$work/err_series.txt" &
pids+=($!)
seriesPid=$!

# 1. Options.
for bad in CONFIG:ScreenAA=9 CONFIG:Bloom=on CONFIG:Bloom 'CONFIG:Name=a;b' ':Bloom=1' 'CONFIG:Bl-oom=1'; do
  race_run --frames 1 --option "$bad"
  [ "$rc" -eq 1 ] || fail "--option $bad exits $rc"
done
grep -E -- "--option CONFIG:Bl-oom=1: " "$work/err.txt" >/dev/null || fail "no reason for a bad option: $(cat "$work/err.txt")"
race_run --frames 1 --stats
[ "$rc" -eq 1 ] || fail "--stats without a window exits $rc"
race_run --seed 7 --frames 1500
plain=$(echo "$out" | tail -1)
race_run --seed 7 --frames 1500 --option CONFIG:ForsageForce=2000
forced=$(echo "$out" | tail -1)
[ "$plain" != "$forced" ] || fail "--option ForsageForce=2000 left the race as it was ($plain)"
echo "ok: bad options refused; --option wins over the Const table"

# 3. The effect set, one frame of the countdown. The last second up to the shot is drawn
# (--draw-near): the effects' own history (the blur's last picture) fills in it, and the series
# below draws every frame of its race.
fx() {
  local name=$1
  shift
  "$race" --base "$work/base" --seed 7 --dt 0.1 --frames 70 --window --draw-near 10 --shot 70 "$shots/fx_$name.bmp" "$@" \
    >"$work/fx_$name.txt" 2>"$work/err_fx_$name.txt" || [ $? -eq 2 ] || fail "effect run $name"
}
all=(--option CONFIG:Bloom=1 --option CONFIG:MotionBlur=1 --option CONFIG:HeatEffect=1)
fx off
fx bloom --option CONFIG:Bloom=1
fx blur --option CONFIG:MotionBlur=1
fx heat --option CONFIG:HeatEffect=1
fx refl0 --option CONFIG:Reflection=0
fx all "${all[@]}"
fx aa0 "${all[@]}" --option CONFIG:ScreenAA=0
fx aa8 "${all[@]}" --option CONFIG:ScreenAA=8
fx aa0plain --option CONFIG:ScreenAA=0
hash=$(grep '^hash ' "$work/fx_off.txt")
[ -n "$hash" ] || fail "no hash of the effect runs"
for name in bloom blur heat refl0 all aa0 aa8 aa0plain; do
  [ "$(grep '^hash ' "$work/fx_$name.txt")" = "$hash" ] || fail "effects $name changed the race"
  [ "$(stat -c %s "$shots/fx_$name.bmp" 2>/dev/null)" = "2359350" ] || fail "no 1024 x 768 shot for $name"
done
race_run --seed 7 --dt 0.1 --frames 70
[ "$(echo "$out" | tail -1)" = "$hash" ] || fail "the effect runs' hash is not the headless one"
line=$(grep '^shot 70 ' "$work/fx_off.txt")
echo "$line" | grep -E ' speed 0\.00 ' >/dev/null || fail "the player moves at the countdown: $line"
# The chain's copy moves edges by a fraction of a pixel (the GL layer's row rule), which the
# sky's gradients and the horizon show: within 1 but on 1 % of the probes, within 8 there.
$probe same "$shots/fx_off.bmp" "$shots/fx_blur.bmp" 1 0.01 8 || fail "MotionBlur at rest differs from effects off"
python3 "$here/picdiff.py" "$shots/fx_off.bmp" "$shots/fx_blur.bmp" || fail "MotionBlur at rest beyond the picture tolerance"
$probe nodarker "$shots/fx_blur.bmp" "$shots/fx_bloom.bmp" || fail "bloom darkened the chain's picture"
for aa in aa0 aa8; do
  $probe same "$shots/fx_all.bmp" "$shots/fx_$aa.bmp" 8 0.02 255 || fail "$aa shows another scene"
  $probe unlike "$shots/fx_all.bmp" "$shots/fx_$aa.bmp" 8 50 || fail "$aa draws as ScreenAA 4"
done
# The scale acts without an effect too: the lowest detail level draws a smaller scene.
$probe same "$shots/fx_off.bmp" "$shots/fx_aa0plain.bmp" 8 0.02 255 || fail "ScreenAA 0 alone shows another scene"
$probe unlike "$shots/fx_off.bmp" "$shots/fx_aa0plain.bmp" 8 50 || fail "ScreenAA 0 alone draws as ScreenAA 4"
# The cockpit goes over the chain's result: the opaque middle of each dial's disc the same in every
# set (the disc's rim and the read-out tab's corners let the scene through).
for name in bloom blur heat refl0 all aa0 aa8 aa0plain; do
  $probe equalbox "$shots/fx_off.bmp" "$shots/fx_$name.bmp" 919 563 1017 681 || fail "speed dial under $name"
  $probe equalbox "$shots/fx_off.bmp" "$shots/fx_$name.bmp" 5 567 100 687 || fail "health dial under $name"
done
atlas=$(find "$work/base" -ipath '*/data/textures/race_cockpit1.tm' | head -1)
$probe cockpit "$shots/fx_off.bmp" "$line" "$atlas" || fail "cockpit at the countdown: $line"
echo "ok: effect set: one race, blur at rest as off, bloom only brightens, ScreenAA 0/8, cockpit over it"

# 3b. The cockpit at 800 x 600 (a full-screen mode: a window keeps its own size), past the go so
# that the standings show: the same race, every piece in place at the smaller size.
"$race" --base "$work/base" --seed 7 --dt 0.1 --frames 150 --window --draw-near 10 --shot 150 "$shots/small_150.bmp" \
  --option CONFIG:ScreenWidth=800 --option CONFIG:ScreenHeight=600 --option DEVELOP:Windowed=0 \
  >"$work/small.txt" 2>"$work/err_small.txt" || [ $? -eq 2 ] || fail "800 x 600 run"
[ "$(stat -c %s "$shots/small_150.bmp" 2>/dev/null)" = "1440054" ] || fail "no 800 x 600 shot"
race_run --seed 7 --dt 0.1 --frames 150
[ "$(grep '^hash ' "$work/small.txt")" = "$(echo "$out" | tail -1)" ] || fail "800 x 600 changed the race"
line=$(grep '^shot 150 ' "$work/small.txt")
$probe cockpit "$shots/small_150.bmp" "$line" "$atlas" || fail "cockpit at 800 x 600: $line"
echo "ok: the cockpit at 800 x 600"

# 3c. The harbour's night: ten seconds in, the lamps along the road light it warm (unlit, the
# shot shows no such pixel).
"$race" --base "$work/base" --track TRACK_04 --opponents 2 --laps 1 --seed 4 --frames 300 --window --draw-near 10 \
  --shot 300 "$shots/night_300.bmp" >"$work/night.txt" 2>"$work/err_night.txt" || [ $? -eq 2 ] || fail "night run"
$probe lamplit "$shots/night_300.bmp" 1000 || fail "the lamps do not light the night track"
echo "ok: the lamps light the night track"

# 2. The series.
wait "$seriesPid"
rc=$?
[ "$rc" -eq 2 ] || fail "the series exited with $rc"
[ "$(grep -c '^frame ' "$work/series.txt")" -eq 1200 ] || fail "$(grep -c '^frame ' "$work/series.txt") stats lines of 1200"
bad=$(grep '^frame ' "$work/series.txt" |
  grep -cvE '^frame [0-9]+ draws [0-9]+ terrain [0-9.]+ objects [0-9.]+ effects [0-9.]+ post [0-9.]+ cockpit [0-9.]+ present [0-9.]+$')
[ "$bad" -eq 0 ] || fail "$bad stats lines out of form"
grep '^frame ' "$work/series.txt" | awk '{ if ($2 != NR || $4 < 1) bad = 1 } END { exit bad }' ||
  fail "stats lines out of order or without draws"
# Drawn and headless: the same race over the whole series. The drawn view's terrain stitching
# once bent the heights the race reads (the races parted near frame 950, 4 s past the go), and
# the cockpit's text look-ups once moved the race's generator at the go: both inside the series,
# which so serves for the short race past the go that was drawn for the second on its own.
race_run "${series[@]}"
headless=$out
drawn=$(grep -vE '^(shot|frame) ' "$work/series.txt")
[ "$drawn" = "$headless" ] || fail "drawing changed the race: $(diff <(echo "$headless") <(echo "$drawn"))"
for f in 1 300 447 800 1200; do
  [ "$(stat -c %s "$shots/series_$f.bmp" 2>/dev/null)" = "2359350" ] || fail "no 1024 x 768 shot at $f"
done
echo "ok: series drawn with stats, the same race as headless ($(echo "$headless" | tail -1))"

# 4. The cockpit at the go (the countdown's last line) and mid-lap of the (only, so last) lap.
for f in 800 1200; do
  line=$(grep "^shot $f " "$work/series.txt")
  echo "$line" | grep -E " place [1-9] lap 1/1 racers [1-9](,[1-9]){8}$" >/dev/null || fail "shot line $f: $line"
  $probe cockpit "$shots/series_$f.bmp" "$line" "$atlas" || fail "cockpit at $f: $line"
done
$probe countdown "$shots/series_800.bmp" || fail "the go line"
$probe countdown "$shots/series_447.bmp" step || fail "the countdown's first digit"
# The lap counter: "1/1" in both series shots, "1/3" at the countdown of a 3-lap race: the
# first digit's cell alike, the rest not.
$probe equalbox "$shots/series_800.bmp" "$shots/series_1200.bmp" 858 168 1000 194 || fail "lap counter 1/1 twice"
$probe equalbox "$shots/series_800.bmp" "$shots/fx_off.bmp" 850 168 866 194 || fail "lap counter's first digit"
if $probe equalbox "$shots/series_800.bmp" "$shots/fx_off.bmp" 858 168 1000 194 >/dev/null; then
  fail "lap counter 1/1 drawn as 1/3"
fi
echo "ok: cockpit probes at the countdown, the go and mid-lap"

[ "$(md5sum <"$cfg")" = "$cfgSum" ] || fail "cfg.ini was written"
# The same value in cfg.ini itself yields to the Const table: the race stays as it was.
sed -i 's/^\[CONFIG\]\r\?$/&\nForsageForce=2000/' "$cfg"
grep -c '^ForsageForce=2000' "$cfg" | grep -x 1 >/dev/null || fail "could not add the key to cfg.ini"
race_run --seed 7 --frames 1500
[ "$(echo "$out" | tail -1)" = "$plain" ] || fail "cfg.ini's ForsageForce changed the race: the Const table should hold"
echo "ok: cfg.ini untouched; its own ForsageForce yields to Const, --option does not"
