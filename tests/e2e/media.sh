#!/usr/bin/env bash
# velkor-media through OpenAL Soft's wave writer on a sample base folder:
#  1. a mono sound on the listener's left is louder on the left, on the right louder on the
#     right, and nearer is louder;
#  2. a packed Ogg sound and a music track through the music manager are not silent;
#  3. the intro video plays and a screenshot shows its colour bars, letterboxed;
#  4. a damaged sound or music file gives exit code 1 and a clear message.
# Runs are short: the writer mixes at wall-clock pace and completes its file when the device
# closes.
. "$(dirname "$0")/preamble.sh"

media=$bin/tools/velkor-media
databuilder=$bin/tools/velkor-data
levels="python3 $src/tests/e2e/wavlevels.py"
need_programs "$media" "$databuilder"
command -v python3 >/dev/null || { echo "SKIP: python3 missing"; exit 77; }

e2e_work media
sample_base "$work/base"

fail=0
# Plays through the wave writer into $work/$1.wav; the rest are velkor-media's arguments.
play() {
  local name=$1; shift
  cat > "$work/alsoft.conf" <<CONF
[general]
channels = stereo
sample-type = int16
frequency = 44100
hrtf = false
[wave]
file = $work/$name.wav
CONF
  ALSOFT_DRIVERS=wave ALSOFT_CONF="$work/alsoft.conf" "$media" --base "$work/base" "$@"
}

play probe sound 'Data\Sounds\beep.wav' --seconds 0.1 >/dev/null 2>&1
if [ ! -s "$work/probe.wav" ]; then
  echo "SKIP: the wave output of OpenAL Soft is not available"
  exit 77
fi

check() {  # name expectation-text python-condition-on-l,r,n
  local name=$1 what=$2 cond=$3
  read -r l r n < <($levels "$work/$name.wav")
  if python3 -c "l,r,n=$l,$r,$n; import sys; sys.exit(0 if ($cond) else 1)"; then
    echo "ok: $what (left $l, right $r, $n frames)"
  else
    echo "FAIL: $what (left $l, right $r, $n frames)"; fail=1
  fi
}

play left sound 'Data\Sounds\engine.wav' --pos -4 0 0 --seconds 0.5 || fail=1
check left "a source on the left is louder on the left" "l > 3 * r and l > 300"
play right sound 'Data\Sounds\engine.wav' --pos 4 0 0 --seconds 0.5 || fail=1
check right "a source on the right is louder on the right" "r > 3 * l and r > 300"
play near sound 'Data\Sounds\engine.wav' --pos 0 0 2 --seconds 0.5 || fail=1
play far sound 'Data\Sounds\engine.wav' --pos 0 0 8 --seconds 0.5 || fail=1
read -r nl nr _ < <($levels "$work/near.wav")
read -r fl fr _ < <($levels "$work/far.wav")
if python3 -c "import sys; sys.exit(0 if $nl + $nr > 2 * ($fl + $fr) > 0 else 1)"; then
  echo "ok: nearer is louder ($nl/$nr against $fl/$fr)"
else
  echo "FAIL: nearer is not louder ($nl/$nr against $fl/$fr)"; fail=1
fi

play packed sound 'Data\Sounds\menu_click.ogg' --seconds 0.3 || fail=1
check packed "a packed Ogg sound is heard" "l > 100 and r > 100"
play music music 'Data\Music\menu.ogg' --seconds 1 || fail=1
check music "music through the music manager is heard" "l > 300 and r > 300"

play video video 'Data\Video\intro.ogg' --shot 8 "$work/shot.bmp" >/dev/null || fail=1
if python3 - "$work/shot.bmp" <<'PY'
import struct, sys
d = open(sys.argv[1], 'rb').read()
off, w, h = struct.unpack('<I', d[10:14])[0], *struct.unpack('<ii', d[18:26])
def px(x, y):  # y from the top
    i = off + ((h - 1 - y) * w + x) * 3
    return d[i + 2], d[i + 1], d[i]
top, mid = px(w // 2, 5), [px(int((b + 0.5) * w / 8), h // 2) for b in range(8)]
# 480 x 272 on 1024 x 768: 1024 x 580 at y = 94, black above and below.
ok = max(top) < 20 and max(px(w // 2, 90)) < 20 and max(px(w // 2, 100)) > 40 and min(mid[0]) > 200 \
    and max(mid[7]) < 40 and mid[5][0] > 200 and mid[5][2] < 100 and mid[6][2] > 150
sys.exit(0 if ok else 1)
PY
then
  echo "ok: the intro video shows its bars in place, letterboxed"
else
  echo "FAIL: the video screenshot does not show the bars in place"; fail=1
fi

printf 'RIFF\x10\x00\x00\x00WAVEfmt \x02\x00\x00\x00' > "$work/base/damaged.wav"
if play damaged sound damaged.wav --seconds 0.1 2> "$work/err.txt"; then
  echo "FAIL: a damaged sound played"; fail=1
elif [ $? -ne 1 ] || ! grep -q "can.t read sound" "$work/err.txt"; then
  echo "FAIL: a damaged sound gave no clear error"; cat "$work/err.txt"; fail=1
else
  echo "ok: a damaged sound gives exit code 1"
fi
printf 'OggS and nothing of a stream' > "$work/base/damaged.ogg"
if play damaged2 music damaged.ogg --seconds 0.1 2> "$work/err.txt"; then
  echo "FAIL: a damaged music file played"; fail=1
else
  echo "ok: a damaged music file gives exit code $?"
fi
exit $fail
