/* The web build's own SDL_FillRect, the one SDL function this project
 * defines; it takes the place of emscripten's.
 *
 * Emscripten's SDL keeps the video surface as a canvas and turns every
 * SDL_FillRect into a canvas call with a colour string, which makes a picture
 * of tens of thousands of squares slow (about three times this one's cost).
 * Here fills go into the surface's pixel buffer in the module's memory (which
 * that SDL allocates for a software video mode, in the canvas's own byte
 * order R, G, B, A); the page's present step (web/main.cpp) then copies the
 * buffer to the canvas in one call. The renderer is the same code the native
 * programs run. */
#include "SDL.h"

extern "C" {

int SDL_FillRect(SDL_Surface *dst, const SDL_Rect *rect, Uint32 color)
{
    const SDL_Rect *clip;
    int x0, y0, x1, y1, x, y;

    if (dst == NULL || dst->pixels == NULL || dst->format->BytesPerPixel != 4)
        return -1;
    clip = &dst->clip_rect;
    x0 = clip->x;
    y0 = clip->y;
    x1 = clip->x + clip->w;
    y1 = clip->y + clip->h;
    if (rect != NULL) {
        /* Intersect with the clip rectangle in 64 bits: rect's far edge may
         * lie beyond what an int holds. */
        Sint64 rx1 = (Sint64)rect->x + rect->w, ry1 = (Sint64)rect->y + rect->h;
        if (rect->x > x0)
            x0 = rect->x;
        if (rect->y > y0)
            y0 = rect->y;
        if (rx1 < x1)
            x1 = (int)rx1;
        if (ry1 < y1)
            y1 = (int)ry1;
    }
    for (y = y0; y < y1; ++y) {
        Uint32 *row = (Uint32 *)((Uint8 *)dst->pixels + y * dst->pitch);
        for (x = x0; x < x1; ++x)
            row[x] = color;
    }
    return 0;
}

}
