#!/usr/bin/env bash
# The program killed with SIGKILL at random moments of capturing from a camcorder, of making a DVD
# and of burning one onto the simulated recorder. Before each road the saved movie is opened and
# edited, and autosaved. After each kill: the saved movie, the sources (the source file and the
# camcorder's tape) and the outputs made before (a capture, a made movie, a disc) are as they were;
# a killed capture is a file under its own name that ffmpeg plays to at least where it stood a second
# before the kill; a disc image there is whole; and the next start restores the edited movie from its
# autosave.
#
# kill_test.sh FW-DRIVE [MOMENTS [SEED]]: MOMENTS kills on each road (default 2), at moments drawn
# from SEED (default: a new one, printed, so that a failed run can be replayed).
set -euo pipefail
drive="$1" moments="${2:-2}" seed="${3:-$(( $(date +%s) % 100000 ))}"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"
ulimit -f 4000000
echo "seed $seed (replay: $0 $drive $moments $seed)"
RANDOM=$seed

media="$work/Meine Filme"
mkdir -p "$media"
source="$media/Strand.avi" tape="$media/Band 1.dv" project="$media/Ferien.fwm"
dv_shot 4 "$source" "" 440 -f avi
ffmpeg -v error -y -f lavfi -i "testsrc=s=720x576:r=25:d=30" -f lavfi -i "sine=f=660:r=48000:d=30" \
  -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -ac 2 -ar 48000 -f dv "$tape"
# The autosave lies in the temporary folder, which follows the make-disc panel's folder.
autosaves() { find "$HOME" "$media" -name 'autosave*.fwm' 2>/dev/null; }
camcorder="device dv-camcorder \"$tape\""
settings=('set Install "Video standard" 1' 'set "Make movie" Conformer 8' 'set Capture "Scene detect" 0'
  'set Preferences "Autosave delay" 1')
# The roads, each one step of the program.
declare -A road=(
  [capture]="capture 8 \"$media/Neu.avi\""
  [make]="make-disc dvd \"$media/Neue DVD\""
  [burn]="make-disc dvd \"$media/Gebrannt\" sim:dvd-r"
)
run() { # WHAT SCRIPT-LINES...: runs them to their end; the output is in $work/out
  printf '%s\n' "${@:2}" > "$work/script"
  "$drive" "$work/script" > "$work/out" 2>&1 || { echo "$1 failed:"; cat "$work/out"; exit 1; }
}
# The saved movie is read in a home of its own, so that the program's home holds only what the
# killed program left there.
checks="$work/checks"
mkdir -p "$checks/run"
chmod 700 "$checks/run"
check() { HOME="$checks" XDG_RUNTIME_DIR="$checks/run" run "$@"; }

# What the user keeps: a saved movie of the source's one scene, a capture, a made movie and a disc
# made before.
run "the outputs made before" "$camcorder" "${settings[@]}" "album \"$source\"" add-scenes duration \
  "save \"$project\"" "make dv \"$media/Alt.avi\"" "capture 3 \"$media/Alt Aufnahme.avi\"" command\ 33059 \
  "make-disc dvd \"$media/Alte DVD\""
saved_frames="$(awk '$1 == "duration" { print $3 }' "$work/out")"
kept=("$source" "$tape" "$project" "$media/Alt.avi" "$media/Alt Aufnahme.avi" "$(find "$media/Alte DVD" -name disc.iso)")
for file in "${kept[@]}"; do [ -s "$file" ] || { echo "$file was not made"; cat "$work/out"; exit 1; }; done
md5sum "${kept[@]}" > "$work/kept.md5"

# Before each road the user opens the saved movie, adds the scene once more and is autosaved.
edit=("open \"$project\"" "album \"$source\"" "add-scenes 0")
# The script of a road: its steps, the last of them the road's own.
road_lines() { # NAME
  lines=()
  [ "$1" = capture ] && lines+=("$camcorder")
  lines+=("${settings[@]}" 'set Preferences "Autosave frequency" 1' "${edit[@]}" duration 'wait 3')
  [ "$1" != capture ] && lines+=("command 33059")
  lines+=("${road[$1]}")
}
clear_outputs() {
  rm -rf "$media"/Neu*.avi "$media/Neue DVD" "$media/Gebrannt"
  autosaves | while read -r file; do rm -f "$file"; done
}
# Each road once to its end, for its length.
declare -A length
for name in capture make burn; do
  road_lines "$name"
  run "the $name road" "${lines[@]}"
  length[$name]="$(awk -v step="${road[$name]%% *}" '$1 == step { print $2 }' "$work/out")"
  edited="$(awk '$1 == "duration" { print $3 }' "$work/out")"
  [ "$name" = capture ] && whole_capture="$(stat -c %s "$media/Neu.avi")"
  clear_outputs
done
grep -q '| Your discs are ready\. |' "$work/out" || { echo "the disc was not burnt:"; cat "$work/out"; exit 1; }
echo "the roads take ${length[capture]} ms (capture), ${length[make]} ms (make) and ${length[burn]} ms (burn)"

# Frames that ffmpeg reads in a file, none when it cannot.
frames() {
  ffprobe -v error -count_packets -select_streams v -show_entries stream=nb_read_packets -of csv=p=0 "$1" 2>/dev/null ||
    true
}
# A DV frame and its sound in the capture's file.
frame_bytes=$((144000 + 7680))

kills=0
for name in capture make burn; do
  for _ in $(seq "$moments"); do
    # A moment from the road's start to a little past its end.
    at=$(( (RANDOM * 32768 + RANDOM) % (length[$name] * 11 / 10 + 1) ))
    kills=$((kills + 1))
    echo "kill $kills: $name at $at ms"
    autosaves | while read -r file; do rm -f "$file"; done
    road_lines "$name"
    lines+=('wait 600')
    printf '%s\n' "${lines[@]}" > "$work/script"
    "$drive" "$work/script" > "$work/out" 2>&1 &
    pid=$!
    # The road begins when the step before it has printed its line.
    for _ in $(seq 600); do
      grep -q "^$( [ "$name" = capture ] && echo wait || echo command ) " "$work/out" && break
      kill -0 "$pid" 2>/dev/null || { echo "the program ended before the road:"; cat "$work/out"; exit 1; }
      sleep 0.05
    done
    [ -n "$(autosaves)" ] || { echo "no autosave before the road"; kill -9 "$pid"; exit 1; }
    # The capture's size is noted every tenth of a second, for what it held a second before the kill.
    : > "$work/sizes"
    begun=$(date +%s%N)
    if [ "$name" = capture ]; then
      # A capture is written under its own name from its first pictures: the kill comes no sooner
      # than the file there holds two frames, so that every kill of a capture is judged on its file.
      for _ in $(seq 1200); do
        [ "$(stat -c %s "$media/Neu.avi" 2>/dev/null || echo 0)" -gt $((2 * frame_bytes)) ] && break
        kill -0 "$pid" 2>/dev/null || { echo "the capture ended with no file under its name:"; cat "$work/out"; exit 1; }
        sleep 0.05
      done
      held="$(stat -c %s "$media/Neu.avi" 2>/dev/null || echo 0)"
      # Seen while the capture still writes it, not put in place whole as it ends.
      if [ "$held" -le $((2 * frame_bytes)) ] || [ "$held" -ge "$whole_capture" ]; then
        echo "no file under the capture's name while it captures: $(ls -A "$media" | tr '\n' ' ')"; kill -9 "$pid"; exit 1
      fi
      echo "$(( ($(date +%s%N) - begun) / 1000000 )) $held" >> "$work/sizes"
    fi
    while (( ($(date +%s%N) - begun) / 1000000 < at )); do
      echo "$(( ($(date +%s%N) - begun) / 1000000 )) $(stat -c %s "$media/Neu.avi" 2>/dev/null || echo 0)" >> "$work/sizes"
      sleep 0.1
    done
    # The road's step waits long after its work: a program gone before its kill ended on its own.
    kill -9 "$pid" 2>/dev/null || { echo "the program ended before its kill (seed $seed, kill $kills):"; cat "$work/out"; exit 1; }
    wait "$pid" 2>/dev/null || true
    stood="$(awk -v t="$at" 'NR == 1 || $1 <= t - 1000 { s = $2 } END { print s + 0 }' "$work/sizes")"

    # Nothing the user keeps was damaged.
    md5sum --quiet -c "$work/kept.md5" || { echo "a kept file changed (seed $seed, kill $kills)"; exit 1; }
    check "the saved movie after the kill" "open \"$project\"" duration
    grep -q "^duration [0-9]* $saved_frames\$" "$work/out" || { echo "the saved movie changed"; cat "$work/out"; exit 1; }
    case $name in
      capture)
        got="$(frames "$media/Neu.avi")"
        need=$((stood / frame_bytes - 1))
        echo "  the capture held $stood bytes a second before the kill; ffmpeg reads $got frames of it"
        [ -n "$got" ] && [ "$got" -ge "$need" ] || { echo "the killed capture plays ${got:-no} frames, not $need"; exit 1; }
        errors="$(ffmpeg -v error -i "$media/Neu.avi" -f null - 2>&1 | grep -v 'raise()\|propagateSizeHints()' || true)"
        [ -z "$errors" ] || { echo "the killed capture does not decode: $errors"; exit 1; }
        ;;
      make | burn)
        folder="$media/Neue DVD"
        [ "$name" = burn ] && folder="$media/Gebrannt"
        image="$(find "$folder" -name disc.iso 2>/dev/null | head -n 1)"
        if [ -n "$image" ]; then
          isoinfo -i "$image" -l 2>/dev/null | grep -q 'VIDEO_TS.IFO' || { echo "a disc image was left unfinished"; exit 1; }
          echo "  the disc image was finished"
        fi ;;
    esac
    # The next start restores the edited movie, marked as changed.
    run "the start after the kill" duration caption
    grep -q "^duration [0-9]* $edited\$" "$work/out" || { echo "the next start did not restore the edited movie"; cat "$work/out"; exit 1; }
    grep -q '^caption [0-9]* Framewell - Ferien.fwm \*$' "$work/out" || { echo "the restored movie is not marked as changed"; cat "$work/out"; exit 1; }
    clear_outputs
  done
done
echo "$kills kills: nothing kept was damaged, and each next start restored the movie"
