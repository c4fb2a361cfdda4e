#!/usr/bin/env bash
# Windows stage: cross-builds carpet_desktop for 32-bit and 64-bit Windows
# with MinGW-w64 against SDL 1.2 built from Debian's source package, checks
# the 32-bit zip a user gets (a GUI program for i386 carrying the icon),
# and runs the 64-bit zip under wine64 on an Xvfb display: window, title,
# first picture, held keys, closing, and the start-up error message box.
# 32-bit Windows programs cannot run here (no wine32), so the 64-bit build
# of the same sources stands in for it at run time.
#
#   scripts/test-windows.sh
#
# Builds in build/windows-i686 and build/windows-x64 (presets of the same
# names); CARPET_WINDOWS_KEEP=1 keeps the scratch folder for a look.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
cd "$ROOT"

# wine's X11 driver and dialogs also use what the distribution only
# recommends for it: the X extension libraries and wine's own fonts.
need_packages cmake make python3 file mingw-w64 wine wine64 fonts-wine \
  libxrender1 libxrandr2 libxi6 libxcursor1 libxfixes3 libxcomposite1 libxinerama1 \
  xvfb xdotool x11-utils imagemagick icoutils unzip libx11-6

stage_start=$SECONDS
declare -A took
lap() { took[$1]=$(( SECONDS - ${lap_start:-$stage_start} )); lap_start=$SECONDS; }
lap_start=$SECONDS

passed=0
failed=0
pass() { passed=$((passed + 1)); echo "PASS: $*"; }
fail() { failed=$((failed + 1)); echo "FAIL: $*"; }
# check NAME COMMAND...: runs the command, counts and reports its outcome.
check() {
  local name="$1"; shift
  if "$@"; then pass "$name"; else fail "$name"; fi
}

SCRATCH="$(mktemp -d /tmp/carpet-windows.XXXXXX)"
XVFB_PID=""
cleanup() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    timeout 20 wineserver -k >/dev/null 2>&1 || true
  fi
  stop_xvfb
  if [ -z "${CARPET_WINDOWS_KEEP:-}" ]; then rm -rf "$SCRATCH"; else echo "kept $SCRATCH"; fi
}
trap cleanup EXIT

# The program's own constants, read from its header rather than retyped.
header_value() { sed -n "s/^#define $1 //p" src/desktop/Desktop.h | head -n 1; }
TITLE="$(header_value DESK_TITLE | sed 's/^"\(.*\)"$/\1/')"
WIDTH="$(header_value DESK_WIDTH)"
HEIGHT="$(header_value DESK_HEIGHT)"
BPP="$(header_value DESK_BPP)"
COUNT="$(header_value DESK_COUNT)"
FIRST_SIDE=243   # 3 x the starting base of 81

echo "== SDL 1.2 for Windows"
t=$SECONDS
CARPET_SDL_WINDOWS_X86="$(scripts/build-sdl.sh i686-w64-mingw32 | tail -n 1)"
took[sdl-i686]=$(( SECONDS - t )); t=$SECONDS
CARPET_SDL_WINDOWS_X64="$(scripts/build-sdl.sh x86_64-w64-mingw32 | tail -n 1)"
took[sdl-x64]=$(( SECONDS - t ))
export CARPET_SDL_WINDOWS_X86 CARPET_SDL_WINDOWS_X64
lap_start=$SECONDS

echo "== cross builds"
for preset in windows-i686 windows-x64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$JOBS"
done
x86_64-w64-mingw32-g++ -std=c++17 -O2 -Wall -Wextra -static \
  -o "$SCRATCH/windows_dialog.exe" tests/e2e/windows_dialog.cpp
lap build

ZIP32=build/windows-i686/carpet_desktop-windows-x86.zip
ZIP64=build/windows-x64/carpet_desktop-windows-x64.zip
for z in "$ZIP32" "$ZIP64"; do
  echo "-- $z: $(stat -c %s "$z") bytes"
  unzip -l "$z" | sed 's/^/   /'
done

echo "== the 32-bit package"
mkdir -p "$SCRATCH/x86" "$SCRATCH/x64"
unzip -q "$ZIP32" -d "$SCRATCH/x86"
unzip -q "$ZIP64" -d "$SCRATCH/x64"
PKG32="$SCRATCH/x86/carpet_desktop-windows-x86"
PKG64="$SCRATCH/x64/carpet_desktop-windows-x64"
EXE32="$PKG32/carpet_desktop.exe"

# What a Windows user unpacks: the program and the readme, nothing else.
zip_has_exactly() {
  local want got
  want="$(printf '%s\n' "$2/README.txt" "$2/carpet_desktop.exe")"
  got="$(unzip -Z1 "$1" | grep -v '/$' | sort)"
  [ "$got" = "$want" ] || { echo "   zip holds: $got"; return 1; }
}
check "x86 zip holds carpet_desktop.exe and README.txt only" \
  zip_has_exactly "$ZIP32" carpet_desktop-windows-x86
check "x64 zip holds carpet_desktop.exe and README.txt only" \
  zip_has_exactly "$ZIP64" carpet_desktop-windows-x64

objdump32() { i686-w64-mingw32-objdump -p "$1"; }
is_pe32_gui_i386() {
  local f="$1" desc
  desc="$(file -b "$f")"
  echo "   file: $desc"
  [[ "$desc" =~ ^PE32\ executable\ \(GUI\)\ Intel\ 80386[\ ,] ]] || return 1
  local headers
  headers="$(objdump32 "$f")"
  grep -Eq '^Subsystem[[:space:]]+00000002[[:space:]]+\(Windows GUI\)' <<<"$headers" \
    && grep -q 'file format pei-i386' <<<"$headers"
}
check "carpet_desktop.exe is a PE32 GUI program for i386" is_pe32_gui_i386 "$EXE32"

# The DLLs a PE file imports, lower case, one per line.
imported_dlls() { objdump32 "$1" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u; }
# The functions it imports from one DLL.
imports_from() {
  objdump32 "$1" | awk -v dll="$2" '
    tolower($0) ~ "dll name: " tolower(dll) "$" { on = 1; next }
    /DLL Name:/ { on = 0 }
    on && NF >= 3 && $1 ~ /^[0-9a-f]+$/ { print $NF }'
}
imports_messagebox() {
  echo "   imports: $(imported_dlls "$1" | tr '\n' ' ')"
  imports_from "$1" USER32.dll | grep -x MessageBoxA >/dev/null
}
check "carpet_desktop.exe imports MessageBoxA from USER32.dll" imports_messagebox "$EXE32"

# SDL and its entry shim are linked in: the unstripped program the zip's
# copy was stripped from defines them.
defines_sdl() {
  local syms
  syms="$(i686-w64-mingw32-nm --defined-only "$1" | awk '$2 ~ /^[Tt]$/ {print $3}')"
  grep -qx '_SDL_Init' <<<"$syms" && grep -qx '_SDL_main' <<<"$syms" && grep -qx '_WinMain@16' <<<"$syms"
}
check "SDL, SDL_main and the WinMain entry shim are linked into carpet_desktop.exe" \
  defines_sdl build/windows-i686/src/carpet_desktop.exe
# Only DLLs every Windows has: no SDL.dll, no MinGW runtime to ship.
SYSTEM_DLLS='^(kernel32|user32|gdi32|winmm|advapi32|msvcrt|shell32|ole32|imm32|version)\.dll$'
needs_no_other_dlls() {
  local other
  other="$(imported_dlls "$1" | grep -Ev "$SYSTEM_DLLS" || true)"
  [ -z "$other" ] || { echo "   also imports: $other"; return 1; }
}
check "carpet_desktop.exe needs no DLL but Windows' own" needs_no_other_dlls "$EXE32"

# The icon: one group, and in it exactly the eleven images Windows picks from.
icon_images() {
  local dir="$SCRATCH/icons"
  rm -rf "$dir"; mkdir -p "$dir"
  wrestool -x --type=14 -o "$dir" "$1" 2>/dev/null
  local groups
  groups="$(find "$dir" -name '*.ico' | wc -l)"
  [ "$groups" -eq 1 ] || { echo "   icon groups: $groups"; return 1; }
  icotool -l "$dir"/*.ico | sed -n 's/.*--width=\([0-9]*\) --height=\([0-9]*\) --bit-depth=\([0-9]*\).*/\1x\2x\3/p' | sort
}
has_the_eleven_icons() {
  local got want
  got="$(icon_images "$1")" || return 1
  want="$(printf '%s\n' 48x48x4 32x32x4 24x24x4 16x16x4 48x48x8 32x32x8 16x16x8 \
    128x128x32 48x48x32 32x32x32 16x16x32 | sort)"
  echo "   icon images: $(echo $got)"
  [ "$got" = "$want" ] && [ "$(wrestool -l --type=3 "$1" | wc -l)" -eq 11 ]
}
check "carpet_desktop.exe carries one icon group of the eleven images" has_the_eleven_icons "$EXE32"
crlf_text() {
  local lines crlf
  lines="$(wc -l <"$1")"
  crlf="$(grep -c $'\r$' "$1" || true)"
  [ "$lines" -gt 0 ] && [ "$crlf" -eq "$lines" ]
}
check "the readme in the zip has Windows line ends" crlf_text "$PKG32/README.txt"
lap static

echo "== the 64-bit package under wine64"
export WINEPREFIX="$SCRATCH/wine" WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
start_xvfb "$SCRATCH/xvfb.log" || { cat "$SCRATCH/xvfb.log"; exit 1; }
timeout 180 wine wineboot -i >"$SCRATCH/wineboot.log" 2>&1 || { cat "$SCRATCH/wineboot.log"; exit 1; }
timeout 60 wineserver -w
lap wine-start

cp build/windows-x64/tests/render_reference.exe "$SCRATCH/windows_dialog.exe" "$PKG64/"
cd "$PKG64"
# The first picture as the project's renderer draws it with a fresh
# generator of this C library (msvcrt's rand, not glibc's).
timeout 120 wine render_reference.exe "$WIDTH" "$HEIGHT" "$BPP" "$FIRST_SIDE" "$COUNT" first.bmp
[ -s first.bmp ] || { echo "render_reference.exe wrote no picture"; exit 1; }
convert first.bmp -depth 8 rgb:"$SCRATCH/first.rgb"

# wait_gone PID SECONDS: waits for a background process; its status, or 124.
wait_gone() {
  if wait_ended "$1" "$2"; then return "$EXIT_STATUS"; fi
  kill "$1" 2>/dev/null || true
  return 124
}
shot() { timeout 20 import -window "$WIN" -depth 8 "rgb:$1"; }
# differing_pixels A.rgb B.rgb: how many pixels of two screenshots differ.
differing_pixels() {
  compare -metric AE -size "${WIDTH}x${HEIGHT}" -depth 8 "rgb:$1" "rgb:$2" null: 2>&1 || true
}

wine carpet_desktop.exe >"$SCRATCH/run.log" 2>&1 &
PROG=$!
WIN="$(timeout 60 xdotool search --sync --onlyvisible --name '^Sierpinski Carpet' | head -n 1 || true)"
if [ -z "$WIN" ]; then
  fail "carpet_desktop.exe opens its window"
else
  pass "carpet_desktop.exe opens its window"
  check "the window's title is \"$TITLE\"" \
    test "$(xdotool getwindowname "$WIN")" = "$TITLE"
  geometry="$(xwininfo -id "$WIN" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h}')"
  check "the window is ${WIDTH}x${HEIGHT} (got $geometry)" test "$geometry" = "${WIDTH}x${HEIGHT}"

  # Nothing is held, so once drawn the first picture stays: poll for it.
  diff="none"
  for _ in $(seq 40); do
    shot "$SCRATCH/shown.rgb" 2>/dev/null && diff="$(differing_pixels "$SCRATCH/shown.rgb" "$SCRATCH/first.rgb")"
    [ "$diff" = "0" ] && break
    sleep 0.5
  done
  check "the first picture equals render_reference's, pixel for pixel (differing: $diff)" test "$diff" = "0"

  # hold KEY: holds KEY for a moment, lets go, and measures how far the
  # carpet moved since the last screenshot: sets DX, DY and SHAPE_OK (the
  # same shape, moved, with the first square's side unchanged).
  hold() {
    local out bad unmoved sa sb
    cp "$SCRATCH/shown.rgb" "$SCRATCH/before.rgb"
    timeout 10 xdotool windowfocus --sync "$WIN" 2>/dev/null || true
    xdotool keydown "$1"; sleep 0.25; xdotool keyup "$1"
    sleep 1   # the last redraw lands; nothing is held after it
    shot "$SCRATCH/shown.rgb"
    out="$(python3 "$ROOT/tests/e2e/windows_x11.py" moved \
      "$SCRATCH/before.rgb" "$SCRATCH/shown.rgb" "$WIDTH" "$HEIGHT")"
    echo "   $1 held: $out"
    field() { sed -n "s/.*\b$1=\(-\{0,1\}[0-9]*\).*/\1/p" <<<"$out"; }
    DX="$(field dx)"; DY="$(field dy)"
    bad="$(field mismatched)"; unmoved="$(field unmoved_mismatched)"
    sa="$(field side_before)"; sb="$(field side_after)"
    # Up to the odd square whose random colour is black, the shapes match;
    # a one-pixel miss alone mismatches thousands.
    SHAPE_OK=0
    if [ "$bad" -le 100 ] && [ "$unmoved" -gt 1000 ] && [ "$sa" = "$FIRST_SIDE" ] && [ "$sb" = "$FIRST_SIDE" ]; then
      SHAPE_OK=1
    fi
  }
  hold Right
  check "holding Right moves the carpet left, and only left (dx=$DX dy=$DY)" \
    test "$SHAPE_OK" = 1 -a "$DX" -lt 0 -a "$DY" -eq 0
  # The screen stays one adjustment behind the state after a release, so the
  # first picture drawn for Up also shows Right's last step of one pixel.
  hold Up
  check "holding Up moves the carpet down, after Right's pending step (dx=$DX dy=$DY)" \
    test "$SHAPE_OK" = 1 -a "$DY" -gt 0 -a "$DX" -eq -1

  python3 "$ROOT/tests/e2e/windows_x11.py" close "$WIN" || true
  status=0; wait_gone "$PROG" 30 || status=$?
  check "closing the window ends the program with status 0 (got $status)" test "$status" = 0
  # A program that outlived its window must not stay on into the next test.
  [ "$status" = 124 ] && { timeout 20 wineserver -k || true; timeout 20 wineserver -w || true; }
fi

# A video driver that does not exist makes SDL_Init fail: the message box.
SDL_VIDEODRIVER=no_such_driver wine carpet_desktop.exe >"$SCRATCH/fail.log" 2>&1 &
PROG=$!
box="$(timeout 90 wine windows_dialog.exe Error 60 | tr -d '\r' || true)"
echo "$box" | sed 's/^/   /'
text="$(sed -n 's/^text=//p' <<<"$box")"
buttons="$(sed -n 's/^button=//p' <<<"$box")"
# One message: the fixed words, SDL's reason, the newline (escaped as \n).
init_failure_text() {
  local prefix="Couldn't initialize SDL: "
  [ "$(wc -l <<<"$1")" -eq 1 ] && [[ "$1" == "$prefix"?*'\n' ]]
}
check "the start-up failure shows a box titled \"Error\" whose text starts \"Couldn't initialize SDL: \" and ends in a newline" \
  init_failure_text "$text"
check "the box has a single OK button" test "$buttons" = "OK"
BOXWIN="$(xdotool search --onlyvisible --name '^Error$' | head -n 1 || true)"
if [ -n "$BOXWIN" ]; then
  timeout 10 xdotool windowfocus --sync "$BOXWIN" 2>/dev/null || true
  xdotool key Return
fi
status=0; wait_gone "$PROG" 30 || status=$?
check "after the box is dismissed the program ends with status 1 (got $status)" test "$status" = 1
cd "$ROOT"
lap wine-tests

for z in "$ZIP32" "$ZIP64"; do
  echo "-- size: $z $(stat -c %s "$z") bytes"
done
for f in "$PKG32/carpet_desktop.exe" "$PKG64/carpet_desktop.exe"; do
  echo "-- size: ${f#"$SCRATCH"/} $(stat -c %s "$f") bytes"
done
echo "-- time: SDL i686 ${took[sdl-i686]} s, SDL x64 ${took[sdl-x64]} s, builds ${took[build]} s," \
  "package checks ${took[static]} s, wine start ${took[wine-start]} s, wine tests ${took[wine-tests]} s," \
  "stage $(( SECONDS - stage_start )) s"
echo "windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
