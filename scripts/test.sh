#!/usr/bin/env bash
# Runs every test: installs what is missing, builds and tests the native
# programs, runs the unit suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, runs the fuzz programs, makes the release
# (every download, into dist/) and checks each download: the source, the
# Debian package, the ARM and GP2X programs, Windows (the zips and the
# installers) and the web page; then makes the release again from another
# clone and checks that it gives the same bytes; last, the desktop program
# from the Debian package on Debian 13's sdl12-compat.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
cd "$ROOT"

need_packages "${NATIVE_PACKAGES[@]}"

echo "== sources under src/ as C++98"
for f in src/core/*.cpp src/desktop/*.cpp src/handheld/*.cpp; do
  g++ -std=c++98 -pedantic-errors -Wall -Wextra -Werror -fsyntax-only \
    $(sdl-config --cflags) -isystem /usr/include/stb -Isrc/core -Isrc/desktop -Isrc/handheld "$f"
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

# The release, as scripts/release.sh makes it for users; then each download
# is checked as a user gets it.
echo "== the release"
scripts/release.sh

echo "== the GP2X zip (tests/stages/test_gp2x.py)"
need_packages python3-pytest qemu-user gcc gcc-arm-none-eabi binutils-arm-none-eabi unzip util-linux dpkg-dev
/usr/bin/python3 -m pytest -p no:cacheprovider tests/stages/test_gp2x.py -ra

# Then a second release of the same commit from a clone elsewhere, which
# must give the same bytes. The Debian 13 stage comes last, so that its
# outcome never hides the other downloads' checks.
for stage in scripts/test-release.sh scripts/test-deb.sh scripts/test-arm.sh scripts/test-windows.sh \
    scripts/test-msi.sh scripts/test-web.sh scripts/test-reproducible.sh scripts/test-desktop-trixie.sh; do
  if [ -x "$stage" ]; then
    echo "== $stage"
    "$stage"
  fi
done
echo "== all tests passed"
