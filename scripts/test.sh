#!/usr/bin/env bash
# Runs every test: installs what is missing, builds and tests the native
# programs, runs the unit suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, builds the fuzz programs, makes the release
# (every download, into dist/) beside those builds, then runs the
# end-to-end stages (tests/stages, pytest, a worker per core): each
# download checked as a user gets it (the source, the Debian package, the
# ARM and GP2X programs, Windows: the zips and the installers, and the web
# page), the native programs, the fuzz programs (60 s each), a second
# release from another clone that must give the same bytes, and, with
# packages from the network, the README's run command in fresh Debian 12
# and 13 roots and the desktop program from the Debian package on Debian
# 13's sdl12-compat.
# Compilers run through ccache, and what the first run on a machine makes
# (SDL and the other outside libraries, the Debian roots, npm's and apt's
# downloads) is kept in ~/.cache for the next.
# pytest's closing summary line is the last line printed; the exit status
# is pytest's.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
cd "$ROOT"

# What each step costs, for docs/testing.md's table (tools/suite-costs.py
# makes it from these and the stages' JUnit XML): one line per step, its
# name, seconds, and when it started (seconds from the start; the release
# runs beside the native builds).
COSTS="$ROOT/build/suite-costs"
mkdir -p "$COSTS"
: >"$COSTS/steps.tsv"
run_start=$SECONDS
step_start=$SECONDS
# timed NAME: the seconds since the last timed step (or the start) go to
# steps.tsv as NAME's.
timed() {
  printf '%s\t%d\t%d\n' "$1" $((SECONDS - step_start)) $((step_start - run_start)) >>"$COSTS/steps.tsv"
  step_start=$SECONDS
}

# Everything the run installs, in one apt-get run before anything else
# starts (two apt-gets at once would wait on each other's lock): the native
# build's, the stages', the fuzz programs' (clang 14; llvm-14 brings
# llvm-symbolizer, for readable stack traces in a finding) and the
# release's.
need_packages "${NATIVE_PACKAGES[@]}" "${STAGE_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}" "${RELEASE_PACKAGES[@]}"
# The web page's tests install playwright-core with npm; node may come from
# elsewhere than Debian, with its own npm.
command -v npm >/dev/null || need_packages npm
timed "installs"

# Compilers run through ccache (kept in ~/.cache/ccache, or CCACHE_DIR):
# an object is taken from the cache only when the preprocessed source, the
# flags and the compiler are the same, so a change recompiles exactly what
# it touches. Paths under the checkout are hashed relative to it, so a
# fresh clone elsewhere finds the objects of the last one (not the
# release's: its compilers get the paths as they are, so that its bytes
# never depend on ccache; it finds the objects of a clone in the same
# folder).
# CMake takes the launcher from these variables when it first configures a
# build folder.
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1
ccache --max-size=5G >/dev/null

# The clean Debian roots' bases for the stages (tests/stages/clean_roots.py,
# cached) are downloaded meanwhile, if missing: network, not cores. A
# failure here is the stages' to report, when they make them again.
/usr/bin/python3 tests/stages/clean_roots.py bookworm trixie >"$COSTS/clean-roots.log" 2>&1 &

# The release (scripts/release.sh: every download, into dist/) is made
# beside the native builds: it is mostly other compilers' work and SDL's
# serial configure scripts, which leave a core free. Its log is printed
# when it ends.
release_start=$SECONDS
scripts/release.sh >"$COSTS/release.log" 2>&1 &
release_pid=$!
trap 'kill "$release_pid" 2>/dev/null || true' EXIT

# The native build compiles src/ as C++98, warnings as errors
# (cmake/CarpetSDL.cmake's carpet_cxx98, CARPET_WERROR in the preset).
echo "== native build and tests"
cmake --preset native >/dev/null
cmake --build --preset native -j "$JOBS"
timed "native build"
ctest --preset native -j "$JOBS"
timed "native unit tests"

echo "== unit tests under AddressSanitizer + UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$JOBS"
timed "asan build"
ctest --preset asan -j "$JOBS"
timed "asan unit tests"

# The fuzz programs (libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer) are built here and run by the stages
# (tests/stages/test_fuzz.py, 60 s each).
echo "== the fuzz programs"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$JOBS"
timed "fuzz build"

echo "== the release"
release_status=0
wait "$release_pid" || release_status=$?
trap - EXIT
cat "$COSTS/release.log"
printf '%s\t%d\t%d\n' "release (beside the builds)" $((SECONDS - release_start)) $((release_start - run_start)) \
  >>"$COSTS/steps.tsv"
# Its parts, from the "release: time: NAME SECONDS START" lines of its log.
sed -n 's/^release: time: \(.*\) \([0-9]*\) \([0-9]*\)$/\1\t\2\t\3/p' "$COSTS/release.log" |
  while IFS=$'\t' read -r name took at; do
    printf 'release: %s\t%d\t%d\n' "$name" "$took" $((release_start - run_start + at))
  done >>"$COSTS/steps.tsv"
if [ "$release_status" -ne 0 ]; then
  echo "test.sh: FAIL: scripts/release.sh ended with status $release_status" >&2
  exit "$release_status"
fi
timed "waiting for the release"

# The stages, one pytest run, its tests spread over a worker per core
# (pytest-xdist): the tests that share a module's fixture run on one worker
# (conftest.py groups them), the longest groups first. A run that collects
# no test (pytest's status 5) is a broken suite, never a pass.
echo "== the end-to-end stages (tests/stages)"
status=0
/usr/bin/python3 -m pytest tests/stages -ra -n "$JOBS" --dist loadgroup \
  --junitxml="$COSTS/stages.xml" -o junit_family=legacy || status=$?
timed "stages"
if [ "$status" -eq 5 ]; then
  echo "test.sh: FAIL: pytest collected no tests in tests/stages" >&2
fi
exit "$status"
