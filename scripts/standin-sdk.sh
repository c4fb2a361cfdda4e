#!/usr/bin/env bash
# Makes a stand-in for the GP2X SDK in DIR, for building the handheld-sdk
# preset (and the GP2X zip) where the real SDK is not available:
#
#   eval "$(scripts/standin-sdk.sh DIR)"
#   cmake --preset handheld-sdk && cmake --build --preset handheld-sdk
#
# Its compiler is Debian's arm-linux-gnueabi cross compiler (on PATH, so
# the prefix is a bare one), its sysroot DIR/sysroot holds Debian's armel
# C library (static) and the ARM SDL 1.2 of scripts/build-sdl.sh (cached)
# with SDL's licence and source note, and its runtime licences are those of
# Debian's armel C and C++ libraries (the ones
# cmake/toolchains/arm-linux-gnueabi.cmake lists). The export lines for
# CARPET_SDK_PREFIX, CARPET_SDK_SYSROOT and CARPET_SDK_RUNTIME_LICENSES go
# to standard output, progress to standard error; a failure prints no
# export line. DIR/sysroot is made anew each time.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

[ $# -eq 1 ] || { echo "usage: $0 DIR" >&2; exit 2; }
need_packages g++-arm-linux-gnueabi binutils-arm-linux-gnueabi >&2

mkdir -p "$1"
DIR="$(cd "$1" && pwd)"
SDL="$("$ROOT/scripts/build-sdl.sh" arm-linux-gnueabi | tail -n 1)"

SYSROOT="$DIR/sysroot"
rm -rf "$SYSROOT"
mkdir -p "$SYSROOT/usr/lib" "$SYSROOT/usr/include" "$SYSROOT/usr/bin" "$SYSROOT/usr/share/doc"
# The compiler looks for its C library under the sysroot.
ln -s /usr/arm-linux-gnueabi "$SYSROOT/usr/arm-linux-gnueabi"
ln -s /usr/arm-linux-gnueabi/lib/libc.a "$SYSROOT/usr/lib/libc.a"
cp -r "$SDL/include/SDL" "$SYSROOT/usr/include/"
cp "$SDL/lib/libSDL.a" "$SYSROOT/usr/lib/"
cp "$SDL/bin/sdl-config" "$SYSROOT/usr/bin/"
cp -r "$SDL/share/doc/SDL" "$SYSROOT/usr/share/doc/"

# The same C and C++ libraries as the arm-linux preset's: its toolchain
# file's list.
mapfile -t licences < <(sed -n '/^set(CARPET_RUNTIME_LICENSES/,/)/p' \
  "$ROOT/cmake/toolchains/arm-linux-gnueabi.cmake" | grep -o '"[^"]*"' | tr -d '"')
[ ${#licences[@]} -gt 0 ] || { echo "standin-sdk: no runtime licences in arm-linux-gnueabi.cmake" >&2; exit 1; }
for pair in "${licences[@]}"; do
  [ -f "${pair#*=}" ] || { echo "standin-sdk: no ${pair#*=}" >&2; exit 1; }
done
echo "standin-sdk: stand-in GP2X SDK in $DIR (SDL from $SDL)" >&2

printf 'export CARPET_SDK_PREFIX=%q\n' arm-linux-gnueabi-
printf 'export CARPET_SDK_SYSROOT=%q\n' "$SYSROOT"
printf 'export CARPET_SDK_RUNTIME_LICENSES=%q\n' "$(IFS=';'; echo "${licences[*]}")"
