#!/usr/bin/env bash
# fw-probe encode ac3: streams that ffprobe reads with their layout and rate, whose CRCs ffmpeg
# checks clean on tones, clicks and noise, whose six channels come back where they went in, with
# the fixed header values, and the refusals and leftovers of each encoder.
set -euo pipefail
probe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/own_home.sh"
fail() { echo "$*"; exit 1; }

# Six tones, L R C LFE Ls Rs, at 48 kHz.
freqs=(500 700 900 60 1300 1700)
inputs=()
for f in "${freqs[@]}"; do inputs+=(-f lavfi -i "sine=f=$f:r=48000:d=4"); done
ffmpeg -nostdin -y -v error "${inputs[@]}" -filter_complex "amerge=inputs=6,volume=3" -ac 6 -f s16le "$work/six.pcm"
"$probe" encode ac3 "$work/six.pcm" "$work/six.ac3" 384000 6
probed=$(ffprobe -v error -show_entries stream=codec_name,sample_rate,channel_layout,bit_rate -of csv=p=0 "$work/six.ac3")
[ "$probed" = "ac3,48000,5.1(side),384000" ] || fail "ffprobe says $probed"
frames=$(( $(stat -c %s "$work/six.ac3") / 1536 ))
[ $(( frames * 1536 )) -eq "$(stat -c %s "$work/six.ac3")" ] || fail "not whole 1536-byte frames"
[ "$frames" -eq 125 ] || fail "$frames frames for 4 s"
errors=$(ffmpeg -nostdin -v error -err_detect crccheck -i "$work/six.ac3" -f null - 2>&1 | wc -l)
[ "$errors" -eq 0 ] || fail "CRC or decoding errors on tones"

# Each channel decoded without dynamic-range scaling holds its own tone: a narrow band-pass at
# the tone keeps nearly all of the channel's level.
ffmpeg -nostdin -y -v error -drc_scale 0 -i "$work/six.ac3" -f s16le "$work/six.dec.pcm"
rms() {
    ffmpeg -nostdin -v info -f s16le -ar 48000 -ac 6 -i "$work/six.dec.pcm" -af "pan=mono|c0=c$1${2:+,$2},astats=measure_overall=RMS_level:measure_perchannel=none" \
        -f null - 2>&1 | sed -n 's/.*RMS level dB: \(-*[0-9.]*\).*/\1/p' | tail -1
}
for c in 0 1 2 3 4 5; do
    f=${freqs[$c]}
    all=$(rms $c)
    band=$(rms $c "bandpass=f=$f:width_type=q:w=8,bandpass=f=$f:width_type=q:w=8")
    awk -v a="$all" -v b="$band" 'BEGIN { exit !(a > -20 && a - b < 1.5) }' ||
        fail "channel $c: level $all dB, $band dB at $f Hz"
    echo "channel $c: $f Hz at $band of $all dB"
done

# Header values: bsid 4, dialnorm 31, compr 0xFF on silence.
ffmpeg -nostdin -y -v error -f lavfi -i "anullsrc=r=48000:cl=5.1" -t 1 -f s16le "$work/silence.pcm"
"$probe" encode ac3 "$work/silence.pcm" "$work/silence.ac3" 384000 6
bytes=$(od -An -tx1 -j4 -N5 "$work/silence.ac3" | tr -d ' \n')
# fscod/frmsizecod, bsid/bsmod, acmod/cmixlev/surmixlev/lfeon, dialnorm/compre/compr, compr/...
[ "$bytes" = "1c20e1fffc" ] || fail "silence header bytes $bytes"

# Clicks and noise in every channel, both 3/2 rates.
ffmpeg -nostdin -y -v error -f lavfi -i "anoisesrc=d=3:c=pink:r=48000:a=0.5:seed=3" \
    -f lavfi -i "aevalsrc='if(lt(mod(t\,0.37)\,0.002)\,0.9\,0)':s=48000:d=3" \
    -f lavfi -i "anoisesrc=d=3:c=white:r=48000:a=0.9:seed=5" -f lavfi -i "anoisesrc=d=3:c=brown:r=48000:a=0.5:seed=7" \
    -f lavfi -i "aevalsrc='0.5*sin(2*PI*8000*t)*lt(mod(t\,0.5)\,0.25)':s=48000:d=3" \
    -f lavfi -i "anoisesrc=d=3:c=white:r=48000:a=0.3:seed=9" \
    -filter_complex "amerge=inputs=6" -ac 6 -f s16le "$work/mix.pcm"
for rate in 384000 448000; do
    "$probe" encode ac3 "$work/mix.pcm" "$work/mix.ac3" $rate 6
    errors=$(ffmpeg -nostdin -v error -err_detect crccheck -i "$work/mix.ac3" -f null - 2>&1 | wc -l)
    [ "$errors" -eq 0 ] || fail "CRC or decoding errors on clicks and noise at $rate"
done
ffmpeg -nostdin -y -v error -f s16le -ar 48000 -ac 6 -i "$work/mix.pcm" -ac 2 -f s16le "$work/mix2.pcm"
for rate in 128000 192000 256000; do
    "$probe" encode ac3 "$work/mix2.pcm" "$work/mix2.ac3" $rate 2
    errors=$(ffmpeg -nostdin -v error -err_detect crccheck -i "$work/mix2.ac3" -f null - 2>&1 | wc -l)
    [ "$errors" -eq 0 ] || fail "CRC or decoding errors in stereo at $rate"
done

# Stereo at 448000 and 44.1 kHz: refused by the 5.1 encoder, taken by the two-channel one.
if "$probe" encode ac3 "$work/mix2.pcm" "$work/x.ac3" 448000 2 2>/dev/null; then fail "448000 stereo taken"; fi
if "$probe" encode ac3 "$work/mix2.pcm" "$work/x.ac3" 192000 2 44100 2>/dev/null; then fail "44100 Hz taken"; fi
"$probe" encode ac3 "$work/mix2.pcm" "$work/two.ac3" 448000 2 48000 two
"$probe" encode ac3 "$work/mix2.pcm" "$work/cd.ac3" 192000 2 44100 two
for f in two cd; do
    errors=$(ffmpeg -nostdin -v error -err_detect crccheck -i "$work/$f.ac3" -f null - 2>&1 | wc -l)
    [ "$errors" -eq 0 ] || fail "$f: CRC or decoding errors"
done
probed=$(ffprobe -v error -show_entries stream=sample_rate,bit_rate -of csv=p=0 "$work/cd.ac3")
[ "$probed" = "44100,192000" ] || fail "44.1 kHz stream: $probed"

# 100 samples after two whole frames drain as one more frame.
head -c $(( (1536 * 2 + 100) * 4 )) "$work/mix2.pcm" > "$work/short.pcm"
"$probe" encode ac3 "$work/short.pcm" "$work/short.ac3" 192000 2
[ "$(stat -c %s "$work/short.ac3")" -eq $(( 3 * 768 )) ] || fail "leftover samples gave $(stat -c %s "$work/short.ac3") bytes"
# Played as players play it, with the dynamic-range words applied, and without them, the sound
# keeps its level: every fifth of a second within half a decibel of the source's.
ffmpeg -nostdin -y -v error -f lavfi -i "anoisesrc=c=pink:r=48000:a=0.25:seed=4:d=8" \
    -f lavfi -i "aevalsrc='0.2*sin(2*PI*220*t)+0.15*sin(2*PI*330*t)':s=48000:d=8" \
    -filter_complex "[0][1]amix=inputs=2:normalize=0,volume='0.3+0.7*abs(sin(0.4*t))':eval=frame" -ac 2 -f s16le "$work/song.pcm"
levels() { # OPTIONS...: the RMS level of each fifth of a second, the decoder's delay skipped
    ffmpeg -nostdin -v error "$@" -af "atrim=start_sample=$skip,asetnsamples=n=9600,astats=metadata=1:reset=1,ametadata=print:key=lavfi.astats.Overall.RMS_level:file=-" \
        -f null - | sed -n 's/.*RMS_level=//p'
}
for rate in 192000 448000; do
    channels=$([ $rate = 192000 ] && echo 2 || echo 6)
    ffmpeg -nostdin -y -v error -f s16le -ar 48000 -ac 2 -i "$work/song.pcm" -ac $channels -f s16le "$work/song$channels.pcm"
    "$probe" encode ac3 "$work/song$channels.pcm" "$work/song.ac3" $rate $channels
    skip=0 levels -f s16le -ar 48000 -ac $channels -i "$work/song$channels.pcm" > "$work/song.levels"
    for scale in 1 0; do
        skip=256 levels -drc_scale $scale -i "$work/song.ac3" > "$work/decoded.levels"
        paste "$work/song.levels" "$work/decoded.levels" | awk -v what="$channels channels, drc_scale $scale" '
            NF == 2 && $1 > -60 { d = $2 - $1; if (d < 0) d = -d; if (d > worst) worst = d; n++ }
            END { if (n < 30 || worst > 0.5) { print what ": level off by " worst " dB over " n " windows"; exit 1 } }' ||
            fail "levels differ"
    done
done

# Onsets that switch blocks to short transforms come back at their own level: tone bursts that
# start at once, decoded without the dynamic-range words, against the source.
ffmpeg -nostdin -y -v error -f lavfi -i "aevalsrc='0.5*sin(2*PI*1000*t)*gt(mod(t\,0.25)\,0.125)':s=48000:d=3" \
    -ac 2 -f s16le "$work/bursts.pcm"
"$probe" encode ac3 "$work/bursts.pcm" "$work/bursts.ac3" 256000 2
ffmpeg -nostdin -y -v error -drc_scale 0 -i "$work/bursts.ac3" -f s16le "$work/bursts.dec.pcm"
rms_db() { # FILTER: the RMS level of the source and the decoded stream joined through FILTER
    ffmpeg -nostdin -v info -f s16le -ar 48000 -ac 2 -i "$work/bursts.pcm" -f s16le -ar 48000 -ac 2 -i "$work/bursts.dec.pcm" \
        -filter_complex "[1]atrim=start_sample=256,asetpts=N/SR/TB[d];[0][d]amerge=inputs=2,$1,astats=measure_overall=RMS_level:measure_perchannel=none" \
        -f null - 2>&1 | sed -n 's/.*RMS level dB: \(-*[0-9.]*\).*/\1/p' | tail -1
}
signal=$(rms_db "pan=stereo|c0=c0|c1=c1")
error=$(rms_db "pan=stereo|c0=c0-c2|c1=c1-c3")
awk -v s="$signal" -v e="$error" 'BEGIN { exit !(s - e > 30) }' || fail "bursts: signal $signal dB, error $error dB"
echo "bursts: SNR $(awk -v s="$signal" -v e="$error" 'BEGIN { print s - e }') dB"

echo "encode ac3: 5.1 at 384000 in $frames frames of 1536 bytes, CRCs clean"
