#!/usr/bin/env bash
# The web page's tests, on the download: unpacks carpet-<version>-web.zip
# from dist/ (scripts/release.sh, made first when missing) and checks what
# it holds; builds the release's web build once more with a plain
# `cmake --build`, without NODE_PATH; builds the renderer of the page's
# expected first picture (the core under emscripten's C library, run by
# node); and drives the unpacked page in Debian's Chromium, headless,
# through playwright-core: keys, layouts on phones, tablet and desktop,
# on-screen controls, gestures, saving the picture, offline use and the
# manifest.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
cd "$ROOT"

need_packages unzip
need_release
WEB_BUILD="$RELEASE_TREE/build/web"
ZIP="$DIST/carpet-$CARPET_VERSION-web.zip"
SCRATCH="$(mktemp -d "${TMPDIR:-/tmp}/carpet-web.XXXXXX")"
trap 'rm -rf "$SCRATCH"' EXIT

echo "== $(basename "$ZIP"): $(stat -c %s "$ZIP") bytes"
unzip -q "$ZIP" -d "$SCRATCH"
SITE="$SCRATCH/carpet-$CARPET_VERSION-web"
# One folder: the page's files as the build made them, and the licences.
want="$( (cd "$WEB_BUILD/site" && ls; echo LICENSE.txt; echo licenses; ls "$WEB_BUILD/licenses/licenses" | sed 's|^|licenses/|') | sort)"
got="$(cd "$SCRATCH" && find . -mindepth 1 | sed 's|^\./||' | sort)"
want_top="$(printf '%s\n' "carpet-$CARPET_VERSION-web"; sed "s|^|carpet-$CARPET_VERSION-web/|" <<<"$want")"
[ "$got" = "$(sort <<<"$want_top")" ] || { diff <(sort <<<"$want_top") <(echo "$got") >&2; echo "test-web: the zip does not hold the page and its licences" >&2; exit 1; }
for f in $(cd "$WEB_BUILD/site" && ls); do
  cmp -s "$WEB_BUILD/site/$f" "$SITE/$f" || { echo "test-web: $f in the zip differs from the build's" >&2; exit 1; }
done
grep -q "Copyright (c) .* The Sierpinski Carpet authors" "$SITE/LICENSE.txt" \
  && grep -q "musl" "$SITE/licenses/musl.txt" && grep -qi "emscripten" "$SITE/licenses/emscripten.txt" \
  || { echo "test-web: a licence text is not what it should be" >&2; exit 1; }
echo "the zip holds the page ($(cd "$WEB_BUILD/site" && ls | wc -l) files, as built), LICENSE.txt and licenses/"

echo "== a plain cmake --build, without NODE_PATH"
# Removing the program makes the link, where emscripten runs node, happen again.
rm -f "$WEB_BUILD/site/carpet_web.js"
env -u NODE_PATH cmake --build "$WEB_BUILD" -j "$JOBS" >/dev/null
test -s "$WEB_BUILD/site/carpet_web.js"

need_packages chromium
command -v npm >/dev/null || need_packages npm
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

echo "== expected first picture: the core under emscripten, for node"
mkdir -p "$WEB_BUILD/tools"
em++ -O2 -std=c++17 -I"$RELEASE_TREE/src/core" tests/web/tools/render_expected.cpp "$WEB_BUILD/src/libcarpet_core.a" \
  -sENVIRONMENT=node -sNODERAWFS=1 -sWASM_ASYNC_COMPILATION=0 \
  -o "$WEB_BUILD/tools/render_expected.js"

echo "== browser tests, on the unpacked page"
# The lock file pins playwright-core, which brings no browser of its own;
# install scripts stay off all the same, so nothing is downloaded but it.
(cd tests/web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
CARPET_WEB_BUILD="$WEB_BUILD" CARPET_WEB_SITE="$SITE" node --test tests/web/*.test.mjs
