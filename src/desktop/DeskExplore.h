/* Explore as a mode of the desktop viewer and the web page (DeskMode.h):
 * explore's view and picture (Explore.h) in place of the standard ones. The
 * d key switches to it and back (Desktop.h). While it is shown, the held
 * keys, q, a, e and the pointer act on the explore view, the standard view
 * waits, and no rand() values are drawn, so the standard colours go on
 * where they were.
 *
 * Switching on starts from the standard view as it stands (centre and scale
 * kept; a base too small to show anything starts from the start view; a
 * screen without pixels has no explore view, and explore stays off).
 * Switching off gives the standard view explore's place when its numbers
 * fit the standard view, otherwise the start values as e gives them. */
#ifndef CARPET_DESK_EXPLORE_H
#define CARPET_DESK_EXPLORE_H

#include "DeskMode.h"
#include "Explore.h"

extern const desk_mode desk_exploreMode;

/* The explore view: the one shown while exploring, the last one after. */
explore *desk_ExploreView(void);
/* The view text names (ExploreParse) on screen's size, as the explore
 * view, to be shown next; false, and nothing changed, when the text is
 * refused. */
bool desk_ExploreLoad(const char *text);

#endif
