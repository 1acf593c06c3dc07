#!/usr/bin/env bash
# The whole road, as a new user with a camcorder takes it, in one television standard and picture
# shape: the simulated DV camcorder is plugged in with a tape of three recordings made on different
# days, and a CD image lies in the drive. The tape is captured through the capture window; its three
# recordings are three scenes, dragged onto the storyboard; a dissolve, a typed title and generated
# music of the movie's length are added, and a scene-index menu goes before the movie. The movie is
# made into a DVD, burnt to the simulated recorder with its image kept, made into a DV file and
# played out to the camcorder's tape, which is then captured back. The generated music gives way to a
# track ripped from the CD, and the movie is made again; then the automatic movie is made in each of
# its six styles, and in one of them into a file. A "core" run ends once the disc is burnt and the
# movie made. The project folder and every file name hold blanks and letters beyond ASCII.
#
# Outside readers judge: lsdvd and our libdvdnav player find the menu's buttons, each playing its
# chapter and coming back to the menu; 7z and isoinfo list the written disc as the image, and it
# holds the image's sectors; the title's sound is two-channel AC-3; the tape played out, and the
# capture back, hold the DV movie frame for frame with its sound; the CD's track sounds under the
# second movie where it was put; every file made decodes with no error and has the movie's frame
# count and shape.
#
# tape_to_dvd.sh FW-DRIVE FW-PROBE pal|ntsc 4:3|16:9 all|core STYLE
set -euo pipefail
drive="$1" probe="$2" standard="$3" tape_shape="$4" range="$5" style="$6"
. "$(dirname "${BASH_SOURCE[0]}")/../drivers/drive/fixtures.sh"
ulimit -f 2000000
fail() { echo "tape_to_dvd $standard $tape_shape: $*" >&2; exit 1; }

if [ "$standard" = pal ]; then
  tape_size=720x576 tape_rate=25 tape_pix=yuv420p fps=25 setting=1
else
  tape_size=720x480 tape_rate=30000/1001 tape_pix=yuv411p fps=30 setting=0
fi
. "$(dirname "${BASH_SOURCE[0]}")/tape.sh"
media="$work/Ferien am Meer – Öland"
mkdir -p "$media"

# The tape: three recordings, on different days, the time code running on. The capture window rolls
# the tape a little before it records, so the first recording is longer than the second; the last is
# long enough to hold the movie played out over it, with some of it left after.
first=$((5 * fps)) later=$((3 * fps)) last=$((12 * fps))
recording "$work/r1.dv" 0 $first 2026-06-01T10:00:00Z 00:00:00:00
recording "$work/r2.dv" $first $later 2026-06-01T11:30:00Z 00:00:05:00
recording "$work/r3.dv" $((first + later)) $last 2026-06-02T09:15:00Z 00:00:08:00
cat "$work"/r[123].dv > "$work/tape.dv"
rm "$work"/r[123].dv
tape_frames=$((first + later + last))
test "$(numbers "$work/tape.dv" | awk '$1 != NR - 1 { bad++ } END { print NR, bad + 0 }')" = "$tape_frames 0"

# The CD: two tracks of 44.1 kHz stereo, a 660 Hz tone of four seconds and a 990 Hz one of three.
ffmpeg -v error -y -f lavfi -i "sine=f=660:r=44100:d=4" -f lavfi -i "sine=f=990:r=44100:d=3" \
  -filter_complex "[0][1]concat=n=2:v=0:a=1" -ac 2 -f s16le "$work/Lieder Ölberg.bin"
cat > "$work/Lieder Ölberg.cue" <<CUE
FILE "Lieder Ölberg.bin" BINARY
  TRACK 01 AUDIO
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    INDEX 01 00:04:00
CUE
# The automatic movie's music, from the music engine.
"$probe" music - - 6 "$work/Musik für Auto.wav" > /dev/null

capture="$media/Band 1 – Sommer.avi"
back="$media/Zurück vom Band.avi"
movie="$media/Film Öl.avi"
with_cd="$media/Film mit CD – Öl.avi"
auto="$media/Automatisch $style.avi"
disc="$media/Disc Ärger"
project="$media/Film – Öl.fwm"
styles=("Music video" Romantic "Old movie" Wild Simple "Slide show")
{
  cat <<SCRIPT
device dv-camcorder "$work/tape.dv"
cd "$work/Lieder Ölberg.cue"
set Install "Video standard" $setting
set Capture "Scene detect" 0
set "Make disc" "Minimum Chapter Duration" 1
set Preferences "Menu duration" 100
set "Make Video" "Auto record" 1
set "Make Video" "Cue up Preroll" 500
set "Make Video" "IntoPause Preroll" 500
set "Make Video" "PausePlay Preroll" 500
# The capture runs to the tape's end, which it tells.
answer ok
capture 10 "$capture"
command 33058
drag-scene 0
drag-scene 1
drag-scene 2
transition dissolve 0 10
title "Sommer – Ölberg" 20
duration
command 37005
tool 4
click 1084
export-xml "$work/music.xml"
disc-menu Chapters 0
tool 10
click 2720
duration
command 33059
make-disc dvd "$disc" sim:dvd-r
make dv "$movie"
save "$project"
SCRIPT
  # In the same run: the tape is wound with the capture window's camcorder control, the movie goes
  # out onto it through the make-movie panel, and the tape is captured back.
  [ "$range" = core ] || cat <<SCRIPT
transport rewind 4
transport play 1
transport stop 0
output dv
transport rewind 8
transport stop 0
answer ok
capture 30 "$back"
SCRIPT
} > "$work/edit"
{
  cat <<SCRIPT
device dv-camcorder "$work/tape.dv"
cd "$work/Lieder Ölberg.cue"
set Install "Video standard" $setting
set Capture "Scene detect" 0
set "Make Video" "Auto record" 1
set "Make Video" "Cue up Preroll" 500
set "Make Video" "IntoPause Preroll" 500
set "Make Video" "PausePlay Preroll" 500
open "$project"
command 33058
select Music 0
command 37006
seek 0
type "Lieder Ölberg"
command 33046 ok
click 1101
export-xml "$work/cd.xml"
make dv "$with_cd"
select Music 0
command 37006
SCRIPT
  for each in "${styles[@]}"; do
    printf 'automovie "%s" "%s"\nduration\nundo\n' "$each" "$work/Musik für Auto.wav"
  done
  printf 'automovie "%s" "%s"\nduration\nmake dv "%s"\n' "$style" "$work/Musik für Auto.wav" "$auto"
} > "$work/later"
run() { "$drive" "$work/$1" > "$work/$1.out" 2>&1 || { cat "$work/$1.out"; fail "the $1 run failed"; }; grep -v '^This plugin' "$work/$1.out"; }
run edit
[ "$range" = core ] || run later

# The result of the Nth step of a kind in a run's output (the words after its time).
step() { awk -v s="$2" -v n="${3:-1}" '$1 == s && ++seen == n { $1 = $2 = ""; sub(/^ +/, ""); print }' "$work/$1.out"; }
test "$(step edit capture)" = 3 || fail "the capture shows $(step edit capture) scenes, not the tape's three recordings"
test "$(awk '$1 == "drag-scene" { print $3 }' "$work/edit.out" | tr '\n' ' ')" = "1 2 3 " || fail "the scenes did not all reach the storyboard"
edited="$(step edit duration)"
grep -q 'Asset="SmartSound"' "$work/music.xml" || fail "no generated music in the movie"
music="$(sed -n 's/.*Position="00:00:00.00" Duration="\([0-9:.]*\)" Asset="SmartSound".*/\1/p' "$work/music.xml")"
test "$(awk -v t="$music" -v f="$fps" 'BEGIN { n = split(t, p, /[:.]/); print ((p[1] * 60 + p[2]) * 60 + p[3]) * f + p[4] }')" = "$edited" ||
  fail "the generated music lasts $music, the movie $edited frames"
test "$(step edit disc-menu)" = 3 || fail "the menu leads to $(step edit disc-menu) scenes, not three"
frames="$(step edit duration 2)"
menu=$((frames - edited))
echo "the movie: $edited frames after a menu of $menu"

# The disc: the panel burnt it, and the recorder holds the image's files and sectors.
line="$(grep '^make-disc ' "$work/edit.out")"
grep -q '^make-disc [0-9]* IDLE | .* | Your discs are ready\. | ' <<<"$line" || fail "the disc was not burnt: $line"
written="${line##* | }"
image="$(find "$disc" -name disc.iso)"
[ -s "$image" ] && [ -s "$written" ] || fail "no image or no written disc"
diff <(list7z "$image") <(list7z "$written") || fail "7z lists other files on the disc than in the image"
diff <(listiso "$image") <(listiso "$written") || fail "isoinfo lists other files on the disc than in the image"
cmp -n "$(stat -c %s "$image")" "$image" "$written" || fail "the written disc differs from the image"
echo "7z and isoinfo list $(list7z "$written" | wc -l) files on the written disc, as in the image"
listed="$(lsdvd "$written" 2>/dev/null)"
echo "$listed" | grep '^Title'
# A disc gives a title's length in seconds and frames; lsdvd turns the frames into milliseconds at
# the standard's true rate, 29.97 a second for NTSC (22 frames read .734, not the .733 of 30 a
# second). Either rounding of that is taken: a frame more or less is 33 ms or more.
length="$(awk -v n="$edited" -v f="$fps" 'BEGIN {
    s = int(n / f); r = f == 30 ? 30000 / 1001 : f; ms = (n % f) * 1000 / r
    printf "%02d:%02d:%02d.(%03d|%03d)", s / 3600, s % 3600 / 60, s % 60, int(ms), int(ms + 0.5) }')"
grep -Eq "^Title: 01, Length: $length Chapters: 03" <<<"$listed" || fail "lsdvd does not find the movie of $length in three chapters"
video_ts="$(dirname "$image")/VIDEO_TS"
walk="$("$probe" dvd-walk "$video_ts" 2>/dev/null | grep '^start\|^button')"
echo "$walk"
grep -q '^start title set 1 menu' <<<"$walk" || fail "the disc does not start at its menu"
test "$(grep -c '^button [0-9]* [0-9]*,' <<<"$walk")" = 3 || fail "the menu does not have three buttons"
for k in 1 2 3; do
  grep -qx "button $k -> title 1 part $k" <<<"$walk" || fail "button $k does not play chapter $k"
  grep -q "^button $k back to title set 1 menu" <<<"$walk" || fail "chapter $k does not come back to the menu"
done
# The title's pictures and shape, as ffmpeg reads the written disc's files.
isoinfo -i "$written" -x '/VIDEO_TS/VTS_01_1.VOB;1' > "$work/title.vob"
errors="$(ffmpeg -v error -i "$work/title.vob" -f null - 2>&1)"
test -z "$errors" || fail "the title does not decode: $(head -3 <<<"$errors")"
probe() { ffprobe -v error -select_streams v -count_frames -show_entries "$1" -of default=nw=1:nk=1 "$2" | paste -sd ' '; }
got="$(probe stream=codec_name,display_aspect_ratio,nb_read_frames "$work/title.vob")"
test "$got" = "mpeg2video $tape_shape $edited" || fail "the title is $got, not mpeg2video $tape_shape $edited"
# The disc's sound is two-channel AC-3 in either standard, as its encoder is installed.
sound="$(ffprobe -v error -select_streams a -show_entries stream=codec_name,sample_rate,channels -of default=nw=1:nk=1 "$work/title.vob" | paste -sd ' ')"
test "$sound" = "ac3 48000 2" || fail "the title's sound is $sound, not two-channel AC-3 at 48 kHz"

# Each file made decodes with no error and has the movie's frame count, in its shape.
judge() { # FILE FRAMES
  local errors got
  errors="$(ffmpeg -v error -i "$1" -f null - 2>&1)"
  test -z "$errors" || fail "$1 does not decode: $(head -3 <<<"$errors")"
  got="$(probe stream=codec_name,display_aspect_ratio,nb_read_frames "$1")"
  test "$got" = "dvvideo $tape_shape $2" || fail "$1 is $got, not dvvideo $tape_shape $2"
  echo "$(basename "$1"): $2 frames, $tape_shape"
}
judge "$capture" "$(numbers "$capture" | wc -l)"
# The capture holds the tape's pictures in order, each DV frame the tape's own, bit for bit.
numbers "$capture" > "$work/captured"
from="$(head -1 "$work/captured")"
awk -v f="$from" '$1 != f + NR - 1 { exit 1 }' "$work/captured" || fail "the capture's pictures are not the tape's in order"
judge "$movie" "$frames"
if [ "$range" = core ]; then
  echo "tape to DVD $standard $tape_shape: ok"
  exit 0
fi

# The tape played out and captured back hold the DV movie, frame for frame with its sound; around it
# the earlier recording is untouched.
sent="$(step edit output)"
test "$sent" = "$frames" || fail "the camcorder was sent $sent frames, not $frames"
holds_the_movie tape "$work/tape.dv" "$movie" "$frames"
# The capture back starts where the rewind left the tape, which can be inside the menu, whose
# pictures are all alike: it is compared from the first scene on.
holds_the_movie capture "$back" "$movie" "$frames" "$menu"
test "$(step edit capture 2)" -ge 1 || fail "the capture back added no scene"
judge "$back" "$(wc -l < "$work/capture.md5")"

# The CD's first track plays under the movie's first four seconds, and nothing of it after.
judge "$with_cd" "$frames"
tone() { ffmpeg -v info -i "$1" -af "atrim=$2:$3,bandpass=f=660:width_type=q:w=10,astats" -f null - 2>&1 | awk '/RMS level dB/ { v = $NF } END { print v }'; }
during="$(tone "$with_cd" 0.5 3.5)" after="$(tone "$with_cd" 4.5 6)"
echo "the CD's track at $during dB under its four seconds, $after dB after"
awk -v d="$during" -v a="$after" 'BEGIN { exit !(d != "-inf" && d + 0 > -30 && (a == "-inf" || a + 12 < d + 0)) }' ||
  fail "the CD's track is not in the movie"

# The automatic movie: each style cut the movie to all of its six seconds of music, also the music
# under the menu, and the styles differ; one is made into a file.
music_frames="$(awk -v f="$fps" 'BEGIN { print int(6 * (f == 25 ? 25 : 30000 / 1001) + 0.5) }')"
for n in 1 2 3 4 5 6; do
  made="$(step later duration "$n")"
  [ "$made" -ge "$music_frames" ] || fail "style ${styles[n - 1]} made $made frames, fewer than the music's $music_frames"
  echo "${styles[n - 1]}: $made frames, cuts on the main track at $(step later automovie "$n")"
  echo "$made $(step later automovie "$n")" >> "$work/styles"
done
test "$(sort -u "$work/styles" | wc -l)" -ge 5 || fail "the styles do not make different movies"
judge "$auto" "$(step later duration 7)"
echo "tape to DVD $standard $tape_shape: ok"
