// What the fuzz programs share: SDL on its dummy video driver, surfaces of the
// sizes and formats an input asks for, a count of the pictures presented, and
// the report of a finding.
#ifndef CARPET_FUZZ_SUPPORT_H
#define CARPET_FUZZ_SUPPORT_H

#include "SDL.h"

// Pictures presented since the program started: FuzzStartSdl installs a
// present step that only counts them (a program's step would flip and sleep
// 1 ms, capping the fuzzing at a few hundred inputs a second), so the
// difference over a call is the number of pictures it drew.
extern long fuzz_pictures;

// Reports a finding unless `want` pictures were presented since
// fuzz_pictures read `pictures_before`; `what` names what drew them.
void ExpectPictures(long pictures_before, long want, const char *what);

// SDL with the dummy video driver and a small video mode, and the counting
// present step; once per process.
void FuzzStartSdl();

// A software surface of w x h pixels in one of the formats below (any index;
// it wraps): 16 bpp 5-6-5 or 5-5-5, 32 bpp 8-8-8 or 8-8-8-8 with alpha in the
// top byte and blue and red swapped.
SDL_Surface *FuzzSurface(int w, int h, unsigned format);
// The number of formats FuzzSurface knows; those of index 0 and 1 are 16 bpp.
const unsigned kFuzzFormats = 4;

// Discards every queued event.
void FuzzDrainEvents();

// Reports a finding on standard error and aborts, so that libFuzzer saves the
// input (and a replay of it fails).
[[noreturn]] void FuzzFail(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

#endif
