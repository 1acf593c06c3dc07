#!/usr/bin/env bash
# Making discs through the make-disc panel as a user does: a DVD image whose title outside readers
# list and play with its sound; a video CD whose tracks and play list the video CD reader knows,
# its video at the video CD's rate; a movie too short for a video CD is refused before anything
# is made.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"
ulimit -f 4000000

dv_shot 4 "$work/short.avi" "" 440 -f avi

# The DVD.
shots_dvd "$drive"
grep -q '^make-disc [0-9]* IDLE | .* | The disc image is ready in the project folder\.$' "$work/dvd.out"
listed="$(lsdvd "$image" 2>/dev/null)"
echo "$listed"
grep -q 'Title: 01, Length: 00:00:08.000 Chapters: 01' <<<"$listed"
vob="$(dirname "$image")/VIDEO_TS/VTS_01_1.VOB"
streams="$(ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 "$vob")"
grep -q '^mpeg2video,720,576' <<<"$streams"
grep -qx 'ac3' <<<"$streams"
test -z "$(ffmpeg -v error -i "$vob" -f null - 2>&1)"
# The sound is the tone, not silence.
level="$(ffmpeg -v info -i "$vob" -vn -af volumedetect -f null - 2>&1 | sed -n 's/.*mean_volume: \([-0-9.]*\) dB/\1/p')"
awk -v l="$level" 'BEGIN { exit !(l > -30) }'

# The video CD.
{ disc_scenes "$work/shots.avi"; echo "make-disc vcd \"$work/vcd\""; } > "$work/vcd.txt"
"$drive" "$work/vcd.txt" > "$work/vcd.out"
cat "$work/vcd.out"
grep -q '^make-disc [0-9]* IDLE | .* | The disc image is ready in the project folder\.$' "$work/vcd.out"
cue="$(find "$work/vcd" -name disc.cue)"
info="$(vcd-info -q --no-banner -c "$cue" 2>&1)"
grep -q 'VCD 2.0 detected' <<<"$info"
! grep -qi 'warn' <<<"$info"
grep -q 'play list descriptor' <<<"$info"
rendered="$(find "$work/vcd" -name '_z*.mpg' | head -1)"
test "$(ffprobe -v error -select_streams v -show_entries stream=codec_name,bit_rate -of csv=p=0 "$rendered")" = "mpeg1video,1150000"

# Four seconds are too short for a video CD: the panel says so and makes nothing.
{ disc_scenes "$work/short.avi"; echo "answer ok"; echo "make-disc vcd \"$work/short\""; } > "$work/short.txt"
"$drive" "$work/short.txt" > "$work/short.out"
cat "$work/short.out"
grep -q '^make-disc [0-9]* IDLE |' "$work/short.out"
test -z "$(find "$work/short" -name 'disc.*')"

# The DVD made again, stopped midway by the file-size limit: the disc that was made stays as it was.
before="$(md5sum < "$image")"
( ulimit -f 2048; "$drive" "$work/dvd.txt" > "$work/again.out" 2>&1 ) || true
test "$(md5sum < "$image")" = "$before"
lsdvd "$image" 2>/dev/null | grep -q 'Title: 01, Length: 00:00:08.000'

# A section that cannot be written whole (the file-size limit stands for a full disk) fails the
# make with the panel's reason, and nothing of it is left as if it were made.
ffmpeg -v error -y -f lavfi -i "testsrc2=s=720x576:r=25:d=10" -f lavfi -i "sine=f=440:r=48000:d=10" \
  -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -ac 2 -ar 48000 "$work/detail.avi"
{ disc_scenes "$work/detail.avi"; echo "make-disc dvd \"$work/full\""; } > "$work/full.txt"
if ( trap '' XFSZ; ulimit -f 5000; exec "$drive" "$work/full.txt" > "$work/full.out" 2>&1 ); then
  echo "a make-disc onto a full disk exited 0"; cat "$work/full.out"; exit 1
fi
cat "$work/full.out"
grep -q '^fw-drive: line [0-9]*: make-disc: The movie file could not be made\. Check the folder and try again\.$' "$work/full.out"
test -z "$(find "$work/full" -name '_z*.m2v' -o -name 'disc.iso')"
# A new movie is untitled wherever its name is read. A saved project's disc bears its name; after
# File > New the next disc is UNTITLED and its working files leave the saved project's as they were;
# a movie saved under a new name gives the disc and its working folder that name. Each project's
# disc is made in its own folder, and one project's disc never replaces another's.
dv_shot 4 "$work/other.avi" ",negate" 660 -f avi
aux="$work/named/Auxiliary Files"
volume() { isoinfo -d -i "$aux/$1/DVD/disc.iso" | sed -n 's/^Volume id: //p'; }
{ disc_scenes "$work/shots.avi"; echo "save \"$work/First project.fwm\""; echo "make-disc dvd \"$work/named\""; } > "$work/first.txt"
"$drive" "$work/first.txt" > "$work/first.out"
test "$(volume "First project")" = FIRST_PROJECT
lsdvd "$aux/First project/DVD/disc.iso" 2>/dev/null | grep -q 'Title: 01, Length: 00:00:08.000'
kept="$(cd "$aux/First project" && find . -type f -exec md5sum {} + | sort)"
printf '%s\n' 'set "Make movie" Conformer 8' "open \"$work/First project.fwm\"" "command 57600" "album \"$work/other.avi\"" \
  add-scenes "make-disc dvd \"$work/named\"" > "$work/new.txt"
"$drive" "$work/new.txt" > "$work/new.out"
grep -q '^make-disc [0-9]* IDLE | .* | The disc image is ready in the project folder\.$' "$work/new.out"
test "$(volume Untitled)" = UNTITLED || { echo "a new movie's disc is titled $(volume Untitled)"; exit 1; }
lsdvd "$aux/Untitled/DVD/disc.iso" 2>/dev/null | grep -q 'Title: 01, Length: 00:00:04.000'
test "$(cd "$aux/First project" && find . -type f -exec md5sum {} + | sort)" = "$kept" ||
  { echo "a new movie's disc changed the saved project's disc or working files"; exit 1; }
test -n "$(find "$aux/Untitled" -name '_z*.m2v')"
{ disc_scenes "$work/other.avi"; echo "save \"$work/Second.fwm\""; echo "make-disc dvd \"$work/named\""; } > "$work/second.txt"
"$drive" "$work/second.txt" > "$work/second.out"
test "$(volume Second)" = SECOND
test -n "$(find "$aux/Second" -name '_z*.m2v')"
test "$(cd "$aux/First project" && find . -type f -exec md5sum {} + | sort)" = "$kept"
# No disc is left in the working folder outside a project's own.
test -z "$(find "$aux" -maxdepth 1 -name DVD)"

# The bar shows the share of the whole make done, through the rendering of large photos and the
# disc's own work: it never goes back, reaches its end with the make, and the time left comes down
# as the make goes on.
for n in $(seq 20); do
  ffmpeg -v error -y -f lavfi -i "testsrc2=s=4000x3000:r=1:d=1,hue=h=$((n * 30))" -frames:v 1 -q:v 3 "$work/photo$n.jpg"
done
{ echo 'set "Make movie" Conformer 8'; for n in $(seq 20); do echo "add \"$work/photo$n.jpg\" Video_1 0"; done
  echo "make-disc dvd \"$work/photos\" progress"; } > "$work/photos.txt"
"$drive" "$work/photos.txt" > "$work/photos.out"
shown="$(sed -n 's/^make-disc .* | shown: //p' "$work/photos.out")"
echo "shown: $shown"
# One "PERCENT SECONDS" line for each sample that shows a time left.
samples="$(tr ',' '\n' <<<"$shown" | awk '{
  p = $1 + 0; t = -1
  if ($2 ~ /^[0-9]+$/ && $3 ~ /^sec/) t = $2
  else if ($2 ~ /^[0-9]+$/ && $3 ~ /^minute/) t = $2 * 60
  else if ($2 == "About" && $4 ~ /^minute/) t = $3 * 60
  print p, t }')"
# The compile is counted as the small part of the make it is: the bar's last sample, a second or
# less before the make ends, is near its end, never standing two thirds of the way.
awk 'NR > 1 && $1 < last { print "the bar went back from " last "% to " $1 "%"; bad = 1 } { last = $1 }
     END { if (last < 80) { print "the make ended with the bar at " last "%"; bad = 1 }; exit bad }' <<<"$samples"
# The first estimate is the movie's own length; from the second on, each is no more than a few
# seconds above the lowest before it, and the last is below the second.
awk '$2 >= 0 { n++; if (n == 2) second = $2; if (n > 2 && $2 > low + 3) { print "the time left rose from " low " to " $2 " s"; bad = 1 }
               if (n >= 2 && (n == 2 || $2 < low)) low = $2; last = $2 }
     END { if (n < 3 || last >= second) { print "the time left did not come down: " n " estimates, " second " s to " last " s"; bad = 1 }; exit bad }' <<<"$samples"

# A working folder on a disk that takes no files fails the make at once, naming the folder and why.
mkdir -p "$work/locked"
if mount -t tmpfs -o size=64m tmpfs "$work/locked" 2>/dev/null; then
  mkdir -p "$work/locked/Auxiliary Files/Untitled"
  mount -o remount,ro "$work/locked"
  { disc_scenes "$work/shots.avi"; echo "make-disc dvd \"$work/locked\""; } > "$work/locked.txt"
  if "$drive" "$work/locked.txt" > "$work/locked.out" 2>&1; then umount "$work/locked"; echo "a make-disc into a read-only folder exited 0"; exit 1; fi
  umount "$work/locked"
  cat "$work/locked.out"
  grep -q "^fw-drive: line [0-9]*: make-disc: The disc cannot be made in the folder $work/locked/Auxiliary Files/Untitled\. The folder is read-only or protected\. " "$work/locked.out"
else
  echo "read-only folder: not checked, as no disk can be mounted here"
fi
echo "make-disc: ok"
