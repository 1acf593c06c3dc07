#!/usr/bin/env bash
# Making a DV file from DV footage with a dissolve: only the dissolve is rendered, every frame
# outside it is the source's own DV frame, byte for byte, the file has exactly the movie's frames,
# and a second make, in the same run and after the program started anew, renders nothing. Before
# the make the panel's size counts the rendered dissolve beside the file; after it, the file alone.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"
ulimit -f 400000

# Two shots of three seconds, a test picture and its negative, each with a tone; their time codes
# jump between them, so the album finds two scenes.
dv_shot 3 "$work/a.dv" "" 440 -timecode 00:00:00:00 -f dv
dv_shot 3 "$work/b.dv" ",negate" 660 -timecode 01:00:00:00 -f dv
join_dv "$work/shots.avi" "$work/a.dv" "$work/b.dv"

cat > "$work/first" <<SCRIPT
set "Make movie" Conformer 2
album "$work/shots.avi"
add-scenes
transition dissolve 0 25
command 33059
panel-size
make dv "$work/out.avi"
panel-size
make dv "$work/again.avi"
save "$work/movie.fwm"
SCRIPT
cat > "$work/second" <<SCRIPT
open "$work/movie.fwm"
make dv "$work/restarted.avi"
SCRIPT
"$drive" "$work/first" > "$work/first.out"
"$drive" "$work/second" > "$work/second.out"
grep -q '^make [0-9]* 125 rendered 1$' "$work/first.out"
test "$(grep -c '^make [0-9]* 125 rendered 0$' "$work/first.out")" = 1
grep -q '^make [0-9]* 125 rendered 0$' "$work/second.out"

# The panel's sizes, in megabytes of 2^20 bytes with one decimal.
estimated="$(sed -n 's/^panel-size [0-9]* Estimated size:\t\([0-9.]*\) MB$/\1/p' "$work/first.out")"
made="$(sed -n 's/^panel-size [0-9]* Size:\t\([0-9.]*\) MB$/\1/p' "$work/first.out")"
file="$(awk -v b="$(stat -c %s "$work/out.avi")" 'BEGIN { printf "%.1f", b / 1048576 }')"
echo "estimated $estimated MB, made $made MB, the file $file MB"
test "$made" = "$file" || { echo "after the make the panel's size is not the file's"; exit 1; }
awk -v e="$estimated" -v f="$file" 'BEGIN { exit !(e > f) }' || { echo "the estimate does not count the rendered dissolve"; exit 1; }

# The stored video packets, one hash a line.
packets() { ffmpeg -v error -i "$1" -map 0:v -c copy -f framemd5 - | grep -v '^#' | awk -F', *' '{print $6}'; }
packets "$work/shots.avi" > "$work/source"
for made in out again restarted; do
  packets "$work/$made.avi" > "$work/$made"
  test "$(wc -l < "$work/$made")" = 125
  # Frames 0-49 are the first shot's first 50; frames 75-124 the second shot's last 50.
  cmp <(sed -n 1,50p "$work/$made") <(sed -n 1,50p "$work/source")
  cmp <(sed -n 76,125p "$work/$made") <(sed -n 101,150p "$work/source")
  # The dissolve itself is new material.
  ! grep -qxFf <(sed -n 52,74p "$work/$made") "$work/source"
done
cmp "$work/out" "$work/restarted"

# The sound runs the whole movie: 125 frames of 1920 samples.
samples="$(ffprobe -v error -select_streams a -show_entries stream=nb_frames -of csv=p=0 "$work/out.avi")"
echo "sound samples: $samples"
test "$samples" -ge 239040 && test "$samples" -le 240960
