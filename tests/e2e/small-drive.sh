#!/usr/bin/env bash
# A small drive that fills up, for the tests of a full disk: a 1 MiB tmpfs
# mapped as drive s: of the test prefix.
#   small-drive.sh mount|unmount BUILD_DIR WINEPREFIX
# Where mounting is not permitted, the reason is left in
# BUILD_DIR/small-drive.skip and the tests that need the drive skip.
set -u
action=$1 build=$2 prefix=$3
point=$build/small-drive
reason=$build/small-drive.skip

unmount() {
  rm -f "$prefix/dosdevices/s:"
  if mountpoint -q "$point" 2>/dev/null; then
    umount "$point" || umount -l "$point"
  fi
}

case $action in
mount)
  unmount
  rm -f "$reason"
  mkdir -p "$point"
  if ! out=$(mount -t tmpfs -o size=1m,mode=0777 velmora-small "$point" 2>&1); then
    echo "mounting a 1 MiB tmpfs is not permitted here: ${out:-mount failed}" > "$reason"
    cat "$reason"
    exit 0
  fi
  ln -sfn "$point" "$prefix/dosdevices/s:"
  echo "small drive s: on $point"
  ;;
unmount)
  unmount
  ;;
esac
