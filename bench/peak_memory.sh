#!/usr/bin/env bash
# Peak heap of one picture (valgrind massif on carpet_draw_once, 640x480x32,
# side 243), for a few counts, set against what a list of every square drawn
# would need. The program's baseline (SDL and its surface) is the count-0 run.
# Then explore pictures of count 9000 at depths 0, 10 and 40 (zooms of 3^d).
#
#   bench/peak_memory.sh [COUNT...]        (default: 9000 100000)
#   BUILD_DIR=build/x bench/peak_memory.sh (default build/native)
set -euo pipefail
source "$(dirname "$0")/common.sh"
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(9000 100000)

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# Largest heap (requested bytes plus the allocator's own) over all snapshots.
# peak COUNT [carpet_draw_once options...]
peak() {
  local count="$1" out="$tmp/massif.$*"
  shift
  SDL_VIDEODRIVER=dummy valgrind -q --tool=massif --massif-out-file="${out// /_}" \
    "$DRAW" "$@" 640 480 32 243 "$count" >/dev/null
  awk -F= '/^mem_heap_B=/ {b=$2} /^mem_heap_extra_B=/ {t=b+$2; if (t>m) m=t} END {print m+0}' \
    "${out// /_}"
}

entry="$("$DRAW" --square-bytes)"
base="$(peak 0)"
printf 'one list entry: %s bytes; baseline peak (count 0): %s bytes\n' "$entry" "$base"
printf '%8s %12s %12s %14s %16s %16s\n' count peak_bytes above_base "count entries" "8*count entries" "1+8*count entries"
for c in "${counts[@]}"; do
  p="$(peak "$c")"
  printf '%8s %12s %12s %14s %16s %16s\n' "$c" "$p" "$((p - base))" \
    "$((c * entry))" "$((8 * c * entry))" "$(((1 + 8 * c) * entry))"
done

printf '\nexplore pictures, count 9000 (list entries of the same size as a square):\n'
printf '%8s %12s %12s\n' depth peak_bytes above_base
for d in 0 10 40; do
  p="$(peak 9000 --explore "$d")"
  printf '%8s %12s %12s\n' "$d" "$p" "$((p - base))"
done
