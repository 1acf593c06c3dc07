#!/usr/bin/env bash
# The make-movie panel's tape road to the computer's screen: the Record button plays the whole
# movie out, every frame of it reaches the screen, and the panel is ready again afterwards. A
# recorder that is not there is refused with one line. A camcorder that was captured from before
# the movie went out to its tape captures again after it, in the same run: the capture window gets
# the device back from the play-out.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"

dv_shot 3 "$work/shots.avi" "" 440 -f avi
cat > "$work/script" <<SCRIPT
set "Make movie" Conformer 4
album "$work/shots.avi"
add-scenes
command 33059
duration
output screen
SCRIPT
"$drive" "$work/script" > "$work/out"
frames="$(awk '$1 == "duration" { print $3 }' "$work/out")"
test "$frames" -gt 0
grep -q "^output [0-9]* $frames\$" "$work/out"

# Without a camcorder there is nothing that records to tape.
sed 's/^output screen$/output dv/' "$work/script" > "$work/dv"
if "$drive" "$work/dv" > /dev/null 2> "$work/err"; then exit 1; fi
test "$(grep -c '^fw-drive:' "$work/err")" -eq 1
grep -q 'output' "$work/err"

# Capture, wind the tape back in the capture window and play the movie out onto it from there, as
# the make-movie panel does, wind back and capture again.
dv_shot 8 "$work/tape.dv" "" 440 -f dv
cat > "$work/again" <<SCRIPT
set Preferences "Video standard" 1
set Capture "Scene detect" 0
set "Make Video" "Auto record" 1
set "Make Video" "Cue up Preroll" 500
set "Make Video" "IntoPause Preroll" 500
set "Make Video" "PausePlay Preroll" 500
device dv-camcorder "$work/tape.dv"
answer ok
capture 10 "$work/first.avi"
album "$work/shots.avi"
add-scenes
command 33059
transport rewind 6
transport stop 0
output dv
transport rewind 6
transport stop 0
answer ok
capture 10 "$work/back.avi"
SCRIPT
"$drive" "$work/again" > "$work/again.out"
count() { ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 "$1"; }
test "$(awk '$1 == "output" { print $3 }' "$work/again.out")" -eq 75
# The capture window rolls the tape a little before it records: most of the tape's 200 frames.
test "$(count "$work/first.avi")" -ge 100
test "$(count "$work/back.avi")" -ge 100
test "$(awk '$1 == "capture" { n++; if (n == 2) print $3 }' "$work/again.out")" -ge 1

# A cassette with a second of room for a movie of three: the camcorder stops recording at the tape's
# end, and the play-out stops there too and says why. The tape keeps its length and holds the
# movie's start up to its end.
ffmpeg -v error -y -f lavfi -i "smptebars=size=720x576:rate=25" -f lavfi -i "sine=f=1000:r=48000:d=1" \
  -t 1 -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -ac 2 -ar 48000 -f dv "$work/short.dv"
cp "$work/short.dv" "$work/bars.dv"
cat > "$work/short" <<SCRIPT
set Preferences "Video standard" 1
set "Make Video" "Auto record" 1
set "Make Video" "Cue up Preroll" 500
set "Make Video" "IntoPause Preroll" 500
set "Make Video" "PausePlay Preroll" 500
device dv-camcorder "$work/short.dv"
album "$work/shots.avi"
add-scenes
command 33059
output dv
SCRIPT
if "$drive" "$work/short" > /dev/null 2> "$work/short.err"; then exit 1; fi
grep -q '^fw-drive:.*The tape came to its end before the whole movie was recorded' "$work/short.err"
sent="$(sed -n 's/.*(\([0-9]*\) frames sent).*/\1/p' "$work/short.err")"
test "$sent" -lt 75
test "$(stat -c %s "$work/short.dv")" -eq $((25 * 144000))
last() { ffmpeg -v error -i "$1" -vf "select=eq(n\,24)" -fps_mode passthrough -f framemd5 - | awk '!/^#/ { print $NF }'; }
test "$(last "$work/short.dv")" != "$(last "$work/bars.dv")"

# The same cassette wound to its end: the camcorder cannot record, and the play-out says so rather
# than reporting the movie played out. The tape is as it was.
cp "$work/bars.dv" "$work/full.dv"
sed "s|^device dv-camcorder .*|device dv-camcorder \"$work/full.dv\"|; s|^command 33059\$|transport forward 2\ntransport stop 0|" \
  "$work/short" > "$work/at_end"
if "$drive" "$work/at_end" > /dev/null 2> "$work/at_end.err"; then exit 1; fi
grep -q '^fw-drive:.*The tape came to its end before the whole movie was recorded' "$work/at_end.err"
cmp -s "$work/full.dv" "$work/bars.dv"

# A movie with a title over its scene goes to tape with the title: the stretches that the camcorder
# cannot play are rendered first, and the tape holds the pictures of the DV file made of the movie.
cat > "$work/titled" <<SCRIPT
set Preferences "Video standard" 1
set "Make Video" "Auto record" 1
set "Make Video" "Cue up Preroll" 500
set "Make Video" "IntoPause Preroll" 500
set "Make Video" "PausePlay Preroll" 500
device dv-camcorder "$work/blank.dv"
album "$work/shots.avi"
add-scenes
title Holiday 0
make dv "$work/titled.avi"
duration
output dv
SCRIPT
"$drive" "$work/titled" > "$work/titled.out"
frames="$(awk '$1 == "duration" { print $3 }' "$work/titled.out")"
grep -q "^output [0-9]* $frames\$" "$work/titled.out"
pictures() { ffmpeg -v error -i "$1" -map 0:v:0 -f framemd5 - | awk -F, '!/^#/ { print $NF }'; }
pictures "$work/titled.avi" > "$work/titled.md5"
pictures "$work/shots.avi" > "$work/shots.md5"
pictures "$work/blank.dv" > "$work/tape.md5"
test "$(wc -l < "$work/titled.md5")" -eq "$frames"
cmp -s "$work/tape.md5" "$work/titled.md5"
if grep -q -x -F -f "$work/shots.md5" "$work/tape.md5"; then exit 1; fi

# An automatic movie goes to tape whole: it opens with a fade from black ahead of its first scene,
# which is rendered into the stretch after it, and the camcorder is handed only what it can play.
# The tape starts black and holds the pictures of the DV file made of the movie.
for i in 0 1 2; do dv_shot 4 "$work/part$i.dv" "" $((440 + 110 * i)) -timecode "0$i:00:00:00" -f dv; done
join_dv "$work/parts.avi" "$work"/part[012].dv
ffmpeg -v error -y -f lavfi -i "sine=f=330:r=48000:d=4" -ac 2 "$work/music.wav"
cat > "$work/auto" <<SCRIPT
set Preferences "Video standard" 1
set "Make Video" "Auto record" 1
device dv-camcorder "$work/auto.dv"
album "$work/parts.avi"
automovie "Music video" "$work/music.wav"
make dv "$work/auto.avi"
duration
command 33059
output dv
SCRIPT
"$drive" "$work/auto" > "$work/auto.out"
frames="$(awk '$1 == "duration" { print $3 }' "$work/auto.out")"
grep -q "^output [0-9]* $frames\$" "$work/auto.out"
luma() { ffmpeg -v error -i "$1" -vf signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=- -frames:v 1 -f null - | sed -n 's/.*YAVG=//p'; }
awk -v y="$(luma "$work/auto.dv")" 'BEGIN { exit !(y < 20) }'
ffmpeg -i "$work/auto.dv" -i "$work/auto.avi" -lavfi psnr -f null - 2>&1 |
  awk '/PSNR y:/ { sub(/.*PSNR y:/, ""); split($0, v, " "); ok = v[1] == "inf" || v[1] + 0 > 50 } END { exit !ok }'
