/* Explore mode on the page: what the page's scripts (explore.js) ask the
 * program about it. The explore control itself presses d (controls.js); the
 * scripts follow the mode from here, keep the view in the page's address,
 * and open a view named by the address at start. */
#ifndef CARPET_WEB_EXPLORE_H
#define CARPET_WEB_EXPLORE_H

#include "View.h"

/* The view d and these calls act on, for the rest of the run. */
void web_ExploreAttach(view *v);

extern "C" {
/* 1 while exploring (the view shown is one a link names), else 0. */
int web_Exploring(void);
/* The view shown as a link's text (ExploreFormat), or "" when no link names
 * it (not exploring). The text lives until the next call. */
const char *web_ExploreText(void);
/* Explore on at the view text names, drawn at once: 1; 0, and nothing
 * changed, when the program refuses the text (ExploreParse). */
int web_ExploreOpen(const char *text);
/* As the key d: explore on from the view shown, or off. */
void web_ExploreToggle(void);
}

#endif
