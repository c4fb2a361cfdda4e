// Asks an X window to close the way a window manager's close button does:
// a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW. Debian 12's
// xdotool cannot send one, and without a window manager nothing else does.
//
//   x_close_window WINDOW-ID
//
// Exits 0 once the message is sent, 1 if the window does not take part in
// WM_DELETE_WINDOW or the display cannot be opened, 64 on bad usage.
#include <cstdio>
#include <cstdlib>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s WINDOW-ID\n", argv[0]);
        return 64;
    }
    char *end = nullptr;
    unsigned long id = std::strtoul(argv[1], &end, 0);
    if (end == argv[1] || *end != '\0') {
        std::fprintf(stderr, "%s: not a window id: %s\n", argv[0], argv[1]);
        return 64;
    }
    Display *dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) {
        std::fprintf(stderr, "%s: cannot open display\n", argv[0]);
        return 1;
    }
    Window win = static_cast<Window>(id);
    Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
    Atom del = XInternAtom(dpy, "WM_DELETE_WINDOW", False);

    // Only a window that asked for WM_DELETE_WINDOW handles it; anything
    // else would ignore the message and the caller would wait in vain.
    Atom *list = nullptr;
    int n = 0;
    bool takes = false;
    if (XGetWMProtocols(dpy, win, &list, &n)) {
        for (int i = 0; i < n; ++i)
            takes = takes || list[i] == del;
        XFree(list);
    }
    if (!takes) {
        std::fprintf(stderr, "%s: window 0x%lx does not accept WM_DELETE_WINDOW\n", argv[0], id);
        XCloseDisplay(dpy);
        return 1;
    }

    XEvent ev = {};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = win;
    ev.xclient.message_type = protocols;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(del);
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, win, False, NoEventMask, &ev);
    XSync(dpy, False);
    XCloseDisplay(dpy);
    return 0;
}
