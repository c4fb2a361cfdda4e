/*
 * Keeps which view is shown as a pointer into desk_modes, and routes the e and d keys and the
 * frame's end through that row's desk_mode operations. Start-up opens the window through the
 * replaceable video-mode pointer, then resets to the standard row before ViewStart draws the first
 * picture. Each frame drains SDL's queue into the key table and an optional extra handler, then
 * reads the shown mode afresh, so a switch made during the drain sets that same frame's redraw and
 * adjustment.
 */
#include "Desktop.h"

#include "DeskExplore.h"
#include "DeskStandard.h"

const desk_modeEntry desk_modes[] = {
    {&desk_standardMode, DESK_TITLE},
    {&desk_exploreMode, DESK_EXPLORE_TITLE},
    {NULL, NULL}
};

// Always a row of desk_modes with a mode, never the NULL terminator: it is set only from
// desk_modes[0] or from Entry.
static const desk_modeEntry *desk_shown = &desk_modes[0];

const desk_mode *desk_Mode(void)
{
    return desk_shown->mode;
}

const char *desk_Title(void)
{
    return desk_shown->title;
}

void desk_ModeReset(void)
{
    desk_shown = &desk_modes[0];
}

/* The row of mode in desk_modes. */
static const desk_modeEntry *Entry(const desk_mode *mode)
{
    const desk_modeEntry *e;

    // Stops only on a match, so mode must be one of the rows; both callers pass desk_exploreMode.
    for (e = desk_modes; e->mode != mode; ++e)
        ;
    return e;
}

/* Shows the row's view: the title says it, its picture is drawn at once. */
static void Show(view *v, const desk_modeEntry *e)
{
    desk_shown = e;
    SDL_WM_SetCaption(e->title, NULL);
    e->mode->redraw(v);
}

/* A view's own key: on from the standard view, or off back to it. */
static void Toggle(view *v, const desk_mode *mode)
{
    // Only a mode with enter and leave reaches this; if enter finds no view, nothing is switched
    // or drawn.
    if (desk_shown->mode == mode) {
        mode->leave(v);
        Show(v, &desk_modes[0]);
    } else if (mode->enter(v)) {
        Show(v, Entry(mode));
    }
}

void desk_ExploreToggle(view *v)
{
    Toggle(v, &desk_exploreMode);
}

bool desk_ExploreOpen(view *v, const char *text)
{
    // Does not call enter: the view comes from the text, and v's standard view is left as it was
    // for a later switch off.
    if (!desk_ExploreLoad(text))
        return false;
    Show(v, Entry(&desk_exploreMode));
    return true;
}

SDL_Surface *(SDLCALL *desk_setVideoMode)(int width, int height, int bpp, Uint32 flags) = SDL_SetVideoMode;

SDL_Surface *desk_OpenWindow(void)
{
    screen = desk_setVideoMode(DESK_WIDTH, DESK_HEIGHT, DESK_BPP, SDL_DOUBLEBUF);
    return screen;
}

void desk_StartUp(view *v)
{
    // desk_Fatal exits, so screen is open for the title and first picture.
    if (desk_OpenWindow() == NULL)
        desk_Fatal(2, DESK_MODE_FAILED);
    SDL_WM_SetCaption(DESK_TITLE, NULL);
    desk_Start(v);
}

void desk_Start(view *v)
{
    // ViewStart draws through ViewRedraw directly, so the standard row must already be shown for
    // keys and frame ends to match that picture.
    desk_ModeReset();
    ViewStart(v, DESK_COUNT);
}

void desk_Reset(view *v)
{
    desk_Mode()->home(v);
}

static void StepUp(view *v)
{
    // Wraps like held inputs do, so step can turn negative and reverse the keys' direction.
    v->step = WrapAdd(v->step, 1);
}

static void StepDown(view *v)
{
    v->step = WrapAdd(v->step, -1);
}

/* Keys do not repeat, so a key without held flags acts once per press. */
const binding desk_keys[] = {
    {SDLK_UP, 0, HOLD_Y_PLUS, NULL, "Up", "move the carpet down", "Arrows move"},
    {SDLK_DOWN, 0, HOLD_Y_MINUS, NULL, "Down", "move the carpet up", "Arrows move"},
    {SDLK_LEFT, 0, HOLD_X_PLUS, NULL, "Left", "move the carpet right", "Arrows move"},
    {SDLK_RIGHT, 0, HOLD_X_MINUS, NULL, "Right", "move the carpet left", "Arrows move"},
    {SDLK_w, 0, HOLD_BASE_PLUS, NULL, "w", "make the carpet larger", "w / s grow / shrink"},
    {SDLK_s, 0, HOLD_BASE_MINUS, NULL, "s", "make the carpet smaller", "w / s grow / shrink"},
    {SDLK_q, 0, 0, StepUp, "q", "raise the step by 1", "q / a step up / down"},
    {SDLK_a, 0, 0, StepDown, "a", "lower the step by 1", "q / a step up / down"},
    {SDLK_e, 0, 0, desk_Reset, "e", "back to the start: centred, first size, step 1", "e resets"},
    {SDLK_d, 0, 0, desk_ExploreToggle, "d", "explore: any depth, steady colours (again: back)", "d explores"},
    BINDING_END
};

void desk_HandleEvent(view *v, const SDL_Event *ev)
{
    switch (ev->type) {
    case SDL_QUIT:
        v->done = true;
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // The last argument tells BindingInput whether the key was pressed or released, so held
        // flags can be set and cleared.
        BindingInput(v, desk_keys, ev->key.keysym.sym, ev->key.keysym.mod, ev->type == SDL_KEYDOWN);
        break;
    default:
        break;
    }
}

void desk_Frame(view *v)
{
    desk_FrameWith(v, NULL);
}

void desk_FrameWith(view *v, void (*more)(view *v, const SDL_Event *ev))
{
    SDL_Event ev;
    const desk_mode *shown;

    while (SDL_PollEvent(&ev)) {
        desk_HandleEvent(v, &ev);
        if (more != NULL)
            more(v, &ev);
    }
    /* The view the drain left shown. */
    shown = desk_Mode();
    ViewEndFrameBy(v, shown->redraw, shown->adjust, NULL);
}
