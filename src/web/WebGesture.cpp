#include "WebGesture.h"

#include <emscripten.h>
#include <math.h>

/* The view, and whether a gesture changed it since it was last drawn. */
static view *web_view;
static bool web_gestureDirty;

/* The start of the current gesture: the view's centre and base then, and
 * the point and spread ratio the page reported. Every move applies to these,
 * not to the last move's result, so rounding does not add up over a gesture
 * and a slow drag is not lost. */
static point web_startCenter;
static Sint32 web_startBase;
static double web_startX, web_startY, web_startRatio;
/* What the gesture last gave the view: anything else means the keys changed
 * it meanwhile, and the gesture goes on from there. */
static point web_setCenter;
static Sint32 web_setBase;
/* The point and ratio of the last start or move. */
static double web_lastX, web_lastY, web_lastRatio;

/* x to the nearest whole number, halves up, within the 32-bit range. */
static Sint32 Round(double x)
{
    x = floor(x + 0.5);
    if (!(x >= -2147483648.0))
        return -2147483647 - 1;
    return x > 2147483647.0 ? 2147483647 : (Sint32)x;
}

static void Restart(double x, double y, double ratio)
{
    web_startCenter = web_setCenter = web_view->center;
    web_startBase = web_setBase = web_view->base;
    web_startX = web_lastX = x;
    web_startY = web_lastY = y;
    web_startRatio = web_lastRatio = ratio;
}

void web_GestureAttach(view *v)
{
    web_view = v;
    web_gestureDirty = false;
    Restart(0, 0, 1);
}

void web_GestureDraw(void)
{
    if (web_gestureDirty && !ViewHeld(web_view))
        ViewRedraw(web_view);
    web_gestureDirty = false;
}

extern "C" EMSCRIPTEN_KEEPALIVE void web_GestureStart(double x, double y)
{
    Restart(x, y, 1);
}

extern "C" EMSCRIPTEN_KEEPALIVE void web_GestureMove(double x, double y, double ratio)
{
    view *v = web_view;
    view next;
    double target;

    if (!(ratio > 0 && ratio < HUGE_VAL))
        return;
    /* Changed by the keys since the last move: this move applies to the
     * view as it is now. */
    if (v->center.x != web_setCenter.x || v->center.y != web_setCenter.y || v->base != web_setBase)
        Restart(web_lastX, web_lastY, web_lastRatio);
    web_lastX = x;
    web_lastY = y;
    web_lastRatio = ratio;

    next = *v;
    next.center = web_startCenter;
    next.base = web_startBase;
    ViewPanBy(&next, Round(x - web_startX), Round(y - web_startY));
    ViewZoomAbout(&next, NP(Round(x), Round(y)), ratio / web_startRatio);

    if (next.center.x != v->center.x || next.center.y != v->center.y || next.base != v->base) {
        v->center = web_setCenter = next.center;
        v->base = web_setBase = next.base;
        web_gestureDirty = true;
    }
    /* Past a limit of base, or from a base below it, go on from here: a
     * pinch that turns back then acts at once. */
    target = web_startBase * (ratio / web_startRatio);
    if (web_startBase < VIEW_BASE_MIN || target < VIEW_BASE_MIN || target > VIEW_BASE_MAX)
        Restart(x, y, ratio);
}
