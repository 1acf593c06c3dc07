#!/usr/bin/env bash
# The player through fw-drive, with no sound card: ten seconds of play move the position by ten
# seconds of frames, the renderer draws them, and full screen is entered and left again.
set -euo pipefail
drive="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="" XDG_STATE_HOME="" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

ffmpeg -nostdin -y -v error -f lavfi -i "testsrc2=size=720x576:rate=25" -f lavfi -i "sine=frequency=440:sample_rate=48000" \
    -t 14 -c:v mjpeg -q:v 8 -c:a pcm_s16le -ar 48000 "$work/clip.avi"

cat > "$work/script" <<SCRIPT
play-file "$work/clip.avi"
play 10
position
command 1806
wait 0.5
command 33020
screenshot "$work/window.png"
SCRIPT
"$drive" "$work/script" > "$work/out" 2> "$work/err" || { grep '^fw-drive:' "$work/err"; exit 1; }
cat "$work/out"
grep -q '^play-file [0-9]* 350$' "$work/out"
# PAL: 250 frames in ten seconds, give or take a few timer ticks.
read -r _ _ drawn dropped < <(grep '^play ' "$work/out")
test "$drawn" -ge 225 -a "$drawn" -le 275
test "$dropped" -le 25
read -r _ _ position < <(grep '^position ' "$work/out")
test "$position" -ge 225 -a "$position" -le 275
test -s "$work/window.png"
