/* Pointer gestures on the canvas: a drag moves the view, a pinch or the
 * mouse wheel resizes it about a point. The page reports them with
 * web_GestureStart and web_GestureMove (exported to JavaScript); the view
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
 * in canvas pixels (the midpoint of the pointers); later moves are measured
 * from here and from the view as it is now. */
void web_GestureStart(double x, double y);
/* The gesture's point is now (x, y) and the pointers' spread is ratio times
 * what it was at the start (1 for one pointer): the part of the figure that
 * was at the start point goes to (x, y), and the figure is resized about it
 * by ratio. */
void web_GestureMove(double x, double y, double ratio);
}

#endif
