#!/usr/bin/env bash
# The release as a whole (scripts/release.sh, made first when missing):
#   - dist/ holds every download, each with this version in its name, and
#     nothing else; SHA256SUMS lists exactly them and `sha256sum -c` passes;
#   - the source tarball holds one folder carpet-<version>/ with exactly the
#     files git tracks, none of the build's products; unpacked into an
#     empty folder, without .git, the native preset configures, builds and
#     passes its unit tests.
# The downloads themselves are checked by the stages of their platforms
# (test-windows.sh, test-msi.sh, test-deb.sh, test-arm.sh, test-web.sh,
# tests/stages/test_gp2x.py),
# and that a second release gives the same bytes by test-reproducible.sh.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
cd "$ROOT"

need_packages git tar gzip coreutils "${NATIVE_PACKAGES[@]}"
need_release
V=$CARPET_VERSION
fail() { echo "test-release: FAIL: $*" >&2; exit 1; }
SCRATCH="$(mktemp -d "${TMPDIR:-/tmp}/carpet-release.XXXXXX")"
trap 'rm -rf "$SCRATCH"' EXIT

echo "== dist/"
want=("carpet-$V.tar.gz" "carpet-$V-windows-x86.zip" "carpet-$V-windows-x86.msi"
  "carpet-$V-windows-x64.msi" "carpet_${V}_amd64.deb" "carpet-$V-linux-arm.tar.gz" "carpet-$V-gp2x.zip"
  "carpet-$V-web.zip")
for f in "${want[@]}"; do
  [ -s "$DIST/$f" ] || fail "no $f in dist/"
  printf '%10d  %s\n' "$(stat -c %s "$DIST/$f")" "$f"
done
extra="$(cd "$DIST" && ls | grep -vxF -f <(printf '%s\n' "${want[@]}" SHA256SUMS) || true)"
[ -z "$extra" ] || fail "dist/ also holds: $extra"
# SHA256SUMS names every download once and nothing else, and they match.
listed="$(awk '{ sub(/^\*/, "", $2); print $2 }' "$DIST/SHA256SUMS" | sort)"
present="$(cd "$DIST" && ls | grep -vx SHA256SUMS | sort)"
[ "$listed" = "$present" ] || fail "SHA256SUMS lists [$(echo $listed)], dist/ holds [$(echo $present)]"
(cd "$DIST" && sha256sum -c SHA256SUMS) || fail "sha256sum -c SHA256SUMS"

echo "== the source tarball"
tar -tzf "$DIST/carpet-$V.tar.gz" >"$SCRATCH/names"
# Files only (git archive lists folders too), without the top folder.
grep -v '/$' "$SCRATCH/names" | sed -n "s|^carpet-$V/||p" | sort >"$SCRATCH/files"
[ "$(grep -vc "^carpet-$V/" "$SCRATCH/names")" -eq 0 ] || fail "the tarball has entries outside carpet-$V/"
git ls-files | sort >"$SCRATCH/tracked"
diff -u "$SCRATCH/tracked" "$SCRATCH/files" >&2 || fail "the tarball's files are not the ones git tracks"
echo "carpet-$V/ with the $(wc -l <"$SCRATCH/files") files git tracks"

mkdir "$SCRATCH/unpacked"
tar -xzf "$DIST/carpet-$V.tar.gz" -C "$SCRATCH/unpacked"
SRC="$SCRATCH/unpacked/carpet-$V"
[ ! -e "$SRC/.git" ] || fail "the unpacked source has a .git"
(
  cd "$SRC"
  # No git around: the build must not need it.
  export GIT_DIR=/nonexistent GIT_CEILING_DIRECTORIES="$SCRATCH"
  cmake --preset native >"$SCRATCH/configure.log" 2>&1 || { cat "$SCRATCH/configure.log" >&2; exit 1; }
  cmake --build --preset native -j "$JOBS" >"$SCRATCH/build.log" 2>&1 || { tail -n 40 "$SCRATCH/build.log" >&2; exit 1; }
  ctest --preset native -L unit
) || fail "the unpacked source did not configure, build and pass its unit tests"
grep -q "^CMAKE_PROJECT_VERSION:STATIC=$V$" "$SRC/build/native/CMakeCache.txt" \
  || fail "the unpacked source does not build version $V"
echo "== release tests passed"
