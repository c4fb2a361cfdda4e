#!/usr/bin/env bash
# Where a picture's instructions go: valgrind callgrind on carpet_draw_once.
# First the instructions of one picture set against its floor (the same
# draws of rand() and one clear, carpet_draw_once --floor), each counted as
# the difference between PICTURES pictures and none, so start-up drops out;
# instruction counts are stable where wall-clock times on a busy machine are
# not. Then, collecting only inside DrawSierpinskiCarpet, inclusive and
# exclusive counts per picture for the functions that matter (rand, qRand,
# SDL_MapRGB, SDL_FillRect, ...).
#
#   bench/profile.sh [WIDTH HEIGHT BPP COUNT [PICTURES]]   (default 640 480 32 9000 5)
#   BUILD_DIR=build/x bench/profile.sh                     (default build/native)
set -euo pipefail
source "$(dirname "$0")/common.sh"
W="${1:-640}" H="${2:-480}" BPP="${3:-32}" COUNT="${4:-9000}" N="${5:-5}"

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# Instructions of a whole run of carpet_draw_once with the given arguments.
instructions() {
  SDL_VIDEODRIVER=dummy valgrind --tool=callgrind --callgrind-out-file=/dev/null "$DRAW" "$@" 2>&1 |
    awk '/Collected :/ { gsub(",", "", $NF); print $NF }'
}
pic=$(( ($(instructions "$W" "$H" "$BPP" 243 "$COUNT" "$N") - $(instructions "$W" "$H" "$BPP" 243 "$COUNT" 0)) / N ))
flo=$(( ($(instructions --floor "$W" "$H" "$BPP" 243 "$COUNT" "$N") - $(instructions --floor "$W" "$H" "$BPP" 243 "$COUNT" 0)) / N ))
awk -v p="$pic" -v f="$flo" -v m="${W}x${H}x${BPP}" -v c="$COUNT" 'BEGIN {
  printf "%s count %s: picture %d instructions, floor %d, ratio %.3f\n", m, c, p, f, p / f }'

SDL_VIDEODRIVER=dummy valgrind -q --tool=callgrind --callgrind-out-file="$tmp/cg" \
  --toggle-collect='DrawSierpinskiCarpet*' \
  "$DRAW" "$W" "$H" "$BPP" 243 "$COUNT" "$N" >/dev/null

echo "instructions per picture inside DrawSierpinskiCarpet, ${W}x${H}x${BPP}, side 243, count $COUNT ($N pictures):"
for mode in yes no; do
  [ "$mode" = yes ] && echo "-- inclusive" || echo "-- exclusive"
  callgrind_annotate --auto=no --threshold=100 --inclusive="$mode" "$tmp/cg" 2>/dev/null |
    awk -v n="$N" '
      /PROGRAM TOTALS/ { c = $1; gsub(",", "", c); total = c; next }
      match($0, /^ *[0-9,]+ +\([ 0-9.]+%\) +/) {
        c = $1; gsub(",", "", c)
        name = substr($0, RLENGTH + 1); sub(/ \[.*$/, "", name); sub(/^[^:]*:/, "", name)
        if (name ~ /^(rand|random|random_r|qRand|RandomColor|SDL_MapRGB|SDL_FillRect|SDL_LockSurface|SDL_UnlockSurface|SDL_Flip|SDL_Delay|square::Draw|ListAppend|DrawSierpinskiCarpet)([ (]|$)/ && !seen[name]++)
          printf "  %12d  %5.1f%%  %s\n", c / n, 100 * c / total, name
      }'
done
