#!/usr/bin/env bash
# The tools given what a careless or hostile caller gives them:
#  1. endless inputs (/dev/zero), FIFOs nobody writes and special files: refused with a message,
#     never read to the end or waited on;
#  2. empty and impossible arguments: refused with the usage and exit code 2 (velkor-race: 1);
#  3. a cfg.ini without its [DEVELOP] section (the intro videos on): velkor-race still races,
#     and SIGTERM and SIGINT end it, and the server, at once;
#  4. a save over a FIFO is refused and the FIFO stays.
. "$(dirname "$0")/preamble.sh"

tools=$bin/tools
need_programs "$tools/velkor-data" "$tools/velkor-script" "$tools/velkor-objects" "$tools/velkor-phys" "$tools/velkor-server" "$tools/velkor-pak" "$tools/velkor-markup" "$tools/velkor-race"
e2e_work hostile
pid=
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
sample_base "$work/base"

# 1. A reader stops at its limit: a minute is far more than any limit takes.
endless() {
  local what=$1; shift
  timeout "$(time_limit 60)" "$@" >"$work/out.txt" 2>"$work/err.txt"
  local rc=$?
  [ "$rc" -ne 124 ] || fail "$what read /dev/zero for a minute"
  [ "$rc" -ne 0 ] || fail "$what accepted /dev/zero"
  grep -q "AddressSanitizer\|runtime error" "$work/err.txt" && fail "$what: $(head -3 "$work/err.txt")"
  [ -s "$work/err.txt" ] || fail "$what refused /dev/zero without a word"
}
endless "velkor-data --dump-mech" "$tools/velkor-data" --dump-mech /dev/zero
endless "velkor-data --dump-model" "$tools/velkor-data" --dump-model /dev/zero
endless "velkor-data --dump-replay" "$tools/velkor-data" --dump-replay /dev/zero
endless "velkor-data --dump-records" "$tools/velkor-data" --dump-records /dev/zero
endless "velkor-data --dump-profile" "$tools/velkor-data" --dump-profile /dev/zero
endless "velkor-data --dump-radar-map" "$tools/velkor-data" --dump-radar-map /dev/zero
endless "velkor-script dump" "$tools/velkor-script" dump /dev/zero
endless "velkor-script run" "$tools/velkor-script" run /dev/zero
endless "velkor-objects" "$tools/velkor-objects" /dev/zero --base "$work/base"
endless "velkor-phys" "$tools/velkor-phys" /dev/zero --base "$work/base"
# A FIFO nobody writes: an open that waited for a writer would never end.
mkfifo "$work/input.fifo"
endless "velkor-data --dump-model FIFO" "$tools/velkor-data" --dump-model "$work/input.fifo"
endless "velkor-data --dump-replay FIFO" "$tools/velkor-data" --dump-replay "$work/input.fifo"
endless "velkor-data --dump-records FIFO" "$tools/velkor-data" --dump-records "$work/input.fifo"
endless "velkor-script dump FIFO" "$tools/velkor-script" dump "$work/input.fifo"
endless "velkor-objects FIFO" "$tools/velkor-objects" "$work/input.fifo" --base "$work/base"
endless "velkor-race --play FIFO" "$tools/velkor-race" --base "$work/base" --play "$work/input.fifo"
endless "velkor-race --input FIFO" "$tools/velkor-race" --base "$work/base" --input "$work/input.fifo"
endless "velkor-race --input /dev/zero" "$tools/velkor-race" --base "$work/base" --input /dev/zero

# 2. Usage and exit code 2.
usage() {
  local what=$1 want=2; shift
  # velkor-race keeps 2 for its frame limit: a bad argument is its 1.
  case "$what" in velkor-race*) want=1 ;; esac
  timeout "$(time_limit 60)" "$@" >/dev/null 2>"$work/err.txt"
  local rc=$?
  [ "$rc" -eq "$want" ] || fail "$what gave exit $rc, not $want"
  grep -q "usage" "$work/err.txt" || fail "$what printed no usage"
}
mkdir -p "$work/pakdir" && echo x > "$work/pakdir/a.txt"
echo "<p>x</p>" > "$work/page.htm"
usage "velkor-server --port ''" "$tools/velkor-server" --port '' --seconds 0
usage "velkor-server --address ''" "$tools/velkor-server" --address '' --seconds 0
usage "velkor-server --seconds ''" "$tools/velkor-server" --seconds ''
usage "velkor-data ''" "$tools/velkor-data" ''
usage "velkor-data --dump-radar-map --tile x" "$tools/velkor-data" --dump-radar-map "$work/base/Data/Locs/track02.xqm" --tile x 0 "$work/t.bmp"
usage "velkor-pak --methods 99999" "$tools/velkor-pak" build "$work/pakdir" "$work/x.pak" --methods 99999
usage "velkor-pak --methods ''" "$tools/velkor-pak" build "$work/pakdir" "$work/x.pak" --methods ''
usage "velkor-pak --block-size 2^31-1" "$tools/velkor-pak" build "$work/pakdir" "$work/x.pak" --block-size 2147483647
usage "velkor-markup --rect 10 10 0 0" "$tools/velkor-markup" --base "$work/base" --rect 10 10 0 0 "$work/page.htm"
usage "velkor-markup --rect 0 0 10 0" "$tools/velkor-markup" --base "$work/base" --rect 0 0 10 0 "$work/page.htm"
usage "velkor-race --base ''" "$tools/velkor-race" --base ''
usage "velkor-objects ''" "$tools/velkor-objects" ''
usage "velkor-phys ''" "$tools/velkor-phys" ''
[ ! -e "$work/x.pak" ] || fail "a refused velkor-pak wrote its pack"

# 3. No video in a race run; SIGTERM and SIGINT end the programs. The race is far longer than
# the test: it ends only by the signal.
sed -i '/^\[DEVELOP\]/,/^\[/{/^\[DEVELOP\]/d;/^\[/!d}' "$work/base/Data/CONFIG/cfg.ini"
grep -qi '^\[DEVELOP\]' "$work/base/Data/CONFIG/cfg.ini" && fail "cfg.ini still has [DEVELOP]"
timeout "$(time_limit 300)" "$tools/velkor-race" --base "$work/base" --opponents 1 --frames 20 >"$work/race.txt" 2>"$work/err.txt"
rc=$?
[ "$rc" -ne 124 ] || fail "velkor-race without [DEVELOP] never ended (the intro videos)"
grep -q '^hash ' "$work/race.txt" || fail "velkor-race without [DEVELOP] exit $rc: $(tail -3 "$work/err.txt")"

# Waits for the process to end, at most 10 s (a loaded machine); its exit status in $status.
# A program that ignored the signal would run on; one that heeds it ends within seconds, though
# its sanitizer's exit checks take a while on a loaded machine.
ends() {
  local n=0
  while kill -0 "$pid" 2>/dev/null && [ "$n" -lt 300 ]; do sleep 0.1; n=$((n + 1)); done
  kill -0 "$pid" 2>/dev/null && return 1
  wait "$pid"
  status=$?
}
for sig in TERM INT; do
  # A file of its own per run: the background job truncates it only once it runs, after the wait
  # below may already have read the previous run's lines from a shared one.
  race=$work/race-$sig.txt server=$work/server-$sig.txt
  # A script's background job starts with SIGINT ignored: give the race the default back.
  env --default-signal=INT "$tools/velkor-race" --base "$work/base" --opponents 1 --frames 100000000 >"$race" 2>&1 &
  pid=$!
  n=0
  until grep -q '^race ' "$race" 2>/dev/null || [ "$n" -ge 1800 ]; do sleep 0.1; n=$((n + 1)); done
  grep -q '^race ' "$race" || fail "velkor-race never started: $(tail -3 "$race")"
  kill -s "$sig" "$pid"
  ends || fail "velkor-race went on after SIG$sig"
  pid=
  [ "$status" -ne 0 ] || fail "velkor-race ended with 0 on SIG$sig"

  "$tools/velkor-server" --address 127.0.0.1 --port 0 >"$server" 2>&1 &
  pid=$!
  n=0
  until grep -q '^listening ' "$server" 2>/dev/null || [ "$n" -ge 1800 ]; do sleep 0.1; n=$((n + 1)); done
  grep -q '^listening ' "$server" || fail "velkor-server never listened: $(tail -3 "$server")"
  kill -s "$sig" "$pid"
  ends || fail "velkor-server went on after SIG$sig"
  pid=
done

# 4. A save never replaces a FIFO with a file.
mkfifo "$work/replay.fifo"
timeout "$(time_limit 120)" "$tools/velkor-race" --base "$work/base" --opponents 1 --frames 5 --replay "$work/replay.fifo" \
  >/dev/null 2>"$work/err.txt"
[ $? -ne 124 ] || fail "the replay save waited on the FIFO"
[ -p "$work/replay.fifo" ] || fail "the replay save replaced the FIFO"
echo "PASS"
