#!/usr/bin/env bash
# The web page's tests: builds the page (and once more with a plain
# `cmake --build`, without NODE_PATH), builds the renderer of its expected
# first picture (the core under emscripten's C library, run by node), and
# drives the page in Debian's Chromium, headless, through playwright-core:
# keys, layouts on phones, tablet and desktop, on-screen controls, gestures,
# offline use and the manifest.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
cd "$ROOT"

"$ROOT/scripts/build-web.sh"

echo "== a plain cmake --build, without NODE_PATH"
# Removing the program makes the link, where emscripten runs node, happen again.
rm -f build/web/site/carpet_web.js
env -u NODE_PATH cmake --build build/web -j "$JOBS" >/dev/null
test -s build/web/site/carpet_web.js

need_packages chromium
command -v npm >/dev/null || need_packages npm
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

echo "== expected first picture: the core under emscripten, for node"
mkdir -p build/web/tools
em++ -O2 -std=c++17 -Isrc/core tests/web/tools/render_expected.cpp build/web/src/libcarpet_core.a \
  -sENVIRONMENT=node -sNODERAWFS=1 -sWASM_ASYNC_COMPILATION=0 \
  -o build/web/tools/render_expected.js

echo "== browser tests"
# The lock file pins playwright-core, which brings no browser of its own;
# install scripts stay off all the same, so nothing is downloaded but it.
(cd tests/web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
CARPET_WEB_BUILD="$ROOT/build/web" node --test tests/web/*.test.mjs
