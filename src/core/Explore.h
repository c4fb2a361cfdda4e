/* Explore: a view of the carpet that never runs out of depth.
 *
 * The view is kept as the place of the screen's centre in the carpet
 * (ExplorePlace.h: a whole part and base-3 digits per axis) and a scale in
 * whole zoom units, so a resize and its opposite cancel exactly. The anchor
 * level, a function of the zoom, is the deepest level whose cells are at
 * least EXPLORE_CELL_MIN pixels wide; pictures are drawn from its cells
 * (ExploreDraw.h) and moves are carried in its digits, so every number stays
 * in a small range at any depth: the level is what grows.
 *
 * The link text of a view is ExploreText.h's; its picture ExploreDraw.h's.
 *
 * Points on the screen are given as the view module gives them: (x, y) is the
 * pixel in column x, row y; fractions name places within a pixel. */
#ifndef CARPET_EXPLORE_H
#define CARPET_EXPLORE_H

#include "ExplorePlace.h"
#include "View.h"

/* Zoom units: 720 double the scale, so a wheel notch (GESTURE_NOTCH, 2^(1/3))
 * is 240 of them and a frame of held resize, 2^(1/48) per step, is 15. */
#define EXPLORE_UNITS_PER_DOUBLING 720
#define EXPLORE_UNITS_PER_NOTCH 240
#define EXPLORE_UNITS_PER_STEP 15

/* A cell of the anchor level is at least this many pixels wide (unless the
 * whole carpet is smaller), so the anchor and its neighbours cover any
 * screen up to this size. */
#define EXPLORE_CELL_MIN 4096.0
/* The smallest outer square, in pixels, that zooming out goes down to. */
#define EXPLORE_MIN_OUTER 1.0

struct explore {
    explore_axis x, y;
    double side0;   /* the outer square's side in pixels at zoom 0: 9 * base */
    Sint32 zoom;    /* units since zoom 0; the outer square is side0 * 2^(zoom / 720) */
    Sint32 level;   /* the anchor level */
    int w, h;       /* the screen the view is for */
};

/* The view that shows what the view module's (center, base) shows on a
 * w x h screen: the carpet whose outer square has side 9 * base (the first
 * square's three times over) centred on center. False (and e unchanged)
 * when base is below VIEW_BASE_MIN or the screen has no pixels. Any base a
 * view can hold gives a view whose link text opens it again. */
bool ExploreFromView(explore *e, point center, Sint32 base, int w, int h);
/* The (center, base) of the same view, base rounded to a whole number; false
 * when they do not fit: base outside VIEW_BASE_MIN ... VIEW_BASE_MAX or the
 * centre outside the 32-bit range. */
bool ExploreToView(const explore *e, point *center, Sint32 *base);

/* Move the picture by (dx, dy) pixels. Moves add up exactly between resizes:
 * moves that sum to nothing leave the view as it was. (A drag measured in
 * fractions of a pixel should pass the changes of its rounded total, so that
 * rounding does not add up over the drag.) The centre's place stops at
 * EXPLORE_WHOLE_MAX outer squares from the carpet either way; moves beyond
 * it are lost. */
void ExplorePanBy(explore *e, Sint32 dx, Sint32 dy);
/* Resize by 2^(units / 720) about the pixel (px, py): the part of the carpet
 * there stays there. The zoom stops where the outer square would be smaller
 * than EXPLORE_MIN_OUTER or the anchor deeper than EXPLORE_MAX_LEVEL; short
 * of those limits a resize and its opposite at the same point give the same
 * view again exactly, at any depth. */
void ExploreZoomUnits(explore *e, double px, double py, Sint32 units);
/* The moves since the last resize folded into the place (pan 0): the view
 * drawn stays exactly as it was. Resizes do this first. */
void ExploreSettle(explore *e);
/* notches wheel notches (GESTURE_NOTCH each, fractions rounded to a unit). */
void ExploreZoomNotches(explore *e, double px, double py, double notches);
/* One frame of the held inputs of v, as ViewAdjust applies them to a view:
 * each arrow flag moves the picture by v->step pixels its way, basePlus and
 * baseMinus resize about the screen's centre by v->step * 15 units. */
void ExploreAdjust(explore *e, const view *v);

#endif
