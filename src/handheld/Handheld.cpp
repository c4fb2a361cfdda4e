#include "Handheld.h"
#include "Rand.h"

#include <unistd.h>

SDL_Joystick *joystick = NULL;

void hh_Present(void)
{
    SDL_Flip(screen);
    SDL_Delay(1);
}

void hh_Start(view *v)
{
    ViewStart(v, HH_COUNT);
}

/* Base is home before the draw, so the reset's picture has the start side
 * whatever base held. */
void hh_Reset(view *v)
{
    ViewHome(v);
    v->count = HH_COUNT;
    ViewRedraw(v);
}

/* The held buttons: the stick's eight directions (the diagonals hold two
 * flags), A and X. Press sets every flag of the button, release clears them
 * all, whatever another button holds. */
static void SetHeld(view *v, Uint8 button, bool on)
{
    switch (button) {
    case 0:  v->yPlus = on; break;
    case 4:  v->yMinus = on; break;
    case 2:  v->xPlus = on; break;
    case 6:  v->xMinus = on; break;
    case 1:  v->yPlus = on; v->xPlus = on; break;
    case 7:  v->yPlus = on; v->xMinus = on; break;
    case 3:  v->yMinus = on; v->xPlus = on; break;
    case 5:  v->yMinus = on; v->xMinus = on; break;
    case 12: v->basePlus = on; break;
    case 14: v->baseMinus = on; break;
    default: break;
    }
}

void hh_HandleEvent(view *v, const SDL_Event *ev)
{
    switch (ev->type) {
    case SDL_QUIT:
        v->done = true;
        break;
    case SDL_JOYBUTTONUP:
        SetHeld(v, ev->jbutton.button, false);
        break;
    case SDL_JOYBUTTONDOWN:
        switch (ev->jbutton.button) {
        case 11: /* R */
            v->step = WrapAdd(v->step, 1);
            break;
        case 10: /* L */
            v->step = WrapAdd(v->step, -1);
            break;
        case 15: /* Y */
            hh_Reset(v);
            break;
        case 16: /* volume up */
            v->count = WrapAdd(v->count, HH_COUNT_STEP);
            ViewRedraw(v);
            break;
        case 17: /* volume down: never below 0, redrawn even when it stays */
            if (v->count != 0)
                v->count = WrapAdd(v->count, -HH_COUNT_STEP);
            ViewRedraw(v);
            break;
        case 13: /* B */
            v->done = true;
            break;
        default:
            SetHeld(v, ev->jbutton.button, true);
            break;
        }
        break;
    default:
        break;
    }
}

bool hh_Frame(view *v)
{
    SDL_Event ev;

    while (SDL_PollEvent(&ev))
        hh_HandleEvent(v, &ev);
    /* The pool's refill comes between the redraw and the adjustment. */
    ViewEndFrame(v, rnd_AddList);
    return v->done;
}

void ReturnToMenu(void)
{
    SDL_Quit();
    if (chdir(HH_MENU_DIR) != 0) {
        /* Not fatal: the menu is started from wherever we are. */
    }
    execl(HH_MENU_PATH, HH_MENU_PATH, (char *)NULL);
    /* Only reached when the exec failed: the exit goes on as it was. */
}
