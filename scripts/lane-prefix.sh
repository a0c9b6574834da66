#!/usr/bin/env bash
# The Wine prefix of a test run under another code page (VELMORA_CODE_PAGE)
# or at another DPI (VELMORA_DPI, see scripts/wine-env.sh), beside the main
# one, as a CTest fixture:
#   lane-prefix.sh prepare MAIN_PREFIX DRIVES_DIR
#   lane-prefix.sh stop MAIN_PREFIX
# prepare makes it afresh with CD-ROM drives on DRIVES_DIR and the prefix's
# suffix (DRIVES_DIR-en_US, ...) and starts its persistent server; stop
# ends that server.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-env.sh"
if [ -z "$velmora_prefix_suffix" ]; then
  echo "lane-prefix: VELMORA_CODE_PAGE and VELMORA_DPI name no prefix of their own" >&2
  exit 2
fi
export WINEPREFIX=$2$velmora_prefix_suffix
case $1 in
  prepare)
    rm -rf "$WINEPREFIX"
    # Drives of its own, so that its tests never meet those of another
    # prefix's, which run beside them.
    bash "$here/prepare-prefix.sh" "$WINEPREFIX" "$3$velmora_prefix_suffix"
    if [ "$velmora_dpi" != 96 ]; then
      # Where Wine reads the display's DPI, which every program started
      # after this takes.
      for key in 'HKCU\Control Panel\Desktop' \
                 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts'; do
        wine reg add "$key" /v LogPixels /t REG_DWORD /d "$velmora_dpi" /f </dev/null >/dev/null 2>&1
      done
      wineserver -w
    fi
    # The server and the programs that wineboot leaves running outlive this
    # script: they must not hold CTest's output open.
    wineserver -p </dev/null >/dev/null 2>&1
    wine wineboot </dev/null >/dev/null 2>&1
    echo "lane-prefix: $WINEPREFIX ($LANG, $velmora_dpi DPI) ready"
    ;;
  stop)
    wineserver -k 2>/dev/null || true
    ;;
  *)
    echo "usage: lane-prefix.sh prepare|stop MAIN_PREFIX [DRIVES_DIR]" >&2
    exit 2
    ;;
esac
