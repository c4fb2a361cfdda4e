#!/usr/bin/env bash
# Windows stage: checks the Windows downloads as a user gets them, unzipped
# from the release: the 32-bit zip a user downloads (a GUI program for i386
# carrying the icon and the version resource, its readme and the licence
# texts), and the 64-bit zip built the same way, whose program runs under
# wine64 on an Xvfb display: window, title, first picture, held keys,
# closing, and the start-up error message box. 32-bit Windows programs
# cannot run here (no wine32), so the 64-bit build of the same sources
# stands in for it at run time.
#
#   scripts/test-windows.sh
#
# Makes the release first when dist/ has none (scripts/release.sh). Test
# tools come from the release's build folders: the unstripped programs
# (for the symbols and to show the zips hold exactly them, stripped) and
# render_reference.exe. CARPET_WINDOWS_KEEP=1 keeps the scratch folder for
# a look.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
cd "$ROOT"

# wine's X11 driver and dialogs also use what the distribution only
# recommends for it: the X extension libraries and wine's own fonts.
need_packages python3 file mingw-w64 wine wine64 fonts-wine \
  libxrender1 libxrandr2 libxi6 libxcursor1 libxfixes3 libxcomposite1 libxinerama1 \
  xvfb xdotool x11-utils imagemagick icoutils unzip libx11-6

need_release

wine_stage windows CARPET_WINDOWS_KEEP

# The program's own constants, read from its header rather than retyped.
header_value() { sed -n "s/^#define $1 //p" src/desktop/Desktop.h | head -n 1; }
TITLE="$(header_value DESK_TITLE | sed 's/^"\(.*\)"$/\1/')"
WIDTH="$(header_value DESK_WIDTH)"
HEIGHT="$(header_value DESK_HEIGHT)"
# The first square's side, 3 x the view's starting base.
FIRST_SIDE=$((3 * $(sed -n 's/^#define VIEW_START_BASE //p' src/core/View.h)))

V="$CARPET_VERSION"
REL32="$RELEASE_TREE/build/windows-i686"
REL64="$RELEASE_TREE/build/windows-x64"
NAME32="carpet-$V-windows-x86"
NAME64="carpet-$V-windows-x64"
ZIP32="$DIST/$NAME32.zip"
ZIP64="$REL64/$NAME64.zip"
RENDER_REFERENCE="$REL64/tests/render_reference.exe"
for f in "$ZIP32" "$ZIP64" "$REL32/src/carpet_desktop.exe" "$REL64/src/carpet_desktop.exe" "$RENDER_REFERENCE"; do
  [ -f "$f" ] || { echo "the release made no $f"; exit 1; }
done

echo "== test tools"
x86_64-w64-mingw32-g++ -std=c++17 -O2 -Wall -Wextra -static \
  -o "$SCRATCH/windows_dialog.exe" tests/e2e/windows_dialog.cpp
lap build

for z in "$ZIP32" "$ZIP64"; do
  echo "-- $z: $(stat -c %s "$z") bytes"
  unzip -l "$z" | sed 's/^/   /'
done

echo "== the packages"
mkdir -p "$SCRATCH/x86" "$SCRATCH/x64"
unzip -q "$ZIP32" -d "$SCRATCH/x86"
unzip -q "$ZIP64" -d "$SCRATCH/x64"
PKG32="$SCRATCH/x86/$NAME32"
PKG64="$SCRATCH/x64/$NAME64"
EXE32="$PKG32/carpet_desktop.exe"
EXE64="$PKG64/carpet_desktop.exe"

# What a Windows user unpacks: one folder named after the version, holding
# the program, the readme and every licence text the build gathered,
# nothing else. zip_has_exactly ZIP FOLDER BUILD-DIR
zip_has_exactly() {
  local want got
  want="$( { printf '%s\n' README.txt carpet_desktop.exe
             (cd "$3/licenses" && find . -type f | sed 's|^\./||'); } | sed "s|^|$2/|" | sort)"
  got="$(unzip -Z1 "$1" | grep -v '/$' | sort)"
  [ "$got" = "$want" ] || { echo "   zip holds: $got"; echo "   expected: $want"; return 1; }
}
check "x86 zip holds $NAME32/ with the program, README.txt and the licence texts only" \
  zip_has_exactly "$ZIP32" "$NAME32" "$REL32"
check "x64 zip holds $NAME64/ with the program, README.txt and the licence texts only" \
  zip_has_exactly "$ZIP64" "$NAME64" "$REL64"

# same_text A B: the same text, whatever the line ends.
same_text() { cmp -s <(tr -d '\r' <"$1") <(tr -d '\r' <"$2") || { echo "   $1 differs from $2"; return 1; }; }
# The licence texts in an unpacked package: ours; SDL's (LGPL 2.1) with the
# note naming the Debian libsdl1.2 version it was built from and how to
# relink with the same preset; and one for each runtime library the
# toolchain links in. licences_complete PACKAGE BUILD-DIR PRESET
licences_complete() {
  local pkg="$1" build="$2" preset="$3" prefix sdl_version
  same_text "$pkg/LICENSE.txt" "$RELEASE_TREE/LICENSE" || return 1
  prefix="$(cmake_cache_value "$build" CARPET_SDL_PREFIX)"
  [ -n "$prefix" ] || { echo "   $build was built without CARPET_SDL_PREFIX"; return 1; }
  same_text "$pkg/licenses/SDL-1.2.txt" "$prefix/share/doc/SDL/COPYING" || return 1
  grep -q 'GNU LESSER GENERAL PUBLIC LICENSE' "$pkg/licenses/SDL-1.2.txt" \
    && grep -q 'Version 2\.1' "$pkg/licenses/SDL-1.2.txt" \
    || { echo "   SDL-1.2.txt is not the LGPL 2.1"; return 1; }
  # scripts/build-sdl.sh keeps each SDL source version in a folder of its own.
  sdl_version="$(basename "$(dirname "$prefix")")"
  grep -qF "libsdl1.2, version $sdl_version " "$pkg/licenses/SDL-1.2-SOURCE.txt" \
    || { echo "   SDL-1.2-SOURCE.txt does not name libsdl1.2 $sdl_version"; return 1; }
  grep -qF "cmake --preset $preset -DCARPET_SDL_PREFIX=PREFIX" "$pkg/licenses/SDL-1.2-SOURCE.txt" \
    || { echo "   SDL-1.2-SOURCE.txt does not say how to relink with preset $preset"; return 1; }
  echo "   SDL $sdl_version"
  runtime_licences_match "$pkg" "$build" crlf | sed 's/^/   /'
  [ "${PIPESTATUS[0]}" -eq 0 ]
}
check "x86 zip carries LICENSE.txt, SDL's LGPL 2.1, the SDL source note and the runtime licences" \
  licences_complete "$PKG32" "$REL32" windows-i686
check "x64 zip carries LICENSE.txt, SDL's LGPL 2.1, the SDL source note and the runtime licences" \
  licences_complete "$PKG64" "$REL64" windows-x64

# The zip's program is the release's program, stripped the way the build
# strips it: its PE header dated by SOURCE_DATE_EPOCH, the sources' time
# (the unpacked tarball's files carry the commit's time), not the moment.
SOURCE_TIME="$(stat -c %Y "$RELEASE_TREE/CMakeLists.txt")"
is_stripped_copy() {
  SOURCE_DATE_EPOCH="$SOURCE_TIME" "$1" -o "$SCRATCH/restripped.exe" "$2" && cmp "$SCRATCH/restripped.exe" "$3"
}
check "the x86 zip's carpet_desktop.exe is the release's program, stripped" \
  is_stripped_copy i686-w64-mingw32-strip "$REL32/src/carpet_desktop.exe" "$EXE32"
check "the x64 zip's carpet_desktop.exe is the release's program, stripped" \
  is_stripped_copy x86_64-w64-mingw32-strip "$REL64/src/carpet_desktop.exe" "$EXE64"
# The COFF header's TimeDateStamp, read from the file itself.
pe_time() {
  python3 -c 'import struct, sys
d = open(sys.argv[1], "rb").read()
pe = struct.unpack_from("<I", d, 0x3c)[0]
assert d[pe:pe + 4] == b"PE\0\0", "no PE signature"
print(struct.unpack_from("<I", d, pe + 8)[0])' "$1"
}
dated_by_source() {
  local t
  t="$(pe_time "$1")" || return 1
  echo "   PE header: $(date -u -d "@$t" '+%Y-%m-%d %H:%M:%S UTC'), the sources: $(date -u -d "@$SOURCE_TIME" '+%Y-%m-%d %H:%M:%S UTC')"
  [ "$t" = "$SOURCE_TIME" ]
}
check "the x86 program's PE header is dated the sources' time" dated_by_source "$EXE32"
check "the x64 program's PE header is dated the sources' time" dated_by_source "$EXE64"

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
  defines_sdl "$REL32/src/carpet_desktop.exe"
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
all_crlf() {
  local f
  for f in "$@"; do crlf_text "$f" || { echo "   not CRLF throughout: ${f#"$SCRATCH"/}"; return 1; }; done
}
check "the licence texts in the zip have Windows line ends" \
  all_crlf "$PKG32/LICENSE.txt" "$PKG32"/licenses/*
# The readme's title names the version; its Licences section names every
# licence file the zip carries. readme_names_version_and_licences PACKAGE ARCH
readme_names_version_and_licences() {
  local readme="$1/README.txt" first f
  first="$(head -n 1 "$readme" | tr -d '\r')"
  echo "   title: $first"
  [ "$first" = "Sierpinski Carpet $V for Windows ($2)" ] || return 1
  grep -q '^Licences' "$readme" || { echo "   no Licences section"; return 1; }
  for f in LICENSE.txt licenses/ $(cd "$1/licenses" && ls); do
    grep -qF "$f" "$readme" || { echo "   the readme does not name $f"; return 1; }
  done
}
check "the readme names version $V and every licence file" \
  readme_names_version_and_licences "$PKG32" x86

# The version resource, read back from the unpacked programs: the fixed
# numbers and the texts Windows' file properties show.
COPYRIGHT="$(grep -m 1 '^Copyright ' "$RELEASE_TREE/LICENSE")"
read_version() {
  python3 tests/e2e/windows_version.py "$1" --version "$V" \
    --string "ProductName=Sierpinski Carpet" --string "OriginalFilename=carpet_desktop.exe" \
    --string "LegalCopyright=$COPYRIGHT" --present FileDescription --present InternalName
}
has_version_resource() { read_version "$1" | sed 's/^/   /'; }
check "the x86 carpet_desktop.exe's version resource reads back as $V, \"Sierpinski Carpet\", carpet_desktop.exe, \"$COPYRIGHT\"" \
  has_version_resource "$EXE32"
check "the x64 carpet_desktop.exe's version resource reads back the same" \
  has_version_resource "$EXE64"
# The reader itself finds what is missing: a program with no version
# resource, and one whose resource has the right numbers and no texts.
# rejects EXE REASON: the reader fails on EXE, saying REASON.
rejects() {
  local out
  if out="$(read_version "$1")"; then echo "   accepted: $out"; return 1; fi
  echo "$out" | grep '^FAIL' | sed 's/^/   /'
  grep -qF "$2" <<<"$out"
}
check "the reader rejects a program without a version resource" \
  rejects "$RENDER_REFERENCE" "has 0 version resources"
IFS=. read -r VMAJOR VMINOR VPATCH <<<"$V"
printf '1 VERSIONINFO\nFILEVERSION %s,%s,%s,0\nPRODUCTVERSION %s,%s,%s,0\nBEGIN\nEND\n' \
  "$VMAJOR" "$VMINOR" "$VPATCH" "$VMAJOR" "$VMINOR" "$VPATCH" >"$SCRATCH/numbers_only.rc"
x86_64-w64-mingw32-windres -O coff -o "$SCRATCH/numbers_only.o" "$SCRATCH/numbers_only.rc"
echo 'int main(void) { return 0; }' |
  x86_64-w64-mingw32-gcc -x c - -x none "$SCRATCH/numbers_only.o" -o "$SCRATCH/numbers_only.exe"
rejects_numbers_only() {
  local out
  out="$(read_version "$1" || true)"
  rejects "$1" "string ProductName is None" && ! grep -q 'fixed .* version is' <<<"$out"
}
check "the reader rejects a version resource with the numbers but no texts" \
  rejects_numbers_only "$SCRATCH/numbers_only.exe"
lap static

echo "== the 64-bit package under wine64"
export WINEPREFIX="$SCRATCH/wine" WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
start_xvfb "$SCRATCH/xvfb.log" || { cat "$SCRATCH/xvfb.log"; exit 1; }
timeout 180 wine wineboot -i >"$SCRATCH/wineboot.log" 2>&1 || { cat "$SCRATCH/wineboot.log"; exit 1; }
timeout 60 wineserver -w
lap wine-start

cp "$RENDER_REFERENCE" "$SCRATCH/windows_dialog.exe" "$PKG64/"
cd "$PKG64"
# The first picture as the project's renderer draws it with a fresh
# generator of this C library (msvcrt's rand, not glibc's).
timeout 120 wine render_reference.exe desktop first.bmp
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

# The mouse and full screen, under a window manager as on a desktop:
# tests/e2e/desktop_view.py drives the program and reads the screen (drag,
# wheel, F11 and Alt+Enter, the close); it fails unless the window showed.
echo "== the mouse and full screen under wine, with openbox"
need_packages openbox x11-apps
check "tests/e2e/desktop_view.py: drag, wheel, full screen both ways, close (openbox)" \
  python3 tests/e2e/desktop_view.py --header src/desktop/Desktop.h --wm openbox \
  --work "$SCRATCH/view" -- wine "$PKG64/carpet_desktop.exe"
lap wine-view

# F12 under wine: the picture goes into wine's Pictures folder (the known
# folder the program asks Windows for), and each file decodes to the window's
# picture, in the window and in full screen.
echo "== saving the picture under wine"
WINE_PICTURES="$WINEPREFIX/drive_c/users/$(id -un)/Pictures"
check "tests/e2e/desktop_save.py: F12 into wine's Pictures folder, window and full screen (openbox)" \
  python3 tests/e2e/desktop_save.py --header src/desktop/Desktop.h --wm openbox \
  --work "$SCRATCH/save" --pictures "$WINE_PICTURES" -- wine "$PKG64/carpet_desktop.exe"
ls -l "$WINE_PICTURES/" | sed 's/^/   /'
lap wine-save

for z in "$ZIP32" "$ZIP64"; do
  echo "-- size: $z $(stat -c %s "$z") bytes"
done
for f in "$PKG32/carpet_desktop.exe" "$PKG64/carpet_desktop.exe"; do
  echo "-- size: ${f#"$SCRATCH"/} $(stat -c %s "$f") bytes"
done
echo "-- time: test tools ${took[build]} s," \
  "package checks ${took[static]} s, wine start ${took[wine-start]} s, wine tests ${took[wine-tests]} s," \
  "mouse and full screen ${took[wine-view]} s, saving ${took[wine-save]} s," \
  "stage $(( SECONDS - stage_start )) s"
echo "windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
