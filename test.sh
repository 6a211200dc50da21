#!/usr/bin/env bash
# Installs what is missing, builds with sanitizers and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
# Each room includes only the rooms below it (HACKING.md, "Rooms").
python3 scripts/check_layers.py
# No step is left as a comment unless HACKING.md's "Waiting" list names it.
python3 scripts/check_waiting.py
jobs=$(nproc)
# Each step prints its wall and CPU seconds (user + sys of what it ran), so a slow run shows
# where its time went. `times` counts this shell's children, so it runs here, not in $(...).
cpu_seconds() {
  awk 'NR == 2 { split($1, u, "m"); split($2, s, "m"); printf "%.1f", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$times_file"
}
# A step's status is its own: `set -e` does not act inside a subshell whose status is tested.
phase() {
  local name=$1 wall=$SECONDS cpu rc=0
  shift
  times >"$times_file"
  cpu=$(cpu_seconds)
  "$@" || rc=$?
  times >"$times_file"
  echo "test.sh: $name took $((SECONDS - wall)) s, $(awk -v a="$cpu" -v b="$(cpu_seconds)" 'BEGIN { printf "%.0f", b - a }') CPU s"
  return "$rc"
}
times_file=$(mktemp)
tests_times_file=$(mktemp)
trap 'rm -f "$times_file" "$tests_times_file"' EXIT
# One sanitizer build serves the tests and, with clang, the fuzz programs: the libraries carry
# libFuzzer's coverage (VELKOR_FUZZ). A folder configured with the other compiler starts again.
fuzz=OFF
compilers=()
if command -v clang++ >/dev/null 2>&1; then
  fuzz=ON
  compilers=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
fi
if [ -f build/test/CMakeCache.txt ] && ! grep -qx "VELKOR_FUZZ:BOOL=$fuzz" build/test/CMakeCache.txt; then
  rm -rf build/test/CMakeCache.txt build/test/CMakeFiles
fi
# CI (or VELKOR_RELEASE=ON) builds two trees: this sanitizer build and, below, the Release
# build players get. Both then build in unity batches of 16 files, which halves a cold build
# but breaks whenever two files of one batch share a local name (HACKING.md, "Building and CI"); desks
# build file by file. VELKOR_UNITY and VELKOR_RELEASE choose by hand.
if [ -n "${CI:-}" ]; then release=${VELKOR_RELEASE:-ON}; else release=${VELKOR_RELEASE:-OFF}; fi
unity=${VELKOR_UNITY:-$release}
# The benchmarks are built here only to check their warnings (they measure in a Release build):
# at -O0 they cost clang less than gcc's Release tree at -Og (51 CPU seconds against 72).
# A warning fails the build (VELKOR_WERROR): a warning left standing hides the next real fault.
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELKOR_SANITIZE=ON -DVELKOR_WERROR=ON "${compilers[@]}" \
  -DVELKOR_FUZZ=$fuzz -DVELKOR_BENCH=ON -DVELKOR_BENCH_OPT=-O0 -DCMAKE_UNITY_BUILD="$unity" -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" >/dev/null
phase "build/test" cmake --build build/test -j "$jobs"
python3 scripts/check_layers.py --archives build/test

. scripts/xvfb.sh
if [ -z "${DISPLAY:-}" ] || [ -n "${CI:-}" ]; then
  start_xvfb
  trap 'kill $XVFB_PID 2>/dev/null || true; rm -f "$times_file" "$tests_times_file"' EXIT
fi
# The tests' environment, set in the subshell that runs them: a build keeps the real HOME, where
# ccache keeps its cache.
test_env() {
  export ALSOFT_DRIVERS=null
  export LIBGL_ALWAYS_SOFTWARE=1
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp
  # llvmpipe starts a rasteriser thread per core in every drawing process, and ctest runs as
  # many processes as there are cores: their threads fought over the cores, a quarter of the CPU
  # going to the kernel. Each process draws on its own thread instead (the pictures are the same).
  export LP_NUM_THREADS=${LP_NUM_THREADS:-0}
  export XDG_CONFIG_HOME=$PWD/build/test/home/config XDG_DATA_HOME=$PWD/build/test/home/data
  export HOME=$PWD/build/test/home
  mkdir -p "$HOME"
}

# The Release build as players get it, with gcc when installed, warnings as errors: gcc's
# warnings fail the run as clang's do. It runs only the drawn walks, which take twice the CPU
# under the sanitizers, and the scripts of many whole races marked "release" (tests/CMakeLists.txt),
# so it builds the programs and tools but no test program: every unit suite and every other
# script runs once, in the sanitizer build, with the display.
if [ "$release" = ON ]; then
  release_compilers=()
  if command -v g++ >/dev/null 2>&1; then
    release_compilers=(-DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++)
  fi
  cmake -S . -B build/release-test -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKOR_WERROR=ON "${release_compilers[@]}" \
    -DVELKOR_UNIT_TESTS=OFF -DVELKOR_BENCH=OFF -DCMAKE_UNITY_BUILD="$unity" -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 >/dev/null
  # The sanitizer tree's tests run beside the Release build and its walks: they leave the cores
  # idle half their time (real-time network sessions, program starts, exit leak scans), which
  # the others fill. Each step counts its CPU in a subshell of its own (`times` of the shell
  # would take in the other once it ended); the sanitizer tree's output follows the Release
  # tree's, and a failed Release step still waits for it.
  log=build/test/ctest-output.txt
  (times_file=$tests_times_file; test_env
   phase "tests in build/test" ctest --test-dir build/test -j "$jobs" --output-on-failure --timeout 600 -LE 'drawn|release') \
    >"$log" 2>&1 &
  tests_pid=$!
  release_rc=0
  (phase "build/release-test" cmake --build build/release-test -j "$jobs" &&
   test_env && phase "tests in build/release-test" ctest --test-dir build/release-test -j "$jobs" --output-on-failure \
     --timeout 600 -L 'drawn|release') || release_rc=$?
  tests_rc=0
  wait "$tests_pid" || tests_rc=$?
  cat "$log"
  [ "$release_rc" -eq 0 ] || exit "$release_rc"
  [ "$tests_rc" -eq 0 ] || exit "$tests_rc"
else
  (test_env; phase "tests" ctest --test-dir build/test -j "$jobs" --output-on-failure --timeout 600)
fi

# A short bounded fuzzing run of the file readers, built above, when clang is there. CI bounds
# it to a minute on its two cores, a few seconds a target past its seeds, every seed still run
# (docs/testing.md); a desk keeps scripts/fuzz.sh's own budget. FUZZ_* set by hand win.
if [ "$fuzz" = ON ]; then
  if [ -n "${CI:-}" ]; then
    export FUZZ_BUDGET=${FUZZ_BUDGET:-60} FUZZ_MIN_SECONDS=${FUZZ_MIN_SECONDS:-2}
  fi
  export FUZZ_BUILD=build/test
  (test_env; phase "fuzz run" ./scripts/fuzz.sh)
fi
