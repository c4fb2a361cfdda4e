#!/usr/bin/env bash
# Soak: carpet_handheld holding the stick right for FRAMES frames on SDL's
# dummy drivers (inputs fed by the preloaded tests/tools/sdl_spy.cpp). Its
# peak resident size (VmHWM) after EARLY frames and after FRAMES frames may
# differ by at most SLACK KiB: nothing grows per frame, per pool refill or
# per reseed. Prints the peak at a few points on the way, the time taken,
# and the verdict (status 1 when it grew more).
#
#   bench/soak.sh [FRAMES [EARLY [SLACK]]]   (default 20000 1000 64)
#   BUILD_DIR=build/x bench/soak.sh          (default build/native)
set -euo pipefail
source "$(dirname "$0")/common.sh"
FRAMES=${1:-20000}
EARLY=${2:-1000}
SLACK=${3:-64}

# At exit the program starts the menu program, if this machine has one.
[ ! -e /usr/gp2x/gp2xmenu ] || { echo "soak: this machine has a /usr/gp2x/gp2xmenu; not running" >&2; exit 1; }
cmake --build "$BUILD" --target carpet_handheld sdl_spy -j "$JOBS" >/dev/null

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

points=$(printf '%s\n' 1 "$EARLY" $((FRAMES / 4)) $((FRAMES / 2)) $((3 * FRAMES / 4)) "$FRAMES" | sort -n -u)
events="0:buttondown:6 $(for f in $points; do printf '%s:hwm ' "$f"; done)${FRAMES}:quit"
start=$(date +%s%N)
env LD_PRELOAD="$BUILD/tests/libsdl_spy.so" SPY_EVENTS="$events" SPY_HWM_LOG="$tmp/hwm" \
  SPY_FRAME_LOG="$tmp/frames" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  "$BUILD/src/carpet_handheld"
ms=$(( ($(date +%s%N) - start) / 1000000 ))
[ "$(cat "$tmp/frames")" = $((FRAMES + 1)) ] || { echo "soak: ended after $(cat "$tmp/frames") frames" >&2; exit 1; }

printf '%8s %12s\n' frame "peak KiB"
awk '{ printf "%8s %12s\n", $1, $2 }' "$tmp/hwm"
early=$(awk -v f="$EARLY" '$1 == f { print $2 }' "$tmp/hwm")
late=$(awk -v f="$FRAMES" '$1 == f { print $2 }' "$tmp/hwm")
printf '%s frames holding the stick right in %.1f s (%.2f ms per frame)\n' "$FRAMES" \
  "$(awk -v m="$ms" 'BEGIN { print m / 1000 }')" "$(awk -v m="$ms" -v f="$FRAMES" 'BEGIN { print m / f }')"
echo "peak after $FRAMES frames - peak after $EARLY frames: $((late - early)) KiB (allowed: $SLACK KiB)"
[ $((late - early)) -le "$SLACK" ] || { echo "soak: FAIL: the peak grew by more than $SLACK KiB" >&2; exit 1; }
echo "soak: ok"
