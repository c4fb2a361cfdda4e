// Renders the picture a program shows first, off-screen, with the project's
// own renderer and a generator in its default state, and saves it as a BMP.
// End-to-end tests compare the real programs' first pictures with this.
//
//   render_reference WIDTH HEIGHT BPP SIDE COUNT OUT.bmp
//
// Runs under SDL's dummy video driver (set here unless the caller set one).
#include <cstdio>
#include <cstdlib>

#include "SDL.h"
#include "Carpet.h"

int main(int argc, char *argv[])
{
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT BPP SIDE COUNT OUT.bmp\n", argv[0]);
        return 64;
    }
    int w = std::atoi(argv[1]), h = std::atoi(argv[2]), bpp = std::atoi(argv[3]);
    int side = std::atoi(argv[4]), count = std::atoi(argv[5]);
#ifdef _WIN32
    _putenv("SDL_VIDEODRIVER=dummy");
#else
    setenv("SDL_VIDEODRIVER", "dummy", 0);
#endif
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    screen = SDL_SetVideoMode(w, h, bpp, 0);
    if (screen == NULL) {
        std::fprintf(stderr, "SDL_SetVideoMode: %s\n", SDL_GetError());
        SDL_Quit();
        return 2;
    }
    DrawSierpinskiCarpet(NP(w / 2, h / 2), side, count);
    int rc = SDL_SaveBMP(screen, argv[6]) == 0 ? 0 : 3;
    SDL_Quit();
    return rc;
}
