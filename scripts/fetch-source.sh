#!/usr/bin/env bash
# Puts the pinned files of an outside source into a folder, each checked
# against packaging/sources.lock:
#
#   scripts/fetch-source.sh PACKAGE DESTDIR
#
# PACKAGE is a package the lock names (dietlibc, libsdl1.2, qemu). Each of
# its files is taken from the first of:
#
#   $CARPET_SOURCES_DIR   a folder holding the files, for example a
#                         release's dist/ (a release rebuilt from its own
#                         downloads, with no network)
#   the cache             ${CARPET_SDL_CACHE:-$HOME/.cache/carpet-sdl}/sources,
#                         the files downloaded before
#   Debian's archive      apt-get source --download-only PACKAGE=VERSION
#                         (into the cache)
#
# A file whose SHA-256 is not the lock's stops it, naming the file, where
# it came from, the SHA-256 expected and the one found; so does a version
# the package sources do not offer, a .dsc of another version or naming a
# file the lock does not pin, and an upstream tarball not named after the
# pinned version. Nothing is printed on standard output; progress and
# errors go to stderr.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

say() { echo "fetch-source: $*" >&2; }
die() { echo "fetch-source: error: $*" >&2; exit 1; }
[ $# -eq 2 ] || { echo "usage: $0 PACKAGE DESTDIR" >&2; exit 2; }
PKG=$1
DEST=$2
LOCK_NAME="packaging/sources.lock"

[ -f "$SOURCES_LOCK" ] || die "no $SOURCES_LOCK"
mapfile -t ROWS < <(pinned_files "$PKG")
[ ${#ROWS[@]} -gt 0 ] || die "$LOCK_NAME pins no source package $PKG"
VERSION="$(pinned_version "$PKG")"
NAMES=() SUMS=()
for row in "${ROWS[@]}"; do
  read -r v name sum <<<"$row"
  [ "$v" = "$VERSION" ] || die "$LOCK_NAME pins $PKG at two versions: $VERSION and $v"
  [[ "$sum" =~ ^[0-9a-f]{64}$ ]] || die "$LOCK_NAME: $name: '$sum' is not a SHA-256"
  NAMES+=("$name")
  SUMS+=("$sum")
done

# An upstream tarball is named after the version's upstream part (no epoch,
# no Debian revision): the lock's version and files must agree.
UPSTREAM="${VERSION#*:}"
UPSTREAM="${UPSTREAM%-*}"
for name in "${NAMES[@]}"; do
  case "$name" in
    *.orig.tar.*)
      [ "${name%%.orig.tar.*}" = "${PKG}_$UPSTREAM" ] \
        || die "$PKG version $VERSION ($LOCK_NAME): expected its upstream tarball ${PKG}_$UPSTREAM.orig.tar.*, found $name" ;;
  esac
done

# Downloads every file of PACKAGE=VERSION into the cache's fetch folder
# (once), after checking that the package sources offer that version.
FETCH="$SOURCES_CACHE/fetch-$PKG"
fetched=""
download() {
  [ -z "$fetched" ] || return 0
  fetched=1
  ensure_deb_src "$PKG" || die "cannot get deb-src entries for $PKG, and the pinned files are in neither \$CARPET_SOURCES_DIR nor $SOURCES_CACHE"
  local offered
  offered="$(apt-cache showsrc "$PKG" 2>/dev/null | sed -n 's/^Version: //p' | sort -u | tr '\n' ' ')"
  if ! grep -qxF -- "$VERSION" <<<"$(tr ' ' '\n' <<<"$offered")"; then
    die "$PKG: expected version $VERSION ($LOCK_NAME), found ${offered:-none}in the package sources," \
      "and no folder holds the pinned files. Set CARPET_SOURCES_DIR to a folder that has them (a release's" \
      "dist/ does), or pin the offered version in $LOCK_NAME with its files' SHA-256" \
      "(apt-get source --print-uris $PKG=VERSION lists them)."
  fi
  say "downloading $PKG $VERSION (apt-get source --download-only $PKG=$VERSION)"
  rm -rf "$FETCH"
  mkdir -p "$FETCH"
  chmod 755 "$FETCH"   # apt's download user writes here
  # Its status is not the verdict: a file the lock does not pin may be gone
  # from the mirror. Every pinned file is checked below.
  (cd "$FETCH" && apt-get source --download-only -q "$PKG=$VERSION") >"$FETCH.log" 2>&1 || true
}

mkdir -p "$SOURCES_CACHE" "$DEST"
exec 7>"$SOURCES_CACHE/.$PKG.lock"
flock 7
for i in "${!NAMES[@]}"; do
  name=${NAMES[$i]}
  want=${SUMS[$i]}
  if [ -n "${CARPET_SOURCES_DIR:-}" ] && [ -f "$CARPET_SOURCES_DIR/$name" ]; then
    from="$CARPET_SOURCES_DIR/$name"
  elif [ -f "$SOURCES_CACHE/$name" ]; then
    from="$SOURCES_CACHE/$name"
  else
    download
    if [ ! -f "$FETCH/$name" ]; then
      tail -n 20 "$FETCH.log" >&2
      die "apt-get source --download-only $PKG=$VERSION gave no $name; log: $FETCH.log"
    fi
    from="$FETCH/$name"
  fi
  got="$(sha256sum "$from" | cut -d' ' -f1)"
  [ "$got" = "$want" ] || die "$name ($from): expected SHA-256 $want ($PKG $VERSION in $LOCK_NAME), found $got"
  if [ "$from" = "$FETCH/$name" ]; then
    mv "$from" "$SOURCES_CACHE/$name"
    from="$SOURCES_CACHE/$name"
  fi
  if ! [ "$from" -ef "$DEST/$name" ]; then
    cp "$from" "$DEST/$name.tmp"
    mv "$DEST/$name.tmp" "$DEST/$name"
  fi
done
rm -rf "$FETCH" "$FETCH.log"
flock -u 7

# A .dsc is of the pinned version and names exactly the pinned files.
for name in "${NAMES[@]}"; do
  case "$name" in *.dsc) ;; *) continue ;; esac
  got="$(sed -n 's/^Version: //p' "$DEST/$name")"
  [ "$got" = "$VERSION" ] || die "$name: expected version $VERSION ($LOCK_NAME), found version $got"
  while read -r sum _ file; do
    [ -n "$file" ] || continue
    i=-1
    for j in "${!NAMES[@]}"; do [ "${NAMES[$j]}" = "$file" ] && i=$j; done
    [ "$i" -ge 0 ] || die "$name names $file, which $LOCK_NAME does not pin"
    [ "${SUMS[$i]}" = "$sum" ] || die "$file: expected SHA-256 ${SUMS[$i]} ($LOCK_NAME), found $sum in $name"
  done < <(awk '/^Checksums-Sha256:/ { s = 1; next } /^[^ ]/ { s = 0 } s' "$DEST/$name")
done
say "$PKG $VERSION: ${NAMES[*]} checked"
