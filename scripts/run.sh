#!/usr/bin/env bash
# Builds update.exe and runs it in a Wine prefix of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

bash "$root/scripts/setup-machine.sh"
. "$root/scripts/wine-env.sh"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
cmake --build "$build" -j"$(nproc)" --target update

export WINEPREFIX=$build/demo-prefix
[ -f "$WINEPREFIX/system.reg" ] || bash "$root/scripts/prepare-prefix.sh" "$WINEPREFIX"
if [ -z "${DISPLAY:-}" ]; then
  trap 'wineserver -k 2>/dev/null || true; stop_xvfb' EXIT
  start_xvfb
fi
wine "$build/update.exe"
echo "update.exe ended with exit code $?"
