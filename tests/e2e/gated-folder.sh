#!/usr/bin/env bash
# A folder whose files can be held in the middle of a copy, or fail to read
# like a scratched disc's (gate-fs.py): BACKING served read-only at
# MOUNTPOINT through FUSE, steered by marker files in CONTROL.
#   gated-folder.sh mount BACKING MOUNTPOINT CONTROL
#   gated-folder.sh unmount MOUNTPOINT
# Started by the tests through Wine. Where FUSE cannot be mounted, mount
# fails and leaves the reason in MOUNTPOINT.skip.
set -u
action=$1 point=$2

unmount() {
  if mountpoint -q "$point" 2>/dev/null; then
    fusermount3 -u "$point" 2>/dev/null || umount -l "$point"
  fi
}

case $action in
mount)
  backing=$2 point=$3 control=$4
  unmount
  rm -f "$point.skip"
  mkdir -p "$point" "$control"
  if [ ! -e /dev/fuse ]; then
    echo "no FUSE device (/dev/fuse) on this machine" > "$point.skip"
    exit 1
  fi
  # Debian's own interpreter, which has the FUSE bindings.
  setsid /usr/bin/python3 "$(dirname "$0")/gate-fs.py" "$backing" "$point" "$control" \
    > "$point.log" 2>&1 < /dev/null &
  # The file system answers once it is mounted; it fails at once otherwise.
  for _ in $(seq 600); do
    mountpoint -q "$point" && exit 0
    kill -0 $! 2>/dev/null || break
    sleep 0.05
  done
  echo "FUSE could not be mounted here: $(tail -1 "$point.log")" > "$point.skip"
  exit 1
  ;;
unmount)
  unmount
  ;;
esac
