#!/usr/bin/env bash
# Scene comments through the scenes album: a search for any of the words finds each scene that has
# one of them, whatever its case, a search for all of them only a scene that has both; a video
# renamed together with its scene file opens with its scenes and comments, with no new detection.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"

raw_shots "$work/three.avi"

cat > "$work/script" <<SCRIPT
album "$work/three.avi"
comment 1 "my CAT sleeps"
comment 2 "the dog"
find-comment "dog cat" any
find-comment "dog cat" all
find-comment "cat" all
SCRIPT
"$drive" "$work/script" > "$work/out"
grep -q '^comment [0-9]* "" "my CAT sleeps" "the dog"$' "$work/out"
grep -q '^find-comment [0-9]* 1 2$' "$work/out"
grep -q '^find-comment [0-9]* none$' "$work/out"
grep -q '^find-comment [0-9]* 1$' "$work/out"

test -s "$work/three.scn"
mv "$work/three.avi" "$work/renamed.avi"
mv "$work/three.scn" "$work/renamed.scn"
cp "$work/renamed.scn" "$work/kept.scn"
cat > "$work/script" <<SCRIPT
album "$work/renamed.avi"
find-comment "dog cat" any
SCRIPT
"$drive" "$work/script" > "$work/out"
grep -q '^album [0-9]* 3$' "$work/out"
grep -q '^find-comment [0-9]* 1 2$' "$work/out"
# Opening it wrote nothing: the scenes were read, not detected again.
cmp "$work/renamed.scn" "$work/kept.scn"
