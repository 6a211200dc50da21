#!/usr/bin/env bash
# The real program on a sample base folder under the test display:
#  1. the window appears with its caption, frames are presented, and a close request (Alt+F4)
#     ends the process with 0 and no error line;
#  2. started from another folder with a command line, it finds its data below its own folder;
#  3. a device that refuses every mode ends in the "Initialization error" box;
#  4. an exception in start-up is written as one trace line and the process still ends with 0;
#  5. started where there is no Data folder, the record database cannot be opened: its own box,
#     then start-up ends with "Unknown Error.".
. "$(dirname "$0")/preamble.sh"
# Checks read a whole pipe (no grep -q): an early exit would kill the writer, and pipefail fail it.

velkor=$bin/velkor
databuilder=$bin/tools/velkor-data
caption='Velkor Racing. v.1.1.120'

need_display
for tool in xdotool xwininfo import convert; do
  command -v $tool >/dev/null || { echo "SKIP: $tool missing"; exit 77; }
done
need_programs "$velkor" "$databuilder"

e2e_work start
pid=
XVFB_PID=
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# The window grabs need the window unobscured: a display of its own when the test's display is
# shared with other games (the walks, the network game).
if [ -n "${VELKOR_SOURCE_DIR:-}" ] && command -v Xvfb >/dev/null; then
  . "$VELKOR_SOURCE_DIR/scripts/xvfb.sh"
  start_xvfb || { echo "FAIL: no display of its own"; exit 1; }
fi

base=
fail() {
  echo "FAIL: $*"
  for f in error.log debug.log boxes.log stderr.log; do
    [ -s "$base/$f" ] && { echo "--- $f"; cat "$base/$f"; }
  done
  exit 1
}

# A fresh base folder with the program beside its data: the log goes to the program's own
# folder, so each case keeps its own error.log.
make_base() {
  base=$work/$1
  sample_base "$base" "$velkor"
  e2e_home "$base/home"
}

# Starts the program in the background from folder $1 with the arguments after it. On X alone:
# on a display it cannot reach SDL would take its offscreen driver and the game would run on
# unseen; so its windows turn headless and it says "No display" in its stderr.log.
start_game() {
  local from=$1
  shift
  (cd "$from" && exec env VELKOR_MESSAGEBOX_LOG="$base/boxes.log" SDL_VIDEODRIVER=x11 \
    "$base/velkor" "$@" 2>"$base/stderr.log") &
  pid=$!
}

# Waits at most $1 seconds for the program to end; its exit code in $rc.
wait_end() {
  local limit=$(( $1 * 10 ))
  for _ in $(seq 1 $limit); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -9 "$pid"
    wait "$pid" 2>/dev/null
    pid=
    fail "the program did not end within $1 s"
  fi
  wait "$pid"
  rc=$?
  pid=
}

# Runs the program to its end (at most 60 s) from the base folder.
run_to_end() {
  start_game "$base" "$@"
  wait_end 60
}

no_error_lines() {
  [ ! -s "$base/error.log" ] || fail "error.log has lines"
}

# 1. Window, caption, frames, close request. The first state's screens are not there yet, so
#    the run is a quick race (they would end the program at once).
make_base window
start_game "$base" -m TRACK_02
wid=
for _ in $(seq 1 300); do
  wid=$(timeout "$(time_limit 5)" xdotool search --name "^${caption//./\\.}\$" 2>/dev/null | head -1)
  [ -n "$wid" ] && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended before its window appeared"
  grep -q '^No display' "$base/stderr.log" 2>/dev/null && fail "the program could not open the display $DISPLAY"
  sleep 0.1
done
[ -n "$wid" ] || fail "no window titled '$caption'"
# X calls are bounded: a display that stops answering fails the case instead of hanging it.
for _ in $(seq 1 20); do
  timeout "$(time_limit 5)" xwininfo -id "$wid" | grep 'IsViewable' >/dev/null && break
  sleep 0.1
done
timeout "$(time_limit 5)" xwininfo -id "$wid" | grep 'IsViewable' >/dev/null || fail "the window is not shown"
# Start-up goes on after the window shows; the frames come once it has ended.
for _ in $(seq 1 600); do
  grep -qx 'CXqApp::Init done' "$base/debug.log" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended during start-up"
  sleep 0.1
done
grep -qx 'CXqApp::Init done' "$base/debug.log" 2>/dev/null || fail "start-up did not end within 60 s"
shot=$base/shot.png
# The loading screen and then the race's wait screen draw their images: the frame turns
# from the cleared black to a picture.
drawn=
for _ in $(seq 1 120); do
  sleep 0.5
  # A loaded display may time out one grab: the next turn tries again.
  timeout "$(time_limit 10)" import -window "$wid" "$shot" 2>/dev/null || { kill -0 "$pid" 2>/dev/null || fail "the program ended"; continue; }
  [ "$(convert "$shot" -format '%[fx:maxima]' info:)" != "0" ] && { drawn=1; break; }
done
[ -n "$drawn" ] || fail "no screenshot, or the frames stay black"
size=$(timeout "$(time_limit 5)" xwininfo -id "$wid" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w"x"h}')
[ "$(convert "$shot" -format '%wx%h' info:)" = "$size" ] || fail "screenshot size differs from the window's $size"
# Race frames follow.
sleep 1
# Sent to the window itself, so that no other window of the display can take the keys.
timeout "$(time_limit 5)" xdotool key --window "$wid" alt+F4
wait_end 20
[ "$rc" -eq 0 ] || fail "exit code $rc after the close request"
no_error_lines
frames=$(sed -n 's/^CXqApp::Done after \([0-9]*\) frames$/\1/p' "$base/debug.log" 2>/dev/null)
[ -n "$frames" ] && [ "$frames" -ge 2 ] || fail "no frames presented (debug.log: '${frames}')"
[ ! -s "$base/boxes.log" ] || fail "message boxes in a clean run"
echo "ok: window, $frames frames, closed with 0"

# 2. A command line: the data is below the program's own folder, not below the current one.
make_base cmdline
mkdir -p "$work/elsewhere"
start_game "$work/elsewhere" -quitafterframes 3 -freecamera 1 -m TRACK_02
wait_end 60
[ "$rc" -eq 0 ] || fail "exit code $rc with a command line"
no_error_lines
[ ! -s "$base/boxes.log" ] || fail "the data was not found below the program's folder"
grep -qx 'CXqApp::Done after 3 frames' "$base/debug.log" || fail "did not stop after 3 frames"
echo "ok: command line from another folder"

# 3. Every device creation refused: the configured mode, then 800 x 600.
make_base nodevice
VELKOR_REFUSE_DEVICES=2 run_to_end
[ "$rc" -eq 1 ] || fail "exit code $rc after the device failure (a failed start-up exits 1)"
grep -qx 'Initialization error: Graphic initialization fails.' "$base/boxes.log" || fail "no graphic failure box"
echo "ok: device failure box"

# 4. An exception out of the graphics start-up: one trace line, Done still runs, exit 1.
make_base throw
VELKOR_THROW_IN_GRAPHIC=1 run_to_end
[ "$rc" -eq 1 ] || fail "exit code $rc after the exception"
grep -q 'EXEPTION:->CXqApp::InitGraphic->CXqApp::Init$' "$base/error.log" || fail "no exception trace line"
[ "$(grep -c 'EXEPTION:' "$base/error.log")" -eq 1 ] || fail "the trace was written more than once"
[ ! -s "$base/boxes.log" ] || fail "an exception shows no initialization box"
echo "ok: exception trace"

# 5. No Data folder: the record database cannot be opened, and start-up goes no further.
make_base nodata
rm -rf "$base/Data"
run_to_end
[ "$rc" -eq 1 ] || fail "exit code $rc without data"
printf 'Error (code 0x0001): Error for open database\nInitialization error: Unknown Error.\n' |
  cmp -s - "$base/boxes.log" || fail "boxes without data"
[ ! -e "$base/debug.log" ] || fail "frames were drawn without data"
echo "ok: no data folder"
