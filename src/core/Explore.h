/* Explore: a view of the carpet that never runs out of depth, and its
 * picture.
 *
 * The view is kept as the place of the screen's centre in the carpet, in
 * base 3, with the outer square as [0, 1) x [0, 1): a whole part (which
 * outer-square-sized cell, 0 inside the carpet) and a fixed number of digits
 * after the point. The scale is a whole number of zoom units, so a resize and
 * its opposite cancel exactly. Pictures are drawn from the cells of one level
 * (the anchor level, a function of the zoom) that touch the screen: the cell
 * holding the centre and its neighbours. At that level a cell is always at
 * least EXPLORE_CELL_MIN pixels wide, so every number the drawing uses stays
 * in a small range at any depth; the level is what grows.
 *
 * Each square's colour is a hash of its path (the base-3 digits naming it),
 * so a square keeps its colour whatever the view; no rand() values are drawn.
 *
 * Points on the screen are given as the view module gives them: (x, y) is the
 * pixel in column x, row y; fractions name places within a pixel. */
#ifndef CARPET_EXPLORE_H
#define CARPET_EXPLORE_H

#include "View.h"

/* The deepest anchor level: the outer square can grow to about 3^82 times
 * its side at the start view. */
#define EXPLORE_MAX_LEVEL 80
/* Digits kept below the anchor level: the centre's place within the anchor
 * cell to 3^-30 of its side. */
#define EXPLORE_FRACTION_DIGITS 30
#define EXPLORE_DIGITS (EXPLORE_MAX_LEVEL + EXPLORE_FRACTION_DIGITS)

/* Zoom units: 720 double the scale, so a wheel notch (GESTURE_NOTCH, 2^(1/3))
 * is 240 of them and a frame of held resize, 2^(1/48) per step, is 15. */
#define EXPLORE_UNITS_PER_DOUBLING 720
#define EXPLORE_UNITS_PER_NOTCH 240
#define EXPLORE_UNITS_PER_STEP 15

/* A cell of the anchor level is at least this many pixels wide (unless the
 * whole carpet is smaller), so the anchor and its neighbours cover any
 * screen up to this size. */
#define EXPLORE_CELL_MIN 4096.0
/* The smallest side of a square worth drawing: a square is expanded only when
 * its children are at least this wide. The squares then reach down to between
 * 2/3 and 2 pixels at any zoom (a square thinner than a pixel shows as one
 * pixel), and a 640 x 480 picture needs at most about 6500 expansions for it,
 * within the desktop's 9000: the last level is always complete. */
#define EXPLORE_MIN_SIDE (2.0 / 3.0)
/* The smallest outer square, in pixels, that zooming out goes down to. */
#define EXPLORE_MIN_OUTER 1.0

/* One coordinate of the centre's place, in outer squares: whole + 0.d1d2...
 * in base 3, and the pixels the picture has moved along it since the last
 * resize (kept apart so that moves add up exactly). */
struct explore_axis {
    Sint64 whole;
    Uint8 digit[EXPLORE_DIGITS];   /* digit[0] is the first after the point */
    Sint64 pan;
};

struct explore {
    explore_axis x, y;
    double side0;   /* the outer square's side in pixels at zoom 0 */
    Sint32 zoom;    /* units since zoom 0; the outer square is side0 * 2^(zoom / 720) */
    Sint32 level;   /* the anchor level, ExploreLevelOf(this view) */
    int w, h;       /* the screen the view is for */
};

/* The view that shows what the view module's (center, base) shows on a
 * w x h screen: the carpet whose outer square has side 9 * base (the first
 * square's three times over) centred on center. False (and e unchanged)
 * when base is below VIEW_BASE_MIN or the screen has no pixels. */
bool ExploreFromView(explore *e, point center, Sint32 base, int w, int h);
/* The (center, base) of the same view, base rounded to a whole number; false
 * when they do not fit: base outside VIEW_BASE_MIN ... VIEW_BASE_MAX or the
 * centre outside the 32-bit range. */
bool ExploreToView(const explore *e, point *center, Sint32 *base);

/* Move the picture by (dx, dy) pixels. Moves add up exactly between resizes:
 * moves that sum to nothing leave the view as it was. (A drag measured in
 * fractions of a pixel should pass the changes of its rounded total, so that
 * rounding does not add up over the drag.) */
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
/* Resize by ratio, rounded to a whole unit; a ratio that is not a positive
 * finite number changes nothing. */
void ExploreZoomBy(explore *e, double px, double py, double ratio);
/* One frame of the held inputs of v, as ViewAdjust applies them to a view:
 * each arrow flag moves the picture by v->step pixels its way, basePlus and
 * baseMinus resize about the screen's centre by v->step * 15 units. */
void ExploreAdjust(explore *e, const view *v);

/* The view as text, for a link to the place: "e1," base "," zoom "," x ","
 * y, base and zoom in decimal, each place as its whole part in decimal, "."
 * and its base-3 digits (trailing zeros left out). Moves since the last
 * resize are folded in first. Needs EXPLORE_TEXT_MAX bytes at most (the
 * terminating NUL included); false, and an empty string written, when size
 * is smaller than the text needs. */
#define EXPLORE_TEXT_MAX 320
bool ExploreFormat(const explore *e, char *out, size_t size);
/* The view text names on a w x h screen: exactly what ExploreFormat writes,
 * a base within VIEW_BASE_MIN ... VIEW_BASE_MAX, a zoom within the limits
 * ExploreZoomUnits keeps, whole parts within 2^40, no more than
 * EXPLORE_DIGITS digits, nothing before or after, at most EXPLORE_TEXT_MAX - 1
 * characters read. Anything else gives false and leaves e as it was. */
bool ExploreParse(explore *e, const char *text, int w, int h);

/* What a picture took. */
struct explore_stats {
    int roots;          /* cells of the anchor level drawn from */
    int expanded;       /* squares expanded, at most count */
    int queued;         /* squares listed for expansion */
    long filled;        /* fills with something on the screen */
    int generations;    /* levels below the anchor reached */
    size_t listBytes;   /* memory of the work list */
};

/* Clear screen, draw the view's picture expanding at most count squares
 * breadth-first, then present it with carpet_present. A square is expanded
 * only when its children would be on the screen (ExploreExpands). stats, when
 * not NULL, receives what the picture took. */
void DrawExplore(const explore *e, int count, explore_stats *stats);

/* The pixels whose centres lie in [lo, hi), cut to 0 ... limit - 1, as
 * *first and *end (one past the last); false when there are none. A square
 * covers the pixels whose centres it holds; one too thin to hold any shows
 * as the pixel holding its middle. */
bool ExploreSpan(double lo, double hi, int limit, int *first, int *end);
/* Whether the square of the given side with its top-left corner at (x0, y0)
 * (in pixel units, the pixel in column x covering [x, x + 1)) is expanded on
 * a w x h screen: its children are at least EXPLORE_MIN_SIDE wide and their
 * region, the square three times its side around it, holds the centre of a
 * pixel on the screen. */
bool ExploreExpands(double x0, double y0, double side, int w, int h);

/* The anchor level of the view: the deepest level, up to EXPLORE_MAX_LEVEL,
 * whose cells are at least EXPLORE_CELL_MIN pixels wide, or 0. */
Sint32 ExploreLevelOf(const explore *e);
/* The width in pixels of a cell of the given level. */
double ExploreCellSide(const explore *e, Sint32 level);

/* Colour hashes: the outer square's, and a child cell's from its parent's
 * and its column and row (0 ... 2) within the parent. */
Uint64 ExploreHashRoot(void);
Uint64 ExploreHashChild(Uint64 parent, int column, int row);
/* The colour components of a hash. */
void ExploreHashColor(Uint64 hash, Uint8 *r, Uint8 *g, Uint8 *b);

#endif
