/* Pointer gestures of the desktop program and the web page, on the view the
 * viewer shows (desk_Mode(), through its pointer operations: the standard
 * view's are Gesture.h's, explore's ExploreGesture.h's). A front end reports
 * its mouse, wheel and touch here in picture pixels; the view changes at once
 * and is drawn once, by desk_PointerDraw, after the frame's own step. */
#ifndef CARPET_POINTER_H
#define CARPET_POINTER_H

#include "View.h"

/* After desk_Start: no gesture, nothing to draw. */
void desk_PointerInit(const view *v);
/* A gesture starts, or goes on with another number of pointers, at (x, y). */
void desk_PointerStart(const view *v, double x, double y);
/* The gesture's point is now (x, y), the pointers' spread ratio times what
 * it was at the start (1 for one pointer). */
void desk_PointerMove(view *v, double x, double y, double ratio);
/* notches wheel notches at (x, y), positive to grow, fractions allowed. */
void desk_PointerWheel(view *v, double x, double y, double notches);
/* Draws the view if a gesture changed it since the last call and no held
 * input redrew it this frame. */
void desk_PointerDraw(const view *v);

#endif
