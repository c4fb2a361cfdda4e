/* Pointer gestures on an explore view: a drag moves it, a pinch or the
 * wheel resizes it about a point. The same gestures as Gesture.h's on the
 * standard view, with explore's exact arithmetic: a drag passes the changes of
 * its rounded total since the start, so rounding never adds up, and a
 * resize is a whole number of zoom units, so a pinch that comes back to its
 * start spread, or wheel notches in and out at one point, give the same view
 * again at any depth short of the zoom limits. At a limit the zoom stops
 * short (ExploreZoomUnits) while the gesture keeps the units it asked for,
 * so a pinch that turns back there acts at once, and coming back to the
 * start spread gives another view than the start: the one the units
 * actually applied lead to. */
#ifndef CARPET_EXPLORE_GESTURE_H
#define CARPET_EXPLORE_GESTURE_H

#include "Explore.h"

struct explore_gesture {
    /* The gesture's start point. */
    double startX, startY;
    /* What the gesture has done to the view since its start: the pixels
     * moved and the zoom units applied. */
    Sint32 movedX, movedY, units;
};

/* A gesture starts, or goes on with another number of pointers, at (x, y)
 * (for several pointers, their midpoint); later moves are measured from
 * here. */
void ExploreGestureStart(explore_gesture *g, double x, double y);
/* The gesture's point is now (x, y) and the pointers' spread is ratio times
 * what it was at the start (1 for one pointer): the view moves by the
 * rounded change of the point, then resizes about (x, y) by the change of
 * ratio in whole zoom units. A ratio that is not a positive finite number
 * changes nothing. True when the view changed. */
bool ExploreGestureMove(explore_gesture *g, explore *e, double x, double y, double ratio);
/* notches wheel notches at (x, y), positive to grow: ExploreZoomNotches,
 * and the gesture starts again there. True when the view changed. */
bool ExploreGestureWheel(explore_gesture *g, explore *e, double x, double y, double notches);

#endif
