// Draws PICTURES carpets (default 1) of side SIDE, centred, on a WIDTH x
// HEIGHT x BPP surface of SDL's dummy video driver, then exits. A small
// program for valgrind's tools: massif (peak heap of one picture) and
// callgrind (where a picture's instructions go). With --floor it does
// instead what no renderer of that picture can avoid: 3 * (1 + 8 * COUNT)
// draws of rand() and one clear of the surface. Each picture is presented
// the way the programs' steps do: a flip, then the 1 ms pause. With
// --explore DEPTH it draws explore pictures instead: the same view zoomed in
// 3^DEPTH about a point on the left edge of the first square.
//
//   carpet_draw_once [--floor | --explore DEPTH] WIDTH HEIGHT BPP SIDE COUNT [PICTURES]
//   carpet_draw_once --square-bytes     (prints the size of one list entry)
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "SDL.h"
#include "Carpet.h"
#include "Explore.h"
#include "ExploreDraw.h"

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
    int depth = -1;
    if (!floor_only && argc > 2 && std::strcmp(argv[1], "--explore") == 0) {
        depth = std::atoi(argv[2]);
        argc -= 2;
        argv += 2;
    }
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr, "usage: carpet_draw_once [--floor | --explore DEPTH] WIDTH HEIGHT BPP SIDE COUNT [PICTURES]\n");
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
    explore e;
    if (depth >= 0) {
        if (!ExploreFromView(&e, NP(w / 2, h / 2), side / 3, w, h)) {
            std::fprintf(stderr, "no explore view of side %d\n", side);
            SDL_Quit();
            return 64;
        }
        // x = 1/3 of the outer square (side 3 * SIDE), y = 1/4, in pixel
        // coordinates: the place less a half.
        double outer = 3.0 * (side / 3 * 3), left = w / 2 + 0.5 - outer / 2, top = h / 2 + 0.5 - outer / 2;
        ExploreZoomUnits(&e, left + outer / 3 - 0.5, top + outer / 4 - 0.5,
                         (Sint32)std::floor(EXPLORE_UNITS_PER_DOUBLING * depth * std::log(3.0) / std::log(2.0) + 0.5));
    }
    volatile int sink = 0;
    for (int i = 0; i < pictures; ++i) {
        if (depth >= 0) {
            explore_target t = ExploreSurfaceTarget(screen);
            ExploreDraw(&e, &t, count, NULL);
            if (carpet_present != NULL)
                carpet_present();
            continue;
        }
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
