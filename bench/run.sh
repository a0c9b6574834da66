#!/usr/bin/env bash
# Measures the update and install runs against the system's own copy, and
# start-up, peak memory and how soon the dialog answers while the programs
# work against an empty dialog, in a Wine prefix of its own; prints the
# medians and writes bench/results.md and the results block of
# docs/performance.md.
#
#   bash bench/run.sh [--size-mib N] [--runs N]
#
# --size-mib  size of the data set in MiB (default 1024, 68 to 3072)
# --runs      measured runs of every contender (default 5, at least 5)
#
# Every round runs each contender once, in an order that turns from round to
# round (over 2 × n rounds a group of n has every contender in every place
# alike; 30 rounds balance the groups of five and of three), after one
# unmeasured round that also checks what each contender wrote. Before each
# run the sources are read into the page cache, the cache is written back
# (sync) and the installed files are dropped from it, so that every
# contender reads from memory, finds the installation on the disk and pays
# for none of the writes of the one before.
set -euo pipefail
size_mib=1024
runs=5
while [ $# -gt 0 ]; do
  case $1 in
    --size-mib) size_mib=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "usage: bench/run.sh [--size-mib N] [--runs N]" >&2; exit 2 ;;
  esac
done
if ! [[ $size_mib =~ ^[0-9]+$ ]] || [ "$size_mib" -lt 68 ] || [ "$size_mib" -gt 3072 ]; then
  echo "bench: --size-mib must be a number from 68 to 3072" >&2; exit 2
fi
if ! [[ $runs =~ ^[0-9]+$ ]] || [ "$runs" -lt 5 ]; then
  echo "bench: --runs must be a number of at least 5" >&2; exit 2
fi

. "$(dirname "$0")/../scripts/prelude.sh"
targets=(update update_demo bench_data bench_baseline bench_driver bench_update_noflush)
have_setup=0
if [[ $(cmake --build "$build" --target help) =~ [[:space:]]setup[[:space:]] ]]; then
  targets+=(setup bench_setup_noflush)
  have_setup=1
fi
cmake --build "$build" -j2 --target "${targets[@]}" >/dev/null

work=$build/bench
export WINEPREFIX=$work/prefix
drive_c=$WINEPREFIX/drive_c
medium=$drive_c/bench/medium          # the update medium: programs beside BRAXTOLE
source_dir=$medium/BRAXTOLE
old_dir=$drive_c/bench/installed-old  # the installed game before the update
install_dir="$drive_c/Program Files/TALWICK/BRAXTOLE"
win_medium='c:\bench\medium'
win_source='c:\bench\medium\BRAXTOLE'
win_install='c:\Program Files\TALWICK\BRAXTOLE'

# A prefix with 24 drive letters: c: and z: as Wine makes them, d: a CD-ROM
# labelled like the game's disc but without the game, e: to y: folders.
if [ ! -f "$work/prefix.done" ]; then
  rm -rf "$WINEPREFIX" "$work/drives"
  echo "bench: preparing the Wine prefix"
  bash "$root/scripts/prepare-prefix.sh" "$WINEPREFIX"
  reg_file=$(mktemp --suffix=.reg)
  printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Drives]\r\n"d:"="cdrom"\r\n\r\n' \
    > "$reg_file"
  wine regedit "$(winepath -w "$reg_file")" >/dev/null 2>&1
  rm -f "$reg_file"
  for d in d e f g h i j k l m n o p q r s t u v w x y; do
    mkdir -p "$work/drives/$d"
    ln -sfn "$work/drives/$d" "$WINEPREFIX/dosdevices/$d:"
  done
  echo BRAXTOLE > "$work/drives/d/.windows-label"
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  touch "$work/prefix.done"
fi

start_wine_session

driver() { wine "$build/bench/bench_driver.exe" "$@" 2>/dev/null | tr -d '\r'; }

# The product's file names, as the product tables the programs are built with
# have them: the main list (what an install writes) and all of them.
main_list=$(wine "$build/tests/e2e/update_demo.exe" --files main | tr -d '\r')
all_list=$(wine "$build/tests/e2e/update_demo.exe" --files all | tr -d '\r')
mapfile -t main_names <<<"$main_list"
mapfile -t all_names <<<"$all_list"
if [ -z "$main_list" ] || [ -z "$all_list" ]; then
  echo "bench: update_demo.exe printed no file lists" >&2; exit 1
fi

# The data: the update's files on the medium, the installed game's older
# ones kept aside to put back for the checked round.
stamp="$size_mib $(md5sum < "$root/bench/BenchData.cpp" | cut -c1-12)"
if [ "$(cat "$work/data.done" 2>/dev/null)" != "$stamp" ]; then
  echo "bench: generating $size_mib MiB twice"
  rm -rf "$source_dir" "$old_dir"
  mkdir -p "$source_dir" "$old_dir"
  wine "$build/bench/bench_data.exe" "$win_source" "$size_mib" 2 | tr -d '\r'
  wine "$build/bench/bench_data.exe" 'c:\bench\installed-old' "$size_mib" 1 | tr -d '\r'
  echo "$stamp" > "$work/data.done"
fi
cp "$build/update.exe" "$build/bench/bench_baseline.exe" "$build/bench/bench_update_noflush.exe" \
  "$medium/"
[ $have_setup = 1 ] && cp "$build/setup.exe" "$build/bench/bench_setup_noflush.exe" "$medium/"

bytes_of() { local dir=$1; shift; (cd "$dir" && cat -- "$@" | wc -c); }
all_bytes=$(bytes_of "$source_dir" "${all_names[@]}")
main_bytes=$(bytes_of "$source_dir" "${main_names[@]}")

put_back_old() {
  mkdir -p "$install_dir"
  (cd "$old_dir" && cp --preserve=timestamps -- "${all_names[@]}" "$install_dir/")
}
# What the user is promised: every file of the set is the source's, and an
# update also gives it the source's last-write time (an install does not).
check_copied() {
  local contender=$1 name
  shift
  for name in "$@"; do
    if ! cmp -s "$source_dir/$name" "$install_dir/$name" ||
       { [[ $contender != install* ]] &&
         [ "$(stat -c %Y "$source_dir/$name")" != "$(stat -c %Y "$install_dir/$name")" ]; }; then
      echo "bench: $contender left $name different from its source" >&2
      return 1
    fi
  done
}
record_installed() { driver record set "$win_install" "$win_source" 2 >/dev/null; }
# Both install contenders start from no installation: no record, no
# start-menu shortcuts, none of the main list's files.
prepare_install() {
  if ! driver installation delete >/dev/null; then
    echo "bench: the record or the shortcuts of the last install could not be taken away" >&2
    exit 1
  fi
  (cd "$install_dir" && rm -f -- "${main_names[@]}")
}
# The install type setup records after the options dialog's OK as the driver
# presses it; the checked round compares the record of both contenders.
install_type=0

# The installed game was written long before its update: its files are on
# the disk, not in the page cache. Without this the contender that rewrites a
# file in place would reuse the pages of the copy just written, while the one
# that writes a new file beside it needs fresh ones, which a virtual machine
# with free page reporting hands out slowly.
evict_installed() {
  [ -d "$install_dir" ] || return 0
  python3 - "$install_dir" <<'PY'
import os, sys
folder = sys.argv[1]
for name in os.listdir(folder):
    path = os.path.join(folder, name)
    if os.path.isfile(path):
        fd = os.open(path, os.O_RDONLY)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        os.close(fd)
PY
}

samples=$work/samples.tsv
: > "$samples"
# One run of one contender; appends "round contender key=value..." to samples.
run_one() {
  local round=$1 contender=$2 line start end
  # The machine may page out files left alone for a minute (DAMON): the
  # sources are read back into the cache before every copy.
  case $contender in start_*) ;; *) cat "$source_dir"/* > /dev/null; sync; evict_installed ;; esac
  case $contender in
    update) line=$(driver update "$win_medium\\update.exe") ;;
    update_noflush) line=$(driver update "$win_medium\\bench_update_noflush.exe") ;;
    update_silent) line=$(driver silent "$win_medium\\update.exe" /verysilent) ;;
    copy) line=$(driver baseline "$win_medium\\bench_baseline.exe" copy "$win_source" "$win_install") ;;
    empty) line=$(driver baseline "$win_medium\\bench_baseline.exe" empty) ;;
    install) line=$(driver install "$win_medium\\setup.exe") ;;
    install_noflush) line=$(driver install "$win_medium\\bench_setup_noflush.exe") ;;
    install_baseline) line=$(driver baseline "$win_medium\\bench_baseline.exe" install "$win_source" "$win_install" "$install_type") ;;
    start_update) line=$(driver start update "$win_medium\\update.exe") ;;
    start_empty) line=$(driver start baseline "$win_medium\\bench_baseline.exe" empty) ;;
    answer_update) line=$(driver answer update "$win_medium\\update.exe") ;;
    answer_install) line=$(driver answer install "$win_medium\\setup.exe") ;;
    answer_empty)
      line=$(driver answer idle "$answer_period_ms" "$win_medium\\bench_baseline.exe" empty) ;;
    cp)
      start=$(date +%s%N)
      (cd "$source_dir" && cp --preserve=timestamps -- "${all_names[@]}" "$install_dir/")
      end=$(date +%s%N)
      line="run_ms=$(awk -v n=$((end - start)) 'BEGIN { printf "%.1f", n / 1e6 }') result=ok" ;;
  esac || true
  case $line in
    *result=ok*) ;;
    *) echo "bench: $contender failed in round $round: ${line:-no output}" >&2; exit 1 ;;
  esac
  echo "$round $contender $line" >> "$samples"
  # The empty dialog is pinged as long as the update's last pinged run took:
  # the longest of more pings is longer by chance alone.
  if [ "$contender" = answer_update ]; then
    answer_period_ms=${line#*run_ms=}
    answer_period_ms=${answer_period_ms%%[. ]*}
  fi
}
# Until the first pinged update (the checked round runs it first): a second.
answer_period_ms=1000

# The order of a group in a round. A contender's place in it can matter: the
# one before it has just freed or dirtied as much memory as it needs.
# Forward and backward by turns kept the middle contender in the middle in
# every round, so the order turns by one place a round and runs backward
# every other turn of the whole group: over 2 × n rounds every contender
# holds every place equally often. The checked round 0 keeps the order as
# written.
round_order() {
  local round=$1 n i turn at
  shift
  n=$#
  local group=("$@")
  turn=0
  [ "$round" -gt 0 ] && turn=$(((round - 1) % n))
  for ((i = 0; i < n; i++)); do
    at=$(((i + turn) % n))
    [ "$round" -gt 0 ] && [ $((((round - 1) / n) % 2)) = 1 ] && at=$(((n - 1 - i + turn) % n))
    echo "${group[at]}"
  done
}

copy_group=(update update_noflush update_silent copy cp empty)
install_group=(install install_noflush install_baseline)
[ $have_setup = 1 ] || install_group=()
# The programs with their main dialog pinged from the press to the
# completion message, and the empty dialog pinged while it waits: runs of
# their own, so that the pings weigh on none of the speed figures.
answer_group=(answer_update answer_empty)
[ $have_setup = 1 ] && answer_group+=(answer_install)
for round in $(seq 0 "$runs"); do
  if [ "$round" = 0 ]; then
    echo "bench: warm-up round, checking what each contender writes"
    cat "$source_dir"/* > /dev/null
  else
    echo "bench: round $round of $runs"
  fi
  record_installed
  # Start-up is short and noisy: five pairs a round, on a machine that has
  # written back every earlier copy.
  sync
  for pair in 1 2 3 4 5; do
    order=(start_update start_empty)
    [ $(((round + pair) % 2)) = 0 ] && order=(start_empty start_update)
    for contender in "${order[@]}"; do run_one "$round" "$contender"; done
  done
  mapfile -t order < <(round_order "$round" "${copy_group[@]}")
  for contender in "${order[@]}"; do
    [ "$round" = 0 ] && [ "$contender" != empty ] && put_back_old
    run_one "$round" "$contender"
    [ "$round" = 0 ] && [ "$contender" != empty ] && check_copied "$contender" "${all_names[@]}"
  done
  order=()
  [ ${#install_group[@]} -gt 0 ] && mapfile -t order < <(round_order "$round" "${install_group[@]}")
  for contender in "${order[@]}"; do
    prepare_install
    run_one "$round" "$contender"
    if [ "$round" = 0 ]; then
      check_copied "$contender" "${main_names[@]}"
      driver installation show > "$work/installation.$contender"
    fi
  done
  # The fair baseline writes what setup writes besides the files.
  if [ "$round" = 0 ] && [ ${#install_group[@]} -gt 0 ]; then
    if grep -q missing "$work/installation.install"; then
      echo "bench: setup left no installation" >&2
      exit 1
    fi
    for contender in install install_noflush; do
      if ! cmp -s "$work/installation.$contender" "$work/installation.install_baseline"; then
        echo "bench: $contender and the baseline left different installations:" >&2
        diff "$work/installation.$contender" "$work/installation.install_baseline" |
          iconv -f CP932 -t UTF-8 >&2 || true
        exit 1
      fi
    done
  fi
  mapfile -t order < <(round_order "$round" "${answer_group[@]}")
  for contender in "${order[@]}"; do
    # The update finds the installation the update group found.
    case $contender in
      answer_install) prepare_install ;;
      answer_update) record_installed ;;
    esac
    run_one "$round" "$contender"
  done
done
# The extra list's files stay as the last update left them; put the record back.
record_installed

load=$(cut -d' ' -f1-3 /proc/loadavg)
python3 "$root/bench/report.py" "$samples" "$root/bench/results.md" \
  --size-mib "$size_mib" --runs "$runs" --all-bytes "$all_bytes" --main-bytes "$main_bytes" \
  --have-setup "$have_setup" --cores "$(nproc)" --load "$load" \
  --results-page "$root/docs/performance.md"
