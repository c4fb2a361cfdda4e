#include "Desktop.h"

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
    ViewStart(v, DESK_COUNT);
}

void desk_Reset(view *v)
{
    ViewHome(v);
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
    ViewEndFrame(v, NULL);
}
