#!/usr/bin/env bash
# End-to-end tests of the real carpet_handheld on SDL's dummy drivers.
#
#   handheld.sh CASE    CASE: first_picture quit_without_menu quit_starts_menu
#                             init_failure video_mode_failure signal_stress
#                             memcheck
#
# CTest sets the paths (tests/handheld.cmake): CARPET_HANDHELD,
# RENDER_REFERENCE, SDL_SPY, MENU_STANDIN, SIGNAL_STRESS, E2E_WORK and, when
# the desktop tests are built too, SDL_INIT_ERROR. STRESS_RUNS (default 200)
# sets how many runs signal_stress makes.
#
# The program execs the menu at /usr/gp2x/gp2xmenu when it ends. So that it
# really does, without anything written to the machine's /usr, each run
# happens in a private mount namespace (unshare -m): /usr is overlaid there,
# /usr/gp2x is an empty tmpfs that holds the stand-in menu or nothing, and
# /dev/input is hidden so no joystick is found. Where namespaces or
# overlayfs are not allowed the cases that need the stand-in exit 77 (CTest
# reports them as skipped) and the others run directly, if this machine has
# no menu program and no joystick devices of its own.
set -euo pipefail

: "${CARPET_HANDHELD:?}" "${SDL_SPY:?}" "${MENU_STANDIN:?}" "${E2E_WORK:?}"
WAIT=${E2E_WAIT:-60}          # seconds any one wait may take on a loaded machine
MENU=/usr/gp2x/gp2xmenu

rm -rf "$E2E_WORK"
mkdir -p "$E2E_WORK"
cd "$E2E_WORK"

fail() { echo "FAIL: $*" >&2; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
skip() { echo "SKIP: $*" >&2; exit 77; }

PROG_PID=""
cleanup() {
  if [ -n "$PROG_PID" ] && kill -0 "$PROG_PID" 2>/dev/null; then
    kill -KILL "$PROG_PID" 2>/dev/null || true
  fi
}
trap cleanup EXIT

# Whether this shell may set up the namespace in_place describes.
namespace_works() {
  mkdir -p probe
  unshare -m --propagation private -- bash -c '
    mount -t tmpfs carpet-e2e "$1" && mkdir "$1/u" "$1/w" &&
    mount -t overlay carpet-e2e -o "lowerdir=/usr,upperdir=$1/u,workdir=$1/w" /usr' \
    carpet-probe "$PWD/probe" >/dev/null 2>&1
}
if namespace_works; then NS=yes; else NS=no; fi

# check_place with|without: skips the case when the program cannot be run
# where the menu program is the stand-in (with) or absent (without).
check_place() {
  [ "$NS" = no ] || return 0
  [ "$1" = without ] || skip "no mount namespace with overlayfs here, so no stand-in menu"
  [ ! -e "$MENU" ] || skip "this machine has its own $MENU"
  ! ls /dev/input/js* /dev/js* >/dev/null 2>&1 || skip "this machine has joystick devices"
}

# in_place with|without COMMAND...: replaces this shell with COMMAND, run
# where the menu program is the stand-in or absent; the pid stays the same.
in_place() {
  local menu=$1
  shift
  if [ "$NS" = no ]; then
    exec "$@"
  fi
  mkdir -p ns
  exec unshare -m --propagation private -- bash -c '
    set -e
    ns=$1 menu=$2 standin=$3
    shift 3
    mount -t tmpfs carpet-e2e "$ns"
    mkdir -p "$ns/upper/gp2x" "$ns/work"
    mount -t overlay carpet-e2e -o "lowerdir=/usr,upperdir=$ns/upper,workdir=$ns/work" /usr
    mount -t tmpfs carpet-e2e /usr/gp2x
    if [ "$menu" = with ]; then cp "$standin" /usr/gp2x/gp2xmenu; fi
    if [ -d /dev/input ]; then mount -t tmpfs carpet-e2e /dev/input; fi
    exec "$@"' carpet-ns "$PWD/ns" "$menu" "$MENU_STANDIN" "$@"
}

# The program with the spy preloaded; it and the menu that may replace it
# see the paths of the first picture, the SDL_Quit log and the menu's record.
program() {
  PROGRAM=(env LD_PRELOAD="$SDL_SPY" SPY_FIRST_FLIP="$PWD/first.bmp"
    SPY_QUIT_LOG="$PWD/quit.log" MENU_RECORD="$PWD/menu.record"
    SDL_VIDEODRIVER="${VIDEO_DRIVER:-dummy}"
    SDL_AUDIODRIVER=dummy "$CARPET_HANDHELD")
}

# run_to_sigterm with|without: starts the program, waits for its first
# picture, sends SIGTERM and leaves the exit status in STATUS.
run_to_sigterm() {
  check_place "$1"
  program
  rm -f first.bmp menu.record quit.log
  ( in_place "$1" "${PROGRAM[@]}" ) >prog.out 2>prog.err &
  PROG_PID=$!
  local end=$((SECONDS + WAIT))
  until [ -e first.bmp ]; do
    ! ended "$PROG_PID" || { cat prog.err >&2; fail "the program ended before its first picture"; }
    [ $SECONDS -lt $end ] || fail "no first picture within ${WAIT}s"
    sleep 0.05
  done
  kill -TERM "$PROG_PID"
  wait_ended "$PROG_PID" "$WAIT" || fail "still running ${WAIT}s after SIGTERM"
  STATUS=$EXIT_STATUS
  PROG_PID=""
}

# run_to_end with|without: runs the program to its end (a start-up failure).
run_to_end() {
  check_place "$1"
  program
  rm -f first.bmp menu.record quit.log
  STATUS=0
  ( in_place "$1" timeout "$WAIT" "${PROGRAM[@]}" ) >prog.out 2>prog.err || STATUS=$?
  [ "$STATUS" -ne 124 ] || fail "the program did not end within ${WAIT}s"
}

expect_status() { [ "$STATUS" -eq "$1" ] || { cat prog.err >&2; fail "exit status $STATUS, expected $1"; }; }
expect_stderr() {
  printf '%s\n' "$1" >want.err
  cmp -s want.err prog.err || fail "standard error was [$(cat prog.err)], expected [$1]"
}
expect_silent() { [ ! -s prog.err ] || fail "unexpected standard error: $(cat prog.err)"; }
expect_no_menu() { [ ! -e menu.record ] || fail "the menu was started: $(cat menu.record)"; }
# The menu ran in the program's place, from its directory, with its path as
# its only argument, and only after SDL was shut down.
expect_menu() {
  [ -e menu.record ] || fail "the menu was not started"
  [ "$(cat quit.log 2>/dev/null)" = SDL_Quit ] || fail "SDL_Quit was not called once before the menu started"
  printf 'argc 1\nargv[0] %s\ncwd %s\n' "$MENU" "$(dirname "$MENU")" >want.record
  cmp -s want.record menu.record || fail "the menu was started as [$(cat menu.record)], expected [$(cat want.record)]"
}

case "${1:-}" in
  first_picture)
    # What the program shows first is the reference renderer's picture.
    : "${RENDER_REFERENCE:?}"
    run_to_sigterm without
    SDL_VIDEODRIVER=dummy "$RENDER_REFERENCE" handheld reference.bmp
    cmp -s first.bmp reference.bmp || fail "first picture differs from the reference (first.bmp, reference.bmp)"
    ;;
  quit_without_menu)
    # No joystick, no menu: silent start, and SIGTERM ends it with status 0.
    run_to_sigterm without
    expect_status 0
    expect_silent
    expect_no_menu
    ;;
  quit_starts_menu)
    # SIGTERM ends it, and the menu takes the process over from /usr/gp2x.
    run_to_sigterm with
    expect_status 42
    expect_silent
    expect_menu
    ;;
  init_failure)
    # SDL_Init fails before the exit hook exists: status 1 and no menu, even
    # with one present (without a namespace: status and message only).
    place=with
    [ "$NS" = yes ] || place=without
    VIDEO_DRIVER=nonexistent run_to_end "$place"
    expect_status 1
    if [ -n "${SDL_INIT_ERROR:-}" ]; then
      expect_stderr "Couldn't initialize SDL: $(SDL_VIDEODRIVER=nonexistent "$SDL_INIT_ERROR")"
    else
      grep -qx "Couldn't initialize SDL: .\+" prog.err && [ "$(wc -l <prog.err)" -eq 1 ] ||
        fail "standard error was [$(cat prog.err)]"
    fi
    expect_no_menu
    [ ! -e first.bmp ] || fail "a picture was drawn"
    ;;
  video_mode_failure)
    # The video mode fails after the exit hook is registered: status 2 when
    # there is no menu, and the menu takes over when there is one.
    export SPY_REFUSE_VIDEO_MODE="refused by the test"
    run_to_end without
    expect_status 2
    expect_stderr "Couldn't set 320x240x16 video mode: refused by the test"
    expect_no_menu
    run_to_end with
    expect_status 42
    expect_stderr "Couldn't set 320x240x16 video mode: refused by the test"
    expect_menu
    [ ! -e first.bmp ] || fail "a picture was drawn"
    ;;
  signal_stress)
    # SIGTERM or SIGINT at random moments, from start-up to a loop redrawing
    # with the stick held right (every second run) or idling: every run
    # ends within 5 s through the exit hook, and the stand-in menu takes
    # over (where there is no namespace: the exec fails and the status is 0).
    : "${SIGNAL_STRESS:?}"
    if [ "$NS" = yes ]; then place=with; expect=(--menu --status 42); else place=without; expect=(--status 0); fi
    check_place "$place"
    mkdir -p runs
    STATUS=0
    # (signal_stress gives each run its own SDL_Quit log and menu record.)
    ( in_place "$place" "$SIGNAL_STRESS" --runs "${STRESS_RUNS:-200}" --jobs 4 --window 500 \
        --hold 0:buttondown:6 "${expect[@]}" --work "$PWD/runs" -- \
        env LD_PRELOAD="$SDL_SPY" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$CARPET_HANDHELD" ) || STATUS=$?
    [ "$STATUS" -eq 0 ] || fail "signal_stress: some runs failed (folders in $PWD/runs)"
    ;;
  memcheck)
    # A scripted run under valgrind's memcheck: held directions and
    # diagonals, A and X, step up and down to 0, volume up and down (to 0
    # and past it), reset, then B after 260 frames. Run where there is no
    # menu, so the exit hook's exec fails and the exit (and memcheck's leak
    # check) goes on. No memory error, nothing definitely lost, and the run
    # really went to its end.
    check_place without
    # Buttons: 0-7 the stick (6 right, 1 up-left, 7 up-right, 3 down-left),
    # 12 A, 14 X, 11 R, 10 L, 15 Y, 16 volume up, 17 volume down, 13 B.
    events="0:buttondown:6 30:buttondown:11 30:buttondown:16 60:buttonup:6 60:buttondown:1
      90:buttondown:16 90:buttondown:16 100:buttonup:1 100:buttondown:12
      130:buttonup:12 130:buttondown:17 130:buttondown:17 130:buttondown:17 130:buttondown:17
      130:buttondown:17 131:buttondown:14 160:buttondown:10 160:buttondown:10
      170:buttondown:15 170:buttondown:16 200:buttonup:14 200:buttondown:7 200:buttondown:3
      240:buttonup:7 240:buttonup:3 240:buttondown:17 260:buttondown:13"
    STATUS=0
    ( in_place without env LD_PRELOAD="$SDL_SPY" SPY_EVENTS="$events" SPY_QUIT_LOG="$PWD/quit.log" \
        SPY_FRAME_LOG="$PWD/frames.log" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
        "${MEMCHECK[@]}" --log-file=memcheck.log "$CARPET_HANDHELD" ) >prog.out 2>prog.err || STATUS=$?
    memcheck_summary memcheck.log
    [ "$STATUS" -ne 99 ] || { cat memcheck.log >&2; fail "memcheck found errors or definite leaks"; }
    expect_status 0
    expect_silent
    [ "$(cat quit.log 2>/dev/null)" = SDL_Quit ] || fail "SDL_Quit was not called once"
    [ "$(cat frames.log)" = 261 ] || fail "the run ended after $(cat frames.log) frames, expected 261"
    ;;
  *)
    echo "usage: $0 first_picture|quit_without_menu|quit_starts_menu|init_failure|video_mode_failure|signal_stress|memcheck" >&2
    exit 64
    ;;
esac
echo "ok: $1"
