#!/usr/bin/env bash
# examples/hello in a real X window: its ball (a PNG with alpha, from the archive) and its text are on the
# screen where they belong, and a close request from the desktop ends it with status 0 and a clean log.
# Skipped (77) when no test display was started.
set -u
program=$1
[ -n "${DAZAR_TEST_DISPLAY:-}" ] || exit 77
export DISPLAY=$DAZAR_TEST_DISPLAY
export SDL_VIDEODRIVER=x11
export SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"   # as in x11_smoke.sh: GL driver threads at exit
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$program" "$(dirname "$program")/data.dza" "$work/"
cd "$work"
export XDG_RUNTIME_DIR="$work"   # a second-copy lock of its own
./hello --still-after 20 >out.txt 2>err.txt &
pid=$!
for _ in $(seq 300); do grep -q '^still' out.txt && break; kill -0 $pid 2>/dev/null || break; sleep 0.1; done
read -r _ bx by < <(grep '^still' out.txt)
fail() { echo "$1"; cat err.txt; iconv -f CP932 -t UTF-8 Log.txt 2>/dev/null | tail -20; kill $pid 2>/dev/null; exit 1; }
[ -n "${bx:-}" ] || fail "the program never held still"
sleep 0.5
window=$(xdotool search --name '^DaZar hello$' | head -1)
[ -n "$window" ] || fail "no window named DaZar hello"
import -window "$window" shot.png || fail "no screenshot"
pixel() { convert shot.png -format "%[fx:int(255*p{$1,$2}.r)] %[fx:int(255*p{$1,$2}.g)] %[fx:int(255*p{$1,$2}.b)]" info:; }
brightest() { convert shot.png -crop "$1" +repage -colorspace gray -format '%[fx:int(255*maxima)]' info:; }
near() { # near r g b  want_r want_g want_b
  local d=$(( ($1-$4)*($1-$4) + ($2-$5)*($2-$5) + ($3-$6)*($3-$6) )); [ $d -le 300 ]; }
centre=$(pixel $((bx + 8)) $((by + 8)))
corner=$(pixel $((bx - 30)) $((by - 30)))
near $centre 255 150 20 || fail "ball centre is $centre, not orange"
near $corner 24 32 64 || fail "ball corner is $corner, not the background: alpha not applied"
latin=$(brightest 300x24+20+20)
japanese=$(brightest 180x26+20+52)
empty=$(brightest 300x20+320+120)
[ "$latin" -ge 200 ] || fail "no Latin text (brightest $latin)"
[ "$japanese" -ge 200 ] || fail "no Japanese text (brightest $japanese)"
[ "$empty" -le 80 ] || fail "text where there is none (brightest $empty)"
kill -TERM $pid   # the desktop's close request
wait $pid
rc=$?
[ $rc -eq 0 ] || fail "exit status $rc"
log=$(iconv -f CP932 -t UTF-8 Log.txt)
echo "$log" | grep -q "ソフトを終了する準備が整いました" || fail "no shutdown in the log"
echo "$log" | grep -q "Alloc num:0" || fail "engine allocations left at exit"
echo "ball at $bx,$by: centre $centre, corner $corner; text $latin/$japanese; closed with status 0"
