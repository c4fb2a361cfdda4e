#!/usr/bin/env python3
"""X-side helpers for the programs under test on an X display (wine's
windows too). Standard library only; libX11 through ctypes.

    close(window_id, display=None)
        Asks the window to close the way a window manager's close button
        does: a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW
        (Debian 12's xdotool cannot send one). False when the window does
        not take part in WM_DELETE_WINDOW. DISPLAY defaults to $DISPLAY.
        Also a command: windows_x11.py close WINDOW-ID (exits 1 then).

    find_window(env, name_regex, timeout, proc=None), window_name(env, win),
    window_size(env, win), window_pid(env, win), focus(env, win), xdotool(env, ...)
        xdotool and xwininfo on the display ENV names.
"""
import ctypes
import ctypes.util
import subprocess
import sys
import time


def close(window_id, display=None):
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

    dpy = x11.XOpenDisplay(display.encode() if display else None)
    if not dpy:
        sys.stderr.write("windows_x11.py: cannot open display %s\n" % (display or "$DISPLAY"))
        return False
    protocols = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    delete = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)

    listed = ctypes.POINTER(ctypes.c_ulong)()
    n = ctypes.c_int(0)
    takes = False
    if x11.XGetWMProtocols(dpy, window_id, ctypes.byref(listed), ctypes.byref(n)):
        takes = any(listed[i] == delete for i in range(n.value))
        x11.XFree(listed)
    if not takes:
        sys.stderr.write("windows_x11.py: window 0x%x does not accept WM_DELETE_WINDOW\n" % window_id)
        x11.XCloseDisplay(dpy)
        return False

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
    return True


# --- xdotool and xwininfo ------------------------------------------------------------

def xdotool(env, *args, timeout=30):
    """xdotool ARGS on ENV's display: (status, standard output)."""
    try:
        out = subprocess.run(["xdotool", *map(str, args)], env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return 124, ""
    return out.returncode, out.stdout


def visible_windows(env, name_regex):
    """The ids of the visible windows whose name matches NAME_REGEX."""
    _, out = xdotool(env, "search", "--onlyvisible", "--name", name_regex)
    return [int(w) for w in out.split()]


def find_window(env, name_regex, timeout, proc=None):
    """The first visible window named to match NAME_REGEX, waited for up
    to TIMEOUT seconds; None when none came, or PROC (a Popen) ended first."""
    end = time.monotonic() + timeout
    while True:
        found = visible_windows(env, name_regex)
        if found:
            return found[0]
        if (proc is not None and proc.poll() is not None) or time.monotonic() > end:
            return None
        time.sleep(0.2)


def window_name(env, win):
    return xdotool(env, "getwindowname", win)[1].rstrip("\n")


def window_pid(env, win):
    status, out = xdotool(env, "getwindowpid", win)
    return int(out) if status == 0 and out.strip().isdigit() else None


def window_size(env, win):
    """(width, height) as xwininfo reads it; None when it cannot."""
    out = subprocess.run(["xwininfo", "-id", str(win)], env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True, timeout=30).stdout
    size = {}
    for line in out.splitlines():
        key, _, value = line.strip().partition(":")
        if key in ("Width", "Height"):
            size[key] = int(value)
    return (size["Width"], size["Height"]) if len(size) == 2 else None


def focus(env, win):
    xdotool(env, "windowfocus", "--sync", win, timeout=10)


def main(argv):
    if len(argv) == 3 and argv[1] == "close":
        return 0 if close(int(argv[2], 0)) else 1
    sys.stderr.write("usage: windows_x11.py close WINDOW-ID\n")
    return 64


if __name__ == "__main__":
    sys.exit(main(sys.argv))
