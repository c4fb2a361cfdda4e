#!/usr/bin/env bash
# Builds carpet_desktop (native preset) and runs it.
#
#   scripts/run-desktop.sh [SCREENSHOT.png]
#
# With a display, the program opens its window there and runs until it is
# closed. Without one it runs under a virtual X server (Xvfb) instead: the
# script waits for the first picture, saves a screenshot of the window
# (default build/native/screenshot-desktop.png), prints its path and closes
# the program.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
cd "$ROOT"

need_packages "${NATIVE_PACKAGES[@]}"

cmake --preset native >/dev/null
cmake --build --preset native --target carpet_desktop -j "$JOBS"
PROGRAM="$ROOT/build/native/src/carpet_desktop"

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$PROGRAM"
fi

SHOT="${1:-$ROOT/build/native/screenshot-desktop.png}"
case "$SHOT" in /*) ;; *) SHOT="$PWD/$SHOT" ;; esac
mkdir -p "$(dirname "$SHOT")"
echo "No display${DISPLAY:+ at $DISPLAY}: running carpet_desktop under a virtual X server (Xvfb) instead."

WORK=$(mktemp -d)
XVFB_PID=""
PROG_PID=""
cleanup() {
  if [ -n "$PROG_PID" ] && kill -0 "$PROG_PID" 2>/dev/null; then
    kill -KILL "$PROG_PID" 2>/dev/null || true
  fi
  stop_xvfb
  rm -rf "$WORK"
}
trap cleanup EXIT
die() { echo "run-desktop: $*" >&2; exit 1; }

start_xvfb "$WORK/xvfb.log" || die "could not start Xvfb"

"$PROGRAM" &
PROG_PID=$!

# The window, then its first picture: many colours, and no longer changing.
end=$((SECONDS + 60))
win=""
until [ -n "$win" ]; do
  kill -0 "$PROG_PID" 2>/dev/null || die "carpet_desktop ended before showing its window"
  [ $SECONDS -lt $end ] || die "no window after 60 s"
  sleep 0.1
  win=$(xdotool search --onlyvisible --pid "$PROG_PID" 2>/dev/null | head -n 1) || true
done
prev="$WORK/prev.png"
cur="$WORK/cur.png"
import -window "$win" "png:$prev"
while :; do
  [ $SECONDS -lt $end ] || die "no steady picture after 60 s"
  sleep 0.3
  import -window "$win" "png:$cur"
  diff=$(compare -metric AE "$prev" "$cur" null: 2>&1) || true
  if [ "${diff%% *}" = 0 ] && [ "$(identify -format %k "$cur")" -gt 1 ]; then
    break
  fi
  mv "$cur" "$prev"
done
cp "$cur" "$SHOT"
echo "Screenshot of the first picture: $SHOT"

# SIGTERM reaches SDL as a quit event, like closing the window.
kill -TERM "$PROG_PID"
wait_ended "$PROG_PID" 30 || die "carpet_desktop did not end within 30 s of SIGTERM"
PROG_PID=""
[ "$EXIT_STATUS" = 0 ] || die "carpet_desktop ended with status $EXIT_STATUS"
echo "carpet_desktop closed."
