#!/usr/bin/env bash
# fw-drive automovie: the album's two scenes cut to a click track of 120 beats a minute in the
# "Simple" style. Every cut of the movie, after the opening title that moves it back, lies on a
# click (12.5 frames apart) within a frame, and the pictures reach the music's end; undo brings back
# the movie as it was. A style the file does not have fails the step with one line.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"

ffmpeg -v error -y -f lavfi -i "color=c=0xE02020:s=720x576:r=25:d=8" -f lavfi -i "smptebars=s=720x576:r=25:d=8" \
  -f lavfi -i "sine=f=440:r=48000:d=16" -filter_complex "[0][1]concat=n=2:v=1,format=yuv420p[v]" -map '[v]' -map 2:a \
  -c:v dvvideo -c:a pcm_s16le -ac 2 "$work/shots.avi"
ffmpeg -v error -y -f lavfi -i "aevalsrc='if(lt(mod(t,0.5),0.012),0.9*sin(2*PI*1500*t),0)':s=44100:d=12" -ac 2 "$work/clicks.wav"
cat > "$work/script" <<SCRIPT
set Capture "Scene detect" 1
album "$work/shots.avi"
add-scenes
duration
automovie Simple "$work/clicks.wav"
undo
duration
SCRIPT
"$drive" "$work/script" > "$work/out" || { cat "$work/out"; exit 1; }
cuts=$(grep '^automovie ' "$work/out" | cut -d' ' -f3-)
[ -n "$cuts" ] || { echo "no cuts"; cat "$work/out"; exit 1; }
python3 - "$cuts" <<'PY'
import sys
cuts = [int(c) for c in sys.argv[1].split()]
start = cuts[0]
assert start == 100, f"the movie starts after the 4 s opening title, not at {start}"
# The closing titles, two lines each, follow 12 s of pictures.
assert start + 300 in cuts, f"no closing title after 12 s of pictures: {cuts}"
inner = [c for c in cuts if start < c < start + 300]
assert inner, f"no cut between the scenes: {cuts}"
for cut in inner:
    beat = (cut - start) / 12.5
    assert abs(beat - round(beat)) * 12.5 <= 1.0, f"cut {cut} is {cut - start} frames in, not on a click"
print("cuts on the clicks:", inner)
PY
[ "$(grep '^duration ' "$work/out" | head -1 | cut -d' ' -f3)" = "$(grep '^duration ' "$work/out" | tail -1 | cut -d' ' -f3)" ] \
  || { echo "undo did not bring back the movie"; cat "$work/out"; exit 1; }

printf 'album %s\nautomovie Disco %s\n' "$work/shots.avi" "$work/clicks.wav" > "$work/bad"
if "$drive" "$work/bad" > /dev/null 2> "$work/err"; then exit 1; fi
test "$(grep -c '^fw-drive:' "$work/err")" -eq 1
grep -q 'no style Disco' "$work/err"
echo ok
