// Preloaded into a program (LD_PRELOAD) to watch its SDL calls from outside.
//
// SDL_Flip: on the first flip the surface is saved as a BMP to the file
// $SPY_FIRST_FLIP (written beside it, then renamed, so a waiting test sees
// it whole), then the real SDL_Flip runs.
// SDL_SetVideoMode: when $SPY_REFUSE_VIDEO_MODE is set it fails with that
// text as SDL's error; otherwise the real one runs.
// SDL_Quit: appends the line "SDL_Quit" to the file $SPY_QUIT_LOG, writes
// the number of frames begun (see below) to the file $SPY_FRAME_LOG, then
// the real SDL_Quit runs.
// SDL_PollEvent: the real one, after pushing the events $SPY_EVENTS
// schedules for the current frame, so a test can hold and press inputs with
// no keyboard or joystick. Frames are counted by drains: frame N begins
// with the first SDL_PollEvent after N calls have reported an empty queue.
// $SPY_EVENTS is a list of FRAME:WHAT items separated by spaces, in any
// order; WHAT is one of
//   keydown:SYM keyup:SYM        a key event with that SDLKey value
//   buttondown:B buttonup:B      a button event of joystick 0
//   quit                         SDL_QUIT
//   hwm                          appends "FRAME KIB" to $SPY_HWM_LOG: the
//                                process's peak resident size so far
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "SDL.h"

namespace {
template <typename F>
F Real(const char *name)
{
    F f = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
    if (f == nullptr) {
        std::fprintf(stderr, "sdl_spy: no %s\n", name);
        std::abort();
    }
    return f;
}
}  // namespace

extern "C" int SDL_Flip(SDL_Surface *surface)
{
    static bool saved = false;
    const char *path = std::getenv("SPY_FIRST_FLIP");
    if (!saved && path != nullptr) {
        saved = true;
        const std::string part = std::string(path) + ".part";
        if (SDL_SaveBMP(surface, part.c_str()) != 0 || std::rename(part.c_str(), path) != 0) {
            std::fprintf(stderr, "sdl_spy: cannot save %s\n", path);
            std::abort();
        }
    }
    static int (*real)(SDL_Surface *) = Real<int (*)(SDL_Surface *)>("SDL_Flip");
    return real(surface);
}

extern "C" SDL_Surface *SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags)
{
    if (const char *error = std::getenv("SPY_REFUSE_VIDEO_MODE")) {
        SDL_SetError("%s", error);
        return nullptr;
    }
    static SDL_Surface *(*real)(int, int, int, Uint32) =
        Real<SDL_Surface *(*)(int, int, int, Uint32)>("SDL_SetVideoMode");
    return real(width, height, bpp, flags);
}

namespace {
struct Scheduled {
    unsigned long frame;
    std::string what;
    int code;
};

[[noreturn]] void BadSchedule(const std::string &item)
{
    std::fprintf(stderr, "sdl_spy: bad SPY_EVENTS item '%s'\n", item.c_str());
    std::abort();
}

// $SPY_EVENTS in frame order (items of one frame keep their order).
std::vector<Scheduled> ParseSchedule()
{
    std::vector<Scheduled> list;
    const char *text = std::getenv("SPY_EVENTS");
    std::istringstream in(text != nullptr ? text : "");
    std::string item;
    while (in >> item) {
        Scheduled s{0, "", 0};
        const std::size_t colon = item.find(':');
        if (colon == std::string::npos || colon == 0)
            BadSchedule(item);
        char *end = nullptr;
        s.frame = std::strtoul(item.c_str(), &end, 10);
        if (end != item.c_str() + colon)
            BadSchedule(item);
        s.what = item.substr(colon + 1);
        const std::size_t colon2 = s.what.find(':');
        if (colon2 != std::string::npos) {
            s.code = std::atoi(s.what.c_str() + colon2 + 1);
            s.what.resize(colon2);
        }
        if (s.what != "keydown" && s.what != "keyup" && s.what != "buttondown" &&
            s.what != "buttonup" && s.what != "quit" && s.what != "hwm")
            BadSchedule(item);
        list.push_back(s);
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const Scheduled &a, const Scheduled &b) { return a.frame < b.frame; });
    return list;
}

// The VmHWM line of /proc/self/status, in KiB.
long PeakResidentKiB()
{
    long kib = -1;
    if (std::FILE *f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f) != nullptr)
            if (std::sscanf(line, "VmHWM: %ld", &kib) == 1)
                break;
        std::fclose(f);
    }
    return kib;
}

void Deliver(const Scheduled &s)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    if (s.what == "keydown" || s.what == "keyup") {
        e.type = s.what == "keydown" ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = s.what == "keydown" ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = static_cast<SDLKey>(s.code);
    } else if (s.what == "buttondown" || s.what == "buttonup") {
        e.type = s.what == "buttondown" ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
        e.jbutton.state = s.what == "buttondown" ? SDL_PRESSED : SDL_RELEASED;
        e.jbutton.button = static_cast<Uint8>(s.code);
    } else if (s.what == "quit") {
        e.type = SDL_QUIT;
    } else {
        const char *path = std::getenv("SPY_HWM_LOG");
        std::FILE *f = path != nullptr ? std::fopen(path, "a") : nullptr;
        if (f == nullptr) {
            std::fprintf(stderr, "sdl_spy: cannot append to SPY_HWM_LOG\n");
            std::abort();
        }
        std::fprintf(f, "%lu %ld\n", s.frame, PeakResidentKiB());
        std::fclose(f);
        return;
    }
    if (SDL_PushEvent(&e) != 0) {
        std::fprintf(stderr, "sdl_spy: the event queue is full\n");
        std::abort();
    }
}

unsigned long framesEnded = 0;   // drains that have found the queue empty
bool inDrain = false;
}  // namespace

extern "C" int SDL_PollEvent(SDL_Event *event)
{
    static int (*real)(SDL_Event *) = Real<int (*)(SDL_Event *)>("SDL_PollEvent");
    static const std::vector<Scheduled> schedule = ParseSchedule();
    static std::size_t next = 0;

    if (!inDrain) {
        inDrain = true;
        for (; next < schedule.size() && schedule[next].frame <= framesEnded; ++next)
            Deliver(schedule[next]);
    }
    const int got = real(event);
    if (!got) {
        inDrain = false;
        ++framesEnded;
    }
    return got;
}

extern "C" void SDL_Quit(void)
{
    if (const char *path = std::getenv("SPY_QUIT_LOG")) {
        if (std::FILE *f = std::fopen(path, "a")) {
            std::fputs("SDL_Quit\n", f);
            std::fclose(f);
        }
    }
    if (const char *path = std::getenv("SPY_FRAME_LOG")) {
        if (std::FILE *f = std::fopen(path, "w")) {
            std::fprintf(f, "%lu\n", framesEnded + (inDrain ? 1 : 0));
            std::fclose(f);
        }
    }
    static void (*real)(void) = Real<void (*)(void)>("SDL_Quit");
    real();
}
