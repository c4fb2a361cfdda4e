#include "Desktop.h"

#include "DeskExplore.h"

SDL_Surface *(SDLCALL *desk_setVideoMode)(int width, int height, int bpp, Uint32 flags) = SDL_SetVideoMode;

SDL_Surface *desk_OpenWindow(void)
{
    screen = desk_setVideoMode(DESK_WIDTH, DESK_HEIGHT, DESK_BPP, SDL_DOUBLEBUF);
    return screen;
}

void desk_StartUp(view *v)
{
    if (desk_OpenWindow() == NULL)
        desk_Fatal(2, DESK_MODE_FAILED);
    SDL_WM_SetCaption(DESK_TITLE, NULL);
    desk_Start(v);
}

void desk_Start(view *v)
{
    desk_ExploreReset();
    ViewStart(v, DESK_COUNT);
}

void desk_Reset(view *v)
{
    if (desk_Exploring()) {
        desk_ExploreHome(v);
        return;
    }
    ViewHome(v);
    ViewRedraw(v);
}

static void StepUp(view *v)
{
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

    while (SDL_PollEvent(&ev)) {
        desk_HandleEvent(v, &ev);
        if (more != NULL)
            more(v, &ev);
    }
    if (desk_Exploring())
        desk_ExploreEndFrame(v);
    else
        ViewEndFrame(v, NULL);
}
