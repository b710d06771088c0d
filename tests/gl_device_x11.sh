#!/usr/bin/env bash
# The drawing-device tests on a real X server, where a GL context can be made (Mesa's llvmpipe runs
# without a GPU). Skipped (77) when no test display was started.
set -u
program=$1
[ -n "${DAZAR_TEST_DISPLAY:-}" ] || exit 77
export DISPLAY=$DAZAR_TEST_DISPLAY
export SDL_VIDEODRIVER=x11
# Xvfb offers only Mesa's software renderer, which the engine refuses as a device unless told otherwise.
export DAZAR_ALLOW_SOFTWARE_GL=1
# On a real display the GL driver's threads are still running at exit, where the leak checker's thread
# stop can crash now and then; the engine counts its own allocations (every test checks them),
# so the leak checker is left out here and the address checks stay on.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
exec "$program"
