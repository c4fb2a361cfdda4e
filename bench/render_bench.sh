#!/usr/bin/env bash
# carpet_render's speed, measured side by side in one run (a benchmark, not
# a timed test): each line is a ratio with the bound it is held to.
#
#   1. PNG against the same picture as PPM piped through gzip -1 (<= 1)
#   2. 4x the pixels against 1x (<= 4.4)
#   3. two threads against one (<= 0.6)
#   4. a film to .mp4 against ffmpeg alone encoding the same frames (<= 1.15)
#   5. peak memory (/usr/bin/time -v) at 42,520 x 30,324 and at 10 Mpx
#      (<= 64 MB)
#
#   bench/render_bench.sh [--quick]       (--quick: smaller sizes, no 1 Gpx)
#   BUILD_DIR=build/x bench/render_bench.sh (default build/native)
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
cd "$ROOT"
BUILD="${BUILD_DIR:-build/native}"
[ -f "$BUILD/CMakeCache.txt" ] || cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" --target carpet_render -j 2 >/dev/null
R="$BUILD/src/render/carpet_render"
quick=0
[ "${1:-}" = "--quick" ] && quick=1

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
# A place with squares of every size, some way in (about a point of the
# carpet's dust, as the tests' views are).
VIEW="e1,81,2000,0.222200001120011021,0.11221201000210002"

# Seconds COMMAND... takes, the best of three runs.
best() {
  local b="" t
  for _ in 1 2 3; do
    /usr/bin/time -f %e -o "$tmp/time" "$@" >/dev/null 2>&1
    t="$(tail -1 "$tmp/time")"
    if [ -z "$b" ] || awk "BEGIN { exit !($t < $b) }"; then b="$t"; fi
  done
  echo "$b"
}
ratio() { awk "BEGIN { printf \"%.2f\", $1 / $2 }"; }
line() { printf '%-58s %8s  (bound %s)\n' "$1" "$2" "$3"; }

if [ "$quick" = 1 ]; then big=4000x3000; small=2000x1500; else big=8000x6000; small=4000x3000; fi

echo "carpet_render $("$R" --version | cut -d' ' -f2), $(nproc) cores, $(date -u +%Y-%m-%dT%H:%MZ)"
png="$(best "$R" "$VIEW" -q -s "$big" -o "$tmp/p.png")"
gz="$(best sh -c "'$R' '$VIEW' -q -s $big -o - | gzip -1 > '$tmp/p.ppm.gz'")"
line "PNG / (PPM | gzip -1), $big: $png s / $gz s" "$(ratio "$png" "$gz")" "<= 1"

one="$(best "$R" "$VIEW" -q -s "$small" -o "$tmp/s.png")"
four="$(best "$R" "$VIEW" -q -s "$big" -o "$tmp/b.png")"
line "4x pixels, $big / $small: $four s / $one s" "$(ratio "$four" "$one")" "<= 4.4"

j1="$(best "$R" "$VIEW" -q -j 1 -s "$big" -o "$tmp/j1.png")"
j2="$(best "$R" "$VIEW" -q -j 2 -s "$big" -o "$tmp/j2.png")"
line "two threads / one, PNG $big: $j2 s / $j1 s" "$(ratio "$j2" "$j1")" "<= 0.6"
j1="$(best "$R" "$VIEW" -q -j 1 -s "$big" -o "$tmp/j1.ppm")"
j2="$(best "$R" "$VIEW" -q -j 2 -s "$big" -o "$tmp/j2.ppm")"
line "two threads / one, PPM $big: $j2 s / $j1 s" "$(ratio "$j2" "$j1")" "<= 0.6"

if command -v ffmpeg >/dev/null; then
  START="e1,81,0,0.111111,0.111111"
  args=(-q -s 1280x720 --seconds 10 --fps 30)
  film="$(best "$R" "$START" --zoom-to "$VIEW" "${args[@]}" -o "$tmp/f.mp4")"
  # The same frames, raw, for ffmpeg alone.
  "$R" "$START" --zoom-to "$VIEW" "${args[@]}" -o "$tmp/f.mkv"
  ffmpeg -v error -i "$tmp/f.mkv" -f rawvideo -pix_fmt rgb24 "$tmp/f.rgb"
  alone="$(best ffmpeg -hide_banner -nostats -loglevel error -y -f rawvideo -pix_fmt rgb24 -s 1280x720 -r 30 \
    -i "$tmp/f.rgb" -an -f mp4 -c:v libx264 -pix_fmt yuv420p -preset medium -crf 18 -movflags +faststart \
    "$tmp/alone.mp4")"
  line "film .mp4 / ffmpeg alone, 300 frames 1280x720: $film s / $alone s" "$(ratio "$film" "$alone")" "<= 1.15"
  rm -f "$tmp/f.rgb"
fi

# Peak resident memory, in MB.
peak() {
  /usr/bin/time -f %M -o "$tmp/time" "$R" "$VIEW" -q -s "$1" -o "$2" >/dev/null 2>&1
  awk '{ printf "%.1f", $1 / 1024 }' "$tmp/time"
}
line "peak memory, 10 Mpx (3651x2738) PNG, MB" "$(peak 3651x2738 "$tmp/m.png")" "<= 64"
if [ "$quick" = 0 ]; then
  line "peak memory, 1.29 Gpx (42520x30324) PNG, MB" "$(peak 42520x30324 "$tmp/m.png")" "<= 64"
  rm -f "$tmp/m.png"
fi
