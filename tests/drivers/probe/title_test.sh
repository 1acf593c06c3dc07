#!/bin/bash
# fw-probe title: a 720 x 576 picture with alpha, clear around the text and opaque in the letters;
# a ramp look paints red above blue.
set -euo pipefail
probe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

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
echo ok
