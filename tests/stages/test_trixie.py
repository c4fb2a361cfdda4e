"""Debian 13 stage: the release's Debian package on the SDL 1.2 that Debian
13 (trixie) has, sdl12-compat (SDL 1.2's interface over SDL 2 or 3, which
uses OpenGL, and so Mesa, where they are installed), installed with apt in
a clean trixie root (debian13.py). The mouse and full-screen scenario on it is
test_desktop_view.py's (its debian13 cases). Runs last (conftest.py).

- the root is trixie, and apt took libsdl1.2debian from sdl12-compat
  (printed, with its version);
- the installed /usr/games/carpet_desktop, started by a new user with an
  empty HOME and a bare environment, loads libSDL-1.2.so.0 from that
  package and an SDL under it (both printed with their packages);
- with the OpenGL stack a desktop has (libGL, Mesa) installed too, that
  first start makes Mesa's shader cache, and its first picture has the
  colours of a second start's (the cache now warm) and of the native
  build's first picture on the host (Debian 12), pixel for pixel.
  Libraries may draw from the C library's generator during start-up (Mesa
  does, once per part of a new cache); the first picture must not depend
  on it. Only the colour bytes are compared (a GL window's padding byte
  differs).
"""
import os
import re
import signal

import pytest

import desktop_driver as dd
import images
import stagelib
from conftest import WAIT

pytestmark = pytest.mark.debian13

MESA_CACHE = ".cache/mesa_shader_cache_db"   # made by Mesa in a new HOME
# What a desktop system has and the package does not pull in: libGL and
# Mesa's drivers (llvmpipe on Xvfb).
GL_STACK = ["libgl1", "libglx-mesa0", "libgl1-mesa-dri"]


def test_root_is_trixie(debian13):
    out = debian13.root.in_root(["sh", "-c", ". /etc/os-release && echo $VERSION_CODENAME"]).stdout.strip()
    assert out == "trixie", "the root is Debian %s, expected trixie" % out


def test_sdl12_from_sdl12_compat(debian13):
    pkg = debian13.sdl12_pkg
    assert pkg, "no package in the root holds libSDL-1.2.so.0"
    source = debian13.field(pkg, "${source:Package}")
    assert source == "sdl12-compat", "libSDL-1.2.so.0 comes from %s, not sdl12-compat" % debian13.describe(pkg)


def picture_text(img):
    sq = images.centre_square(img)
    return "centre square %s" % sq if sq else "no square"


@pytest.fixture(scope="module")
def starts(debian13, native, tmp_path_factory):
    """A new user's two starts of the installed program, then the native
    program on the host, each on the root's display until its first
    picture shows, then ended with SIGTERM. Checks: the SDL libraries in the first
    start's memory map, the cache the first start made, the first
    pictures compared."""
    checks = dd.Checks("Debian 13 first starts")
    folder = tmp_path_factory.mktemp("trixie-starts")
    root = debian13.root
    env = root.display.env
    uid, gid, home = debian13.user("newcomer")
    home_seen = root.path / home.lstrip("/")
    if os.listdir(home_seen):
        pytest.fail("the new user's HOME is not empty: %s" % os.listdir(home_seen))
    shots = {}

    def first_picture(key, program):
        drv = dd.Driver(program, folder / key, WAIT, checks)
        try:
            img = drv.first(activate=False)
            shots[key] = img
            print("%s: %s" % (program.name, picture_text(img)), flush=True)
            maps = None
            try:
                maps = open("/proc/%d/maps" % drv.proc.pid).read()
            except OSError:
                pass
            # (Under GL, SDL makes more windows of that title: the end is
            # asked of the process.)
            drv.proc.send_signal(signal.SIGTERM)
            if stagelib.wait_ended(drv.proc, WAIT) is None:
                raise dd.Abort("%s did not end within %ds of SIGTERM" % (program.name, WAIT))
            return maps
        finally:
            drv.stop()

    # The OpenGL stack a desktop has (sdl12-compat's SDL 2 then makes a GL
    # context, which loads Mesa); taken away again after these runs, so the
    # root is as the package alone makes it for any other test.
    root.in_root(["apt-get", "install", "-y", "-q", *GL_STACK], what="apt-get install " + " ".join(GL_STACK))
    try:
        maps = first_picture("cold", dd.Program(
            "the first start (empty HOME)", debian13.program_as("newcomer", uid, gid, home), env))
        sdl_libs(debian13, maps, checks)
        made = (home_seen / MESA_CACHE).exists()
        checks.check("cache_made", made, "the first start made ~/%s (the new user's HOME holds %s)"
                     % (MESA_CACHE, sorted(os.listdir(home_seen))))
        first_picture("warm", dd.Program(
            "the second start (warm caches)", debian13.program_as("newcomer", uid, gid, home), env))
        first_picture("debian12", dd.Program(
            "the native build on the host (Debian 12)", [native.tool("carpet_desktop")], env))
    except dd.Abort as e:
        checks.stopped = str(e)
    finally:
        root.in_root(["apt-get", "purge", "-y", "-q", "--autoremove", *GL_STACK], check=False)
    for key, what in (("warm", "a second start's, with warm caches"),
                      ("debian12", "the native build's on Debian 12")):
        if "cold" in shots and key in shots:
            cold, other = shots["cold"], shots[key]
            bad = images.differing(cold, other)
            checks.check("same_as_" + key, bad == 0,
                         "the first start's first picture (%s) is %s (%s): %d pixels differ (%s)"
                         % (picture_text(cold), what, picture_text(other), bad,
                            "; ".join(images.first_differences(cold, other, 3)) or "none"))
    return checks


def sdl_libs(debian13, maps, checks):
    """The SDL libraries in the memory map MAPS, by their paths in the root
    and their packages there."""
    prefix = str(debian13.root.path)
    libs = sorted({f[5] for f in (line.split() for line in (maps or "").splitlines())
                   if len(f) >= 6 and re.search(r"/libSDL[0-9.-]*\.so", f[5])})
    seen, sdl12 = [], False
    for lib in libs:
        inroot = lib[len(prefix):] if lib.startswith(prefix + "/") else lib
        pkg = debian13.pkg_of(inroot)
        seen.append("%s: %s" % (inroot, debian13.describe(pkg) if pkg else "no package"))
        if re.search(r"/libSDL-1\.2\.so\.", inroot) and pkg and pkg == debian13.sdl12_pkg:
            sdl12 = True
    print("SDL in the program's memory map:\n  " + "\n  ".join(seen or ["none"]), flush=True)
    checks.check("sdl12_loaded", sdl12, "libSDL-1.2.so.0 from %s in the memory map (%s)"
                 % (debian13.sdl12_pkg, "; ".join(seen) or "no SDL at all"))
    checks.check("sdl_under_it", len(libs) >= 2, "an SDL under sdl12-compat in the memory map (%s)"
                 % ("; ".join(seen) or "no SDL at all"))


@pytest.mark.parametrize("check", ["sdl12_loaded", "sdl_under_it"])
def test_memory_map(starts, check):
    starts.verdict(check)


def test_first_start_makes_mesa_cache(starts):
    """The comparison below starts from cold caches, then warm ones."""
    starts.verdict("cache_made")


def test_first_picture_as_with_warm_caches(starts):
    starts.verdict("same_as_warm")


def test_first_picture_as_on_debian12(starts):
    starts.verdict("same_as_debian12")
