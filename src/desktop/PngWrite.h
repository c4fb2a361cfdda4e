/* A surface as a PNG file, through the PNG module (Png.h), one row at a
 * time. */
#ifndef CARPET_PNG_WRITE_H
#define CARPET_PNG_WRITE_H

#include <stdio.h>

#include "SDL.h"

/* Writes picture's pixels to f as an 8-bit RGB PNG, exactly as they are,
 * with the view chunk (Png.h's PNG_VIEW_KEY) holding view when it is not
 * NULL. False when memory ran out or a write failed (errno says why); f is
 * left open either way. */
bool PngWrite(FILE *f, SDL_Surface *picture, const char *view);

#endif
