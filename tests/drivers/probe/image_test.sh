#!/usr/bin/env bash
# fw-probe image: a folder with long, deep and non-ASCII names becomes an image that 7z reads back
# file for file through Joliet and through UDF, that isoinfo and udfinfo describe as written; a
# swap file is left out, and a folder that is missing fails with one line.
set -euo pipefail
probe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/own_home.sh"
for tool in isoinfo 7z udfinfo; do
    command -v $tool >/dev/null || { echo "$tool is not installed: skipped"; exit 0; }
done

src="$work/My Disc"
mkdir -p "$src/deep/er/and/deeper/still" "$src/Ünïcødé folder"
head -c 300000 /dev/urandom > "$src/deep/er/and/deeper/still/data.bin"
printf 'hello\n' > "$src/readme.txt"
head -c 5000 /dev/urandom > "$src/Ünïcødé folder/Grüße.txt"
head -c 7000 /dev/urandom > "$src/a file with a rather long name that goes past sixty four characters.dat"
printf 'swap' > "$src/pagefile.sys"

"$probe" image "$src" "$work/disc.iso" all > "$work/out.txt"
sectors=$(sed -n 's/^\([0-9]*\) sectors$/\1/p' "$work/out.txt")
[ "$(stat -c %s "$work/disc.iso")" -eq $((sectors * 2048)) ] || { echo "image size is not $sectors sectors"; exit 1; }
isoinfo -d -i "$work/disc.iso" | grep -q "Volume id: MY_DISC" || { echo "isoinfo: wrong volume id"; exit 1; }
isoinfo -d -i "$work/disc.iso" | grep -q "Volume size is: $sectors" || { echo "isoinfo: wrong volume size"; exit 1; }
udfinfo "$work/disc.iso" | grep -q "^label=My Disc$" || { echo "udfinfo: wrong label"; exit 1; }

for fs in udf iso; do
    7z x -t$fs -y -o"$work/$fs" "$work/disc.iso" > /dev/null
    [ ! -e "$work/$fs/pagefile.sys" ] || { echo "$fs: pagefile.sys was not left out"; exit 1; }
    rm "$src/pagefile.sys"
    if [ $fs = udf ]; then
        diff -r "$src" "$work/udf" || { echo "udf: the files differ"; exit 1; }
    else
        # Joliet names hold 64 characters: the long name is cut and marked.
        long=$(ls "$work/iso" | grep '^a file')
        [ ${#long} -eq 64 ] || { echo "joliet: long name $long"; exit 1; }
        cmp "$work/iso/$long" "$src/a file with a rather long name that goes past sixty four characters.dat"
        mv "$work/iso/$long" "$work/iso/a file with a rather long name that goes past sixty four characters.dat"
        diff -r "$src" "$work/iso" || { echo "joliet: the files differ"; exit 1; }
    fi
    printf 'swap' > "$src/pagefile.sys"
done

if "$probe" image "$work/missing" "$work/x.iso" 2>"$work/error.txt"; then
    echo "a missing folder made an image"
    exit 1
fi
[ "$(wc -l < "$work/error.txt")" -eq 1 ] || { echo "the failure is not one line"; exit 1; }
echo "image: $sectors sectors, read back through UDF and Joliet"
