#!/bin/bash
# fw-probe beats: a click track at 120 beats a minute gives beats half a second apart; when it slows
# to 90, the beats follow, two thirds of a second apart. Silence gives none.
set -euo pipefail
probe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/own_home.sh"

# A short ringing click on each beat; the beat's phase is kept in register 0.
ffmpeg -v error -f lavfi \
    -i "aevalsrc=exprs='st(0\\,if(lt(t\\,15)\\,mod(t\\,0.5)\\,mod(t-15\\,2/3)));sin(2*PI*1200*t)*exp(-80*ld(0))*0.8':s=44100:d=30" \
    -ac 2 -c:a pcm_s16le "$work/clicks.wav"
"$probe" beats "$work/clicks.wav" >"$work/beats"
# The median gap between beats in each half, once the tracker has locked on.
median_gap() {
    awk -v from="$1" -v to="$2" '$1 >= from && $1 < to { if (n++) print $1 - last; last = $1 }' "$work/beats" |
        sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
fast=$(median_gap 4 15)
slow=$(median_gap 21 30)
awk -v g="$fast" 'BEGIN { exit !(g > 0.48 && g < 0.52) }' || { echo "120 bpm gap $fast"; exit 1; }
awk -v g="$slow" 'BEGIN { exit !(g > 0.64 && g < 0.69) }' || { echo "90 bpm gap $slow"; exit 1; }
# Beats lie on clicks: each within 50 ms of a click of the first half.
awk '$1 >= 4 && $1 < 15 { d = $1 - 0.5 * int($1 / 0.5 + 0.5); if (d < 0) d = -d; if (d > 0.05) bad++ }
     END { exit bad > 2 }' "$work/beats"
# Times ascend and strengths are above 0.
awk '{ if (NR > 1 && $1 <= last) exit 1; if ($2 <= 0) exit 1; last = $1 }' "$work/beats"

# The same clicks in the other kinds of WAV file that recorders write give the beats that 16-bit
# PCM of that rate (and of at most two channels, as ffmpeg mixes them down) gives.
times() { "$probe" beats "$1" | awk '$1 >= 4 && $1 < 15 { print $1 }'; }
for kind in "pcm_u8 2 44100" "pcm_s24le 2 44100" "pcm_s32le 1 48000" "pcm_f32le 2 96000" "pcm_s16le 6 44100"; do
    set -- $kind
    ffmpeg -v error -y -i "$work/clicks.wav" -t 15 -c:a "$1" -ac "$2" -ar "$3" "$work/kind.wav"
    ffmpeg -v error -y -i "$work/kind.wav" -c:a pcm_s16le -ac $(($2 < 2 ? $2 : 2)) "$work/plain.wav"
    times "$work/plain.wav" >"$work/plain-times"
    times "$work/kind.wav" >"$work/kind-times" || { echo "$kind refused"; exit 1; }
    paste "$work/plain-times" "$work/kind-times" |
        awk -v kind="$kind" '{ d = $1 - $2; if (d < 0) d = -d; if ($2 == "" || d > 0.003) bad++ }
            END { if (NR < 15 || bad > 0) { print kind " beats differ: " bad " of " NR; exit 1 } }'
done

ffmpeg -v error -f lavfi -i "anullsrc=r=44100:cl=stereo" -t 5 -c:a pcm_s16le "$work/silence.wav"
"$probe" beats "$work/silence.wav" >"$work/none"
[ ! -s "$work/none" ]
if "$probe" beats "$work/missing.wav" 2>"$work/err"; then exit 1; fi
echo ok
