#!/usr/bin/env bash
# fw-probe burn and copy: an ISO made by genisoimage burnt to simulated recorders and to the stdio
# drive comes back byte for byte; it goes to the layer's own format and back unchanged; a file in
# no image format is refused with the layer's code.
set -euo pipefail
probe=$1
work=$(mktemp -d)
# The simulated recorders' discs are made in a folder of this test's own: other tests burn beside it.
trap 'rm -rf "$work"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/own_home.sh"
fail() { echo "$*"; exit 1; }

mkdir -p "$work/content" "$work/discs"
head -c 3000000 /dev/urandom > "$work/content/noise.bin"
echo "a disc" > "$work/content/readme.txt"
genisoimage -quiet -R -J -o "$work/made.iso" "$work/content"

for medium in dvd-r cd-r dvd-r-dl cd-rw; do
    disc=$(TMPDIR="$work/discs" "$probe" burn "$work/made.iso" "sim:$medium")
    cmp "$work/made.iso" "$disc" || fail "the $medium disc differs from the image"
    rm -f "$disc"
done
"$probe" burn "$work/made.iso" "stdio:$work/stdio.iso"
cmp "$work/made.iso" "$work/stdio.iso" || fail "the stdio drive's file differs from the image"
isoinfo -l -i "$work/stdio.iso" | grep -q NOISE.BIN || fail "isoinfo finds no file on the stdio disc"

"$probe" copy "$work/made.iso" "$work/own.img"
[ "$(head -c 14 "$work/own.img")" = "TTAFMPKEZCDIMG" ] || fail "no image header"
[ "$(tail -c 12 "$work/own.img" | head -c 4)" = "VIMG" ] || fail "no image trailer"
"$probe" copy "$work/own.img" "$work/back.iso"
cmp "$work/made.iso" "$work/back.iso" || fail "the image changed on its way through the own format"

head -c 100000 /dev/zero > "$work/junk.dat"
if out=$("$probe" copy "$work/junk.dat" "$work/never.img" 2>&1); then fail "junk was copied"; fi
echo "$out" | grep -q "the file is in none of the image formats" || fail "junk gave: $out"
# A failed copy or burn leaves nothing behind, and a copy onto its own source, by any name, is
# refused with the source as it was.
[ -z "$(ls -A "$work" | grep never)" ] || fail "a failed copy left $(ls -A "$work" | grep never)"
mkdir "$work/tmp"
if TMPDIR="$work/tmp" "$probe" burn "$work/junk.dat" sim:cd-r 2>/dev/null; then fail "junk was burnt"; fi
[ -z "$(ls -A "$work/tmp")" ] || fail "a failed burn left $(ls -A "$work/tmp")"
cp "$work/made.iso" "$work/self.iso"
ln -s self.iso "$work/link.iso"
for out in "$work/self.iso" "$work/link.iso" "$work/../$(basename "$work")/self.iso"; do
    if "$probe" copy "$work/self.iso" "$out" 2>/dev/null; then fail "a copy onto its source, as $out, was made"; fi
    cmp -s "$work/made.iso" "$work/self.iso" || fail "a copy onto its source, as $out, changed it"
done
echo ok
