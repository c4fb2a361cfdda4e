#!/usr/bin/python3
"""The GP2X program's first picture as a PNG, read from its /dev/fb0.

    scripts/gp2x-screenshot.py [PROGRAM] [OUT.png]       # as root
    scripts/gp2x-screenshot.py --fb0 FILE [OUT.png]

The first form runs PROGRAM (default build/gp2x/src/carpet_handheld; the
zip's carpet/carpet.gpe works the same) on the emulated GP2X the GP2X
stage uses: qemu-arm -cpu ti925t -r 2.4.25 (an ARMv4T core reporting Linux
2.4.25) in a private mount namespace whose /dev/fb0 is a regular file of
153,600 bytes and /dev/GPIO a FIFO with no button held
(tests/stages/stagelib.py's DeviceDir). Once the program sleeps after its
first picture, the file holds the screen: it is converted and the program
killed. The second form only converts a framebuffer already read, for
example `cat /dev/fb0 >FILE` on a GP2X, or the fb0 of docs/gp2x.md's
hand-driven run.

The screen is 320 x 240 pixels of little-endian RGB565; each channel is
widened to 8 bits by repeating its top bits (31 -> 255, 63 -> 255), so
the PNG is the screen pixel for pixel. OUT defaults to
docs/screenshot-gp2x.png. Standard library only, besides the stage's
helpers (which need pytest, as the stages do).
"""
import argparse
import re
import struct
import sys
import tempfile
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
W, H = 320, 240
FB_SIZE = W * H * 2


def rgb565_to_rgb(fb):
    """Rows of 8-bit RGB from 320 x 240 little-endian RGB565."""
    rows = []
    for y in range(H):
        row = bytearray()
        for (v,) in struct.iter_unpack("<H", fb[y * W * 2:(y + 1) * W * 2]):
            r, g, b = v >> 11, (v >> 5) & 63, v & 31
            row += bytes(((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)))
        rows.append(bytes(row))
    return rows


def png(rows, width, height):
    """An 8-bit RGB PNG of ROWS, with no date or other varying chunk, so the
    same screen always gives the same file."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def first_screen(program):
    """PROGRAM's /dev/fb0 after its first picture, on the emulated GP2X."""
    sys.path.insert(0, str(ROOT / "tests" / "stages"))
    import stagelib
    slept = re.compile(r"^\d+ (clock_)?nanosleep\(", re.M)
    with tempfile.TemporaryDirectory(prefix="gp2x-screenshot.") as work:
        device = stagelib.open_device_dir(Path(work) / "device")
        run = None
        try:
            run = stagelib.start_qemu_arm(work, program, cpu="ti925t", kernel="2.4.25", strace=True,
                                          prefix=device.prefix(menu=True), name="carpet")
            run.wait_in_log(slept.pattern)
            return device.screen()
        finally:
            if run is not None:
                run.kill()
            device.close()


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("program", nargs="?", default=str(ROOT / "build/gp2x/src/carpet_handheld"),
                    help="the GP2X program (default: build/gp2x/src/carpet_handheld)")
    ap.add_argument("out", nargs="?", default=str(ROOT / "docs/screenshot-gp2x.png"),
                    help="the PNG to write (default: docs/screenshot-gp2x.png)")
    ap.add_argument("--fb0", metavar="FILE", help="convert this framebuffer instead of running a program")
    a = ap.parse_args()
    if a.fb0:
        # With --fb0 the one positional argument is the output.
        out = a.program if a.out == ap.get_default("out") and a.program != ap.get_default("program") else a.out
        fb = Path(a.fb0).read_bytes()
    else:
        out = a.out
        if not Path(a.program).is_file():
            sys.exit("gp2x-screenshot: no program %s (build the gp2x preset, see docs/building.md)" % a.program)
        try:
            fb = first_screen(a.program)
        except BaseException as e:  # the stage helpers fail through pytest's exceptions
            if isinstance(e, KeyboardInterrupt):
                raise
            sys.exit("gp2x-screenshot: %s" % e)
    if len(fb) != FB_SIZE:
        sys.exit("gp2x-screenshot: the framebuffer has %d bytes, not %d (320 x 240 RGB565)" % (len(fb), FB_SIZE))
    Path(out).write_bytes(png(rgb565_to_rgb(fb), W, H))
    colours = len({fb[i:i + 2] for i in range(0, FB_SIZE, 2)})
    print("%s: 320x240, %d colours" % (out, colours))


if __name__ == "__main__":
    main()
