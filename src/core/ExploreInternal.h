/* What explore's own files share, and what its tests look into: not for the
 * programs, which use Explore.h, ExploreText.h and ExploreDraw.h. */
#ifndef CARPET_EXPLORE_INTERNAL_H
#define CARPET_EXPLORE_INTERNAL_H

#include "Explore.h"

/* The anchor level of a view with this side0 and zoom: the deepest level,
 * up to EXPLORE_MAX_LEVEL, whose cells are at least EXPLORE_CELL_MIN pixels
 * wide, or 0. */
Sint32 ExploreLevelAt(double side0, Sint32 zoom);
/* z kept within the zoom limits of a view with this side0: the outer square
 * at least EXPLORE_MIN_OUTER wide and no level below EXPLORE_MAX_LEVEL
 * reaching EXPLORE_CELL_MIN. */
Sint32 ExploreClampZoom(double side0, Sint64 z);
/* The view's anchor level, ExploreLevelAt(e->side0, e->zoom). */
Sint32 ExploreLevelOf(const explore *e);
/* The width in pixels of a cell of the given level. Every size the view
 * uses comes from here, so equal (zoom, level) give equal doubles. */
double ExploreCellSide(const explore *e, Sint32 level);

/* The pixels whose centres lie in [lo, hi), cut to from ... limit - 1, as
 * *first and *end (one past the last); false when there are none. */
bool ExploreSpan(double lo, double hi, int from, int limit, int *first, int *end);
/* Whether the square of the given side with its top-left corner at (x0, y0)
 * (in pixel units, the pixel in column x covering [x, x + 1)) is expanded on
 * a w x h screen: its children are at least EXPLORE_MIN_SIDE wide and their
 * region, the square three times its side around it, holds the centre of a
 * pixel on the screen. */
bool ExploreExpands(double x0, double y0, double side, int w, int h);

/* Colour hashes: the outer square's, and a child cell's from its parent's
 * and its column and row (0 ... 2) within the parent. */
Uint64 ExploreHashRoot(void);
Uint64 ExploreHashChild(Uint64 parent, int column, int row);
/* The colour components of a hash. */
void ExploreHashColor(Uint64 hash, Uint8 *r, Uint8 *g, Uint8 *b);

#endif
