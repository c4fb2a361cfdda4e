/*
 * Exported calls through which the page's scripts read and drive explore mode on the one view
 * attached at start; the text goes through the shown mode's link formatter.
 */
#include "WebExplore.h"

#include <emscripten.h>

#include "Desktop.h"
#include "ExploreText.h"

static view *web_explore_view;
static char web_explore_text[EXPLORE_TEXT_MAX];

void web_ExploreAttach(view *v)
{
    web_explore_view = v;
}

/* The longest view text the program reads: the page checks a text's length
 * before handing it over. */
extern "C" EMSCRIPTEN_KEEPALIVE int web_ExploreTextMax(void)
{
    // One byte of the buffer is kept for the terminating null.
    return EXPLORE_TEXT_MAX - 1;
}

extern "C" EMSCRIPTEN_KEEPALIVE int web_Exploring(void)
{
    return desk_Mode()->link != NULL ? 1 : 0;
}

extern "C" EMSCRIPTEN_KEEPALIVE const char *web_ExploreText(void)
{
    const desk_mode *shown = desk_Mode();

    // A missing or failing formatter yields an empty text instead of stale bytes.
    if (shown->link == NULL || !shown->link(web_explore_text, sizeof web_explore_text))
        web_explore_text[0] = '\0';
    return web_explore_text;
}

extern "C" EMSCRIPTEN_KEEPALIVE int web_ExploreOpen(const char *text)
{
    return desk_ExploreOpen(web_explore_view, text) ? 1 : 0;
}

extern "C" EMSCRIPTEN_KEEPALIVE void web_ExploreToggle(void)
{
    desk_ExploreToggle(web_explore_view);
}
