// Preloaded into a program (LD_PRELOAD) to watch its SDL calls from outside.
//
// SDL_Flip: on the first flip the surface is saved as a BMP to the file
// $SPY_FIRST_FLIP (written beside it, then renamed, so a waiting test sees
// it whole), then the real SDL_Flip runs.
// SDL_SetVideoMode: when $SPY_REFUSE_VIDEO_MODE is set it fails with that
// text as SDL's error; otherwise the real one runs.
// SDL_Quit: appends the line "SDL_Quit" to the file $SPY_QUIT_LOG, then the
// real SDL_Quit runs.
// SDL_PollEvent: the real one, with SIGTERM and SIGINT held back while it
// runs. SDL 1.2 turns those signals into a quit event from inside its signal
// handler, which locks the event queue; a signal that lands while the main
// thread already holds that lock in SDL_PollEvent deadlocks the program
// (seen here about once in 50 SIGTERMs). Held back, the signal arrives just
// after SDL_PollEvent returns and still becomes SDL's quit event.
#include <dlfcn.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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

extern "C" int SDL_PollEvent(SDL_Event *event)
{
    static int (*real)(SDL_Event *) = Real<int (*)(SDL_Event *)>("SDL_PollEvent");
    sigset_t hold, old;
    sigemptyset(&hold);
    sigaddset(&hold, SIGTERM);
    sigaddset(&hold, SIGINT);
    sigprocmask(SIG_BLOCK, &hold, &old);
    const int got = real(event);
    sigprocmask(SIG_SETMASK, &old, nullptr);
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
    static void (*real)(void) = Real<void (*)(void)>("SDL_Quit");
    real();
}
