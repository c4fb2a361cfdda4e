#!/usr/bin/env bash
# Runs every test: installs what is missing, builds and tests the native
# programs, runs the unit suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, runs the fuzz programs, then the cross-built
# targets and the web page.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
cd "$ROOT"

need_packages "${NATIVE_PACKAGES[@]}"

echo "== sources under src/ as C++98"
for f in src/core/*.cpp src/desktop/*.cpp src/handheld/*.cpp; do
  g++ -std=c++98 -pedantic-errors -Wall -Wextra -Werror -fsyntax-only \
    $(sdl-config --cflags) -Isrc/core -Isrc/desktop -Isrc/handheld "$f"
done

echo "== native build and tests"
cmake --preset native >/dev/null
cmake --build --preset native -j "$JOBS"
ctest --preset native

echo "== unit tests under AddressSanitizer + UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$JOBS"
ctest --preset asan

echo "== fuzzing (libFuzzer, 60 s per program)"
scripts/test-fuzz.sh 60

for stage in scripts/test-arm.sh scripts/test-windows.sh scripts/test-web.sh; do
  if [ -x "$stage" ]; then
    echo "== $stage"
    "$stage"
  fi
done
echo "== all tests passed"
