/* The picture of an explore view, drawn into a target the caller gives.
 *
 * Pictures are drawn from the cells of one level that touch the screen: the
 * cell holding the centre and its neighbours, each at least EXPLORE_CELL_MIN
 * pixels wide (and a sixth of the screen's larger side), then breadth-first
 * down to squares of about a pixel. Each square's colour is a hash of its
 * path (the base-3 digits naming it), so a square keeps its colour whatever
 * the view, and no rand() values are drawn.
 *
 * The target covers a rectangle of the view's e->w x e->h screen: all of it
 * (a window), or a strip of a larger picture drawn alone. Nothing global is
 * read or written: two pictures may be drawn at once on two threads into two
 * targets. Presenting the picture is the caller's. */
#ifndef CARPET_EXPLORE_DRAW_H
#define CARPET_EXPLORE_DRAW_H

#include "Explore.h"

/* The smallest side of a square worth drawing: a square is expanded only when
 * its children are at least this wide. The squares then reach down to between
 * 2/3 and 2 pixels at any zoom (a square thinner than a pixel shows as one
 * pixel), and a 640 x 480 picture needs at most about 6500 expansions for it,
 * within the desktop's 9000: the last level is always complete. */
#define EXPLORE_MIN_SIDE (2.0 / 3.0)

/* ExploreDraw's count for no limit but the size rule. */
#define EXPLORE_NO_LIMIT (-1L)

struct explore_target {
    /* When not NULL, the target: the rectangle lies at the surface's (0, 0),
     * filled with SDL_FillRect in the surface's format. */
    SDL_Surface *surface;
    /* Otherwise pixels in memory, 3 bytes each (R, G, B): row r of the
     * rectangle starts at pixels + r * pitch. */
    Uint8 *pixels;
    long pitch;
    /* The rectangle of the view's screen the target covers. */
    int x, y, w, h;
};

/* A target covering all of surface, for a view of the surface's size. */
explore_target ExploreSurfaceTarget(SDL_Surface *surface);

/* What a picture took. */
struct explore_stats {
    int roots;          /* cells the drawing started from */
    long expanded;      /* squares expanded */
    long queued;        /* squares listed for expansion */
    long filled;        /* fills with something in the target */
    int generations;    /* levels below the roots reached */
    size_t listBytes;   /* memory of the work list */
};

/* Clear the target's rectangle to black and draw the view's picture there.
 *
 * count: at most that many squares expanded, breadth-first over the whole
 * screen (the desktop's 9000), whatever part of it the target covers; or
 * EXPLORE_NO_LIMIT: every square the size rule expands, but only those the
 * target's rectangle shows. Either way the strips of a picture, drawn one by
 * one, give the same pixels as the whole picture drawn at once. stats, when
 * not NULL, receives what the picture took. */
void ExploreDraw(const explore *e, const explore_target *t, long count, explore_stats *stats);

/* The region e shows on its e->w x e->h screen, shown on a w x h screen:
 * scaled by min(w / e->w, h / e->h) about the screen's centre, so all of it
 * shows and a picture of another shape shows more carpet around it. A scale
 * of 1 gives e itself. False when w or h is below 1. The result is for
 * drawing (its zoom limits and link are e's). */
bool ExploreFit(explore *out, const explore *e, int w, int h);

#endif
