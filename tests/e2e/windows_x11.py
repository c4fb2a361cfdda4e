#!/usr/bin/env python3
"""X-side helpers for the Windows end-to-end test (the program runs under
wine on an Xvfb display). Standard library only; libX11 through ctypes.

    windows_x11.py close WINDOW-ID
        Ask the window to close the way a window manager's close button
        does: a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW.
        Debian 12's xdotool cannot send one. Exits 1 if the window does not
        take part in WM_DELETE_WINDOW.

    windows_x11.py moved BEFORE.rgb AFTER.rgb WIDTH HEIGHT
        Both files are raw 8-bit RGB screenshots of a carpet. Finds how far
        the carpet moved from BEFORE to AFTER, by where its largest square
        went (colours change with every picture, the shape does not), and
        prints
            dx=X dy=Y side_before=S side_after=T mismatched=M compared=N
            unmoved_mismatched=U
        on one line. X > 0 is right, Y > 0 down; S and T are the sides of
        the largest square. M counts the pixels whose black-or-not differs
        between AFTER and BEFORE moved by (X, Y), over the N pixels both
        cover; U is the same count without the move.
"""
import ctypes
import ctypes.util
import sys


def close(window_id):
    x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XGetWMProtocols.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                    ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                    ctypes.POINTER(ctypes.c_int)]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                               ctypes.c_long, ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    dpy = x11.XOpenDisplay(None)
    if not dpy:
        sys.stderr.write("windows_x11.py: cannot open display\n")
        return 1
    protocols = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    delete = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)

    listed = ctypes.POINTER(ctypes.c_ulong)()
    n = ctypes.c_int(0)
    takes = False
    if x11.XGetWMProtocols(dpy, window_id, ctypes.byref(listed), ctypes.byref(n)):
        takes = any(listed[i] == delete for i in range(n.value))
        x11.XFree(listed)
    if not takes:
        sys.stderr.write("windows_x11.py: window 0x%x does not accept WM_DELETE_WINDOW\n"
                         % window_id)
        x11.XCloseDisplay(dpy)
        return 1

    # XClientMessageEvent on LP64: type, serial, send_event, display, window,
    # message_type, format, then five longs of data.
    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class XEvent(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    ev = XEvent()
    ev.xclient.type = 33  # ClientMessage
    ev.xclient.window = window_id
    ev.xclient.message_type = protocols
    ev.xclient.format = 32
    ev.xclient.data[0] = delete
    ev.xclient.data[1] = 0  # CurrentTime
    x11.XSendEvent(dpy, window_id, 0, 0, ctypes.byref(ev))
    x11.XSync(dpy, 0)
    x11.XCloseDisplay(dpy)
    return 0


def pixels(path, width, height):
    data = open(path, "rb").read()
    if len(data) != width * height * 3:
        raise SystemExit("windows_x11.py: %s holds %d bytes, not %dx%d RGB"
                         % (path, len(data), width, height))
    return [[data[3 * (y * width + x):3 * (y * width + x) + 3] for x in range(width)]
            for y in range(height)]


BLACK = b"\0\0\0"


def largest_square(pic):
    """Top-left corner and side of the largest one-colour square, found as
    the longest run of one colour along a row, at its topmost row. In a
    carpet that is the first square: no other square is as large and black
    gaps keep squares apart."""
    best = (0, 0, 0)  # side, -y, -x
    for y, row in enumerate(pic):
        x = 0
        while x < len(row):
            end = x + 1
            while end < len(row) and row[end] == row[x]:
                end += 1
            if row[x] != BLACK and (end - x, -y, -x) > best:
                best = (end - x, -y, -x)
            x = end
    side, y, x = best
    return -x, -y, side


def moved(before, after, width, height):
    a = pixels(before, width, height)
    b = pixels(after, width, height)
    ax, ay, aside = largest_square(a)
    bx, by, bside = largest_square(b)
    dx, dy = bx - ax, by - ay

    def mismatched(dx, dy):
        bad = compared = 0
        for y in range(max(0, dy), min(height, height + dy)):
            ra, rb = a[y - dy], b[y]
            for x in range(max(0, dx), min(width, width + dx)):
                compared += 1
                bad += (ra[x - dx] == BLACK) != (rb[x] == BLACK)
        return bad, compared

    bad, compared = mismatched(dx, dy)
    unmoved, _ = mismatched(0, 0)
    print("dx=%d dy=%d side_before=%d side_after=%d mismatched=%d compared=%d "
          "unmoved_mismatched=%d" % (dx, dy, aside, bside, bad, compared, unmoved))
    return 0


def main(argv):
    if len(argv) == 3 and argv[1] == "close":
        return close(int(argv[2], 0))
    if len(argv) == 6 and argv[1] == "moved":
        return moved(argv[2], argv[3], int(argv[4]), int(argv[5]))
    sys.stderr.write(__doc__)
    return 64


if __name__ == "__main__":
    sys.exit(main(sys.argv))
