#!/usr/bin/env bash
# Builds the web page with Debian's emscripten into build/web/site
# (index.html, carpet_web.js, carpet_web.wasm), installing what it needs.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
cd "$ROOT"

need_packages cmake make emscripten node-acorn
# Emscripten runs its JS tools with node. This machine's node may come from
# elsewhere than Debian; only when there is none, take Debian's.
command -v node >/dev/null || need_packages nodejs
# Emscripten's JS tools load acorn, which Debian keeps here, not in node's
# own module path.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

cmake --preset web >/dev/null
cmake --build --preset web -j "$JOBS"
