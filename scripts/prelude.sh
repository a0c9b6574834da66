# Sourced by the commands that build (scripts/run.sh, scripts/test.sh,
# bench/run.sh): sets up the machine, the Wine environment (wine-env.sh) and a
# configured build tree. Sets root, the source tree, and build, the build tree
# (BUILD_DIR, or build/ in the source tree); each command builds what it needs.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build}

bash "$root/scripts/setup-machine.sh"
. "$root/scripts/wine-env.sh"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
