#!/usr/bin/env bash
# MP3 music in a made movie: a clip of a long MP3 file with its mark-in at 4 s is decoded into a
# wave file of the clip with its margins, and the file's tone, 6 to 7 s into the song, sounds
# 6 to 7 s into the made movie, where the clip's start at 4 s puts it.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"
ulimit -f 400000

ffmpeg -v error -y -f lavfi -i color=c=gray:s=640x480 -frames:v 1 "$work/still.png"
ffmpeg -v error -y -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=60" \
  -af "volume=enable='not(between(t,6,7))':volume=0" -ac 2 -c:a libmp3lame -b:a 128k "$work/song.mp3"

rms() {
  ffmpeg -v info -i "$1" -af "atrim=$2:$3,astats" -f null - 2>&1 | awk '/RMS level dB/ { v = $NF } END { print v }'
}
below() { awk -v v="$1" -v b="$2" 'BEGIN { exit !(v == "-inf" || v + 0 < b) }'; }

cat > "$work/script" <<SCRIPT
add "$work/still.png" Video_1 0
add "$work/song.mp3" Music 0
select Music 0
trim start 120
trim end -1530
make dv "$work/out.avi"
export-xml "$work/movie.xml"
SCRIPT
"$drive" "$work/script" > "$work/out.txt" || { cat "$work/out.txt"; exit 1; }

# The rendered wave file (the temporary files go when the program ends, so its length is read
# from the saved movie): about 19 s, mark-in 4 s, 4 s before the clip, 5 s of clip and 10 s after.
length="$(grep -o 'MediaFile Duration="[^"]*">[^<]*song.mp3' "$work/movie.xml" | sed 's/.*Duration="\([^"]*\)".*/\1/')"
case "$length" in 00:00:18.2[5-9]|00:00:19.0[0-5]) ;; *) echo "wave length $length"; exit 1 ;; esac

tone="$(rms "$work/out.avi" 6.2 6.8)"
before="$(rms "$work/out.avi" 4.2 5.8)"
after="$(rms "$work/out.avi" 7.3 8.8)"
below "$tone" -30 && { echo "no tone at 6 s: $tone"; exit 1; }
below "$before" -50 || { echo "sound before the tone: $before"; exit 1; }
below "$after" -50 || { echo "sound after the tone: $after"; exit 1; }
echo "mp3 ok: wave $length s, tone $tone dB, around it $before and $after dB"
