#!/usr/bin/env bash
# The engine as other programs take it, from folders outside the repository:
# 1. an install tree made from this build (cmake --install) holds the library, dazar.h, dzarc, DaZarConfig.cmake
#    with its version file, and dazar.pc;
# 2. examples/hello, copied to a fresh folder, builds against it with find_package(DaZar);
# 3. the same copy builds with pkg-config (its Makefile);
# 4. a project that adds the repository with add_subdirectory gets the engine and nothing else (no game, tools,
#    tests, benchmarks or demo content, and no libmp3lame look-up).
# usage: consumers.sh <source dir> <build dir> <cmake>
set -euo pipefail
src=$1
build=$2
cmake=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

# 1
"$cmake" --install "$build" --prefix "$work/prefix" >"$work/install.log" || { cat "$work/install.log"; fail "install"; }
for f in include/dazar.h include/dazar_types.h bin/dzarc lib/libdazar.a lib/cmake/DaZar/DaZarConfig.cmake \
         lib/cmake/DaZar/DaZarConfigVersion.cmake lib/cmake/DaZar/DaZarTargets.cmake lib/pkgconfig/dazar.pc; do
  [ -e "$work/prefix/$f" ] || fail "the install tree has no $f"
done
[ -z "$(ls "$work/prefix/include" | grep -v '^dazar')" ] || fail "headers other than the public ones were installed"

# 2
cp -r "$src/examples/hello" "$work/hello"
"$cmake" -S "$work/hello" -B "$work/hello-cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$work/prefix" >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; fail "find_package configure"; }
"$cmake" --build "$work/hello-cmake" >"$work/cmake-build.log" 2>&1 || { cat "$work/cmake-build.log"; fail "find_package build"; }
[ -x "$work/hello-cmake/hello" ] && [ -s "$work/hello-cmake/data.dza" ] || fail "find_package: no hello or data.dza"
"$work/prefix/bin/dzarc" list "$work/hello-cmake/data.dza" --key hello-key | grep -q sprite.png || fail "data.dza lacks sprite.png"

# 3
export PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig"
pkg-config --exists dazar || fail "pkg-config does not find dazar"
(cd "$work/hello" && make DZARC="$work/prefix/bin/dzarc" >"$work/make.log" 2>&1) || { cat "$work/make.log"; fail "pkg-config build"; }
[ -x "$work/hello/hello" ] && [ -s "$work/hello/data.dza" ] || fail "pkg-config: no hello or data.dza"

# 4
mkdir "$work/parent"
cat >"$work/parent/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(Parent CXX)
add_subdirectory("$src" dazar)
add_executable(hello "$src/examples/hello/main.cpp")
target_link_libraries(hello PRIVATE DaZar::dazar)
CMAKE
"$cmake" -S "$work/parent" -B "$work/parent-build" -G Ninja >"$work/parent.log" 2>&1 || { cat "$work/parent.log"; fail "add_subdirectory configure"; }
! grep -q MP3LAME "$work/parent-build/CMakeCache.txt" || fail "add_subdirectory looked for libmp3lame"
# Every command the parent's default build would run (nothing is built here).
ninja -C "$work/parent-build" -t commands all >"$work/plan.txt"
compiled=$(grep -o ' -c [^ ]*' "$work/plan.txt" | sed 's/ -c //')
[ -n "$compiled" ] || fail "add_subdirectory builds nothing"
others=$(echo "$compiled" | grep -v -E "^$src/engine/|^$src/examples/hello/main.cpp\$" || true)
[ -z "$others" ] || fail "add_subdirectory compiles more than the engine: $(echo "$others" | head -5)"
programs=$(grep -o ' -o [^ ]*' "$work/plan.txt" | sed 's/ -o //' | grep -v -E '\.(o|a)$' || true)
[ "$programs" = "hello" ] || fail "add_subdirectory builds programs beside the consumer's: $programs"
! grep -q -E 'make_demo_content|demo/\.stamp' "$work/plan.txt" || fail "add_subdirectory generates the demo content"
echo "install tree complete; hello built with find_package and with pkg-config; add_subdirectory builds $(echo "$compiled" | wc -l) objects, all the engine's and hello's"
