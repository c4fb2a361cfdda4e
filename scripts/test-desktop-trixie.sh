#!/usr/bin/env bash
# Debian 13 stage: the Debian package from dist/ on the SDL 1.2 that
# Debian 13 (trixie) has, sdl12-compat (SDL 1.2's interface over SDL 2 or
# 3), where full screen is that library's own scaling:
#   - a clean trixie root (debootstrap --variant=minbase, cached as a
#     tarball, unpacked fresh each run; chroot in a private mount
#     namespace) installs it with `apt-get install ./carpet_<version>_amd64.deb`;
#     apt's choice for libsdl1.2debian is printed, and must come from
#     sdl12-compat;
#   - the installed /usr/games/carpet_desktop, started as an ordinary user
#     with a bare environment (no SDL12COMPAT_SCALE_METHOD: the program asks
#     for sharp scaling itself), shows its window on the host's Xvfb with
#     openbox, and tests/e2e/desktop_view.py drives it from the host: drag,
#     wheel, F11 and Alt+Enter to full screen and back (scaled sharp), the
#     close;
#   - its memory map shows libSDL-1.2.so.0 from sdl12-compat's package, and
#     the SDL under it; both are printed with their packages and versions.
# Prints how long each part took.
#
# Environment: CARPET_DEB (default dist/carpet_<version>_amd64.deb, the
# release made first when dist/ has none) is the package to test;
# CARPET_DEBOOTSTRAP_CACHE and CARPET_DEBOOTSTRAP_REBUILD as for
# clean_root (scripts/lib.sh), and the packages apt downloads into the
# root are kept in that cache's trixie-apt-archives for the next run;
# CARPET_TRIXIE_WAIT (default 60) bounds each
# wait; CARPET_TRIXIE_KEEP=1 keeps the scratch folder (root, screenshots).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
cd "$ROOT"

need_packages debootstrap debian-archive-keyring util-linux python3 \
  xvfb xdotool x11-utils x11-apps openbox

SUITE=trixie
WAIT=${CARPET_TRIXIE_WAIT:-60}
WORK="$(mktemp -d "${TMPDIR:-/tmp}/carpet-trixie.XXXXXX")"
R="$WORK/root"
NS_PID=""
XVFB_PID=""
cleanup() {
  stop_xvfb
  # The mounts live only in the holder's namespace: they go with it.
  if [ -n "$NS_PID" ]; then kill "$NS_PID" 2>/dev/null || true; wait "$NS_PID" 2>/dev/null || true; fi
  if [ -n "${CARPET_TRIXIE_KEEP:-}" ]; then echo "kept $WORK"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT
stage_start=$SECONDS
lap_start=$SECONDS
laps=""
lap() { laps="$laps, $1 $((SECONDS - lap_start)) s"; lap_start=$SECONDS; }
timings() { echo "-- time: stage $((SECONDS - stage_start)) s${laps}"; }
fail() { timings; echo "test-desktop-trixie: FAIL: $*" >&2; exit 1; }

[ "$(id -u)" = 0 ] || fail "needs root: debootstrap, chroot and a private mount namespace"
if [ -z "${CARPET_DEB:-}" ]; then
  need_release
  CARPET_DEB="$DIST/carpet_${CARPET_VERSION}_amd64.deb"
fi
[ -f "$CARPET_DEB" ] || fail "no $CARPET_DEB"
DEB_NAME="$(basename "$CARPET_DEB")"
echo "== $DEB_NAME in a clean Debian $SUITE"

clean_root "$SUITE" "$R" || fail "no clean $SUITE root"
echo "clean root: $ROOT_HOW and unpacked"
lap "root ($ROOT_HOW)"

# The root's own mount namespace (root_namespace, scripts/lib.sh).
root_namespace "$R" "$WAIT" || fail "no private mount namespace for the root (unshare -m and mount need root)"
[ "$(in_root sh -c '. /etc/os-release && echo $VERSION_CODENAME')" = "$SUITE" ] || fail "the root is not Debian $SUITE"

echo "== apt-get install ./$DEB_NAME"
# What apt downloaded last time is kept outside the root (obsolete files
# are cleaned after the install).
APT_ARCHIVES="${CARPET_DEBOOTSTRAP_CACHE:-$HOME/.cache/carpet-debootstrap}/$SUITE-apt-archives"
mkdir -p "$APT_ARCHIVES"
# A root thrown away after the run needs no fsync per file.
echo force-unsafe-io >"$R/etc/dpkg/dpkg.cfg.d/carpet-test-unsafe-io"
in_ns mount --bind "$APT_ARCHIVES" "$R/var/cache/apt/archives"
cp "$CARPET_DEB" "$R/tmp/$DEB_NAME"
chmod 0644 "$R/tmp/$DEB_NAME"
in_root apt-get update -q >"$WORK/apt-update.log" 2>&1 || { cat "$WORK/apt-update.log" >&2; fail "apt-get update in the root"; }
in_root sh -c "cd /tmp && apt-get install -y -q ./$DEB_NAME" >"$WORK/apt-install.log" 2>&1 \
  || { cat "$WORK/apt-install.log" >&2; fail "apt-get install ./$DEB_NAME"; }
in_root apt-get autoclean -q >/dev/null 2>&1 || true
echo "apt: $(grep -c '^Get:' "$WORK/apt-install.log" || true) packages downloaded," \
  "$(grep -c '^Setting up ' "$WORK/apt-install.log" || true) set up"
# Which package gives the program SDL 1.2 here, and from which source.
pkg_of() { in_root dpkg-query -S "$1" 2>/dev/null | head -n 1 | cut -d: -f1; }
describe() { in_root dpkg-query -W -f='${Package} ${Version} (source ${source:Package})' "$1"; }
sdl12_pkg="$(pkg_of 'libSDL-1.2.so.0*')"
[ -n "$sdl12_pkg" ] || fail "no package in the root holds libSDL-1.2.so.0"
echo "libsdl1.2debian: apt chose $(describe "$sdl12_pkg")"
[ "$(in_root dpkg-query -W -f='${source:Package}' "$sdl12_pkg")" = sdl12-compat ] \
  || fail "libSDL-1.2.so.0 comes from $(describe "$sdl12_pkg"), not sdl12-compat"
lap "install"

echo "== /usr/games/carpet_desktop on Xvfb with openbox, driven from the host"
root_display "$WORK/xvfb.log" "$WAIT" || fail "no user and display for the root (Xvfb log: $(cat "$WORK/xvfb.log" 2>/dev/null))"
# nsenter, chroot and env each exec the next, so the process the driver
# starts is the program itself, and its memory map is the program's.
STATUS=0
python3 tests/e2e/desktop_view.py --header src/desktop/Desktop.h --wm openbox --wait "$WAIT" \
  --work "$WORK/view" --maps "$WORK/maps" -- \
  nsenter -t "$NS_PID" -m -- chroot --userspec="$PLAYER_UID:$PLAYER_GID" "$R" /usr/bin/env -i \
  HOME=/home/player USER=player LOGNAME=player PATH=/usr/local/bin:/usr/bin:/bin:/usr/games \
  DISPLAY="$DISPLAY" /usr/games/carpet_desktop || STATUS=$?
stop_xvfb
lap "scenario"

# The SDL libraries the program had loaded, by their paths in the root.
echo "== SDL in the program's memory map"
[ -s "$WORK/maps" ] || fail "no memory map of the program (it never showed its first picture)"
mapfile -t libs < <(awk '{ print $6 }' "$WORK/maps" | grep -E '/libSDL[0-9.-]*\.so' | sort -u)
sdl12_seen=""
for lib in "${libs[@]}"; do
  inroot="${lib#"$R"}"
  pkg="$(pkg_of "$inroot")"
  echo "$inroot: ${pkg:+$(describe "$pkg")}"
  case "$inroot" in */libSDL-1.2.so.*) [ "$pkg" = "$sdl12_pkg" ] && sdl12_seen=1 ;; esac
done
[ -n "$sdl12_seen" ] || fail "the program did not load libSDL-1.2.so.0 from $sdl12_pkg"
[ ${#libs[@]} -ge 2 ] || fail "no SDL under sdl12-compat in the memory map"
[ "$STATUS" = 0 ] || fail "desktop_view.py: some checks failed"
timings
echo "test-desktop-trixie: ok"
