#!/usr/bin/env bash
# Runs a command on an X server of its own, for the scripts that need a
# display where there is none (scripts/run-desktop.sh, scripts/bench-web.sh).
#
#   scripts/xserver.sh COMMAND [ARG...]
#
# Xvfb picks a free display number itself and writes it to -displayfd;
# -noreset keeps it from resetting (and dropping connections) whenever its
# last client leaves, which SDL_Init, connecting twice, would otherwise
# meet. COMMAND runs with DISPLAY set to it, and the server is stopped when
# COMMAND ends; the exit status is COMMAND's (1 when no server started).
# Needs bash, coreutils and Xvfb only: no Python.
set -uo pipefail

if [ $# -eq 0 ]; then
  echo "usage: scripts/xserver.sh COMMAND [ARG...]" >&2
  exit 2
fi
command -v Xvfb >/dev/null || { echo "xserver.sh: Xvfb is not installed (Debian: xvfb)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/carpet-xserver.XXXXXX") || exit 1
xvfb=""
stop_server() {
  if [ -n "$xvfb" ]; then
    kill -TERM "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
    xvfb=""
  fi
  rm -rf "$work"
}
trap stop_server EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The number comes through a FIFO: the shell opens its writing end for Xvfb
# before starting it, so the read below ends either with the number or, if
# Xvfb fails, with end of file.
mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
  3>"$work/displayfd" >"$work/xvfb.log" 2>&1 </dev/null &
xvfb=$!
number=""
read -r -t "${CARPET_WAIT:-60}" number <"$work/displayfd"
case "$number" in
  '' | *[!0-9]*)
    echo "xserver.sh: Xvfb did not start; its log:" >&2
    sed 's/^/  /' "$work/xvfb.log" >&2
    exit 1 ;;
esac

status=0
DISPLAY=":$number" "$@" || status=$?
exit "$status"
