"""The release's Debian package installed with apt in a clean Debian 13
(trixie) root, whose SDL 1.2 is sdl12-compat (SDL 1.2's interface over
SDL 2 or 3). One root per session, shared by the view scenario
(test_desktop_view.py) and the Debian 13 stage (test_trixie.py); tests
using it carry the mark debian13, which conftest.py keeps on one worker
with test_trixie.py.

Environment: CARPET_DEBOOTSTRAP_CACHE (default ~/.cache/carpet-debootstrap)
holds the clean roots, and in trixie-apt-archives the packages apt
downloaded into the root, kept for the next run.
"""
import os
import shutil

import pytest

import stagelib

SUITE = "trixie"
# An ordinary user's PATH (as /etc/profile gives it): the program is in /usr/games.
USER_PATH = "PATH=/usr/local/bin:/usr/bin:/bin:/usr/games"


class Debian13:
    """.root: the CleanRoot, with the user "player" and the host's Xvfb
    with openbox bound into it (.root.display); .deb: the package
    installed; .sdl12_pkg: the package holding libSDL-1.2.so.0 there."""

    def __init__(self, root, deb):
        self.root, self.deb = root, deb
        self.sdl12_pkg = None

    def pkg_of(self, path):
        """The package owning PATH (a dpkg -S pattern) in the root, or ""."""
        out = stagelib.run(self.root.root_command(["dpkg-query", "-S", path]), check=False).stdout
        return out.split("\n")[0].split(":")[0] if out.strip() else ""

    def field(self, pkg, fmt):
        return stagelib.output(self.root.root_command(["dpkg-query", "-W", "-f=" + fmt, pkg]))

    def describe(self, pkg):
        return self.field(pkg, "${Package} ${Version} (source ${source:Package})")

    def user(self, name):
        """A new user NAME with an empty home folder of its own (nothing
        from /etc/skel): (uid, gid, home)."""
        home = "/home/" + name
        self.root.in_root(["useradd", "-M", "-d", home, "-s", "/bin/bash", name])
        uid = int(self.root.in_root(["id", "-u", name]).stdout)
        gid = int(self.root.in_root(["id", "-g", name]).stdout)
        self.root.in_root(["install", "-d", "-o", str(uid), "-g", str(gid), "-m", "0755", home])
        return uid, gid, home

    def program_as(self, name, uid, gid, home):
        """The argv starting the installed /usr/games/carpet_desktop as user
        NAME with a bare environment (no SDL12COMPAT_SCALE_METHOD: the
        program asks for sharp scaling itself) on the root's display.
        nsenter, chroot and env each exec the next: a Popen of it has the
        program's own pid, and its memory map is the program's."""
        return self.root.ns_command([
            "chroot", "--userspec=%d:%d" % (uid, gid), self.root.path, "/usr/bin/env", "-i",
            "HOME=" + home, "USER=" + name, "LOGNAME=" + name, USER_PATH,
            "DISPLAY=" + self.root.display.name, "/usr/games/carpet_desktop"])

    def player_program(self):
        return self.root.player_command(["/usr/games/carpet_desktop"], env=[USER_PATH])


@pytest.fixture(scope="session")
def debian13(clean_root, release, tmp_path_factory):
    """Debian13: the release's .deb installed with apt-get in a clean trixie root."""
    laps = stagelib.Laps()
    deb = release.download("carpet_%s_amd64.deb" % release.version)
    root = clean_root(SUITE)
    laps.lap("root (%s)" % root.how)
    d = Debian13(root, deb)

    # What apt downloaded last time is kept outside the root (obsolete
    # files are cleaned after the install).
    root.keep_apt_archives()
    shutil.copyfile(deb, root.path / "tmp" / deb.name)
    os.chmod(root.path / "tmp" / deb.name, 0o644)
    root.in_root(["apt-get", "update", "-q"], what="apt-get update in the %s root" % SUITE)
    out = root.in_root(["sh", "-c", "cd /tmp && apt-get install -y -q ./" + deb.name],
                       what="apt-get install ./%s in the %s root" % (deb.name, SUITE)).stdout
    root.in_root(["apt-get", "autoclean", "-q"], check=False)
    print("apt: %d packages downloaded, %d set up" % (out.count("\nGet:") + out.startswith("Get:"),
                                                     out.count("\nSetting up ")), flush=True)
    d.sdl12_pkg = d.pkg_of("libSDL-1.2.so.0*")
    if d.sdl12_pkg:
        print("libsdl1.2debian: apt chose %s" % d.describe(d.sdl12_pkg), flush=True)
    laps.lap("install")
    root.with_display(tmp_path_factory.mktemp("debian13-display"), wm=True)
    print("-- time: %s" % laps, flush=True)
    return d
