/*
 * Keeps the explore view, its pointer gesture and a flag for an undrawn gesture change as
 * file-level state, and fills a desk_mode record whose operations draw and move that view instead
 * of the standard one in v. Enter builds the explore view from v's centre and base, falling back
 * to the start view, and Leave turns it back into v's centre and base or resets them. Pointer
 * moves and wheel notches only change the view and set the flag; PointerDraw draws it at most once
 * per call.
 */
#include "DeskExplore.h"

#include "ExploreDraw.h"
#include "ExploreGesture.h"
#include "ExploreText.h"

static explore desk_explore;
static explore_gesture desk_exploreGesture;
/* A gesture changed the view since the pointer's draw last ran. */
static bool desk_exploreDirty;

explore *desk_ExploreView(void)
{
    return &desk_explore;
}

bool desk_ExploreLoad(const char *text)
{
    // Parsed into a local first, so a refused text leaves the current explore view as it was.
    explore e;

    if (!ExploreParse(&e, text, screen->w, screen->h))
        return false;
    desk_explore = e;
    return true;
}

static void Redraw(const view *v)
{
    explore_target t = ExploreSurfaceTarget(screen);

    ExploreDraw(&desk_explore, &t, v->count, NULL);
    if (carpet_present != NULL)
        carpet_present();
}

/* The start view, as explore's; false on a screen without pixels, which
 * has no explore view. */
static bool StartView(void)
{
    // Centred on the screen at the standard start base, sized to the screen.
    return ExploreFromView(&desk_explore, NP(screen->w / 2, screen->h / 2), VIEW_START_BASE, screen->w, screen->h);
}

static void Home(view *v)
{
    // Also resets step to 1 in v, which the explore view borrows; v's centre and base get reset
    // too, but Leave overwrites both either way.
    ViewHome(v);
    /* Shown, so the screen has pixels: the start view exists. */
    StartView();
    Redraw(v);
}

static void Adjust(view *v)
{
    ExploreAdjust(&desk_explore, v);
}

static bool Enter(view *v)
{
    // The start view is tried only when v's centre and base give no explore view, so false means
    // neither exists and the mode stays off.
    return ExploreFromView(&desk_explore, v->center, v->base, screen->w, screen->h) || StartView();
}

static void Leave(view *v)
{
    point center;
    Sint32 base;

    if (ExploreToView(&desk_explore, &center, &base)) {
        v->center = center;
        v->base = base;
    } else {
        ViewHome(v);
    }
}

static void PointerInit(const view *v)
{
    (void)v;
    // Any earlier gesture is dropped and no change waits to be drawn.
    ExploreGestureStart(&desk_exploreGesture, 0, 0);
    desk_exploreDirty = false;
}

static void PointerStart(const view *v, double x, double y)
{
    (void)v;
    ExploreGestureStart(&desk_exploreGesture, x, y);
}

static void PointerMove(view *v, double x, double y, double ratio)
{
    (void)v;
    // Only marked here: many moves in one drain then cost a single picture, drawn by PointerDraw.
    if (ExploreGestureMove(&desk_exploreGesture, &desk_explore, x, y, ratio))
        desk_exploreDirty = true;
}

static void PointerWheel(view *v, double x, double y, double notches)
{
    (void)v;
    if (ExploreGestureWheel(&desk_exploreGesture, &desk_explore, x, y, notches))
        desk_exploreDirty = true;
}

static void PointerDraw(const view *v, bool shown)
{
    // A held input has already drawn this frame, so the pending change needs no second picture;
    // the flag is cleared even when hidden.
    if (desk_exploreDirty && shown && !ViewHeld(v))
        Redraw(v);
    desk_exploreDirty = false;
}

static bool Link(char *out, size_t size)
{
    return ExploreFormat(&desk_explore, out, size);
}

const desk_mode desk_exploreMode = {
    Redraw, Home, Adjust,
    Enter, Leave,
    PointerInit, PointerStart, PointerMove, PointerWheel, PointerDraw,
    Link
};
