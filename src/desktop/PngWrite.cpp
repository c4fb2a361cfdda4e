#include "PngWrite.h"

#include <errno.h>
#include <stdlib.h>

/* The encoder's own code, compiled here once; it writes through PngWrite's
 * callback only, never opening files itself. */
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include "stb_image_write.h"

/* Where the encoder's output goes, and whether all of it got there. */
struct png_sink {
    FILE *f;
    bool failed;
    int error;
};

static void Put(void *context, void *data, int size)
{
    png_sink *sink = (png_sink *)context;

    if (sink->failed || size <= 0)
        return;
    if (fwrite(data, 1, (size_t)size, sink->f) != (size_t)size) {
        sink->failed = true;
        sink->error = errno != 0 ? errno : EIO;
    }
}

/* The surface's channel at its mask, widened to 8 bits. */
static Uint8 Channel(Uint32 pixel, Uint32 mask, Uint8 shift, Uint8 loss)
{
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

bool PngWrite(FILE *f, SDL_Surface *picture)
{
    const SDL_PixelFormat *fmt = picture->format;
    int w = picture->w, h = picture->h, x, y, ok;
    Uint8 *rgb = (Uint8 *)malloc((size_t)w * h * 3);
    png_sink sink;

    if (rgb == NULL) {
        errno = ENOMEM;
        return false;
    }
    if (SDL_MUSTLOCK(picture) && SDL_LockSurface(picture) < 0) {
        free(rgb);
        errno = EIO;
        return false;
    }
    for (y = 0; y < h; ++y) {
        const Uint8 *row = (const Uint8 *)picture->pixels + y * picture->pitch;
        Uint8 *out = rgb + (size_t)y * w * 3;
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
    }
    if (SDL_MUSTLOCK(picture))
        SDL_UnlockSurface(picture);

    sink.f = f;
    sink.failed = false;
    sink.error = 0;
    errno = 0;
    ok = stbi_write_png_to_func(Put, &sink, w, h, 3, rgb, w * 3);
    free(rgb);
    if (sink.failed) {
        errno = sink.error;
        return false;
    }
    if (!ok) {
        /* The encoder's only failure is running out of memory. */
        errno = ENOMEM;
        return false;
    }
    return true;
}
