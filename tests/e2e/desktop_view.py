#!/usr/bin/env python3
"""The desktop viewer's mouse and full screen, end to end, on a real X
server: the program is started, driven with xdotool as a person would
(pointer, buttons, wheel, keys) and judged from the screen as xwd reads it
back. One driver for every build: the native program, the Debian package in
a clean root, the Windows program under wine.

    desktop_view.py [options] -- COMMAND [ARG...]

COMMAND starts the program; DISPLAY names the X server (a 1024x768 Xvfb).
Options:
    --header FILE   the program's Desktop.h: window size and title are read
                    from it (DESK_WIDTH, DESK_HEIGHT, DESK_TITLE)
    --wm openbox    start this window manager on the display first, and
                    stop it at the end (full screen on X needs one)
    --work DIR      screenshots (PPM) and the program's output go here
    --maps FILE     once the first picture shows, save the memory map of the
                    process COMMAND started (/proc/PID/maps), to tell which
                    libraries it loaded
    --wait SECONDS  how long any one wait may take (default 60)

The scenario, each step checked on the screen:
    first picture  a window of DESK_WIDTH x DESK_HEIGHT named DESK_TITLE; the
                   centre square 243 px wide at the window's centre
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

Prints PASS or FAIL per check with what was measured, and exits 1 when any
check failed or the scenario could not run to its end (no window, the
program gone), 0 only when every check ran and passed.
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from windows_x11 import close as send_wm_delete  # noqa: E402

HOLD = 2.0                # seconds a picture stays before it counts as the outcome
FIRST_SIDE = 243          # 3 x the starting base of 81
WHEEL_UP_SIDE = 306       # 3 x round(81 x 2^(1/3)) = 3 x 102
DRAG = (50, 30)           # picture pixels


class Abort(Exception):
    """The scenario cannot go on."""


# --- screenshots ---------------------------------------------------------------

class Image:
    """An RGB picture: three planes of one byte per pixel, row after row."""

    def __init__(self, width, height, r, g, b):
        self.w, self.h, self.r, self.g, self.b = width, height, r, g, b

    def colour(self, x, y):
        i = y * self.w + x
        return (self.r[i], self.g[i], self.b[i])

    def crop(self, x0, y0, w, h):
        if x0 < 0 or y0 < 0 or x0 + w > self.w or y0 + h > self.h:
            raise Abort("%dx%d+%d+%d is not inside the %dx%d screen" % (w, h, x0, y0, self.w, self.h))
        planes = []
        for p in (self.r, self.g, self.b):
            planes.append(b"".join(p[(y0 + y) * self.w + x0:(y0 + y) * self.w + x0 + w] for y in range(h)))
        return Image(w, h, *planes)

    def same(self, other):
        return (self.w, self.h, self.r, self.g, self.b) == (other.w, other.h, other.r, other.g, other.b)

    def mask(self):
        """One byte per pixel: 1 where the pixel is not black."""
        n = self.w * self.h
        ored = (int.from_bytes(self.r, "big") | int.from_bytes(self.g, "big")
                | int.from_bytes(self.b, "big")).to_bytes(n, "big")
        return ored.translate(bytes([0] + [1] * 255))

    def save(self, path):
        rgb = bytearray(3 * self.w * self.h)
        rgb[0::3], rgb[1::3], rgb[2::3] = self.r, self.g, self.b
        with open(path, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (self.w, self.h))
            f.write(rgb)


def parse_xwd(data):
    """The root window as xwd writes it (ZPixmap, 24 or 32 bits per pixel)."""
    (header_size, version, pixmap_format, depth, width, height, _xoffset, byte_order,
     _unit, _bit_order, _pad, bits_per_pixel, bytes_per_line, _visual_class,
     red_mask, green_mask, blue_mask, _bits_per_rgb, _entries, ncolors) = struct.unpack(">20I", data[:80])
    if version != 7 or pixmap_format != 2 or bits_per_pixel not in (24, 32):
        raise Abort("xwd: version %d, format %d, %d bits per pixel: only 7, ZPixmap, 24 or 32 are read"
                    % (version, pixmap_format, bits_per_pixel))
    size = bits_per_pixel // 8
    start = header_size + 12 * ncolors
    raw = data[start:start + bytes_per_line * height]
    if len(raw) != bytes_per_line * height:
        raise Abort("xwd: %d bytes of pixels, expected %d" % (len(raw), bytes_per_line * height))
    if bytes_per_line != size * width:
        raw = b"".join(raw[y * bytes_per_line:y * bytes_per_line + size * width] for y in range(height))

    def plane(mask):
        shift = {0xff: 0, 0xff00: 8, 0xff0000: 16, 0xff000000: 24}.get(mask)
        if shift is None:
            raise Abort("xwd: colour mask 0x%x" % mask)
        index = shift // 8 if byte_order == 0 else size - 1 - shift // 8
        return raw[index::size]
    return Image(width, height, plane(red_mask), plane(green_mask), plane(blue_mask))


def screenshot():
    out = run("xwd", "-root", "-silent", text=False)
    if out.returncode != 0:
        raise Abort("xwd -root: status %d %s" % (out.returncode, out.stderr))
    return parse_xwd(out.stdout)


# --- the carpet's centre square --------------------------------------------------

class Square:
    def __init__(self, left, top, right, bottom, colour):
        self.left, self.top, self.right, self.bottom, self.colour = left, top, right, bottom, colour

    @property
    def width(self):
        return self.right - self.left + 1

    @property
    def height(self):
        return self.bottom - self.top + 1

    @property
    def centre(self):
        return ((self.left + self.right) / 2, (self.top + self.bottom) / 2)

    def __str__(self):
        return "%dx%d at (%d,%d)-(%d,%d), centre (%g,%g), colour #%02x%02x%02x" % (
            self.width, self.height, self.left, self.top, self.right, self.bottom,
            self.centre[0], self.centre[1], *self.colour)


def centre_square(img):
    """The largest one-colour square of a carpet picture: the longest run of
    one non-black colour along a row (rows 4 apart suffice: it is far
    taller), then the run of that colour up and down its middle column."""
    best = (0, 0, 0, 0)  # length, y, x0, x1
    for y in range(0, img.h, 4):
        row = y * img.w
        r, g, b = img.r, img.g, img.b
        x = 0
        while x < img.w:
            c = (r[row + x], g[row + x], b[row + x])
            end = x + 1
            while end < img.w and (r[row + end], g[row + end], b[row + end]) == c:
                end += 1
            if c != (0, 0, 0) and end - x > best[0]:
                best = (end - x, y, x, end - 1)
            x = end
    length, y, x0, x1 = best
    if length == 0:
        return None
    colour = img.colour(x0, y)
    mid = (x0 + x1) // 2
    top = y
    while top > 0 and img.colour(mid, top - 1) == colour:
        top -= 1
    bottom = y
    while bottom < img.h - 1 and img.colour(mid, bottom + 1) == colour:
        bottom += 1
    return Square(x0, top, x1, bottom, colour)


def sharp(img, sq, margin=1):
    """Empty when the square is drawn sharp: every pixel of its box is its
    own colour and every pixel of the margin round it (MARGIN pixels wide,
    within the picture) is black; a picture scaled with any blending has
    other colours at the square's edges. Otherwise, what was found. (The
    carpet's 1-pixel squares come within one black pixel of the centre
    square's sides, so that margin is all a carpet has.)"""
    problems = []
    w = sq.width
    want = [bytes([c]) * w for c in sq.colour]
    for y in range(sq.top, sq.bottom + 1):
        row = y * img.w + sq.left
        if (img.r[row:row + w], img.g[row:row + w], img.b[row:row + w]) != tuple(want):
            bad = sum(1 for x in range(sq.left, sq.right + 1) if img.colour(x, y) != sq.colour)
            problems.append("row %d: %d pixels of the box are not its colour" % (y, bad))
            if len(problems) > 3:
                return problems
    mask = img.mask()
    for y in range(max(0, sq.top - margin), min(img.h, sq.bottom + margin + 1)):
        for x in range(max(0, sq.left - margin), min(img.w, sq.right + margin + 1)):
            inside = sq.left <= x <= sq.right and sq.top <= y <= sq.bottom
            if not inside and mask[y * img.w + x]:
                problems.append("(%d,%d) next to the square is %02x%02x%02x, not black"
                                % ((x, y) + img.colour(x, y)))
                if len(problems) > 3:
                    return problems
    return problems


def said(problems):
    return ": " + "; ".join(problems) if problems else ""


def fit(pw, ph, sw, sh):
    """Where a pw x ph picture lands scaled as large as fits in sw x sh with
    its shape kept: scale, width, height, left, top."""
    scale = min(sw / pw, sh / ph)
    w, h = round(pw * scale), round(ph * scale)
    return scale, w, h, (sw - w) // 2, (sh - h) // 2


def scaled_mask_mismatch(small, pw, ph, big, sw, sh):
    """How many screen pixels disagree, black or not, with the window's
    picture scaled by nearest neighbour (the better of the two usual
    samplings: a pixel's corner or its centre), counting the bars, which
    must be black; and how many pixels that compared."""
    scale, w, h, left, top = fit(pw, ph, sw, sh)
    best = None
    for half in (0.0, 0.5):
        xs = [min(pw - 1, int((x + half) * pw / w)) for x in range(w)]
        bad = 0
        for y in range(sh):
            row = big[y * sw:(y + 1) * sw]
            if top <= y < top + h:
                sy = min(ph - 1, int((y - top + half) * ph / h))
                src = small[sy * pw:(sy + 1) * pw]
                want = bytes(left) + bytes(src[i] for i in xs) + bytes(sw - left - w)
            else:
                want = bytes(sw)
            if row != want:
                bad += sum(1 for a, b in zip(row, want) if a != b)
        best = bad if best is None else min(best, bad)
    return best, sw * sh


# --- the X side --------------------------------------------------------------------

def run(*cmd, timeout=30, text=True):
    """A command's outcome; one that takes longer than TIMEOUT seconds is
    stopped and counts as status 124."""
    try:
        return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              text=text, timeout=timeout)
    except subprocess.TimeoutExpired as e:
        return subprocess.CompletedProcess(cmd, 124, e.stdout or "", "timed out after %ds" % timeout)


def xdotool(*args):
    res = run("xdotool", *[str(a) for a in args])
    if res.returncode != 0:
        raise Abort("xdotool %s: %s" % (" ".join(map(str, args)), res.stderr.strip()))
    return res.stdout


def geometry(win):
    """Absolute left, top, width, height of a window, or None if it is gone."""
    res = run("xwininfo", "-id", str(win))
    if res.returncode != 0:
        return None
    v = dict(re.findall(r"^\s*(Absolute upper-left X|Absolute upper-left Y|Width|Height):\s*(-?\d+)",
                        res.stdout, re.M))
    try:
        return (int(v["Absolute upper-left X"]), int(v["Absolute upper-left Y"]),
                int(v["Width"]), int(v["Height"]))
    except KeyError:
        return None


def header_values(path):
    values = {}
    for line in open(path):
        m = re.match(r"#define (DESK_\w+) (.*)$", line.strip())
        if m:
            values[m.group(1)] = m.group(2)
    title = values["DESK_TITLE"]
    if not (title.startswith('"') and title.endswith('"')):
        raise SystemExit("desktop_view.py: DESK_TITLE is not a plain string in %s" % path)
    return int(values["DESK_WIDTH"]), int(values["DESK_HEIGHT"]), title[1:-1]


class Driver:
    def __init__(self, opts):
        self.opts = opts
        self.width, self.height, self.title = header_values(opts.header)
        self.pattern = "^" + re.sub(r"([][.^$*+?(){}|\\])", r"\\\1", self.title) + "$"
        self.wait = opts.wait
        self.work = opts.work
        os.makedirs(self.work, exist_ok=True)
        self.passed = self.failed = 0
        self.proc = self.wm = self.out = self.err = None
        self.win = None
        self.shots = 0

    # reporting
    def check(self, ok, what):
        if ok:
            self.passed += 1
            print("PASS: " + what, flush=True)
        else:
            self.failed += 1
            print("FAIL: " + what, flush=True)
        return ok

    def save(self, img, name):
        self.shots += 1
        path = os.path.join(self.work, "%02d-%s.ppm" % (self.shots, name))
        img.save(path)
        return path

    # processes
    def start_wm(self):
        if not self.opts.wm:
            return
        log = open(os.path.join(self.work, "wm.log"), "w")
        self.wm = subprocess.Popen([self.opts.wm, "--sm-disable"], stdout=log, stderr=subprocess.STDOUT)
        end = time.time() + self.wait
        while "window id #" not in run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK").stdout:
            if self.wm.poll() is not None:
                raise Abort("%s ended with status %d (%s)" % (self.opts.wm, self.wm.returncode, log.name))
            if time.time() > end:
                raise Abort("%s did not take over the display within %ds" % (self.opts.wm, self.wait))
            time.sleep(0.1)
        print("window manager: %s" % self.opts.wm, flush=True)

    def start_program(self):
        self.out = open(os.path.join(self.work, "prog.out"), "w")
        self.err = open(os.path.join(self.work, "prog.err"), "w")
        self.proc = subprocess.Popen(self.opts.command, stdout=self.out, stderr=self.err)

    def find_window(self):
        """The program's visible window, named DESK_TITLE."""
        end = time.time() + self.wait
        while True:
            res = run("xdotool", "search", "--onlyvisible", "--name", self.pattern)
            ids = res.stdout.split()
            for w in ids:
                g = geometry(w)
                if g and g[2] > 1 and g[3] > 1:
                    return int(w)
            if self.proc.poll() is not None:
                raise Abort("the program ended with status %d before showing a window named '%s'"
                            % (self.proc.returncode, self.title))
            if time.time() > end:
                raise Abort("no window named '%s' within %ds" % (self.title, self.wait))
            time.sleep(0.1)

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if self.wm and self.wm.poll() is None:
            self.wm.terminate()
            try:
                self.wm.wait(10)
            except subprocess.TimeoutExpired:
                self.wm.kill()
                self.wm.wait()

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
                img = region(screenshot())
            except Abort as e:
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
            g = geometry(self.win)
            if g is None or (g[2], g[3]) != (self.width, self.height):
                for w in run("xdotool", "search", "--onlyvisible", "--name", self.pattern).stdout.split():
                    gw = geometry(w)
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

    def windowed(self, name, expect=None):
        """The window's picture once still, and its centre square; EXPECT
        is what the square should be (see still)."""
        img = self.still(self.window_region(), lambda i: True if centre_square(i) else "no square",
                         expect and (lambda i: expect(centre_square(i))))
        self.save(img, name)
        return img, centre_square(img)

    def full_screen(self, name, windowed_mask):
        """Waits for the screen to show the scaled picture: the mask of the
        whole screen must be close to the window's scaled."""
        def settled(img):
            if (img.w, img.h) == (self.width, self.height):
                return "the screen is the window's size"
            bad, total = scaled_mask_mismatch(windowed_mask, self.width, self.height, img.mask(), img.w, img.h)
            self.last_mismatch = (bad, total)
            return True if bad <= total // 200 else "%d of %d pixels are not the window's picture scaled" % (bad, total)
        self.last_mismatch = None
        img = self.still(lambda shot: shot, settled)
        self.save(img, name)
        return img, centre_square(img)

    # input
    def pointer_to(self, x, y):
        xdotool("mousemove", "--sync", x, y)

    def drag(self, button, x, y, dx, dy, steps=5):
        self.pointer_to(x, y)
        time.sleep(0.2)
        xdotool("mousedown", button)
        time.sleep(0.2)
        for i in range(1, steps + 1):
            self.pointer_to(x + dx * i // steps, y + dy * i // steps)
            time.sleep(0.1)
        time.sleep(0.3)
        xdotool("mouseup", button)

    def key(self, *keys):
        xdotool("key", "--clearmodifiers", *keys)

    # --- the scenario ---------------------------------------------------------------
    def scenario(self):
        W, H = self.width, self.height
        cx, cy = W // 2, H // 2
        self.start_wm()
        self.start_program()
        self.win = self.find_window()
        print("window 0x%x named '%s'" % (self.win, self.title), flush=True)
        run("xdotool", "windowactivate", "--sync", str(self.win), timeout=10)
        region = self.window_region()
        img = self.still(region, lambda i: True if centre_square(i) else "no square")
        self.save(img, "first")
        first = centre_square(img)
        first_mask = img.mask()
        self.check(True, "a %dx%d window named '%s' at (%d,%d)" % (W, H, self.title, *self.origin))
        if self.opts.maps:
            shutil.copyfile("/proc/%d/maps" % self.proc.pid, self.opts.maps)
        ok = (first.width, first.height) == (FIRST_SIDE, FIRST_SIDE) and first.centre == (cx, cy)
        if not self.check(ok, "first picture: centre square %s (expected %dx%d centred at (%d,%d))"
                          % (first, FIRST_SIDE, FIRST_SIDE, cx, cy)):
            raise Abort("the first picture is not the carpet this test knows")
        problems = sharp(img, first)
        self.check(not problems, "first picture: the square is one colour in a black margin" + said(problems))

        def screen(px, py):
            return self.origin[0] + px, self.origin[1] + py

        def moved_by(sq, ref, dx, dy, slack=0):
            return (abs(sq.left - ref.left - dx) <= slack and abs(sq.top - ref.top - dy) <= slack
                    and (sq.width, sq.height) == (ref.width, ref.height))

        def reset():
            self.key("e")
            img, sq = self.windowed("reset", lambda sq: moved_by(sq, first, 0, 0))
            return self.check(moved_by(sq, first, 0, 0), "e: the first square again (%s)" % sq)

        # 1. A left-button drag: the point under the pointer stays under it.
        self.drag(1, *screen(cx, cy), *DRAG)
        img, sq = self.windowed("drag", lambda sq: moved_by(sq, first, *DRAG))
        self.check(moved_by(sq, first, *DRAG),
                   "left drag by (%+d,%+d) from the centre: square %s (expected moved by exactly that)"
                   % (DRAG + (sq,)))
        before = img
        # Other buttons do nothing: a right-button drag, a middle click.
        self.drag(3, *screen(cx, cy), -DRAG[0], -DRAG[1])
        self.pointer_to(*screen(cx + 7, cy + 5))
        xdotool("click", 2)
        time.sleep(0.5)
        img = self.still(self.window_region())
        self.save(img, "other-buttons")
        self.check(img.same(before), "a right-button drag and a middle click change nothing on the screen")
        reset()

        # 2. The wheel at the square's centre: up grows by 2^(1/3), down back.
        mx, my = int(first.centre[0]), int(first.centre[1])
        self.pointer_to(*screen(mx, my))
        xdotool("click", 4)

        def grown(sq):
            return (sq.width, sq.height) == (WHEEL_UP_SIDE, WHEEL_UP_SIDE) and \
                abs(sq.centre[0] - first.centre[0]) <= 1 and abs(sq.centre[1] - first.centre[1]) <= 1
        img, up = self.windowed("wheel-up", grown)
        self.check(grown(up), "wheel up at (%d,%d): square %s (expected %dx%d about the same centre, +-1)"
                   % (mx, my, up, WHEEL_UP_SIDE, WHEEL_UP_SIDE))
        xdotool("click", 5)
        img, down = self.windowed("wheel-down", lambda sq: moved_by(sq, first, 0, 0, slack=1))
        # (Only after a notch up that resized does this show anything.)
        self.check(up.width != FIRST_SIDE and moved_by(down, first, 0, 0, slack=1),
                   "wheel down there after the notch up: square %s (expected %dx%d where it was, +-1)"
                   % (down, FIRST_SIDE, FIRST_SIDE))
        reset()

        # 3-6. Full screen, both ways in and out.
        for n, keys in enumerate((("F11",), ("alt+Return",))):
            name = keys[0]
            windowed_img = self.still(self.window_region())
            self.key(*keys)
            try:
                full, sq = self.full_screen("full-" + name, windowed_img.mask())
            except Abort as e:
                state = run("xprop", "-id", str(self.win), "_NET_WM_STATE").stdout.strip()
                self.check(False, "%s: full screen showing the picture scaled: %s (the window 0x%x: %s, %s)"
                           % (name, e, self.win, geometry(self.win), state))
                raise
            g = geometry(self.win)
            state = run("xprop", "-id", str(self.win), "_NET_WM_STATE").stdout.strip()
            bad, total = self.last_mismatch
            scale, pw, ph, pleft, ptop = fit(W, H, full.w, full.h)
            self.check(True, "%s: the %dx%d screen shows the window's picture scaled x%g to %dx%d at (%d,%d): "
                       "%d of %d pixels differ in black-or-not (window 0x%x now %s, %s)"
                       % (name, full.w, full.h, scale, pw, ph, pleft, ptop, bad, total, self.win, g, state))
            want_side = FIRST_SIDE * scale
            # The window's pixel x covers [x, x+1) of the picture, which the
            # screen shows at [left + x*scale, left + (x+1)*scale).
            want_c = (pleft + (first.centre[0] + 0.5) * scale - 0.5, ptop + (first.centre[1] + 0.5) * scale - 0.5)
            ok = sq is not None and abs(sq.width - want_side) <= 2 and abs(sq.height - want_side) <= 2 and \
                abs(sq.centre[0] - want_c[0]) <= 2 and abs(sq.centre[1] - want_c[1]) <= 2
            self.check(ok, "%s: square %s (expected about %.1f wide, centred at (%.1f,%.1f), +-2)"
                       % (name, sq, want_side, want_c[0], want_c[1]))
            problems = sharp(full, sq) if sq else ["no square"]
            self.check(not problems, "%s: scaled sharp (box all one colour, margin black)" % name + said(problems))
            expect_dx = expect_dy = 0
            if n == 1:
                # In full screen the pointer works in picture coordinates:
                # a drag keeps the point under the pointer on the screen.
                sdx, sdy = round(DRAG[0] * scale), round(DRAG[1] * scale)
                self.drag(1, int(sq.centre[0]), int(sq.centre[1]), sdx, sdy)

                def followed(d):
                    return abs(d.left - sq.left - sdx) <= 2 and abs(d.top - sq.top - sdy) <= 2 and \
                        abs(d.width - sq.width) <= 1 and abs(d.height - sq.height) <= 1
                dragged = self.still(lambda shot: shot, lambda i: True if centre_square(i) else "no square",
                                     lambda i: followed(centre_square(i)))
                self.save(dragged, "full-drag")
                dsq = centre_square(dragged)
                self.check(followed(dsq), "%s: drag by (%+d,%+d) on the screen: square %s, was %s (expected moved by that, +-2)"
                           % (name, sdx, sdy, dsq, sq))
                expect_dx, expect_dy = DRAG
            self.key(*keys)
            img, back = self.windowed("back-" + name,
                                      lambda sq: moved_by(sq, first, expect_dx, expect_dy, slack=1 if n else 0))
            ok = moved_by(back, first, expect_dx, expect_dy, slack=1 if n else 0)
            self.check(ok, "%s again: a %dx%d window at (%d,%d), square %s (expected %dx%d%s)"
                       % (name, W, H, *self.origin, back, FIRST_SIDE, FIRST_SIDE,
                          " moved by (%+d,%+d) +-1" % DRAG if n else " where it was"))
            if n == 0:
                self.check(img.mask() == windowed_img.mask(),
                           "%s again: the same picture as before full screen (black-or-not, every pixel)" % name)

        # 7. Closed as a window manager closes it.
        if send_wm_delete(self.win) != 0:
            raise Abort("could not send WM_DELETE_WINDOW")
        try:
            status = self.proc.wait(self.wait)
        except subprocess.TimeoutExpired:
            raise Abort("the program did not end within %ds of WM_DELETE_WINDOW" % self.wait)
        self.check(status == 0, "WM_DELETE_WINDOW ends the program with status %d (expected 0)" % status)

    def main(self):
        finished = False
        try:
            self.scenario()
            finished = True
        except Abort as e:
            self.check(False, "the scenario stopped: %s" % e)
        finally:
            self.stop()
            err = ""
            if self.out:
                self.out.close()
                self.err.close()
                err = open(self.err.name).read()
            if err:
                print("the program's stderr:\n" + err.rstrip(), flush=True)
        print("desktop view: %d passed, %d failed%s (screenshots in %s)"
              % (self.passed, self.failed, "" if finished else ", scenario not finished", self.work))
        return 0 if finished and self.failed == 0 else 1


def parse(argv, usage, work, more=None):
    """The options every driver of the program takes (see the usage), plus
    what MORE adds to the parser; needs DISPLAY."""
    p = argparse.ArgumentParser(usage=usage)
    p.add_argument("--header", required=True)
    p.add_argument("--wm")
    p.add_argument("--work", default=work)
    p.add_argument("--maps")
    p.add_argument("--wait", type=float, default=60)
    if more:
        more(p)
    p.add_argument("command", nargs="+")
    opts = p.parse_args(argv[1:])
    if "DISPLAY" not in os.environ:
        raise SystemExit("%s: no DISPLAY" % os.path.basename(argv[0]))
    return opts


def main(argv):
    return Driver(parse(argv, __doc__, "desktop_view")).main()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
