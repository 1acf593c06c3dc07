#!/usr/bin/env bash
# fw-drive device: a simulated capture device plugged in before the start is found by the program's
# capture manager at start-up and chosen as the capture device, which the settings then remember.
# A model that the simulator does not know fails the run with one line naming the step.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"

printf 'device camera\nduration\n' > "$work/script"
"$drive" "$work/script" > "$work/out"
grep -q '^device [0-9]*$' "$work/out"
grep -q '^duration [0-9]* 0$' "$work/out"
grep -rqa 'Simulated USB Camera' "$HOME"

printf 'device no-such-model\nduration\n' > "$work/bad"
if "$drive" "$work/bad" > /dev/null 2> "$work/err"; then exit 1; fi
test "$(grep -c '^fw-drive:' "$work/err")" -eq 1
grep -q 'device: no simulated device model "no-such-model"' "$work/err"
echo ok
