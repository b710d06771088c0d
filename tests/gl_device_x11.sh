#!/usr/bin/env bash
# The drawing-device tests on a real X server, where a GL context can be made (Mesa's llvmpipe runs
# without a GPU). Skipped (77) when no test display was started.
set -u
program=$1
[ -n "${DAZAR_TEST_DISPLAY:-}" ] || exit 77
export DISPLAY=$DAZAR_TEST_DISPLAY
export SDL_VIDEODRIVER=x11
exec "$program"
