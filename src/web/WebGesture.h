/* Pointer gestures on the canvas, as the page reports them (gestures.js):
 * exported wrappers over the gesture rule every front end shares. The view
 * changes at once and is drawn once in the next frame. */
#ifndef CARPET_WEB_GESTURE_H
#define CARPET_WEB_GESTURE_H

#include "View.h"

/* The view gestures act on, for the rest of the run. */
void web_GestureAttach(view *v);

/* Draws the view if a gesture changed it since the last call and no held
 * input redrew it this frame. Call after the frame's own step. */
void web_GestureDraw(void);

extern "C" {
/* A gesture starts, or goes on with another number of pointers, at (x, y)
 * in canvas pixels (the midpoint of the pointers). */
void web_GestureStart(double x, double y);
/* The gesture's point is now (x, y) and the pointers' spread is ratio times
 * what it was at the start (1 for one pointer). */
void web_GestureMove(double x, double y, double ratio);
/* notches wheel notches at (x, y), positive to grow, fractions allowed. */
void web_GestureWheel(double x, double y, double notches);
}

#endif
