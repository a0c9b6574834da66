#!/usr/bin/env bash
# Builds update.exe and runs it in a Wine prefix of its own over a demo
# installation: the installation record, an install folder with old files,
# and an update medium, a copy of update.exe beside a BRAXTOLE folder with
# newer ones. On a display the user works the dialog; without one a private
# Xvfb is started, a driver works the dialog, and pictures of the dialog and
# of its closing message are saved as PNG files.
# VELMORA_CODE_PAGE=1252 (936, 949, 65001) runs it under that code page
# instead (scripts/wine-env.sh), in a prefix and a folder of its own, with the
# copy of update.exe whose manifest asks for no code page (for 65001: asks for
# UTF-8; tests/CMakeLists.txt), so that the code page of the run applies.
set -euo pipefail
. "$(dirname "$0")/prelude.sh"
code_page=${VELMORA_CODE_PAGE:-932}
case $code_page in
  932) program=update; demo=$build/demo ;;
  65001) program=update_utf8; demo=$build/demo-cp$code_page ;;
  *) program=update_system_cp; demo=$build/demo-cp$code_page ;;
esac
cmake --build "$build" -j"$(nproc)" --target "$program" update_demo

export WINEPREFIX=$build/demo-prefix$velmora_prefix_suffix
# Made once; its settings (fonts, drives) brought up to date at every run.
bash "$root/scripts/prepare-prefix.sh" "$WINEPREFIX"

headless=
[ -z "${DISPLAY:-}" ] && headless=1
start_wine_session --use-display

# Wine draws window captions only inside a virtual desktop of its own.
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Velmora /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Velmora /d 640x400 /f >/dev/null 2>&1

# The installed game (version 1.0.0.0) and the update medium (1.0.1.1), in the
# file names of the product tables that update.exe is built with.
names=$(wine "$build/tests/e2e/update_demo.exe" --files all | tr -d '\r')
[ -n "$names" ] || { echo "run: update_demo.exe printed no file names" >&2; exit 1; }
install="$WINEPREFIX/drive_c/Program Files/TALWICK/BRAXTOLE"
medium="$demo/medium"
rm -rf "$install" "$demo"
mkdir -p "$install" "$medium/BRAXTOLE"
for name in $names; do
  printf 'Velmora 1.0.0.0 %s\r\n' "$name" > "$install/$name"
  touch -d '2003-04-01 10:00:00' "$install/$name"
  printf 'Velmora 1.0.1.1 %s\r\n' "$name" > "$medium/BRAXTOLE/$name"
  touch -d '2004-06-07 12:00:00' "$medium/BRAXTOLE/$name"
done
chmod a-w "$install/grd.pac"   # read-only, as copied from a CD-ROM
cp "$build/$program.exe" "$medium/update.exe"
key='HKLM\SOFTWARE\TALWICK\Velmora'
wine reg add "$key" /v Dir /t REG_SZ /d 'C:\Program Files\TALWICK\BRAXTOLE' /f >/dev/null 2>&1
wine reg add "$key" /v CD /t REG_SZ /d 'D:\BRAXTOLE' /f >/dev/null 2>&1
wine reg add "$key" /v InstType /t REG_DWORD /d 1 /f >/dev/null 2>&1

show() {
  for name in braxtole.exe grd.pac readme.txt grd_2.pac; do
    printf '  %-12s %s  %s  %s\n' "$name" "$(date -r "$install/$name" '+%Y-%m-%d %H:%M')" \
      "$(stat -c %A "$install/$name")" "$(tr -d '\r' < "$install/$name")"
  done
}
echo "install folder: C:\\Program Files\\TALWICK\\BRAXTOLE"
echo "update medium : $medium"
echo "before the update:"
show

if [ -n "$headless" ]; then
  echo "no display: a private Xvfb, the dialog worked by $build/tests/e2e/update_demo.exe"
  set +e
  wine "$build/tests/e2e/update_demo.exe" "$(winepath -w "$medium/update.exe")" \
    "$(winepath -w "$demo")" | iconv -f CP932 -t UTF-8
  status=${PIPESTATUS[0]}
  set -e
  for picture in update-dialog update-message; do
    if [ -f "$demo/$picture.bmp" ]; then
      convert "$demo/$picture.bmp" "$demo/$picture.png" && rm -f "$demo/$picture.bmp"
      echo "picture: $demo/$picture.png"
    fi
  done
else
  echo "the update dialog is on display $DISPLAY"
  set +e
  (cd "$medium" && wine update.exe)
  status=$?
  set -e
  echo "update.exe ended with exit code $status"
fi
echo "after the update:"
show
exit "$status"
