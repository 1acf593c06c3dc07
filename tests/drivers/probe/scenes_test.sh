#!/bin/bash
# fw-probe scenes on a clip with cuts at frames 50 and 120, stored as raw YUY2 in AVI.
set -euo pipefail
probe="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/own_home.sh"
ffmpeg -v error -y \
  -f lavfi -i "testsrc2=size=720x576:rate=25:duration=2" \
  -f lavfi -i "smptebars=size=720x576:rate=25:duration=2.8" \
  -f lavfi -i "color=c=0x3060c0:size=720x576:rate=25:duration=2" \
  -filter_complex "[0:v][1:v][2:v]concat=n=3:v=1[v]" -map "[v]" \
  -c:v rawvideo -pix_fmt yuyv422 "$work/cuts.avi"
got=$("$probe" scenes "$work/cuts.avi" | tr '\n' ' ')
if [ "$got" != "0 50 120 " ]; then
  echo "scenes: expected 0 50 120, got $got" >&2
  exit 1
fi
# A fade to black and back is one scene start.
ffmpeg -v error -y -f lavfi -i "smptebars=size=720x576:rate=25:duration=6" \
  -vf "fade=t=out:st=1:d=1,fade=t=in:st=2.2:d=1" -c:v rawvideo -pix_fmt yuyv422 "$work/fade.avi"
got=$("$probe" scenes "$work/fade.avi" | wc -l)
if [ "$got" != "2" ]; then
  echo "fade: expected 2 scene starts, got $got" >&2
  "$probe" scenes "$work/fade.avi" >&2
  exit 1
fi
# The same cuts in DV, found from the DC terms of the compressed frames.
ffmpeg -v error -y -i "$work/cuts.avi" -c:v dvvideo -pix_fmt yuv420p -s 720x576 -r 25 "$work/cuts_dv.avi"
got=$("$probe" scenes "$work/cuts_dv.avi" | tr '\n' ' ')
if [ "$got" != "0 50 120 " ]; then
  echo "DV scenes: expected 0 50 120, got $got" >&2
  exit 1
fi
# The same DV frames in a type-1 file, one stream of DV with its sound interleaved ('iavs').
ffmpeg -v error -y -i "$work/cuts_dv.avi" -c copy -f dv "$work/cuts.dv"
python3 "$(dirname "$0")/../type1_avi.py" "$work/cuts.dv" "$work/cuts_type1.avi"
got=$("$probe" scenes "$work/cuts_type1.avi" | tr '\n' ' ')
if [ "$got" != "0 50 120 " ]; then
  echo "type-1 DV scenes: expected 0 50 120, got $got" >&2
  exit 1
fi
