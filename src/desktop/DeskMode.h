/* A view the desktop viewer and the web page can show, as a record of what
 * it does: the standard view (DeskStandard.h) and explore's (DeskExplore.h)
 * are two of them. Which one is shown is known in one place, desk_Mode()
 * (Desktop.h); the keys, the pointer and the frame's end ask it and act
 * through these operations, so nothing else needs to know which view it is.
 *
 * Every operation takes the view state the front end owns (View.h). The
 * standard view is that state itself; a view of another kind is kept
 * beside it and takes only the step, the count and the held flags from it,
 * while the standard view waits. */
#ifndef CARPET_DESK_MODE_H
#define CARPET_DESK_MODE_H

#include <stddef.h>

#include "View.h"

struct desk_mode {
    /* The picture of the mode's view as it stands. */
    void (*redraw)(const view *v);
    /* e: the mode's start view and step 1, drawn at once. */
    void (*home)(view *v);
    /* One frame of the held inputs of v, applied to the mode's view. */
    void (*adjust)(view *v);

    /* Switching from the standard view and back; NULL for the standard
     * view itself. enter makes the mode's view from the standard one in v
     * (false when there is none to show: the mode then stays off); leave
     * gives the standard view in v the mode's place, as near as its numbers
     * can hold it. Neither draws. */
    bool (*enter)(view *v);
    void (*leave)(view *v);

    /* The pointer (Pointer.h). init: no gesture, nothing to draw. A gesture
     * starts on every mode's view, so that it goes on whichever is shown
     * next; moves and wheel notches act on the shown one only. draw: when
     * shown, draw the view if a gesture changed it since the last call and
     * no held input redrew it this frame; the change is forgotten either
     * way, as the switch that hid the view drew the other one. */
    void (*pointerInit)(const view *v);
    void (*pointerStart)(const view *v, double x, double y);
    void (*pointerMove)(view *v, double x, double y, double ratio);
    void (*pointerWheel)(view *v, double x, double y, double notches);
    void (*pointerDraw)(const view *v, bool shown);

    /* The view as the text of a link to it (ExploreFormat) in out, size
     * bytes; false, and "" written, when it does not fit. NULL for a view
     * that no link names. */
    bool (*link)(char *out, size_t size);
};

#endif
