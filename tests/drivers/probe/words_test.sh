#!/usr/bin/env bash
# Every fixed form of fw-probe once, as written, with paths relative to the folder it starts in:
# the streams it writes are what ffprobe says they should be, and the next form takes them.
set -euo pipefail
probe=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/own_home.sh"
fail() { echo "$*"; exit 1; }
cd "$work"
stream() { ffprobe -v error -select_streams "$1" -show_entries "stream=$2" -of csv=p=0 "$3" | sed -n '1{s/,$//;p}'; }
ff() { ffmpeg -nostdin -y -v error "$@"; }

frames=25
ff -f lavfi -i "testsrc2=size=720x576:rate=25" -frames:v $frames -c:v dvvideo -pix_fmt yuv420p -f dv clip.dv
ff -f lavfi -i "testsrc2=size=720x576:rate=25" -frames:v $frames -c:v mpeg2video -b:v 6M -f mpeg2video clip.m2v
ff -f lavfi -i "testsrc2=size=352x288:rate=25" -frames:v $frames -c:v mpeg1video -b:v 1150k -f mpeg1video clip.m1v
ff -f lavfi -i "sine=f=440:r=48000:d=2" -ac 2 tone.wav
ff -f lavfi -i "sine=f=440:r=44100:d=2" -ac 2 cd.wav
ff -i tone.wav -c:a mp2 -b:a 192k tone.mp2
ff -i tone.wav -c:a libmp3lame -b:a 128k tone.mp3
ff -i tone.wav -c:a ac3 -b:a 192k tone.ac3

# decode IN OUT: video to raw YUY2, sound to WAV; OUT may be -.
picture=$((720 * 576 * 2))
"$probe" decode clip.dv dv.yuv
[ "$(stat -c %s dv.yuv)" -eq $((picture * frames)) ] || fail "decode .dv: $(stat -c %s dv.yuv) bytes"
"$probe" decode clip.m2v m2v.yuv
[ "$(stat -c %s m2v.yuv)" -eq $((picture * frames)) ] || fail "decode .m2v: $(stat -c %s m2v.yuv) bytes"
"$probe" decode clip.m1v -
for sound in mp2 mp3 ac3; do
    "$probe" decode tone.$sound $sound.wav
    got=$(stream a codec_name,sample_rate,channels $sound.wav)
    [ "$got" = "pcm_s16le,48000,2" ] || fail "decode .$sound: $got"
    "$probe" decode tone.$sound -
done
[ ! -e - ] || fail "decode IN -: wrote a file named -"

# encode dv IN OUT pal|ntsc
"$probe" encode dv dv.yuv again.dv pal
[ "$(stat -c %s again.dv)" -eq $((144000 * frames)) ] || fail "encode dv: $(stat -c %s again.dv) bytes"

# encode mpeg2 IN OUT pal|ntsc KBIT: the DVD settings, at about that rate.
"$probe" encode mpeg2 dv.yuv dvd.m2v pal 6000 > /dev/null
got=$(stream v codec_name,width,height,r_frame_rate dvd.m2v)
[ "$got" = "mpeg2video,720,576,25/1" ] || fail "encode mpeg2 pal: $got"
"$probe" encode mpeg2 dv.yuv low.m2v pal 1500 > /dev/null
[ "$(stat -c %s low.m2v)" -lt "$(stat -c %s dvd.m2v)" ] || fail "encode mpeg2: 1500 kbit/s take no fewer bytes than 6000"
ff -f lavfi -i "testsrc2=size=720x480:rate=30000/1001" -frames:v 30 -pix_fmt yuyv422 -f rawvideo ntsc.yuv
"$probe" encode mpeg2 ntsc.yuv ntsc.m2v ntsc 4000 > /dev/null
got=$(stream v codec_name,width,height,r_frame_rate ntsc.m2v)
[ "$got" = "mpeg2video,720,480,30000/1001" ] || fail "encode mpeg2 ntsc: $got"

# encode ac3|mp2 IN OUT KBIT on a WAV: its rate and channels, at that rate.
"$probe" encode ac3 tone.wav out.ac3 192
got=$(stream a codec_name,sample_rate,channels,bit_rate out.ac3)
[ "$got" = "ac3,48000,2,192000" ] || fail "encode ac3: $got"
ff -f lavfi -i "sine=f=300:r=48000:d=1" -filter_complex "[0]asplit=6[a][b][c][d][e][f];[a][b][c][d][e][f]amerge=inputs=6" \
    -ac 6 six.wav
"$probe" encode ac3 six.wav six.ac3 448
got=$(stream a codec_name,channels,bit_rate six.ac3)
[ "$got" = "ac3,6,448000" ] || fail "encode ac3 from six channels: $got"
"$probe" encode mp2 tone.wav out.mp2 224 > /dev/null
got=$(stream a codec_name,sample_rate,channels,bit_rate out.mp2)
[ "$got" = "mp2,48000,2,224000" ] || fail "encode mp2: $got"
"$probe" encode mp2 cd.wav cd.mp2 224 > /dev/null
"$probe" decode out.mp2 - 

# mux vcd|svcd|dvd VIDEO AUDIO OUT
"$probe" mux dvd dvd.m2v out.mp2 dvd.mpg > /dev/null
[ $(($(stat -c %s dvd.mpg) % 2048)) -eq 0 ] || fail "mux dvd: not whole packs"
got=$(ffprobe -v error -show_entries stream=codec_name -of default=nw=1:nk=1 dvd.mpg | sort | tr '\n' ' ')
[ "$got" = "mp2 mpeg2video " ] || fail "mux dvd: streams $got"
ff -f lavfi -i "testsrc2=size=352x288:rate=25" -frames:v 50 -c:v mpeg1video -b:v 1150k -minrate 1150k -maxrate 1150k \
    -bufsize 327680 -f mpeg1video vcd.m1v
"$probe" mux vcd vcd.m1v cd.mp2 vcd.mpg > /dev/null
[ $(($(stat -c %s vcd.mpg) % 2324)) -eq 0 ] || fail "mux vcd: not whole sectors"
ff -f lavfi -i "testsrc2=size=480x576:rate=25" -frames:v 50 -c:v mpeg2video -b:v 2200k -maxrate 2500k \
    -bufsize 1835008 -f mpeg2video svcd.m2v
"$probe" mux svcd svcd.m2v cd.mp2 svcd.mpg > /dev/null
[ $(($(stat -c %s svcd.mpg) % 2324)) -eq 0 ] || fail "mux svcd: not whole sectors"
for made in vcd svcd; do
    got=$(ffprobe -v error -show_entries stream=codec_name -of default=nw=1:nk=1 $made.mpg | sort | tr '\n' ' ')
    case "$got" in "mp2 mpeg"*"video ") ;; *) fail "mux $made: streams $got" ;; esac
done

# vcd|svcd MPEG OUT.cue: a video CD image of the program stream, with playback control, that the
# video CD reader knows for what it is.
for made in vcd svcd; do
    "$probe" $made $made.mpg "$made disc.cue" > /dev/null
    [ -s "$made disc.bin" ] || fail "$made: no sectors beside the cue sheet"
    [ $(($(stat -c %s "$made disc.bin") % 2352)) -eq 0 ] || fail "$made: not whole sectors"
    info=$(vcd-info -q --no-banner -c "$made disc.cue" 2>&1) || fail "$made: vcd-info refuses the image: $info"
    case $made in
        vcd) grep -q 'VCD 2.0 detected' <<<"$info" || fail "vcd: not a VCD 2.0: $info" ;;
        svcd) grep -q 'SVCD detected' <<<"$info" || fail "svcd: not a super video CD: $info" ;;
    esac
    grep -q 'play list descriptor' <<<"$info" || fail "$made: no playback control: $info"
    ! grep -qi 'warn' <<<"$info" || fail "$made: vcd-info warns: $info"
done
# Every command so far wrote under hidden working names (".OUT.XXXXXX", a folder for the video CDs)
# and left none behind.
left=$(find . -maxdepth 1 -name '.*.??????*')
[ -z "$left" ] || fail "a working file or folder is left behind: $left"

# demux IN VIDEO_OUT AUDIO_OUT: the streams that went in.
"$probe" demux dvd.mpg back.m2v back.mp2 > /dev/null
cmp -n "$(stat -c %s dvd.m2v)" dvd.m2v back.m2v || fail "demux: the video differs"
cmp -n "$(stat -c %s out.mp2)" out.mp2 back.mp2 || fail "demux: the sound differs"

# frame IN N OUT.png, scenes IN, title TEXT LOOK OUT.png
"$probe" frame dvd.mpg 3 frame.png
[ "$(stream v width,height frame.png)" = "720,576" ] || fail "frame: $(stream v width,height frame.png)"
ff -i clip.dv -c:v copy clip.avi
[ "$("$probe" scenes clip.avi | head -1)" = 0 ] || fail "scenes: $("$probe" scenes clip.avi)"
"$probe" title Words 0 title.png
[ "$(stream v width,height,pix_fmt title.png)" = "720,576,rgba" ] || fail "title: $(stream v width,height,pix_fmt title.png)"
# capture MODEL PROFILE SECONDS OUT: a DV camcorder with no tape given plays its own, the counted
# pattern with its tone, and the capture keeps its DV frames, every one in turn, with the sound.
counters() {
    ffmpeg -nostdin -v error -i "$1" -vf "crop=720:8:0:$(($2 / 2 - 4)),scale=24:1:flags=area,format=gray" \
        -f rawvideo - | od -An -v -tu1 -w24 | awk '{ v = 0; for (i = 1; i <= NF; ++i) v = v * 2 + ($i > 128); printf "%d ", v }'
}
# Two seconds hold about 50 or 60 frames, as busy as the machine may be.
for camcorder in "dv-pal 576 25/1 25" "dv-ntsc 480 30000/1001 30"; do
    read -r model height rate second <<<"$camcorder"
    "$probe" capture "$model" - 2 "$model.avi" > "$model.txt"
    frames=$(stream v nb_frames "$model.avi")
    [ "$frames" -ge "$second" ] && [ "$frames" -le $((3 * second)) ] || fail "capture $model: $frames frames"
    got=$(stream v codec_name,width,height,r_frame_rate "$model.avi")
    [ "$got" = "dvvideo,720,$height,$rate" ] || fail "capture $model: $got"
    got=$(stream a codec_name,sample_rate,channels "$model.avi")
    [ "$got" = "pcm_s16le,48000,2" ] || fail "capture $model: sound $got"
    # Every frame in turn from the one under the head when the tape began to play.
    read -r first _ <<<"$(counters "$model.avi" "$height")"
    [ "$(counters "$model.avi" "$height")" = "$(seq -s ' ' "$first" $((first + frames - 1))) " ] ||
        fail "capture $model: counters $(counters "$model.avi" "$height")"
    ffmpeg -nostdin -i "$model.avi" -af volumedetect -f null - 2>&1 | grep -q "mean_volume: -9" ||
        fail "capture $model: not the tone"
    grep -Eqx "frames [1-9][0-9]* dropped 0" "$model.txt" || fail "capture $model: $(tail -1 "$model.txt")"
done

echo "every fixed form of fw-probe works with relative paths"
