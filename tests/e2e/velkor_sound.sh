#!/usr/bin/env bash
# The game's start-up with sound on, through OpenAL Soft's wave writer: with the option Video
# on, the three intro videos play their sound (a 440 Hz tone, 1.5 s each) and then the music
# "MUS_LOADING" (a piece of its own, heard as sound that is not the videos' tone) starts and goes
# on through the first frames.
# Headless: the window layer makes no SDL window, so no display is needed.
. "$(dirname "$0")/preamble.sh"

velkor=$bin/velkor
databuilder=$bin/tools/velkor-data
need_programs "$velkor" "$databuilder"
command -v python3 >/dev/null || { echo "SKIP: python3 missing"; exit 77; }

e2e_work sound
base=$work/base
sample_base "$base" "$velkor"
e2e_home "$base/home"
# The sample configuration plays no videos; this run wants them.
cfg=$(find "$base" -iname cfg.ini | head -1)
[ -n "$cfg" ] || { echo "FAIL: no cfg.ini in the sample data"; exit 1; }
sed -i 's/^Video=0/Video=1/' "$cfg"
grep -q '^Video=1' "$cfg" || { echo "FAIL: could not switch the videos on in $cfg"; exit 1; }

cat > "$work/alsoft.conf" <<CONF
[general]
channels = stereo
sample-type = int16
frequency = 44100
hrtf = false
[wave]
file = $work/start.wav
CONF

fail() {
  echo "FAIL: $*"
  for f in error.log debug.log boxes.log stderr.log; do
    [ -s "$base/$f" ] && { echo "--- $f"; cat "$base/$f"; }
  done
  exit 1
}

# Headless menu frames take well under a millisecond each: 150 of them ended the run a few
# tenths of a second after a quick load, before the music had been heard.
(cd "$base" && exec env VELKOR_HEADLESS=1 VELKOR_QUIT_AFTER_FRAMES=2000 ALSOFT_DRIVERS=wave \
  ALSOFT_CONF="$work/alsoft.conf" VELKOR_MESSAGEBOX_LOG="$base/boxes.log" \
  timeout "$(time_limit 120)" "$base/velkor" 2>"$base/stderr.log")
rc=$?
[ "$rc" -eq 0 ] || fail "exit code $rc"
if [ ! -s "$work/start.wav" ]; then
  echo "SKIP: the wave output of OpenAL Soft is not available"
  exit 77
fi
grep -q 'no sound device\|No sounds\|Can`t get sound buffer' "$base/error.log" 2>/dev/null && fail "sound errors"
# The videos' windows: 440 Hz alone, far above the tones a chord or a bass line would bring.
read -r video _ _ _ _ _ audible total < <(python3 "$src/tests/e2e/wavtones.py" "$work/start.wav" 440 110 220 330 660 880)
music=$(python3 -c "print('%.1f' % ($audible - $video))")
echo "start-up sound: ${video} s of the videos' tone, ${music} s of MUS_LOADING, ${total} s in all"
python3 -c "import sys; sys.exit(0 if $video >= 3.5 else 1)" || fail "the intro videos were not heard"
python3 -c "import sys; sys.exit(0 if $music >= 0.5 else 1)" || fail "MUS_LOADING was not heard"
echo "ok: start-up plays the intro videos and MUS_LOADING"
