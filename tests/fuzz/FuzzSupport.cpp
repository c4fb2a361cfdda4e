/*
 * Starts SDL once per process on the dummy driver, swaps carpet_present for a counter so a caller
 * can compare fuzz_pictures before and after a call, builds surfaces from a fixed format table,
 * empties the event queue and aborts on a finding. ExpectPictures sees pictures only after
 * FuzzStartSdl has installed the counter.
 */
#include "FuzzSupport.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "Carpet.h"

long fuzz_pictures = 0;

static void CountPicture(void)
{
    ++fuzz_pictures;
}

void ExpectPictures(long pictures_before, long want, const char *what)
{
    // Only the difference counts: with pictures_before 10, fuzz_pictures 12 and want 2, nothing is
    // reported.
    if (fuzz_pictures - pictures_before != want)
        FuzzFail("%s drew %ld pictures, want %ld", what, fuzz_pictures - pictures_before, want);
}

void FuzzStartSdl()
{
    static bool started = false;
    if (started)
        return;
    // Overwrite flag 0 keeps a driver already set in the environment.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    if (SDL_Init(SDL_INIT_VIDEO) < 0)
        FuzzFail("SDL_Init: %s", SDL_GetError());
    // Not drawn into: SDL's video device, for the surfaces' formats.
    if (SDL_SetVideoMode(8, 8, 32, SDL_SWSURFACE) == NULL)
        FuzzFail("SDL_SetVideoMode: %s", SDL_GetError());
    FuzzDrainEvents();
    carpet_present = CountPicture;
    started = true;
}

SDL_Surface *FuzzSurface(int w, int h, unsigned format)
{
    static const struct {
        int bpp;
        Uint32 r, g, b, a;
    } kFormats[kFuzzFormats] = {
        {16, 0xF800, 0x07E0, 0x001F, 0},
        {16, 0x7C00, 0x03E0, 0x001F, 0},
        {32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0},
        {32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000},
    };
    // The index wraps: format 6 gives entry 2, 32 bpp without alpha.
    const auto &f = kFormats[format % kFuzzFormats];
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, f.bpp, f.r, f.g, f.b, f.a);
    if (s == NULL)
        FuzzFail("SDL_CreateRGBSurface(%d, %d, %d): %s", w, h, f.bpp, SDL_GetError());
    return s;
}

void FuzzDrainEvents()
{
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
}

void FuzzFail(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::fputs("fuzz finding: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    // va_end runs before abort, which does not return.
    va_end(args);
    std::abort();
}
