#!/usr/bin/env bash
# fw-probe devices lists the plugged-in simulated devices with the library that serves each, and fails
# with one line for a model that does not exist.
set -euo pipefail
probe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work" XDG_CONFIG_HOME="$work/.config" XDG_STATE_HOME="$work/.local/state"

FW_SIMULATED_DEVICES=camera,card "$probe" devices >"$work/devices.txt"
cat "$work/devices.txt"
[ "$(wc -l <"$work/devices.txt")" -eq 2 ]
grep -Eq $'^\\{[0-9A-F-]{36}\\}\tIngestYuv\tSimulated USB Camera$' "$work/devices.txt"
grep -Eq $'^\\{[0-9A-F-]{36}\\}\tIngestYuv\tSimulated Analog Capture Card$' "$work/devices.txt"

# A library's device reaches it, also where another library claims a name that contains its device's.
FW_SIMULATED_DEVICES=pelko90,brisca-pelko,micromv,dv-camcorder "$probe" devices >"$work/families.txt"
cat "$work/families.txt"
grep -Eq $'\tIngestTessel\tBrisca Pelko90$' "$work/families.txt"
grep -Eq $'\tIngestTivrel\tBrisca Pelko$' "$work/families.txt"
grep -Eq $'\tIngestMicroMv\tFireWire AV/C Tape Subunit Device$' "$work/families.txt"
grep -Eq $'\tIngestDv\tFireWire DV Camera and VCR$' "$work/families.txt"

"$probe" devices >"$work/none.txt"
[ ! -s "$work/none.txt" ]

if FW_SIMULATED_DEVICES=toaster "$probe" devices 2>"$work/error.txt"; then
    echo "an unknown model was accepted"
    exit 1
fi
[ "$(wc -l <"$work/error.txt")" -eq 1 ]
grep -q 'toaster' "$work/error.txt"
