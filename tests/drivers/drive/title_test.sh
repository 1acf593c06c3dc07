#!/usr/bin/env bash
# A title through fw-drive: a new overlay title typed in the title editor and accepted goes onto
# the title track and shows its text over the video in the made file; undo takes it away again.
set -euo pipefail
drive="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
ulimit -f 200000
export HOME="$work/home" XDG_CONFIG_HOME="" XDG_STATE_HOME="" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

ffmpeg -v error -y -f lavfi -i "color=c=black:s=720x576" -frames:v 1 "$work/black.png"

cat > "$work/script" <<SCRIPT
add "$work/black.png" Video_1 0
title Hello 10
export-xml "$work/movie.xml"
make dv "$work/titled.avi"
undo
export-xml "$work/undone.xml"
SCRIPT
"$drive" "$work/script" > "$work/out"
grep -q '^title [0-9]* 0$' "$work/out"
grep -q '<Comment>Hello' "$work/movie.xml"
! grep -q '<Comment>Hello' "$work/undone.xml"

# Bright pixels in the middle band of a frame inside the title, none before it starts.
bright() {
  ffmpeg -v error -i "$work/titled.avi" -vf "select=eq(n\,$1),crop=iw:ih/3:0:ih/3" -vframes 1 -f rawvideo \
    -pix_fmt gray - | od -An -tu1 -v | tr -s ' ' '\n' | awk '$1 > 128 {n++} END {print n + 0}'
}
test "$(bright 2)" -eq 0
test "$(bright 40)" -gt 200
