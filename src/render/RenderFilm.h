// A zoom film's path: the views of its frames, from one view to another on
// the same screen.
//
// The two views differ by a similarity: a change of scale about the one
// place of the screen that shows the same part of the carpet in both (or,
// at the same scale, a move). Every frame is the last view zoomed about
// that point by a whole number of units per frame (or moved by whole
// pixels per frame), worked backward from the last, so the scale changes by
// the same factor every frame, nothing jumps back, and the last frame is
// the second view exactly.
#ifndef CARPET_RENDER_FILM_H
#define CARPET_RENDER_FILM_H

#include <string>

#include "Explore.h"

struct render_film {
    explore last;      // the last frame's view, settled
    long frames;       // at least 2
    Sint32 units;      // zoom units a frame (0: a move)
    double px, py;     // the fixed point, as ExploreZoomUnits takes it
    Sint32 dx, dy;     // pixels a frame, for a move
};

// The film of frames frames from a to b (on the same screen). False with a
// message when the views are the same, or too far apart in place for a
// move at one scale.
bool RenderFilmPlan(const explore *a, const explore *b, long frames, render_film *film, std::string *error);
// The view of frame k, 0 ... frames - 1.
void RenderFilmFrame(const render_film *film, long k, explore *out);

// b's place minus a's along one axis, in outer squares, exact to the
// precision of a long double whatever the depth.
long double RenderPlaceDifference(const explore_axis *a, const explore_axis *b);

#endif
