#!/usr/bin/env bash
# The engine installed from this build, as the other package tests take it (ctest fixture): the install tree
# holds the library, dazar.h, dzarc, DaZarConfig.cmake with its version file, dazar.pc and dazar-cp932.pc;
# and libdazar.a shows a program nothing but the functions of dazar.h: its global definitions are exactly
# the functions the header declares, every engine global, inner function, class, vtable and typeinfo local; it
# names no file by its path on the build machine.
# usage: install.sh <source dir> <build dir> <cmake> <prefix>
set -euo pipefail
src=$1
build=$2
cmake=$3
prefix=$4
. "$(dirname "$0")/lib.sh"

rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
quiet "$prefix.install.log" "install" "$cmake" --install "$build" --prefix "$prefix"
for f in include/dazar.h include/dazar_types.h bin/dzarc lib/libdazar.a lib/cmake/DaZar/DaZarConfig.cmake \
         lib/cmake/DaZar/DaZarConfigVersion.cmake lib/cmake/DaZar/DaZarTargets.cmake lib/pkgconfig/dazar.pc \
         lib/pkgconfig/dazar-cp932.pc; do
  [ -e "$prefix/$f" ] || fail "the install tree has no $f"
done
[ -z "$(ls "$prefix/include" | grep -v '^dazar')" ] || fail "headers other than the public ones were installed"

# The functions dazar.h declares against the library's global definitions, demangled to their names.
library="$prefix/lib/libdazar.a"
declared=$(declared_functions "$src/include/dazar.h")
globals=$(nm -P --defined-only --extern-only "$library" | grep -v ':$' | cut -d' ' -f1)
names=$(echo "$globals" | c++filt | sed 's/(.*//' | sort)
[ "$(echo "$names" | sort -u)" = "$declared" ] ||
  fail "libdazar.a's global definitions are not dazar.h's functions: $(diff <(echo "$declared") <(echo "$names") | grep '^[<>]' | head -10 | tr '\n' ' ')"
[ "$(echo "$names" | wc -l)" = "$(echo "$declared" | wc -l)" ] || fail "a function of dazar.h is defined twice"
members=$(ar t "$library" | wc -l)
[ "$members" = 1 ] || fail "libdazar.a holds $members objects, not one"
# No path of the machine that built it (the source and build folders) in the library; but a sanitizer build's
# (DAZAR_SANITIZED=1), whose reports name the source files by the paths the compiler was given.
paths=$(strings -a "$library" | grep -F -e "$src" -e "$build" | sort -u || true)
if [ "${DAZAR_SANITIZED:-0}" = 1 ]; then
  paths=""
fi
[ -z "$paths" ] || fail "libdazar.a holds $(echo "$paths" | wc -l) paths of the build machine: $(echo "$paths" | head -3 | tr '\n' ' ')"
locals=$(nm -P --defined-only "$library" | grep -v ':$' | grep -c ' [a-z] ' || true)
echo "installed in $prefix; libdazar.a: $(echo "$names" | wc -l) global definitions (the functions of dazar.h), $locals local"
