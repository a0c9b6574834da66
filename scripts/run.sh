#!/usr/bin/env bash
# Builds update.exe and runs it in a Wine prefix of its own over a demo
# installation: the installation record, an install folder with old files,
# and an update medium, a copy of update.exe beside a BRAXTOLE folder with
# newer ones. On a display the user works the dialog; without one a private
# Xvfb is started, a driver works the dialog, and pictures of the dialog, of
# the update while it copies and of its closing message are saved as PNG
# files.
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
# Without a display the demo also pictures the update while it copies: the
# medium is then served through FUSE from medium-files, and the copy of
# srp.pac is held in its middle until the picture is taken.
gated=
if [ -n "$headless" ] && [ -e /dev/fuse ] && /usr/bin/python3 -c 'import llfuse' 2>/dev/null; then
  gated=1
fi
bash "$root/tests/e2e/gated-folder.sh" unmount "$medium" 2>/dev/null || true
rm -rf "$install" "$demo"
files=$medium
[ -n "$gated" ] && files=$demo/medium-files
mkdir -p "$install" "$files/BRAXTOLE" "$medium"
for name in $names; do
  printf 'Velmora 1.0.0.0 %s\r\n' "$name" > "$install/$name"
  touch -d '2003-04-01 10:00:00' "$install/$name"
  printf 'Velmora 1.0.1.1 %s\r\n' "$name" > "$files/BRAXTOLE/$name"
  case $name in
    # The archives weigh something, so that the bar has a way to go.
    grd.pac|vic.pac|se.pac|sse.pac|mus.pac|srp.pac)
      head -c 1048576 /dev/zero | tr '\0' '.' >> "$files/BRAXTOLE/$name" ;;
  esac
  touch -d '2004-06-07 12:00:00' "$files/BRAXTOLE/$name"
done
chmod a-w "$install/grd.pac"   # read-only, as copied from a CD-ROM
cp "$build/$program.exe" "$files/update.exe"
hold=
if [ -n "$gated" ]; then
  mkdir -p "$demo/control"
  touch "$demo/control/hold-srp.pac"
  if bash "$root/tests/e2e/gated-folder.sh" mount "$files" "$medium" "$demo/control"; then
    hold=$(winepath -w "$demo/control/hold-srp.pac")
    trap 'bash "$root/tests/e2e/gated-folder.sh" unmount "$medium"; stop_wine_session' EXIT
  else
    echo "run: the medium is not gated: $(cat "$medium.skip" 2>/dev/null)"
    rmdir "$medium" 2>/dev/null; cp -a "$files" "$medium"
  fi
fi
key='HKLM\SOFTWARE\TALWICK\Velmora'
wine reg add "$key" /v Dir /t REG_SZ /d 'C:\Program Files\TALWICK\BRAXTOLE' /f >/dev/null 2>&1
wine reg add "$key" /v CD /t REG_SZ /d 'D:\BRAXTOLE' /f >/dev/null 2>&1
wine reg add "$key" /v InstType /t REG_DWORD /d 1 /f >/dev/null 2>&1

show() {
  for name in braxtole.exe grd.pac readme.txt grd_2.pac; do
    printf '  %-12s %s  %s  %s\n' "$name" "$(date -r "$install/$name" '+%Y-%m-%d %H:%M')" \
      "$(stat -c %A "$install/$name")" "$(head -1 "$install/$name" | tr -d '\r')"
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
    "$(winepath -w "$demo")" ${hold:+"$hold"} | iconv -f CP932 -t UTF-8
  status=${PIPESTATUS[0]}
  set -e
  for picture in update-dialog update-progress update-message; do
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
