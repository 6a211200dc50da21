#!/usr/bin/env bash
# The menu walk from a fresh start to a race and back (tests/e2e/walk/*.txt): new profile,
# options (game, controls, video at 800 x 600 and back), a rated quick race with its records,
# then the second to fourth starts (profile choice, championship, a profile named "../x"
# created inside the profile folder and deleted with its three files only).
# The game's state machine and race frame loop run the screens; until they are on this branch
# the walk is skipped (VELKOR_MENU_WALK=1 runs it).
set -uo pipefail

if [ "${VELKOR_MENU_WALK:-0}" != 1 ]; then
  echo "SKIP: the menu walk needs the race flow's frame loop (VELKOR_MENU_WALK=1 runs it)"
  exit 77
fi
if [ -z "${DISPLAY:-}" ]; then
  echo "SKIP: no display"
  exit 77
fi
src=${VELKOR_SOURCE_DIR:?}
bin=${VELKOR_BINARY_DIR:?}
velkor=$bin/velkor
data=$bin/tools/velkor-data
work=$(mktemp -d "$bin/e2e_walk.XXXXXX")
trap 'rm -rf "$work"' EXIT
base=$work/base
"$data" "$base" >/dev/null || { echo "FAIL: sample data"; exit 1; }
ln -s "$velkor" "$base/velkor"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config VELKOR_DOCUMENTS_DIR=$work/docs
export VELKOR_SHARED_DOCUMENTS_DIR=$work/shared VELKOR_MESSAGEBOX_LOG=$work/boxes.log
mkdir -p "$HOME" "$VELKOR_DOCUMENTS_DIR" "$VELKOR_SHARED_DOCUMENTS_DIR"

run() {  # script, shots folder
  (cd "$work" && "$base/velkor" -inputscript "$src/tests/e2e/walk/$1" -frametime 0.0333333 -seed 1 -autopilot 1)
  local rc=$?
  [ $rc -eq 0 ] || { echo "FAIL: $1 ended with $rc"; cat "$base/debug.log" 2>/dev/null | tail -40; exit 1; }
}

run 1_new_profile.txt
profiles=$(find "$VELKOR_DOCUMENTS_DIR" -name '*.acc' | wc -l)
[ "$profiles" -eq 1 ] || { echo "FAIL: $profiles profile files after the first step"; exit 1; }
run 2_options.txt
grep -a "DrawMap=0" "$base/Data/CONFIG/cfg.ini" >/dev/null || { echo "FAIL: DrawMap not 0"; exit 1; }
run 3_quick_race.txt
"$data" --dump-records "$(find "$VELKOR_SHARED_DOCUMENTS_DIR" -name records.rec | head -1)" | grep -a . >/dev/null ||
  { echo "FAIL: no records"; exit 1; }
run 4_second_start.txt
run 5_third_start.txt
x=$(find "$VELKOR_DOCUMENTS_DIR" -name '_x*' | wc -l)
[ "$x" -ge 1 ] || { echo "FAIL: ../x made no file inside the profile folder"; exit 1; }
[ -e "$VELKOR_DOCUMENTS_DIR/../x.acc" ] && { echo "FAIL: a file outside the profile folder"; exit 1; }
run 6_fourth_start.txt
x=$(find "$VELKOR_DOCUMENTS_DIR" -name '_x*' | wc -l)
[ "$x" -eq 0 ] || { echo "FAIL: ../x's files remain"; exit 1; }
echo PASS
