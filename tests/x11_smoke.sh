#!/usr/bin/env bash
# The engine's window on a real X server: it opens, shows, and a desktop close request ends the program
# with exit status 0 after logging its shutdown. Skipped (77) when no test display was started.
set -u
program=$1
[ -n "${DAZAR_TEST_DISPLAY:-}" ] || exit 77
export DISPLAY=$DAZAR_TEST_DISPLAY
export SDL_VIDEODRIVER=x11
# On a real display the GL driver's threads are still running at exit, where the leak checker's thread
# stop can crash now and then; the engine counts its own allocations (checked below and by the tests),
# so the leak checker is left out here and the address checks stay on.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
work=$(mktemp -d)
cd "$work"
# The second-copy lock lives in the runtime directory: a private one, so a game running elsewhere does not count.
export XDG_RUNTIME_DIR="$work"
"$program" &
pid=$!
found=""
for _ in $(seq 100); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"Mirevale 1.0"'; then found=1; break; fi
  sleep 0.1
done
sleep 0.5
# Xvfb offers only a software GL renderer: the engine draws on its software path and loads no GL driver.
gl_driver=$(grep -E 'dri/|llvmpipe|libGLX_mesa' /proc/$pid/maps 2>/dev/null | awk '{print $6}' | sort -u)
kill -TERM $pid   # the desktop's close request
wait $pid
rc=$?
log=$(iconv -f CP932 -t UTF-8 Log.txt 2>/dev/null)
rm -rf "$work"
[ -n "$found" ] || { echo "window never appeared"; exit 1; }
[ $rc -eq 0 ] || { echo "exit status $rc"; echo "$log"; exit 1; }
[ -z "${DAZAR_ALLOW_SOFTWARE_GL:-}" ] && [ -n "$gl_driver" ] && { echo "GL driver loaded: $gl_driver"; exit 1; }
echo "$log" | grep -q "ウインドウを閉じようとしています" || { echo "no close in the log"; echo "$log"; exit 1; }
echo "$log" | grep -q "ソフトを終了する準備が整いました" || { echo "no shutdown in the log"; exit 1; }
echo "$log" | grep -q "Alloc num:0" || { echo "engine allocations left at exit"; echo "$log" | tail -5; exit 1; }
echo "window shown, closed by the desktop, exit 0"
