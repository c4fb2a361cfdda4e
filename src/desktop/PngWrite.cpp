/*
 * Converts an SDL surface of 1 to 4 bytes per pixel into 8-bit RGB rows and hands them, one row at
 * a time, to the PNG output stream. A single buffer of w*3 bytes is reused for every row. Each
 * pixel is read by its byte size, then either looked up through the palette or split by the
 * format's masks. The surface is locked only around the pixel loop. Each failure after the stream
 * opens aborts it, frees the buffer and restores the errno that caused it.
 */
#include "PngWrite.h"

#include <errno.h>
#include <stdlib.h>

#include "Png.h"

/* The surface's channel at its mask, widened to 8 bits. */
static Uint8 Channel(Uint32 pixel, Uint32 mask, Uint8 shift, Uint8 loss)
{
    // Keeps the masked bits and shifts them up by the lost precision: a 5-bit red of 31 (mask
    // 0xF800, shift 11, loss 3) becomes 31 << 3 = 248.
    return (Uint8)(((pixel & mask) >> shift) << loss);
}

/* A 24-bit pixel, in the byte order SDL keeps them. */
static Uint32 Bytes3(const Uint8 *b)
{
#if SDL_BYTEORDER == SDL_BIG_ENDIAN
    return (Uint32)b[0] << 16 | (Uint32)b[1] << 8 | b[2];
#else
    return (Uint32)b[2] << 16 | (Uint32)b[1] << 8 | b[0];
#endif
}

bool PngWrite(FILE *f, SDL_Surface *picture, const char *view)
{
    const SDL_PixelFormat *fmt = picture->format;
    int w = picture->w, h = picture->h, x, y, error = 0;
    Uint8 *rgb = (Uint8 *)malloc((size_t)w * 3);
    png_out *png;

    if (rgb == NULL) {
        errno = ENOMEM;
        return false;
    }
    png = PngOutOpen(f, w, h, view != NULL ? PNG_VIEW_KEY : NULL, view);
    if (png == NULL) {
        // free may change errno, so the open's reason is saved and put back.
        error = errno;
        free(rgb);
        errno = error;
        return false;
    }
    if (SDL_MUSTLOCK(picture) && SDL_LockSurface(picture) < 0) {
        PngOutAbort(png);
        free(rgb);
        errno = EIO;
        return false;
    }
    // Stops at the first row the stream refuses, keeping that row's errno.
    for (y = 0; y < h && error == 0; ++y) {
        const Uint8 *row = (const Uint8 *)picture->pixels + y * picture->pitch;
        Uint8 *out = rgb;
        for (x = 0; x < w; ++x) {
            Uint32 p;
            switch (fmt->BytesPerPixel) {
            case 4: p = ((const Uint32 *)row)[x]; break;
            case 3: p = Bytes3(row + 3 * x); break;
            case 2: p = ((const Uint16 *)row)[x]; break;
            default: p = row[x]; break;
            }
            if (fmt->palette != NULL) {
                SDL_GetRGB(p, picture->format, &out[0], &out[1], &out[2]);
            } else {
                out[0] = Channel(p, fmt->Rmask, fmt->Rshift, fmt->Rloss);
                out[1] = Channel(p, fmt->Gmask, fmt->Gshift, fmt->Gloss);
                out[2] = Channel(p, fmt->Bmask, fmt->Bshift, fmt->Bloss);
            }
            out += 3;
        }
        if (!PngOutRow(png, rgb))
            error = errno;
    }
    // Unlocked before the stream is closed or aborted, on both paths.
    if (SDL_MUSTLOCK(picture))
        SDL_UnlockSurface(picture);
    free(rgb);
    if (error != 0) {
        PngOutAbort(png);
        errno = error;
        return false;
    }
    return PngOutClose(png);
}
