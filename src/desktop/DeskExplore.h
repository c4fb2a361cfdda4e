/* Explore mode of the desktop viewer and the web page: the d key draws the
 * carpet with explore's view and picture (Explore.h) instead of the standard ones,
 * and back. Off at start; while off nothing here acts. While on, the held
 * keys, q, a and e act on the explore view, the standard view waits, and no
 * rand() values are drawn, so the standard colours go on where they were. */
#ifndef CARPET_DESK_EXPLORE_H
#define CARPET_DESK_EXPLORE_H

#include "Desktop.h"
#include "Explore.h"
#include "ExploreDraw.h"
#include "ExploreText.h"

/* The window title while exploring. */
#define DESK_EXPLORE_TITLE DESK_TITLE " - explore"

/* Off, with no explore view: desk_Start calls this. */
void desk_ExploreReset(void);
/* Whether explore is on. */
bool desk_Exploring(void);
/* The explore view, while exploring. */
explore *desk_ExploreView(void);
/* The title of the mode the viewer is in. */
const char *desk_Title(void);

/* The d key: on, from the standard view as it stands (centre and scale kept;
 * a base too small to show anything starts from the start view; a screen
 * without pixels stays off, nothing drawn); off, the
 * explore view drawn the standard way when its numbers fit the standard view,
 * otherwise back to the start as e does. Either way the picture is drawn at
 * once and the title says the mode. */
void desk_ExploreToggle(view *v);
/* Explore on at the view text names (ExploreParse), drawn at once; false,
 * and nothing changed, when the text is refused. */
bool desk_ExploreOpen(view *v, const char *text);
/* e while exploring: the start view, explored, step 1. */
void desk_ExploreHome(view *v);
/* The picture of the mode's view. */
void desk_ExploreRedraw(const view *v);
/* The end of a frame while exploring, as ViewEndFrame for the standard view:
 * a termination signal counts as a quit, the picture is drawn again while
 * an input is held, then the held inputs adjust the explore view. */
void desk_ExploreEndFrame(view *v);

#endif
