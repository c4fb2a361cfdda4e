/* The web build's own versions of the SDL calls the renderer makes after
 * start-up, all in this one file; they take the place of emscripten's.
 *
 * Emscripten's SDL keeps the video surface as a canvas and turns every
 * SDL_FillRect into a canvas call with a colour string, which makes a picture
 * of tens of thousands of squares slow. Here fills go into the surface's
 * pixel buffer in the module's memory (which that SDL allocates for a
 * software video mode, in the canvas's own byte order R, G, B, A), and a flip
 * copies the buffer to the canvas in one call, as SDL does for a window on the
 * desktop.
 *
 * The renderer also pauses 1 ms after every flip. Here the picture reaches
 * the screen only when the frame returns to the browser, so the pause would
 * wait for nothing, and the main thread must not block anyway (emscripten's
 * own SDL_Delay aborts there): SDL_Delay does nothing. The renderer is the
 * same code the native programs run. */
#include "SDL.h"

extern "C" {

/* From web/present.js: puts width x height RGBA pixels on the canvas. */
void web_Present(const void *pixels, int width, int height);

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

int SDL_Flip(SDL_Surface *screen)
{
    if (screen == NULL || screen->pixels == NULL)
        return -1;
    web_Present(screen->pixels, screen->w, screen->h);
    return 0;
}

void SDL_Delay(Uint32 ms)
{
    (void)ms;
}

}
