#!/usr/bin/env bash
# Editing from a preview-quality capture, as a user with little disk does: the simulated DV camcorder
# holds a PAL tape of seven recordings, each picture of which carries its number on the tape. The
# whole tape is captured small (the capture window's preview format) and three of its scenes go onto
# the storyboard. Making the movie captures again, at full quality and from the tape, what the
# scenes use: the first two lie two seconds apart on the tape and come in one file, the third in a
# second one, each with tape on either side. The movie's pictures are the tape's own; Undo brings
# back the small clips.
#
# Then the second file is cut short, as when the program ended during that capture, and after the
# next start the movie is made again: the first file is taken as it stands, the second is captured
# again in full, and the movie is whole.
#
# batch_capture.sh FW-DRIVE
set -euo pipefail
drive="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
ulimit -f 400000
export HOME="$work/home" XDG_CONFIG_HOME="" XDG_STATE_HOME="" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
media="$work/Videos"
mkdir -p "$media"

. "$(dirname "${BASH_SOURCE[0]}")/tape.sh"
probe() { ffprobe -v error "$@" -of default=nw=1:nk=1 | paste -sd ' '; }
# The tape: seven recordings made on different days, the time code running on. The movie takes the
# second, the fourth and the sixth: the first two lie two seconds apart, the third eight seconds on.
start=0 n=0
for length in 330 50 50 50 200 50 80; do
  n=$((n + 1))
  recording "$work/r$n.dv" $start $length "2026-06-0${n}T1${n}:00:00Z" "$(printf '00:00:%02d:%02d' $((start / 25)) $((start % 25)))"
  start=$((start + length))
done
cat "$work"/r?.dv > "$work/tape.dv"
rm "$work"/r?.dv
# The tape's own frames, by their numbers.
ffmpeg -v error -i "$work/tape.dv" -map 0:v -c copy -f framemd5 - | awk '!/^#/ { print $NF }' > "$work/tape.md5"

proxy="$media/Urlaub 1.avi"
movie="$media/Urlaub Film.avi"
project="$work/Urlaub.fwm"
# The small capture, after which the tape is wound back from its end (a camcorder cannot play on
# from there), and the three pieces on the storyboard; the movie made as a DV AVI through the
# make-movie panel, which asks for the tape once and says when it is done with it; then both runs
# undone and the project saved.
cat > "$work/script" <<SCRIPT
device dv-camcorder "$work/tape.dv"
set Install "Video standard" 1
set Capture "Scene detect" 0
set "Make movie" Conformer 2
capture-format proxy
answer ok
capture 40 "$proxy"
transport rewind 4
transport stop 0
command 33058
drag-scene 1
drag-scene 3
drag-scene 5
export-xml "$work/proxy.xml"
save "$project"
command 33059
answer ok
answer ok
create "$movie"
export-xml "$work/made.xml"
undo
undo
export-xml "$work/undone.xml"
save "$project"
SCRIPT
"$drive" "$work/script" > "$work/out" || { cat "$work/out"; exit 1; }
cat "$work/out"
test "$(awk '$1 == "capture" { print $3 }' "$work/out")" = 7
test "$(probe -select_streams v -show_entries stream=codec_name,width,height "$proxy")" = "mjpeg 180 144"
numbers "$proxy" > "$work/proxy"
first="$(head -1 "$work/proxy")"
last="$(tail -1 "$work/proxy")"
echo "the small capture holds tape frames $first to $last: $(wc -l < "$work/proxy") pictures"
# The tape's pictures in their order, each once. A busy machine may drop a picture of the small
# capture, as a capture card would, but never repeats or reorders one, and the capture runs to the end of the tape.
awk 'NR > 1 && $1 <= p { exit 1 } { p = $1 }' "$work/proxy"
test "$last" = 809

# Runs of consecutive tape numbers in a file, one "FIRST-LAST" a line.
runs() { numbers "$1" | awk 'NR == 1 { s = $1; p = $1; next } $1 != p + 1 { print s "-" p; s = $1 } { p = $1 } END { print s "-" p }'; }
pieces="330-379 430-479 680-729"
# The movie: the three pieces at full size, every picture the tape's own.
judge() { # MOVIE
  errors="$(ffmpeg -v error -i "$1" -f null - 2>&1)"
  test -z "$errors" || { echo "$errors" | head -5; exit 1; }
  test "$(probe -select_streams v -show_entries stream=codec_name,width,height "$1")" = "dvvideo 720 576"
  test "$(probe -select_streams a -show_entries stream=codec_name,sample_rate,channels "$1")" = "pcm_s16le 48000 2"
  test "$(runs "$1" | paste -sd ' ')" = "$pieces"
}
judge "$movie"
# The clips of the made movie are on two new files of full size: the first two pieces in one, with
# tape before the first and after the second, the third in another.
files() { grep -o '<MediaFile[^>]*>[^<]*' "$1" | sed 's/.*>//' | sort -u; }
mapfile -t captured < <(files "$work/made.xml")
test "${#captured[@]}" -eq 2
for file in "${captured[@]}"; do
  test "$(probe -select_streams v -show_entries stream=codec_name,width,height "$file")" = "dvvideo 720 576"
  ffmpeg -v error -i "$file" -map 0:v -c copy -f framemd5 - | awk '!/^#/ { print $NF }' > "$work/file.md5"
  span="$(runs "$file")"
  echo "captured again: $span in $(basename "$file")"
  test "$(echo "$span" | wc -l)" -eq 1
  from="${span%-*}" to="${span#*-}"
  test "$(sed -n "$((from + 1)),$((to + 1))p" "$work/tape.md5")" = "$(cat "$work/file.md5")"
  case "$file" in
    *"$(printf '0-00-%02d.%02d' $(((330 - first) / 25)) $(((330 - first) % 25)))"*) test "$from" -lt 330 -a "$to" -gt 479; early="$file" ;;
    *) test "$from" -lt 680 -a "$to" -gt 729; late="$file" ;;
  esac
done
test -n "${early:-}" -a -n "${late:-}"
# Undone: the pieces are the small capture's again.
test "$(files "$work/undone.xml")" = "$proxy"

# An interrupted batch: the second file holds only its first two seconds. Made again, the first file
# is taken as it stands and the second is captured again in full.
kept="$(md5sum < "$early")"
whole="$(runs "$late")"
ffmpeg -v error -y -i "$late" -map 0 -c copy -frames:v 50 "$work/short.avi"
mv "$work/short.avi" "$late"
cat > "$work/again" <<SCRIPT
device dv-camcorder "$work/tape.dv"
set Install "Video standard" 1
set "Make movie" Conformer 2
open "$project"
command 33057
wait 2
command 33059
answer ok
answer ok
create "$media/Urlaub Film 2.avi"
export-xml "$work/again.xml"
SCRIPT
"$drive" "$work/again" > "$work/out" || { cat "$work/out"; exit 1; }
cat "$work/out"
test "$(md5sum < "$early")" = "$kept"
again="$(runs "$late")"
echo "the cut file holds $again again, $whole before"
test "${again%-*}" -lt 680 -a "${again#*-}" -gt 729
judge "$media/Urlaub Film 2.avi"
echo ok
