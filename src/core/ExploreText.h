/* The link text of an explore view: "e1," base "," zoom "," x "," y, base
 * and zoom in decimal, each place as its whole part in decimal, "." and its
 * base-3 digits, trailing zeros left out (none at all: "0.").
 *
 * The texts ExploreFormat writes and those ExploreParse accepts are the same
 * set: every view that moves, resizes and the d key can reach formats to a
 * text that opens that same view again. */
#ifndef CARPET_EXPLORE_TEXT_H
#define CARPET_EXPLORE_TEXT_H

#include "Explore.h"

/* The longest text, its terminating NUL included. The page's script reads
 * it from the program (src/web), so this is its one home. */
#define EXPLORE_TEXT_MAX 320
/* The largest base a text carries: any base a standard view can hold. */
#define EXPLORE_BASE_MAX 0x7fffffff

/* The view as text. Moves since the last resize are folded in first. Needs
 * EXPLORE_TEXT_MAX bytes at most; false, and an empty string written, when
 * size is smaller than the text needs. */
bool ExploreFormat(const explore *e, char *out, size_t size);
/* The view text names on a w x h screen: exactly what ExploreFormat writes:
 * a base within VIEW_BASE_MIN ... EXPLORE_BASE_MAX, a zoom within the limits
 * ExploreZoomUnits keeps, whole parts within +-EXPLORE_WHOLE_MAX, at most
 * EXPLORE_DIGITS digits and no trailing zero, nothing before or after, at
 * most EXPLORE_TEXT_MAX - 1 characters read. Anything else gives false and
 * leaves e as it was. */
bool ExploreParse(explore *e, const char *text, int w, int h);

#endif
