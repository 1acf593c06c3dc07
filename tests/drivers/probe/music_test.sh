#!/bin/bash
# fw-probe music: generated music is exactly as long as asked, to the sample, and not silent; two
# styles make different music; a length or style the engine does not have is refused with no file.
set -euo pipefail
probe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/own_home.sh"

"$probe" music - - 30 "$work/first.wav"
[ "$(ffprobe -v error -show_entries stream=sample_rate,channels,duration_ts -of csv=p=0 "$work/first.wav")" = "44100,2,1323000" ]
level=$(ffmpeg -hide_banner -nostats -i "$work/first.wav" -af volumedetect -f null - 2>&1 | sed -n 's/.*mean_volume: \(-*[0-9.]*\) dB/\1/p')
awk -v l="$level" 'BEGIN { exit !(l > -40) }' || { echo "mean volume $level dB"; exit 1; }
"$probe" music "Talverne 1" - 12 "$work/second.wav"
[ "$(ffprobe -v error -show_entries stream=duration_ts -of csv=p=0 "$work/second.wav")" = 529200 ]
! cmp -s <(head -c 400000 "$work/first.wav") <(head -c 400000 "$work/second.wav")

if "$probe" music "No such style" - 30 "$work/bad.wav" 2>"$work/err"; then exit 1; fi
grep -q "No such style" "$work/err"
if "$probe" music - - 2 "$work/bad.wav" 2>"$work/err"; then exit 1; fi
grep -q "a whole number from 3 to 7200, not 2" "$work/err"
[ ! -e "$work/bad.wav" ]
echo ok
