/*
 * Applies pointer gestures to a view by rebuilding it, on every move, from the state saved at the
 * gesture's start. Restart records the view and point both as the new start and as what the
 * gesture last set. GestureMove compares the view with that record to notice changes made by the
 * keys, pans and zooms a copy of the start view, and sets dirty when the result differs.
 * GestureDraw then redraws at most once per frame.
 */
#include "Gesture.h"

#include <math.h>

Sint32 GestureRound(double x)
{
    x = floor(x + 0.5);
    // The negated test also catches NaN, which becomes the smallest value.
    if (!(x >= -2147483648.0))
        return -2147483647 - 1;
    return x > 2147483647.0 ? 2147483647 : (Sint32)x;
}

static void Restart(gesture *g, const view *v, double x, double y, double ratio)
{
    g->startCenter = g->setCenter = v->center;
    g->startBase = g->setBase = v->base;
    g->startX = g->lastX = x;
    g->startY = g->lastY = y;
    g->startRatio = g->lastRatio = ratio;
}

void GestureInit(gesture *g, const view *v)
{
    Restart(g, v, 0, 0, 1);
    g->wheeling = false;
    g->wheelX = g->wheelY = 0;
    g->wheelRatio = 1;
    g->dirty = false;
}

void GestureStart(gesture *g, const view *v, double x, double y)
{
    Restart(g, v, x, y, 1);
    g->wheeling = false;
}

void GestureMove(gesture *g, view *v, double x, double y, double ratio)
{
    view next;
    double target;

    if (!(ratio > 0 && ratio < HUGE_VAL))
        return;
    /* Changed by the keys since the last move: this move applies to the
     * view as it is now. */
    if (v->center.x != g->setCenter.x || v->center.y != g->setCenter.y || v->base != g->setBase)
        Restart(g, v, g->lastX, g->lastY, g->lastRatio);
    g->lastX = x;
    g->lastY = y;
    g->lastRatio = ratio;

    next = *v;
    next.center = g->startCenter;
    next.base = g->startBase;
    // A drag from (10, 10) to (13.6, 9.4) pans the start view by (4, -1), whatever the earlier
    // moves gave.
    ViewPanBy(&next, GestureRound(x - g->startX), GestureRound(y - g->startY));
    ViewZoomAbout(&next, NP(GestureRound(x), GestureRound(y)), ratio / g->startRatio);

    if (next.center.x != v->center.x || next.center.y != v->center.y || next.base != v->base) {
        v->center = g->setCenter = next.center;
        v->base = g->setBase = next.base;
        g->dirty = true;
    }
    /* Past a limit of base, or from a base below it, go on from here: a
     * pinch that turns back then acts at once. */
    target = g->startBase * (ratio / g->startRatio);
    if (g->startBase < VIEW_BASE_MIN || target < VIEW_BASE_MIN || target > VIEW_BASE_MAX)
        Restart(g, v, x, y, ratio);
}

void GestureWheel(gesture *g, view *v, double x, double y, double notches)
{
    double ratio = pow(GESTURE_NOTCH, notches);

    if (!(ratio > 0 && ratio < HUGE_VAL))
        return;
    // A notch at another point, or after a drag, starts a new run; within a run wheelRatio
    // multiplies up, so two notches resize the run's start view by GESTURE_NOTCH squared.
    if (!g->wheeling || g->wheelX != x || g->wheelY != y) {
        GestureStart(g, v, x, y);
        g->wheeling = true;
        g->wheelX = x;
        g->wheelY = y;
        g->wheelRatio = 1;
    }
    g->wheelRatio *= ratio;
    GestureMove(g, v, x, y, g->wheelRatio);
}

void GestureDraw(gesture *g, const view *v)
{
    if (g->dirty && !ViewHeld(v))
        ViewRedraw(v);
    g->dirty = false;
}
