#!/usr/bin/env bash
# End-to-end tests of the real carpet_desktop. Each case that needs a display
# starts its own Xvfb on a free display number and stops it at the end.
#
#   desktop.sh CASE      CASE: first_window hold_right close_window sigterm
#                              init_failure video_mode_failure signal_stress
#                              memcheck view save save_blocked
#
# CTest sets the paths (tests/desktop.cmake): CARPET_DESKTOP, RENDER_REFERENCE,
# FAIL_VIDEO_MODE, SDL_INIT_ERROR, X_CLOSE_WINDOW, DESKTOP_HEADER, SDL_SPY,
# SIGNAL_STRESS, E2E_WORK. STRESS_RUNS (default 200) sets how many runs
# signal_stress makes.
# Screenshots and logs stay in E2E_WORK for a look after a failure.
set -euo pipefail

: "${CARPET_DESKTOP:?}" "${E2E_WORK:?}"
WAIT=${E2E_WAIT:-60}          # seconds any one wait may take on a loaded machine

rm -rf "$E2E_WORK"
mkdir -p "$E2E_WORK"
cd "$E2E_WORK"

fail() { echo "FAIL: $*" >&2; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"

XVFB_PID=""
PROG_PID=""
cleanup() {
  if [ -n "$PROG_PID" ] && kill -0 "$PROG_PID" 2>/dev/null; then
    kill -KILL "$PROG_PID" 2>/dev/null || true
  fi
  stop_xvfb
}
trap cleanup EXIT

# Xvfb on a free display of its own (start_xvfb, scripts/lib.sh).
start_x() {
  start_xvfb xvfb.log "$WAIT" || fail "could not start Xvfb (last log: $E2E_WORK/xvfb.log)"
  echo "Xvfb on $DISPLAY"
}

# Starts the program (with any arguments) under the display.
start_program() {
  "$CARPET_DESKTOP" "$@" >prog.out 2>prog.err &
  PROG_PID=$!
}

# Prints the id of the program's visible window once it has one. Polls:
# xdotool gives up at once when a window it looks at goes away meanwhile,
# as SDL's windows may while it starts.
find_window() {
  local id="" end=$((SECONDS + WAIT))
  while :; do
    id=$(xdotool search --onlyvisible --pid "$PROG_PID" 2>/dev/null | head -n 1) || true
    [ -n "$id" ] && break
    kill -0 "$PROG_PID" 2>/dev/null || fail "the program ended before showing a window"
    [ $SECONDS -lt $end ] || fail "no window of the program within ${WAIT}s"
    sleep 0.1
  done
  echo "$id"
}

shot() { import -window "$1" "png:$2"; }

# Number of pixels in which two images differ.
diff_pixels() {
  local n
  n=$(compare -metric AE "$1" "$2" null: 2>&1 >/dev/null) || true
  echo "${n%% *}"
}

# Waits until the window shows exactly the image $2; screenshots go to $3.
wait_for_picture() {
  local win=$1 want=$2 out=$3 end=$((SECONDS + WAIT)) n=""
  while :; do
    shot "$win" "$out"
    n=$(diff_pixels "$want" "$out")
    [ "$n" = 0 ] && return 0
    [ $SECONDS -lt $end ] || fail "window never showed $want: $n pixels differ in $out"
    sleep 0.2
  done
}

# Waits until two screenshots 0.3 s apart are the same; leaves it in $2.
wait_for_still() {
  local win=$1 out=$2 end=$((SECONDS + WAIT))
  shot "$win" "$out"
  while :; do
    sleep 0.3
    shot "$win" "$out.next.png"
    if [ "$(diff_pixels "$out" "$out.next.png")" = 0 ]; then
      rm -f "$out.next.png"
      return 0
    fi
    mv "$out.next.png" "$out"
    [ $SECONDS -lt $end ] || fail "the picture kept changing for ${WAIT}s"
  done
}

# The longest run of one non-black colour along a row (h) or column (v) of
# an image: prints "START LENGTH". The carpet's centre square is the only
# run longer than 81 pixels.
longest_run() {
  local img=$1 dir=$2 at=$3 crop
  if [ "$dir" = h ]; then crop="$(identify -format %w "$img")x1+0+$at"; else crop="1x$(identify -format %h "$img")+$at+0"; fi
  convert "$img" -crop "$crop" +repage -depth 8 txt:- |
    awk 'NR > 1 { print $3 }' |
    awk '{ if ($1 == c) n++; else { if (c != "#000000" && n > best) { best = n; start = s } c = $1; n = 1; s = NR - 1 } }
         END { if (c != "#000000" && n > best) { best = n; start = s } print start + 0, best + 0 }'
}

# Waits up to WAIT seconds for the program to end; sets RC to its status.
wait_exit() {
  wait_ended "$PROG_PID" "$WAIT" || fail "the program did not end within ${WAIT}s"
  RC=$EXIT_STATUS
  PROG_PID=""
}

# The caption the program is built with, from the header that defines it.
title() {
  sed -n 's/^#define DESK_TITLE "\(.*\)"$/\1/p' "$DESKTOP_HEADER"
}

# A running program with its first picture on the screen; sets WIN.
start_and_wait_for_first_picture() {
  start_x
  "$RENDER_REFERENCE" desktop reference.bmp
  start_program "$@"
  WIN=$(find_window)
  wait_for_picture "$WIN" reference.bmp first.png
}

expect_clean_exit() {
  wait_exit
  [ "$RC" = 0 ] || fail "exit status $RC, expected 0 (stderr: $(cat prog.err))"
  [ ! -s prog.err ] || fail "unexpected output on stderr: $(cat prog.err)"
}

case "${1:-}" in
first_window)
  # Arguments change nothing.
  start_and_wait_for_first_picture --fullscreen -w 320 extra
  geometry=$(xwininfo -id "$WIN" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
  [ "$geometry" = 640x480 ] || fail "window is $geometry, expected 640x480"
  t=$(title)
  case "$t" in
  "Sierpinski Carpet - "?*) ;;
  *) fail "DESK_TITLE is '$t', expected 'Sierpinski Carpet - ' and the site's address" ;;
  esac
  name=$(xdotool getwindowname "$WIN")
  [ "$name" = "$t" ] || fail "window title is '$name', expected '$t'"
  kill -TERM "$PROG_PID"
  expect_clean_exit
  ;;

hold_right)
  start_and_wait_for_first_picture
  read -r left0 width0 < <(longest_run first.png h 240)
  read -r top0 height0 < <(longest_run first.png v $((left0 + width0 / 2)))
  [ "$width0" = 243 ] && [ "$height0" = 243 ] ||
    fail "centre square in the first picture is ${width0}x${height0} (expected 243x243)"

  # Keys go to the window under the pointer when nothing else has focus.
  xdotool mousemove --sync --window "$WIN" 320 240
  xdotool windowfocus --sync "$WIN"
  xdotool keydown Right
  end=$((SECONDS + WAIT))
  while :; do
    shot "$WIN" held.png
    read -r left _ < <(longest_run held.png h 240)
    [ "$left" -le $((left0 - 10)) ] && break
    if [ $SECONDS -ge $end ]; then
      xdotool keyup Right
      fail "the centre square did not move left while Right was held (left edge $left, was $left0)"
    fi
    sleep 0.1
  done
  xdotool keyup Right

  # Released: the figure stops where it is.
  wait_for_still "$WIN" released.png
  read -r left1 width1 < <(longest_run released.png h 240)
  read -r top1 height1 < <(longest_run released.png v $((left1 + width1 / 2)))
  [ "$left1" -lt "$left0" ] || fail "left edge $left1, expected left of $left0"
  [ "$width1" = 243 ] && [ "$height1" = 243 ] || fail "centre square is now ${width1}x${height1}"
  [ "$top1" = "$top0" ] || fail "the figure moved vertically: top edge $top1, was $top0"
  sleep 0.5
  shot "$WIN" later.png
  [ "$(diff_pixels released.png later.png)" = 0 ] || fail "the figure still moves after Right was released"
  echo "centre square: left edge $left0 -> $left1, top edge $top0 -> $top1"
  kill -TERM "$PROG_PID"
  expect_clean_exit
  ;;

close_window)
  start_and_wait_for_first_picture
  "$X_CLOSE_WINDOW" "$WIN"
  expect_clean_exit
  ;;

sigterm)
  start_and_wait_for_first_picture
  kill -TERM "$PROG_PID"
  expect_clean_exit
  ;;

init_failure)
  unset DISPLAY
  export SDL_VIDEODRIVER=nonexistent
  sdl_text=$("$SDL_INIT_ERROR") || fail "SDL_Init did not fail with SDL_VIDEODRIVER=$SDL_VIDEODRIVER"
  start_program
  wait_exit
  [ "$RC" = 1 ] || fail "exit status $RC, expected 1"
  printf 'Couldn'"'"'t initialize SDL: %s\n' "$sdl_text" >expected.err
  cmp -s expected.err prog.err || fail "stderr was '$(cat prog.err)', expected '$(cat expected.err)'"
  [ ! -s prog.out ] || fail "unexpected output on stdout: $(cat prog.out)"
  ;;

video_mode_failure)
  unset DISPLAY
  export SDL_VIDEODRIVER=dummy
  export FAIL_VIDEO_MODE_ERROR="no such mode (injected by the test)"
  export FAIL_VIDEO_MODE_LOG="$E2E_WORK/mode.log"
  LD_PRELOAD="$FAIL_VIDEO_MODE" start_program
  wait_exit
  [ "$RC" = 2 ] || fail "exit status $RC, expected 2"
  printf 'Couldn'"'"'t set 640x480x32 video mode: %s\n' "$FAIL_VIDEO_MODE_ERROR" >expected.err
  cmp -s expected.err prog.err || fail "stderr was '$(cat prog.err)', expected '$(cat expected.err)'"
  [ -s mode.log ] || fail "the program never asked for a video mode"
  [ "$(cat mode.log)" = "640 480 32 SDL_DOUBLEBUF" ] ||
    fail "requested mode '$(cat mode.log)', expected '640 480 32 SDL_DOUBLEBUF'"
  ;;

signal_stress)
  # SIGTERM or SIGINT at random moments, from start-up to a loop redrawing
  # with Right held (every second run) or idling, on SDL's dummy drivers:
  # every run ends within 5 s with status 0 and SDL_Quit called.
  : "${SDL_SPY:?}" "${SIGNAL_STRESS:?}"
  unset DISPLAY
  mkdir -p runs
  "$SIGNAL_STRESS" --runs "${STRESS_RUNS:-200}" --jobs 4 --window 500 --hold 0:keydown:275 \
    --work "$PWD/runs" -- env LD_PRELOAD="$SDL_SPY" SDL_VIDEODRIVER=dummy "$CARPET_DESKTOP" ||
    fail "signal_stress: some runs failed (folders in $PWD/runs)"
  ;;

memcheck)
  # A scripted run under valgrind's memcheck, on SDL's dummy drivers: held
  # keys, alone and together, step up, down to 0 and below, reset, then a
  # close after 270 frames. No memory error, nothing definitely lost, and the
  # run really went to its end.
  : "${SDL_SPY:?}"
  unset DISPLAY
  # Keys: 273 Up, 274 Down, 275 Right, 276 Left, 119 w, 115 s, 113 q, 97 a, 101 e.
  events="0:keydown:275 30:keydown:113 60:keyup:275 60:keydown:119
    90:keyup:119 90:keydown:97 90:keydown:97 90:keydown:115 110:keydown:97
    130:keyup:115 130:keydown:101 130:keydown:273 130:keydown:276 160:keydown:274
    190:keyup:273 190:keyup:274 190:keyup:276 200:keydown:115 260:keyup:115 270:quit"
  STATUS=0
  env LD_PRELOAD="$SDL_SPY" SPY_EVENTS="$events" SPY_QUIT_LOG="$PWD/quit.log" \
    SPY_FRAME_LOG="$PWD/frames.log" SDL_VIDEODRIVER=dummy \
    "${MEMCHECK[@]}" --log-file=memcheck.log "$CARPET_DESKTOP" >prog.out 2>prog.err || STATUS=$?
  memcheck_summary memcheck.log
  [ "$STATUS" -ne 99 ] || { cat memcheck.log >&2; fail "memcheck found errors or definite leaks"; }
  [ "$STATUS" -eq 0 ] || { cat prog.err memcheck.log >&2; fail "exit status $STATUS, expected 0"; }
  [ "$(cat quit.log 2>/dev/null)" = SDL_Quit ] || fail "SDL_Quit was not called once"
  [ "$(cat frames.log)" = 271 ] || fail "the run ended after $(cat frames.log) frames, expected 271"
  ;;

view)
  # The mouse and full screen under a window manager (openbox), driven and
  # judged by tests/e2e/desktop_view.py, which says what it checks; here on
  # the distribution's SDL 1.2, the library the memory map shows.
  start_x
  STATUS=0
  python3 "$(dirname "${BASH_SOURCE[0]}")/desktop_view.py" --header "$DESKTOP_HEADER" --wm openbox \
    --work "$E2E_WORK/view" --maps "$E2E_WORK/maps" --wait "$WAIT" -- "$CARPET_DESKTOP" || STATUS=$?
  sdl=$(awk '$6 ~ /\/libSDL-1\.2\.so/ { print $6; exit }' "$E2E_WORK/maps" 2>/dev/null || true)
  echo "SDL loaded: ${sdl:-none seen}${sdl:+ ($(dpkg -S "$(readlink -f "$sdl")" 2>/dev/null | cut -d: -f1) $(dpkg-query -W -f='${Version}' libsdl1.2debian 2>/dev/null))}"
  [ "$STATUS" = 0 ] || fail "desktop_view.py: some checks failed (screenshots in $E2E_WORK/view)"
  ;;

save)
  # F12 under a window manager, judged by tests/e2e/desktop_save.py: each
  # file against the screen, in the window and full screen, two in a second,
  # the title, and the colours of a run that saved nothing. The pictures go
  # to a folder of this test's, named the way users name theirs.
  start_x
  STATUS=0
  mkdir -p "$E2E_WORK/pictures"
  XDG_PICTURES_DIR="$E2E_WORK/pictures" python3 "$(dirname "${BASH_SOURCE[0]}")/desktop_save.py" \
    --header "$DESKTOP_HEADER" --wm openbox --work "$E2E_WORK/save" --wait "$WAIT" \
    --pictures "$E2E_WORK/pictures" --reference -- "$CARPET_DESKTOP" || STATUS=$?
  [ "$STATUS" = 0 ] || fail "desktop_save.py: some checks failed (screenshots in $E2E_WORK/save)"
  ;;

save_blocked)
  # F12 where nothing can be written: the pictures folder and the current
  # folder are one read-only mount (a mount, since modes do not stop root),
  # made in a mount namespace of the program's own.
  start_x
  STATUS=0
  mkdir -p "$E2E_WORK/read-only"
  python3 "$(dirname "${BASH_SOURCE[0]}")/desktop_save.py" \
    --header "$DESKTOP_HEADER" --wm openbox --work "$E2E_WORK/save" --wait "$WAIT" \
    --pictures "$E2E_WORK/read-only" --blocked -- \
    unshare -m --propagation private sh -c \
      'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" && cd "$0" && XDG_PICTURES_DIR="$0" exec "$1"' \
      "$E2E_WORK/read-only" "$CARPET_DESKTOP" || STATUS=$?
  [ "$STATUS" = 0 ] || fail "desktop_save.py --blocked: some checks failed (screenshots in $E2E_WORK/save)"
  ;;

*)
  echo "usage: $0 first_window|hold_right|close_window|sigterm|init_failure|video_mode_failure|signal_stress|memcheck|view|save|save_blocked" >&2
  exit 64
  ;;
esac
echo "desktop e2e $1: ok"
