# Sourced by the scripts that run the program under Wine: one private prefix,
# Japanese ANSI code page, no menu entries written on the host, no Mono or
# Gecko prompts.
export WINEDEBUG=-all
# VELMORA_CODE_PAGE=1252, 936 or 949 runs under a locale whose ANSI code page
# is that one instead, in a prefix of its own (velmora_prefix_suffix); 65001
# keeps the Japanese locale, since Wine gives that code page only to a
# program whose manifest asks for it.
case ${VELMORA_CODE_PAGE:-932} in
  1252) velmora_locale=en_US ;;
  936) velmora_locale=zh_CN ;;
  949) velmora_locale=ko_KR ;;
  *) velmora_locale=ja_JP ;;
esac
velmora_prefix_suffix=
[ "$velmora_locale" = ja_JP ] || velmora_prefix_suffix=-$velmora_locale
# VELMORA_DPI=144 or 192 runs at that many dots per inch (the display's
# scale of 150 or 200 %), in a Japanese prefix of its own.
velmora_dpi=${VELMORA_DPI:-96}
[ "$velmora_dpi" = 96 ] || velmora_prefix_suffix=$velmora_prefix_suffix-dpi$velmora_dpi
export LANG=$velmora_locale.UTF-8 LC_ALL=$velmora_locale.UTF-8
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
export WINEARCH=win32

# Starts a private Xvfb on a free display and exports DISPLAY.
start_xvfb() {
  local n
  for n in $(seq 91 140); do
    [ -e "/tmp/.X${n}-lock" ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      sleep 0.1
    done
    if kill -0 "$XVFB_PID" 2>/dev/null; then
      export DISPLAY=":$n"
      return 0
    fi
  done
  echo "no free X display for Xvfb" >&2
  return 1
}

stop_xvfb() {
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
  XVFB_PID=
}

# Starts what the programs run in, and stops it when the calling script
# exits: a private Xvfb (with --use-display, only when no display is set), a
# persistent wineserver, which keeps each program's start short, and
# wineboot, without which the first program hangs on the server alone.
stop_wine_session() {
  wineserver -k 2>/dev/null || true
  stop_xvfb
  return 0
}

start_wine_session() {
  trap stop_wine_session EXIT
  if [ "${1:-}" != --use-display ] || [ -z "${DISPLAY:-}" ]; then
    start_xvfb
  fi
  wineserver -p
  wine wineboot >/dev/null 2>&1
}
