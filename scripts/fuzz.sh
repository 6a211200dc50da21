#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz/fuzz_*.cpp) with clang into build/fuzz and runs
# each for a bounded time on its seed corpus (tests/fuzz/corpus/<name>, the name after
# "fuzz_"). FUZZ_SECONDS sets the time per target (default 20). Exits non-zero when a
# target finds a crash, a leak or a sanitizer report; the input is kept in build/fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ not found, skipped"
  exit 0
fi
seconds=${FUZZ_SECONDS:-20}
out=build/fuzz
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVELKOR_FUZZ=ON -DVELKOR_SANITIZE=ON -DVELKOR_TESTS=OFF -DVELKOR_BENCH=OFF \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" >/dev/null
targets=$(cd tests/fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//')
# shellcheck disable=SC2086
cmake --build "$out" -j "$(nproc)" --target $targets

# The readers take files by path and log beside them: both go to a scratch folder.
export TMPDIR=$PWD/$out/tmp
mkdir -p "$TMPDIR"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
status=0
for target in $targets; do
  kind=${target#fuzz_}
  corpus=$out/corpus/$kind
  mkdir -p "$corpus"
  seeds=()
  [ -d "tests/fuzz/corpus/$kind" ] && seeds+=("tests/fuzz/corpus/$kind")
  echo "fuzz: $target for ${seconds}s"
  if ! "$out/$target" -max_total_time="$seconds" -max_len=8192 -timeout=20 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$out/$target-" "$corpus" "${seeds[@]}" >"$out/$target.log" 2>&1; then
    echo "fuzz: $target failed; its log is $out/$target.log:"
    tail -n 40 "$out/$target.log"
    status=1
  else
    grep -E '^stat::number_of_executed_units' "$out/$target.log" || true
  fi
done
rm -rf "$TMPDIR"
exit $status
