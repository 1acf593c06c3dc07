#!/usr/bin/env bash
# A first movie, as a new user makes it, in one television standard and picture shape: a DV AVI
# and an MPEG-2 file made by another program open in the scenes album, three scenes go into the
# movie, one is trimmed, a dissolve, a photo, a typed title and music are added; the movie plays,
# an edit is undone and redone, it is saved under a name with blanks and accented letters and the
# program quits. A second run opens it again and makes it into DV AVI and MPEG files, and each
# file is judged as another program reads it: no decode error, the movie's frame count, the right
# picture at every cut and sound as long as the pictures.
#
# first_movie.sh FW-DRIVE pal|ntsc 4:3|16:9
set -euo pipefail
drive="$1" standard="$2" shape="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
ulimit -f 300000
export HOME="$work/home" XDG_CONFIG_HOME="" XDG_STATE_HOME="" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

if [ "$standard" = pal ]; then
  size=720x576 rate=25 dvpix=yuv420p setting=1
else
  size=720x480 rate=30000/1001 dvpix=yuv411p setting=0
fi
media="$work/Urlaub am Meer – été"
mkdir -p "$media"

# A flat coloured shot of N frames with a tone, as raw DV with its own time code.
seconds() { awk -v n="$1" -v r="$rate" 'BEGIN { split(r, f, "/"); printf "%.6f", n * (f[2] ? f[2] : 1) / f[1] }'; }
# Flat coloured shots of N frames each, one after another, with a tone.
shots() { # OUT FRAMES COLOUR...
  local out="$1" frames="$2" inputs=() chain="" n=0
  shift 2
  for colour in "$@"; do
    inputs+=(-f lavfi -i "color=c=$colour:s=$size:r=$rate")
    chain+="[$n]trim=end_frame=$frames,setpts=PTS-STARTPTS[s$n];"
    n=$((n + 1))
  done
  for ((i = 0; i < n; i++)); do chain+="[s$i]"; done
  ffmpeg -v error -y "${inputs[@]}" -f lavfi -i "sine=f=440:r=48000:d=$(seconds $((frames * n)))" \
    -filter_complex "${chain}concat=n=$n:v=1[v]" -map '[v]' -map "$n:a" -frames:v $((frames * n)) -aspect "$shape" \
    "${codec[@]}" "$out"
}
# Three shots of 40 frames (red, green, blue) in a DV AVI.
codec=(-c:v dvvideo -pix_fmt "$dvpix" -c:a pcm_s16le -ac 2)
shots "$media/Strand Tag 1.avi" 40 0xE02020 0x20C020 0x2020E0
# Two shots of 50 frames (yellow, magenta) in an MPEG-2 program stream with layer II sound.
codec=(-c:v mpeg2video -b:v 4M -g 12 -c:a mp2 -b:a 192k -f vob)
shots "$media/Hafen Ölberg.mpg" 50 0xE0E020 0xE020E0
# A grey photo and three seconds of MP3 music.
ffmpeg -v error -y -f lavfi -i color=c=0x808080:s=640x480 -frames:v 1 "$media/Möwe.png"
ffmpeg -v error -y -f lavfi -i "sine=f=880:r=44100:d=3" -ac 2 -c:a libmp3lame -b:a 128k "$media/Musik Nr 1.mp3"
project="$work/Mein erster Film – Ärger.fwm"

# The edit, with scenes found by picture content (these DV files hold no recording times): red and green from the DV file, magenta from the MPEG file, the green one trimmed by
# ten frames at its end, a dissolve of ten frames after the red one, then the photo at the end,
# a title over the magenta one and music below; the music is taken away and put back, and fades in.
cat > "$work/edit" <<SCRIPT
set Install "Video standard" $setting
set Capture "Scene detect" 1
album "$media/Strand Tag 1.avi"
add-scenes 0 1
album "$media/Hafen Ölberg.mpg"
add-scenes 1
select Video_1 1
trim end -10
transition dissolve 0 10
add "$media/Möwe.png" Video_1 110
title "Sommer am Meer" 60
duration
add "$media/Musik Nr 1.mp3" Music 0
undo
duration
redo
duration
view timeline
select Music 0
tool 1
seek 0
click 1207
view storyboard
seek 20
picture "$work/seek.png"
play 2
save "$project"
SCRIPT
run() { "$drive" "$1" > "$1.out" || { cat "$1.out"; exit 1; }; cat "$1.out"; }
run "$work/edit"
# The result of the Nth step of a kind (the words after its time).
step() { awk -v s="$1" -v n="${2:-1}" '$1 == s && ++seen == n { $1 = $2 = ""; sub(/^ +/, ""); print }' "$work/edit.out"; }
test "$(awk '$1 == "album" { print $3 }' "$work/edit.out" | tr '\n' ' ')" = "3 2 "
test "$(step trim)" = "40 30"
test "$(step transition)" = 110
test "$(step title)" = 0
frames="$(step duration)"
test "$frames" -gt 110
test "$(step duration 2)" = "$frames" && test "$(step duration 3)" = "$frames"
test -s "$project"

# Reopened in a new run, the movie is made into each kind of file that the program writes.
kinds=(dv mpeg:2 mpeg:5 mpeg:6)
{
  echo "set Install \"Video standard\" $setting"
  echo "open \"$project\""
  # Opened again over itself: the movie with its title and photo is emptied first.
  echo "open \"$project\""
  echo "duration"
} > "$work/make"
for kind in "${kinds[@]}"; do
  echo "make $kind \"$media/Film ${kind/:/ }.$([ "$kind" = dv ] && echo avi || echo mpg)\"" >> "$work/make"
done
run "$work/make"
grep -q "^duration [0-9]* $frames\$" "$work/make.out"
# An MPEG-4 preset makes an MPEG-4 file: MPEG-4 video at the preset's 352 x 288 and AAC sound.
printf 'open "%s"\nmake mpeg:13 "%s"\n' "$project" "$media/Film 13.mp4" > "$work/mpeg4"
run "$work/mpeg4"
mp4="$media/Film 13.mp4"
probe() { ffprobe -v error "$@" -of default=nw=1:nk=1 "$mp4" | paste -sd ' '; }
test "$(probe -show_entries format=format_name)" = "mov,mp4,m4a,3gp,3g2,mj2"
test "$(probe -select_streams v -show_entries stream=codec_name,width,height)" = "mpeg4 352 288"
test "$(ffprobe -v error -select_streams a -show_entries stream=codec_name -of csv=p=0 "$mp4")" = aac
test "$(ffprobe -v error -select_streams v -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$mp4")" = "$frames"
test -z "$(ffmpeg -v error -i "$mp4" -f null - 2>&1)"

# A made movie opens in the scenes album of a later run, which finds its scenes by their pictures.
printf 'set Install "Video standard" %s\nset Capture "Scene detect" 1\nalbum "%s"\n' "$setting" "$media/Film mpeg 5.mpg" > "$work/reopen"
run "$work/reopen"
test "$(awk '$1 == "album" { print $3 }' "$work/reopen.out")" -ge 3

# The red and blue of a frame's mean colour.
colour() { ffmpeg -v error -i "$1" -vf "select=eq(n\,$2),scale=1:1" -vframes 1 -f rawvideo -pix_fmt rgb24 - | od -An -tu1 | awk '{print $1, $2, $3}'; }
# True when a colour is near red, green and blue values (within 40).
near() { awk -v c="$1" -v w="$2" 'BEGIN { split(c, a, " "); split(w, b, " "); for (i = 1; i <= 3; i++) { d = a[i] - b[i]; if (d > 40 || d < -40) exit 1 } }'; }
# The number of bright pixels in the middle band of a frame.
bright() {
  ffmpeg -v error -i "$1" -vf "select=eq(n\,$2),crop=iw:ih/3:0:ih/3" -vframes 1 -f rawvideo -pix_fmt gray - |
    od -An -tu1 -v | tr -s ' ' '\n' | awk '$1 > 200 { n++ } END { print n + 0 }'
}
# The RMS level in dB of the music's pitch between two times (seconds).
music() {
  ffmpeg -v info -i "$1" -af "atrim=$2:$3,bandpass=f=880:width_type=q:w=8,astats" -f null - 2>&1 |
    awk '/RMS level dB/ { v = $NF } END { print v }'
}
fps="$(awk -v r="$rate" 'BEGIN { split(r, f, "/"); print f[1] / (f[2] ? f[2] : 1) }')"
for kind in "${kinds[@]}"; do
  file="$media/Film ${kind/:/ }.$([ "$kind" = dv ] && echo avi || echo mpg)"
  echo "judging $file"
  errors="$(ffmpeg -v error -i "$file" -f null - 2>&1)"
  test -z "$errors" || { echo "$errors" | head -5; exit 1; }
  # The picture keeps the movie's shape (MPEG-1 marks it through the nearest pixel shape it knows).
  aspect="$(ffprobe -v error -select_streams v -show_entries stream=display_aspect_ratio -of default=nw=1:nk=1 "$file" | sed -n 1p)"
  awk -v a="$aspect" -v w="$shape" 'BEGIN { split(a, x, ":"); split(w, y, ":"); d = x[1] / x[2] / (y[1] / y[2]) - 1; exit !(x[2] > 0 && d < 0.03 && d > -0.03) }' ||
    { echo "shown at $aspect, not $shape"; exit 1; }
  got="$(ffprobe -v error -select_streams v -count_frames -show_entries stream=nb_read_frames -of default=nw=1:nk=1 "$file" | sed -n 1p)"
  test "$got" = "$frames" || { echo "$got frames, not $frames"; exit 1; }
  # Red, the dissolve's middle, green, magenta and the grey photo.
  for probe in "15 224 32 32" "34 122 110 32" "45 32 192 32" "85 224 32 224" "$((frames - 10)) 128 128 128"; do
    read -r n want <<< "$probe"
    c="$(colour "$file" "$n")"
    near "$c" "$want" || { echo "frame $n is $c, not $want"; exit 1; }
  done
  # The title's white letters over magenta, and none before it starts.
  test "$(bright "$file" 50)" -eq 0
  test "$(bright "$file" 75)" -gt 100
  # The music fades in over its first two seconds.
  early="$(music "$file" 0.05 0.5)" late="$(music "$file" 2.2 2.8)"
  echo "music fading in at $early dB, then $late dB"
  awk -v e="$early" -v l="$late" 'BEGIN { exit !(l != "-inf" && l + 0 > -40 && (e == "-inf" || e + 6 < l + 0)) }'
  # The sound lasts as long as the pictures, within a frame.
  samples="$(ffmpeg -v error -i "$file" -map 0:a -ac 1 -ar 48000 -c:a pcm_s16le -f s16le - | wc -c)"
  awk -v s="$samples" -v n="$frames" -v f="$fps" 'BEGIN { d = s / 2 / 48000 - n / f; printf "sound %.3f s past the pictures\n", d; exit !(d < 1 / f && d > -1 / f) }'
done
