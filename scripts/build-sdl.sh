#!/usr/bin/env bash
# Builds SDL 1.2 for a cross target from the distribution's own source
# package (fetched with apt-get source, the distribution's patches applied)
# and installs it into a cache folder outside the source tree that later
# builds reuse.
#
#   scripts/build-sdl.sh TRIPLE
#
# TRIPLE is one of i686-w64-mingw32, x86_64-w64-mingw32, arm-linux-gnueabi.
# The last line printed on standard output is the install prefix (with
# include/SDL, lib/libSDL.a and bin/sdl-config); progress goes to stderr.
#
# Cache: ${CARPET_SDL_CACHE:-$HOME/.cache/carpet-sdl}/<version>/<triple>.
# A prefix is reused when its stamp records the same configure line; delete
# the folder (or set CARPET_SDL_REBUILD=1) to build it again.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

usage() { echo "usage: $0 i686-w64-mingw32|x86_64-w64-mingw32|arm-linux-gnueabi" >&2; exit 2; }
[ $# -eq 1 ] || usage
TRIPLE="$1"
say() { echo "build-sdl: $*" >&2; }
die() { echo "build-sdl: error: $*" >&2; exit 1; }

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

# Everything the build runs, per target. The Windows builds are static (the
# program links SDL in and ships without a DLL) with libSDLmain.a, the entry
# shim, and without SDL's redirection of stdout and stderr into files beside
# the program. The ARM build is static only and keeps just
# the drivers a framebuffer handheld uses: fbcon video, OSS audio, the Linux
# joystick and the dummy drivers; no dlopen, so the program links statically
# without glibc's warnings about dynamic loading.
COMMON_CONFIG=(--disable-rpath --disable-nasm)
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
      --disable-video-x11 --disable-dga --disable-video-dga --disable-video-directfb
      --disable-video-opengl --disable-video-svga --disable-video-ggi --disable-video-aalib
      --disable-video-caca --disable-video-ps2gs --disable-video-ps3 --disable-video-wscons
      --disable-video-vgl --disable-video-photon --disable-video-nanox --disable-video-qtopia
      --disable-video-picogui --disable-video-xbios --disable-video-gem
      --disable-alsa --disable-esd --disable-pulseaudio --disable-arts --disable-nas
      --disable-diskaudio --disable-input-tslib --disable-pth
      --disable-loadso --disable-sdl-dlopen --disable-osmesa-shared)
    EXPECT_FILES=(lib/libSDL.a lib/libSDLmain.a) ;;
  *) usage ;;
esac

need_packages dpkg-dev make autoconf automake libtool xz-utils "${COMPILER_PACKAGES[@]}"
command -v "$TRIPLE-gcc" >/dev/null || die "no $TRIPLE-gcc after installing ${COMPILER_PACKAGES[*]}"

# apt-get source needs deb-src entries. When there are none, add a sibling
# of the distribution's own deb822 sources (or one-line sources.list
# entries) with the same URIs, suites and components, then refresh.
SRC_LIST=/etc/apt/sources.list.d/carpet-deb-src.sources
ensure_deb_src() {
  if apt-cache showsrc libsdl1.2 2>/dev/null | grep -q '^Version:'; then return 0; fi
  local codename
  codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
  [ -n "$codename" ] || die "cannot tell the distribution's codename from /etc/os-release"
  say "adding deb-src entries for $codename in $SRC_LIST"
  local tmp
  tmp="$(mktemp)"
  # deb822 stanzas whose Types include deb and whose suites are this
  # release's (so third-party repositories are left out).
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] && [ "$f" != "$SRC_LIST" ] || continue
    awk -v rel="$codename" '
      function flush() {
        if (n && deb && ours) { for (i = 1; i <= n; i++) print lines[i]; print "" }
        n = 0; deb = 0; ours = 0
      }
      /^[ \t]*$/ { flush(); next }
      /^Types:/ { if ($0 ~ /[ \t]deb([ \t]|$)/) deb = 1; lines[++n] = "Types: deb-src"; next }
      /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == rel || index($i, rel "-") == 1) ours = 1 }
      { lines[++n] = $0 }
      END { flush() }' "$f" >>"$tmp"
  done
  # One-line entries: "deb [options] URI SUITE COMPONENTS...".
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -e "$f" ] || continue
    awk -v rel="$codename" '
      $1 == "deb" {
        i = 2; opts = ""
        if ($2 ~ /^\[/) { while (i <= NF && $i !~ /\]$/) { opts = opts " " $i; i++ }; opts = opts " " $i; i++ }
        uri = $i; suite = $(i + 1)
        if (suite != rel && index(suite, rel "-") != 1) next
        comps = ""; for (j = i + 2; j <= NF; j++) comps = comps " " $j
        sub(/^ \[/, "", opts); sub(/\]$/, "", opts)
        print "Types: deb-src"; print "URIs: " uri; print "Suites: " suite
        print "Components:" comps
        if (opts ~ /signed-by=/) { s = opts; sub(/.*signed-by=/, "", s); sub(/ .*/, "", s); print "Signed-By: " s }
        print ""
      }' "$f" >>"$tmp"
  done
  [ -s "$tmp" ] || { rm -f "$tmp"; die "found no $codename entries in the apt sources to derive deb-src from"; }
  $SUDO install -m 644 "$tmp" "$SRC_LIST"
  rm -f "$tmp"
  $SUDO apt-get update -q >/dev/null
  apt-cache showsrc libsdl1.2 2>/dev/null | grep -q '^Version:' \
    || die "the package sources offer no source package libsdl1.2"
}
ensure_deb_src

# The version apt-get source would fetch: the one named by its .dsc.
VERSION="$(apt-get source --print-uris -qq libsdl1.2 2>/dev/null \
  | sed -n "s/^'[^']*' libsdl1\.2_\(.*\)\.dsc .*/\1/p" | head -n 1)"
[ -n "$VERSION" ] || die "cannot tell which libsdl1.2 source version apt-get would fetch"
UPSTREAM="${VERSION#*:}"; UPSTREAM="${UPSTREAM%-*}"
if ! dpkg --compare-versions "$UPSTREAM" ge 1.2.15 || ! dpkg --compare-versions "$UPSTREAM" lt 1.3~; then
  die "libsdl1.2 source version $VERSION is not SDL 1.2 at 1.2.15 or later (1.2.15+dfsg2-8 expected)"
fi
[ "$VERSION" = "1.2.15+dfsg2-8" ] || say "note: source version $VERSION (1.2.15+dfsg2-8 tested)"

CACHE="${CARPET_SDL_CACHE:-$HOME/.cache/carpet-sdl}"
TOP="$CACHE/$VERSION"
SRC="$TOP/src"
BUILD="$TOP/build-$TRIPLE"
PREFIX="$TOP/$TRIPLE"
mkdir -p "$TOP"
need_packages util-linux   # flock: two builds may share the cache at once

# Unpacked, patched and re-bootstrapped source, shared by every target. The
# bootstrap is the one the distribution's package build does, so the
# configure script carries the patches made to configure.in.
exec 8>"$TOP/.src.lock"
flock 8
if [ ! -f "$SRC/.carpet-ready" ]; then
  say "fetching libsdl1.2 $VERSION source"
  rm -rf "$SRC" "$TOP/fetch"
  mkdir -p "$TOP/fetch"
  chmod 755 "$TOP/fetch"
  if ! (cd "$TOP/fetch" && apt-get source -q "libsdl1.2=$VERSION") >"$TOP/fetch.log" 2>&1; then
    tail -n 20 "$TOP/fetch.log" >&2
    die "apt-get source libsdl1.2=$VERSION failed; full log: $TOP/fetch.log"
  fi
  dsc="$TOP/fetch/libsdl1.2_${VERSION#*:}.dsc"
  [ -f "$dsc" ] || die "apt-get source did not give $dsc"
  got="$(sed -n 's/^Version: //p' "$dsc")"
  [ "$got" = "$VERSION" ] || die "fetched source is version $got, expected $VERSION"
  dir="$(find "$TOP/fetch" -mindepth 1 -maxdepth 1 -type d -name 'libsdl1.2-*' | head -n 1)"
  [ -n "$dir" ] && [ -f "$dir/configure.in" ] || die "no unpacked source tree under $TOP/fetch"
  say "regenerating the configure script as the package build does"
  if ! (cd "$dir" && AUTOHEADER=true ACLOCAL="aclocal --force --install -I /usr/share/aclocal/ -I acinclude" \
      LIBTOOLIZE="libtoolize -fi" autoreconf -f -i) >"$TOP/autoreconf.log" 2>&1; then
    tail -n 20 "$TOP/autoreconf.log" >&2
    die "autoreconf failed; full log: $TOP/autoreconf.log"
  fi
  mv "$dir" "$SRC"
  rm -rf "$TOP/fetch" "$TOP/fetch.log" "$TOP/autoreconf.log"
  touch "$SRC/.carpet-ready"
fi
flock -u 8

# Source paths are mapped away so the libraries come out the same whatever
# the cache folder is (they would otherwise reach assert messages and debug
# information).
CONFIG=(--host="$TRIPLE" --prefix="$PREFIX" "${COMMON_CONFIG[@]}" "${TARGET_CONFIG[@]}"
  CFLAGS="-g -O2 -ffile-prefix-map=$TOP/=")
STAMP_TEXT="libsdl1.2 $VERSION; configure ${CONFIG[*]}; $("$TRIPLE-gcc" -dumpfullversion -dumpversion 2>/dev/null)"

exec 9>"$TOP/.$TRIPLE.lock"
flock 9
if [ -z "${CARPET_SDL_REBUILD:-}" ] && [ -f "$PREFIX/.carpet-stamp" ] \
   && [ "$(cat "$PREFIX/.carpet-stamp")" = "$STAMP_TEXT" ]; then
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
  printf '%s\n' "$STAMP_TEXT" >"$PREFIX/.carpet-stamp"
  rm -rf "$BUILD"
  say "built $PREFIX in $(( $(date +%s) - start )) s"
fi
# What a program that links this SDL in must ship beside it: SDL's licence
# and which source it was built from, with the options used. Written on every
# run, so prefixes cached before this was added get them too.
mkdir -p "$PREFIX/share/doc/SDL"
cp "$SRC/COPYING" "$PREFIX/share/doc/SDL/COPYING"
printf '%s\n' "Debian's source package libsdl1.2, version $VERSION (apt-get source libsdl1.2=$VERSION)," \
  "built for $TRIPLE with: configure --host=$TRIPLE ${COMMON_CONFIG[*]} ${TARGET_CONFIG[*]}" \
  >"$PREFIX/share/doc/SDL/SOURCE"
flock -u 9

echo "$PREFIX"
