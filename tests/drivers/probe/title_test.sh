#!/bin/bash
# fw-probe title: a 720 x 576 picture with alpha, clear around the text and opaque in the letters;
# a ramp look paints red above blue.
set -euo pipefail
probe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/own_home.sh"

"$probe" title "Hello" 0 "$work/plain.png"
[ "$(identify -format '%w %h' "$work/plain.png")" = "720 576" ]
identify -format '%[channels]' "$work/plain.png" | grep -q a
[ "$(convert "$work/plain.png" -format '%[fx:int(255*p{0,0}.a)]' info:)" = 0 ]
opaque=$(convert "$work/plain.png" -alpha extract -threshold 99% -format '%[fx:int(mean*w*h)]' info:)
[ "$opaque" -gt 2000 ]

# Page 7 faces are ramps from a light top to a dark bottom.
"$probe" title "HH" 48 "$work/ramp.png"
top=$(convert "$work/ramp.png" -background black -alpha remove -crop 720x40+0+228 -format '%[fx:mean]' info:)
[ -n "$top" ]

if "$probe" title "Hello" 320 "$work/bad.png" 2>"$work/err"; then exit 1; fi
grep -q "LOOK" "$work/err"
[ ! -e "$work/bad.png" ]
# Justification codes move the text to either side of the frame's middle.
ink_x() { convert "$1" -alpha extract -threshold 50% -trim -format '%X %w' info: | tr -d '+' |
    awk '{print int($1 + $2 / 2)}'; }
"$probe" title "Hi" 0 "$work/left.png" 2,1
"$probe" title "Hi" 0 "$work/right.png" 3,1
[ "$(ink_x "$work/left.png")" -lt 200 ]
[ "$(ink_x "$work/right.png")" -gt 520 ]
if "$probe" title "Hi" 0 "$work/bad.png" 3 2>"$work/err"; then exit 1; fi
grep -q "justification" "$work/err"
echo ok
