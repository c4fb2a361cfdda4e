#!/usr/bin/env python3
"""Saving the picture with F12, end to end, on a real X server: the program
is driven with xdotool, the screen read back with xwd (desktop_view.py's
driver), and the PNG files it writes are decoded here and compared with it.

    desktop_save.py [options] --pictures DIR -- COMMAND [ARG...]

COMMAND starts the program; DISPLAY names the X server (a 1024x768 Xvfb).
The program must save into DIR (for carpet_desktop on Linux: start it with
XDG_PICTURES_DIR=DIR; under wine: wine's Pictures folder).
Options (and --header, --wm, --work, --wait as for desktop_view.py):
    --pictures DIR  where the program's pictures are expected
    --reference     the same program run without F12 is compared with this
                    run (COMMAND is started a second time for it)
    --blocked       the pictures folder and the current folder cannot be
                    written: F12 must say so in the title, leave no file and
                    the program must go on (run COMMAND in such a place)

The scenario (without --blocked):
    F12 in the window        the title says "Saved carpet-YYYYMMDD-HHMMSS.png"
                             and a file of that name in DIR decodes to the
                             window's pixels, exactly; the title is the
                             program's own again within 3 to 5 seconds
    F12 twice at once        two more files, both the same picture
    F11, F12, F11            in full screen the file is the 640x480 picture,
                             exactly, of which the screen shows the scaled copy
    e, then a held key       with --reference: the reset picture equals the one
                             a run without F12 (started first, and closed)
                             draws, so no colour was drawn for saving; a held
                             Right arrow still moves the figure
    close                    WM_DELETE_WINDOW: status 0
"""
import os
import re
import subprocess
import sys
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop_view as dv  # noqa: E402
from windows_x11 import close as send_wm_delete  # noqa: E402

NAME = re.compile(r"^carpet-\d{8}-\d{6}(-\d+)?\.png$")


def read_png(path):
    """An 8-bit RGB or RGBA PNG (not interlaced) as a desktop_view Image."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise dv.Abort("%s is not a PNG" % path)
    pos, idat, head = 8, [], None
    while pos < len(data):
        length = int.from_bytes(data[pos:pos + 4], "big")
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        if zlib.crc32(kind + body) != int.from_bytes(data[pos + 8 + length:pos + 12 + length], "big"):
            raise dv.Abort("%s: bad CRC in %s" % (path, kind))
        if kind == b"IHDR":
            head = body
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
        pos += 12 + length
    w, h, depth, ctype, _, _, interlace = int.from_bytes(head[0:4], "big"), int.from_bytes(head[4:8], "big"), \
        head[8], head[9], head[10], head[11], head[12]
    if depth != 8 or ctype not in (2, 6) or interlace:
        raise dv.Abort("%s: %d-bit colour type %d%s: only 8-bit RGB(A) is read"
                       % (path, depth, ctype, " interlaced" if interlace else ""))
    bpp = 3 if ctype == 2 else 4
    raw = zlib.decompress(b"".join(idat))
    stride = w * bpp
    out = bytearray(h * stride)
    prev = bytearray(stride)
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
            elif f != 0:
                raise dv.Abort("%s: filter %d" % (path, f))
        out[y * stride:(y + 1) * stride] = line
        prev = line
    return dv.Image(w, h, bytes(out[0::bpp]), bytes(out[1::bpp]), bytes(out[2::bpp]))


def scaled(pic, sw, sh):
    """pic scaled nearest-neighbour onto a black sw x sh screen as large as
    fits, each screen pixel taking the picture pixel under its centre."""
    _, w, h, left, top = dv.fit(pic.w, pic.h, sw, sh)
    xs = [(2 * x + 1) * pic.w // (2 * w) for x in range(w)]
    planes = []
    for p in (pic.r, pic.g, pic.b):
        rows = []
        for y in range(sh):
            if top <= y < top + h:
                sy = (2 * (y - top) + 1) * pic.h // (2 * h)
                src = p[sy * pic.w:(sy + 1) * pic.w]
                rows.append(bytes(left) + bytes(src[i] for i in xs) + bytes(sw - left - w))
            else:
                rows.append(bytes(sw))
        planes.append(b"".join(rows))
    return dv.Image(sw, sh, *planes)


def differing(a, b):
    if (a.w, a.h) != (b.w, b.h):
        return a.w * a.h
    return sum(1 for i in range(a.w * a.h) if (a.r[i], a.g[i], a.b[i]) != (b.r[i], b.g[i], b.b[i]))


class Saver(dv.Driver):
    def __init__(self, opts):
        super().__init__(opts)
        self.pictures = opts.pictures
        self.own_title = self.title   # the program's title, from its header

    def files(self):
        try:
            return sorted(os.listdir(self.pictures))
        except FileNotFoundError:
            return []

    def window_title(self):
        return dv.run("xdotool", "getwindowname", str(self.win)).stdout.rstrip("\n")

    def wait_title(self, accept, what):
        end = time.time() + self.wait
        while True:
            t = self.window_title()
            if accept(t):
                return t
            if self.proc.poll() is not None:
                raise dv.Abort("the program ended with status %d waiting for %s" % (self.proc.returncode, what))
            if time.time() > end:
                raise dv.Abort("the title never showed %s (last: '%s')" % (what, t))
            time.sleep(0.05)

    def save_and_check(self, what, picture, count=1):
        """Presses F12 COUNT times at once; checks the title, the new files
        and that each decodes to PICTURE."""
        before = set(self.files())
        self.key(*["F12"] * count)
        shown_at = time.time()
        # Done once COUNT new pictures are there and no temporary file is.
        end = time.time() + self.wait
        while time.time() < end:
            new = sorted(set(self.files()) - before)
            if len([n for n in new if NAME.match(n)]) >= count and all(NAME.match(n) for n in new):
                break
            time.sleep(0.1)
        self.check(len(new) == count and all(NAME.match(n) for n in new),
                   "%s: F12 x%d gave %d new file(s) %s in %s (expected %d named carpet-YYYYMMDD-HHMMSS[-n].png)"
                   % (what, count, len(new), new, self.pictures, count))
        if new:
            last = max(new, key=lambda n: os.stat(os.path.join(self.pictures, n)).st_mtime_ns)
            said = self.wait_title(lambda t: t == "Saved " + last, "'Saved %s'" % last)
            self.check(True, "%s: the title says '%s'" % (what, said))
        for n in new:
            got = read_png(os.path.join(self.pictures, n))
            bad = differing(got, picture)
            if bad:
                self.save(got, "png-" + n)
            self.check(bad == 0, "%s: %s is %dx%d and differs from the picture in %d pixels (expected 0)"
                       % (what, n, got.w, got.h, bad))
        return shown_at

    def back_to_title(self, since):
        t = self.wait_title(lambda t: t == self.own_title, "the program's own title")
        took = time.time() - since
        self.check(2.5 <= took <= 5.5, "the title is the program's own again %.1f s after the save (expected about 3 to 4)" % took)
        return t

    def first(self):
        self.start_program()
        self.win = self.find_window()
        dv.run("xdotool", "windowactivate", "--sync", str(self.win), timeout=10)
        img = self.still(self.window_region(), lambda i: True if dv.centre_square(i) else "no square")
        self.save(img, "first")
        return img

    def close(self):
        if send_wm_delete(self.win) != 0:
            raise dv.Abort("could not send WM_DELETE_WINDOW")
        try:
            status = self.proc.wait(self.wait)
        except subprocess.TimeoutExpired:
            raise dv.Abort("the program did not end within %ds of WM_DELETE_WINDOW" % self.wait)
        self.check(status == 0, "WM_DELETE_WINDOW ends the program with status %d (expected 0)" % status)

    def after_reset(self):
        """The reset picture, and the window with it."""
        self.key("e")
        time.sleep(0.5)
        img = self.still(self.window_region(), lambda i: True if dv.centre_square(i) else "no square")
        self.save(img, "reset")
        return img

    def scenario(self):
        # One window manager for both runs.
        self.start_wm()
        if self.opts.blocked:
            return self.blocked()
        reference = self.reference() if self.opts.reference else None
        first = self.first()
        since = self.save_and_check("window", first)
        self.back_to_title(since)
        self.save_and_check("window, twice at once", first, count=2)

        self.key("F11")
        full = self.still(lambda shot: shot, lambda i: True if (i.w, i.h) != (self.width, self.height) and
                          differing(i, scaled(first, i.w, i.h)) == 0 else "not yet the picture scaled")
        self.save(full, "full")
        self.check(True, "F11: the %dx%d screen is the picture scaled, every pixel" % (full.w, full.h))
        self.save_and_check("full screen", first)
        self.key("F11")
        img = self.still(self.window_region())
        self.check(differing(img, first) == 0, "F11 again: the window shows the picture it had")

        reset = self.after_reset()
        if reference is not None:
            bad = differing(reference, reset)
            self.check(bad == 0, "the reset picture after F12 x4 is the one a run without F12 draws "
                       "(%d pixels differ)" % bad)
        before = dv.centre_square(reset)
        dv.xdotool("keydown", "Right")
        time.sleep(0.2)
        dv.xdotool("keyup", "Right")
        moved = self.still(self.window_region(), lambda i: True if dv.centre_square(i) else "no square")
        after = dv.centre_square(moved)
        # (Its right edge: a fast machine may take the left one past the
        # window's edge within the hold.)
        self.check(after.right < before.right and after.top == before.top,
                   "a held Right arrow after saving moves the figure left: %s, was %s" % (after, before))
        self.close()

    def reference(self):
        """A run without F12: its reset picture, the second it draws."""
        self.first()
        ref = self.after_reset()
        self.close()
        self.out.close()
        self.err.close()
        self.proc = self.win = None
        return ref

    def blocked(self):
        first = self.first()
        before = self.files()
        self.key("F12")
        said = self.wait_title(lambda t: t.startswith("Could not save: "), "'Could not save: ...'")
        self.check(True, "F12 where nothing can be written: the title says '%s'" % said)
        time.sleep(0.5)
        self.check(self.files() == before, "no file left in %s (%s)" % (self.pictures, self.files()))
        self.back_to_title(time.time() - 0.5)
        # Still running and drawing.
        reset = self.after_reset()
        self.check(dv.centre_square(reset) is not None and differing(reset, first) > 0,
                   "the program goes on: e draws the reset picture in new colours")
        self.close()


def main(argv):
    def more(p):
        p.add_argument("--pictures", required=True)
        p.add_argument("--reference", action="store_true")
        p.add_argument("--blocked", action="store_true")
    return Saver(dv.parse(argv, __doc__, "desktop_save", more)).main()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
