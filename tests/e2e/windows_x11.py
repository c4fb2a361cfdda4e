#!/usr/bin/env python3
"""X-side helpers for the Windows end-to-end test (the program runs under
wine on an Xvfb display). Standard library only; libX11 through ctypes.

    windows_x11.py close WINDOW-ID
        Ask the window to close the way a window manager's close button
        does: a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW.
        Debian 12's xdotool cannot send one. Exits 1 if the window does not
        take part in WM_DELETE_WINDOW.

    windows_x11.py shift AXIS BEFORE.rgb AFTER.rgb WIDTH HEIGHT
        Both files are raw 8-bit RGB screenshots of the same size. Finds how
        far the figure (every pixel that is not black) moved along AXIS (x or
        y) from BEFORE to AFTER and prints
            shift=S mismatched=M compared=N unmoved_mismatched=U
        S > 0 is right (x) or down (y). M counts the pixels whose
        black-or-not differs once AFTER is moved back by S, over the N
        pixels both pictures cover; U is the same count for S = 0.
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


def mask(path, width, height):
    data = open(path, "rb").read()
    if len(data) != width * height * 3:
        raise SystemExit("windows_x11.py: %s holds %d bytes, not %dx%d RGB"
                         % (path, len(data), width, height))
    return [[data[3 * (y * width + x)] | data[3 * (y * width + x) + 1]
             | data[3 * (y * width + x) + 2] != 0 for x in range(width)]
            for y in range(height)]


def transpose(m):
    return [list(col) for col in zip(*m)]


def shift(axis, before, after, width, height):
    a = mask(before, width, height)
    b = mask(after, width, height)
    if axis == "y":
        a, b = transpose(a), transpose(b)  # rows become columns
        width, height = height, width
    # Per column, how many figure pixels: a move along the axis moves this
    # profile, whatever the colours of the squares are.
    pa = [sum(a[y][x] for y in range(height)) for x in range(width)]
    pb = [sum(b[y][x] for y in range(height)) for x in range(width)]

    def profile_cost(s):
        xs = range(max(0, s), min(width, width + s))
        return sum(abs(pb[x] - pa[x - s]) for x in xs) / max(1, len(xs))

    best = min(range(-(width // 2), width // 2 + 1), key=profile_cost)

    def mismatched(s):
        xs = range(max(0, s), min(width, width + s))
        bad = sum(b[y][x] != a[y][x - s] for y in range(height) for x in xs)
        return bad, len(xs) * height

    bad, compared = mismatched(best)
    unmoved, _ = mismatched(0)
    print("shift=%d mismatched=%d compared=%d unmoved_mismatched=%d"
          % (best, bad, compared, unmoved))
    return 0


def main(argv):
    if len(argv) == 3 and argv[1] == "close":
        return close(int(argv[2], 0))
    if len(argv) == 7 and argv[1] == "shift" and argv[2] in ("x", "y"):
        return shift(argv[2], argv[3], argv[4], int(argv[5]), int(argv[6]))
    sys.stderr.write(__doc__)
    return 64


if __name__ == "__main__":
    sys.exit(main(sys.argv))
