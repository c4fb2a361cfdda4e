#include "ExploreGesture.h"

#include <float.h>

#include "Gesture.h"

void ExploreGestureStart(explore_gesture *g, double x, double y)
{
    g->startX = x;
    g->startY = y;
    g->movedX = g->movedY = g->units = 0;
}

bool ExploreGestureMove(explore_gesture *g, explore *e, double x, double y, double ratio)
{
    Sint32 dx, dy, units, zoom = e->zoom;
    bool moved = false;

    if (!(ratio > 0 && ratio <= DBL_MAX))
        return false;
    dx = GestureRound(x - g->startX);
    dy = GestureRound(y - g->startY);
    if (dx != g->movedX || dy != g->movedY) {
        /* Moves between resizes add up exactly, so passing the changes of
         * the total keeps the drag on its start point. */
        ExplorePanBy(e, dx - g->movedX, dy - g->movedY);
        g->movedX = dx;
        g->movedY = dy;
        moved = true;
    }
    units = GestureRound(EXPLORE_UNITS_PER_DOUBLING * ExploreLog2(ratio));
    if (units != g->units) {
        /* At a limit the zoom stops short; the gesture goes on from the
         * spread it asked for, so a pinch that turns back acts at once. */
        ExploreZoomUnits(e, x, y, units - g->units);
        g->units = units;
    }
    /* A move always shows; a resize only when the zoom changed. */
    return moved || e->zoom != zoom;
}

bool ExploreGestureWheel(explore_gesture *g, explore *e, double x, double y, double notches)
{
    Sint32 zoom = e->zoom;

    if (notches != notches)
        return false;
    ExploreZoomNotches(e, x, y, notches);
    ExploreGestureStart(g, x, y);
    return e->zoom != zoom;
}
