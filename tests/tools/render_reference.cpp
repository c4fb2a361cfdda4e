// Renders the picture a program shows first, off-screen, with the program's
// own video mode and start-up step (the view's start values and first
// picture, from the generator's default state), and saves it as a BMP.
// End-to-end tests compare the real programs' first pictures with this.
//
//   render_reference desktop|handheld OUT.bmp
//
// A build has the modes of the programs it builds. Runs under SDL's dummy
// video driver (set here unless the caller set one).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "SDL.h"
#include "Carpet.h"
#include "View.h"
#ifdef CARPET_REFERENCE_DESKTOP
#include "Desktop.h"
#endif
#ifdef CARPET_REFERENCE_HANDHELD
#include "Handheld.h"
#endif

namespace {

struct Program {
    const char *name;
    int w, h, bpp;
    void (*start)(view *);
};

const Program kPrograms[] = {
#ifdef CARPET_REFERENCE_DESKTOP
    {"desktop", DESK_WIDTH, DESK_HEIGHT, DESK_BPP, desk_Start},
#endif
#ifdef CARPET_REFERENCE_HANDHELD
    {"handheld", HH_WIDTH, HH_HEIGHT, HH_BPP, hh_Start},
#endif
};

}  // namespace

int main(int argc, char *argv[])
{
    const Program *program = nullptr;
    for (const Program &p : kPrograms)
        if (argc == 3 && std::strcmp(argv[1], p.name) == 0)
            program = &p;
    if (program == nullptr) {
        std::fprintf(stderr, "usage: %s PROGRAM OUT.bmp, PROGRAM one of:", argv[0]);
        for (const Program &p : kPrograms)
            std::fprintf(stderr, " %s", p.name);
        std::fputc('\n', stderr);
        return 64;
    }
#ifdef _WIN32
    if (std::getenv("SDL_VIDEODRIVER") == nullptr)
        _putenv("SDL_VIDEODRIVER=dummy");
#else
    setenv("SDL_VIDEODRIVER", "dummy", 0);
#endif
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    screen = SDL_SetVideoMode(program->w, program->h, program->bpp, 0);
    if (screen == NULL) {
        std::fprintf(stderr, "SDL_SetVideoMode: %s\n", SDL_GetError());
        SDL_Quit();
        return 2;
    }
    view v;
    program->start(&v);   // no present step: the picture stays in screen
    int rc = SDL_SaveBMP(screen, argv[2]) == 0 ? 0 : 3;
    SDL_Quit();
    return rc;
}
