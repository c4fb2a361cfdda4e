// Draws PICTURES carpets (default 1) of side SIDE, centred, on a WIDTH x
// HEIGHT x BPP surface of SDL's dummy video driver, then exits. A small
// program for valgrind's tools: massif (peak heap of one picture) and
// callgrind (where a picture's instructions go). With --floor it does
// instead what no renderer of that picture can avoid: 3 * (1 + 8 * COUNT)
// draws of rand() and one clear of the surface. Each picture is presented
// the way the programs' steps do: a flip, then the 1 ms pause.
//
//   carpet_draw_once [--floor] WIDTH HEIGHT BPP SIDE COUNT [PICTURES]
//   carpet_draw_once --square-bytes     (prints the size of one list entry)
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "SDL.h"
#include "Carpet.h"

static void FlipAndPause(void)
{
    SDL_Flip(screen);
    SDL_Delay(1);
}

int main(int argc, char *argv[])
{
    if (argc == 2 && std::strcmp(argv[1], "--square-bytes") == 0) {
        std::printf("%u\n", (unsigned)sizeof(square));
        return 0;
    }
    bool floor_only = argc > 1 && std::strcmp(argv[1], "--floor") == 0;
    if (floor_only) {
        --argc;
        ++argv;
    }
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr, "usage: carpet_draw_once [--floor] WIDTH HEIGHT BPP SIDE COUNT [PICTURES]\n");
        return 64;
    }
    int w = std::atoi(argv[1]), h = std::atoi(argv[2]), bpp = std::atoi(argv[3]);
    int side = std::atoi(argv[4]), count = std::atoi(argv[5]);
    int pictures = argc == 7 ? std::atoi(argv[6]) : 1;
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    screen = SDL_SetVideoMode(w, h, bpp, SDL_SWSURFACE);
    if (screen == NULL) {
        std::fprintf(stderr, "SDL_SetVideoMode: %s\n", SDL_GetError());
        SDL_Quit();
        return 2;
    }
    carpet_present = FlipAndPause;
    volatile int sink = 0;
    for (int i = 0; i < pictures; ++i) {
        if (!floor_only) {
            DrawSierpinskiCarpet(NP(w / 2, h / 2), side, count);
            continue;
        }
        for (long long n = 0; n < 3 * (1 + 8LL * count); ++n)
            sink = std::rand();
        SDL_FillRect(screen, NULL, SDL_MapRGB(screen->format, 0, 0, 0));
    }
    (void)sink;
    SDL_Quit();
    return 0;
}
