/* The carpet renderer: square records, drawing one square with culling, and
 * generating a whole carpet into the video surface. */
#ifndef CARPET_CARPET_H
#define CARPET_CARPET_H

#include "SDL.h"

/* The video surface. A front end stores its video mode here once, before the
 * first picture; SDL owns it. */
extern SDL_Surface *screen;

struct point {
    Sint32 x;
    Sint32 y;
};

point NP(int x, int y);

class square {
public:
    Sint32 x;       /* centre */
    Sint32 y;
    Sint32 size;    /* side in pixels; never clamped */
    Uint32 color;   /* mapped to the screen's format (0 for a square of a
                     * picture that fills no pixel: not worth mapping) */

    /* Fill this square into screen, or nothing if it lies wholly off an edge. */
    void Draw();
};

/* The program's present step: puts the picture just drawn into screen on
 * the display and pauses (1 ms in the native programs). A program sets it
 * once at start-up, before its first picture; DrawSierpinskiCarpet calls it
 * once per picture, as its last step. NULL (the start value) presents
 * nothing: the picture stays in screen, for tools that only read it. */
extern void (*carpet_present)(void);

/* Clear the screen, draw the carpet whose first square has side `size` and is
 * centred on `center`, expanding `count` squares breadth-first, then present
 * it with carpet_present. */
void DrawSierpinskiCarpet(point center, int size, int count);

/* Sum and product of 32-bit values, wrapping as two's complement the way the
 * view's unbounded coordinates and sizes are meant to. */
Sint32 WrapAdd(Sint32 a, Sint32 b);
Sint32 WrapMul(Sint32 a, Sint32 b);

#endif
