#!/usr/bin/env bash
# A first movie, as a new user makes it, in one television standard and picture shape: a DV AVI
# and an MPEG-2 file made by another program open in the scenes album, three scenes are dragged
# into the storyboard, one is trimmed, a dissolve, a photo, a typed title and music are added; the
# movie plays, an edit is undone and redone, it is saved under a name with blanks and accented
# letters and the program quits. A second run opens it again and makes it into each kind of file
# asked for (all that the journey knows when none is named), and each file is judged as another
# program reads it: no decode error, the movie's frame count, the right picture on both sides of
# every cut, and sound within a frame of the picture, found where a flash in the picture has a
# click under it.
#
# first_movie.sh FW-DRIVE pal|ntsc 4:3|16:9 [dv|mpeg:PRESET|wmv...]
set -euo pipefail
drive="$1" standard="$2" shape="$3"
shift 3
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(dv mpeg:2 mpeg:5 mpeg:6 mpeg:13 wmv)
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

# The time of N frames, in seconds.
seconds() { awk -v n="$1" -v r="$rate" 'BEGIN { split(r, f, "/"); printf "%.6f", n * (f[2] ? f[2] : 1) / f[1] }'; }
# Flat coloured shots of N frames each, one after another, with a 440 Hz tone. At frame FLASH
# (counted from the file's start) a white square lights up in the top left corner for one frame,
# with a 3 kHz click of the same length under it.
shots() { # OUT FRAMES FLASH COLOUR...
  local out="$1" frames="$2" flash="$3" inputs=() chain="" n=0
  shift 3
  for colour in "$@"; do
    inputs+=(-f lavfi -i "color=c=$colour:s=$size:r=$rate")
    chain+="[$n]trim=end_frame=$frames,setpts=PTS-STARTPTS[s$n];"
    n=$((n + 1))
  done
  for ((i = 0; i < n; i++)); do chain+="[s$i]"; done
  local from to
  from="$(seconds "$flash")" to="$(seconds "$((flash + 1))")"
  ffmpeg -v error -y "${inputs[@]}" \
    -f lavfi -i "aevalsrc=0.125*sin(2*PI*440*t)+0.5*sin(2*PI*3000*t)*gte(t\,$from)*lt(t\,$to):s=48000:d=$(seconds $((frames * n)))" \
    -filter_complex "${chain}concat=n=$n:v=1,drawbox=x=16:y=16:w=96:h=96:color=white:t=fill:enable='eq(n,$flash)'[v]" \
    -map '[v]' -map "$n:a" -frames:v $((frames * n)) -aspect "$shape" "${codec[@]}" "$out"
}
# Three shots of 40 frames (red, green, blue) in a DV AVI, with a flash in the red one.
codec=(-c:v dvvideo -pix_fmt "$dvpix" -c:a pcm_s16le -ac 2)
shots "$media/Strand Tag 1.avi" 40 20 0xE02020 0x20C020 0x2020E0
# Two shots of 50 frames (yellow, magenta) in an MPEG-2 program stream with layer II sound, with a
# flash ten frames into the magenta one.
codec=(-c:v mpeg2video -b:v 4M -g 12 -c:a mp2 -b:a 192k -f vob)
shots "$media/Hafen Ölberg.mpg" 50 60 0xE0E020 0xE020E0
# A grey photo and three seconds of MP3 music.
ffmpeg -v error -y -f lavfi -i color=c=0x808080:s=640x480 -frames:v 1 "$media/Möwe.png"
ffmpeg -v error -y -f lavfi -i "sine=f=880:r=44100:d=3" -ac 2 -c:a libmp3lame -b:a 128k "$media/Musik Nr 1.mp3"
project="$work/Mein erster Film – Ärger.fwm"

# The edit, with scenes found by picture content (these DV files hold no recording times): red
# and green dragged from the DV file onto the storyboard, then magenta from the MPEG file; the
# green one trimmed by ten frames at its end, a dissolve of ten frames after the red one, then the
# photo at the end, a title over the magenta one and music below; the music is taken away and put
# back, and fades in.
cat > "$work/edit" <<SCRIPT
set Install "Video standard" $setting
set Capture "Scene detect" 1
album "$media/Strand Tag 1.avi"
drag-scene 0
drag-scene 1
album "$media/Hafen Ölberg.mpg"
drag-scene 1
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
test "$(awk '$1 == "drag-scene" { print $3 }' "$work/edit.out" | tr '\n' ' ')" = "1 2 3 "
test "$(step trim)" = "40 30"
test "$(step transition)" = 110
test "$(step title)" = 0
frames="$(step duration)"
test "$frames" -gt 110
test "$(step duration 2)" = "$frames" && test "$(step duration 3)" = "$frames"
test -s "$project"

# Reopened in a new run, the movie is made into each kind of file asked for.
# The file each kind is made into.
made() {
  case "$1" in
    dv) echo "$media/Film dv.avi" ;;
    mpeg:13) echo "$media/Film mpeg 13.mp4" ;;
    mpeg:*) echo "$media/Film ${1/:/ }.mpg" ;;
    wmv) echo "$media/Film wmv.wmv" ;;
  esac
}
{
  echo "set Install \"Video standard\" $setting"
  # Windows Media in its high quality profile, at the movie's own frame rate.
  echo "set WindowMedia Profile 2"
  echo "open \"$project\""
  # Opened again over itself: the movie with its title and photo is emptied first.
  echo "open \"$project\""
  echo "duration"
  for kind in "${kinds[@]}"; do echo "make $kind \"$(made "$kind")\""; done
} > "$work/make"
run "$work/make"
grep -q "^duration [0-9]* $frames\$" "$work/make.out"

# A made movie opens in the scenes album of a later run, which finds its scenes by their pictures.
if [[ " ${kinds[*]} " == *" mpeg:5 "* ]]; then
  printf 'set Install "Video standard" %s\nset Capture "Scene detect" 1\nalbum "%s"\n' "$setting" "$(made mpeg:5)" > "$work/reopen"
  run "$work/reopen"
  test "$(awk '$1 == "album" { print $3 }' "$work/reopen.out")" -ge 3
fi

fps="$(awk -v r="$rate" 'BEGIN { split(r, f, "/"); print f[1] / (f[2] ? f[2] : 1) }')"
# A title lasts four seconds of time code: 100 frames in PAL, 120 in NTSC.
title_end=$((60 + 4 * ($setting ? 25 : 30)))
# One value for each picture of a file, a line each, as ffmpeg decodes it: the mean colour of a
# part of the picture (FILTERS crop it), as red, green and blue, or as grey with "gray".
means() { # FILE FILTERS [rgb24|gray]
  ffmpeg -v error -i "$1" -map 0:v -fps_mode passthrough -vf "$2${2:+,}scale=1:1" -f rawvideo -pix_fmt "${3:-rgb24}" - |
    od -An -tu1 -v -w"$([ "${3:-rgb24}" = gray ] && echo 1 || echo 3)" | awk '{ $1 = $1; print }'
}
# True when a colour is near red, green and blue values (within 40).
near() { awk -v c="$1" -v w="$2" 'BEGIN { split(c, a, " "); split(w, b, " "); for (i = 1; i <= 3; i++) { d = a[i] - b[i]; if (d > 40 || d < -40) exit 1 } }'; }
# The RMS level in dB of the music's pitch between two times (seconds).
music() {
  ffmpeg -v info -i "$1" -af "atrim=$2:$3,bandpass=f=880:width_type=q:w=8,astats" -f null - 2>&1 |
    awk '/RMS level dB/ { v = $NF } END { print v }'
}
# The time in seconds at which picture N of a file is shown, by the file's own time stamps.
shown_at() {
  ffmpeg -v info -copyts -i "$1" -map 0:v -fps_mode passthrough -vf "select=eq(n\,$2),showinfo" -f null - 2>&1 |
    sed -n 's/.*\] n: *0 .*pts_time:\([-0-9.]*\).*/\1/p'
}
# The time in seconds at which the click is first heard between two times, by the time stamps of
# the file's sound as a player lays it out: the first sample of the 3 kHz band at half its loudest.
heard_at() { # FILE FROM TO
  ffmpeg -v error -copyts -i "$1" -map 0:a \
    -af "aresample=48000:async=1:first_pts=0,atrim=$2:$3,bandpass=f=3000:width_type=q:w=4,bandpass=f=3000:width_type=q:w=4" \
    -ac 1 -c:a pcm_s16le -f s16le - | od -An -td2 -v -w2 |
    awk -v from="$2" '{ v = $1 < 0 ? -$1 : $1; s[NR] = v; if (v > top) top = v }
      END { for (i = 1; i <= NR; i++) if (s[i] >= top / 2) { printf "%.4f\n", from + (i - 1) / 48000; exit } }'
}
# The picture at each cut, on both sides: the red scene up to the dissolve, the dissolve's middle,
# the green scene after it and up to the cut to magenta, magenta up to the photo, and the photo to
# the end.
cuts="0 224 32 32|29 224 32 32|34 122 110 32|40 32 192 32|59 32 192 32|60 224 32 224|109 224 32 224|110 128 128 128|$((frames - 1)) 128 128 128"
figures=()
for kind in "${kinds[@]}"; do
  file="$(made "$kind")"
  echo "judging $file"
  errors="$(ffmpeg -v error -i "$file" -f null - 2>&1)"
  test -z "$errors" || { echo "$errors" | head -5; exit 1; }
  probe() { ffprobe -v error "$@" -of default=nw=1:nk=1 "$file" | paste -sd ' '; }
  case "$kind" in
    # An MPEG-4 preset makes an MPEG-4 file: MPEG-4 video at the preset's 352 x 288 and AAC sound.
    mpeg:13)
      test "$(probe -show_entries format=format_name)" = "mov,mp4,m4a,3gp,3g2,mj2"
      test "$(probe -select_streams v -show_entries stream=codec_name,width,height)" = "mpeg4 352 288"
      test "$(probe -select_streams a -show_entries stream=codec_name)" = aac ;;
    # Windows Media holds its video and sound in an ASF file.
    wmv)
      test "$(probe -show_entries format=format_name)" = asf
      test "$(probe -select_streams v -show_entries stream=codec_name)" = wmv2
      test "$(probe -select_streams a -show_entries stream=codec_name)" = wmav2 ;;
    *)
      # The picture keeps the movie's shape (MPEG-1 marks it through the nearest pixel shape it knows).
      aspect="$(probe -select_streams v -show_entries stream=display_aspect_ratio | cut -d' ' -f1)"
      awk -v a="$aspect" -v w="$shape" 'BEGIN { split(a, x, ":"); split(w, y, ":"); d = x[1] / x[2] / (y[1] / y[2]) - 1; exit !(x[2] > 0 && d < 0.03 && d > -0.03) }' ||
        { echo "shown at $aspect, not $shape"; exit 1; } ;;
  esac
  got="$(probe -select_streams v -count_frames -show_entries stream=nb_read_frames)"
  test "$got" = "$frames" || { echo "$got frames, not $frames"; exit 1; }
  means "$file" "" > "$work/colours"
  test "$(wc -l < "$work/colours")" = "$frames" || { echo "ffmpeg decodes $(wc -l < "$work/colours") pictures, not $frames"; exit 1; }
  IFS='|' read -ra checks <<< "$cuts"
  for check in "${checks[@]}"; do
    read -r n want <<< "$check"
    c="$(sed -n "$((n + 1))p" "$work/colours")"
    near "$c" "$want" || { echo "frame $n is $c, not $want"; exit 1; }
  done
  # The title's white letters, as the share of bright pixels in the middle band of each picture
  # (255 all): from its first frame to its last, and none on either side.
  means "$file" "crop=iw:ih/3:0:ih/3,format=gray,lut=c0='if(gt(val,200),255,0)'" gray > "$work/letters"
  letters() { sed -n "$(($1 + 1))p" "$work/letters"; }
  for n in 59 "$title_end"; do test "$(letters "$n")" -eq 0 || { echo "the title shows at frame $n"; exit 1; }; done
  for n in 60 $((title_end - 1)); do test "$(letters "$n")" -gt 5 || { echo "no title over frame $n"; exit 1; }; done
  # The flashes: in the red scene at frame 20 and ten frames into the magenta one, and each click
  # heard within a frame of its picture.
  means "$file" "crop=iw/20:ih/20:iw/20:ih/20" gray > "$work/corner"
  offsets=""
  for flash in 20 70; do
    brightest="$(awk -v a="$((flash - 8))" -v b="$((flash + 8))" 'NR - 1 >= a && NR - 1 <= b && $1 > top { top = $1; at = NR - 1 } END { print at }' "$work/corner")"
    test "$brightest" = "$flash" || { echo "the flash shows at frame $brightest, not $flash"; exit 1; }
    shown="$(shown_at "$file" "$flash")"
    heard="$(heard_at "$file" "$(awk -v t="$shown" 'BEGIN { print (t > 0.5 ? t - 0.5 : 0) }')" "$(awk -v t="$shown" 'BEGIN { print (t + 0.5) }')")"
    offset="$(awk -v s="$shown" -v h="$heard" 'BEGIN { printf "%+.1f", (h - s) * 1000 }')"
    echo "flash at frame $flash shown at ${shown} s, its click heard at ${heard} s: $offset ms"
    awk -v d="$offset" -v f="$fps" 'BEGIN { exit !(d < 1000 / f && d > -1000 / f) }' ||
      { echo "the sound is $offset ms off the picture"; exit 1; }
    offsets+="${offsets:+, }$offset ms"
  done
  # The music fades in over its first two seconds.
  early="$(music "$file" 0.05 0.5)" late="$(music "$file" 2.2 2.8)"
  echo "music fading in at $early dB, then $late dB"
  awk -v e="$early" -v l="$late" 'BEGIN { exit !(l != "-inf" && l + 0 > -40 && (e == "-inf" || e + 6 < l + 0)) }'
  # The sound lasts as long as the pictures, within a frame; Windows Media sound comes in frames of
  # 2048 samples, and its last one may reach as far past the pictures.
  samples="$(ffmpeg -v error -i "$file" -map 0:a -ac 1 -ar 48000 -c:a pcm_s16le -f s16le - | wc -c)"
  past="$([ "$kind" = wmv ] && echo 0.0465 || echo 0)"
  awk -v s="$samples" -v n="$frames" -v f="$fps" -v p="$past" 'BEGIN { d = s / 2 / 48000 - n / f; printf "sound %.3f s past the pictures\n", d; exit !(d < 1 / f + p && d > -1 / f) }'
  made_in="$(awk -v i="${#figures[@]}" '$1 == "make" && n++ == i { print $2 }' "$work/make.out")"
  figures+=("$kind: $got frames, sound $offsets off the picture, made in $made_in ms")
done
printf '%s\n' "$standard $shape:" "${figures[@]}"
