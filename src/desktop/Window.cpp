#include "Window.h"

#include <time.h>

#include "ExploreText.h"
#include "Png.h"
#include "Pointer.h"
#include "Present.h"
#include "Save.h"

/* The left button went down on the picture and is still held. */
static bool desk_dragging;
/* Whether the title shows a save's outcome, and since when. */
static bool desk_titleShown;
static time_t desk_titleSince;

/* The view chunk of a picture saved now: the shown view's link and the
 * screen it is on, so carpet_render can draw the place again; false (no
 * chunk) for a view no link names (the standard one). */
static bool SaveViewText(char *out, size_t size)
{
    char link[EXPLORE_TEXT_MAX];
    const desk_mode *m = desk_Mode();

    return m->link != NULL && m->link(link, sizeof link) && PngViewText(out, size, link, screen->w, screen->h);
}

/* F12: saves screen's picture and puts "Saved <name>" or "Could not save:
 * <reason>" in the window title. */
static void SaveToTitle(void)
{
    char name[256], reason[256], title[600], view[PNG_TEXT_MAX];
    bool known = SaveViewText(view, sizeof view);

    if (SavePicture(time(NULL), screen, known ? view : NULL, name, sizeof name, reason, sizeof reason))
        SDL_snprintf(title, sizeof title, "Saved %s", name);
    else
        SDL_snprintf(title, sizeof title, "Could not save: %s", reason);
    SDL_WM_SetCaption(title, NULL);
    desk_titleShown = true;
    desk_titleSince = time(NULL);
}

/* Once a frame: about three seconds after a save, the title is the
 * program's own again. */
static void TitleTick(void)
{
    time_t now;

    if (!desk_titleShown)
        return;
    now = time(NULL);
    /* Whole seconds: shown for three to four. A clock set back ends it too. */
    if (now - desk_titleSince > 3 || now < desk_titleSince) {
        SDL_WM_SetCaption(desk_Title(), NULL);
        desk_titleShown = false;
    }
}

void desk_WindowStart(view *v)
{
    desk_PointerInit(v);
    desk_dragging = false;
}

static void FullScreen(view *v)
{
    (void)v;
    /* The pointer's place changes meaning with the display. */
    desk_dragging = false;
    pres_Toggle();
}

static void Save(view *v)
{
    (void)v;
    SaveToTitle();
}

const binding desk_windowKeys[] = {
    {SDLK_F11, 0, 0, FullScreen, "F11", "switch to full screen and back", NULL},
    {SDLK_RETURN, KMOD_ALT, 0, FullScreen, "Alt+Enter", "switch to full screen and back", NULL},
    {SDLK_F12, 0, 0, Save, "F12", "save the picture as a PNG file", NULL},
    BINDING_END
};

static void DragStart(view *v, double x, double y)
{
    desk_dragging = true;
    desk_PointerStart(v, x, y);
}

static void DragEnd(view *v, double x, double y)
{
    if (!desk_dragging)
        return;
    desk_PointerMove(v, x, y, 1);
    desk_dragging = false;
}

/* The wheel waits while a drag is on. */
static void WheelUp(view *v, double x, double y)
{
    if (!desk_dragging)
        desk_PointerWheel(v, x, y, 1);
}

static void WheelDown(view *v, double x, double y)
{
    if (!desk_dragging)
        desk_PointerWheel(v, x, y, -1);
}

/* The left button's motion while held is the drag's own (below). */
const desk_mouseBinding desk_mouse[] = {
    {SDL_BUTTON_LEFT, DragStart, DragEnd, "drag with the left button",
     "drag the carpet: the point under the pointer stays under it"},
    {SDL_BUTTON_WHEELUP, WheelUp, NULL, "wheel up", "make the carpet larger about the pointer"},
    {SDL_BUTTON_WHEELDOWN, WheelDown, NULL, "wheel down", "make the carpet smaller about the pointer"},
    {0, NULL, NULL, NULL, NULL}
};

static void Button(view *v, const SDL_MouseButtonEvent *b)
{
    double x, y;
    /* Signed: a pointer left of or above the picture on sdl12-compat's full
     * screen comes as a negative number in these 16 bits. */
    bool onPicture = pres_Pointer((Sint16)b->x, (Sint16)b->y, &x, &y);
    const desk_mouseBinding *row;

    for (row = desk_mouse; row->name != NULL; ++row)
        if (row->button == b->button)
            break;
    if (row->name == NULL)
        return;
    if (b->type == SDL_MOUSEBUTTONUP) {
        if (row->release != NULL)
            row->release(v, x, y);
        return;
    }
    /* A press on a bar grabs nothing. */
    if (onPicture && row->press != NULL)
        row->press(v, x, y);
}

void desk_HandleWindowEvent(view *v, const SDL_Event *ev)
{
    double x, y;

    switch (ev->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        BindingInput(v, desk_windowKeys, ev->key.keysym.sym, ev->key.keysym.mod, ev->type == SDL_KEYDOWN);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        Button(v, &ev->button);
        break;
    case SDL_MOUSEMOTION:
        if (!desk_dragging)
            break;
        /* A release SDL never reported (the window lost the pointer or the
         * focus meanwhile) ends the drag where it was. */
        if (!(ev->motion.state & SDL_BUTTON(SDL_BUTTON_LEFT))) {
            desk_dragging = false;
            break;
        }
        pres_Pointer((Sint16)ev->motion.x, (Sint16)ev->motion.y, &x, &y);
        desk_PointerMove(v, x, y, 1);
        break;
    default:
        break;
    }
}

void desk_WindowFrame(view *v)
{
    desk_FrameWith(v, desk_HandleWindowEvent);
    desk_PointerDraw(v);
    TitleTick();
}
