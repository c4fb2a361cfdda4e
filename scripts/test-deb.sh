#!/usr/bin/env bash
# Debian package stage: checks dist/carpet_<version>_amd64.deb as a user
# gets it (making the release first when dist/ has none):
#   - lintian reports no errors (its whole output is printed);
#   - the files: owned by root, directories and the program 0755, the rest
#     0644; the program is the release build's one stripped as the package
#     strips it; Depends was worked out by dpkg-shlibdeps (SDL with a
#     version);
#   - in a clean Debian 12 root (debootstrap --variant=minbase, cached as a
#     tarball, unpacked fresh each run; chroot in a private mount
#     namespace) `apt-get install ./carpet_<version>_amd64.deb` pulls in
#     libsdl1.2debian, which was not there before, and the program finds
#     every library it needs;
#   - there, an ordinary user's login shell starts carpet_desktop by name
#     (from /usr/games on its PATH) on the host's Xvfb: its window shows the
#     first picture equal pixel for pixel to render_reference's, its class
#     is the desktop entry's StartupWMClass, and closing it ends the
#     program with status 0 and nothing on stderr;
#   - desktop-file-validate and appstreamcli validate (offline) accept the
#     installed desktop entry and AppStream file, which name one id, that
#     of the icons (PNG, 16 to 256 pixels); the installed man page renders
#     without warnings with NAME, SYNOPSIS, DESCRIPTION and the rest; the
#     changelog is one Debian entry per release of CHANGELOG.md, this
#     version first, as dpkg-parsechangelog reads it;
#   - `apt-get purge carpet` leaves none of the package's files behind.
# Prints how long the clean root took (made or taken from the cache).
#
# Environment: CARPET_NATIVE_BUILD (default build/native) is where the
# native render_reference and x_close_window are, built here when missing;
# CARPET_DEBOOTSTRAP_CACHE (default ~/.cache/carpet-debootstrap) holds the
# clean roots, CARPET_DEBOOTSTRAP_REBUILD=1 makes a new one; CARPET_DEB_WAIT
# (default 60) bounds each wait.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
cd "$ROOT"

need_packages lintian debootstrap debian-archive-keyring desktop-file-utils appstream \
  man-db groff-base util-linux binutils file dpkg-dev xvfb xdotool x11-utils imagemagick

WAIT=${CARPET_DEB_WAIT:-60}
SUITE=bookworm
WORK="$(mktemp -d "${TMPDIR:-/tmp}/carpet-deb.XXXXXX")"
R="$WORK/root"
NS_PID=""
PROG_PID=""
XVFB_PID=""
cleanup() {
  if [ -n "$PROG_PID" ] && kill -0 "$PROG_PID" 2>/dev/null; then kill -KILL "$PROG_PID" 2>/dev/null || true; fi
  stop_xvfb
  # The mounts live only in the holder's namespace: they go with it.
  if [ -n "$NS_PID" ]; then kill "$NS_PID" 2>/dev/null || true; wait "$NS_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "test-deb: FAIL: $*" >&2; exit 1; }
now_ms() { date +%s%3N; }
secs() { awk -v ms="$1" 'BEGIN { printf "%.1f s", ms / 1000 }'; }

[ "$(id -u)" = 0 ] || fail "needs root: debootstrap, chroot and a private mount namespace"
need_release
V=$CARPET_VERSION
DEB="$DIST/carpet_${V}_amd64.deb"
[ -f "$DEB" ] || fail "no $DEB (scripts/release.sh deb makes it)"
echo "== $(basename "$DEB"): $(stat -c %s "$DEB") bytes"

# --- lintian ------------------------------------------------------------------
echo "== lintian"
lintian --info --pedantic "$DEB" >"$WORK/lintian.out" 2>&1 || true
cat "$WORK/lintian.out"
! grep -q "^E: " "$WORK/lintian.out" || fail "lintian reports errors"
echo "lintian: $(grep -c "^E: " "$WORK/lintian.out") errors, $(grep -c "^W: " "$WORK/lintian.out") warnings"

# --- the package's files and control data ------------------------------------
echo "== contents"
dpkg-deb -c "$DEB" >"$WORK/contents"
# Mode, owner, size, date, time, path; any other owner or mode is reported.
awk '{ mode = $1; owner = $2; path = $6
       if (owner != "root/root") { print "owner " owner ": " path; bad = 1 }
       if (mode ~ /^d/) { if (mode != "drwxr-xr-x") { print "mode " mode ": " path; bad = 1 } }
       else if (path == "./usr/games/carpet_desktop") { if (mode != "-rwxr-xr-x") { print "mode " mode ": " path; bad = 1 } }
       else if (mode != "-rw-r--r--") { print "mode " mode ": " path; bad = 1 } }
     END { exit bad }' "$WORK/contents" || fail "files with the wrong owner or mode (above)"
dpkg-deb -x "$DEB" "$WORK/deb"
PROG="$WORK/deb/usr/games/carpet_desktop"
[ -x "$PROG" ] || fail "no /usr/games/carpet_desktop in the package"
desc="$(file -b "$PROG")"
case "$desc" in
  "ELF 64-bit LSB pie executable, x86-64"*"dynamically linked"*", stripped") ;;
  *) fail "/usr/games/carpet_desktop is not a stripped x86-64 program: $desc" ;;
esac
UNSTRIPPED="$RELEASE_TREE/build/deb/src/carpet_desktop"
[ -f "$UNSTRIPPED" ] || fail "no $UNSTRIPPED (the release build's program)"
# dh_strip's options, as the package's install step uses them.
strip --remove-section=.comment --remove-section=.note --strip-unneeded -o "$WORK/stripped" "$UNSTRIPPED"
cmp "$WORK/stripped" "$PROG" || fail "the packaged program is not the release build's $UNSTRIPPED stripped"
echo "the program is $UNSTRIPPED stripped ($(stat -c %s "$UNSTRIPPED") -> $(stat -c %s "$PROG") bytes)"
depends="$(dpkg-deb -f "$DEB" Depends)"
echo "Depends: $depends"
# dpkg-shlibdeps names each library package with the lowest version the
# program's symbols need; a typed list would not have to.
[[ "$depends" =~ (^|, )libsdl1\.2debian\ \(\>=\ [0-9] ]] || fail "Depends does not name libsdl1.2debian (>= version)"
[[ "$depends" =~ (^|, )libc6\ \(\>=\ [0-9] ]] || fail "Depends does not name libc6 (>= version)"
for field in Package:carpet Version:"$V" Architecture:amd64 Section:games; do
  got="$(dpkg-deb -f "$DEB" "${field%%:*}")"
  [ "$got" = "${field#*:}" ] || fail "${field%%:*} is '$got', expected '${field#*:}'"
done

# --- a clean Debian root -------------------------------------------------------
# (clean_root, scripts/lib.sh: made once with debootstrap, cached, unpacked
# fresh.)
t0=$(now_ms)
clean_root "$SUITE" "$R" || fail "no clean $SUITE root"
root_ms=$(( $(now_ms) - t0 ))
echo "clean root: $ROOT_HOW and unpacked in $(secs "$root_ms")"

# The root's own mount namespace (root_namespace, scripts/lib.sh).
root_namespace "$R" "$WAIT" || fail "no private mount namespace for the root (unshare -m and mount need root)"
# Every file and directory of the root, but the virtual and scratch ones.
root_files() {
  (cd "$R" && find . -xdev \( -path ./proc -o -path ./dev -o -path ./tmp -o -path ./run \
    -o -path ./var/lib/apt/lists -o -path ./var/cache -o -path ./var/log \) -prune -o -print | sort)
}

# --- apt-get install ./carpet_<version>_amd64.deb ------------------------------
echo "== apt-get install ./$(basename "$DEB")"
installed() { in_root dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "ok installed"; }
! installed libsdl1.2debian || fail "libsdl1.2debian is in the clean root before the install"
! installed carpet || fail "carpet is in the clean root before the install"
echo "before: libsdl1.2debian not installed"
root_files >"$WORK/files.before"
cp "$DEB" "$R/tmp/"
chmod 0644 "$R/tmp/$(basename "$DEB")"
in_root apt-get update -q >"$WORK/apt-update.log" 2>&1 || { cat "$WORK/apt-update.log" >&2; fail "apt-get update in the root"; }
in_root sh -c "cd /tmp && apt-get install -y -q ./$(basename "$DEB")" >"$WORK/apt-install.log" 2>&1 \
  || { cat "$WORK/apt-install.log" >&2; fail "apt-get install ./$(basename "$DEB")"; }
sed -n '/^The following NEW packages/,/^[^ ]/p' "$WORK/apt-install.log" | head -n 20
installed carpet || fail "carpet is not installed"
installed libsdl1.2debian || fail "apt-get did not pull in libsdl1.2debian"
echo "after: libsdl1.2debian $(in_root dpkg-query -W -f='${Version}' libsdl1.2debian) installed with carpet $(in_root dpkg-query -W -f='${Version}' carpet)"
in_root ldd /usr/games/carpet_desktop >"$WORK/ldd" 2>&1 || { cat "$WORK/ldd" >&2; fail "ldd /usr/games/carpet_desktop"; }
! grep -q "not found" "$WORK/ldd" || { cat "$WORK/ldd" >&2; fail "libraries missing in the root"; }
in_root dpkg -L carpet >"$WORK/carpet.list"

# --- the first picture ----------------------------------------------------------
need_native_tools render_reference x_close_window
SDL_VIDEODRIVER=dummy "$NATIVE/tests/render_reference" desktop "$WORK/reference.bmp"

echo "== carpet_desktop from a login shell's PATH, on Xvfb"
root_display "$WORK/xvfb.log" "$WAIT" || fail "no user and display for the root (Xvfb log: $(cat "$WORK/xvfb.log" 2>/dev/null))"
# The program's window appears on the host's server through its socket,
# bound into the root. bash -l reads /etc/profile, whose PATH for an
# ordinary user ends in /usr/games. (nsenter itself, not a function: a
# function in the background would run in a subshell of its own, and the
# program's id would not be $!.)
nsenter -t "$NS_PID" -m -- chroot --userspec="$PLAYER_UID:$PLAYER_GID" "$R" /usr/bin/env -i HOME=/home/player USER=player LOGNAME=player \
  SHELL=/bin/bash DISPLAY="$DISPLAY" /bin/bash -lc 'command -v carpet_desktop && exec carpet_desktop' \
  >"$WORK/prog.out" 2>"$WORK/prog.err" &
PROG_PID=$!
WIN=""
end=$((SECONDS + WAIT))
until [ -n "$WIN" ]; do
  WIN=$(xdotool search --onlyvisible --pid "$PROG_PID" 2>/dev/null | head -n 1) || true
  [ -n "$WIN" ] && break
  ! ended "$PROG_PID" || { cat "$WORK/prog.err" >&2; fail "carpet_desktop ended before showing a window"; }
  [ $SECONDS -lt $end ] || { cat "$WORK/prog.err" >&2; fail "no window of carpet_desktop within ${WAIT}s"; }
  sleep 0.1
done
end=$((SECONDS + WAIT))
while :; do
  import -window "$WIN" "png:$WORK/first.png"
  n=$(compare -metric AE "$WORK/reference.bmp" "$WORK/first.png" null: 2>&1 >/dev/null) || true
  n=${n%% *}
  [ "$n" = 0 ] && break
  [ $SECONDS -lt $end ] || fail "the window never showed the first picture: $n pixels differ"
  sleep 0.2
done
echo "first picture: equal to render_reference's, pixel for pixel"
# The menu entry names the window's class, so that docks and task bars
# show the entry's name and icon for the window.
wm_class="$(xprop -id "$WIN" WM_CLASS)"
entry_class="$(sed -n 's/^StartupWMClass=//p' "$R/usr/share/applications/"*.desktop)"
[ -n "$entry_class" ] || fail "the desktop entry has no StartupWMClass"
[[ "$wm_class" = *"\"$entry_class\"" ]] || fail "the window's class is $wm_class, the desktop entry says $entry_class"
"$NATIVE/tests/x_close_window" "$WIN"
wait_ended "$PROG_PID" "$WAIT" || fail "carpet_desktop did not end within ${WAIT}s of its window's close"
PROG_PID=""
[ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS after the close, expected 0 (stderr: $(cat "$WORK/prog.err"))"
[ ! -s "$WORK/prog.err" ] || fail "unexpected output on stderr: $(cat "$WORK/prog.err")"
[ "$(cat "$WORK/prog.out")" = /usr/games/carpet_desktop ] \
  || fail "the login shell found '$(cat "$WORK/prog.out")', expected /usr/games/carpet_desktop"
echo "started as /usr/games/carpet_desktop, closed with status 0"
stop_xvfb

# --- the desktop entry, the AppStream data, the man page -----------------------
echo "== desktop entry, AppStream, man page"
mapfile -t desktop < <(grep '^/usr/share/applications/.*\.desktop$' "$WORK/carpet.list")
mapfile -t metainfo < <(grep '^/usr/share/metainfo/.*\.metainfo\.xml$' "$WORK/carpet.list")
[ ${#desktop[@]} = 1 ] || fail "expected one desktop entry, the package has ${#desktop[@]}"
[ ${#metainfo[@]} = 1 ] || fail "expected one AppStream file, the package has ${#metainfo[@]}"
desktop-file-validate "$R${desktop[0]}" || fail "desktop-file-validate ${desktop[0]}"
echo "desktop-file-validate ${desktop[0]}: ok"
appstreamcli validate --no-net "$R${metainfo[0]}" || fail "appstreamcli validate ${metainfo[0]}"
# One name for the entry, the component and the icon, and every icon size.
id="$(basename "${desktop[0]}" .desktop)"
[ "$(basename "${metainfo[0]}" .metainfo.xml)" = "$id" ] || fail "the AppStream file is not named $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$R${metainfo[0]}" \
  || fail "the AppStream file does not launch $id.desktop"
grep -qx "Exec=carpet_desktop" "$R${desktop[0]}" || fail "the desktop entry does not run carpet_desktop"
grep -qx "Icon=$id" "$R${desktop[0]}" || fail "the desktop entry's icon is not $id"
for size in 16 22 24 32 48 64 128 256; do
  icon="$R/usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
  [ -f "$icon" ] || fail "no ${size}x${size} icon"
  got="$(identify -format '%m %wx%h' "$icon")"
  [ "$got" = "PNG ${size}x${size}" ] || fail "the ${size}x${size} icon is $got"
done
echo "icons: $id.png at 16 22 24 32 48 64 128 256"
MAN="$R/usr/share/man/man6/carpet_desktop.6.gz"
[ -f "$MAN" ] || fail "no man page carpet_desktop(6)"
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$MAN" >"$WORK/man.txt" 2>"$WORK/man.err" || fail "man -l carpet_desktop.6.gz"
[ ! -s "$WORK/man.err" ] || { cat "$WORK/man.err" >&2; fail "the man page renders with warnings"; }
for section in NAME SYNOPSIS DESCRIPTION KEYS "EXIT STATUS" ENVIRONMENT; do
  grep -qx "$section" "$WORK/man.txt" || fail "the man page has no $section section"
done
echo "man page: $(wc -l <"$WORK/man.txt") lines, no warnings"

# The changelog: Debian's format (dpkg's parser, no complaints), one entry
# per release of CHANGELOG.md, newest first, this version on top with its
# date.
CL="$R/usr/share/doc/carpet/changelog.gz"
[ -f "$CL" ] || fail "no /usr/share/doc/carpet/changelog.gz"
zcat "$CL" >"$WORK/changelog"
dpkg-parsechangelog -l "$WORK/changelog" --all --format rfc822 >"$WORK/changelog.parsed" 2>"$WORK/changelog.err" \
  || { cat "$WORK/changelog.err" >&2; fail "dpkg-parsechangelog on the changelog"; }
[ ! -s "$WORK/changelog.err" ] || { cat "$WORK/changelog.err" >&2; fail "dpkg-parsechangelog complains"; }
mapfile -t got < <(sed -n 's/^Version: //p' "$WORK/changelog.parsed")
mapfile -t want < <(sed -n 's/^## \([^ ]*\) .* \([0-9-]*\)$/\1/p' "$RELEASE_TREE/CHANGELOG.md")
[ "${got[*]}" = "${want[*]}" ] || fail "the changelog lists ${got[*]}, CHANGELOG.md ${want[*]}"
[ "${got[0]}" = "$V" ] || fail "the changelog's newest entry is ${got[0]}, not $V"
date="$(sed -n "s/^## $V .* \([0-9-]*\)\$/\1/p" "$RELEASE_TREE/CHANGELOG.md")"
first_date="$(sed -n 's/^Date: //p' "$WORK/changelog.parsed")"
first_date="${first_date%%$'\n'*}"
[ "$(date -u -d "$first_date" +%F)" = "$date" ] || fail "the changelog dates $V $first_date, CHANGELOG.md $date"
echo "changelog: entries ${got[*]}; the newest, $V, dated $date"

# --- apt-get purge ----------------------------------------------------------
echo "== apt-get purge carpet"
in_root apt-get purge -y -q carpet >"$WORK/apt-purge.log" 2>&1 || { cat "$WORK/apt-purge.log" >&2; fail "apt-get purge carpet"; }
in_root dpkg-query -W -f='${Status}\n' carpet >"$WORK/status" 2>/dev/null || true
[ ! -s "$WORK/status" ] || [ "$(cat "$WORK/status")" = "unknown ok not-installed" ] \
  || fail "dpkg still knows carpet after the purge: $(cat "$WORK/status")"
# Each path the package had is gone, unless it was there before (/usr, ...).
left=0
while IFS= read -r path; do
  [ "$path" != "/." ] || continue
  if [ -e "$R$path" ] || [ -L "$R$path" ]; then
    grep -qxF ".$path" "$WORK/files.before" || { echo "left behind: $path" >&2; left=1; }
  fi
done <"$WORK/carpet.list"
[ "$left" = 0 ] || fail "the purge left the package's files behind (above)"
# Nor anything else under the places the package installed to.
root_files >"$WORK/files.after"
comm -13 "$WORK/files.before" "$WORK/files.after" | grep -E '^\./usr/(games|share/(applications|icons|metainfo|man/man6|doc/carpet))(/|$)' \
  && fail "new files under the package's folders after the purge (above)"
echo "purge: none of the package's $(grep -vc '^/\.$' "$WORK/carpet.list") paths left behind"
echo "test-deb: ok"
