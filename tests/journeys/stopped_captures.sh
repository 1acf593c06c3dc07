#!/usr/bin/env bash
# Captures that stop in the middle of a tape, as users stop them, each then made into a movie and a
# disc. The simulated DV camcorder holds a 16-second PAL tape whose pictures carry their numbers.
# Each run captures from it and stops at a moment drawn between 9 and 12 seconds, in one of the ways
# a capture stops: its time is up, the user chooses Stop, the camcorder is unplugged, the tape ends
# (a tape of that length) or the disk takes no more (a small tmpfs, where the test may mount one;
# elsewhere that road is told as not taken). The runs go three at a time
# on a machine that other work keeps busy, half of them in a program left at its first standard
# (NTSC), as a new user's is. The scenes album's scenes go onto the storyboard, which is made into a
# DV AVI and a DVD image. Another program judges: the movie and the disc's title hold exactly the
# pictures of the capture, in its order, none lost or added.
#
# stopped_captures.sh FW-DRIVE [RUNS]
set -euo pipefail
drive="$1"
runs="${2:-10}"
work="$(mktemp -d)"
disks=()
trap 'for d in "${disks[@]}"; do umount "$d" 2>/dev/null; done; [ -n "${FW_KEEP:-}" ] || rm -rf "$work"' EXIT
ulimit -f 2000000
fail() { echo "FAIL: $*"; exit 1; }

. "$(dirname "${BASH_SOURCE[0]}")/tape.sh"
recording "$work/tape.dv" 0 400 2026-06-01T10:00:00Z 00:00:00:00
# The moments are drawn anew for each run of the test; the seed says which were drawn.
seed="${FW_SEED:-$$}"
RANDOM=$seed
echo "seed $seed"

ways=(limit stop unplug tape-end full-disk)
# A disk for each full-disk run, mounted before the runs start.
mkdir -p "$work/probe"
if mount -t tmpfs -o size=1m tmpfs "$work/probe" 2>/dev/null; then umount "$work/probe"; else
  echo "no tmpfs can be mounted here: the full disk's road is not taken"
  ways=(limit stop unplug tape-end)
fi
frames_of() { ffprobe -v error -count_packets -select_streams v -show_entries stream=nb_read_packets -of csv=p=0 "$1" | tr -d ,; }

# One run in a home of its own: WAY, the moment in milliseconds, and whether the program is set to PAL.
capture_run() { # N WAY MS PAL
  local n="$1" way="$2" ms="$3" pal="$4" dir="$work/run-$1" seconds=$(($3 / 1000)) tape="$work/tape.dv" full=""
  local capture="$dir/Aufnahme.avi"
  [ "$way" = full-disk ] && capture="$dir/disk/Aufnahme.avi" full=1
  mkdir -p "$dir/home" "$dir/run"
  chmod 700 "$dir/run"
  local line=("capture 30 \"$capture\"")
  case "$way" in
    limit) line=("capture $seconds \"$capture\"") ;;
    stop) line[0]+=" stop:$ms" ;;
    unplug) line[0]+=" unplug:$seconds" ;;
    tape-end)
      tape="$dir/tape.dv"
      head -c $((ms / 40 * 144000)) "$work/tape.dv" > "$tape" ;;
  esac
  {
    echo "device dv-pal \"$tape\""
    [ "$pal" = 1 ] && echo 'set Install "Video standard" 1'
    echo 'answer ok'
    # A full disk takes no scene list beside the capture either: that is told too.
    [ -n "$full" ] && echo 'answer ok'
    echo "${line[0]}"
    echo messages
    echo add-scenes
    echo "make dv \"$dir/Film.avi\""
    echo "make-disc dvd \"$dir/DVD\""
  } > "$dir/script"
  (
    export HOME="$dir/home" XDG_CONFIG_HOME="" XDG_STATE_HOME="" XDG_RUNTIME_DIR="$dir/run"
    "$drive" "$dir/script" > "$dir/out" 2>&1
  ) || { echo "run $n ($way at $ms ms) failed:"; cat "$dir/out"; return 1; }
}

# Judges run N: the movie and the disc hold the capture's pictures, all of them.
judge_run() { # N WAY MS
  local dir="$work/run-$1" what="run $1 ($2 at $3 ms)" captured image capture="$work/run-$1/Aufnahme.avi"
  [ "$2" = full-disk ] && capture="$dir/disk/Aufnahme.avi"
  captured="$(frames_of "$capture")"
  [ "$captured" -gt 0 ] || fail "$what captured nothing"
  [ "$2" = limit ] || [ "$2" = stop ] || grep -q '^messages [0-9]* The capture stopped because' "$dir/out" ||
    fail "$what was not told why the capture stopped: $(grep '^messages' "$dir/out")"
  numbers "$capture" > "$dir/captured"
  awk -v f="$(head -1 "$dir/captured")" '$1 != f + NR - 1 { exit 1 }' "$dir/captured" ||
    fail "$what: the capture's pictures are not the tape's in order"
  numbers "$dir/Film.avi" > "$dir/movie"
  cmp -s "$dir/captured" "$dir/movie" ||
    fail "$what: the movie holds $(wc -l < "$dir/movie") pictures, the capture $captured ($(diff "$dir/captured" "$dir/movie" | head -3 | tr '\n' ' '))"
  image="$(find "$dir/DVD" -name disc.iso | head -1)"
  [ -s "$image" ] || fail "$what made no disc image"
  mkdir -p "$dir/disc"
  7z x -y -o"$dir/disc" "$image" >/dev/null
  cat "$dir"/disc/VIDEO_TS/VTS_01_*.VOB > "$dir/title.vob"
  numbers "$dir/title.vob" > "$dir/disc.numbers"
  cmp -s "$dir/captured" "$dir/disc.numbers" ||
    fail "$what: the disc's title holds $(wc -l < "$dir/disc.numbers") pictures, the capture $captured"
  echo "$what: the capture holds tape pictures $(head -1 "$dir/captured") to $(tail -1 "$dir/captured"), $captured in all; the movie and the disc hold every one"
}

# Every way of stopping comes round; the moments and the standards are drawn.
declare -a run_way run_ms
for ((n = 0; n < runs; n++)); do
  run_way[n]="${ways[n % ${#ways[@]}]}"
  run_ms[n]=$((9000 + RANDOM % 3001))
  if [ "${run_way[n]}" = full-disk ]; then
    # As many kilobytes as the moment's pictures and sound take in the file.
    mkdir -p "$work/run-$n/disk"
    mount -t tmpfs -o size=$((run_ms[n] / 40 * 152))k tmpfs "$work/run-$n/disk"
    disks+=("$work/run-$n/disk")
  fi
done
for ((n = 0; n < runs; n += 3)); do
  pids=()
  for ((k = n; k < n + 3 && k < runs; k++)); do
    capture_run "$k" "${run_way[k]}" "${run_ms[k]}" $((RANDOM % 2)) & pids+=($!)
  done
  status=0
  for pid in "${pids[@]}"; do wait "$pid" || status=1; done
  [ "$status" = 0 ] || exit 1
  # A run judged sound gives its disk space back before the next runs: only its tmpfs stays mounted.
  for ((k = n; k < n + 3 && k < runs; k++)); do
    judge_run "$k" "${run_way[k]}" "${run_ms[k]}"
    [ -n "${FW_KEEP:-}" ] || find "$work/run-$k" -mindepth 1 -maxdepth 1 ! -name disk -exec rm -rf {} +
  done
done
echo ok
