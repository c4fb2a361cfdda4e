# Shared by the valgrind scripts in this folder; source it, don't run it.
# Builds carpet_draw_once (one picture, or its floor with --floor) in
# BUILD_DIR (default build/native, configured RelWithDebInfo if new) and
# leaves its path in DRAW, with the working folder at the project's root.
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"
cd "$ROOT"
need_packages "${NATIVE_PACKAGES[@]}" valgrind

BUILD="${BUILD_DIR:-build/native}"
[ -f "$BUILD/CMakeCache.txt" ] || cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" --target carpet_draw_once -j "$JOBS" >/dev/null
DRAW="$BUILD/bench/carpet_draw_once"
