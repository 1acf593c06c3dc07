#!/usr/bin/env bash
# fw-probe capture from a camcorder playing a tape of tone bursts: every profile of the camcorder's
# standard gives a file with the profile's picture size and rate and the profile's sound (codec, rate,
# channels, bits; 8-bit sound unsigned), and that sound is loud where the tape's is and quiet where
# the tape's is quiet, at the tape's level.
set -euo pipefail
probe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work" XDG_CONFIG_HOME="$work/.config" XDG_STATE_HOME="$work/.local/state" XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$work/run"
fail() { echo "$*"; exit 1; }
stream() { ffprobe -v error -select_streams "$1" -show_entries "stream=$2" -of csv=p=0 "$3" | sed -n '1{s/,$//;p}'; }

# A 1 kHz tone in bursts of uneven lengths and gaps, so that only the right alignment matches.
bursts="between(t,0.5,1.2)+between(t,1.7,1.9)+between(t,2.6,3.6)+between(t,4.1,4.3)+between(t,4.9,5.6)+between(t,6.2,6.5)"
for standard in ntsc pal; do
    ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=720x$([ $standard = pal ] && echo 576 || echo 480):rate=$([ $standard = pal ] && echo 25 || echo 30000/1001):duration=8" \
        -f lavfi -i "sine=frequency=1000:sample_rate=48000:duration=8" \
        -af "volume=4,volume=volume=0:enable='not($bursts)'" -ac 2 \
        -target "$standard-dv" -f dv "$work/$standard.dv"
done

# The loudness of a file's sound in hundredths of a second, one RMS level (of full scale) a line: fine
# enough that where in a tenth the capture began does not matter.
levels() {
    ffmpeg -nostdin -v error -i "$1" -vn -ac 1 -ar 8000 -f s16le - | od -An -v -t d2 -w2 |
        awk '{ s += $1 * $1; if (++n == 80) { printf "%.4f\n", sqrt(s / n) / 32768; s = 0; n = 0 } }'
}
levels "$work/ntsc.dv" >"$work/ntsc.levels"
levels "$work/pal.dv" >"$work/pal.levels"

# The share of the capture's hundredths that agree with the tape's at the best lag (loud or quiet
# alike, and loud ones within 6 dB of the tape's), then that lag and the capture's loud hundredths.
agreement() {
    awk 'NR == FNR { tape[FNR - 1] = $1; tapes = FNR; next } { got[FNR - 1] = $1; gots = FNR }
        END {
            best = -1
            for (lag = -50; lag <= 250; ++lag) {
                same = 0; count = 0; loud = 0
                for (i = 1; i < gots - 1; ++i) {
                    j = i + lag
                    if (j < 0 || j >= tapes) continue
                    ++count
                    a = got[i] > 0.02; b = tape[j] > 0.02
                    if (a) ++loud
                    if (a == b && (!a || (got[i] / tape[j] > 0.5 && got[i] / tape[j] < 2))) ++same
                }
                if (count > 200 && same / count > best) { best = same / count; at = lag; louds = loud }
            }
            printf "%.2f %d %d\n", best, at, louds
        }' "$1" "$2"
}

while read -r model standard profile ext video size fps sound rate channels bits; do
    out="$work/$model-$profile.$ext"
    "$probe" capture "$model" "$profile" 4 "$out" "$work/$standard.dv" </dev/null >"$work/capture.txt" 2>&1 ||
        fail "$model $profile: $(tail -1 "$work/capture.txt")"
    got="$(stream v codec_name,width,height,r_frame_rate "$out")"
    [ "$got" = "$video,${size/x/,},$fps" ] || fail "$model $profile video: $got"
    got="$(stream a codec_name,sample_rate,channels,bits_per_sample "$out")"
    [ "$got" = "$sound,$rate,$channels,$bits" ] || fail "$model $profile sound: $got"
    errors="$(ffmpeg -nostdin -v error -i "$out" -f null - 2>&1)"
    [ -z "$errors" ] || fail "$model $profile decodes with errors: $errors"
    levels "$out" >"$work/capture.levels"
    read -r share lag loud <<<"$(agreement "$work/$standard.levels" "$work/capture.levels")"
    echo "$model $profile: $share of the hundredths agree with the tape's at a lag of $lag, $loud loud"
    awk -v s="$share" -v l="$loud" 'BEGIN { exit !(s >= 0.9 && l >= 80) }' ||
        fail "$model $profile: the sound does not follow the tape's ($share agree, $loud loud hundredths)"
done <<'TABLE'
dv-ntsc ntsc 113 avi mjpeg 360x240 30000/1001 pcm_s16le 22050 2 16
dv-ntsc ntsc 114 avi mjpeg 180x120 30000/1001 pcm_s16le 22050 2 16
dv-ntsc ntsc 115 avi mjpeg 180x120 30000/1001 pcm_u8 11025 1 8
dv-pal pal 116 avi mjpeg 360x288 25/1 pcm_s16le 22050 2 16
dv-pal pal 117 avi mjpeg 180x144 25/1 pcm_s16le 22050 2 16
dv-pal pal 118 avi mjpeg 180x144 25/1 pcm_u8 11025 1 8
dv-ntsc ntsc 110 avi dvvideo 720x480 30000/1001 pcm_s16le 48000 2 16
dv-pal pal 111 avi dvvideo 720x576 25/1 pcm_s16le 48000 2 16
dv-pal pal 107 mpg mpeg2video 720x576 25/1 mp2 48000 2 0
dv-ntsc ntsc 106 mpg mpeg1video 352x240 30000/1001 mp2 44100 2 0
TABLE
