#!/usr/bin/env bash
# Makes every download of this version into dist/, from a clean tree: the
# files packaging/downloads.tsv lists (the source tarball, the Windows
# installers and zip, the Debian package, the ARM Linux tarball, the GP2X
# zip, the web page's zip), and SHA256SUMS, the checksums of all of them.
# Beside them, the outside sources linked into the programs, as
# packaging/sources.lock pins them: dietlibc's upstream tarball (GP2X),
# Debian's source package of SDL 1.2 (the .dsc and every file it names: one
# copy for every download that links SDL in: Windows, ARM, GP2X), and those
# of zlib and libpng1.6 (linked into the Windows and ARM Linux programs),
# the very bytes the builds used.
#
#   scripts/release.sh [PART...]
#
# PART is one of the list's parts (windows, deb, arm, gp2x, web); with none,
# all of them. The source tarball is always made. Naming parts replaces
# just their downloads in dist/ (for working on one of them); without, dist/
# is emptied first. Either way build/release is made afresh, so the build
# folders of parts not named are gone (the test stages take tools from them).
#
# The source tarball is made first, with git archive, and every program is
# built from it, unpacked into build/release/carpet-<version> with fresh
# build folders: nothing uncommitted and no earlier build reaches a
# download, and the tarball is shown to build. The tree must have no
# uncommitted changes to tracked files; CARPET_RELEASE_DIRTY=1 builds them
# anyway (for trying this script out; such a release is not the commit's).
# Installs what it needs with apt-get; SDL comes from scripts/build-sdl.sh
# (cached). The outside sources come through scripts/fetch-source.sh, so
# CARPET_SOURCES_DIR=<a release's dist/> makes a release from that
# release's own source archives (it may not be this dist/, which a release
# of every part empties first).
#
# The downloads are reproducible: the same commit gives the same files, byte
# for byte, in any folder, at any time, under any umask, time zone or
# locale (tests/stages/test_reproducible.py shows it). Every date in them is the
# commit's time (SOURCE_DATE_EPOCH, exported here; the builds take it from
# the tarball's file dates), paths are written relative to the source
# folder, archive members are sorted, owned by root and 0644/0755. The
# umask and the locale are set here, for what is not packed by our own
# tools (CPack's member modes, the order of SHA256SUMS).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
cd "$ROOT"

need_packages "${RELEASE_PACKAGES[@]}"
umask 022
export LC_ALL=C
# Compiled through ccache or not, the downloads are the same bytes: ccache
# may run the compilers (scripts/test.sh's launcher), but never with the
# relative paths CCACHE_BASEDIR would hand them, which the builds' prefix
# maps do not cover (the programs' build IDs would change).
unset CCACHE_BASEDIR

say() { echo "release: $*"; }
die() { echo "release: error: $*" >&2; exit 1; }

[ -n "$CARPET_VERSION" ] || die "no version in CMakeLists.txt's project()"
V=$CARPET_VERSION
git rev-parse --git-dir >/dev/null 2>&1 || die "not a git checkout: the source tarball comes from git"
REV=HEAD
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  [ -n "${CARPET_RELEASE_DIRTY:-}" ] || die "uncommitted changes (git status); commit them, or set CARPET_RELEASE_DIRTY=1 to try anyway"
  REV="$(git stash create)"
  say "CARPET_RELEASE_DIRTY: building the uncommitted changes ($REV), not HEAD"
fi
SOURCE_DATE_EPOCH="$(git log -1 --format=%ct "$REV")"
export SOURCE_DATE_EPOCH
say "version $V from $(git rev-parse --short "$REV"), dated $(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S UTC')"

# The parts and their files, from packaging/downloads.tsv.
# downloads ARG...: tools/downloads.py's answer, never empty.
downloads() {
  local out
  out="$(python3 tools/downloads.py "$@")" && [ -n "$out" ] || die "tools/downloads.py $* gave nothing"
  echo "$out"
}
ALL_PARTS_TEXT="$(downloads parts)"
read -r -a ALL_PARTS <<<"$ALL_PARTS_TEXT"
SOURCE_TEXT="$(downloads files "$V" source)"
SOURCE="${SOURCE_TEXT#- }"
PARTS=("$@")
if [ -n "${CARPET_SOURCES_DIR:-}" ] && [ -d "$CARPET_SOURCES_DIR" ] && [ "$CARPET_SOURCES_DIR" -ef "$DIST" ]; then
  die "CARPET_SOURCES_DIR is this dist/, which the release replaces: copy its files elsewhere first"
fi
if [ ${#PARTS[@]} -eq 0 ]; then
  PARTS=("${ALL_PARTS[@]}")
  rm -rf "$DIST"
fi
for part in "${PARTS[@]}"; do
  [[ " ${ALL_PARTS[*]} " == *" $part "* ]] || die "unknown part $part (${ALL_PARTS[*]})"
done

TOP="$ROOT/build/release"
TREE="$TOP/carpet-$V"
rm -rf "$TOP"
mkdir -p "$DIST" "$TOP"

echo "== the source"
git archive --format=tar --prefix="carpet-$V/" "$REV" | gzip -n -9 >"$DIST/$SOURCE"
tar -xzf "$DIST/$SOURCE" -C "$TOP"
[ -f "$TREE/CMakeLists.txt" ] || die "the tarball holds no carpet-$V/CMakeLists.txt"

# build PRESET: configures and builds a preset in the unpacked source.
build() {
  echo "== preset $1"
  (cd "$TREE" && cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$JOBS")
}
# take PART: copies the part's downloads from their build folders into dist/.
take() {
  local preset file list
  list="$(downloads files "$V" "$1")"
  while read -r preset file; do
    [ -f "$TREE/build/$preset/$file" ] || die "the build made no build/$preset/$file"
    cp "$TREE/build/$preset/$file" "$DIST/"
  done <<<"$list"
}
# publish_source PACKAGE: the pinned files of an outside source the
# programs link in, into dist/ (checked against packaging/sources.lock: the
# bytes the builds used).
publish_source() {
  scripts/fetch-source.sh "$1" "$DIST"
}
# sdl TRIPLE VARIABLE: SDL 1.2 for a cross target (cached), into VARIABLE.
sdl() {
  local prefix
  prefix="$(scripts/build-sdl.sh "$1" | tail -n 1)"
  export "$2=$prefix"
}

# The outside libraries of the parts named (SDL with zlib and libpng, the
# GP2X's C library: scripts/build-sdl.sh, cached) are built first, all at
# once: most of their time is serial configure scripts, which leave the
# other core idle. sdl below then finds each one in the cache.
sdl_triples=()
for part in "${PARTS[@]}"; do
  case "$part" in
    windows) sdl_triples+=(i686-w64-mingw32 x86_64-w64-mingw32) ;;
    arm) sdl_triples+=(arm-linux-gnueabi) ;;
    gp2x) sdl_triples+=(gp2x) ;;
  esac
done
# timed NAME: how long NAME took (since the last timed or the start), as a
# "release: time: NAME SECONDS START" line (scripts/test.sh's cost table
# takes them from the log).
release_start=$SECONDS
part_start=$SECONDS
timed() {
  say "time: $1 $((SECONDS - part_start)) $((part_start - release_start))"
  part_start=$SECONDS
}
timed "the source"
if [ ${#sdl_triples[@]} -gt 0 ]; then
  # apt-get source needs deb-src entries, added (with an apt-get update)
  # once here rather than by four builds at once.
  [ -n "${CARPET_SOURCES_DIR:-}" ] || ensure_deb_src libsdl1.2 || die "cannot get deb-src entries"
  echo "== SDL for ${sdl_triples[*]}"
  pids=()
  for triple in "${sdl_triples[@]}"; do
    scripts/build-sdl.sh "$triple" >"$TOP/sdl-$triple.log" 2>&1 &
    pids+=($!)
  done
  for i in "${!pids[@]}"; do
    if ! wait "${pids[$i]}"; then
      tail -n 40 "$TOP/sdl-${sdl_triples[$i]}.log" >&2
      die "scripts/build-sdl.sh ${sdl_triples[$i]} failed"
    fi
  done
  timed "outside libraries"
fi

for part in "${PARTS[@]}"; do
  case "$part" in
    windows)
      sdl i686-w64-mingw32 CARPET_SDL_WINDOWS_X86
      sdl x86_64-w64-mingw32 CARPET_SDL_WINDOWS_X64
      publish_source libsdl1.2
      publish_source zlib
      publish_source libpng1.6
      build windows-i686
      # The 64-bit zip is not a download (its installer is); the tests run
      # its program under wine64, which cannot run 32-bit programs here.
      build windows-x64 ;;
    deb)
      build deb
      (cd "$TREE" && cpack --preset deb >/dev/null) ;;
    arm)
      sdl arm-linux-gnueabi CARPET_SDL_ARM
      publish_source libsdl1.2
      publish_source zlib
      publish_source libpng1.6
      build arm-linux ;;
    gp2x)
      # The C library and SDL (scripts/build-gp2x-libc.sh, cached) with
      # Debian's gcc-arm-none-eabi.
      sdl gp2x CARPET_SDL_GP2X
      publish_source dietlibc
      publish_source libsdl1.2
      build gp2x ;;
    web)
      # The page's own script installs emscripten and builds its preset.
      echo "== preset web"
      "$TREE/scripts/build-web.sh" ;;
    *) die "packaging/downloads.tsv names part $part, which this script does not build" ;;
  esac
  take "$part"
  timed "$part"
done

(cd "$DIST" && rm -f SHA256SUMS && find . -maxdepth 1 -type f ! -name 'SHA256SUMS*' -printf '%f\n' | sort \
  | xargs -d '\n' sha256sum -- >SHA256SUMS.tmp && mv SHA256SUMS.tmp SHA256SUMS)

echo "== dist/"
(cd "$DIST" && for f in $(cut -d' ' -f3- SHA256SUMS) SHA256SUMS; do printf '%10d  %s\n' "$(stat -c %s "$f")" "$f"; done)
say "built from $TREE"
