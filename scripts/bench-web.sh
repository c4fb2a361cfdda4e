#!/usr/bin/env bash
# Frame rate of the web page in headless Chromium beside the native desktop
# frame, measured side by side in one run; also the page's download sizes.
#   scripts/bench-web.sh [SECONDS per row, default 4]
set -euo pipefail
source "$(dirname "$0")/lib.sh"
cd "$ROOT"

"$ROOT/scripts/build-web.sh"
need_packages g++ libsdl1.2-dev libbenchmark-dev chromium xvfb
command -v npm >/dev/null || need_packages npm
(cd tests/web && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)

# The native side: the desktop's frame as a Google Benchmark program, built
# with the native preset's optimisation (RelWithDebInfo).
mkdir -p build/web/bench
g++ -O2 -g -DNDEBUG -std=c++17 -Isrc/core -Isrc/desktop $(sdl-config --cflags) \
  tests/web/bench/native_frame.cpp src/core/*.cpp src/desktop/Desktop.cpp src/desktop/DeskExplore.cpp \
  src/desktop/Fatal.cpp \
  $(sdl-config --libs) -lbenchmark -lpthread -o build/web/bench/native_frame

# An X server of our own for the native window.
CARPET_WEB_BUILD="$ROOT/build/web" scripts/xserver.sh \
  node tests/web/bench.mjs "$ROOT/build/web/bench/native_frame" "${1:-4}"
