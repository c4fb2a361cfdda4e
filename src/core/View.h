/* The view state both front ends own for a whole run, and the two steps of
 * their frame loops that they share: the redraw while an input is held and
 * the per-frame adjustment. */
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

/* True when any held-input flag is set. */
bool ViewHeld(const view *v);
/* DrawSierpinskiCarpet(center, 3 * base, count) with the state as it stands. */
void ViewRedraw(const view *v);
/* Apply step once for every held flag; opposite flags cancel. */
void ViewAdjust(view *v);

#endif
