#!/usr/bin/env bash
# Commands whose service or device the program does not have yet say so or are greyed, each chosen
# from its menu as a user chooses it: Help's checks for updates and for messages tell that no service
# is set up; in the capture mode without a capture device, split and stop are greyed; entering the
# mode says that no camcorder answers.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"

no_service="No service to look for updates or messages is set up"
# The check for messages, and the check for updates after its dialog's OK: the box that no answer
# expects ends the run with its text.
for steps in 'menu 33241' 'menu 33094 ok'; do
  printf '%s\n' "$steps" > "$work/script"
  if "$drive" "$work/script" > "$work/out" 2>&1; then
    echo "$steps: said nothing"; cat "$work/out"; exit 1
  fi
  grep -q "$no_service" "$work/out" || { echo "$steps: not the word about the service"; cat "$work/out"; exit 1; }
done

ids=(33064 33131)
{ echo 'answer ok'; echo 'menu 33057'; for id in "${ids[@]}"; do echo "menu $id"; done; } > "$work/script"
"$drive" "$work/script" > "$work/out" 2>&1 || { echo "fw-drive failed"; cat "$work/out"; exit 1; }
mapfile -t results < <(grep '^menu ' "$work/out" | tail -n +2)
[ ${#results[@]} -eq ${#ids[@]} ] || { echo "not every command ran"; cat "$work/out"; exit 1; }
for i in "${!ids[@]}"; do
  case "${results[$i]}" in
    "menu "*" grey | "*) ;;
    *) echo "command ${ids[$i]} is not greyed: ${results[$i]}"; exit 1 ;;
  esac
done
echo "each says what it lacks or is greyed"

# File > Import DVD titles, now that discs are read, opens its dialog on a fresh home, and Cancel
# closes it.
echo 'menu 33263 cancel' > "$work/script"
"$drive" "$work/script" > "$work/out" 2>&1 || { echo "Import DVD titles failed"; cat "$work/out"; exit 1; }
grep -q '^menu .*Import DVD titles' "$work/out" || { echo "Import DVD titles did not open"; cat "$work/out"; exit 1; }
