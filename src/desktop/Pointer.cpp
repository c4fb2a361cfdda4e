#include "Pointer.h"

#include "DeskExplore.h"
#include "ExploreGesture.h"
#include "Gesture.h"

static gesture desk_gesture;
static explore_gesture desk_exploreGesture;
/* An explore gesture changed the view since desk_PointerDraw last ran. */
static bool desk_exploreDirty;

void desk_PointerInit(const view *v)
{
    GestureInit(&desk_gesture, v);
    ExploreGestureStart(&desk_exploreGesture, 0, 0);
    desk_exploreDirty = false;
}

/* Both start, so a gesture goes on whichever view d switches to. */
void desk_PointerStart(const view *v, double x, double y)
{
    GestureStart(&desk_gesture, v, x, y);
    ExploreGestureStart(&desk_exploreGesture, x, y);
}

void desk_PointerMove(view *v, double x, double y, double ratio)
{
    if (!desk_Exploring())
        GestureMove(&desk_gesture, v, x, y, ratio);
    else if (ExploreGestureMove(&desk_exploreGesture, desk_ExploreView(), x, y, ratio))
        desk_exploreDirty = true;
}

void desk_PointerWheel(view *v, double x, double y, double notches)
{
    if (!desk_Exploring())
        GestureWheel(&desk_gesture, v, x, y, notches);
    else {
        /* A run of standard notches ends here, as any other gesture ends it. */
        GestureStart(&desk_gesture, v, x, y);
        if (ExploreGestureWheel(&desk_exploreGesture, desk_ExploreView(), x, y, notches))
            desk_exploreDirty = true;
    }
}

void desk_PointerDraw(const view *v)
{
    if (desk_exploreDirty && desk_Exploring() && !ViewHeld(v))
        desk_ExploreRedraw(v);
    desk_exploreDirty = false;
    /* A standard gesture's picture is stale once d has switched views. */
    if (desk_Exploring())
        desk_gesture.dirty = false;
    GestureDraw(&desk_gesture, v);
}
