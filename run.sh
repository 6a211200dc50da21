#!/usr/bin/env bash
# Installs what is missing, builds the game, writes the sample data and starts the game.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKOR_TESTS=OFF -DVELKOR_BENCH=OFF >/dev/null
cmake --build build/release
base=build/sample
if [ -x build/release/tools/velkor-data ]; then
  build/release/tools/velkor-data "$base"
else
  mkdir -p "$base/Data/CONFIG"
fi
if [ -z "${DISPLAY:-}" ]; then
  echo "No display: starting the game under Xvfb."
  . scripts/xvfb.sh
  start_xvfb
  trap 'kill $XVFB_PID 2>/dev/null || true' EXIT
fi
cd "$base"
exec_status=0
"$OLDPWD/build/release/velkor" "$@" || exec_status=$?
exit $exec_status
