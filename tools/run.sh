#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program in a window. Without a desktop (no DISPLAY)
# it starts a private Xvfb server so the program still runs in a real X window.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh build/release -DCMAKE_BUILD_TYPE=Release -DDAZAR_TESTS=OFF -DDAZAR_BENCH=OFF
if [ -z "${DISPLAY:-}" ]; then
  echo "no DISPLAY: running on a private Xvfb server :99"
  Xvfb :99 -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
  sleep 1
  export DISPLAY=:99
fi
# The game runs in the generated demo content's folder, from its archives (its save file lands there too).
cd build/release/demo/packed
# Not exec: the private X server is stopped by the trap when the game ends.
../../mirevale "$@"
