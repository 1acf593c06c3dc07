#!/usr/bin/env bash
# A title through fw-drive: a new overlay title typed in the title editor and accepted goes onto
# the title track and shows its text over the video in the made file; undo takes it away again.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"
ulimit -f 200000

ffmpeg -v error -y -f lavfi -i "color=c=black:s=720x576" -frames:v 1 "$work/black.png"

cat > "$work/script" <<SCRIPT
add "$work/black.png" Video_1 0
title Hello 10
export-xml "$work/movie.xml"
make dv "$work/titled.avi"
# Back from the make-movie view to editing.
command 33058
edit-title Wide 10
export-xml "$work/edited.xml"
make dv "$work/edited.avi"
undo
export-xml "$work/unedited.xml"
undo
export-xml "$work/undone.xml"
SCRIPT
"$drive" "$work/script" > "$work/out"
grep -q '^title [0-9]* 0$' "$work/out"
grep -q '^edit-title [0-9]* HelloWide$' "$work/out"
grep -q '<Comment>Hello<' "$work/movie.xml"
# Editing replaced the title by one with the new text; undo brought the old one back.
grep -q '<Comment>HelloWide<' "$work/edited.xml"
! grep -q '<Comment>Hello<' "$work/edited.xml"
grep -q '<Comment>Hello<' "$work/unedited.xml"
! grep -q '<Comment>HelloWide' "$work/unedited.xml"
! grep -q '<Comment>Hello' "$work/undone.xml"

# Bright pixels in the middle band of a frame inside the title, none before it starts.
bright() {
  ffmpeg -v error -i "$work/titled.avi" -vf "select=eq(n\,$1),crop=iw:ih/3:0:ih/3" -vframes 1 -f rawvideo \
    -pix_fmt gray - | od -An -tu1 -v | tr -s ' ' '\n' | awk '$1 > 128 {n++} END {print n + 0}'
}
test "$(bright 2)" -eq 0
test "$(bright 40)" -gt 200

# The typed title stands in the middle of the frame: the mean column of its bright pixels lies
# within 3 pixels of the centre column.
mean_x() {
  ffmpeg -v error -i "$1" -vf "select=eq(n\,40)" -vframes 1 -f rawvideo -pix_fmt gray - | od -An -tu1 -v |
    tr -s ' ' '\n' | awk 'NF {if ($1 > 128) {s += i % 720; n++} i++} END {printf "%d\n", n ? s / n : -1}'
}
x="$(mean_x "$work/titled.avi")"
echo "title centre column $x of 720"
test "$x" -ge 357 && test "$x" -le 363
# Of the editor's guides (safe lines, the field's frame, the text cursor) nothing is drawn into the
# made frames: away from the white letters' box no channel of the frame lights up.
ink_outside() {
  ffmpeg -v error -i "$work/titled.avi" -vf "select=eq(n\,40)" -vframes 1 -f rawvideo -pix_fmt rgb24 - | od -An -tu1 -v |
    tr -s ' ' '\n' | awk 'NF {v[n++] = $1} END {
      w = 720; px = n / 3; l = w; r = -1; t = px; b = -1
      for (i = 0; i < px; i++) {
        g = h = v[3 * i]
        for (k = 1; k < 3; k++) { if (v[3 * i + k] > g) g = v[3 * i + k]; if (v[3 * i + k] < h) h = v[3 * i + k] }
        s[i] = g; x = i % w; y = int(i / w)
        if (h > 128) { if (x < l) l = x; if (x > r) r = x; if (y < t) t = y; if (y > b) b = y }
      }
      for (i = 0; i < px; i++) { x = i % w; y = int(i / w); if ((x < l - 6 || x > r + 6 || y < t - 6 || y > b + 6) && s[i] > 48) c++ }
      print (r < 0 ? -1 : c + 0) }'
}
test "$(ink_outside)" -eq 0
# The edited title's longer text shows in its frames, centred as well.
edited_bright() { ffmpeg -v error -i "$work/edited.avi" -vf "select=eq(n\,40),crop=iw:ih/3:0:ih/3" -vframes 1 \
  -f rawvideo -pix_fmt gray - | od -An -tu1 -v | tr -s ' ' '\n' | awk '$1 > 128 {n++} END {print n + 0}'; }
test "$(edited_bright)" -gt "$(bright 40)"
x="$(mean_x "$work/edited.avi")"
echo "edited title centre column $x of 720"
test "$x" -ge 357 && test "$x" -le 363

# A picture chosen as the title's background shows in the editor and fills the made frames while
# the title lasts: red on the left, blue on the right of the picture.
ffmpeg -v error -y -f lavfi -i "color=c=red:s=320x240" -f lavfi -i "color=c=blue:s=320x240" \
  -filter_complex "[0][1]hstack" -frames:v 1 "$work/halves.png"
cat > "$work/script2" <<SCRIPT
add "$work/black.png" Video_1 0
title Hello 10 "$work/halves.png" "$work/editor.png"
make dv "$work/pictured.avi"
SCRIPT
"$drive" "$work/script2" > "$work/out2"
grep -q '^title [0-9]* 0$' "$work/out2"
test -s "$work/editor.png"
# The mean red and blue of a strip at the left and at the right of a frame.
strip() {
  ffmpeg -v error -i "$work/pictured.avi" -vf "select=eq(n\,$1),crop=iw/8:ih/4:$2:ih/2" -vframes 1 -f rawvideo \
    -pix_fmt rgb24 - | od -An -tu1 -v | tr -s ' ' '\n' | awk 'NF {c[n++ % 3] += $1} END {printf "%d %d\n", 3 * c[0] / n, 3 * c[2] / n}'
}
read -r red blue < <(strip 40 "iw/16")
test "$red" -gt 150 && test "$blue" -lt 80
read -r red blue < <(strip 40 "iw*13/16")
test "$red" -lt 80 && test "$blue" -gt 150
read -r red blue < <(strip 2 "iw/16")
test "$red" -lt 40 && test "$blue" -lt 40

# A double click on the title in the timeline opens it in the editor; the press lands on the
# clip's start, where it begins a trim that gives the movie new clips when let go. The edit goes
# in and undo brings the old title back.
cat > "$work/script3" <<SCRIPT
add "$work/black.png" Video_1 0
view timeline
title Hello 10
double-click-title Tall 10
export-xml "$work/clicked.xml"
undo
export-xml "$work/unclicked.xml"
title World 20
export-xml "$work/beside.xml"
SCRIPT
"$drive" "$work/script3" > "$work/out3"
grep -q '^double-click-title [0-9]* HelloTall$' "$work/out3"
grep -q '<Comment>HelloTall<' "$work/clicked.xml"
grep -q '<Comment>Hello<' "$work/unclicked.xml"
! grep -q '<Comment>HelloTall' "$work/unclicked.xml"
# On the timeline a new title put over one gives way to it: both are in the movie.
grep -q '<Comment>Hello<' "$work/beside.xml"
grep -q '<Comment>World<' "$work/beside.xml"

# On the storyboard a new title put over one takes its place, and undo brings the old one back.
# A new title asked for with the view's command while the player stands on a title starts empty.
cat > "$work/script4" <<SCRIPT
add "$work/black.png" Video_1 0
title Hello 10
title World 20
export-xml "$work/replaced.xml"
undo
export-xml "$work/restored.xml"
seek 20
command-title 33105 Again
export-xml "$work/commanded.xml"
SCRIPT
"$drive" "$work/script4" > "$work/out4"
grep -q '<Comment>World<' "$work/replaced.xml"
! grep -q '<Comment>Hello' "$work/replaced.xml"
grep -q '<Comment>Hello<' "$work/restored.xml"
! grep -q '<Comment>World' "$work/restored.xml"
grep -q '^command-title [0-9]* Again$' "$work/out4"
grep -q '<Comment>Again<' "$work/commanded.xml"
grep -q '<Comment>Hello<' "$work/commanded.xml"

# A look given to the typed text in the editor, here by a statement of the title language, is the
# look of the made title: its red edge shows round the white letters.
cat > "$work/script5" <<SCRIPT
add "$work/black.png" Video_1 0
title Hello 10 "" "" "select all; look_replace (look (face (rgb 100. 100. 100.)) (edge (rgb 100. 0. 0.) size=6.))"
make dv "$work/edged.avi"
SCRIPT
"$drive" "$work/script5" > "$work/out5"
red_pixels() {
  ffmpeg -v error -i "$work/edged.avi" -vf "select=eq(n\,40)" -vframes 1 -f rawvideo -pix_fmt rgb24 - | od -An -tu1 -v |
    tr -s ' ' '\n' | awk 'NF {c[n % 3] = $1; n++; if (n % 3 == 0 && c[0] > 150 && c[1] < 80 && c[2] < 80) r++} END {print r + 0}'
}
test "$(red_pixels)" -gt 1000
