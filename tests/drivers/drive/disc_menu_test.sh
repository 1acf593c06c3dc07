#!/usr/bin/env bash
# A scene-index menu through fw-drive: the album's six-frame chapters menu goes before eight
# scenes and its buttons lead to them; the disc-menu tool makes it a scene index. It has two
# pages, each button shows its chapter's picture, and the menu is the root menu, so it has no
# return button. Deleting a chapter drops its button and Undo brings it back; the saved project
# keeps the links and texts, in the order of the menu's stored form.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"
mkdir -p "$work/out"

# Eight flat shots of two seconds, each its own colour, as one DV file.
inputs=() chain="" n=0
for colour in 0xE02020 0x20C020 0x2020E0 0xE0E020 0x20E0E0 0xE020E0 0xF08020 0x808080; do
  inputs+=(-f lavfi -i "color=c=$colour:s=720x576:r=25")
  chain+="[$n]trim=end_frame=50,setpts=PTS-STARTPTS[s$n];"
  n=$((n + 1))
done
ffmpeg -v error -y "${inputs[@]}" -f lavfi -i "sine=f=440:r=48000:d=16" \
  -filter_complex "${chain}[s0][s1][s2][s3][s4][s5][s6][s7]concat=n=8:v=1[v]" -map '[v]' -map 8:a -frames:v 400 \
  -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -ac 2 "$work/shots.avi"

cat > "$work/script" <<SCRIPT
set Capture "Scene detect" 1
set "Make disc" "Minimum Chapter Duration" 1
set Preferences "Show menu links" 1
set Preferences "Menu duration" 100
album "$work/shots.avi"
add-scenes
disc-menu Chapters 0
seek 10
picture "$work/menu.png"
tool 10
click 2720
export-xml "$work/index.xml"
screenshot "$work/out/tool.png"
save "$work/movie.kpj"
open "$work/movie.kpj"
export-xml "$work/reopened.xml"
select Menu 2
command 37006
export-xml "$work/deleted.xml"
undo
export-xml "$work/undone.xml"
SCRIPT
"$drive" "$work/script" > "$work/log" 2> "$work/err" || { cat "$work/log" "$work/err"; exit 1; }
grep -q '^album [0-9]* 8$' "$work/log" || { echo "the shots are not eight scenes"; cat "$work/log"; exit 1; }
grep -q '^disc-menu [0-9]* 8$' "$work/log" || { echo "the menu's buttons do not lead to the eight scenes"; cat "$work/log"; exit 1; }
grep -q '^click [0-9]* 1$' "$work/log" || { echo "the scene index did not switch on"; cat "$work/log"; exit 1; }

linked() { grep -c '<TargetId>[1-9]' "$1"; }
test "$(linked "$work/index.xml")" = 8 || { echo "the scene index has $(linked "$work/index.xml") links"; exit 1; }
grep -q '<SceneIndex>true' "$work/index.xml" || { echo "the menu is not a scene index"; exit 1; }
grep -q '<RootMenu>true' "$work/index.xml" || { echo "the only menu is not the root menu"; exit 1; }
grep -q '<ItemsPerPage>6<' "$work/index.xml" || { echo "the menu does not show six buttons a page"; exit 1; }

# The menu's stored form, in its order.
order=$(xmllint --xpath '//*[SceneIndex]/*' "$work/index.xml" | grep -o '^<[A-Za-z]*' | tr -d '<' | tr '\n' ' ')
case "$order" in
  *"MediaFile RootMenu Motion SceneIndex AutoReturn ItemsPerPage ButtonList"*) ;;
  *) echo "the menu is stored as: $order"; exit 1 ;;
esac
# Saved and opened again: the same links and texts.
diff <(grep -o '<TargetId>[0-9]*\|<Text>[^<]*' "$work/index.xml") \
     <(grep -o '<TargetId>[0-9]*\|<Text>[^<]*' "$work/reopened.xml") || { echo "the reopened menu differs"; exit 1; }

# A chapter deleted takes its button with it; Undo brings it back.
test "$(linked "$work/deleted.xml")" = 7 || { echo "after deleting a chapter: $(linked "$work/deleted.xml") links"; exit 1; }
test "$(linked "$work/undone.xml")" = 8 || { echo "after Undo: $(linked "$work/undone.xml") links"; exit 1; }

# Each of the page's frames shows its scene's own colour; the first, the chosen button, under its
# highlight.
frame() { ffmpeg -v error -i "$work/menu.png" -vf "crop=1:1:iw*$1:ih*$2" -f rawvideo -pix_fmt rgb24 - | od -An -tu1; }
read -r r g b < <(frame 0.18 0.33)
test "$r" -gt 150 && test "$b" -lt 90 || { echo "the first frame shows $r $g $b"; exit 1; }
read -r r g b < <(frame 0.5 0.33)
test "$g" -gt 150 && test "$r" -lt 90 || { echo "the second frame shows $r $g $b"; exit 1; }
read -r r g b < <(frame 0.82 0.62)
test "$b" -gt 150 && test "$g" -lt 90 && test "$r" -gt 150 || { echo "the sixth frame shows $r $g $b"; exit 1; }
echo "ok"
