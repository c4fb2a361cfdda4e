"""Drives the desktop viewer on a real X server as a person would (pointer,
buttons, wheel, keys, with xdotool) and judges it from the screen as xwd
reads it back. One driver for every build: the native program, the Debian
package in a clean root, the Windows program under wine.

A scenario records each of its checks by name in a Checks (what was
measured, passed or not) and goes on after a failed check; it stops only
when it cannot go on (no window, the program gone), which Checks.stopped
says. The tests then each assert one check (Checks.verdict).

The scenarios (each step checked on the screen):

view:
    first picture  a window of DESK_WIDTH x DESK_HEIGHT named DESK_TITLE; the
                   centre square 243 px wide at the window's centre, one
                   colour in a black margin
    drag           left button pressed at the centre, moved by (+50, +30),
                   released: the square moved by exactly that
    other buttons  a drag with the right button, a middle click: nothing
                   changes on the screen
    e              the reset key brings the first square back
    wheel          one notch up at the square's centre: 306 px about the
                   same centre; one notch down: 243 px again
    F11            full screen: the picture scaled to the screen as large as
                   fits, 4:3 kept, black bars if any, nearest neighbour (the
                   square's box holds its colour only, its margin black);
                   which pixels are black agrees with the window's picture
                   scaled; the square about 243 x scale, where the scaled
                   picture puts it
    F11 again      the window again, showing the picture as it was
    Alt+Enter      full screen as with F11; there a drag of (+80, +48)
                   screen pixels moves the square by as many (+-2); Alt+Enter
                   again gives the window with the square moved by the drag
                   in picture pixels (+-1)
    close          WM_DELETE_WINDOW, as a window manager sends it: the
                   program ends with status 0

save (F12; the pictures go to a folder of the test's):
    F12 in the window        the title says "Saved carpet-YYYYMMDD-HHMMSS.png"
                             and a file of that name decodes to the window's
                             pixels, exactly; the title is the program's own
                             again within 3 to 5 seconds
    F12 twice at once        two more files, both the same picture
    F11, F12, F11            in full screen the file is the 640x480 picture,
                             exactly, of which the screen shows the scaled copy
    e, then a held key       with a reference run: the reset picture equals the
                             one a run without F12 (started first, and closed)
                             draws, so no colour was drawn for saving; a held
                             Right arrow still moves the figure
    close                    WM_DELETE_WINDOW: status 0
save where nothing can be written:
    F12                      the title says "Could not save: ...", no file is
                             left, the title comes back, and e still draws

explore (d; pictures saved to a folder of the test's; a reference run that
never explores first gives the first picture and the three e draws next):
    d              the title gains " - explore"; the same view (the first
                   square's box) in new colours, each channel over 0-255
    d, d           the plain title and the picture e draws second without
                   explore (explore drew nothing from the generator); then
                   explore's first picture again, every pixel
    drag and back  (+50, +30) moves the square by that; back gives explore's
                   first picture, every pixel
    wheel          12 notches up just inside the square's corner grow it 16
                   times about that pixel; 12 down give the first picture
    deep           the square's top-left corner dragged to the window's
                   centre, step 3 (q twice), w held until the picture stops
                   at the zoom's limit (about 3^82): every picture on the
                   way and the last keep the corner at the centre (the hole
                   right and below it, nothing of its colour across its
                   edges) and about the start's share of non-black pixels
                   and of colours (LIT_RATIO, COLOUR_RATIO); 191 notches
                   down (3^40.2) still fill the window with detail, 191 up
                   give the deep picture again, every pixel
    F11, F12, F11  the screen is the deep picture scaled, every pixel; the
                   PNG is the picture; the title is the explore one again
    d at depth     too deep for the plain view: its start view, the picture
                   e draws third without explore; d again: explore's first
                   picture; a drag, 5 notches, e: explore's first picture
    d, Right held  the picture e draws fourth without explore, and the
                   held arrow moves the figure; close: status 0
"""
import os
import re
import subprocess
import time
from pathlib import Path

import pytest

import images
import stagelib
import windows_x11
from images import centre_square

HEADER = stagelib.ROOT / "src" / "desktop" / "Desktop.h"

HOLD = 2.0                # seconds a picture stays before it counts as the outcome
FIRST_SIDE = stagelib.FIRST_SIDE
WHEEL_UP_SIDE = 306       # 3 x round(81 x 2^(1/3)) = 3 x 102
DRAG = (50, 30)           # picture pixels
SAVED_NAME = re.compile(r"^carpet-\d{8}-\d{6}(-\d+)?\.png$")


class Abort(Exception):
    """The scenario cannot go on."""


class Checks:
    """The checks of one scenario run, by name: (passed, what was seen)."""

    def __init__(self, what):
        self.what = what
        self.results = {}
        self.stopped = None

    def check(self, name, ok, text):
        ok = bool(ok)
        self.results[name] = (ok, text)
        print("%s: %s: %s" % ("PASS" if ok else "FAIL", name, text), flush=True)
        return ok

    def verdict(self, name):
        """Fails the calling test unless check NAME ran and passed."""
        if name in self.results:
            ok, text = self.results[name]
            assert ok, "%s: %s" % (self.what, text)
        elif self.stopped:
            pytest.fail("%s: not reached, the scenario stopped: %s" % (self.what, self.stopped))
        else:
            pytest.fail("%s: the scenario made no check %r" % (self.what, name))


def header_values(path=HEADER):
    """The program's window width, height and title, from its header."""
    values = {}
    for line in Path(path).read_text().splitlines():
        m = re.match(r"#define (DESK_\w+) (.*)$", line.strip())
        if m:
            values[m.group(1)] = m.group(2)
    title = values["DESK_TITLE"]
    if not (title.startswith('"') and title.endswith('"')):
        raise RuntimeError("DESK_TITLE is not a plain string in %s" % path)
    return int(values["DESK_WIDTH"]), int(values["DESK_HEIGHT"]), title[1:-1]


# --- the X side -----------------------------------------------------------------

def run(cmd, env, timeout=30, text=True):
    """A command's outcome; one that takes longer than TIMEOUT seconds is
    stopped and counts as status 124."""
    cmd = [str(c) for c in cmd]
    try:
        return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=text,
                              timeout=timeout, env=env)
    except subprocess.TimeoutExpired as e:
        return subprocess.CompletedProcess(cmd, 124, e.stdout or "", "timed out after %ds" % timeout)


def xdotool(env, *args):
    res = run(["xdotool"] + list(args), env)
    if res.returncode != 0:
        raise Abort("xdotool %s: %s" % (" ".join(map(str, args)), res.stderr.strip()))
    return res.stdout


def geometry(env, win):
    """Absolute left, top, width, height of a window, or None if it is gone."""
    res = run(["xwininfo", "-id", win], env)
    if res.returncode != 0:
        return None
    v = dict(re.findall(r"^\s*(Absolute upper-left X|Absolute upper-left Y|Width|Height):\s*(-?\d+)",
                        res.stdout, re.M))
    try:
        return (int(v["Absolute upper-left X"]), int(v["Absolute upper-left Y"]),
                int(v["Width"]), int(v["Height"]))
    except KeyError:
        return None


def screenshot(env, window="root"):
    """The whole screen (or one window, by id) as xwd reads it."""
    args = ["-root"] if window == "root" else ["-id", window]
    out = run(["xwd", "-silent"] + args, env, text=False)
    if out.returncode != 0:
        raise Abort("xwd %s: status %d %s" % (" ".join(map(str, args)), out.returncode, out.stderr))
    try:
        return images.read_xwd(out.stdout)
    except images.ImageError as e:
        raise Abort(str(e))


def close_window(env, win):
    """Sends WM_DELETE_WINDOW as a window manager's close button does
    (Debian 12's xdotool cannot); False when the window takes no part in it."""
    return bool(windows_x11.close(int(win), display=env["DISPLAY"]))


def find_window_of(env, proc, timeout):
    """The id of the visible window of process PROC. Polls: xdotool gives
    up at once when a window it looks at goes away meanwhile, as SDL's
    windows may while it starts."""
    end = time.monotonic() + timeout
    while True:
        out = run(["xdotool", "search", "--onlyvisible", "--pid", proc.pid], env).stdout.split()
        if out:
            return int(out[0])
        if proc.poll() is not None:
            raise Abort("the program ended (status %d) before showing a window" % proc.returncode)
        if time.monotonic() > end:
            raise Abort("no window of the program within %ds" % timeout)
        time.sleep(0.1)


def wait_for_picture(env, win, want, shots, wait=60):
    """Waits until window WIN shows exactly the picture WANT (an Image);
    returns how many pixels differ at the end (None when no screenshot
    could be had) and a few of them. The last screenshot goes to
    SHOTS/first.ppm."""
    end = time.monotonic() + wait
    while True:
        try:
            got = screenshot(env, win)
            diff, text = images.differing(got, want), "; ".join(images.first_differences(got, want, 3))
        except Abort as e:
            diff, text, got = None, str(e), None
        if diff == 0 or time.monotonic() > end:
            if got is not None:
                got.save_ppm(Path(shots) / "first.ppm")
            return diff, text
        time.sleep(0.2)


def said(problems):
    return ": " + "; ".join(problems) if problems else ""


class Program:
    """How to start one build of the desktop viewer: ARGV and ENV for
    Popen (ENV must name the display), and, for the save scenario, the
    folder it saves into."""

    def __init__(self, name, argv, env, pictures=None):
        self.name, self.argv, self.env, self.pictures = name, [str(a) for a in argv], env, pictures


# --- the driver -----------------------------------------------------------------

class Driver:
    def __init__(self, program, work, wait=60, checks=None):
        self.program = program
        self.env = program.env
        self.width, self.height, self.title = header_values()
        self.pattern = "^" + re.sub(r"([][.^$*+?(){}|\\])", r"\\\1", self.title) + "$"
        self.wait = wait
        self.work = Path(work)
        self.work.mkdir(parents=True, exist_ok=True)
        self.checks = checks or Checks(program.name)
        self.proc = None
        self.out = self.err = None
        self.win = None
        self.origin = (0, 0)
        self.shots = 0
        self.runs = 0
        self.pid_of_first = None

    def check(self, name, ok, text):
        return self.checks.check(name, ok, text)

    def save(self, img, name):
        self.shots += 1
        path = self.work / ("%02d-%s.ppm" % (self.shots, name))
        img.save_ppm(path)
        return path

    # processes
    def start_program(self):
        self.runs += 1
        if self.out:
            self.out.close()
            self.err.close()
        self.out = open(self.work / ("prog%d.out" % self.runs), "w")
        self.err = open(self.work / ("prog%d.err" % self.runs), "w")
        self.proc = subprocess.Popen(self.program.argv, stdout=self.out, stderr=self.err, env=self.env)

    def stderr_text(self):
        if not self.err:
            return ""
        if not self.err.closed:
            self.err.flush()
        return Path(self.err.name).read_text(errors="replace")

    def find_window(self):
        """The program's visible window, named DESK_TITLE."""
        end = time.time() + self.wait
        while True:
            ids = run(["xdotool", "search", "--onlyvisible", "--name", self.pattern], self.env).stdout.split()
            for w in ids:
                g = geometry(self.env, w)
                if g and g[2] > 1 and g[3] > 1:
                    return int(w)
            if self.proc.poll() is not None:
                raise Abort("the program ended with status %d before showing a window named '%s' (stderr: %s)"
                            % (self.proc.returncode, self.title, self.stderr_text().strip()))
            if time.time() > end:
                raise Abort("no window named '%s' within %ds" % (self.title, self.wait))
            time.sleep(0.1)

    def stop(self):
        stagelib.stop(self.proc)
        if self.out:
            self.out.close()
            self.err.close()

    # the screen
    def still(self, region, settled=None, expect=None):
        """Screenshots until two taken 0.3 s apart agree over the region
        (a function of the screenshot giving an Image), and SETTLED, if
        given, accepts it. Returns the region's picture, or raises Abort.
        With EXPECT, a still picture it does not accept is taken only once
        it has stayed for HOLD seconds: a slow machine may not have drawn
        the outcome yet, and a wrong one is still reported soon."""
        end = time.time() + self.wait
        last = None
        still_since = None
        why = "the picture kept changing"
        while True:
            if self.proc.poll() is not None:
                raise Abort("the program ended with status %d" % self.proc.returncode)
            try:
                img = region(screenshot(self.env))
            except (Abort, images.ImageError) as e:
                img, why = None, str(e)
            if img is not None and last is not None and img.same(last):
                still_since = still_since or time.time()
                ok = settled(img) if settled else True
                if ok is True and (expect is None or expect(img) or time.time() - still_since >= HOLD):
                    return img
                why = ok if ok is not True else "the picture kept changing"
            else:
                still_since = None
            last = img
            if time.time() > end:
                if img is not None:
                    why += " (last screenshot: %s)" % self.save(img, "unsettled")
                raise Abort("waited %ds for a still picture: %s" % (self.wait, why))
            time.sleep(0.3)

    def window_region(self):
        """The window's own area, once the window is the program's size.
        (Should the program have made a new window meanwhile, that one.)"""
        def region(shot):
            g = geometry(self.env, self.win)
            if g is None or (g[2], g[3]) != (self.width, self.height):
                ids = run(["xdotool", "search", "--onlyvisible", "--name", self.pattern], self.env).stdout.split()
                for w in ids:
                    gw = geometry(self.env, w)
                    if gw and (gw[2], gw[3]) == (self.width, self.height):
                        self.win, g = int(w), gw
                        break
            if g is None:
                raise Abort("the window 0x%x is gone" % self.win)
            x, y, w, h = g
            if (w, h) != (self.width, self.height):
                raise Abort("the window is %dx%d" % (w, h))
            self.origin = (x, y)
            return shot.crop(x, y, w, h)
        return region

    def has_square(self, img):
        return True if centre_square(img) else "no square"

    def windowed(self, name, expect=None):
        """The window's picture once still, and its centre square; EXPECT
        is what the square should be (see still)."""
        img = self.still(self.window_region(), self.has_square,
                         expect and (lambda i: expect(centre_square(i))))
        self.save(img, name)
        return img, centre_square(img)

    def full_screen(self, name, windowed_mask):
        """Waits for the screen to show the scaled picture: the mask of the
        whole screen must be close to the window's scaled."""
        def settled(img):
            if (img.w, img.h) == (self.width, self.height):
                return "the screen is the window's size"
            bad, total = images.scaled_mask_mismatch(windowed_mask, self.width, self.height,
                                                     img.mask(), img.w, img.h)
            self.last_mismatch = (bad, total)
            return True if bad <= total // 200 else "%d of %d pixels are not the window's picture scaled" % (bad, total)
        self.last_mismatch = None
        img = self.still(lambda shot: shot, settled)
        self.save(img, name)
        return img, centre_square(img)

    def first(self, activate=True):
        """Starts the program and waits for its first picture, in the
        window (made the active one unless not ACTIVATE); returns it."""
        self.start_program()
        self.win = self.find_window()
        if activate:
            run(["xdotool", "windowactivate", "--sync", self.win], self.env, timeout=10)
        img = self.still(self.window_region(), self.has_square)
        self.save(img, "first")
        return img

    def close(self, name="close"):
        """WM_DELETE_WINDOW; the program must end with status 0."""
        if not close_window(self.env, self.win):
            raise Abort("could not send WM_DELETE_WINDOW to 0x%x" % self.win)
        try:
            status = self.proc.wait(self.wait)
        except subprocess.TimeoutExpired:
            raise Abort("the program did not end within %ds of WM_DELETE_WINDOW" % self.wait)
        self.check(name, status == 0, "WM_DELETE_WINDOW ends the program with status %d (expected 0)" % status)

    # input
    def pointer_to(self, x, y):
        xdotool(self.env, "mousemove", "--sync", x, y)

    def drag(self, button, x, y, dx, dy, steps=5):
        self.pointer_to(x, y)
        time.sleep(0.2)
        xdotool(self.env, "mousedown", button)
        time.sleep(0.2)
        for i in range(1, steps + 1):
            self.pointer_to(x + dx * i // steps, y + dy * i // steps)
            time.sleep(0.1)
        time.sleep(0.3)
        xdotool(self.env, "mouseup", button)

    def key(self, *keys):
        xdotool(self.env, "key", "--clearmodifiers", *keys)

    def play(self, scenario, *args):
        """Runs SCENARIO (a method of this driver; the display needs a
        window manager) with ARGS, records where it stopped, and ends the
        program. Returns the Checks."""
        try:
            scenario(*args)
        except Abort as e:
            self.checks.stopped = str(e)
            print("the scenario stopped: %s" % e, flush=True)
        finally:
            self.stop()
            err = self.stderr_text()
            if err:
                print("the program's stderr:\n" + err.rstrip(), flush=True)
        return self.checks


# --- the view scenario ----------------------------------------------------------------

# Its checks, in the order the scenario makes them.
VIEW_CHECKS = [
    "window", "first_square", "first_sharp",
    "left_drag", "other_buttons", "reset_after_drag",
    "wheel_up", "wheel_down", "reset_after_wheel",
    "F11_scaled", "F11_square", "F11_sharp", "F11_back", "F11_back_same_picture",
    "alt+Return_scaled", "alt+Return_square", "alt+Return_sharp", "alt+Return_drag", "alt+Return_back",
    "close",
]


class ViewDriver(Driver):
    maps = None   # the program's memory map once its first picture showed

    def scenario(self):
        W, H = self.width, self.height
        cx, cy = W // 2, H // 2
        self.start_program()
        self.win = self.find_window()
        print("window 0x%x named '%s'" % (self.win, self.title), flush=True)
        run(["xdotool", "windowactivate", "--sync", self.win], self.env, timeout=10)
        region = self.window_region()
        img = self.still(region, self.has_square)
        self.save(img, "first")
        first = centre_square(img)
        self.check("window", True, "a %dx%d window named '%s' at (%d,%d)" % (W, H, self.title, *self.origin))
        try:
            self.maps = Path("/proc/%d/maps" % self.proc.pid).read_text()
        except OSError:
            self.maps = None
        ok = (first.width, first.height) == (FIRST_SIDE, FIRST_SIDE) and first.centre == (cx, cy)
        if not self.check("first_square", ok, "first picture: centre square %s (expected %dx%d centred at (%d,%d))"
                          % (first, FIRST_SIDE, FIRST_SIDE, cx, cy)):
            raise Abort("the first picture is not the carpet this test knows")
        problems = images.sharp(img, first)
        self.check("first_sharp", not problems,
                   "first picture: the square is one colour in a black margin" + said(problems))

        def screen(px, py):
            return self.origin[0] + px, self.origin[1] + py

        def moved_by(sq, ref, dx, dy, slack=0):
            return (abs(sq.left - ref.left - dx) <= slack and abs(sq.top - ref.top - dy) <= slack
                    and (sq.width, sq.height) == (ref.width, ref.height))

        def reset(name):
            self.key("e")
            img, sq = self.windowed("reset", lambda sq: moved_by(sq, first, 0, 0))
            return self.check(name, moved_by(sq, first, 0, 0), "e: the first square again (%s)" % sq)

        # 1. A left-button drag: the point under the pointer stays under it.
        self.drag(1, *screen(cx, cy), *DRAG)
        img, sq = self.windowed("drag", lambda sq: moved_by(sq, first, *DRAG))
        self.check("left_drag", moved_by(sq, first, *DRAG),
                   "left drag by (%+d,%+d) from the centre: square %s (expected moved by exactly that)"
                   % (DRAG + (sq,)))
        before = img
        # Other buttons do nothing: a right-button drag, a middle click.
        self.drag(3, *screen(cx, cy), -DRAG[0], -DRAG[1])
        self.pointer_to(*screen(cx + 7, cy + 5))
        xdotool(self.env, "click", 2)
        time.sleep(0.5)
        img = self.still(self.window_region())
        self.save(img, "other-buttons")
        self.check("other_buttons", img.same(before),
                   "a right-button drag and a middle click change nothing on the screen")
        reset("reset_after_drag")

        # 2. The wheel at the square's centre: up grows by 2^(1/3), down back.
        mx, my = int(first.centre[0]), int(first.centre[1])
        self.pointer_to(*screen(mx, my))
        xdotool(self.env, "click", 4)

        def grown(sq):
            return (sq.width, sq.height) == (WHEEL_UP_SIDE, WHEEL_UP_SIDE) and \
                abs(sq.centre[0] - first.centre[0]) <= 1 and abs(sq.centre[1] - first.centre[1]) <= 1
        img, up = self.windowed("wheel-up", grown)
        self.check("wheel_up", grown(up), "wheel up at (%d,%d): square %s (expected %dx%d about the same centre, +-1)"
                   % (mx, my, up, WHEEL_UP_SIDE, WHEEL_UP_SIDE))
        xdotool(self.env, "click", 5)
        img, down = self.windowed("wheel-down", lambda sq: moved_by(sq, first, 0, 0, slack=1))
        # (Only after a notch up that resized does this show anything.)
        self.check("wheel_down", up.width != FIRST_SIDE and moved_by(down, first, 0, 0, slack=1),
                   "wheel down there after the notch up: square %s (expected %dx%d where it was, +-1)"
                   % (down, FIRST_SIDE, FIRST_SIDE))
        reset("reset_after_wheel")

        # 3-6. Full screen, both ways in and out.
        for n, keys in enumerate((("F11",), ("alt+Return",))):
            name = keys[0]
            windowed_img = self.still(self.window_region())
            self.key(*keys)
            try:
                full, sq = self.full_screen("full-" + name, windowed_img.mask())
            except Abort as e:
                state = run(["xprop", "-id", self.win, "_NET_WM_STATE"], self.env).stdout.strip()
                self.check(name + "_scaled", False, "%s: full screen showing the picture scaled: %s (the window 0x%x: %s, %s)"
                           % (name, e, self.win, geometry(self.env, self.win), state))
                raise
            g = geometry(self.env, self.win)
            state = run(["xprop", "-id", self.win, "_NET_WM_STATE"], self.env).stdout.strip()
            bad, total = self.last_mismatch
            scale, pw, ph, pleft, ptop = images.fit(W, H, full.w, full.h)
            self.check(name + "_scaled", True,
                       "%s: the %dx%d screen shows the window's picture scaled x%g to %dx%d at (%d,%d): "
                       "%d of %d pixels differ in black-or-not (window 0x%x now %s, %s)"
                       % (name, full.w, full.h, scale, pw, ph, pleft, ptop, bad, total, self.win, g, state))
            want_side = FIRST_SIDE * scale
            # The window's pixel x covers [x, x+1) of the picture, which the
            # screen shows at [left + x*scale, left + (x+1)*scale).
            want_c = (pleft + (first.centre[0] + 0.5) * scale - 0.5, ptop + (first.centre[1] + 0.5) * scale - 0.5)
            ok = sq is not None and abs(sq.width - want_side) <= 2 and abs(sq.height - want_side) <= 2 and \
                abs(sq.centre[0] - want_c[0]) <= 2 and abs(sq.centre[1] - want_c[1]) <= 2
            self.check(name + "_square", ok, "%s: square %s (expected about %.1f wide, centred at (%.1f,%.1f), +-2)"
                       % (name, sq, want_side, want_c[0], want_c[1]))
            problems = images.sharp(full, sq) if sq else ["no square"]
            self.check(name + "_sharp", not problems,
                       "%s: scaled sharp (box all one colour, margin black)" % name + said(problems))
            expect_dx = expect_dy = 0
            if n == 1:
                # In full screen the pointer works in picture coordinates:
                # a drag keeps the point under the pointer on the screen.
                sdx, sdy = round(DRAG[0] * scale), round(DRAG[1] * scale)
                self.drag(1, int(sq.centre[0]), int(sq.centre[1]), sdx, sdy)

                def followed(d):
                    return abs(d.left - sq.left - sdx) <= 2 and abs(d.top - sq.top - sdy) <= 2 and \
                        abs(d.width - sq.width) <= 1 and abs(d.height - sq.height) <= 1
                dragged = self.still(lambda shot: shot, self.has_square, lambda i: followed(centre_square(i)))
                self.save(dragged, "full-drag")
                dsq = centre_square(dragged)
                self.check(name + "_drag", followed(dsq),
                           "%s: drag by (%+d,%+d) on the screen: square %s, was %s (expected moved by that, +-2)"
                           % (name, sdx, sdy, dsq, sq))
                expect_dx, expect_dy = DRAG
            self.key(*keys)
            img, back = self.windowed("back-" + name,
                                      lambda sq: moved_by(sq, first, expect_dx, expect_dy, slack=1 if n else 0))
            ok = moved_by(back, first, expect_dx, expect_dy, slack=1 if n else 0)
            self.check(name + "_back", ok, "%s again: a %dx%d window at (%d,%d), square %s (expected %dx%d%s)"
                       % (name, W, H, *self.origin, back, FIRST_SIDE, FIRST_SIDE,
                          " moved by (%+d,%+d) +-1" % DRAG if n else " where it was"))
            if n == 0:
                self.check(name + "_back_same_picture", img.mask() == windowed_img.mask(),
                           "%s again: the same picture as before full screen (black-or-not, every pixel)" % name)

        # 7. Closed as a window manager closes it.
        self.close("close")


# --- the save scenario ------------------------------------------------------------------

SAVE_CHECKS = [
    "window_files", "window_title", "window_png", "title_back",
    "twice_files", "twice_title", "twice_png",
    "F11_scaled", "full_files", "full_title", "full_png", "F11_back",
    "held_key_moves", "close",
]
SAVE_REFERENCE_CHECKS = ["reference_close", "reset_as_without_saving"]
SAVE_BLOCKED_CHECKS = ["blocked_title", "blocked_no_file", "blocked_title_back", "blocked_goes_on", "close"]


class SaveDriver(Driver):

    def full_screen_scaled(self, picture, what, name):
        """F11, then check F11_scaled: once the screen settles at another size
        than the window's, it is `picture` scaled, every pixel."""
        self.key("F11")

        def settled(i):
            if (i.w, i.h) == (self.width, self.height):
                return "the screen is the window's size"
            bad = images.differing(i, images.scaled(picture, i.w, i.h))
            return True if bad == 0 else "%d pixels are not the picture scaled" % bad
        try:
            full = self.still(lambda shot: shot, settled)
        except Abort as e:
            self.check("F11_scaled", False, "F11: the screen is %s scaled, every pixel: %s" % (what, e))
            raise
        self.save(full, name)
        self.check("F11_scaled", True, "F11: the %dx%d screen is %s scaled, every pixel" % (full.w, full.h, what))
        return full

    def files(self):
        try:
            return sorted(os.listdir(self.program.pictures))
        except FileNotFoundError:
            return []

    def window_title(self):
        return run(["xdotool", "getwindowname", self.win], self.env).stdout.rstrip("\n")

    def wait_title(self, accept, what):
        end = time.time() + self.wait
        while True:
            t = self.window_title()
            if accept(t):
                return t
            if self.proc.poll() is not None:
                raise Abort("the program ended with status %d waiting for %s" % (self.proc.returncode, what))
            if time.time() > end:
                raise Abort("the title never showed %s (last: '%s')" % (what, t))
            time.sleep(0.05)

    def save_and_check(self, what, picture, count=1):
        """Presses F12 COUNT times at once; checks the title, the new files
        and that each decodes to PICTURE (checks WHAT_files, _title, _png)."""
        before = set(self.files())
        self.key(*["F12"] * count)
        shown_at = time.time()
        # Done once COUNT new pictures are there and no temporary file is.
        end = time.time() + self.wait
        while True:
            new = sorted(set(self.files()) - before)
            if len([n for n in new if SAVED_NAME.match(n)]) >= count and all(SAVED_NAME.match(n) for n in new):
                break
            if time.time() >= end:
                break
            time.sleep(0.1)
        self.check(what + "_files", len(new) == count and all(SAVED_NAME.match(n) for n in new),
                   "%s: F12 x%d gave %d new file(s) %s in %s (expected %d named carpet-YYYYMMDD-HHMMSS[-n].png)"
                   % (what, count, len(new), new, self.program.pictures, count))
        if new:
            last = max(new, key=lambda n: os.stat(os.path.join(self.program.pictures, n)).st_mtime_ns)
            seen = self.wait_title(lambda t: t == "Saved " + last, "'Saved %s'" % last)
            self.check(what + "_title", True, "%s: the title says '%s'" % (what, seen))
        problems = []
        for n in new:
            try:
                got = images.read_png(os.path.join(self.program.pictures, n))
            except images.ImageError as e:
                problems.append("%s: %s" % (n, e))
                continue
            bad = images.differing(got, picture)
            if bad:
                self.save(got, "png-" + n)
                problems.append("%s is %dx%d and differs from the picture in %d pixels (expected 0)"
                                % (n, got.w, got.h, bad))
        self.check(what + "_png", new and not problems,
                   "%s: each new file decodes to the picture on the screen%s" % (what, said(problems) or
                                                                              (" (%s)" % ", ".join(new))))
        return shown_at

    def back_to_title(self, name, since):
        self.wait_title(lambda t: t == self.title, "the program's own title")
        took = time.time() - since
        self.check(name, 2.5 <= took <= 5.5,
                   "the title is the program's own again %.1f s after the save (expected about 3 to 4)" % took)

    def after_reset(self):
        """The reset picture, and the window with it."""
        self.key("e")
        time.sleep(0.5)
        img = self.still(self.window_region(), self.has_square)
        self.save(img, "reset")
        return img

    def reference(self):
        """A run without F12: its reset picture, the second it draws."""
        self.first()
        ref = self.after_reset()
        self.close("reference_close")
        self.proc = self.win = None
        return ref

    def scenario(self, reference=False):
        reference = self.reference() if reference else None
        first = self.first()
        since = self.save_and_check("window", first)
        self.back_to_title("title_back", since)
        self.save_and_check("twice", first, count=2)

        self.full_screen_scaled(first, "the picture", "full")
        self.save_and_check("full", first)
        self.key("F11")
        img = self.still(self.window_region())
        self.check("F11_back", images.differing(img, first) == 0, "F11 again: the window shows the picture it had")

        reset = self.after_reset()
        if reference is not None:
            bad = images.differing(reference, reset)
            self.check("reset_as_without_saving", bad == 0, "the reset picture after F12 x4 is the one a run "
                       "without F12 draws (%d pixels differ)" % bad)
        before = centre_square(reset)
        xdotool(self.env, "keydown", "Right")
        time.sleep(0.2)
        xdotool(self.env, "keyup", "Right")
        moved = self.still(self.window_region(), self.has_square)
        after = centre_square(moved)
        # (Its right edge: a fast machine may take the left one past the
        # window's edge within the hold.)
        self.check("held_key_moves", after.right < before.right and after.top == before.top,
                   "a held Right arrow after saving moves the figure left: %s, was %s" % (after, before))
        self.close("close")

    def blocked(self):
        first = self.first()
        before = self.files()
        self.key("F12")
        seen = self.wait_title(lambda t: t.startswith("Could not save: "), "'Could not save: ...'")
        self.check("blocked_title", True, "F12 where nothing can be written: the title says '%s'" % seen)
        time.sleep(0.5)
        self.check("blocked_no_file", self.files() == before,
                   "no file left in %s (%s)" % (self.program.pictures, self.files()))
        self.back_to_title("blocked_title_back", time.time() - 0.5)
        # Still running and drawing.
        reset = self.after_reset()
        self.check("blocked_goes_on", centre_square(reset) is not None and images.differing(reset, first) > 0,
                   "the program goes on: e draws the reset picture in new colours")
        self.close("close")


# --- the explore scenario ---------------------------------------------------------------

EXPLORE_SUFFIX = " - explore"   # what the title gains while exploring (DESK_EXPLORE_TITLE)
# A deep picture against explore's start picture: its share of non-black
# pixels, and how many colours it has. The squares drawn reach down to
# between 2/3 and 2 pixels whatever the zoom, so the number of the
# smallest (most of the colours) swings by up to (2 / (2/3))^2 = 9 times
# with where the zoom stands between two powers of 3; at the corner the
# deep zoom keeps, a quarter of the window is the hole's one colour. (Over
# 89 pictures of w held from there to the limit: non-black x1.00 ... x1.27,
# colours x0.225 ... x1.69.)
LIT_RATIO = (0.65, 1.35)
COLOUR_RATIO = (1 / 6, 4)
DEEP_NOTCHES = 191        # 2^(191/3) = 3^40.2: at least 3^40
WHEEL_NOTCHES = 12        # in and out again near the start
STEP_FOR_DEPTH = 3        # q pressed twice: w held zooms 3 x 15 units a frame

EXPLORE_CHECKS = [
    "reference_close",
    "on_title", "on_view_kept", "on_colours",
    "off_title", "off_picture", "on_again_same",
    "drag_moves", "drag_back_same",
    "wheel_in", "wheel_in_out_same",
    "corner_at_centre", "deep_along", "deep_corner_along", "deep_limit", "deep_corner", "deep_detail",
    "deep_out_detail", "deep_out_in_same",
    "F11_scaled", "full_files", "full_title", "full_png", "title_back_explore", "F11_back",
    "off_deep_resets", "on_from_reset_same", "e_home",
    "off_held_key_moves", "close",
]


def lit_share(img):
    m = img.mask()
    return sum(m) / len(m)


def detail(img, start):
    """(ok, text): IMG has about START's share of non-black pixels and of
    distinct colours (LIT_RATIO, COLOUR_RATIO)."""
    lit, colours = lit_share(img) / lit_share(start), len(img.colours()) / len(start.colours())
    ok = LIT_RATIO[0] <= lit <= LIT_RATIO[1] and COLOUR_RATIO[0] <= colours <= COLOUR_RATIO[1]
    return ok, "non-black x%.3f, colours x%.3f of the start's (%d)" % (lit, colours, len(img.colours()))


def corner_problems(img, colour, cx, cy, side=None):
    """Where IMG is not a picture with the top-left corner of a square of
    COLOUR at the window's centre (CX, CY): every pixel of the square (SIDE
    pixels wide, or reaching past the window) that colour, none on the lines
    just across its two edges."""
    right, bottom = (img.w, img.h) if side is None else (min(img.w, cx + side), min(img.h, cy + side))
    problems = []
    for y in range(cy, bottom):
        if any(p != colour for p in img.row(y)[cx:right]):
            problems.append("row %d from %d to %d is not all the square's colour" % (y, cx, right - 1))
            break
    if any(p == colour for p in img.row(cy - 1)[cx:right]):
        problems.append("the square's colour above its top edge (row %d)" % (cy - 1))
    if any(p == colour for p in img.column(cx - 1)[cy:bottom]):
        problems.append("the square's colour left of its left edge (column %d)" % (cx - 1))
    return problems


def channel_spread(img):
    """Each channel's lowest and highest value among IMG's colours but black."""
    colours = img.colours() - {(0, 0, 0)}
    return [(min(c[i] for c in colours), max(c[i] for c in colours)) for i in range(3)] if colours else []


class ExploreDriver(SaveDriver):
    """Explore mode (the d key) on a real display: see EXPLORE_CHECKS and
    the steps of scenario. Saving goes to program.pictures."""

    def picture(self, name, expect=None):
        img = self.still(self.window_region(), None, expect)
        self.save(img, name)
        return img

    def after(self, name, previous):
        """The window's picture once it has changed from PREVIOUS and is still."""
        img = self.still(self.window_region(), lambda i: True if not i.same(previous) else "no new picture yet")
        self.save(img, name)
        return img

    def wheel(self, x, y, button, notches):
        self.pointer_to(self.origin[0] + x, self.origin[1] + y)
        time.sleep(0.2)
        xdotool(self.env, "click", "--repeat", notches, "--delay", 20, button)

    def reference(self):
        """A run that never explores: its first picture and the next three
        that e draws (the same view in new colours each time)."""
        pictures = [self.first()]
        for n in range(3):
            self.key("e")
            pictures.append(self.after("reference-e%d" % (n + 1), pictures[-1]))
        self.close("reference_close")
        self.proc = self.win = None
        return pictures

    def scenario(self):
        reference = self.reference()
        W, H = self.width, self.height
        cx, cy = W // 2, H // 2
        explore_title = self.title + EXPLORE_SUFFIX
        first = self.first()
        first_sq = centre_square(first)
        if not first.same(reference[0]):
            raise Abort("the first picture is not the reference run's: the run cannot be compared with it")

        # 1. d: explore, the same view in steady colours.
        self.key("d")
        seen = self.wait_title(lambda t: t == explore_title, "'%s'" % explore_title)
        self.check("on_title", True, "d: the title is '%s'" % seen)
        start = self.after("explore-start", first)
        sq = centre_square(start)
        self.check("on_view_kept", sq is not None and (sq.left, sq.top, sq.right, sq.bottom) ==
                   (first_sq.left, first_sq.top, first_sq.right, first_sq.bottom),
                   "explore's first picture: centre square %s (expected the box of %s)" % (sq, first_sq))
        if sq is None:
            raise Abort("explore's first picture has no square to measure")
        start_sq = sq
        spread = channel_spread(start)
        ok = sq is not None and sq.colour != first_sq.colour and len(spread) == 3 and \
            all(lo <= 8 and hi >= 247 for lo, hi in spread)
        self.check("on_colours", ok, "new colours (the square #%02x%02x%02x, was #%02x%02x%02x), each channel "
                   "spread over 0-255: %s, %d colours" % ((sq.colour if sq else (0, 0, 0)) + first_sq.colour +
                                                           (spread, len(start.colours()))))

        # 2. d again: the plain picture of the same view, in the colours the
        # generator gives next (explore drew none from it); d once more:
        # the same explore picture as before.
        self.key("d")
        seen = self.wait_title(lambda t: t == self.title, "'%s'" % self.title)
        self.check("off_title", True, "d again: the title is '%s'" % seen)
        off = self.picture("explore-off", lambda i: i.same(reference[1]))
        bad = images.differing(off, reference[1])
        self.check("off_picture", bad == 0, "d again: the picture e draws second in a run without explore "
                   "(%d pixels differ)" % bad)
        self.key("d")
        self.wait_title(lambda t: t == explore_title, "'%s'" % explore_title)
        img = self.picture("explore-again", lambda i: i.same(start))
        self.check("on_again_same", img.same(start), "d a third time: explore's first picture again, "
                   "every pixel (%d differ)" % images.differing(img, start))

        # 3. A drag and back.
        self.drag(1, self.origin[0] + cx, self.origin[1] + cy, *DRAG)
        img = self.after("explore-drag", start)
        sq = centre_square(img)
        self.check("drag_moves", sq is not None and (sq.left, sq.top, sq.width) ==
                   (first_sq.left + DRAG[0], first_sq.top + DRAG[1], first_sq.width),
                   "drag by (%+d,%+d): square %s" % (DRAG + (sq,)))
        self.drag(1, self.origin[0] + cx + DRAG[0], self.origin[1] + cy + DRAG[1], -DRAG[0], -DRAG[1])
        img = self.picture("explore-drag-back", lambda i: i.same(start))
        self.check("drag_back_same", img.same(start), "drag back by (%+d,%+d): explore's first picture again, "
                   "every pixel (%d differ)" % (-DRAG[0], -DRAG[1], images.differing(img, start)))

        # 4. Wheel notches in and as many out at one point: the pixel just
        # inside the square's top-left corner, so the square grows
        # 2^(notches/3) times about that pixel's centre.
        px, py = first_sq.left + 1, first_sq.top + 1
        self.wheel(px, py, 4, WHEEL_NOTCHES)
        img = self.after("explore-wheel-in", start)
        sq = centre_square(img)
        grow = 2 ** (WHEEL_NOTCHES / 3)
        want = (px + 0.5 - grow * (px + 0.5 - first_sq.left), py + 0.5 - grow * (py + 0.5 - first_sq.top))
        self.check("wheel_in", sq is not None and sq.colour == start_sq.colour and
                   abs(sq.left - want[0]) <= 1 and abs(sq.top - want[1]) <= 1 and
                   (sq.right, sq.bottom) == (W - 1, H - 1),
                   "%d notches up at (%d,%d): the square %s (expected its colour, its corner at (%.1f,%.1f) +-1, "
                   "reaching past the window)" % (WHEEL_NOTCHES, px, py, sq, *want))
        self.wheel(px, py, 5, WHEEL_NOTCHES)
        img = self.picture("explore-wheel-out", lambda i: i.same(start))
        self.check("wheel_in_out_same", img.same(start), "%d notches down there: explore's first picture again, "
                   "every pixel (%d differ)" % (WHEEL_NOTCHES, images.differing(img, start)))

        # 5. Deep at a corner: the centre square's top-left corner dragged to
        # the window's centre, a pixel boundary, about which w zooms; held
        # until the zoom stops at its limit (about 3^82).
        colour = start_sq.colour
        self.drag(1, self.origin[0] + cx // 2, self.origin[1] + cy // 2, cx - first_sq.left, cy - first_sq.top)
        corner = self.after("explore-corner", start)
        problems = corner_problems(corner, colour, cx, cy, first_sq.width)
        self.check("corner_at_centre", not problems, "a drag by (%+d,%+d): the square's top-left corner at the "
                   "window's centre" % (cx - first_sq.left, cy - first_sq.top) + said(problems))
        for _ in range(STEP_FOR_DEPTH - 1):
            self.key("q")
        region = self.window_region()
        samples, last, still_since = [], None, None
        end = time.time() + 3 * self.wait
        xdotool(self.env, "keydown", "w")
        try:
            while True:
                img = region(screenshot(self.env))
                if last is not None and img.same(last):
                    still_since = still_since or time.time()
                    if time.time() - still_since >= 1.0:
                        break
                else:
                    still_since = None
                    samples.append(img)
                last = img
                if time.time() > end or self.proc.poll() is not None:
                    break
                time.sleep(0.1)
        finally:
            xdotool(self.env, "keyup", "w")
        deep = last
        self.save(deep, "explore-deep")
        along = samples[1:]   # the first is the corner picture, before w acted
        results = [detail(i, start) for i in along]
        lits = [lit_share(i) / lit_share(start) for i in along]
        counts = [len(i.colours()) / len(start.colours()) for i in along]
        bad = [t for ok, t in results if not ok]
        self.check("deep_along", len(along) >= 3 and not bad,
                   "w held at the corner: %d pictures on the way in, non-black x%.3f ... x%.3f, colours x%.3f ... "
                   "x%.3f of the start's (expected x%g ... x%g and x%.3f ... x%g)%s"
                   % (len(along), min(lits or [0]), max(lits or [0]), min(counts or [0]), max(counts or [0]),
                      LIT_RATIO[0], LIT_RATIO[1], COLOUR_RATIO[0], COLOUR_RATIO[1], said(bad[:3])))
        bad = [n for n, i in enumerate(along) if corner_problems(i, colour, cx, cy)]
        self.check("deep_corner_along", along and not bad,
                   "on the way in, the corner stays at the window's centre in %d of %d pictures%s"
                   % (len(along) - len(bad), len(along), said(["picture %d: %s" % (n, corner_problems(
                       along[n], colour, cx, cy)) for n in bad[:2]])))
        self.check("deep_limit", still_since is not None and time.time() - still_since >= 1.0,
                   "w held: the picture stopped changing at the zoom's limit after %d pictures" % len(samples))
        problems = corner_problems(deep, colour, cx, cy)
        self.check("deep_corner", not problems, "at the limit: the corner at the window's centre" + said(problems))
        ok, text = detail(deep, start)
        self.check("deep_detail", ok, "at the limit: " + text)

        # 6. 191 notches out (3^40.2) still fill the window with detail, so the
        # zoom went at least that deep; as many in give the deep picture again.
        px, py = W // 3, H // 3
        self.wheel(px, py, 5, DEEP_NOTCHES)
        out = self.after("explore-deep-out", deep)
        ok, text = detail(out, start)
        self.check("deep_out_detail", ok, "%d notches down at (%d,%d) from the limit: %s"
                   % (DEEP_NOTCHES, px, py, text))
        self.wheel(px, py, 4, DEEP_NOTCHES)
        img = self.picture("explore-deep-in", lambda i: i.same(deep))
        self.check("deep_out_in_same", img.same(deep), "%d notches up there: the deep picture again, every pixel "
                   "(%d differ)" % (DEEP_NOTCHES, images.differing(img, deep)))

        # 7. Full screen and F12 on the deep picture.
        self.full_screen_scaled(deep, "the explore picture", "explore-full")
        since = self.save_and_check("full", deep)
        self.wait_title(lambda t: t == explore_title, "'%s'" % explore_title)
        took = time.time() - since
        self.check("title_back_explore", 2.5 <= took <= 5.5,
                   "the title is '%s' again %.1f s after the save (expected about 3 to 4)" % (explore_title, took))
        self.key("F11")
        img = self.picture("explore-full-back", lambda i: i.same(deep))
        self.check("F11_back", img.same(deep), "F11 again: the window shows the deep picture (%d pixels differ)"
                   % images.differing(img, deep))

        # 8. d from the deep view: too deep for the plain view's 32-bit
        # numbers, so its start view, in the colours the generator gives next;
        # d again explores that view; e while exploring gives the start too.
        self.key("d")
        self.wait_title(lambda t: t == self.title, "'%s'" % self.title)
        img = self.picture("explore-off-deep", lambda i: i.same(reference[2]))
        self.check("off_deep_resets", img.same(reference[2]),
                   "d at the limit: the picture e draws third in a run without explore (%d pixels differ)"
                   % images.differing(img, reference[2]))
        self.key("d")
        self.wait_title(lambda t: t == explore_title, "'%s'" % explore_title)
        img = self.picture("explore-on-reset", lambda i: i.same(start))
        self.check("on_from_reset_same", img.same(start), "d: explore's first picture again (%d pixels differ)"
                   % images.differing(img, start))
        self.drag(1, self.origin[0] + cx, self.origin[1] + cy, 37, -23)
        self.wheel(px, py, 4, 5)
        moved = self.after("explore-moved", start)
        self.key("e")
        img = self.picture("explore-e", lambda i: i.same(start))
        title = self.window_title()
        self.check("e_home", img.same(start) and not moved.same(start) and title == explore_title,
                   "a drag and 5 notches, then e: explore's first picture again (%d pixels differ), the title "
                   "'%s'" % (images.differing(img, start), title))

        # 9. Explore off: the plain picture, and held keys act on it.
        self.key("d")
        self.wait_title(lambda t: t == self.title, "'%s'" % self.title)
        before = self.picture("off-last", lambda i: i.same(reference[3]))
        xdotool(self.env, "keydown", "Right")
        time.sleep(0.2)
        xdotool(self.env, "keyup", "Right")
        moved = self.still(self.window_region(), self.has_square)
        self.save(moved, "off-held")
        a, b = centre_square(before), centre_square(moved)
        self.check("off_held_key_moves", before.same(reference[3]) and b.right < a.right and b.top == a.top,
                   "explore off: the picture e draws fourth without explore (%d pixels differ); a held Right "
                   "arrow moves the figure left: %s, was %s" % (images.differing(before, reference[3]), b, a))
        self.close("close")
