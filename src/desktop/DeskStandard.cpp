/*
 * Adapts the standard view to desk_mode: drawing and held-input moves are View.h's own functions,
 * home adds an immediate redraw, and the pointer operations pass v to one file-level gesture that
 * moves v itself. enter, leave and link are NULL, since the other views switch from and back to
 * this one.
 */
#include "DeskStandard.h"

#include "Gesture.h"

static gesture desk_gesture;

static void Home(view *v)
{
    ViewHome(v);
    ViewRedraw(v);
}

static void PointerInit(const view *v)
{
    GestureInit(&desk_gesture, v);
}

static void PointerStart(const view *v, double x, double y)
{
    GestureStart(&desk_gesture, v, x, y);
}

static void PointerMove(view *v, double x, double y, double ratio)
{
    GestureMove(&desk_gesture, v, x, y, ratio);
}

static void PointerWheel(view *v, double x, double y, double notches)
{
    GestureWheel(&desk_gesture, v, x, y, notches);
}

static void PointerDraw(const view *v, bool shown)
{
    /* A picture made stale by a switch to another view is never drawn. */
    if (!shown)
        desk_gesture.dirty = false;
    GestureDraw(&desk_gesture, v);
}

const desk_mode desk_standardMode = {
    ViewRedraw, Home, ViewAdjust,
    NULL, NULL,
    PointerInit, PointerStart, PointerMove, PointerWheel, PointerDraw,
    NULL
};
