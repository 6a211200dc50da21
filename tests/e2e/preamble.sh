# Sourced first by every end-to-end script: the folders, the display, the work and home folders,
# the time limits and the picture probe, one way for all of them.
# After it: $src (the sources), $bin (the build folder), $e2e (this folder), ALSOFT_DRIVERS=null
# unless set, `check_texts` (texts.sh), `fail` and the helpers below.
set -uo pipefail
e2e=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
src=${VELKOR_SOURCE_DIR:-$(cd "$e2e/../.." && pwd)}
bin=${VELKOR_BINARY_DIR:?VELKOR_BINARY_DIR must name the build folder}
export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}
. "$e2e/texts.sh"

# Prints the reason, and for a script that ran the game in a base folder `$base`, the ends of
# the game's logs there, then the ends of the files a script names in `fail_logs` (an array).
# A script's own `fail` (defined after this) replaces this one.
fail_logs=()
fail() {
  echo "FAIL: $*"
  local f
  if [ -n "${base:-}" ]; then
    for f in error.log debug.log stderr.log; do [ -s "$base/$f" ] && { echo "--- $f"; tail -20 "$base/$f"; }; done
  fi
  for f in "${fail_logs[@]}"; do [ -s "$f" ] && { echo "--- $f"; tail -20 "$f"; }; done
  exit 1
}

# Skips the script (77) without a display.
need_display() {
  [ -n "${DISPLAY:-}" ] || { echo "SKIP: no display"; exit 77; }
}

# Fails the script when one of the programs is not built.
need_programs() {
  local p
  for p in "$@"; do [ -x "$p" ] || { echo "FAIL: $p not built"; exit 1; }; done
}

# $work: a fresh folder below the build folder, removed at exit (a script that starts servers
# sets its own trap, which removes it too); VELKOR_E2E_KEEP=1 keeps it to look at the pictures.
e2e_work() {
  work=$(mktemp -d "$bin/e2e_$1.XXXXXX")
  if [ -n "${VELKOR_E2E_KEEP:-}" ]; then echo "work folder kept: $work"; return; fi
  trap 'rm -rf "$work"' EXIT
}

# The user folders of the programs below DIR, exported, so no run touches a real home folder:
# HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, VELKOR_DOCUMENTS_DIR (DIR/Documents),
# VELKOR_SHARED_DOCUMENTS_DIR (DIR/Shared), VELKOR_PROGRAMS_DIR (DIR/programs).
e2e_home() {
  local dir=$1
  export HOME=$dir XDG_CONFIG_HOME=$dir/config XDG_DATA_HOME=$dir/data
  export VELKOR_DOCUMENTS_DIR=$dir/Documents VELKOR_SHARED_DOCUMENTS_DIR=$dir/Shared
  export VELKOR_PROGRAMS_DIR=$dir/programs
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$VELKOR_DOCUMENTS_DIR" \
    "$VELKOR_SHARED_DOCUMENTS_DIR" "$VELKOR_PROGRAMS_DIR"
}

# The sample base folder written into DIR; with a program, the program put beside it (a hard
# link or a copy, not a symbolic link: the program's own folder is its base folder). Under CTest
# it is a copy of the folder the run's fixture wrote once (VELKOR_SAMPLE_BASE,
# sample_base_cache.sh); a script started by hand writes its own.
sample_base() {
  local dir=$1 program=${2:-}
  if [ -n "${VELKOR_SAMPLE_BASE:-}" ] && [ -s "$VELKOR_SAMPLE_BASE/Data/VelkorDB.dat" ]; then
    mkdir -p "$dir" && cp -a "$VELKOR_SAMPLE_BASE/." "$dir/" || fail "copy the sample base folder"
  else
    "$bin/tools/velkor-data" "$dir" >/dev/null || fail "velkor-data failed"
  fi
  if [ -n "$program" ]; then
    ln "$program" "$dir/$(basename "$program")" 2>/dev/null || cp "$program" "$dir/$(basename "$program")" ||
      fail "copy the program"
  fi
}

# Runs velkor-race (the script's $race) on $work/base: stdout in $out, the exit code in $rc,
# stderr in $work/err.txt.
race_run() {
  out=$("$race" --base "$work/base" "$@" 2>"$work/err.txt")
  rc=$?
}

# A time limit of N seconds as this run takes it: N x VELKOR_E2E_TIME_SCALE (default 1; a slower
# machine or build raises it). Every limit of a script is written `timeout "$(time_limit N)"`.
time_limit() {
  echo $(($1 * ${VELKOR_E2E_TIME_SCALE:-1}))
}

# The picture probe: `pixels FILE CHECK...` (bmppixels.py; `colour X Y RRGGBB [TOL]` is the
# pixel check, tolerance 2 unless given).
pixels() {
  python3 "$e2e/bmppixels.py" "$@"
}
