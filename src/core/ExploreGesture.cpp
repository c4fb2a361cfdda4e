#include "ExploreGesture.h"

#include <math.h>
#include <string.h>

/* x to the nearest whole number, halves up, within the 32-bit range. */
static Sint32 Round(double x)
{
    x = floor(x + 0.5);
    if (!(x >= -2147483647.0))
        return -2147483647;
    return x > 2147483647.0 ? 2147483647 : (Sint32)x;
}

/* (memcmp rather than SDL_memcmp, which emscripten's SDL declares but lacks.) */
static bool Same(const explore *a, const explore *b)
{
    return a->zoom == b->zoom && a->x.pan == b->x.pan && a->y.pan == b->y.pan && a->x.whole == b->x.whole &&
           a->y.whole == b->y.whole && memcmp(a->x.digit, b->x.digit, sizeof a->x.digit) == 0 &&
           memcmp(a->y.digit, b->y.digit, sizeof a->y.digit) == 0;
}

void ExploreGestureStart(explore_gesture *g, double x, double y)
{
    g->startX = x;
    g->startY = y;
    g->movedX = g->movedY = g->units = 0;
}

bool ExploreGestureMove(explore_gesture *g, explore *e, double x, double y, double ratio)
{
    explore before = *e;
    Sint32 dx, dy, units;

    if (!(ratio > 0 && ratio < HUGE_VAL))
        return false;
    dx = Round(x - g->startX);
    dy = Round(y - g->startY);
    if (dx != g->movedX || dy != g->movedY) {
        /* Moves between resizes add up exactly, so passing the changes of
         * the total keeps the drag on its start point. */
        ExplorePanBy(e, dx - g->movedX, dy - g->movedY);
        g->movedX = dx;
        g->movedY = dy;
    }
    units = Round(EXPLORE_UNITS_PER_DOUBLING * log(ratio) / log(2.0));
    if (units != g->units) {
        /* At a limit the zoom stops short; the gesture goes on from the
         * spread it asked for, so a pinch that turns back acts at once. */
        ExploreZoomUnits(e, x, y, units - g->units);
        g->units = units;
    }
    return !Same(&before, e);
}

bool ExploreGestureWheel(explore_gesture *g, explore *e, double x, double y, double notches)
{
    explore before = *e;

    if (notches != notches)
        return false;
    ExploreZoomNotches(e, x, y, notches);
    ExploreGestureStart(g, x, y);
    return !Same(&before, e);
}
