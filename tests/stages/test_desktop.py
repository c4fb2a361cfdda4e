"""The native carpet_desktop, end to end: on an Xvfb of its own (no window
manager) its window's size and title, its first picture equal pixel for
pixel to render_reference's (the renderer drawing off-screen), holding
Right moves the figure left and releasing it stops it, closing the window
and SIGTERM end it with status 0 and nothing on stderr; on SDL's dummy
drivers both start-up failures give status 1 / 2 and their message, 200
runs (STRESS_RUNS) sent SIGTERM or SIGINT at random moments each end
cleanly, and a scripted run under valgrind's memcheck shows no memory
error and no leak. (The mouse, full screen and F12: test_desktop_view.py.)

Each run happens once in a module fixture that records what it saw; each
check is a test reading it.
"""
import contextlib
import os
import signal
import subprocess
import time

import pytest

import desktop_driver as dd
import images
import stagelib
from stagelib import FIRST_SIDE
from conftest import WAIT, XDisplay

WIDTH, HEIGHT, TITLE = dd.header_values()


class Seen:
    """What one run of the program showed and how it ended."""
    picture_diff = None     # pixels of the window differing from the reference
    picture_text = ""
    geometry = None
    name = None
    status = None
    stderr = ""
    stopped = None          # why the run could not go on


def start_on(display, argv, folder, env=None):
    out = open(folder / "prog.out", "w")
    err = open(folder / "prog.err", "w")
    proc = subprocess.Popen([str(a) for a in argv], stdout=out, stderr=err, env=env or display.env,
                            preexec_fn=stagelib.default_signals)
    out.close()
    err.close()
    return proc


@contextlib.contextmanager
def run_on(display, argv, folder, record):
    """The program started on DISPLAY (start_on) for the body of the with;
    a dd.Abort there ends the run with its reason in RECORD.stopped. The
    program and the display are stopped at the end either way."""
    proc = start_on(display, argv, folder)
    try:
        yield proc
    except dd.Abort as e:
        record.stopped = str(e)
    finally:
        stagelib.stop(proc)
        display.stop()


def ended(proc, folder, seen):
    seen.status = stagelib.wait_ended(proc, WAIT)
    if seen.status is None:
        stagelib.stop(proc)
        seen.stopped = "the program did not end within %ds" % WAIT
    seen.stderr = (folder / "prog.err").read_text(errors="replace")


# --- window, first picture, the end ------------------------------------------------

# How each run ends, once its first picture showed. The first is started
# with arguments, which change nothing.
ENDINGS = {
    "arguments_then_sigterm": (["--fullscreen", "-w", "320", "extra"], "sigterm"),
    "close_window": ([], "close"),
    "sigterm": ([], "sigterm"),
}


@pytest.fixture(scope="module", params=list(ENDINGS))
def window_run(request, native, reference_picture, tmp_path_factory):
    stagelib.need("xdotool", "xwd", "xwininfo")
    args, how = ENDINGS[request.param]
    exe, close_tool = native.tool("carpet_desktop", "x_close_window")
    want = images.read_bmp(reference_picture("desktop"))
    folder = tmp_path_factory.mktemp("desktop-" + request.param)
    display = XDisplay(folder).start()
    seen = Seen()
    with run_on(display, [exe, *args], folder, seen) as proc:
        win = dd.find_window_of(display.env, proc, WAIT)
        seen.picture_diff, seen.picture_text = dd.wait_for_picture(display.env, win, want, folder, WAIT)
        seen.geometry = dd.geometry(display.env, win)
        seen.name = dd.run(["xdotool", "getwindowname", win], display.env).stdout.rstrip("\n")
        if how == "sigterm":
            proc.send_signal(signal.SIGTERM)
        else:
            dd.run([close_tool, win], display.env)
        ended(proc, folder, seen)
    return seen


def reached(seen, what):
    if what is None:
        pytest.fail("not reached: %s" % seen.stopped)


def test_first_picture(window_run):
    reached(window_run, window_run.picture_diff)
    assert window_run.picture_diff == 0, \
        "the window never showed render_reference's first picture: %d pixels differ (%s)" % (
            window_run.picture_diff, window_run.picture_text)


@pytest.mark.parametrize("window_run", ["arguments_then_sigterm"], indirect=True)
def test_window_size(window_run):
    reached(window_run, window_run.geometry)
    got = window_run.geometry[2:]
    assert got == (WIDTH, HEIGHT), "window is %dx%d, expected %dx%d" % (got + (WIDTH, HEIGHT))


def test_title_constant():
    assert TITLE.startswith("Sierpinski Carpet - ") and len(TITLE) > len("Sierpinski Carpet - "), \
        "DESK_TITLE is '%s', expected 'Sierpinski Carpet - ' and the site's address" % TITLE


@pytest.mark.parametrize("window_run", ["arguments_then_sigterm"], indirect=True)
def test_window_title(window_run):
    reached(window_run, window_run.name)
    assert window_run.name == TITLE, "window title is '%s', expected '%s'" % (window_run.name, TITLE)


def test_exit_status(window_run):
    reached(window_run, window_run.status)
    assert window_run.status == 0, "exit status %d, expected 0 (stderr: %s)" % (window_run.status, window_run.stderr)


def test_no_stderr(window_run):
    reached(window_run, window_run.status)
    assert window_run.stderr == "", "unexpected output on stderr: %s" % window_run.stderr


# --- holding Right ----------------------------------------------------------------------

class Held:
    picture_diff = picture_text = None
    first = released = None   # Squares
    moved_left = None         # the left edge seen while held
    still_after = None        # pixels changed 0.5 s after the release
    status = stderr = stopped = None


def square_at_row(img, row=None):
    """The centre square as the longest run along the window's middle row
    and the longest run down that run's middle column: (left, width, top,
    height)."""
    left, width = images.longest_run(img, "h", img.h // 2 if row is None else row)
    top, height = images.longest_run(img, "v", left + width // 2)
    return left, width, top, height


@pytest.fixture(scope="module")
def held_run(native, reference_picture, tmp_path_factory):
    stagelib.need("xdotool", "xwd", "xwininfo")
    exe = native.tool("carpet_desktop")
    want = images.read_bmp(reference_picture("desktop"))
    folder = tmp_path_factory.mktemp("desktop-hold-right")
    display = XDisplay(folder).start()
    env = display.env
    seen, held = Seen(), Held()
    with run_on(display, [exe], folder, held) as proc:
        win = dd.find_window_of(env, proc, WAIT)
        held.picture_diff, held.picture_text = dd.wait_for_picture(env, win, want, folder, WAIT)
        first = dd.screenshot(env, win)
        held.first = square_at_row(first)
        left0 = held.first[0]
        # Keys go to the window under the pointer when nothing else has focus.
        dd.xdotool(env, "mousemove", "--sync", "--window", win, WIDTH // 2, HEIGHT // 2)
        dd.xdotool(env, "windowfocus", "--sync", win)
        dd.xdotool(env, "keydown", "Right")
        try:
            end = time.monotonic() + WAIT
            while True:
                left = square_at_row(dd.screenshot(env, win))[0]
                held.moved_left = left
                if left <= left0 - 10 or time.monotonic() > end:
                    break
                time.sleep(0.1)
        finally:
            dd.xdotool(env, "keyup", "Right")
        # Released: the figure stops where it is.
        end = time.monotonic() + WAIT
        shot = dd.screenshot(env, win)
        while True:
            time.sleep(0.3)
            nxt = dd.screenshot(env, win)
            if nxt.same(shot):
                break
            shot = nxt
            if time.monotonic() > end:
                raise dd.Abort("the picture kept changing for %ds after Right was released" % WAIT)
        held.released = square_at_row(shot)
        time.sleep(0.5)
        held.still_after = images.differing(shot, dd.screenshot(env, win))
        print("centre square: left edge %d -> %d, top edge %d -> %d"
              % (held.first[0], held.released[0], held.first[2], held.released[2]))
        proc.send_signal(signal.SIGTERM)
        ended(proc, folder, seen)
        held.status, held.stderr, held.stopped = seen.status, seen.stderr, seen.stopped
    return held


def test_hold_right_first_picture(held_run):
    reached(held_run, held_run.picture_diff)
    assert held_run.picture_diff == 0, \
        "the window never showed render_reference's first picture: %d pixels differ (%s)" % (
            held_run.picture_diff, held_run.picture_text)


def test_hold_right_first_square(held_run):
    reached(held_run, held_run.first)
    _, w, _, h = held_run.first
    assert (w, h) == (FIRST_SIDE, FIRST_SIDE), "centre square in the first picture is %dx%d (expected %dx%d)" % (w, h, FIRST_SIDE, FIRST_SIDE)


def test_hold_right_moves_left(held_run):
    reached(held_run, held_run.moved_left)
    assert held_run.moved_left <= held_run.first[0] - 10, \
        "the centre square did not move left while Right was held (left edge %d, was %d)" % (
            held_run.moved_left, held_run.first[0])


def test_release_stops_where_it_is(held_run):
    reached(held_run, held_run.released)
    left0, _, top0, _ = held_run.first
    left1, w, top1, h = held_run.released
    problems = []
    if not left1 < left0:
        problems.append("left edge %d, expected left of %d" % (left1, left0))
    if (w, h) != (FIRST_SIDE, FIRST_SIDE):
        problems.append("centre square is now %dx%d" % (w, h))
    if top1 != top0:
        problems.append("the figure moved vertically: top edge %d, was %d" % (top1, top0))
    assert not problems, "; ".join(problems)


def test_release_stays_still(held_run):
    reached(held_run, held_run.still_after)
    assert held_run.still_after == 0, \
        "the figure still moves after Right was released (%d pixels changed in 0.5 s)" % held_run.still_after


def test_hold_right_clean_exit(held_run):
    reached(held_run, held_run.status)
    assert (held_run.status, held_run.stderr) == (0, ""), \
        "after SIGTERM: exit status %d, expected 0; stderr: '%s'" % (held_run.status, held_run.stderr)


# --- start-up failures on SDL's dummy drivers ------------------------------------------------

def headless_env(**more):
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    env.update(more)
    return env


def run_program(exe, env, folder):
    out, err = folder / "prog.out", folder / "prog.err"
    with open(out, "w") as o, open(err, "w") as e:
        proc = subprocess.Popen([str(exe)], stdout=o, stderr=e, env=env, preexec_fn=stagelib.default_signals)
    status = stagelib.wait_ended(proc, WAIT)
    if status is None:
        stagelib.stop(proc)
        pytest.fail("the program did not end within %ds" % WAIT)
    return status, out.read_text(errors="replace"), err.read_text(errors="replace")


@pytest.fixture(scope="module")
def init_failure(native, tmp_path_factory):
    """SDL_Init fails (an unknown video driver, no display): SDL's own
    reason, as sdl_init_error prints it, and the program's run."""
    exe, tool = native.tool("carpet_desktop", "sdl_init_error")
    env = headless_env(SDL_VIDEODRIVER="nonexistent")
    probe = stagelib.run([tool], env=env, check=False)
    if probe.returncode != 0:
        pytest.fail("SDL_Init did not fail with SDL_VIDEODRIVER=nonexistent")
    folder = tmp_path_factory.mktemp("desktop-init-failure")
    return (probe.stdout.rstrip("\n"),) + run_program(exe, env, folder)


def test_init_failure_status(init_failure):
    assert init_failure[1] == 1, "exit status %d, expected 1" % init_failure[1]


def test_init_failure_message(init_failure):
    want = "Couldn't initialize SDL: %s\n" % init_failure[0]
    assert init_failure[3] == want, "stderr was '%s', expected '%s'" % (init_failure[3], want)


def test_init_failure_no_stdout(init_failure):
    assert init_failure[2] == "", "unexpected output on stdout: %s" % init_failure[2]


MODE_ERROR = "no such mode (injected by the test)"


@pytest.fixture(scope="module")
def video_mode_failure(native, tmp_path_factory):
    """SDL_SetVideoMode fails (preloaded fail_video_mode, which logs the
    mode asked for)."""
    exe, lib = native.tool("carpet_desktop", "fail_video_mode")
    folder = tmp_path_factory.mktemp("desktop-video-mode-failure")
    log = folder / "mode.log"
    env = headless_env(SDL_VIDEODRIVER="dummy", FAIL_VIDEO_MODE_ERROR=MODE_ERROR, FAIL_VIDEO_MODE_LOG=str(log),
                       LD_PRELOAD=str(lib))
    status, _, err = run_program(exe, env, folder)
    return status, err, log.read_text() if log.exists() else None


def test_video_mode_failure_status(video_mode_failure):
    assert video_mode_failure[0] == 2, "exit status %d, expected 2" % video_mode_failure[0]


def test_video_mode_failure_message(video_mode_failure):
    want = "Couldn't set 640x480x32 video mode: %s\n" % MODE_ERROR
    assert video_mode_failure[1] == want, "stderr was '%s', expected '%s'" % (video_mode_failure[1], want)


def test_video_mode_requested(video_mode_failure):
    log = video_mode_failure[2]
    assert log, "the program never asked for a video mode"
    assert log.strip() == "640 480 32 SDL_DOUBLEBUF", \
        "requested mode '%s', expected '640 480 32 SDL_DOUBLEBUF'" % log.strip()


# --- signals and memory -----------------------------------------------------------------------

def test_signal_stress(native, tmp_path):
    """SIGTERM or SIGINT at random moments, from start-up to a loop
    redrawing with Right held (every second run) or idling, on SDL's dummy
    drivers: every run ends within 5 s with status 0 and SDL_Quit called."""
    exe, spy, stress = native.tool("carpet_desktop", "sdl_spy", "signal_stress")
    runs = tmp_path / "runs"
    runs.mkdir()
    out = stagelib.run([stress, "--runs", os.environ.get("STRESS_RUNS", "200"), "--jobs", "4", "--window", "500",
                        "--hold", "0:keydown:275", "--work", runs, "--",
                        "env", "LD_PRELOAD=%s" % spy, "SDL_VIDEODRIVER=dummy", exe],
                       env=headless_env(), check=False, timeout=1200)
    print(stagelib.tail(out.stdout, 10))
    assert out.returncode == 0, "signal_stress: some runs failed (folders in %s)\n%s\n%s" % (
        runs, stagelib.tail(out.stdout), stagelib.tail(out.stderr))


# Keys: 273 Up, 274 Down, 275 Right, 276 Left, 119 w, 115 s, 113 q, 97 a, 101 e.
MEMCHECK_EVENTS = " ".join("""0:keydown:275 30:keydown:113 60:keyup:275 60:keydown:119
    90:keyup:119 90:keydown:97 90:keydown:97 90:keydown:115 110:keydown:97
    130:keyup:115 130:keydown:101 130:keydown:273 130:keydown:276 160:keydown:274
    190:keyup:273 190:keyup:274 190:keyup:276 200:keydown:115 260:keyup:115 270:quit""".split())


@pytest.fixture(scope="module")
def memcheck_run(native, tmp_path_factory):
    """A scripted run under valgrind's memcheck, on SDL's dummy drivers:
    held keys, alone and together, step up, down to 0 and below, reset,
    then a close after 270 frames."""
    stagelib.need("valgrind")
    exe, spy = native.tool("carpet_desktop", "sdl_spy")
    folder = tmp_path_factory.mktemp("desktop-memcheck")
    env = headless_env(LD_PRELOAD=str(spy), SPY_EVENTS=MEMCHECK_EVENTS, SPY_QUIT_LOG=str(folder / "quit.log"),
                       SPY_FRAME_LOG=str(folder / "frames.log"), SDL_VIDEODRIVER="dummy")
    out = stagelib.run([*stagelib.MEMCHECK, "--log-file=%s" % (folder / "memcheck.log"), exe], env=env,
                       check=False, timeout=900)
    report = (folder / "memcheck.log").read_text(errors="replace")
    print(stagelib.memcheck_summary(folder / "memcheck.log"))

    def text(name):
        p = folder / name
        return p.read_text().strip() if p.exists() else None
    return out.returncode, out.stderr, report, text("quit.log"), text("frames.log")


def test_memcheck_no_errors(memcheck_run):
    assert memcheck_run[0] != 99, "memcheck found errors or definite leaks:\n%s" % stagelib.tail(memcheck_run[2], 80)


def test_memcheck_exit_status(memcheck_run):
    assert memcheck_run[0] == 0, "exit status %d, expected 0\n%s\n%s" % (
        memcheck_run[0], memcheck_run[1], stagelib.tail(memcheck_run[2]))


def test_memcheck_sdl_quit(memcheck_run):
    assert memcheck_run[3] == "SDL_Quit", "SDL_Quit was not called once (quit log: %r)" % memcheck_run[3]


def test_memcheck_ran_to_its_end(memcheck_run):
    assert memcheck_run[4] == "271", "the run ended after %s frames, expected 271" % memcheck_run[4]
