#!/usr/bin/env bash
# Programs of their own against the installed engine, built with find_package (DaZar::dazar) and with
# pkg-config (dazar), and run:
# - own_names defines SinCos, NextRandom, g_Screen and an all-inline struct Filter, names the engine has
#   inside: it links, and the program and the engine each use their own;
# - utf8_text has "é", "ü", "©" and "€" in its source: it compiles, its printf writes UTF-8 and its fopen
#   makes a file by its UTF-8 name; only dazar-cp932 brings the code page 932 options;
# - header_alone has common names of its own (enum EventType { KeyDown, KeyUp }, BlendAlpha, ScreenBack, Rect,
#   ...) beside dazar.h and refers to every function the header declares: it compiles and links, and counts
#   as many functions as the header has; it also fails to compile under a feature macro (a POSIX level);
# - plugin is a shared object with the engine linked into it: load_plugin opens it (dlopen) and calls it;
# - the compile flags are dazar.h's include folder alone (and dazar-cp932's character set options).
# usage: consumers.sh <source dir> <prefix> <cmake> <work dir>
set -euo pipefail
. "$(dirname "$0")/lib.sh"
against_install "$@"
rm -rf "${work:?}"/*

cmake_project "$cmake" "$src/tests/package/consumer" "$work/cmake" "$prefix"
mkdir "$work/pkg-config"
for name in own_names utf8_text header_alone; do
  # shellcheck disable=SC2046
  quiet "$work/$name.pkg-config.log" "$name with pkg-config" \
      "${CXX:-c++}" -o "$work/pkg-config/$name" "$src/tests/package/consumer/$name.cpp" $(pkg-config --cflags --libs dazar)
done

# shellcheck disable=SC2046
quiet "$work/plugin.pkg-config.log" "plugin with pkg-config" \
    "${CXX:-c++}" -shared -fPIC -Wl,--no-undefined -o "$work/pkg-config/plugin.so" \
    "$src/tests/package/consumer/plugin.cpp" $(pkg-config --cflags --libs dazar)
# shellcheck disable=SC2046
quiet "$work/load_plugin.pkg-config.log" "load_plugin with pkg-config" \
    "${CXX:-c++}" -o "$work/pkg-config/load_plugin" "$src/tests/package/consumer/load_plugin.cpp" -ldl \
    $(pkg-config --libs dazar | grep -o -- '-fsanitize=[^ ]*' || true)

functions="$(declared_functions "$src/include/dazar.h" | wc -l) functions"
for way in cmake pkg-config; do
  out=$("$work/$way/header_alone") || fail "header_alone ($way): $out"
  [ "$out" = "$functions" ] || fail "header_alone ($way) refers to $out, dazar.h declares $functions"
  out=$("$work/$way/own_names") || fail "own_names ($way): $out"
  [ "$out" = "own names: ok" ] || fail "own_names ($way): $out"
  mkdir "$work/$way/run"
  out=$(cd "$work/$way/run" && "$work/$way/utf8_text") || fail "utf8_text ($way) failed"
  [ "$out" = "café über © 2024 5 € こんにちは" ] || fail "utf8_text ($way) printed $(echo "$out" | od -c | head -3)"
  [ -f "$work/$way/run/日本語.txt" ] || fail "utf8_text ($way) made $(ls "$work/$way/run"), not 日本語.txt"
  plugin=$(ls "$work/$way/"*plugin.so)
  out=$("$work/$way/load_plugin" "$plugin") || fail "load_plugin ($way): $out"
  [ "$out" = "plugin: 320x200x16" ] || fail "load_plugin ($way): $out"
done

# The compile flags: the include folder, and for dazar-cp932 its character set options, nothing else.
# sorted: the flags, one a line, sorted, an include folder by its real path
sorted() {
  local flag
  for flag in $(cat); do
    if [[ "$flag" == -I* ]]; then echo "-I$(realpath "${flag#-I}")"; else echo "$flag"; fi
  done | sort | tr '\n' ' '
}
flags=$(pkg-config --cflags dazar | sorted)
[ "$flags" = "-I$prefix/include " ] || fail "pkg-config --cflags dazar gives $flags"
flags=$(pkg-config --cflags dazar-cp932 | sorted)
want=$(echo "-I$prefix/include -fexec-charset=CP932 -finput-charset=UTF-8 -DDAZAR_CP932_LITERALS=1" | sorted)
[ "$flags" = "$want" ] || fail "pkg-config --cflags dazar-cp932 gives $flags, not $want"
# DaZar::dazar's include folders in the find_package build: the install's alone.
folders=$(ninja -C "$work/cmake" -t commands header_alone | grep -- ' -c .*header_alone\.cpp' |
          grep -oE -- '(-I ?|-isystem )[^ ]+' | sed -E 's/^(-I ?|-isystem )//' | sort -u)
[ "$folders" = "$prefix/include" ] || fail "DaZar::dazar gives the include folders $(echo $folders)"
# Every flag a static link of the libraries the engine calls needs is in pkg-config --static.
static=" $(pkg-config --static --libs dazar) "
for flag in $(pkg-config --static --libs sdl2 fluidsynth libavformat); do
  [[ "$static" == *" $flag "* ]] || fail "pkg-config --static --libs dazar lacks $flag"
done

echo "own_names, utf8_text, header_alone and plugin built with find_package and pkg-config; each program and the engine keep their own names, the program's text stays UTF-8, all $functions of dazar.h link, the engine works inside a shared object, and a program gets only dazar.h's include folder"
