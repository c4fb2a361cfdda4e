/* The standard view as a mode of the viewer (DeskMode.h): the view state
 * itself, drawn by the carpet renderer in fresh colours from rand(), moved
 * by the held keys as ViewAdjust moves it and by the pointer through
 * Gesture.h. It is shown at start, and the other views switch back to it. */
#ifndef CARPET_DESK_STANDARD_H
#define CARPET_DESK_STANDARD_H

#include "DeskMode.h"

extern const desk_mode desk_standardMode;

#endif
