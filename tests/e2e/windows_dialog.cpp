// Reads a message box the way a person sees it: waits for a top-level dialog
// with the given title, then prints the text of its message and the captions
// of its visible buttons. Built for Windows and run under wine beside the
// program that shows the box; it only reads, it never touches the box.
//
//   windows_dialog TITLE TIMEOUT-SECONDS
//
// Output, one line each, in the dialog's child order:
//   text=<text of a static control that has text>
//   button=<caption of a visible button>
// with backslash, carriage return and newline written as \\, \r and \n.
// Exits 0 when the dialog was found, 1 when none showed up in time, 64 on
// bad usage.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string Escaped(const char *s)
{
    std::string out;
    for (; *s != '\0'; ++s) {
        switch (*s) {
        case '\\': out += "\\\\"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        default: out += *s; break;
        }
    }
    return out;
}

BOOL CALLBACK PrintChild(HWND child, LPARAM)
{
    char cls[64] = "";
    GetClassNameA(child, cls, sizeof cls);
    int len = GetWindowTextLengthA(child);
    std::string text(static_cast<size_t>(len) + 1, '\0');
    GetWindowTextA(child, &text[0], len + 1);
    text.resize(std::strlen(text.c_str()));

    if (lstrcmpiA(cls, "Static") == 0 && !text.empty())
        std::printf("text=%s\n", Escaped(text.c_str()).c_str());
    else if (lstrcmpiA(cls, "Button") == 0 && IsWindowVisible(child))
        std::printf("button=%s\n", Escaped(text.c_str()).c_str());
    return TRUE;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TITLE TIMEOUT-SECONDS\n", argv[0]);
        return 64;
    }
    const char *title = argv[1];
    DWORD limit = static_cast<DWORD>(std::atoi(argv[2])) * 1000;
    DWORD start = GetTickCount();

    HWND box = NULL;
    // "#32770" is the window class of every dialog box, message boxes too.
    while ((box = FindWindowA("#32770", title)) == NULL || !IsWindowVisible(box)) {
        if (GetTickCount() - start > limit) {
            std::fprintf(stderr, "%s: no dialog titled \"%s\" within %s s\n", argv[0], title, argv[2]);
            return 1;
        }
        Sleep(100);
    }
    EnumChildWindows(box, PrintChild, 0);
    std::fflush(stdout);
    return 0;
}
