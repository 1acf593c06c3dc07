#!/usr/bin/env bash
# fw-probe capture records from a simulated camera through the capture engine: a DVD profile gives an
# MPEG-2 program stream with layer-2 sound, and every profile the camera offers, and a camcorder's of
# either standard, its own size, frame rate and sound rate; the USB MPEG boxes record pictures and
# sound until the stop;
# the graph it prints names the device, its tees, the encoders and the writer, each joined to the
# next. A model that does not exist and a profile the device does not offer fail with one line; a
# preview shows the pattern in its window, grabs a frame and meters the tone.
set -euo pipefail
probe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work" XDG_CONFIG_HOME="$work/.config" XDG_STATE_HOME="$work/.local/state" XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$work/run"
fail() { echo "$*"; exit 1; }
stream() { ffprobe -v error -select_streams "$1" -show_entries "stream=$2" -of csv=p=0 "$3" | sed -n '1{s/,$//;p}'; }

"$probe" capture camera 107 2 "$work/dvd.mpg" >"$work/graph.txt"
cat "$work/graph.txt"
[ "$(stream v codec_name,width "$work/dvd.mpg")" = "mpeg2video,720" ] || fail "video: $(stream v codec_name,width "$work/dvd.mpg")"
[ "$(stream a codec_name,sample_rate,bit_rate "$work/dvd.mpg")" = "mp2,48000,224000" ] || fail "sound"
grep -q '^  out "Capture" -> "Video InfTee" "Input"$' "$work/graph.txt"
grep -q '^  out "MPEG PS" -> "File Writer" "in"$' "$work/graph.txt"
grep -q '^  out "XForm Out" -> "MPEG Muxer" "AudioIn1"$' "$work/graph.txt"
grep -Eq '^frames [1-9][0-9]* dropped 0$' "$work/graph.txt"

# Every profile the camera offers builds its graph and records a file that decodes cleanly. The
# camera keeps its own 720x480 at 29.97 and 48 kHz; the file has the profile's size, rate and sound.
while read -r profile ext video size fps sound rate; do
    out="$work/profile$profile.$ext"
    "$probe" capture camera "$profile" 1 "$out" </dev/null >"$work/profile.txt" 2>&1 ||
        fail "profile $profile: $(tail -1 "$work/profile.txt")"
    grep -Eq '^frames [1-9][0-9]* dropped 0$' "$work/profile.txt" ||
        fail "profile $profile: $(tail -1 "$work/profile.txt")"
    got="$(stream v codec_name,width,height,r_frame_rate "$out")"
    [ "$got" = "$video,${size/x/,},$fps" ] || fail "profile $profile video: $got"
    got="$(stream a codec_name,sample_rate "$out")"
    [ "$got" = "$sound,$rate" ] || fail "profile $profile sound: $got"
    errors="$(ffmpeg -nostdin -v error -i "$out" -f null - 2>&1)"
    [ -z "$errors" ] || fail "profile $profile decodes with errors: $errors"
done <<'TABLE'
104 mpg mpeg2video 720x480 30000/1001 mp2 48000
105 mpg mpeg2video 480x480 30000/1001 mp2 44100
106 mpg mpeg1video 352x240 30000/1001 mp2 44100
107 mpg mpeg2video 720x576 25/1 mp2 48000
108 mpg mpeg2video 480x576 25/1 mp2 44100
109 mpg mpeg1video 352x288 25/1 mp2 44100
112 avi mjpeg 720x480 30000/1001 pcm_s16le 48000
113 avi mjpeg 720x480 30000/1001 pcm_s16le 48000
114 avi mjpeg 352x240 30000/1001 pcm_s16le 48000
116 avi mjpeg 720x576 25/1 pcm_s16le 48000
117 avi mjpeg 720x576 25/1 pcm_s16le 48000
118 avi mjpeg 352x288 25/1 pcm_s16le 48000
TABLE

# The TV card captures its own profile at its size and the Motion-JPEG card its PAL ones at 25 frames
# a second, and the MPEG cards their variable-rate DVD profiles: each file holds the profile's picture
# size, frame rate and sound rate, and the sound runs as long as the pictures.
last() { ffprobe -v error -select_streams "$1" -show_entries packet=pts_time -of csv=p=0 "$2" | grep -v N/A | sort -g | tail -1; }
while read -r model profile video size fps rate; do
    out="$work/$model-$profile.mpg"
    "$probe" capture "$model" "$profile" 2 "$out" </dev/null >"$work/box.txt" 2>&1 ||
        fail "$model $profile: $(tail -1 "$work/box.txt")"
    got="$(stream v codec_name,width,height,r_frame_rate "$out")"
    [ "$got" = "$video,${size/x/,},$fps" ] || fail "$model $profile video: $got"
    [ "$(stream a sample_rate "$out")" = "$rate" ] || fail "$model $profile sound: $(stream a sample_rate "$out")"
    pictures="$(last v "$out")" sound="$(last a "$out")"
    awk -v p="$pictures" -v s="$sound" 'BEGIN { exit !(s > 1 && p > 1 && s - p < 0.5 && p - s < 0.5) }' ||
        fail "$model $profile: pictures until ${pictures}s, sound until ${sound}s"
done <<'TABLE'
lumo-tv 110 mpeg1video 352x288 25/1 44100
vr10 108 mjpeg 384x288 25/1 44100
ravel200 109 mpeg2video 720x576 25/1 48000
ravel200 110 mpeg2video 480x576 25/1 44100
ravel200 111 mpeg1video 352x288 25/1 44100
TABLE

# The USB boxes record each kind of profile until the stop; the recorded time is the box's own, from
# its run to the stop it was given, however late a busy machine runs their threads: the boxes with
# an encoder of their own capture from their run, code to the picture shown at the stop and send
# what their encoder and multiplexer still hold, so the pictures last the recorded time, and at most
# a picture more: none is lost. A box whose pictures the program codes hands on each picture and
# each block of sound once captured, so both end at the last whole one before the stop: its pictures
# may end a picture more before the recorded time. Either way the sound ends within a layer II frame
# of the pictures (of the recorded time for a raw device, whose last picture a busy machine may
# drop); behind the synchroniser, which ends both streams where the first ended and drops the
# pictures beyond, it may end a picture more after them. Each file has the profile's size, frame
# rate and sound rate, and decodes cleanly.
seconds() { # FILE: the pictures' and the sound's length, from what decodes
    local frames samples
    frames="$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 "$1" | tr -dc 0-9)"
    samples="$(ffprobe -v error -select_streams a -show_entries frame=nb_samples -of csv=p=0 "$1" | awk '{ n += $1 } END { print n }')"
    echo "$frames $samples"
}
while read -r model profile video size fps rate coding; do
    out="$work/$model-$profile.mpg"
    "$probe" capture "$model" "$profile" 4 "$out" </dev/null >"$work/box.txt" 2>&1 ||
        fail "$model $profile: $(tail -1 "$work/box.txt")"
    got="$(stream v codec_name,width,height,r_frame_rate "$out")"
    [ "$got" = "$video,${size/x/,},$fps" ] || fail "$model $profile video: $got"
    got="$(stream a codec_name,sample_rate "$out")"
    [ "$got" = "mp2,$rate" ] || fail "$model $profile sound: $got"
    errors="$(ffmpeg -nostdin -v error -i "$out" -f null - 2>&1)"
    [ -z "$errors" ] || fail "$model $profile decodes with errors: $errors"
    recorded="$(sed -n 's/^recorded \([0-9.]*\) s$/\1/p' "$work/box.txt")"
    read -r frames samples <<<"$(seconds "$out")"
    awk -v t="$recorded" -v n="$frames" -v fps="$fps" -v s="$samples" -v r="$rate" -v coding="$coding" 'BEGIN {
        split(fps, q, "/"); picture = q[2] / q[1]; p = n * picture; a = s / r
        frame = 1152 / r + (coding == "synchronised" ? picture : 0)
        # The recorded time is whole milliseconds: a box of its own coding loses no picture.
        short = coding == "own" ? 0.0005 : 2 * picture
        # Where the program codes the pictures of a raw device, a busy machine may drop the last
        # one as a card would while the sound runs on to the stop: that sound is held to the
        # recorded time.
        end = coding == "raw" ? t : p
        exit !(t > 3.9 && p - t <= picture && t - p <= short && a - end <= frame && end - a <= frame) }' ||
        fail "$model $profile: recorded ${recorded}s, $frames pictures, $samples samples of sound"
done <<'TABLE'
ondo20 105 mpeg2video 480x480 30000/1001 44100 own
ondo20 107 mpeg2video 720x576 25/1 48000 own
ondo20 109 mpeg1video 352x288 25/1 44100 own
clipcase-usb 153 mpeg2video 720x480 30000/1001 48000 own
clipcase-usb 155 mpeg1video 352x240 30000/1001 44100 own
clipcase-usb 157 mpeg2video 480x576 25/1 44100 own
pelkob 108 mpeg2video 480x480 30000/1001 44100 own
pelkob 110 mpeg2video 720x576 25/1 48000 own
pelkob 112 mpeg1video 352x288 25/1 44100 own
quillon 109 mpeg2video 480x576 25/1 44100 raw
pelko90 106 mpeg2video 480x480 30000/1001 44100 synchronised
TABLE

# The camcorders' profiles of the other standard than the tape's, the Super Video CD ones, and the
# MicroMV camcorder's own cassette: the file has the profile's picture size, frame rate and sound
# rate, and decodes cleanly.
while read -r model profile ext video size fps sound rate; do
    out="$work/$model-$profile.$ext"
    "$probe" capture "$model" "$profile" 1 "$out" </dev/null >"$work/tape.txt" 2>&1 ||
        fail "$model $profile: $(tail -1 "$work/tape.txt")"
    got="$(stream v codec_name,width,height,r_frame_rate "$out")"
    [ "$got" = "$video,${size/x/,},$fps" ] || fail "$model $profile video: $got"
    got="$(stream a codec_name,sample_rate "$out")"
    [ "$got" = "$sound,$rate" ] || fail "$model $profile sound: $got"
    errors="$(ffmpeg -nostdin -v error -i "$out" -f null - 2>&1)"
    [ -z "$errors" ] || fail "$model $profile decodes with errors: $errors"
done <<'TABLE'
dv-pal 108 mpg mpeg2video 480x576 25/1 mp2 44100
dv-pal 104 mpg mpeg2video 720x480 30000/1001 mp2 48000
dv-pal 113 avi mjpeg 360x240 30000/1001 pcm_s16le 22050
dv-ntsc 109 mpg mpeg1video 352x288 25/1 mp2 44100
micromv 105 mpg mpeg2video 720x576 25/1 mp2 48000
TABLE

# A hardware-encoder device fed a PAL MPEG-2 program stream codes that signal's pictures at its own
# size and rate, one box of each driver: against the source brought to that size and rate, every
# picture, the last ones coded at the stop included, is above 30 dB.
ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=720x576:rate=25:duration=6 \
    -f lavfi -i sine=frequency=440:sample_rate=48000:duration=6 \
    -c:v mpeg2video -b:v 8M -maxrate 9M -bufsize 1835k -c:a mp2 -b:a 224k -ac 2 -f dvd "$work/signal.mpg"
for model in ondo20 clipcase-usb ravel200 pelkob; do
    out="$work/$model-signal.mpg"
    "$probe" capture "$model" - 2 "$out" "$work/signal.mpg" </dev/null >"$work/signal.txt" 2>&1 ||
        fail "$model with a signal: $(tail -1 "$work/signal.txt")"
    IFS=, read -r width height rate <<<"$(stream v width,height,r_frame_rate "$out")"
    ffmpeg -nostdin -v error -i "$out" -i "$work/signal.mpg" -lavfi \
        "[0:v]setpts=PTS-STARTPTS[a];[1:v]scale=$width:$height:flags=bilinear,fps=$rate,setpts=PTS-STARTPTS[b];[a][b]psnr=stats_file=$work/psnr.txt:shortest=1" \
        -f null - 2>/dev/null
    frames="$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 "$out" | tr -dc 0-9)"
    [ "${frames:-0}" -gt 20 ] || fail "$model with a signal: $frames pictures"
    [ "$(wc -l <"$work/psnr.txt")" -ge "$frames" ] || fail "$model with a signal: $(wc -l <"$work/psnr.txt") pictures compared"
    low="$(awk '{ split($6, a, ":"); if (a[2] + 0 < 30) print NR ": " a[2] }' "$work/psnr.txt" | head -3)"
    [ -z "$low" ] || fail "$model does not show its signal: $low"
done

# The TV receiver always previews while it records, so the capture gives it a window to preview in;
# its device sound runs at 32 kHz and the file has the 48000 Hz asked for.
"$probe" capture caldor - 2 "$work/tv.avi" >"$work/tv.txt" || fail "caldor: the capture failed"
[ "$(stream v codec_name,width "$work/tv.avi")" = "mjpeg,720" ] || fail "caldor video: $(stream v codec_name,width "$work/tv.avi")"
[ "$(stream a codec_name,sample_rate "$work/tv.avi")" = "pcm_s16le,48000" ] || fail "caldor sound"
grep -Eq '^frames [1-9][0-9]* dropped 0$' "$work/tv.txt" || fail "caldor: $(tail -1 "$work/tv.txt")"

# preview MODEL SECONDS OUT.png: the preview in a window, a grabbed frame and the meter of the tone.
"$probe" preview camera 1 "$work/preview.png" >"$work/preview.txt"
cat "$work/preview.txt"
grep -q '^grabbed 720x480$' "$work/preview.txt"
grep -Eq '^meter [1-9][0-9]* [1-9][0-9]*$' "$work/preview.txt"
[ "$(ffprobe -v error -show_entries stream=width,height -of csv=p=0 "$work/preview.png")" = "720,480" ]

for wrong in "toaster 107" "camera 111" "camera seven"; do
    # shellcheck disable=SC2086
    if "$probe" capture $wrong 1 "$work/x.avi" 2>"$work/error.txt"; then
        fail "capture $wrong was accepted"
    fi
    [ "$(wc -l <"$work/error.txt")" -eq 1 ] || fail "capture $wrong: $(cat "$work/error.txt")"
done
