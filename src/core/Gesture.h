/* Pointer gestures on a view: a drag moves it, a pinch or the mouse wheel
 * resizes it about a point. Every front end with a pointer reports its
 * gestures here in picture pixels; the view changes at once and is drawn
 * once by GestureDraw.
 *
 * A gesture is measured from where it started: each move applies to the
 * view as it was at the start, not to the last move's result, so rounding
 * does not add up over a gesture and a slow drag is not lost. When the keys
 * change the view during a gesture, the gesture goes on from the view as the
 * keys left it. */
#ifndef CARPET_GESTURE_H
#define CARPET_GESTURE_H

#include "View.h"

/* One wheel notch resizes by 2^(1/3): three notches double or halve. */
#define GESTURE_NOTCH 1.2599210498948731648

struct gesture {
    /* The view's centre and base at the start, and the start's point and
     * pointer spread ratio. */
    point startCenter;
    Sint32 startBase;
    double startX, startY, startRatio;
    /* What the gesture last gave the view: anything else means the keys
     * changed it meanwhile. */
    point setCenter;
    Sint32 setBase;
    /* The point and ratio of the last start or move. */
    double lastX, lastY, lastRatio;
    /* A run of wheel notches at one point, and their product so far. */
    bool wheeling;
    double wheelX, wheelY, wheelRatio;
    /* The gesture changed the view since GestureDraw last ran. */
    bool dirty;
};

/* x to the nearest whole number, halves up, within the 32-bit range: how
 * a gesture turns pointer positions into pixels. */
Sint32 GestureRound(double x);

/* No gesture yet, nothing to draw. */
void GestureInit(gesture *g, const view *v);
/* A gesture starts, or goes on with another number of pointers, at (x, y)
 * (for several pointers, their midpoint); later moves are measured from
 * here and from the view as it is now. Ends any run of wheel notches. */
void GestureStart(gesture *g, const view *v, double x, double y);
/* The gesture's point is now (x, y) and the pointers' spread is ratio times
 * what it was at the start (1 for one pointer): the part of the figure that
 * was under the start point goes to (x, y), resized about it by ratio. A
 * ratio that is not a positive finite number changes nothing. */
void GestureMove(gesture *g, view *v, double x, double y, double ratio);
/* notches wheel notches at (x, y), positive to grow, negative to shrink,
 * fractions allowed: a resize by GESTURE_NOTCH to that power about (x, y).
 * Notches at the same point as the last ones add up from the same start. */
void GestureWheel(gesture *g, view *v, double x, double y, double notches);
/* Draws the view if a gesture changed it since the last call and no held
 * input redrew it this frame. Call after the frame's own step. */
void GestureDraw(gesture *g, const view *v);

#endif
