// Prints the error text SDL_Init(SDL_INIT_VIDEO) fails with in the caller's
// environment (e.g. SDL_VIDEODRIVER naming no driver), so a test can expect
// exactly the text a program reports for the same failure.
// Exits 0 after printing it, 1 if SDL_Init succeeded instead.
#include <cstdio>

#include "SDL.h"

int main(int, char *[])
{
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        std::printf("%s\n", SDL_GetError());
        return 0;
    }
    SDL_Quit();
    std::fprintf(stderr, "SDL_Init succeeded\n");
    return 1;
}
