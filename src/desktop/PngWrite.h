/* A surface as a PNG file, through stb_image_write (Debian's libstb-dev,
 * header-only, so every build compiles the same encoder). */
#ifndef CARPET_PNG_WRITE_H
#define CARPET_PNG_WRITE_H

#include <stdio.h>

#include "SDL.h"

/* Writes picture's pixels to f as an 8-bit RGB PNG, exactly as they are.
 * False when memory ran out or a write failed (errno says why); f is left
 * open either way. */
bool PngWrite(FILE *f, SDL_Surface *picture);

#endif
