#!/usr/bin/env bash
# Every example under examples/ (a folder with a CMakeLists.txt; its program is named after the folder) as a
# user builds it, and run:
# 1. against the installed engine with find_package, and with pkg-config through its Makefile when it has one;
# 2. as a subproject: one project adds the repository and every example with add_subdirectory, and builds the
#    engine, the archive tool DaZar::dzarc (the examples pack their data with it) and the examples, nothing
#    else (no game, other tools, tests, benchmarks or demo content, and no libmp3lame look-up);
#    The subproject builds the engine with its own flags, whatever this build's are: with
#    DAZAR_PACKAGE_SUBPROJECT=0 (the sanitizer build) it is left to the plain build's run;
# 3. every program built in 1 and 2 runs in a real X window on the test display, from the folder that holds
#    it and its data: it ends by itself with status 0, or, still running after 20 seconds, ends with status 0
#    at the desktop's close request. Those built with pkg-config run with no sound device at all (an audio
#    driver SDL does not have), which an example goes on without; the others with SDL's dummy audio.
#    Skipped (77) without a test display, after the builds.
# usage: examples.sh <source dir> <prefix> <cmake> <work dir>
set -euo pipefail
. "$(dirname "$0")/lib.sh"
against_install "$@"

examples=()
for dir in "$src"/examples/*/; do
  [ -f "$dir/CMakeLists.txt" ] && examples+=("$(basename "$dir")")
done
[ ${#examples[@]} -gt 0 ] || fail "no examples under $src/examples"
programs=()   # every program built, by its path
silent=()     # those run without a sound device

# 1
for name in "${examples[@]}"; do
  rm -rf "${work:?}/$name"
  mkdir "$work/$name"
  cp -r "$src/examples/$name" "$work/$name/src"
  cmake_project "$cmake" "$work/$name/src" "$work/$name/cmake" "$prefix"
  programs+=("$work/$name/cmake/$name")
  if [ -f "$work/$name/src/Makefile" ]; then
    quiet "$work/$name/make.log" "$name with pkg-config (make)" make -C "$work/$name/src" DZARC="$prefix/bin/dzarc"
    programs+=("$work/$name/src/$name")
    silent+=("$work/$name/src/$name")
  fi
done

# 2: the subproject's build folder is kept between runs, so a second run builds only what changed.
subproject="not as a subproject"
if [ "${DAZAR_PACKAGE_SUBPROJECT:-1}" = 1 ]; then
  parent="$work/subproject"
  mkdir -p "$parent/src"
  {
    echo "cmake_minimum_required(VERSION 3.25)"
    echo "project(Parent CXX)"
    echo "add_subdirectory(\"$src\" dazar)"
    for name in "${examples[@]}"; do echo "add_subdirectory(\"$src/examples/$name\" $name)"; done
  } >"$parent/src/CMakeLists.txt.new"
  cmp -s "$parent/src/CMakeLists.txt.new" "$parent/src/CMakeLists.txt" || mv "$parent/src/CMakeLists.txt.new" "$parent/src/CMakeLists.txt"
  rm -f "$parent/src/CMakeLists.txt.new"
  quiet "$parent/configure.log" "add_subdirectory configure" "$cmake" -S "$parent/src" -B "$parent/build" -G Ninja
  ! grep -q MP3LAME "$parent/build/CMakeCache.txt" || fail "add_subdirectory looked for libmp3lame"
  # Every command the parent's default build runs.
  ninja -C "$parent/build" -t commands all >"$parent/plan.txt"
  compiled=$(grep -o ' -c [^ ]*' "$parent/plan.txt" | sed 's/ -c //')
  example_sources=$(printf '%s|' "${examples[@]}")
  others=$(echo "$compiled" | grep -v -E "^$src/(engine|tools/dzarc|examples/(${example_sources%|}))/" |
           grep -v -x "$parent/build/dazar/dazar_public_functions.cpp" || true)
  [ -z "$others" ] || fail "add_subdirectory compiles more than the engine, dzarc and the examples: $(echo "$others" | head -5)"
  built=$(grep -o ' -o [^ ]*' "$parent/plan.txt" | sed 's/ -o //' | grep -v -E '\.(o|a)$' | sort | tr '\n' ' ')
  wanted=$( (echo dazar/dzarc; for name in "${examples[@]}"; do echo "$name/$name"; done) | sort | tr '\n' ' ')
  [ "$built" = "$wanted" ] || fail "add_subdirectory builds the programs $built, not $wanted"
  ! grep -q -E 'make_demo_content|demo/\.stamp' "$parent/plan.txt" || fail "add_subdirectory generates the demo content"
  quiet "$parent/build.log" "add_subdirectory build" "$cmake" --build "$parent/build"
  for name in "${examples[@]}"; do programs+=("$parent/build/$name/$name"); done
  subproject="add_subdirectory (the subproject compiled $(echo "$compiled" | wc -l) sources)"
fi

for program in "${programs[@]}"; do [ -x "$program" ] || fail "$program was not built"; done
echo "built ${examples[*]} with find_package, pkg-config and $subproject: ${#programs[@]} programs"

# 3
[ -n "${DAZAR_TEST_DISPLAY:-}" ] || { echo "not run: no test display"; exit 77; }
export DISPLAY=$DAZAR_TEST_DISPLAY SDL_VIDEODRIVER=x11
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"   # as in x11_smoke.sh: GL driver threads at exit
# run <program> <audio driver>: runs it in its folder (with a second-copy lock of its own); writes its end to
# <program>.end
run() {
  local program=$1 audio=$2 folder pid waited=0 rc how="by itself"
  folder=$(dirname "$program")
  rm -rf "$program.run"
  mkdir "$program.run"
  (cd "$folder" && SDL_AUDIODRIVER=$audio XDG_RUNTIME_DIR="$program.run" exec "$program" >"$program.out" 2>&1) &
  pid=$!
  while kill -0 $pid 2>/dev/null && [ $waited -lt 200 ]; do sleep 0.1; waited=$((waited + 1)); done
  if kill -0 $pid 2>/dev/null; then
    kill -TERM $pid
    how="at the close request"
    while kill -0 $pid 2>/dev/null && [ $waited -lt 300 ]; do sleep 0.1; waited=$((waited + 1)); done
    kill -0 $pid 2>/dev/null && { kill -KILL $pid; how="killed 10 seconds after the close request"; }
  fi
  wait $pid && rc=0 || rc=$?
  echo "$rc $how" >"$program.end"
}
for program in "${programs[@]}"; do
  if [[ " ${silent[*]} " == *" $program "* ]]; then run "$program" none & else run "$program" dummy & fi
done
wait
status=0
for program in "${programs[@]}"; do
  read -r rc how <"$program.end"
  if [ "$rc" != 0 ]; then
    echo "FAILED: $program ended $how with status $rc"
    tail -20 "$program.out"
    iconv -f CP932 -t UTF-8 "$(dirname "$program")/Log.txt" 2>/dev/null | tail -20
    status=1
  else
    echo "$program: ended $how with status 0"
  fi
done
exit $status
