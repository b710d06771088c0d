#!/usr/bin/env bash
# Programs of their own against the installed engine, built with find_package (DaZar::dazar) and with
# pkg-config (dazar), and run:
# - own_names defines SinCos, NextRandom, g_Screen and an all-inline struct Filter, names the engine has
#   inside: it links, and the program and the engine each use their own;
# - utf8_text has "é", "ü", "©" and "€" in its source: it compiles, its printf writes UTF-8 and its fopen
#   makes a file by its UTF-8 name; only dazar-cp932 brings the code page 932 options;
# - header_alone has common names of its own (enum EventType { KeyDown, KeyUp }, BlendAlpha, ScreenBack, Rect,
#   ...) beside dazar.h and refers to every function the header declares: it compiles and links, and counts
#   as many functions as the header has.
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
done

flags=$(pkg-config --cflags dazar)
! echo "$flags" | grep -q charset || fail "pkg-config --cflags dazar sets a character set: $flags"
flags=$(pkg-config --cflags dazar-cp932)
for want in -fexec-charset=CP932 -finput-charset=UTF-8 -DDAZAR_CP932_LITERALS=1 "-I$prefix"; do
  echo "$flags" | grep -q -- "$want" || fail "pkg-config --cflags dazar-cp932 lacks $want: $flags"
done
echo "own_names, utf8_text and header_alone built with find_package and pkg-config; each program and the engine keep their own names, the program's text stays UTF-8, all $functions of dazar.h link"
