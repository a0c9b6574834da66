#!/usr/bin/env bash
# The Wine prefix of a test run under another code page (VELMORA_CODE_PAGE,
# see scripts/wine-env.sh), beside the main one, as a CTest fixture:
#   code-page-prefix.sh prepare MAIN_PREFIX DRIVES_DIR
#   code-page-prefix.sh stop MAIN_PREFIX
# prepare makes it afresh with CD-ROM drives on DRIVES_DIR and the prefix's
# suffix (DRIVES_DIR-en_US, ...) and starts its persistent server; stop
# ends that server.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-env.sh"
if [ -z "$velmora_prefix_suffix" ]; then
  echo "code-page-prefix: VELMORA_CODE_PAGE names no code page of its own prefix" >&2
  exit 2
fi
export WINEPREFIX=$2$velmora_prefix_suffix
case $1 in
  prepare)
    rm -rf "$WINEPREFIX"
    # Drives of its own, so that its tests never meet those of another
    # prefix's, which run beside them.
    bash "$here/prepare-prefix.sh" "$WINEPREFIX" "$3$velmora_prefix_suffix"
    # The server and the programs that wineboot leaves running outlive this
    # script: they must not hold CTest's output open.
    wineserver -p </dev/null >/dev/null 2>&1
    wine wineboot </dev/null >/dev/null 2>&1
    echo "code-page-prefix: $WINEPREFIX ($LANG) ready"
    ;;
  stop)
    wineserver -k 2>/dev/null || true
    ;;
  *)
    echo "usage: code-page-prefix.sh prepare|stop MAIN_PREFIX [DRIVES_DIR]" >&2
    exit 2
    ;;
esac
