/* The view state both front ends own for a whole run: its start values and
 * first picture, the end of their frame loops (after the drain: the quit
 * signal, the redraw while an input is held, the adjustment), and the moves
 * a pointer makes: pan by an offset and resize about a point. */
#ifndef CARPET_VIEW_H
#define CARPET_VIEW_H

#include "Carpet.h"

struct view {
    point center;
    Sint32 base;    /* the first square has side 3 * base */
    Sint32 step;    /* change per frame of a held input */
    Sint32 count;   /* squares expanded per picture */
    bool done;
    /* Held-input flags, named after their effect on the state. */
    bool yPlus, yMinus, xPlus, xMinus, basePlus, baseMinus;
};

/* The start values both front ends share (the first picture's side is
 * 3 * VIEW_START_BASE, drawn by ViewRedraw); the centre starts in the
 * middle of screen. */
#define VIEW_START_BASE 81
#define VIEW_START_STEP 1

/* The message of a refused video mode of w x h x bpp, with SDL's error text
 * in place of %s; both front ends build theirs from their mode's numbers. */
#define VIEW_TEXT_(x) #x
#define VIEW_TEXT(x) VIEW_TEXT_(x)
#define VIEW_MODE_FAILED(w, h, bpp) \
    "Couldn't set " VIEW_TEXT(w) "x" VIEW_TEXT(h) "x" VIEW_TEXT(bpp) " video mode: %s\n"

/* Centre, base and step back to their start values; nothing drawn. */
void ViewHome(view *v);
/* Start-up's last step, once screen is open and every library is loaded:
 * the start values (ViewHome, count, not done, nothing held), then the
 * first picture from the generator's default state. */
void ViewStart(view *v, Sint32 count);
/* The frame's steps after the drain: a termination signal received by now
 * counts as a quit, then the redraw if an input is held, then between (when
 * not NULL) the program's own step, then the adjustment. */
void ViewEndFrame(view *v, void (*between)(void));
/* The same steps for a front end that shows a view drawn and moved its own
 * way (kept beside v, which lends it the step, count and held flags):
 * redraw in place of ViewRedraw, adjust in place of ViewAdjust. */
void ViewEndFrameBy(view *v, void (*redraw)(const view *v), void (*adjust)(view *v), void (*between)(void));

/* True when any held-input flag is set. */
bool ViewHeld(const view *v);
/* DrawSierpinskiCarpet(center, 3 * base, count) with the state as it stands. */
void ViewRedraw(const view *v);
/* Apply step once for every held flag; opposite flags cancel. */
void ViewAdjust(view *v);

/* The sizes ViewZoomAbout keeps base within: the first square's side,
 * 3 * base, stays a positive 32-bit value. */
#define VIEW_BASE_MIN 1
#define VIEW_BASE_MAX 715827882 /* 0x7fffffff / 3 */

/* Move center by (dx, dy) pixels. Unlike a held input, it stops at the ends
 * of the 32-bit range instead of wrapping. Nothing else changes. */
void ViewPanBy(view *v, Sint32 dx, Sint32 dy);

/* Resize about the pixel p by ratio: base becomes base * ratio rounded to
 * the nearest whole number (halves up) and kept within VIEW_BASE_MIN and
 * VIEW_BASE_MAX; center moves so that the part of the figure at p stays at
 * p, center = p + (center - p) * new base / old base, rounded to the nearest
 * pixel (halves away from p) and stopped at the ends of the 32-bit range.
 * A base below VIEW_BASE_MIN, which held inputs can leave, has no size to
 * scale: base becomes ratio rounded and kept within the limits, and center
 * stays. A ratio that is not a positive finite number changes nothing, and
 * neither field but base and center ever changes. */
void ViewZoomAbout(view *v, point p, double ratio);

#endif
