#!/usr/bin/env bash
# Installer stage: checks the Windows installers of the release in dist/
# (making the release first when there is none).
#
# Both installers, read with msitools: per-machine (ALLUSERS=1), for their
# architecture (summary template, 64-bit components and Program Files for
# x64, neither for x86), version, name and publisher; product, package and
# upgrade codes of their own; older and newer versions detected, a
# downgrade refused by a launch condition with a message; one Start-menu
# shortcut, to the program, with the icon; the files they install,
# extracted, are the zip's: the same program, licence texts and
# LICENSE.txt, and a readme of their own.
#
# The x64 installer under wine64 (32-bit programs cannot run here), on
# Xvfb, in a fresh prefix:
#   - msiexec /i ... /qn installs it: the files in C:\Program Files\Sierpinski
#     Carpet, equal to the installer's; the Start-menu shortcut points at the
#     program; the Uninstall registry entry shows name, version, publisher
#     and the product icon;
#   - the shortcut starts the installed program, whose window is titled as
#     src/desktop/Desktop.h says; closing it ends it;
#   - an installer of a higher version, made from the same files with
#     tools/make-msi.py, upgrades in place: one entry, the new version;
#   - the older installer then refuses to install, showing its message;
#   - msiexec /x removes it: no file of it (the whole drive compared with
#     before the install), no shortcut, nothing of it in the registry.
#
#   scripts/test-msi.sh
#
# CARPET_MSI_KEEP=1 keeps the scratch folder for a look.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
cd "$ROOT"

need_packages python3 msitools wixl faketime mingw-w64 wine wine64 fonts-wine \
  libxrender1 libxrandr2 libxi6 libxcursor1 libxfixes3 libxcomposite1 libxinerama1 \
  xvfb xdotool x11-utils unzip libx11-6

need_release

wine_stage msi CARPET_MSI_KEEP

TITLE="$(sed -n 's/^#define DESK_TITLE //p' src/desktop/Desktop.h | head -n 1 | sed 's/^"\(.*\)"$/\1/')"
[ -n "$TITLE" ] || { echo "no DESK_TITLE in src/desktop/Desktop.h"; exit 1; }
V="$CARPET_VERSION"
NAME="Sierpinski Carpet"
PUBLISHER="The Sierpinski Carpet authors"
MSI64="$DIST/carpet-$V-windows-x64.msi"
MSI32="$DIST/carpet-$V-windows-x86.msi"
REL32="$RELEASE_TREE/build/windows-i686"
REL64="$RELEASE_TREE/build/windows-x64"
ZIP32="$DIST/carpet-$V-windows-x86.zip"
ZIP64="$REL64/carpet-$V-windows-x64.zip"
for f in "$MSI64" "$MSI32" "$ZIP32" "$ZIP64"; do
  [ -f "$f" ] || { echo "the release made no $f"; exit 1; }
done

# --- both installers, read with msitools -----------------------------------------
echo "== the installers"
for m in "$MSI32" "$MSI64"; do echo "-- $(basename "$m"): $(stat -c %s "$m") bytes"; done

T=$'\t'
# table MSI NAME: the rows of one table, tab-separated, without the three
# header lines msiinfo export writes.
table() { msiinfo export "$1" "$2" | tail -n +4 | tr -d '\r'; }
# property MSI NAME: one value of the Property table.
property() { table "$1" Property | awk -F'\t' -v p="$2" '$1 == p { print $2 }'; }
suminfo() { msiinfo suminfo "$1" | sed -n "s/^$2: //p"; }

# properties_are MSI ARCH: the product's name, version, publisher, per-machine
# scope and architecture.
properties_are() {
  local msi=$1 arch=$2 template
  template="$(suminfo "$msi" Template)"
  echo "   ProductName=$(property "$msi" ProductName) ProductVersion=$(property "$msi" ProductVersion)" \
    "Manufacturer=$(property "$msi" Manufacturer) ALLUSERS=$(property "$msi" ALLUSERS) template=$template"
  [ "$(property "$msi" ProductName)" = "$NAME" ] && [ "$(property "$msi" ProductVersion)" = "$V" ] \
    && [ "$(property "$msi" Manufacturer)" = "$PUBLISHER" ] && [ "$(property "$msi" ALLUSERS)" = 1 ] \
    && [ "$(property "$msi" ARPPRODUCTICON)" = carpet.ico ] \
    && case "$arch" in x64) [ "$template" = "x64;1033" ] ;; x86) [ "$template" = "Intel;1033" ] ;; *) false ;; esac
}
check "the x86 installer: $NAME $V by $PUBLISHER, per machine, for Intel (x86)" properties_are "$MSI32" x86
check "the x64 installer: $NAME $V by $PUBLISHER, per machine, for x64" properties_are "$MSI64" x64

# Every component is 64-bit (attribute 256) in the x64 installer and none
# in the x86 one, and the folder is the matching Program Files.
bitness_is() {
  local msi=$1 want=$2 folder=$3 bits
  bits="$(table "$msi" Component | awk -F'\t' '{ print (int($4 / 256) % 2) ? "64" : "32" }' | sort -u)"
  echo "   components: $(echo $bits)-bit; INSTALLDIR in $(table "$msi" Directory | awk -F'\t' '$1 == "INSTALLDIR" { print $2 }')"
  [ "$bits" = "$want" ] && table "$msi" Directory | grep -qxF "INSTALLDIR${T}$folder${T}$NAME"
}
check "the x86 installer's components are 32-bit, in ProgramFilesFolder\\$NAME" \
  bitness_is "$MSI32" 32 ProgramFilesFolder
check "the x64 installer's components are 64-bit, in ProgramFiles64Folder\\$NAME" \
  bitness_is "$MSI64" 64 ProgramFiles64Folder

# One UpgradeCode per architecture, the same in every version: an upgrade
# finds the older version. Product and package codes differ between them.
codes_differ() {
  local p32 p64 u32 u64
  p32="$(property "$MSI32" ProductCode)"; p64="$(property "$MSI64" ProductCode)"
  u32="$(property "$MSI32" UpgradeCode)"; u64="$(property "$MSI64" UpgradeCode)"
  echo "   x86: product $p32 upgrade $u32; x64: product $p64 upgrade $u64"
  [[ "$p32" =~ ^\{[0-9A-F-]{36}\}$ ]] && [[ "$u32" =~ ^\{[0-9A-F-]{36}\}$ ]] \
    && [ "$p32" != "$p64" ] && [ "$u32" != "$u64" ] \
    && [ "$(suminfo "$MSI32" 'Revision number (UUID)')" != "$(suminfo "$MSI64" 'Revision number (UUID)')" ]
}
check "each architecture has its own ProductCode, UpgradeCode and package code" codes_differ

# Newer versions of the same UpgradeCode are found and make the launch
# condition refuse the install, with a message.
refuses_downgrade() {
  local msi=$1 up
  up="$(property "$msi" UpgradeCode)"
  # UpgradeCode, VersionMin, VersionMax, Language, Attributes (1: migrate
  # features, 2: only detect), Remove, ActionProperty
  table "$msi" Upgrade | grep -qxF "$up${T}$V${T}${T}${T}2${T}${T}WIX_DOWNGRADE_DETECTED" \
    && table "$msi" Upgrade | grep -qxF "$up${T}${T}$V${T}${T}1${T}${T}WIX_UPGRADE_DETECTED" \
    && table "$msi" LaunchCondition | grep -q "^NOT WIX_DOWNGRADE_DETECTED${T}A newer version of $NAME is already installed"
}
check "the x86 installer finds older and newer versions, and refuses newer ones with a message" refuses_downgrade "$MSI32"
check "the x64 installer finds older and newer versions, and refuses newer ones with a message" refuses_downgrade "$MSI64"

# One shortcut, in the Start menu's Programs, to the program, with the icon.
shortcut_row_is() {
  local rows
  rows="$(table "$1" Shortcut)"
  echo "   $(cut -f1-5,9 <<<"$rows" | tr '\t' ' ')"
  [ "$(wc -l <<<"$rows")" = 1 ] \
    && [ "$(cut -f2,3,5,9 <<<"$rows")" = "ProgramMenuFolder${T}$NAME${T}[#carpet_desktop.exe]${T}carpet.ico" ]
}
check "the x86 installer has one Start-menu shortcut \"$NAME\" to carpet_desktop.exe, with the icon" shortcut_row_is "$MSI32"
check "the x64 installer has one Start-menu shortcut \"$NAME\" to carpet_desktop.exe, with the icon" shortcut_row_is "$MSI64"

# What an installer puts on the disk is the zip's folder: the same files,
# the program and licence texts byte for byte; only the readme says how the
# program was installed. installs_the_zip MSI ZIP ARCH
# (msiextract puts the files under the names of their folders it knows:
# "Program Files" for the 32-bit one, nothing for the 64-bit one.)
installs_the_zip() {
  local msi=$1 zip=$2 arch=$3 dir="$SCRATCH/extract-$3" zdir f base
  rm -rf "$dir" "$dir.zip"
  mkdir -p "$dir" "$dir.zip"
  msiextract -C "$dir" "$msi" >/dev/null
  unzip -q "$zip" -d "$dir.zip"
  zdir="$(echo "$dir.zip"/*)"
  base="$(find "$dir" -name carpet_desktop.exe -printf '%h\n')"
  [ "$(basename "$base")" = "$NAME" ] || { echo "   carpet_desktop.exe is not in a folder \"$NAME\": ${base:-none}"; return 1; }
  local got want
  got="$(cd "$dir" && find . -type f | sort)"
  want="$(cd "$zdir" && find . -type f | sed "s|^\./|./${base#"$dir"/}/|" | sort)"
  [ "$got" = "$want" ] || { echo "   installs: $got"; echo "   the zip holds: $want"; return 1; }
  for f in $(cd "$zdir" && find . -type f ! -name README.txt); do
    cmp -s "$zdir/$f" "$base/$f" || { echo "   $f differs from the zip's"; return 1; }
  done
  ln -sfn "$base" "$SCRATCH/installs-$arch"
  local readme="$base/README.txt"
  echo "   $(cd "$zdir" && find . -type f | wc -l) files; readme: $(head -n 1 "$readme" | tr -d '\r')"
  [ "$(head -n 1 "$readme" | tr -d '\r')" = "$NAME $V for Windows ($arch)" ] \
    && grep -q 'Start' "$readme" && grep -q 'Uninstall' "$readme" \
    && ! grep -q 'Unpack' "$readme" && grep -q '^Licences' "$readme"
}
check "the x86 installer installs the x86 zip's program, LICENSE.txt and licences, and a readme for installed use" \
  installs_the_zip "$MSI32" "$ZIP32" x86
check "the x64 installer installs the x64 zip's program, LICENSE.txt and licences, and a readme for installed use" \
  installs_the_zip "$MSI64" "$ZIP64" x64
INSTALLED_FILES="$(readlink -f "$SCRATCH/installs-x64" || true)"
[ -d "$INSTALLED_FILES" ] || { echo "the x64 installer's files could not be extracted"; exit 1; }
lap static

# --- the x64 installer under wine64 ----------------------------------------------
echo "== the x64 installer under wine64"
# No menu entries on this machine for what is installed in the prefix
# (winemenubuilder), no Mono or Gecko prompts.
export WINEPREFIX="$SCRATCH/wine" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
mkdir -p "$WINEPREFIX"
start_xvfb "$SCRATCH/xvfb.log" || { cat "$SCRATCH/xvfb.log"; exit 1; }
timeout 180 wine wineboot -i >"$SCRATCH/wineboot.log" 2>&1 || { cat "$SCRATCH/wineboot.log"; exit 1; }
timeout 60 wineserver -w
x86_64-w64-mingw32-g++ -std=c++17 -O2 -Wall -Wextra -static \
  -o "$SCRATCH/windows_dialog.exe" tests/e2e/windows_dialog.cpp
lap wine-start

DRIVE="$WINEPREFIX/drive_c"
DEST="$DRIVE/Program Files/$NAME"
UNINSTALL='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
# Every path on the C: drive, but the scratch ones.
drive_listing() {
  (cd "$DRIVE" && find . -path ./windows/temp -prune -o -path './users/*/Temp' -prune -o -print | sort)
}
drive_listing >"$SCRATCH/drive.before"

# msiexec LOG ARGS...: runs it to its end (the registry written out), logs
# verbosely into $SCRATCH/LOG; its status is the Windows Installer error
# (1603 fatal) as wine passes it on, modulo 256.
msiexec() {
  local log="$SCRATCH/$1" status=0
  shift
  timeout 300 wine msiexec "$@" /l*v "$(winepath -w "$log")" >/dev/null 2>&1 || status=$?
  timeout 60 wineserver -w
  return "$status"
}
# The Uninstall entries named like the product: "key|version|publisher", one a line.
arp_entries() {
  timeout 60 wine reg query "$UNINSTALL" /s 2>/dev/null | tr -d '\r' | awk -v name="$NAME" '
    function flush() { if (dn == name) print key "|" ver "|" pub; dn = ver = pub = "" }
    /^HKEY_/ { flush(); key = $0; sub(/.*\\/, "", key); next }
    $1 == "DisplayName" { dn = $0; sub(/^ *DisplayName +REG_SZ +/, "", dn) }
    $1 == "DisplayVersion" { ver = $0; sub(/^ *DisplayVersion +REG_SZ +/, "", ver) }
    $1 == "Publisher" { pub = $0; sub(/^ *Publisher +REG_SZ +/, "", pub) }
    END { flush() }'
}
# Where msiexec put the Start menu's programs: its ProgramMenuFolder. (wine
# takes the user's even in a per-machine install; Windows, the common one.)
start_menu_dir() {
  local dir
  dir="$(sed -n 's/^Property(S): ProgramMenuFolder = //p' "$1" | tr -d '\r' | tail -n 1)"
  [ -n "$dir" ] && winepath -u "$dir" 2>/dev/null
}
# A Windows Installer code as the registry keeps it: each of the first three
# groups reversed, each byte of the rest with its two digits swapped.
packed() {
  python3 -c 'import sys
g = sys.argv[1].strip("{}").upper().split("-")
r = lambda s: s[::-1]
print(r(g[0]) + r(g[1]) + r(g[2]) + "".join(s[i + 1] + s[i] for s in g[3:] for i in range(0, len(s), 2)))' "$1"
}

PRODUCT="$(property "$MSI64" ProductCode)"
UPGRADE="$(property "$MSI64" UpgradeCode)"

echo "-- msiexec /i $(basename "$MSI64") /qn"
status=0; msiexec install.log /i "$(winepath -w "$MSI64")" /qn || status=$?
check "msiexec /i $(basename "$MSI64") /qn ends with status 0 (got $status)" test "$status" = 0
INSTALL_LOG="$SCRATCH/install.log"

same_files_installed() {
  local got want f
  [ -d "$DEST" ] || { echo "   no $DEST"; return 1; }
  got="$(cd "$DEST" && find . -type f | sort)"
  want="$(cd "$INSTALLED_FILES" && find . -type f | sort)"
  [ "$got" = "$want" ] || { echo "   installed: $got"; echo "   expected: $want"; return 1; }
  for f in $want; do cmp -s "$DEST/$f" "$INSTALLED_FILES/$f" || { echo "   $f differs"; return 1; }; done
  echo "   $(wc -l <<<"$want") files"
}
check "the files are in C:\\Program Files\\$NAME, as the installer holds them" same_files_installed

MENU="$(start_menu_dir "$INSTALL_LOG" || true)"
LNK="$MENU/$NAME.lnk"
echo "   Start menu programs: ${MENU:-none found in the log}"
shortcut_points_at_program() {
  local out
  [ -f "$LNK" ] || { echo "   no $LNK"; return 1; }
  out="$(python3 tests/e2e/windows_lnk.py "$LNK")" || { echo "   $out"; return 1; }
  sed 's/^/   /' <<<"$out"
  grep -qxF "target=C:\\Program Files\\$NAME\\carpet_desktop.exe" <<<"$out" \
    && grep -q '^icon=.*\\carpet\.ico$' <<<"$out"
}
check "the Start menu has \"$NAME\", a shortcut to C:\\Program Files\\$NAME\\carpet_desktop.exe with the icon" \
  shortcut_points_at_program

arp_shows() {
  local entries want="$1|$2|$PUBLISHER" icon
  entries="$(arp_entries)"
  echo "   Uninstall entries named $NAME: $(echo $entries)"
  [ "$entries" = "$want" ] || return 1
  # "Apps & features" takes an installer's icon from its product
  # registration (ProductIcon, from ARPPRODUCTICON).
  icon="$(timeout 60 wine reg query "HKLM\\Software\\Classes\\Installer\\Products\\$(packed "$1")" /v ProductIcon 2>/dev/null \
    | tr -d '\r' | sed -n 's/^ *ProductIcon *REG_SZ *//p')"
  echo "   product icon: ${icon:-none}"
  [ -n "$icon" ] && [ -s "$(winepath -u "$icon")" ]
}
check "one Uninstall entry, $PRODUCT: version $V, publisher \"$PUBLISHER\", with the product icon" \
  arp_shows "$PRODUCT" "$V"

# The shortcut starts the installed program: its window, titled as the
# program says, belongs to the program in C:\Program Files.
started_from_shortcut() {
  local win pid cmd
  wine start /unix "$LNK" >/dev/null 2>&1 &
  win="$(timeout 60 xdotool search --sync --onlyvisible --name "^$TITLE\$" | head -n 1 || true)"
  [ -n "$win" ] || { echo "   no window titled \"$TITLE\""; return 1; }
  echo "   window title: $(xdotool getwindowname "$win")"
  pid="$(xdotool getwindowpid "$win" 2>/dev/null || true)"
  cmd="$( [ -n "$pid" ] && tr '\0' ' ' <"/proc/$pid/cmdline" || true)"
  echo "   its process: ${cmd:-unknown}"
  python3 tests/e2e/windows_x11.py close "$win" || true
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name "^$TITLE\$" >/dev/null 2>&1 || break
    sleep 0.2
  done
  ! xdotool search --onlyvisible --name "^$TITLE\$" >/dev/null 2>&1 || { echo "   the window stayed after closing"; return 1; }
  [[ "$cmd" == *"Program Files\\$NAME\\carpet_desktop.exe"* ]]
}
check "the shortcut starts the installed program, its window titled \"$TITLE\"; closing it ends it" \
  started_from_shortcut
timeout 60 wineserver -w || true

# A higher version, from the installed files: an upgrade in place.
VNEXT="$(awk -F. '{ printf "%d.%d.%d", $1, $2, $3 + 1 }' <<<"$V")"
MSI_NEXT="$SCRATCH/carpet-$VNEXT-windows-x64.msi"
python3 tools/make-msi.py --version "$VNEXT" --arch x64 --mtime "$(stat -c %Y "$RELEASE_TREE/CMakeLists.txt")" \
  --icon "$REL64/src/carpet.ico" --template packaging/windows/carpet.wxs "$MSI_NEXT" "$INSTALLED_FILES" | sed 's/^/   /'
PRODUCT_NEXT="$(property "$MSI_NEXT" ProductCode)"
echo "-- msiexec /i $(basename "$MSI_NEXT") /qn (an upgrade)"
status=0; msiexec upgrade.log /i "$(winepath -w "$MSI_NEXT")" /qn || status=$?
check "msiexec /i of version $VNEXT ends with status 0 (got $status)" test "$status" = 0
check "after the upgrade: one Uninstall entry, $PRODUCT_NEXT, version $VNEXT" arp_shows "$PRODUCT_NEXT" "$VNEXT"
check "after the upgrade the files are still in place" same_files_installed
check "after the upgrade the shortcut still points at the program" shortcut_points_at_program

# The older installer over the newer version: refused, with its message.
echo "-- msiexec /i $(basename "$MSI64") /qb (a downgrade)"
msiexec downgrade.log /i "$(winepath -w "$MSI64")" /qb &
MSI_PID=$!
box="$(timeout 90 wine "$SCRATCH/windows_dialog.exe" "Install Failed" 60 | tr -d '\r' || true)"
sed 's/^/   /' <<<"$box"
BOXWIN="$(xdotool search --onlyvisible --name '^Install Failed$' | head -n 1 || true)"
if [ -n "$BOXWIN" ]; then
  timeout 10 xdotool windowfocus --sync "$BOXWIN" 2>/dev/null || true
  xdotool key Return
fi
status=0; wait "$MSI_PID" || status=$?
check "the downgrade shows \"A newer version of $NAME is already installed...\"" \
  grep -q "^text=A newer version of $NAME is already installed" <<<"$box"
# 1603, a fatal error, arrives as 1603 modulo 256.
check "the downgrade ends with Windows Installer's fatal error 1603 (got $status, i.e. 1603 mod 256 = $((1603 % 256)))" \
  test "$status" = $((1603 % 256))
check "after the refused downgrade: still one Uninstall entry, version $VNEXT" arp_shows "$PRODUCT_NEXT" "$VNEXT"

echo "-- msiexec /x $(basename "$MSI_NEXT") /qn"
status=0; msiexec uninstall.log /x "$(winepath -w "$MSI_NEXT")" /qn || status=$?
check "msiexec /x ends with status 0 (got $status)" test "$status" = 0
drive_listing >"$SCRATCH/drive.after"
# Windows Installer's own cache folder, C:\windows\Installer, is made by
# the first install and stays, empty.
nothing_left_on_disk() {
  local extra
  extra="$(comm -13 "$SCRATCH/drive.before" "$SCRATCH/drive.after" | grep -vx './windows/Installer' || true)"
  [ -z "$extra" ] || { echo "   left behind:"; sed 's/^/     /' <<<"$extra"; return 1; }
  [ -z "$(ls -A "$DRIVE/windows/Installer" 2>/dev/null)" ] || { echo "   C:\\windows\\Installer is not empty"; return 1; }
  [ ! -e "$LNK" ] && [ ! -e "$DEST" ]
}
check "after msiexec /x no file, folder or shortcut is left on C: (drive listed before and after)" nothing_left_on_disk
nothing_left_in_registry() {
  local code pattern hits
  pattern="$NAME"
  for code in "$PRODUCT" "$PRODUCT_NEXT" "$UPGRADE"; do
    pattern="$pattern|${code//[\{\}]/}|$(packed "$code")"
  done
  hits="$(grep -i -E "$pattern" "$WINEPREFIX"/*.reg || true)"
  [ -z "$hits" ] || { echo "   still in the registry:"; sed 's/^/     /' <<<"$hits" | head -n 20; return 1; }
  [ -z "$(arp_entries)" ]
}
check "after msiexec /x nothing in the registry names the product or its codes, and no Uninstall entry" \
  nothing_left_in_registry
lap wine-tests

echo "-- time: package checks ${took[static]} s, wine start ${took[wine-start]} s," \
  "wine tests ${took[wine-tests]} s, stage $(( SECONDS - stage_start )) s"
echo "msi: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
