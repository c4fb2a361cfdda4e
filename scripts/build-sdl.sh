#!/usr/bin/env bash
# Builds SDL 1.2 for a cross target from Debian's source package libsdl1.2
# (the .dsc and the files it names, at the version and SHA-256
# packaging/sources.lock pins, taken by scripts/fetch-source.sh from
# $CARPET_SOURCES_DIR, the cache or Debian's archive, and unpacked with
# dpkg-source, which applies Debian's patches) and installs it into a cache
# folder outside the source tree that later builds reuse.
#
#   scripts/build-sdl.sh TRIPLE
#
# TRIPLE is one of i686-w64-mingw32, x86_64-w64-mingw32, arm-linux-gnueabi,
# or gp2x. The last line printed on standard output is the install prefix
# (with include/SDL, lib/libSDL.a and bin/sdl-config; for every TRIPLE but
# gp2x also zlib and libpng, from scripts/build-png.sh); progress goes to
# stderr.
#
# gp2x is the GP2X handheld (cmake/toolchains/gp2x.cmake): Debian's
# gcc-arm-none-eabi, for ARMv4T and the old ARM ABI, on dietlibc (built
# first by scripts/build-gp2x-libc.sh and copied into the prefix as libc/).
# Its SDL has two drivers of our own, kept in packaging/gp2x/sdl and added
# to a copy of the source: the framebuffer /dev/fb0 as the video driver and
# the buttons of /dev/GPIO as joystick 0.
#
# Cache: ${CARPET_SDL_CACHE:-$HOME/.cache/carpet-sdl}/<version>/<triple>.
# A prefix is reused when its stamp records the same configure line (for
# gp2x also the same drivers and C library); delete the folder (or set
# CARPET_SDL_REBUILD=1) to build it again.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

usage() { echo "usage: $0 i686-w64-mingw32|x86_64-w64-mingw32|arm-linux-gnueabi|gp2x" >&2; exit 2; }
[ $# -eq 1 ] || usage
TRIPLE="$1"
say() { echo "build-sdl: $*" >&2; }
die() { echo "build-sdl: error: $*" >&2; exit 1; }


# Everything the build runs, per target. The Windows builds are static (the
# program links SDL in and ships without a DLL) with libSDLmain.a, the entry
# shim, and without SDL's redirection of stdout and stderr into files beside
# the program. The ARM build is static only and keeps just
# the drivers a framebuffer handheld uses: fbcon video, OSS audio, the Linux
# joystick and the dummy drivers; no dlopen, so the program links statically
# without glibc's warnings about dynamic loading. The GP2X build has only
# its own video and joystick drivers, the dummy video and audio drivers,
# and no threads (the program has one, and Linux 2.4's threads are not
# what SDL's code expects); nothing that needs a console or /dev/dsp.
COMMON_CONFIG=(--disable-rpath --disable-nasm)
# The desktop video and sound drivers neither ARM build has.
UNUSED_DRIVERS=(
  --disable-video-x11 --disable-dga --disable-video-dga --disable-video-directfb
  --disable-video-opengl --disable-video-svga --disable-video-ggi --disable-video-aalib
  --disable-video-caca --disable-video-ps2gs --disable-video-ps3 --disable-video-wscons
  --disable-video-vgl --disable-video-photon --disable-video-nanox --disable-video-qtopia
  --disable-video-picogui --disable-video-xbios --disable-video-gem
  --disable-alsa --disable-esd --disable-pulseaudio --disable-arts --disable-nas)
HOST="$TRIPLE"
CC_NAME="$TRIPLE-gcc"
case "$TRIPLE" in
  i686-w64-mingw32)
    COMPILER_PACKAGES=(gcc-mingw-w64-i686)
    TARGET_CONFIG=(--disable-shared --enable-static --disable-stdio-redirect)
    EXPECT_FILES=(lib/libSDL.a lib/libSDLmain.a) ;;
  x86_64-w64-mingw32)
    COMPILER_PACKAGES=(gcc-mingw-w64-x86-64)
    TARGET_CONFIG=(--disable-shared --enable-static --disable-stdio-redirect)
    EXPECT_FILES=(lib/libSDL.a lib/libSDLmain.a) ;;
  arm-linux-gnueabi)
    COMPILER_PACKAGES=(gcc-arm-linux-gnueabi)
    TARGET_CONFIG=(--disable-shared --enable-static
      --enable-video-fbcon --enable-video-dummy --enable-oss --enable-dummyaudio
      --enable-joystick --enable-input-events
      "${UNUSED_DRIVERS[@]}"
      --disable-diskaudio --disable-input-tslib --disable-pth
      --disable-loadso --disable-sdl-dlopen --disable-osmesa-shared)
    EXPECT_FILES=(lib/libSDL.a lib/libSDLmain.a) ;;
  gp2x)
    COMPILER_PACKAGES=(gcc-arm-none-eabi binutils-arm-none-eabi)
    # configure knows the compiler as a Linux one by this name.
    HOST=arm-linux
    CC_NAME=arm-none-eabi-gcc
    TARGET_CONFIG=(--disable-shared --enable-static --enable-gp2x --disable-threads
      --enable-video-dummy --enable-dummyaudio --enable-joystick --disable-cdrom
      --disable-video-fbcon --disable-oss --disable-input-events
      "${UNUSED_DRIVERS[@]}"
      --disable-diskaudio --disable-input-tslib --disable-pth --disable-clock_gettime
      --disable-loadso --disable-sdl-dlopen --disable-osmesa-shared)
    EXPECT_FILES=(lib/libSDL.a lib/libSDLmain.a) ;;
  *) usage ;;
esac

need_packages dpkg-dev make autoconf automake libtool xz-utils patch "${COMPILER_PACKAGES[@]}"
command -v "$CC_NAME" >/dev/null || die "no $CC_NAME after installing ${COMPILER_PACKAGES[*]}"

# The pinned version, and its files (the .dsc first).
VERSION="$(pinned_version libsdl1.2)"
[ -n "$VERSION" ] || die "packaging/sources.lock pins no libsdl1.2"
UPSTREAM="${VERSION#*:}"; UPSTREAM="${UPSTREAM%-*}"
if ! dpkg --compare-versions "$UPSTREAM" ge 1.2.15 || ! dpkg --compare-versions "$UPSTREAM" lt 1.3~; then
  die "packaging/sources.lock pins libsdl1.2 $VERSION, which is not SDL 1.2 at 1.2.15 or later"
fi
mapfile -t SOURCE_FILES < <(pinned_files libsdl1.2 | awk '{ print ($2 ~ /\.dsc$/ ? 0 : 1), $2, $3 }' | sort -s -k1,1n | cut -d' ' -f2-)
DSC="$(awk 'NR == 1 { print $1 }' <<<"${SOURCE_FILES[0]}")"
case "$DSC" in *.dsc) ;; *) die "packaging/sources.lock pins no .dsc of libsdl1.2" ;; esac

CACHE="${CARPET_SDL_CACHE:-$HOME/.cache/carpet-sdl}"
TOP="$CACHE/$VERSION"
SRC="$TOP/src"
BUILD="$TOP/build-$TRIPLE"
PREFIX="$TOP/$TRIPLE"
mkdir -p "$TOP"
need_packages util-linux   # flock: two builds may share the cache at once

# Unpacked, patched and re-bootstrapped source, shared by every target. The
# bootstrap is the one the distribution's package build does, so the
# configure script carries the patches made to configure.in. The files are
# checked against the lock on every run (a cached build is of the pinned
# source only if that source is still the one pinned).
exec 8>"$TOP/.src.lock"
flock 8
rm -rf "$TOP/fetch"
"$ROOT/scripts/fetch-source.sh" libsdl1.2 "$TOP/fetch"
if [ ! -f "$SRC/.carpet-ready" ]; then
  say "unpacking libsdl1.2 $VERSION with Debian's patches (dpkg-source -x $DSC)"
  rm -rf "$SRC"
  dir="$TOP/fetch/libsdl1.2-$UPSTREAM"
  unpack_dsc "$TOP/fetch" "$DSC" "$dir" || die "dpkg-source -x $DSC failed; full log: $TOP/fetch/unpack.log"
  [ -f "$dir/configure.in" ] || die "no configure.in in the unpacked $dir"
  say "regenerating the configure script as the package build does"
  if ! (cd "$dir" && AUTOHEADER=true ACLOCAL="aclocal --force --install -I /usr/share/aclocal/ -I acinclude" \
      LIBTOOLIZE="libtoolize -fi" autoreconf -f -i) >"$TOP/autoreconf.log" 2>&1; then
    tail -n 20 "$TOP/autoreconf.log" >&2
    die "autoreconf failed; full log: $TOP/autoreconf.log"
  fi
  mv "$dir" "$SRC"
  rm -f "$TOP/autoreconf.log"
  touch "$SRC/.carpet-ready"
fi
rm -rf "$TOP/fetch"
flock -u 8

# Source paths are mapped away so the libraries come out the same whatever
# the cache folder is (they would otherwise reach assert messages and debug
# information).
CONFIG=(--host="$HOST" --prefix="$PREFIX" "${COMMON_CONFIG[@]}" "${TARGET_CONFIG[@]}"
  CFLAGS="-g -O2 -ffile-prefix-map=$TOP/=")
STAMP_TEXT="libsdl1.2 $VERSION; configure ${CONFIG[*]}; $("$CC_NAME" -dumpfullversion -dumpversion 2>/dev/null)"

# The GP2X: the C library first, then a copy of the source with the GP2X
# drivers added and the configure script made again. The compiler is told
# to use dietlibc's headers, start code and libraries (as
# cmake/toolchains/gp2x.cmake does for the program; see there why
# --no-warn-mismatch and --wrap=main).
if [ "$TRIPLE" = gp2x ]; then
  LIBC="$("$ROOT/scripts/build-gp2x-libc.sh" | tail -n 1)"
  [ -f "$LIBC/lib/libc.a" ] || die "scripts/build-gp2x-libc.sh gave no C library"
  CPU_FLAGS="$(sed -n 's/^set(CARPET_GP2X_CPU_FLAGS "\(.*\)")$/\1/p' "$ROOT/cmake/toolchains/gp2x.cmake")"
  [ -n "$CPU_FLAGS" ] || die "no CARPET_GP2X_CPU_FLAGS line in cmake/toolchains/gp2x.cmake"
  # shellcheck disable=SC2086
  LIBGCC="$(arm-none-eabi-gcc $CPU_FLAGS -print-libgcc-file-name)"
  DRIVERS="$ROOT/packaging/gp2x/sdl"
  DRIVERS_HASH="$(cd "$DRIVERS" && find . -type f | LC_ALL=C sort | xargs sha256sum | sha256sum | cut -c1-16)"
  CONFIG=(--host="$HOST" --prefix="$PREFIX" "${COMMON_CONFIG[@]}" "${TARGET_CONFIG[@]}"
    CC="arm-none-eabi-gcc $CPU_FLAGS"
    CFLAGS="-g -O2 -ffile-prefix-map=$TOP/= -nostdinc -isystem $LIBC/include"
    LDFLAGS="-static -nostdlib -Wl,--no-warn-mismatch -Wl,--wrap=main -L$LIBC/lib $LIBC/lib/start.o"
    LIBS="-Wl,--start-group $LIBC/lib/libcarpet-rt.a $LIBC/lib/libc.a $LIBC/lib/libm.a $LIBGCC -Wl,--end-group")
  STAMP_TEXT="$STAMP_TEXT; drivers $DRIVERS_HASH; C library $(cat "$LIBC/.carpet-stamp")"
  GP2X_SRC="$TOP/src-gp2x"
  exec 8>"$TOP/.src-gp2x.lock"
  flock 8
  if [ ! -f "$GP2X_SRC/.carpet-ready" ] || [ "$(cat "$GP2X_SRC/.carpet-ready")" != "$DRIVERS_HASH" ]; then
    say "adding the GP2X drivers to a copy of the source"
    rm -rf "$GP2X_SRC"
    cp -a "$SRC" "$GP2X_SRC"
    rm -f "$GP2X_SRC/.carpet-ready"
    patch -d "$GP2X_SRC" -p1 --quiet <"$DRIVERS/gp2x-drivers.patch" || die "gp2x-drivers.patch does not apply"
    cp -r "$DRIVERS/src/." "$GP2X_SRC/src/"
    if ! (cd "$GP2X_SRC" && AUTOHEADER=true ACLOCAL="aclocal --force --install -I /usr/share/aclocal/ -I acinclude" \
        LIBTOOLIZE="libtoolize -fi" autoreconf -f -i) >"$TOP/autoreconf-gp2x.log" 2>&1; then
      tail -n 20 "$TOP/autoreconf-gp2x.log" >&2
      die "autoreconf of the GP2X source failed; full log: $TOP/autoreconf-gp2x.log"
    fi
    rm -f "$TOP/autoreconf-gp2x.log"
    echo "$DRIVERS_HASH" >"$GP2X_SRC/.carpet-ready"
  fi
  flock -u 8
  SRC="$GP2X_SRC"
fi

exec 9>"$TOP/.$TRIPLE.lock"
flock 9
if stamp_current "$PREFIX" "$STAMP_TEXT" "${CARPET_SDL_REBUILD:-}"; then
  say "reusing $PREFIX"
else
  say "building SDL $VERSION for $TRIPLE (jobs: $JOBS)"
  start=$(date +%s)
  rm -rf "$BUILD" "$PREFIX"
  mkdir -p "$BUILD"
  log="$BUILD/build.log"
  if ! (cd "$BUILD" && "$SRC/configure" "${CONFIG[@]}" && make -j "$JOBS" && make install) >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    die "SDL build for $TRIPLE failed; full log: $log"
  fi
  for f in "${EXPECT_FILES[@]}"; do
    [ -f "$PREFIX/$f" ] || die "the build installed no $PREFIX/$f"
  done
  if [ "$TRIPLE" = gp2x ]; then
    cp -r "$LIBC" "$PREFIX/libc"
    rm -f "$PREFIX/libc/.carpet-stamp"
  fi
  printf '%s\n' "$STAMP_TEXT" >"$PREFIX/.carpet-stamp"
  rm -rf "$BUILD"
  say "built $PREFIX in $(( $(date +%s) - start )) s"
fi
# What a program that links this SDL in must ship beside it: SDL's licence
# and which source it was built from, with the options used. Written on every
# run, so prefixes cached before this was added get them too.
mkdir -p "$PREFIX/share/doc/SDL"
cp "$SRC/COPYING" "$PREFIX/share/doc/SDL/COPYING"
if [ "$TRIPLE" = gp2x ]; then
  # The C library's notes too (scripts/build-gp2x-libc.sh rewrites its own
  # on every run).
  cp -r "$LIBC/share/doc/." "$PREFIX/libc/share/doc/"
  { printf '%s\n' "Debian's source package libsdl1.2, version $VERSION (unpacked with its patches)," \
      "with the GP2X video and joystick drivers of the Sierpinski Carpet source added" \
      "(packaging/gp2x/sdl in carpet-<version>.tar.gz: gp2x-drivers.patch and the files beside it)," \
      "built for the GP2X (ARMv4T, dietlibc) by scripts/build-sdl.sh gp2x with:" \
      "configure --host=$HOST ${COMMON_CONFIG[*]} ${TARGET_CONFIG[*]}"
    sources_note libsdl1.2; } >"$PREFIX/share/doc/SDL/SOURCE"
else
  { printf '%s\n' "Debian's source package libsdl1.2, version $VERSION (unpacked with its patches)," \
      "built for $TRIPLE with: configure --host=$TRIPLE ${COMMON_CONFIG[*]} ${TARGET_CONFIG[*]}"
    sources_note libsdl1.2; } >"$PREFIX/share/doc/SDL/SOURCE"
fi
flock -u 9

# The static builds of Windows and ARM Linux also link zlib and libpng (the
# desktop's F12 and carpet_render write PNG through libpng): built into the
# same prefix, so one prefix serves each build.
case "$TRIPLE" in
  i686-w64-mingw32|x86_64-w64-mingw32|arm-linux-gnueabi)
    "$ROOT/scripts/build-png.sh" "$TRIPLE" "$PREFIX" ;;
esac

echo "$PREFIX"
