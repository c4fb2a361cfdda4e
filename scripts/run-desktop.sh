#!/usr/bin/env bash
# Builds carpet_desktop (native preset) and runs it.
#
#   scripts/run-desktop.sh [SCREENSHOT.png]
#
# Run it as yourself: it calls sudo for apt-get alone, to install what it
# uses when something is missing (lib.sh's RUN_PACKAGES); the build is
# yours. As root it needs no sudo.
#
# With a display, the program opens its window there and runs until it is
# closed. Without one it runs under a virtual X server (Xvfb) instead: the
# script waits for the first picture, saves a screenshot of the window
# (default build/native/screenshot-desktop.png), prints its path and closes
# the program.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
cd "$ROOT"

PROGRAM="$ROOT/build/native/src/carpet_desktop"
SHOT="${CARPET_RUN_DESKTOP_SHOT:-}"

if [ -z "$SHOT" ]; then
  # Under sudo the build would be root's, and sudo's reset environment has
  # no DISPLAY: the window would quietly become a screenshot.
  if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    echo "run-desktop: run it as $SUDO_USER, without sudo: it calls sudo itself, for apt-get only" >&2
    exit 1
  fi
  need_packages "${RUN_PACKAGES[@]}"
  # A first configure leaves out the tests and benchmarks (their libraries
  # are the test tier's); the native preset turns them on again, and a
  # build folder configured before is kept as it is.
  if [ ! -f build/native/CMakeCache.txt ]; then
    cmake --preset native -DCARPET_TESTS=OFF -DCARPET_BENCH=OFF >/dev/null
  fi
  cmake --build --preset native --target carpet_desktop -j "$JOBS"
  if [ -n "${DISPLAY:-}" ] && xdotool getdisplaygeometry >/dev/null 2>&1; then
    exec "$PROGRAM"
  fi
  SHOT="${1:-$ROOT/build/native/screenshot-desktop.png}"
  case "$SHOT" in /*) ;; *) SHOT="$PWD/$SHOT" ;; esac
  mkdir -p "$(dirname "$SHOT")"
  echo "No display${DISPLAY:+ at $DISPLAY}: running carpet_desktop under a virtual X server (Xvfb) instead."
  # This script again, on an X server of its own, to take the screenshot.
  CARPET_RUN_DESKTOP_SHOT="$SHOT" exec "$ROOT/scripts/xserver.sh" "$0"
fi

# On the virtual X server.
WORK=$(mktemp -d)
PROG_PID=""
cleanup() {
  if [ -n "$PROG_PID" ] && kill -0 "$PROG_PID" 2>/dev/null; then
    kill -KILL "$PROG_PID" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT
die() { echo "run-desktop: $*" >&2; exit 1; }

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

# SIGTERM reaches SDL as a quit event, like closing the window; a program
# still there 30 s later is killed.
kill -TERM "$PROG_PID"
(sleep 30; kill -KILL "$PROG_PID" 2>/dev/null) &
watchdog=$!
status=0
wait "$PROG_PID" || status=$?
PROG_PID=""
kill "$watchdog" 2>/dev/null || true
[ "$status" != 137 ] || die "carpet_desktop did not end within 30 s of SIGTERM"
[ "$status" = 0 ] || die "carpet_desktop ended with status $status"
echo "carpet_desktop closed."
