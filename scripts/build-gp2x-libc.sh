#!/usr/bin/env bash
# Builds the C library of the GP2X programs and installs it into a cache
# folder outside the source tree that later builds reuse:
#
#   scripts/build-gp2x-libc.sh
#
# dietlibc, from Debian's source package (its upstream tarball, at the
# version and SHA-256 packaging/sources.lock pins, taken by
# scripts/fetch-source.sh from $CARPET_SOURCES_DIR, the cache or Debian's
# archive; Debian's own patches are not used) with the patches in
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

CPU_FLAGS="$(sed -n 's/^set(CARPET_GP2X_CPU_FLAGS "\(.*\)")$/\1/p' "$ROOT/cmake/toolchains/gp2x.cmake")"
[ -n "$CPU_FLAGS" ] || die "no CARPET_GP2X_CPU_FLAGS line in cmake/toolchains/gp2x.cmake"
PATCHES="$ROOT/packaging/gp2x/dietlibc"
RUNTIME="$ROOT/packaging/gp2x/runtime"

# The pinned version and its upstream tarball.
VERSION="$(pinned_version dietlibc)"
[ -n "$VERSION" ] || die "packaging/sources.lock pins no dietlibc"
read -r _ ORIG ORIG_SHA < <(pinned_files dietlibc | awk '$2 ~ /\.orig\.tar\./')
[ -n "${ORIG:-}" ] || die "packaging/sources.lock pins no upstream tarball of dietlibc"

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
    echo "dietlibc: Debian's source package dietlibc, version $VERSION, its"
    echo "upstream tarball"
    echo
    echo "  $ORIG"
    echo "  SHA-256 $ORIG_SHA"
    echo
    echo "published from the same place as this download, beside"
    echo "carpet-<version>.tar.gz; Debian's archive has it too (apt-get source"
    echo "dietlibc=$VERSION, any Debian mirror, or"
    echo "https://snapshot.debian.org/package/dietlibc/). It is used"
    echo "without Debian's patches and with these of the Sierpinski Carpet source"
    echo "(packaging/gp2x/dietlibc in carpet-<version>.tar.gz):"
    for p in "$PATCHES"/*.patch; do echo "  $(basename "$p")"; done
    echo "built with make ${MAKE_VARS[*]} EXTRACFLAGS=\"$CPU_FLAGS\""
    echo "(scripts/build-gp2x-libc.sh in that source)."
  } >"$PREFIX/share/doc/dietlibc/SOURCE"
}

exec 9>"$TOP/.gp2x.lock"
flock 9
# The tarball, checked against the lock on every run (a cached library is
# of the pinned source only if that source is still the one pinned).
rm -rf "$TOP/fetch"
"$ROOT/scripts/fetch-source.sh" dietlibc "$TOP/fetch"
if stamp_current "$PREFIX" "$STAMP_TEXT" "${CARPET_LIBC_REBUILD:-}"; then
  say "reusing $PREFIX"
  write_source_note
  rm -rf "$TOP/fetch"
  flock -u 9
  echo "$PREFIX"
  exit 0
fi

say "building dietlibc $VERSION for the GP2X (jobs: $JOBS)"
start=$(date +%s)
BUILD="$TOP/build-gp2x"
rm -rf "$BUILD" "$PREFIX"
mkdir -p "$BUILD"
tar -xf "$TOP/fetch/$ORIG" -C "$BUILD" --strip-components=1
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
rm -rf "$BUILD" "$TOP/fetch"
say "built $PREFIX in $(( $(date +%s) - start )) s"
flock -u 9
echo "$PREFIX"
