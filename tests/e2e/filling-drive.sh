#!/usr/bin/env bash
# A volume that fills up while an install runs: a tmpfs reached from the test
# prefix as the folder c:\velmora-filling (as a volume mounted in a folder),
# roomy enough for the install's free-space check, shrunk to 1 MiB once the
# check has passed, as when another program fills the volume meanwhile.
#   filling-drive.sh mount|shrink|unmount MOUNTPOINT LINK
# Started by the tests through Wine. Where mounting is not permitted, mount
# fails and leaves the reason in MOUNTPOINT.skip. The mount point lies outside
# the prefix, which is only linked to it, so that removing the prefix never
# meets a mounted volume.
set -u
action=$1 point=$2 link=$3

unmount() {
  rm -f "$link"
  if mountpoint -q "$point" 2>/dev/null; then
    umount "$point" || umount -l "$point"
  fi
}

case $action in
mount)
  unmount
  rm -f "$point.skip"
  mkdir -p "$point"
  if ! out=$(mount -t tmpfs -o size=2g,mode=0777 velmora-filling "$point" 2>&1); then
    echo "mounting a tmpfs is not permitted here: ${out:-mount failed}" > "$point.skip"
    exit 1
  fi
  ln -sfn "$point" "$link"
  ;;
shrink)
  mount -o remount,size=1m "$point"
  ;;
unmount)
  unmount
  ;;
esac
