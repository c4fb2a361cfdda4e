#include "Desktop.h"
#include "QuitSignal.h"

void desk_Reset(view *v)
{
    v->base = 81;
    v->center = NP(screen->w / 2, screen->h / 2);
    v->step = 1;
    ViewRedraw(v);
}

void desk_Start(view *v)
{
    v->center = NP(screen->w / 2, screen->h / 2);
    v->base = 81;
    v->step = 1;
    v->count = DESK_COUNT;
    v->done = false;
    v->yPlus = v->yMinus = v->xPlus = v->xMinus = v->basePlus = v->baseMinus = false;
    ViewRedraw(v);
}

/* The flag a key holds, or NULL for keys that act once or not at all. */
static bool *HeldFlag(view *v, SDLKey key)
{
    switch (key) {
    case SDLK_UP:    return &v->yPlus;
    case SDLK_DOWN:  return &v->yMinus;
    case SDLK_LEFT:  return &v->xPlus;
    case SDLK_RIGHT: return &v->xMinus;
    case SDLK_w:     return &v->basePlus;
    case SDLK_s:     return &v->baseMinus;
    default:         return NULL;
    }
}

void desk_HandleEvent(view *v, const SDL_Event *ev)
{
    bool *flag;

    switch (ev->type) {
    case SDL_QUIT:
        v->done = true;
        break;
    case SDL_KEYDOWN:
        flag = HeldFlag(v, ev->key.keysym.sym);
        if (flag != NULL)
            *flag = true;
        else if (ev->key.keysym.sym == SDLK_q)
            v->step = WrapAdd(v->step, 1);
        else if (ev->key.keysym.sym == SDLK_a)
            v->step = WrapAdd(v->step, -1);
        else if (ev->key.keysym.sym == SDLK_e)
            desk_Reset(v);
        break;
    case SDL_KEYUP:
        flag = HeldFlag(v, ev->key.keysym.sym);
        if (flag != NULL)
            *flag = false;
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
    /* A termination signal received by now is this drain's quit event. */
    if (qsig_received)
        v->done = true;
    if (ViewHeld(v))
        ViewRedraw(v);
    ViewAdjust(v);
}
