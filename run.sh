#!/usr/bin/env bash
# Installs what is missing, builds the game, writes the sample data and opens the game at its
# menus (the new pilot screen on a first start). Arguments go to the game: `./run.sh -m TRACK_02`
# races on that track at once.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKOR_TESTS=OFF -DVELKOR_BENCH=OFF >/dev/null
cmake --build build/release
base=build/sample
build/release/tools/velkor-data "$base"
# The program runs from its base folder: with a command line it looks for its data beside
# itself, and it writes its logs there.
ln -f build/release/velkor "$base/velkor" 2>/dev/null || cp -f build/release/velkor "$base/velkor"
if [ -z "${DISPLAY:-}" ]; then
  echo "No display: starting the game under Xvfb."
  . scripts/xvfb.sh
  start_xvfb
  trap 'kill $XVFB_PID 2>/dev/null || true' EXIT
fi
cd "$base"
./velkor "$@"
