#!/usr/bin/env bash
# Keeps every processor of the machine busy around the end-to-end tests'
# second pass (the tests named Busy.*), which shows that they pass on a busy
# machine: one shell loop per processor, at normal priority, started apart
# from the test run and stopped by the process ids it wrote down; should the
# stop never come, each loop ends by itself after an hour.
#   busy-machine.sh start|stop PIDFILE
set -u
action=$1 pidfile=$2

stop() {
  [ -f "$pidfile" ] || return 0
  while read -r pid; do
    kill "$pid" 2>/dev/null
  done < "$pidfile"
  rm -f "$pidfile"
}

case $action in
start)
  stop
  for _ in $(seq "$(nproc)"); do
    setsid timeout 3600 bash -c 'while :; do :; done' </dev/null >/dev/null 2>&1 &
    echo "$!" >> "$pidfile"
  done
  echo "busy machine: $(nproc) loops, process ids $(tr '\n' ' ' < "$pidfile")"
  ;;
stop)
  stop
  ;;
esac
