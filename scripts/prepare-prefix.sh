#!/usr/bin/env bash
# Creates a throw-away Wine prefix: prepare-prefix.sh PREFIX [DRIVES_DIR]
# Drives d: to y: are removed so that the drive scan is deterministic. With
# DRIVES_DIR, d: to h: become CD-ROM drives on its folders d to h, labelled
#   d: BRAXTOLE   e: braxtole   f: BRAXTOLE   g: BRAXTOLE   h: (no medium)
# Wine reads a label once, when its device service starts, so the labels stay
# fixed for a run; the tests decide which drives hold the game.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-env.sh"
export WINEPREFIX=$1
drives=${2:-}

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wine wineboot -i >/dev/null 2>&1
  wineserver -w
fi

rm -f "$WINEPREFIX"/dosdevices/[d-y]: "$WINEPREFIX"/dosdevices/[d-y]::
# A REG_MULTI_SZ value of one text, as a .reg file writes it.
multi_sz() {
  printf 'hex(7):%s00,00,00,00' "$(printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE | od -An -v -tx1 |
    tr -s ' \n' ',' | sed 's/^,//')"
}

reg_file=$(mktemp --suffix=.reg)
# UTF-16, the one form that regedit reads the same under every locale.
{
  printf 'Windows Registry Editor Version 5.00\r\n\r\n'
  printf '[-HKEY_LOCAL_MACHINE\\Software\\Wine\\Drives]\r\n\r\n'
  printf '[HKEY_LOCAL_MACHINE\\Software\\Wine\\Drives]\r\n'
  if [ -n "$drives" ]; then
    for d in d e f g h; do printf '"%s:"="cdrom"\r\n' "$d"; done
  fi
  printf '\r\n'
  # A proportional Japanese face for the dialogs' "ＭＳ Ｐゴシック".
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
  printf '"ＭＳ Ｐゴシック"="IPAPGothic"\r\n"ＭＳ ゴシック"="IPAGothic"\r\n'
  # The Japanese face that the system's faces fall back to (their font
  # links) where a character is not theirs, whatever the locale: Wine links
  # Tahoma to it by itself, the bold Tahoma of the captions only by name.
  printf '"MS UI Gothic"="IPAPGothic"\r\n\r\n'
  printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink]\r\n'
  printf '"Tahoma Bold"=%s\r\n\r\n' "$(multi_sz 'ipagp.ttf,MS UI Gothic')"
  printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes]\r\n'
  printf '"ＭＳ Ｐゴシック"="IPAPGothic"\r\n"ＭＳ ゴシック"="IPAGothic"\r\n\r\n'
  # Xvfb runs no window manager: a managed window that is hidden makes Wine
  # wait two seconds for a withdrawal that never comes, at every closed box.
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n"Managed"="N"\r\n\r\n'
} | { printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE; } > "$reg_file"
wine regedit "$(winepath -w "$reg_file")" >/dev/null 2>&1
rm -f "$reg_file"

# Wine's own fonts (fonts-wine), which this Wine does not load by itself:
# the symbol font of the caption buttons, without which the close button
# shows a letter "r", and the face of the message boxes and captions.
for font in marlett.ttf tahoma.ttf tahomabd.ttf; do
  install -m 644 "/usr/share/wine/fonts/$font" "$WINEPREFIX/drive_c/windows/Fonts/$font"
done

if [ -n "$drives" ]; then
  for d in d e f g h; do
    mkdir -p "$drives/$d"
    ln -sfn "$drives/$d" "$WINEPREFIX/dosdevices/$d:"
  done
  for pair in d:BRAXTOLE e:braxtole f:BRAXTOLE g:BRAXTOLE; do
    echo "${pair#*:}" > "$drives/${pair%%:*}/.windows-label"
  done
fi
# The server reads drives only when it starts.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
