#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz/fuzz_*.cpp) with clang into build/fuzz and runs
# each on its seed corpus (tests/fuzz/corpus/<name>, the name after "fuzz_").
# FUZZ_BUILD names another build folder configured with VELKOR_FUZZ=ON (./test.sh passes its
# build/test): the targets are built there instead, and the runs keep their files in
# FUZZ_BUILD/fuzz.
# The run is bounded as a whole: FUZZ_BUDGET seconds of wall time (default 120) on FUZZ_JOBS
# targets at once (default 2), divided evenly over however many targets there are (at least
# FUZZ_MIN_SECONDS each, default 5). FUZZ_SECONDS, when set, fixes the time per target instead.
# Exits non-zero when a target finds a crash, a leak or a sanitizer report; the input is kept
# in build/fuzz, or FUZZ_BUILD/fuzz (copy it into tests/fuzz/corpus/<name>/ as a regression input once mended).
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ not found, skipped"
  exit 0
fi
build=${FUZZ_BUILD:-build/fuzz}
if [ -n "${FUZZ_BUILD:-}" ]; then
  grep -qx "VELKOR_FUZZ:BOOL=ON" "$build/CMakeCache.txt" 2>/dev/null ||
    { echo "fuzz: $build is not configured with VELKOR_FUZZ=ON" >&2; exit 1; }
  out=$build/fuzz
else
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DVELKOR_FUZZ=ON -DVELKOR_SANITIZE=ON -DVELKOR_TESTS=OFF -DVELKOR_BENCH=OFF \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" >/dev/null
  out=$build
fi
mkdir -p "$out"
targets=$(cd tests/fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//')
# shellcheck disable=SC2086
cmake --build "$build" -j "$(nproc)" --target $targets

count=$(echo "$targets" | wc -w)
jobs=${FUZZ_JOBS:-2}
budget=${FUZZ_BUDGET:-120}
min=${FUZZ_MIN_SECONDS:-5}
seconds=${FUZZ_SECONDS:-$(( budget * jobs / count ))}
[ "$seconds" -lt "$min" ] && seconds=$min
echo "fuzz: $count targets, ${seconds}s each, $jobs at a time"

# The readers take files by path and log beside them: both go to a scratch folder.
export TMPDIR=$PWD/$out/tmp
mkdir -p "$TMPDIR"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
# The system libraries' own leaks (libvorbisfile on some damaged streams among them) are
# suppressed as in ./test.sh: a run from the desk reported them as ours.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp}

run_one() {
  local target=$1 kind=${1#fuzz_}
  local corpus=$out/corpus/$kind
  mkdir -p "$corpus"
  local seeds=()
  [ -d "tests/fuzz/corpus/$kind" ] && seeds+=("tests/fuzz/corpus/$kind")
  if "$build/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$out/$target-" "$corpus" "${seeds[@]}" >"$out/$target.log" 2>&1; then
    echo "fuzz: $target $(grep -E '^stat::number_of_executed_units' "$out/$target.log" | awk '{print $2}') runs"
  else
    echo "fuzz: $target failed; its log is $out/$target.log:"
    tail -n 40 "$out/$target.log"
    return 1
  fi
}

status=0
running=0
for target in $targets; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  run_one "$target" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
rm -rf "$TMPDIR"
exit $status
