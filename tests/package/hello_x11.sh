#!/usr/bin/env bash
# examples/hello in a real X window: its ball (a PNG with alpha, from the archive) and its text are on the
# screen where they belong, its Japanese line shows the glyphs of its text (the engine's own drawing of the
# same text, converted here, in the same place and font is the reference), and a close request from the
# desktop ends it with status 0 and a clean log. Skipped (77) when no test display was started.
# usage: hello_x11.sh <hello> <text_reference>
set -u
program=$1
reference=$2
japanese_text="こんにちは、世界"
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
pid=""
fail() { echo "$1"; cat err.txt; iconv -f CP932 -t UTF-8 Log.txt 2>/dev/null | tail -20; [ -n "$pid" ] && kill $pid 2>/dev/null; exit 1; }

# shot <title> <file>: a screenshot of the window of that title
shot() {
  local window
  window=$(xdotool search --name "^$1\$" | head -1)
  [ -n "$window" ] || fail "no window named $1"
  import -window "$window" "$2" || fail "no screenshot of $1"
}

./hello --still-after 20 >out.txt 2>err.txt &
pid=$!
for _ in $(seq 300); do grep -q '^still' out.txt && break; kill -0 $pid 2>/dev/null || break; sleep 0.1; done
read -r _ bx by < <(grep '^still' out.txt)
[ -n "${bx:-}" ] || fail "the program never held still"
sleep 0.5
shot "DaZar hello" shot.png
pixel() { convert "$1" -format "%[fx:int(255*p{$2,$3}.r)] %[fx:int(255*p{$2,$3}.g)] %[fx:int(255*p{$2,$3}.b)]" info:; }
brightest() { convert shot.png -crop "$1" +repage -colorspace gray -format '%[fx:int(255*maxima)]' info:; }
near() { # near r g b  want_r want_g want_b
  local d=$(( ($1-$4)*($1-$4) + ($2-$5)*($2-$5) + ($3-$6)*($3-$6) )); [ $d -le 300 ]; }
centre=$(pixel shot.png $((bx + 8)) $((by + 8)))
corner=$(pixel shot.png $((bx - 30)) $((by - 30)))
near $centre 255 150 20 || fail "ball centre is $centre, not orange"
near $corner 24 32 64 || fail "ball corner is $corner, not the background: alpha not applied"
latin=$(brightest 300x24+20+20)
empty=$(brightest 300x20+320+120)
[ "$latin" -ge 200 ] || fail "no Latin text (brightest $latin)"
[ "$empty" -le 80 ] || fail "text where there is none (brightest $empty)"
kill -TERM $pid   # the desktop's close request
wait $pid
rc=$?
pid=""
[ $rc -eq 0 ] || fail "exit status $rc"
log=$(iconv -f CP932 -t UTF-8 Log.txt)
echo "$log" | grep -q "ソフトを終了する準備が整いました" || fail "no shutdown in the log"
echo "$log" | grep -q "Alloc num:0" || fail "engine allocations left at exit"

# The Japanese line against the reference on the same background: the same pixels, or the text was not the
# program's text in the engine's character set (mis-encoded text draws other glyphs, or none).
"$reference" 20 52 20 $(pixel shot.png 5 5) "$japanese_text" >ref-out.txt 2>err.txt &
pid=$!
for _ in $(seq 300); do grep -q '^ready' ref-out.txt && break; kill -0 $pid 2>/dev/null || break; sleep 0.1; done
grep -q '^ready' ref-out.txt || fail "the text reference never drew"
shot "DaZar text reference" reference.png
kill -TERM $pid
wait $pid
pid=""
line=320x28+16+50
convert shot.png -crop $line +repage hello-line.png
convert reference.png -crop $line +repage reference-line.png
inked=$(convert reference-line.png -colorspace gray -threshold 50% -format '%[fx:int(mean*w*h)]' info:)
[ "$inked" -ge 100 ] || fail "the reference drew no text ($inked bright pixels)"
differing=$(compare -metric AE -fuzz 3% hello-line.png reference-line.png null: 2>&1)
[ "$differing" = 0 ] || fail "the Japanese line is not the glyphs of $japanese_text: $differing of its pixels differ from the engine's own drawing"
echo "ball at $bx,$by: centre $centre, corner $corner; Latin text $latin; Japanese line as drawn from $japanese_text ($inked text pixels); closed with status 0"
