#!/usr/bin/env bash
# Builds the C library of the GP2X programs and installs it into a cache
# folder outside the source tree that later builds reuse:
#
#   scripts/build-gp2x-libc.sh
#
# dietlibc, from Debian's source package (the upstream tarball apt-get
# source fetches; Debian's own patches are not used) with the patches in
# packaging/gp2x/dietlibc, compiled with Debian's gcc-arm-none-eabi for the
# GP2X's ARMv4T core and the old ARM ABI (the flags of
# cmake/toolchains/gp2x.cmake), so its system calls are the old kind,
# swi 0x900000 + n, the only kind the GP2X's Linux 2.4 knows. Beside it the
# C++ start-up and floor() of packaging/gp2x/runtime (libcarpet-rt.a).
#
# The last line printed on standard output is the install prefix: include/
# (dietlibc's headers), lib/start.o, lib/libc.a, lib/libm.a,
# lib/libcarpet-rt.a, and share/doc/dietlibc/COPYING (the GPL 2) and SOURCE
# (which source, which patches). Progress goes to stderr.
#
# Cache: ${CARPET_SDL_CACHE:-$HOME/.cache/carpet-sdl}/dietlibc-<version>/gp2x,
# reused when its stamp records the same inputs (source version, patches,
# runtime sources, flags, compiler); CARPET_LIBC_REBUILD=1 builds it again.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

say() { echo "build-gp2x-libc: $*" >&2; }
die() { echo "build-gp2x-libc: error: $*" >&2; exit 1; }
[ $# -eq 0 ] || { echo "usage: $0" >&2; exit 2; }

need_packages dpkg-dev make xz-utils patch util-linux gcc-arm-none-eabi binutils-arm-none-eabi >&2
ensure_deb_src dietlibc || die "cannot get deb-src entries for dietlibc"

CPU_FLAGS="$(sed -n 's/^set(CARPET_GP2X_CPU_FLAGS "\(.*\)")$/\1/p' "$ROOT/cmake/toolchains/gp2x.cmake")"
[ -n "$CPU_FLAGS" ] || die "no CARPET_GP2X_CPU_FLAGS line in cmake/toolchains/gp2x.cmake"
PATCHES="$ROOT/packaging/gp2x/dietlibc"
RUNTIME="$ROOT/packaging/gp2x/runtime"

# The version apt-get source would fetch, and its upstream tarball.
URIS="$(apt-get source --print-uris -qq dietlibc 2>/dev/null)"
VERSION="$(sed -n "s/^'[^']*' dietlibc_\(.*\)\.dsc .*/\1/p" <<<"$URIS" | head -n 1)"
[ -n "$VERSION" ] || die "cannot tell which dietlibc source version apt-get would fetch"
ORIG="$(sed -n "s/^'[^']*' \(dietlibc_[^ ]*\.orig\.tar\.[a-z]*\) .*/\1/p" <<<"$URIS" | head -n 1)"
[ -n "$ORIG" ] || die "apt-get source dietlibc=$VERSION names no upstream tarball"
[ "$VERSION" = "0.34~cvs20160606-14" ] || say "note: source version $VERSION (0.34~cvs20160606-14 tested)"

CACHE="${CARPET_SDL_CACHE:-$HOME/.cache/carpet-sdl}"
TOP="$CACHE/dietlibc-$VERSION"
PREFIX="$TOP/gp2x"
mkdir -p "$TOP"

inputs_hash() {
  (cd "$ROOT" && sha256sum packaging/gp2x/dietlibc/*.patch packaging/gp2x/runtime/*) | sha256sum | cut -c1-16
}
# STRIP=true: dietlibc's build strips its objects of local symbols, and with
# them of the ARM mapping symbols that tell code from data (the static scan
# of the GP2X program and its benchmark read them); the program is stripped
# as a whole anyway.
MAKE_VARS=(ARCH=arm CROSS=arm-none-eabi- STRIP=true)
STAMP_TEXT="dietlibc $VERSION; patches+runtime $(inputs_hash); make ${MAKE_VARS[*]}; flags $CPU_FLAGS; $(arm-none-eabi-gcc -dumpfullversion)"

# Which source the library is, and how it was built: written on every run,
# so a cached library gets the current wording.
write_source_note() {
  {
    echo "dietlibc: Debian's source package dietlibc, version $VERSION (apt-get source"
    echo "dietlibc=$VERSION), its upstream tarball $ORIG"
    echo "(SHA-256 $(sha256sum "$TOP/$ORIG" | cut -d' ' -f1)),"
    echo "without Debian's patches and with these of the Sierpinski Carpet source"
    echo "(packaging/gp2x/dietlibc in carpet-<version>.tar.gz):"
    for p in "$PATCHES"/*.patch; do echo "  $(basename "$p")"; done
    echo "built with make ${MAKE_VARS[*]} EXTRACFLAGS=\"$CPU_FLAGS\""
    echo "(scripts/build-gp2x-libc.sh in that source)."
  } >"$PREFIX/share/doc/dietlibc/SOURCE"
}

exec 9>"$TOP/.gp2x.lock"
flock 9
if stamp_current "$PREFIX" "$STAMP_TEXT" "${CARPET_LIBC_REBUILD:-}"; then
  say "reusing $PREFIX"
  write_source_note
  flock -u 9
  echo "$PREFIX"
  exit 0
fi

# The upstream tarball. Debian's own patch tarball is not needed, and
# apt-get source fails when it cannot be had (it may be gone from the
# mirror): what counts is the upstream tarball, checked against the .dsc.
if [ ! -f "$TOP/$ORIG" ]; then
  say "fetching dietlibc $VERSION source"
  rm -rf "$TOP/fetch"
  mkdir -p "$TOP/fetch"
  chmod 755 "$TOP/fetch"
  (cd "$TOP/fetch" && apt-get source --download-only -q "dietlibc=$VERSION") >"$TOP/fetch.log" 2>&1 || true
  dsc="$TOP/fetch/dietlibc_${VERSION#*:}.dsc"
  [ -f "$dsc" ] && [ -f "$TOP/fetch/$ORIG" ] || { tail -n 20 "$TOP/fetch.log" >&2; die "apt-get source gave no $ORIG; log: $TOP/fetch.log"; }
  want="$(awk -v f="$ORIG" '/^Checksums-Sha256:/ { s = 1; next } /^[^ ]/ { s = 0 } s && $3 == f { print $1 }' "$dsc")"
  got="$(sha256sum "$TOP/fetch/$ORIG" | cut -d' ' -f1)"
  [ -n "$want" ] && [ "$want" = "$got" ] || die "$ORIG: SHA-256 $got, the .dsc says '$want'"
  mv "$TOP/fetch/$ORIG" "$TOP/$ORIG"
  rm -rf "$TOP/fetch" "$TOP/fetch.log"
fi

say "building dietlibc $VERSION for the GP2X (jobs: $JOBS)"
start=$(date +%s)
BUILD="$TOP/build-gp2x"
rm -rf "$BUILD" "$PREFIX"
mkdir -p "$BUILD"
tar -xf "$TOP/$ORIG" -C "$BUILD" --strip-components=1
for p in "$PATCHES"/*.patch; do
  patch -d "$BUILD" -p1 --quiet <"$p" || die "patch $(basename "$p") does not apply"
done
log="$TOP/build-gp2x.log"
# Paths are mapped away so the library is the same whatever the cache folder.
if ! make -C "$BUILD" -j "$JOBS" "${MAKE_VARS[@]}" \
     EXTRACFLAGS="$CPU_FLAGS -ffile-prefix-map=$BUILD/=" \
     bin-arm/start.o bin-arm/dietlibc.a bin-arm/libm.a >"$log" 2>&1; then
  tail -n 30 "$log" >&2
  die "dietlibc build failed; full log: $log"
fi
mkdir -p "$PREFIX/lib" "$PREFIX/share/doc/dietlibc" "$BUILD/rt"
cp -r "$BUILD/include" "$PREFIX/include"
cp "$BUILD/bin-arm/start.o" "$PREFIX/lib/start.o"
cp "$BUILD/bin-arm/dietlibc.a" "$PREFIX/lib/libc.a"
cp "$BUILD/bin-arm/libm.a" "$PREFIX/lib/libm.a"

# The C++ start-up and floor(), compiled against the library just built.
# shellcheck disable=SC2086
{
  arm-none-eabi-g++ $CPU_FLAGS -Os -nostdinc -isystem "$PREFIX/include" -fno-exceptions -fno-rtti \
    -ffile-prefix-map="$ROOT/=" -c "$RUNTIME/cxx_start.cpp" -o "$BUILD/rt/cxx_start.o" &&
  arm-none-eabi-gcc $CPU_FLAGS -O2 -nostdinc -isystem "$PREFIX/include" \
    -ffile-prefix-map="$ROOT/=" -c "$RUNTIME/floor.c" -o "$BUILD/rt/floor.o" &&
  arm-none-eabi-ar rcD "$PREFIX/lib/libcarpet-rt.a" "$BUILD/rt/cxx_start.o" "$BUILD/rt/floor.o"
} >>"$log" 2>&1 || { tail -n 20 "$log" >&2; die "the runtime did not build; full log: $log"; }

cp "$BUILD/COPYING" "$PREFIX/share/doc/dietlibc/COPYING"
write_source_note
printf '%s\n' "$STAMP_TEXT" >"$PREFIX/.carpet-stamp"
rm -rf "$BUILD"
say "built $PREFIX in $(( $(date +%s) - start )) s"
flock -u 9
echo "$PREFIX"
