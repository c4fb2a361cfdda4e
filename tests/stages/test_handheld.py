"""The real carpet_handheld of the native build on SDL's dummy drivers.

The program execs the menu at /usr/gp2x/gp2xmenu when it ends. So that it
really does, without anything written to the machine's /usr, each run
happens in a private mount namespace (unshare -m): /usr is overlaid there,
/usr/gp2x is an empty tmpfs that holds the stand-in menu (menu_standin) or
nothing, and /dev/input is hidden so no joystick is found. Where
namespaces or overlayfs are not allowed, the checks that need the stand-in
are unavailable (a skip; a failure under CI=true) and the others run
directly, if this machine has no menu program and no joystick devices of
its own.

The preloaded sdl_spy saves the first picture flipped, logs SDL_Quit, can
refuse the video mode and feeds scripted joystick events.

Environment: STRESS_RUNS (default 200) sets how many runs the signal
stress makes; CARPET_WAIT (default 60) bounds each wait.
"""
import glob
import os
import signal
import subprocess
from pathlib import Path

import pytest

import images
import stagelib
from stagelib import WAIT

MENU = "/usr/gp2x/gp2xmenu"

class Tools:
    def __init__(self, native):
        (self.handheld, self.spy, self.standin, self.stress, self.init_error) = native.tool(
            "carpet_handheld", "sdl_spy", "menu_standin", "signal_stress", "sdl_init_error")


@pytest.fixture(scope="module")
def tools(native):
    return Tools(native)


@pytest.fixture(scope="module")
def namespace(tmp_path_factory):
    """Whether this process may set up the namespace in_place runs in."""
    stagelib.need("unshare")
    probe = tmp_path_factory.mktemp("probe")
    return stagelib.namespace_works(stagelib.namespace_prefix(probe / "ns", menu=""))


def check_place(namespace, place):
    """Makes the test unavailable when the program cannot run where the
    menu program is the stand-in ("with") or absent ("without")."""
    if namespace:
        return
    if place == "with":
        stagelib.unavailable("no mount namespace with overlayfs here (needs root), so no stand-in menu")
    if os.path.exists(MENU):
        stagelib.unavailable("this machine has its own %s" % MENU)
    if glob.glob("/dev/input/js*") + glob.glob("/dev/js*"):
        stagelib.unavailable("this machine has joystick devices")


def in_place(namespace, tools, folder, place, cmd):
    """CMD run where the menu program is the stand-in ("with") or absent
    ("without"): in stagelib's private mount namespace (/usr overlaid,
    /usr/gp2x a tmpfs, /dev/input hidden) where there is one; the pid stays
    the same."""
    if not namespace:
        return [str(c) for c in cmd]
    return stagelib.namespace_prefix(Path(folder) / "ns", menu=tools.standin if place == "with" else "") + \
        [str(c) for c in cmd]


class Outcome:
    """How a run ended: exit status, standard error, the menu's record and
    the SDL_Quit log (None when not written), the first picture's path (or
    None)."""

    def __init__(self, folder, status):
        folder = Path(folder)
        self.folder = folder
        self.status = status
        self.err = (folder / "prog.err").read_text(errors="replace")
        self.record = (folder / "menu.record").read_text() if (folder / "menu.record").exists() else None
        self.quit = (folder / "quit.log").read_text() if (folder / "quit.log").exists() else None
        self.first = folder / "first.bmp" if (folder / "first.bmp").exists() else None


def program(tools, folder, video="dummy", extra=()):
    """The program with the spy preloaded; it and the menu that may replace
    it see the paths of the first picture, the SDL_Quit log and the menu's
    record."""
    return ["env", "LD_PRELOAD=%s" % tools.spy, "SPY_FIRST_FLIP=%s/first.bmp" % folder,
            "SPY_QUIT_LOG=%s/quit.log" % folder, "MENU_RECORD=%s/menu.record" % folder,
            "SDL_VIDEODRIVER=%s" % video, "SDL_AUDIODRIVER=dummy", *extra, tools.handheld]


def run_to_sigterm(namespace, tools, folder, place):
    """Starts the program, waits for its first picture, sends SIGTERM."""
    check_place(namespace, place)
    folder = Path(folder)
    with open(folder / "prog.out", "w") as out, open(folder / "prog.err", "w") as err:
        proc = subprocess.Popen(in_place(namespace, tools, folder, place, program(tools, folder)),
                                stdout=out, stderr=err, preexec_fn=stagelib.default_signals)
    try:
        stagelib.wait_until(lambda: (folder / "first.bmp").exists(), WAIT, "the first picture", proc=proc,
                            on_fail=lambda: (folder / "prog.err").read_text(errors="replace"))
        proc.send_signal(signal.SIGTERM)
        status = stagelib.wait_ended(proc, WAIT)
        assert status is not None, "still running %ss after SIGTERM" % WAIT
    finally:
        stagelib.stop(proc)
    return Outcome(folder, status)


def run_to_end(namespace, tools, folder, place, video="dummy", extra=()):
    """Runs the program to its end (a start-up failure)."""
    check_place(namespace, place)
    folder = Path(folder)
    with open(folder / "prog.out", "w") as out, open(folder / "prog.err", "w") as err:
        proc = subprocess.Popen(in_place(namespace, tools, folder, place, program(tools, folder, video, extra)),
                                stdout=out, stderr=err, preexec_fn=stagelib.default_signals)
    status = stagelib.wait_ended(proc, WAIT)
    stagelib.stop(proc)
    assert status is not None, "the program did not end within %ss" % WAIT
    return Outcome(folder, status)


def expect_menu(o):
    """The menu ran in the program's place, from its directory, with its
    path as its only argument, and only after SDL was shut down."""
    assert o.record is not None, "the menu was not started"
    assert (o.quit or "").rstrip("\n") == "SDL_Quit", "SDL_Quit was not called once before the menu started (log %r)" % o.quit
    want = "argc 1\nargv[0] %s\ncwd %s\n" % (MENU, os.path.dirname(MENU))
    assert o.record == want, "the menu was started as [%s], expected [%s]" % (o.record, want)


# --- SIGTERM after the first picture ---------------------------------------------

@pytest.fixture(scope="module")
def sigterm_without(namespace, tools, tmp_path_factory):
    return run_to_sigterm(namespace, tools, tmp_path_factory.mktemp("without"), "without")


@pytest.fixture(scope="module")
def sigterm_with(namespace, tools, tmp_path_factory):
    return run_to_sigterm(namespace, tools, tmp_path_factory.mktemp("with"), "with")


def test_first_picture_is_the_reference(sigterm_without, reference_picture):
    """What the program shows first is the reference renderer's picture."""
    ref = reference_picture("handheld")
    first = sigterm_without.first
    assert first is not None, "no first picture"
    if first.read_bytes() != ref.read_bytes():
        a, b = images.read_bmp(first), images.read_bmp(ref)
        pytest.fail("first picture differs from the reference (%s, %s): %d of %dx%d pixels differ; %s"
                    % (first, ref, images.differing(a, b), b.w, b.h, "; ".join(images.first_differences(a, b))))


# The exit status after SIGTERM, by where the menu program is: without one
# the failed exec leaves 0; with the stand-in it is the menu's own.
SIGTERM_STATUS = {"without": (0, "0"), "with": (42, "the stand-in menu's 42")}


@pytest.mark.parametrize("place", list(SIGTERM_STATUS))
def test_sigterm_exit_status(request, place):
    o = request.getfixturevalue("sigterm_" + place)
    want, said = SIGTERM_STATUS[place]
    assert o.status == want, "exit status %d, expected %s; standard error: %s" % (o.status, said, o.err)


@pytest.mark.parametrize("place", list(SIGTERM_STATUS))
def test_sigterm_is_silent(request, place):
    o = request.getfixturevalue("sigterm_" + place)
    assert o.err == "", "unexpected standard error: %s" % o.err


def test_sigterm_without_menu_starts_no_menu(sigterm_without):
    assert sigterm_without.record is None, "the menu was started: %s" % sigterm_without.record


def test_sigterm_with_menu_menu_takes_over(sigterm_with):
    expect_menu(sigterm_with)


# --- start-up failures --------------------------------------------------------------

@pytest.fixture(scope="module")
def init_failure(namespace, tools, tmp_path_factory):
    """SDL_Init fails (no such video driver) before the exit hook exists:
    run with a menu present where there is a namespace."""
    place = "with" if namespace else "without"
    return run_to_end(namespace, tools, tmp_path_factory.mktemp("init"), place, video="nonexistent")


def test_init_failure_status_1(init_failure):
    assert init_failure.status == 1, "exit status %d, expected 1; standard error: %s" % (
        init_failure.status, init_failure.err)


def test_init_failure_message(init_failure, tools):
    why = stagelib.output([tools.init_error], env=dict(os.environ, SDL_VIDEODRIVER="nonexistent")).rstrip("\n")
    want = "Couldn't initialize SDL: %s\n" % why
    assert init_failure.err == want, "standard error was [%s], expected [%s]" % (init_failure.err, want)


def test_init_failure_starts_no_menu_and_draws_nothing(init_failure):
    assert init_failure.record is None, "the menu was started: %s" % init_failure.record
    assert init_failure.first is None, "a picture was drawn"


REFUSED = "refused by the test"


@pytest.fixture(scope="module")
def video_mode_failure(namespace, tools, tmp_path_factory):
    """The video mode fails after the exit hook is registered; PLACE ->
    its run (made on first use)."""
    made = {}

    def get(place):
        if place not in made:
            made[place] = run_to_end(namespace, tools, tmp_path_factory.mktemp("mode-" + place), place,
                                     extra=["SPY_REFUSE_VIDEO_MODE=%s" % REFUSED])
        return made[place]
    return get


@pytest.mark.parametrize("place,status", [("without", 2), ("with", 42)])
def test_video_mode_failure_status(video_mode_failure, place, status):
    """Status 2 when there is no menu; the menu's 42 when it takes over."""
    o = video_mode_failure(place)
    assert o.status == status, "exit status %d, expected %d; standard error: %s" % (o.status, status, o.err)


@pytest.mark.parametrize("place", ["without", "with"])
def test_video_mode_failure_message(video_mode_failure, place):
    o = video_mode_failure(place)
    want = "Couldn't set 320x240x16 video mode: %s\n" % REFUSED
    assert o.err == want, "standard error was [%s], expected [%s]" % (o.err, want)


@pytest.mark.parametrize("place", ["without", "with"])
def test_video_mode_failure_menu(video_mode_failure, place):
    o = video_mode_failure(place)
    if place == "with":
        expect_menu(o)
    else:
        assert o.record is None, "the menu was started: %s" % o.record
    assert o.first is None, "a picture was drawn"


# --- signals at random moments --------------------------------------------------------

def test_signal_stress(namespace, tools, tmp_path):
    """SIGTERM or SIGINT at random moments, from start-up to a loop
    redrawing with the stick held right (every second run) or idling: every
    run ends within 5 s through the exit hook, and the stand-in menu takes
    over (where there is no namespace: the exec fails and the status is 0)."""
    place, expect = ("with", ["--menu", "--status", "42"]) if namespace else ("without", ["--status", "0"])
    check_place(namespace, place)
    runs = tmp_path / "runs"
    runs.mkdir()
    # (signal_stress gives each run its own SDL_Quit log and menu record.)
    cmd = in_place(namespace, tools, tmp_path, place, [
        tools.stress, "--runs", os.environ.get("STRESS_RUNS", "200"), "--jobs", "4", "--window", "500",
        "--hold", "0:buttondown:6", *expect, "--work", runs, "--",
        "env", "LD_PRELOAD=%s" % tools.spy, "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", tools.handheld])
    out = stagelib.run(cmd, check=False, timeout=600, stderr=subprocess.STDOUT, preexec_fn=stagelib.default_signals)
    print(out.stdout)
    assert out.returncode == 0, "signal_stress: some runs failed (folders in %s):\n%s" % (
        runs, stagelib.tail(out.stdout))


# --- memory ---------------------------------------------------------------------------

# Buttons: 0-7 the stick (6 right, 1 up-left, 7 up-right, 3 down-left),
# 12 A, 14 X, 11 R, 10 L, 15 Y, 16 volume up, 17 volume down, 13 B.
MEMCHECK_EVENTS = " ".join("""
    0:buttondown:6 30:buttondown:11 30:buttondown:16 60:buttonup:6 60:buttondown:1
    90:buttondown:16 90:buttondown:16 100:buttonup:1 100:buttondown:12
    130:buttonup:12 130:buttondown:17 130:buttondown:17 130:buttondown:17 130:buttondown:17
    130:buttondown:17 131:buttondown:14 160:buttondown:10 160:buttondown:10
    170:buttondown:15 170:buttondown:16 200:buttonup:14 200:buttondown:7 200:buttondown:3
    240:buttonup:7 240:buttonup:3 240:buttondown:17 260:buttondown:13""".split())


@pytest.fixture(scope="module")
def memcheck_run(namespace, tools, tmp_path_factory):
    """A scripted run under valgrind's memcheck: held directions and
    diagonals, A and X, step up and down to 0, volume up and down (to 0 and
    past it), reset, then B after 260 frames. Run where there is no menu,
    so the exit hook's exec fails and the exit (and memcheck's leak check)
    goes on."""
    stagelib.need("valgrind")
    check_place(namespace, "without")
    folder = tmp_path_factory.mktemp("memcheck")
    cmd = in_place(namespace, tools, folder, "without", [
        "env", "LD_PRELOAD=%s" % tools.spy, "SPY_EVENTS=%s" % MEMCHECK_EVENTS,
        "SPY_QUIT_LOG=%s/quit.log" % folder, "SPY_FRAME_LOG=%s/frames.log" % folder,
        "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
        *stagelib.MEMCHECK, "--log-file=%s/memcheck.log" % folder, tools.handheld])
    limit = max(180, 3 * WAIT)
    with open(folder / "prog.out", "w") as out, open(folder / "prog.err", "w") as err:
        try:
            status = subprocess.run(cmd, stdout=out, stderr=err, timeout=limit,
                                    preexec_fn=stagelib.default_signals).returncode
        except subprocess.TimeoutExpired:
            pytest.fail("the scripted run under memcheck did not end within %ds (B at frame 260 should end it)"
                        % limit)
    o = Outcome(folder, status)
    o.summary = stagelib.memcheck_summary(folder / "memcheck.log")
    o.frames = (folder / "frames.log").read_text().strip() if (folder / "frames.log").exists() else None
    print(o.summary)
    return o


def test_memcheck_clean(memcheck_run):
    """No memory error, nothing definitely lost."""
    assert memcheck_run.status != 99, "memcheck found errors or definite leaks:\n%s" % (
        memcheck_run.folder / "memcheck.log").read_text(errors="replace")


def test_memcheck_run_ends_normally(memcheck_run):
    o = memcheck_run
    assert o.status == 0, "exit status %d, expected 0; standard error: %s" % (o.status, o.err)
    assert o.err == "", "unexpected standard error: %s" % o.err
    assert (o.quit or "").rstrip("\n") == "SDL_Quit", "SDL_Quit was not called once (log %r)" % o.quit


def test_memcheck_run_went_to_its_end(memcheck_run):
    assert memcheck_run.frames == "261", "the run ended after %s frames, expected 261" % memcheck_run.frames
