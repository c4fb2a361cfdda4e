#!/usr/bin/env bash
# Runs every test: installs what is missing, builds and tests the native
# programs, runs the unit suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, builds the fuzz programs, makes the release
# (every download, into dist/), then runs the end-to-end stages
# (tests/stages, pytest): each download checked as a user gets it (the
# source, the Debian package, the ARM and GP2X programs, Windows: the zips
# and the installers, and the web page), the native programs, the fuzz
# programs (60 s each), a second release from another clone that must give
# the same bytes, and last, with packages from the network, the README's
# run command in fresh Debian 12 and 13 roots and the desktop program from
# the Debian package on Debian 13's sdl12-compat.
# pytest's closing summary line is the last line printed; the exit status
# is pytest's.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
cd "$ROOT"

# What each step costs, for docs/testing.md's table (tools/suite-costs.py
# makes it from these and the stages' JUnit XML): one line per step, its
# name and seconds.
COSTS="$ROOT/build/suite-costs"
mkdir -p "$COSTS"
: >"$COSTS/steps.tsv"
step_start=$SECONDS
# timed NAME: the seconds since the last timed step (or the start) go to
# steps.tsv as NAME's.
timed() {
  printf '%s\t%d\n' "$1" $((SECONDS - step_start)) >>"$COSTS/steps.tsv"
  step_start=$SECONDS
}

need_packages "${NATIVE_PACKAGES[@]}" "${STAGE_PACKAGES[@]}"
# The web page's tests install playwright-core with npm; node may come from
# elsewhere than Debian, with its own npm.
command -v npm >/dev/null || need_packages npm
timed "installs"

# The native build compiles src/ as C++98, warnings as errors
# (cmake/CarpetSDL.cmake's carpet_cxx98, CARPET_WERROR in the preset).
echo "== native build and tests"
cmake --preset native >/dev/null
cmake --build --preset native -j "$JOBS"
timed "native build"
ctest --preset native
timed "native unit tests"

echo "== unit tests under AddressSanitizer + UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$JOBS"
timed "asan build"
ctest --preset asan
timed "asan unit tests"

# The fuzz programs (libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer) are built here and run by the stages
# (tests/stages/test_fuzz.py, 60 s each). llvm-14 brings llvm-symbolizer,
# for readable stack traces in a finding.
echo "== the fuzz programs"
need_packages clang-14 libclang-rt-14-dev llvm-14
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$JOBS"
timed "fuzz build"

# The release, as scripts/release.sh makes it for users; then each download
# is checked as a user gets it.
echo "== the release"
scripts/release.sh
timed "release"

# The stages, one pytest run; the fresh-root and Debian 13 stages come last
# (conftest.py), so that their outcome never hides the other downloads'
# checks. A run that
# collects no test (pytest's status 5) is a broken suite, never a pass.
echo "== the end-to-end stages (tests/stages)"
status=0
/usr/bin/python3 -m pytest tests/stages -ra --junitxml="$COSTS/stages.xml" -o junit_family=legacy || status=$?
timed "stages"
if [ "$status" -eq 5 ]; then
  echo "test.sh: FAIL: pytest collected no tests in tests/stages" >&2
fi
exit "$status"
