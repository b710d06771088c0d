#!/usr/bin/env bash
# Builds every test twice, plain and with AddressSanitizer + UndefinedBehaviorSanitizer, and runs them
# all with ctest. Tests that need a real X window run under an Xvfb server started here.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh

# Each build does no more work than its tests need (a machine of 2 cores builds and runs the whole well inside
# CI's 90 minutes). Debug information is line tables (-g1: the files and lines of a backtrace or a sanitizer's
# report; full -g costs about a third more compile and link time).
# - plain: the engine, game and tools optimised as the program ships (-O2), the test programs' own code at -O1;
# - sanitizers: -O1 throughout, as sanitizer builds usually are (half the compile time of -O2); no benchmarks;
#   the demo content is the plain build's (the same files), not generated again.
tools/build.sh build/ci -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DDAZAR_TEST_COMPILE_OPTIONS=-O1
tools/build.sh build/ci-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDAZAR_SANITIZE=ON -DDAZAR_BENCH=OFF \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DDAZAR_DEMO_CONTENT_FROM="$PWD/build/ci/demo"

# A private X server for the window tests.
display=""
for n in $(seq 90 130); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
export DAZAR_TEST_DISPLAY="$display"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
(cd build/ci && ctest --output-on-failure -j"$(nproc)" --timeout 600) || status=1
(cd build/ci-asan && ctest --output-on-failure -j"$(nproc)" --timeout 900) || status=1
exit $status
