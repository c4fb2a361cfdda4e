#!/usr/bin/env bash
# Builds the web page and serves it on 127.0.0.1 until interrupted.
#   scripts/serve-web.sh [PORT]      (default 8000)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
cd "$ROOT"

"$ROOT/scripts/build-web.sh"
port="${1:-8000}"
echo "Open http://127.0.0.1:$port/ (Ctrl-C stops the server)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$ROOT/build/web/site"
