"""The desktop viewer's mouse, full screen and F12, end to end on Xvfb
(1024x768) with openbox, driven with xdotool and judged from the screen
(desktop_driver.py says what each check is). The view scenario runs on
each build of the program: the native one, the Debian package installed
in a clean Debian 13 root (sdl12-compat; debian13.py), and the x86-64
Windows program under wine. The save scenario runs on the native program
(with a run that saved nothing to compare with, and once where nothing can
be written) and under wine, which saves into wine's Pictures folder. The
explore scenario (the d key: any depth, steady colours) runs on the native
program and under wine.

Each scenario runs once per program (a module fixture) and each of its
checks is a test: pytest tests/stages/test_desktop_view.py -k "native and drag".
"""
import os
import re
import subprocess
from pathlib import Path

import pytest

import desktop_driver as dd
import images
import stagelib
from conftest import WAIT, XDisplay

debian13 = pytest.mark.debian13


def sdl_loaded(maps):
    """Which libSDL-1.2 a memory map shows, with its Debian package and version."""
    for line in (maps or "").splitlines():
        f = line.split()
        if len(f) >= 6 and re.search(r"/libSDL-1\.2\.so", f[5]):
            path = os.path.realpath(f[5])
            pkg = stagelib.run(["dpkg", "-S", path], check=False).stdout.split(":")[0]
            ver = stagelib.run(["dpkg-query", "-W", "-f=${Version}", "libsdl1.2debian"], check=False).stdout
            return "%s (%s %s)" % (f[5], pkg, ver)
    return "none seen"


class Started:
    """A program to drive and the display it shows on."""

    def __init__(self, program, display=None, end=None):
        self.program, self.display, self.end = program, display, end

    def close(self):
        if self.end is not None:
            self.end()
        if self.display is not None:
            self.display.stop()


def start(request, which, folder, pictures=False):
    """The program WHICH ("native", "wine", "debian13") with a display and
    window manager of its own (Debian 13: the root's). With PICTURES, it
    saves into a folder of the test's (under wine: wine's Pictures)."""
    stagelib.need("xdotool", "xwd", "xwininfo", "xprop")
    if which == "debian13":
        d = request.getfixturevalue("debian13")
        return Started(dd.Program("carpet_desktop of the .deb in Debian 13", d.player_program(),
                                  d.root.display.env))
    display = XDisplay(folder).start().start_wm()
    try:
        if which == "native":
            exe = request.getfixturevalue("native").tool("carpet_desktop")
            env, pics = display.env, None
            if pictures:
                pics = folder / "pictures"
                pics.mkdir()
                env = dict(env, XDG_PICTURES_DIR=str(pics))
            return Started(dd.Program("native carpet_desktop", [exe], env, pics), display)
        wine = request.getfixturevalue("wine_desktop")
        return Started(dd.Program("x64 carpet_desktop.exe under wine", wine.argv,
                                  dict(wine.env, DISPLAY=display.name), wine.pictures), display, wine.end)
    except BaseException:
        display.stop()
        raise


# --- the view scenario -------------------------------------------------------------

VIEW_PROGRAMS = ["native", "wine", pytest.param("debian13", marks=debian13)]


@pytest.fixture(scope="module", params=VIEW_PROGRAMS)
def view_run(request, tmp_path_factory):
    folder = tmp_path_factory.mktemp("view-" + request.param)
    started = start(request, request.param, folder)
    try:
        driver = dd.ViewDriver(started.program, folder / "shots", WAIT)
        checks = driver.play(driver.scenario)
        if request.param == "native":
            print("SDL loaded: " + sdl_loaded(driver.maps), flush=True)
        return checks
    finally:
        started.close()


@pytest.mark.parametrize("check", dd.VIEW_CHECKS)
def test_view(view_run, check):
    view_run.verdict(check)


# --- the save scenario --------------------------------------------------------------

@pytest.fixture(scope="module", params=["native", "wine"])
def save_run(request, tmp_path_factory):
    folder = tmp_path_factory.mktemp("save-" + request.param)
    started = start(request, request.param, folder, pictures=True)
    try:
        driver = dd.SaveDriver(started.program, folder / "shots", WAIT)
        # The native run is compared with a run that saved nothing.
        checks = driver.play(driver.scenario, request.param == "native")
        pics = started.program.pictures
        print("saved: %s" % (sorted(os.listdir(pics)) if pics and os.path.isdir(pics) else "nothing"), flush=True)
        return checks
    finally:
        started.close()


@pytest.mark.parametrize("check", dd.SAVE_CHECKS)
def test_save(save_run, check):
    save_run.verdict(check)


@pytest.mark.parametrize("save_run", ["native"], indirect=True)
@pytest.mark.parametrize("check", dd.SAVE_REFERENCE_CHECKS)
def test_save_draws_no_colour(save_run, check):
    """No colour was drawn for saving: the reset picture after four saves
    is the one a run without F12 draws (and that run closed cleanly)."""
    save_run.verdict(check)


@pytest.fixture(scope="module")
def save_blocked_run(native, tmp_path_factory):
    """F12 where nothing can be written: the pictures folder and the
    current folder are one read-only mount (a mount, since modes do not
    stop root), made in a mount namespace of the program's own."""
    stagelib.need_root("a read-only mount in a mount namespace")
    stagelib.need("unshare", "xdotool", "xwd", "xwininfo", "xprop")
    folder = tmp_path_factory.mktemp("save-blocked")
    ro = folder / "read-only"
    ro.mkdir()
    display = XDisplay(folder).start().start_wm()
    try:
        argv = ["unshare", "-m", "--propagation", "private", "sh", "-c",
                'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" && cd "$0" && '
                'XDG_PICTURES_DIR="$0" exec "$1"', ro, native.tool("carpet_desktop")]
        driver = dd.SaveDriver(dd.Program("native carpet_desktop, nothing writable", argv, display.env, ro),
                               folder / "shots", WAIT)
        return driver.play(driver.blocked)
    finally:
        display.stop()


@pytest.mark.parametrize("check", dd.SAVE_BLOCKED_CHECKS)
def test_save_blocked(save_blocked_run, check):
    save_blocked_run.verdict(check)


# --- the explore scenario -----------------------------------------------------------

@pytest.fixture(scope="module", params=["native", "wine"])
def explore_run(request, tmp_path_factory):
    folder = tmp_path_factory.mktemp("explore-" + request.param)
    started = start(request, request.param, folder, pictures=True)
    try:
        driver = dd.ExploreDriver(started.program, folder / "shots", WAIT)
        # Under wine the Pictures folder is the prefix's, shared with the
        # save scenario: only the files this run adds are explore's.
        pictures = started.program.pictures
        before = set(Path(pictures).glob("carpet-*.png")) if pictures else set()
        checks = driver.play(driver.scenario)
        checks.saved = sorted(set(Path(pictures).glob("carpet-*.png")) - before) if pictures else []
        checks.pictures = pictures
        return checks
    finally:
        started.close()


@pytest.mark.parametrize("check", dd.EXPLORE_CHECKS)
def test_explore(explore_run, check):
    explore_run.verdict(check)


def test_explore_pictures_draw_again_with_carpet_render(explore_run, native, tmp_path):
    """Each PNG F12 saved in explore (the deep one at the zoom's limit
    among them) carries its view: carpet_render, given the file, draws it
    again at 640x480, every pixel, whichever system saved it."""
    saved = explore_run.saved
    if not saved:
        pytest.fail("the explore scenario saved no picture in %s" % explore_run.pictures)
    render = native.tool("carpet_render")
    for png in saved:
        out = tmp_path / (png.stem + ".ppm")
        r = subprocess.run([str(render), str(png), "-q", "-o", str(out)], capture_output=True, text=True)
        assert r.returncode == 0, "carpet_render %s: %s" % (png.name, r.stderr)
        drawn = images.Image.from_rgb(640, 480, out.read_bytes().split(b"\n", 3)[3])
        shown = images.read_png(png)
        bad = images.differing(shown, drawn)
        assert bad == 0, "%s: carpet_render's picture differs in %d pixels: %s" % (
            png.name, bad, images.first_differences(shown, drawn))
