# Helpers of the package tests (sourced): failing with a message, quiet commands that show their output only
# when they fail, the arguments of a test of the installed engine, a CMake project built against it, and the
# functions dazar.h declares.
fail() { echo "FAILED: $*"; exit 1; }

# declared_functions <dazar.h>: the names of the functions it declares, sorted, one a line (a line starting
# with a return type and a capitalised name before "(").
declared_functions() {
  grep -oE '^(\[\[noreturn\]\] )?[A-Za-z_][A-Za-z0-9_]*[ *]+[A-Z][A-Za-z0-9_]*\(' "$1" |
    sed -E 's/.*[ *]([A-Z][A-Za-z0-9_]*)\($/\1/' | sort -u
}

# against_install <source dir> <prefix> <cmake> <work dir>: sets src, prefix, cmake and work, makes the work
# folder and points pkg-config at the install.
against_install() {
  src=$1
  prefix=$2
  cmake=$3
  work=$4
  mkdir -p "$work"
  export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
}

# quiet <log> <what> <command...>: runs the command with its output in <log>; on failure prints it and fails.
quiet() {
  local log=$1 what=$2
  shift 2
  "$@" >"$log" 2>&1 || { cat "$log"; fail "$what"; }
}

# cmake_project <cmake> <source> <build> <prefix>: configures (Release, Ninja) and builds a project that
# finds DaZar in <prefix>.
cmake_project() {
  local cmake=$1 source=$2 build=$3 prefix=$4
  quiet "$build.configure.log" "configure $source against $prefix" \
      "$cmake" -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix"
  quiet "$build.build.log" "build $source against $prefix" "$cmake" --build "$build"
}
