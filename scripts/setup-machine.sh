#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test the program.
# Safe to run again: it checks first, installs only what is missing and says
# nothing when nothing is. A first run spends minutes in apt; it names each
# step and shows apt's progress in tenths rather than apt's own lines, which
# run to hundreds for Wine's dependencies and are shown only if apt fails.
# Runs as root, without a terminal or input.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

need=()
changed=
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

apt_update() {
  echo "setup: refreshing the package lists (apt-get update)"
  apt-get update -q </dev/null | sed -n 's/^\(Get:\|Err:\|Fetched \)/setup:   \1/p'
}

# Reads apt's status lines (APT::Status-Fd): "dlstatus:ITEM:PERCENT:TEXT" while
# downloading, "pmstatus:PACKAGE[:ARCH]:PERCENT:TEXT" while unpacking and
# configuring. One line at each tenth of either is enough to show it moving.
show_apt_progress() {
  local line kind tenth text shown_dl=-1 shown_pm=-1
  while IFS= read -r line; do
    if [[ $line =~ ^(dl|pm)status:[^:]+(:[a-z][^:]*)?:([0-9]+)(\.[0-9]*)?:(.*)$ ]]; then
      kind=${BASH_REMATCH[1]}
      tenth=$((BASH_REMATCH[3] / 10))
      text=${BASH_REMATCH[5]}
      if [ "$kind" = dl ] && [ "$tenth" -gt "$shown_dl" ]; then
        shown_dl=$tenth
        echo "setup:   download $((tenth * 10))% ($text)"
      elif [ "$kind" = pm ] && [ "$tenth" -gt "$shown_pm" ]; then
        shown_pm=$tenth
        echo "setup:   install $((tenth * 10))% ($text)"
      fi
    elif [[ $line == pmerror:* ]]; then
      echo "setup:   error: ${line#pmerror:}"
    fi
  done
}

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "setup: adding the i386 architecture"
  dpkg --add-architecture i386
  apt_refresh=1
  changed=1
fi

for pkg in wine wine32:i386 g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix \
           binutils-mingw-w64-i686 mingw-w64-i686-dev cmake make googletest xvfb xauth \
           x11-utils locales fonts-ipafont-gothic fonts-wine imagemagick python3 \
           python3-llfuse fuse3; do
  have_pkg "$pkg" || need+=("$pkg")
done

if [ ${#need[@]} -gt 0 ]; then
  changed=1
  apt_update
  # The dependencies make the count, and the wait.
  total=$(apt-get install -s -q "${need[@]}" </dev/null 2>/dev/null | grep -c '^Inst ' || true)
  echo "setup: installing ${need[*]} ($total packages with their dependencies)"
  log=$(mktemp)
  if ! apt-get install -y -q -o APT::Status-Fd=3 "${need[@]}" \
         3>&1 >"$log" 2>&1 </dev/null | show_apt_progress; then
    echo "setup: apt-get install failed; the end of its output:" >&2
    tail -n 40 "$log" >&2
    rm -f "$log"
    exit 1
  fi
  rm -f "$log"
  echo "setup: installed $total packages"
elif [ -n "${apt_refresh:-}" ]; then
  apt_update
fi

# ja_JP gives the tests' main prefix the ANSI code page 932; en_US (1252),
# zh_CN (936) and ko_KR (949) give the prefixes that show the same texts on
# other systems.
locales=()
for name in ja_JP en_US zh_CN ko_KR; do
  locale -a 2>/dev/null | grep -qi "^$name\.utf-\?8\$" || locales+=("$name")
done
if [ ${#locales[@]} -gt 0 ]; then
  changed=1
  for name in "${locales[@]}"; do
    echo "setup: generating the $name.UTF-8 locale"
    sed -i "s/^# *$name.UTF-8 UTF-8/$name.UTF-8 UTF-8/" /etc/locale.gen
    grep -q "^$name.UTF-8 UTF-8" /etc/locale.gen || echo "$name.UTF-8 UTF-8" >> /etc/locale.gen
  done
  locale-gen >/dev/null
fi

[ -z "$changed" ] || echo "setup: the machine is ready"
