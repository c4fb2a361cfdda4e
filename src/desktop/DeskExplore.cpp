#include "DeskExplore.h"

#include "QuitSignal.h"

static bool desk_exploring;
static explore desk_explore;

void desk_ExploreReset(void)
{
    desk_exploring = false;
}

bool desk_Exploring(void)
{
    return desk_exploring;
}

explore *desk_ExploreView(void)
{
    return &desk_explore;
}

const char *desk_Title(void)
{
    return desk_exploring ? DESK_EXPLORE_TITLE : DESK_TITLE;
}

void desk_ExploreRedraw(const view *v)
{
    if (desk_exploring) {
        explore_target t = ExploreSurfaceTarget(screen);
        ExploreDraw(&desk_explore, &t, v->count, NULL);
        if (carpet_present != NULL)
            carpet_present();
    } else
        ViewRedraw(v);
}

/* The start view, as explore's; false on a screen without pixels, which
 * has no explore view. */
static bool ExploreStart(void)
{
    return ExploreFromView(&desk_explore, NP(screen->w / 2, screen->h / 2), VIEW_START_BASE, screen->w, screen->h);
}

void desk_ExploreToggle(view *v)
{
    point center;
    Sint32 base;

    if (!desk_exploring) {
        if (!ExploreFromView(&desk_explore, v->center, v->base, screen->w, screen->h) && !ExploreStart())
            return;
        desk_exploring = true;
    } else {
        desk_exploring = false;
        if (ExploreToView(&desk_explore, &center, &base)) {
            v->center = center;
            v->base = base;
        } else {
            ViewHome(v);
        }
    }
    SDL_WM_SetCaption(desk_Title(), NULL);
    desk_ExploreRedraw(v);
}

bool desk_ExploreOpen(view *v, const char *text)
{
    explore e;

    if (!ExploreParse(&e, text, screen->w, screen->h))
        return false;
    desk_explore = e;
    desk_exploring = true;
    SDL_WM_SetCaption(desk_Title(), NULL);
    desk_ExploreRedraw(v);
    return true;
}

void desk_ExploreHome(view *v)
{
    ViewHome(v);
    /* Exploring, the screen has pixels: the start view exists. */
    ExploreStart();
    desk_ExploreRedraw(v);
}

void desk_ExploreEndFrame(view *v)
{
    if (qsig_received)
        v->done = true;
    if (ViewHeld(v))
        desk_ExploreRedraw(v);
    ExploreAdjust(&desk_explore, v);
}
