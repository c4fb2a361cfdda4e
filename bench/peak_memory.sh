#!/usr/bin/env bash
# Peak heap of one picture (valgrind massif on carpet_draw_once, 640x480x32,
# side 243), for a few counts, set against what a list of every square drawn
# would need. The program's baseline (SDL and its surface) is the count-0 run.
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
peak() {
  SDL_VIDEODRIVER=dummy valgrind -q --tool=massif --massif-out-file="$tmp/massif.$1" \
    "$DRAW" 640 480 32 243 "$1" >/dev/null
  awk -F= '/^mem_heap_B=/ {b=$2} /^mem_heap_extra_B=/ {t=b+$2; if (t>m) m=t} END {print m+0}' \
    "$tmp/massif.$1"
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
