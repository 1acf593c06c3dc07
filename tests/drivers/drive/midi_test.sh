#!/usr/bin/env bash
# MIDI music in a made movie: a project holding a MIDI clip on the music track (three piano notes,
# half a second each) is saved and opened again at the next start; making the movie records the
# clip's part through the software synthesiser, and the made file sounds where the clip lies and is
# silent after it.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"

ffmpeg -v error -y -f lavfi -i color=c=gray:s=640x480 -frames:v 1 "$work/still.png"
# Format 0, 480 ticks a beat, 120 beats a minute: a piano, then C, E and G for a beat each.
printf 'MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xe0MTrk\x00\x00\x00\x29' > "$work/notes.mid"
printf '\x00\xff\x51\x03\x07\xa1\x20\x00\xc0\x00' >> "$work/notes.mid"
for key in '\x3c' '\x40' '\x43'; do
  printf "\\x00\\x90${key}\\x64\\x83\\x60\\x80${key}\\x00" >> "$work/notes.mid"
done
printf '\x00\xff\x2f\x00' >> "$work/notes.mid"

rms() {
  ffmpeg -v info -i "$1" -af "atrim=$2:$3,astats" -f null - 2>&1 | awk '/RMS level dB/ { v = $NF } END { print v }'
}
below() { awk -v v="$1" -v b="$2" 'BEGIN { exit !(v == "-inf" || v + 0 < b) }'; }

cat > "$work/save" <<SCRIPT
add "$work/still.png" Video_1 0
add "$work/notes.mid" Music 0
save "$work/music.fwm"
SCRIPT
"$drive" "$work/save" > "$work/saved.txt" || { cat "$work/saved.txt"; exit 1; }

cat > "$work/make" <<SCRIPT
open "$work/music.fwm"
make dv "$work/out.avi"
SCRIPT
"$drive" "$work/make" > "$work/out.txt" || { cat "$work/out.txt"; exit 1; }

notes="$(rms "$work/out.avi" 0.1 1.4)"
after="$(rms "$work/out.avi" 2.6 3.8)"
below "$notes" -40 && { echo "no music where the clip lies: $notes dB"; exit 1; }
below "$after" -60 || { echo "sound after the clip: $after dB"; exit 1; }
echo "midi ok: the notes at $notes dB, after them $after dB"
