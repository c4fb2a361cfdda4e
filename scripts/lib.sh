# Shared by the scripts in this folder; source it, don't run it.

# Installs the named Debian packages that are not installed yet. Only
# apt-get runs as root: directly when this is root, else through sudo (the
# build and everything else stay the user's). apt-get update runs once per
# shell, only when needed.
need_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || {
      echo "need_packages: ${missing[*]} must be installed, and only root can: install sudo, or run apt-get install ${missing[*]} as root" >&2
      return 1
    }
    sudo="sudo"
  fi
  echo "== installing: ${missing[*]}"
  if [ -z "${CARPET_APT_UPDATED:-}" ]; then
    $sudo apt-get update -q >/dev/null
    export CARPET_APT_UPDATED=1
  fi
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
}

# stamp_current PREFIX STAMP_TEXT REBUILD: whether the build in PREFIX can
# be reused: its .carpet-stamp holds STAMP_TEXT (what it was built from and
# with) and REBUILD (the script's CARPET_*_REBUILD) is empty.
stamp_current() {
  [ -z "$3" ] && [ -f "$1/.carpet-stamp" ] && [ "$(cat "$1/.carpet-stamp")" = "$2" ]
}

# ensure_deb_src PACKAGE: makes apt-get source work for PACKAGE. apt-get
# source needs deb-src entries; when the sources offer no source package
# PACKAGE, this adds a sibling of the distribution's own deb822 sources (or
# one-line sources.list entries) with the same URIs, suites and components,
# then refreshes. Messages go to stderr; returns 1 when it cannot.
CARPET_DEB_SRC_LIST=/etc/apt/sources.list.d/carpet-deb-src.sources
ensure_deb_src() {
  local pkg=$1 codename tmp f sudo=""
  if apt-cache showsrc "$pkg" 2>/dev/null | grep '^Version:' >/dev/null; then return 0; fi
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
  [ -n "$codename" ] || { echo "cannot tell the distribution's codename from /etc/os-release" >&2; return 1; }
  echo "adding deb-src entries for $codename in $CARPET_DEB_SRC_LIST" >&2
  tmp="$(mktemp)"
  # deb822 stanzas whose Types include deb and whose suites are this
  # release's (so third-party repositories are left out).
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] && [ "$f" != "$CARPET_DEB_SRC_LIST" ] || continue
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
  if [ ! -s "$tmp" ]; then
    rm -f "$tmp"
    echo "found no $codename entries in the apt sources to derive deb-src from" >&2
    return 1
  fi
  $sudo install -m 644 "$tmp" "$CARPET_DEB_SRC_LIST"
  rm -f "$tmp"
  $sudo apt-get update -q >/dev/null
  apt-cache showsrc "$pkg" 2>/dev/null | grep '^Version:' >/dev/null \
    || { echo "the package sources offer no source package $pkg" >&2; return 1; }
}

# What scripts/run-desktop.sh uses, and nothing more: the build of
# carpet_desktop (C and C++ compilers; python3 runs the build's
# generators; libpng, which writes its saved pictures), and the X tools: xdotool tells whether the display works
# and, where there is none, finds the window on the virtual X server
# (scripts/xserver.sh, Xvfb), whose screenshot ImageMagick's import,
# compare and identify take. A fresh Debian has none of them; the stage
# tests/stages/test_fresh_run.py shows the list is enough.
RUN_PACKAGES=(cmake make gcc g++ python3 libsdl1.2-dev libpng-dev
  xvfb xdotool imagemagick)

# What the native build's tests and benchmarks need besides (ccache:
# scripts/test.sh compiles through it).
NATIVE_PACKAGES=("${RUN_PACKAGES[@]}" pkg-config libgtest-dev libbenchmark-dev libstb-dev
  xauth x11-utils util-linux valgrind openbox x11-apps ccache)

# The fuzz preset's compiler and runtime (llvm-14 brings llvm-symbolizer,
# for readable stack traces in a finding).
FUZZ_PACKAGES=(clang-14 libclang-rt-14-dev llvm-14)

# What scripts/release.sh builds every download with: the cross compilers,
# the installer and package tools, and what the outside sources' builds
# (scripts/build-sdl.sh, build-png.sh, build-gp2x-libc.sh) and the web
# page's (scripts/build-web.sh) use.
RELEASE_PACKAGES=(git cmake make g++ python3 file unzip dpkg-dev libsdl1.2-dev libstb-dev libpng-dev
  mingw-w64 g++-arm-linux-gnueabi binutils-arm-linux-gnueabi gcc-arm-none-eabi binutils-arm-none-eabi
  wixl msitools faketime autoconf automake libtool xz-utils bzip2 patch util-linux emscripten node-acorn)

# What the end-to-end stages (tests/stages, run with Debian's python3 and
# pytest) need besides the native build's packages: the release's and the
# source's tools, the ARM emulator and debugger, the package checkers and
# debootstrap for clean Debian roots, wine and the installer tools, and the
# browser of the web page's test. pytest-xdist runs them on every core.
STAGE_PACKAGES=(python3-pytest python3-pytest-xdist git tar gzip coreutils file unzip util-linux binutils dpkg-dev
  g++-arm-linux-gnueabi binutils-arm-linux-gnueabi qemu-user gdb-multiarch gcc gcc-arm-none-eabi binutils-arm-none-eabi
  lintian debootstrap debian-archive-keyring desktop-file-utils appstream man-db groff-base
  mingw-w64 wine wine64 fonts-wine icoutils msitools wixl faketime
  libxrender1 libxrandr2 libxi6 libxcursor1 libxfixes3 libxcomposite1 libxinerama1 libx11-6
  diffoscope chromium ffmpeg)

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="$(nproc 2>/dev/null || echo 2)"

# The release (scripts/release.sh): the version, written once, in
# CMakeLists.txt's project(); the downloads go into dist/.
CARPET_VERSION="$(sed -n 's/^project(carpet VERSION \([0-9][0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")"
DIST="$ROOT/dist"

# The outside sources the builds fetch, pinned (see the file itself), and
# where scripts/fetch-source.sh keeps those it downloaded.
SOURCES_LOCK="$ROOT/packaging/sources.lock"
SOURCES_CACHE="${CARPET_SDL_CACHE:-$HOME/.cache/carpet-sdl}/sources"

# pinned_files PACKAGE: PACKAGE's lines of the lock, as "VERSION FILE SHA256".
pinned_files() {
  awk -v p="$1" '!/^[ \t]*#/ && $1 == p { print $2, $3, $4 }' "$SOURCES_LOCK"
}

# unpack_dsc FOLDER DSC DIR: dpkg-source -x of FOLDER/DSC (Debian's patches
# applied) into DIR, its log kept in FOLDER/unpack.log only when it fails
# (the end of it printed); returns 1 then.
unpack_dsc() {
  local folder=$1 dsc=$2 dir=$3
  if ! (cd "$folder" && dpkg-source -x "$dsc" "$dir") >"$folder/unpack.log" 2>&1; then
    tail -n 20 "$folder/unpack.log" >&2
    return 1
  fi
  rm -f "$folder/unpack.log"
}

# pinned_version PACKAGE: the version the lock pins for PACKAGE (empty when
# it names none).
pinned_version() {
  pinned_files "$1" | awk 'NR == 1 { print $1 }'
}

# sources_note PACKAGE: the text a download's note on a linked-in source
# ends with: PACKAGE's pinned files (the .dsc first) with their SHA-256,
# published beside the download, and where else they are to be had.
sources_note() {
  local pkg=$1 version name sum
  version="$(pinned_version "$pkg")"
  echo
  echo "That source package is these files, published from the same place as"
  echo "this download (beside the program's source, carpet-<version>.tar.gz):"
  echo
  while read -r name sum; do
    echo "  $name"
    echo "    SHA-256 $sum"
  done < <(pinned_files "$pkg" | awk '{ print ($2 ~ /\.dsc$/ ? 0 : 1), $2, $3 }' | sort -s -k1,1n | cut -d' ' -f2-)
  echo
  echo "Debian's archive has them too: apt-get source $pkg=$version, any"
  echo "Debian mirror, or https://snapshot.debian.org/package/$pkg/."
}
