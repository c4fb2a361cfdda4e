#!/usr/bin/env bash
# Builds zlib and libpng for a cross target, static, from Debian's source
# packages zlib and libpng1.6 (the .dsc and the files it names, at the
# versions and SHA-256 packaging/sources.lock pins, taken by
# scripts/fetch-source.sh and unpacked with dpkg-source, which applies
# Debian's patches), and installs them into PREFIX beside SDL.
#
#   scripts/build-png.sh TRIPLE PREFIX
#
# TRIPLE is one of i686-w64-mingw32, x86_64-w64-mingw32, arm-linux-gnueabi;
# scripts/build-sdl.sh runs it with the prefix it made, so one prefix holds
# everything a static build links (cmake/CarpetSDLPrefix.cmake finds
# PNG::PNG and ZLIB::ZLIB there). It installs include/{zlib.h,png.h,...},
# lib/libz.a, lib/libpng16.a and lib/libpng.a, and in share/doc/zlib and
# share/doc/libpng each library's licence (COPYING) and which source it was
# built from (SOURCE). Progress goes to stderr.
#
# A build is reused while PREFIX/.carpet-png-stamp records the same
# versions, configuration and compiler; CARPET_SDL_REBUILD=1 builds again.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

usage() { echo "usage: $0 i686-w64-mingw32|x86_64-w64-mingw32|arm-linux-gnueabi PREFIX" >&2; exit 2; }
[ $# -eq 2 ] || usage
TRIPLE="$1"
PREFIX="$2"
say() { echo "build-png: $*" >&2; }
die() { echo "build-png: error: $*" >&2; exit 1; }

case "$TRIPLE" in
  i686-w64-mingw32|x86_64-w64-mingw32) PNG_CONFIG=() ;;
  # Debian armel's baseline (ARMv5TE) has no NEON.
  arm-linux-gnueabi) PNG_CONFIG=(--disable-arm-neon) ;;
  *) usage ;;
esac
command -v "$TRIPLE-gcc" >/dev/null || die "no $TRIPLE-gcc (scripts/build-sdl.sh $TRIPLE installs it)"
mkdir -p "$PREFIX"
need_packages dpkg-dev make xz-utils bzip2 util-linux

CACHE="${CARPET_SDL_CACHE:-$HOME/.cache/carpet-sdl}"
ZLIB_VERSION="$(pinned_version zlib)"
PNG_VERSION="$(pinned_version libpng1.6)"
[ -n "$ZLIB_VERSION" ] || die "packaging/sources.lock pins no zlib"
[ -n "$PNG_VERSION" ] || die "packaging/sources.lock pins no libpng1.6"

# Each package's source is unpacked with Debian's patches into the cache,
# once per version, and shared by every target. Both packages' files are
# checked against the lock first (on every run, as SDL's are), so a file
# that is not the pinned one stops the build before anything is unpacked.
# fetch PACKAGE FD: locks PACKAGE's cache folder on FD and fetches its files.
fetch() {
  local pkg=$1 fd=$2 top
  top="$CACHE/$pkg/$(pinned_version "$pkg")"
  mkdir -p "$top"
  eval "exec $fd>\"\$top/.src.lock\""
  flock "$fd"
  rm -rf "$top/fetch"
  "$ROOT/scripts/fetch-source.sh" "$pkg" "$top/fetch"
}
# unpack PACKAGE: the fetched files unpacked (unless done before); prints
# the source folder.
unpack() {
  local pkg=$1 version dsc top src dir
  version="$(pinned_version "$pkg")"
  dsc="$(pinned_files "$pkg" | awk '$2 ~ /\.dsc$/ { print $2 }')"
  [ -n "$dsc" ] || die "packaging/sources.lock pins no .dsc of $pkg"
  top="$CACHE/$pkg/$version"
  src="$top/src"
  if [ ! -f "$src/.carpet-ready" ]; then
    say "unpacking $pkg $version with Debian's patches (dpkg-source -x $dsc)"
    rm -rf "$src"
    dir="$top/fetch/unpacked"
    unpack_dsc "$top/fetch" "$dsc" "$dir" || die "dpkg-source -x $dsc failed; full log: $top/fetch/unpack.log"
    mv "$dir" "$src"
    touch "$src/.carpet-ready"
  fi
  rm -rf "$top/fetch"
  echo "$src"
}
fetch zlib 6
fetch libpng1.6 7
ZLIB_SRC="$(unpack zlib)"
PNG_SRC="$(unpack libpng1.6)"
flock -u 6
flock -u 7
[ -f "$ZLIB_SRC/zlib.h" ] || die "no zlib.h in $ZLIB_SRC"
[ -f "$PNG_SRC/png.h" ] || die "no png.h in $PNG_SRC"

# Source paths are mapped away, as for SDL, so the libraries do not depend
# on where the cache is.
CFLAGS_ALL="-g -O2 -ffile-prefix-map=$CACHE/="
PNG_CONFIG=(--host="$TRIPLE" --prefix="$PREFIX" --disable-shared --enable-static "${PNG_CONFIG[@]}")
STAMP_TEXT="zlib $ZLIB_VERSION; libpng1.6 $PNG_VERSION; configure ${PNG_CONFIG[*]}; $CFLAGS_ALL; $("$TRIPLE-gcc" -dumpfullversion -dumpversion 2>/dev/null)"
STAMP="$PREFIX/.carpet-png-stamp"

exec 9>"$PREFIX/.png.lock"
flock 9
if [ -z "${CARPET_SDL_REBUILD:-}" ] && [ -f "$STAMP" ] && [ "$(cat "$STAMP")" = "$STAMP_TEXT" ]; then
  say "reusing zlib and libpng in $PREFIX"
else
  say "building zlib $ZLIB_VERSION and libpng $PNG_VERSION for $TRIPLE"
  start=$(date +%s)
  BUILD="$(mktemp -d "$CACHE/build-png-$TRIPLE.XXXXXX")"
  log="$BUILD/build.log"
  # zlib: its own configure script, static only, in a copy of the source
  # (it builds in place). CHOST names the cross tools.
  cp -a "$ZLIB_SRC" "$BUILD/zlib"
  if ! (cd "$BUILD/zlib" && CHOST="$TRIPLE" CFLAGS="$CFLAGS_ALL" ./configure --static --prefix="$PREFIX" \
      && make -j "$JOBS" libz.a && make install) >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    die "zlib build for $TRIPLE failed; full log: $log"
  fi
  [ -f "$PREFIX/lib/libz.a" ] && [ -f "$PREFIX/include/zlib.h" ] || die "the zlib build installed no lib/libz.a and include/zlib.h"
  # libpng: static only, against that zlib; the library, its headers and
  # pkg-config file (not its tools and test programs).
  mkdir -p "$BUILD/png"
  if ! (cd "$BUILD/png" && "$PNG_SRC/configure" "${PNG_CONFIG[@]}" CFLAGS="$CFLAGS_ALL" \
      CPPFLAGS="-I$PREFIX/include" LDFLAGS="-L$PREFIX/lib" \
      && make -j "$JOBS" libpng16.la \
      && make install-libLTLIBRARIES install-pkgincludeHEADERS install-nodist_pkgincludeHEADERS \
           install-pkgconfigDATA install-header-links install-library-links) >>"$log" 2>&1; then
    tail -n 40 "$log" >&2
    die "libpng build for $TRIPLE failed; full log: $log"
  fi
  for f in lib/libpng16.a lib/libpng.a include/png.h include/pngconf.h include/pnglibconf.h; do
    [ -e "$PREFIX/$f" ] || die "the libpng build installed no $PREFIX/$f"
  done
  printf '%s\n' "$STAMP_TEXT" >"$STAMP"
  rm -rf "$BUILD"
  say "built zlib and libpng into $PREFIX in $(( $(date +%s) - start )) s"
fi

# What a program that links them in ships beside it: each licence, and
# which source it was built from (written on every run, as SDL's are).
mkdir -p "$PREFIX/share/doc/zlib" "$PREFIX/share/doc/libpng"
cp "$PNG_SRC/LICENSE" "$PREFIX/share/doc/libpng/COPYING"
# zlib's licence is the notice at the head of zlib.h (its README quotes it).
awk 'NR == 1 && /^\/\*/ { on = 1 } on { print } on && /\*\// { exit }' "$ZLIB_SRC/zlib.h" \
  | sed -e 's|^/\* *||' -e 's|^ *\*/ *$||' -e 's|^  ||' >"$PREFIX/share/doc/zlib/COPYING"
grep -q "Jean-loup Gailly" "$PREFIX/share/doc/zlib/COPYING" || die "no licence notice at the head of $ZLIB_SRC/zlib.h"
{ printf '%s\n' "Debian's source package zlib, version $ZLIB_VERSION (unpacked with its patches)," \
    "built for $TRIPLE as a static library with its configure script: --static"
  sources_note zlib; } >"$PREFIX/share/doc/zlib/SOURCE"
{ printf '%s\n' "Debian's source package libpng1.6, version $PNG_VERSION (unpacked with its patches)," \
    "built for $TRIPLE with: configure ${PNG_CONFIG[*]/--prefix=*/}" | sed 's/  */ /g'
  sources_note libpng1.6; } >"$PREFIX/share/doc/libpng/SOURCE"
flock -u 9
