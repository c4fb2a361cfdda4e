#!/usr/bin/env bash
# Builds the web page with Debian's emscripten into build/web/site (the
# page, its scripts, the program, the manifest and its icons, the service
# worker), installing what it needs.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
cd "$ROOT"

need_packages cmake make emscripten node-acorn
# Emscripten runs its JS tools with node. This machine's node may come from
# elsewhere than Debian; only when there is none, take Debian's.
command -v node >/dev/null || need_packages nodejs
cmake --preset web >/dev/null
cmake --build --preset web -j "$JOBS"
