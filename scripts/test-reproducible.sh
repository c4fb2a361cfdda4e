#!/usr/bin/env bash
# Reproducibility stage: a second release of the same commit, made from a
# clone of its own in another folder (a path of another length), later,
# under another umask and time zone, must give the same bytes for every
# download as the release in dist/: the same SHA256SUMS. Every download
# that differs is shown with diffoscope, and the stage fails.
#
#   scripts/test-reproducible.sh
#
# dist/ must hold the release of HEAD with nothing uncommitted (made here
# when it has none); the clone's release is made with scripts/release.sh
# from scratch (its own unpacked tarball and build folders), taking only
# what release.sh always reuses: the SDL builds (and the GP2X's C library)
# in ~/.cache/carpet-sdl.
# CARPET_REPRO_KEEP=1 keeps the clone and its release for a look.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
cd "$ROOT"

need_packages git diffoscope msitools

fail() { echo "test-reproducible: FAIL: $*" >&2; exit 1; }
V=$CARPET_VERSION

[ -z "$(git status --porcelain --untracked-files=no)" ] \
  || fail "uncommitted changes: only a commit can be built twice; commit them and make the release again"
need_release
REV="$(git rev-parse HEAD)"
# The release in dist/ is of HEAD: its source tarball is HEAD's.
git archive --format=tar --prefix="carpet-$V/" "$REV" | gzip -n -9 | cmp -s - "$DIST/carpet-$V.tar.gz" \
  || fail "dist/ is not the release of HEAD ($(git rev-parse --short HEAD)): run scripts/release.sh"

WORK="$(mktemp -d "${TMPDIR:-/tmp}/carpet-repro.XXXXXX")"
cleanup() {
  if [ -z "${CARPET_REPRO_KEEP:-}" ]; then rm -rf "$WORK"; else echo "kept $WORK"; fi
}
trap cleanup EXIT

# Another folder, another umask and time zone than the first release's.
CLONE="$WORK/second-release.of/carpet"
FIRST_TZ="${TZ:-$(cat /etc/timezone 2>/dev/null || echo UTC)}"
SECOND_TZ=Pacific/Kiritimati   # UTC+14
[ "$FIRST_TZ" != "$SECOND_TZ" ] || SECOND_TZ=America/Anchorage
echo "== the second release: $(git rev-parse --short "$REV") cloned into $CLONE"
echo "first:  $ROOT, umask $(umask), TZ=$FIRST_TZ, dist/ made $(date -u -r "$DIST/SHA256SUMS" '+%Y-%m-%d %H:%M:%S UTC')"
echo "second: $CLONE, umask 077, TZ=$SECOND_TZ, now $(date -u '+%Y-%m-%d %H:%M:%S UTC')"
git clone -q --no-checkout "$ROOT" "$CLONE"
git -C "$CLONE" checkout -q --detach "$REV"
t0=$SECONDS
(
  cd "$CLONE"
  umask 077
  export TZ="$SECOND_TZ"
  scripts/release.sh >"$WORK/release.log" 2>&1
) || { tail -n 40 "$WORK/release.log"; fail "the second release (log above)"; }
took=$((SECONDS - t0))
sed -n '/^== dist\//,$p' "$WORK/release.log"
echo "-- time: the second release took $took s"

echo "== the two releases compared"
A="$DIST" B="$CLONE/dist"
if cmp -s "$A/SHA256SUMS" "$B/SHA256SUMS"; then
  echo "SHA256SUMS: identical"
else
  echo "SHA256SUMS differ:"
  diff -u "$A/SHA256SUMS" "$B/SHA256SUMS" | sed 's/^/   /' || true
fi
names="$( (cd "$A" && ls; cd "$B" && ls) | sort -u)"
differing=0
for f in $names; do
  if [ ! -f "$A/$f" ] || [ ! -f "$B/$f" ]; then
    echo "DIFFERS: $f is in only one of the releases"
    differing=$((differing + 1))
  elif cmp -s "$A/$f" "$B/$f"; then
    printf 'same:    %s (%d bytes, sha256 %s)\n' "$f" "$(stat -c %s "$A/$f")" "$(sha256sum <"$A/$f" | cut -c1-16)..."
  else
    echo "DIFFERS: $f"
    differing=$((differing + 1))
    # What differs, as diffoscope sees it (its first 300 lines); it reads an
    # installer only as bytes, so first its tables and summary, as msidiff
    # (msitools) reads them.
    if [[ "$f" == *.msi ]]; then
      msidiff "$A/$f" "$B/$f" 2>&1 | head -n 100 | sed 's/^/   msidiff: /' || true
    fi
    timeout 600 diffoscope --no-progress --text - "$A/$f" "$B/$f" 2>&1 | head -n 300 | sed 's/^/   /' || true
  fi
done
[ "$differing" -eq 0 ] && cmp -s "$A/SHA256SUMS" "$B/SHA256SUMS" \
  || fail "$differing download(s) differ between two releases of the same commit"
echo "== reproducible: every download of $(git rev-parse --short "$REV") built twice gave the same bytes"
