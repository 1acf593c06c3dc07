#!/usr/bin/env bash
# A scenes menu through fw-drive: the shipped menu with three picture frames goes before three
# scenes, each frame is linked to one scene as the timeline's link command does it, and the
# player's picture of the menu shows each scene's colour inside its frame.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"
menu="$(dirname "$drive")/resources/content/menus/4x3/Scenes.ttl"
test -s "$menu" || { echo "there is no scenes menu at $menu"; exit 1; }

# Three flat shots of four seconds, red, green and blue, as one DV file.
colour_shots "$work/shots.avi" 100

cat > "$work/script" <<SCRIPT
set Capture "Scene detect" 1
album "$work/shots.avi"
add-scenes
add "$menu" Video_1 0
duration
seek 310
command 33164
seek 410
command 33164
seek 510
command 33164
export-xml "$work/movie.xml"
seek 10
picture "$work/menu.png"
SCRIPT
"$drive" "$work/script" > "$work/log" 2> "$work/err" || { cat "$work/log" "$work/err"; exit 1; }
grep -q '^duration [0-9]* 600$' "$work/log" || { echo "the menu did not go before the scenes"; cat "$work/log"; exit 1; }
test "$(grep -c '<TargetId>[1-9]' "$work/movie.xml")" = 3 || { echo "the three frames are not linked"; exit 1; }

# Red, green and blue: the middle of each frame, the first lit as the current button.
pixel() { ffmpeg -v error -i "$work/menu.png" -vf "crop=1:1:iw*$1:ih*0.52" -f rawvideo -pix_fmt rgb24 - | od -An -tu1; }
read -r r g b < <(pixel 0.18)
test "$r" -gt 180 && test "$b" -lt 80 || { echo "the first frame shows $r $g $b"; exit 1; }
read -r r g b < <(pixel 0.5)
test "$g" -gt 150 && test "$r" -lt 80 && test "$b" -lt 80 || { echo "the second frame shows $r $g $b"; exit 1; }
read -r r g b < <(pixel 0.82)
test "$b" -gt 180 && test "$r" -lt 80 && test "$g" -lt 80 || { echo "the third frame shows $r $g $b"; exit 1; }
