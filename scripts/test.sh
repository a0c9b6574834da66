#!/usr/bin/env bash
# Builds everything and runs every test under Wine and a private Xvfb.
# Usage: scripts/test.sh   (from a fresh Debian 12 machine as root)
set -euo pipefail
. "$(dirname "$0")/prelude.sh"
cmake --build "$build" -j"$(nproc)"

export WINEPREFIX=$build/wineprefix
rm -rf "$WINEPREFIX" "$build/drives"
echo "test: preparing the Wine prefix"
bash "$root/scripts/prepare-prefix.sh" "$WINEPREFIX" "$build/drives"

start_wine_session
# The servers of the prefixes of other code pages, should a run have stopped
# before their fixtures' end (tests/CMakeLists.txt).
stop_code_page_servers() {
  for prefix in "$WINEPREFIX"-*; do
    [ -d "$prefix" ] && WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  done
  stop_wine_session
}
trap stop_code_page_servers EXIT

cd "$build"
# Two at a time: the prefixes of other code pages run their tests beside
# the main one's (tests/CMakeLists.txt).
ctest --output-on-failure --timeout 600 -j2 "$@"
