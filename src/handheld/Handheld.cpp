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

static void StepUp(view *v)
{
    v->step = WrapAdd(v->step, 1);
}

static void StepDown(view *v)
{
    v->step = WrapAdd(v->step, -1);
}

static void CountUp(view *v)
{
    v->count = WrapAdd(v->count, HH_COUNT_STEP);
    ViewRedraw(v);
}

/* Never below 0, and redrawn even when it stays there. */
static void CountDown(view *v)
{
    if (v->count != 0)
        v->count = WrapAdd(v->count, -HH_COUNT_STEP);
    ViewRedraw(v);
}

static void Quit(view *v)
{
    v->done = true;
}

/* The stick's eight directions (a diagonal holds two flags) and A and X
 * while held: a release clears every flag of its button, whatever another
 * button holds. The rest once per press; their releases, like every
 * button not listed (8, 9, 18 and above), do nothing. */
const binding hh_buttons[] = {
    {0, 0, HOLD_Y_PLUS, NULL, "stick up", "move the carpet down", NULL},
    {4, 0, HOLD_Y_MINUS, NULL, "stick down", "move the carpet up", NULL},
    {2, 0, HOLD_X_PLUS, NULL, "stick left", "move the carpet right", NULL},
    {6, 0, HOLD_X_MINUS, NULL, "stick right", "move the carpet left", NULL},
    {1, 0, HOLD_Y_PLUS | HOLD_X_PLUS, NULL, "stick up-left", "move the carpet down and right", NULL},
    {7, 0, HOLD_Y_PLUS | HOLD_X_MINUS, NULL, "stick up-right", "move the carpet down and left", NULL},
    {3, 0, HOLD_Y_MINUS | HOLD_X_PLUS, NULL, "stick down-left", "move the carpet up and right", NULL},
    {5, 0, HOLD_Y_MINUS | HOLD_X_MINUS, NULL, "stick down-right", "move the carpet up and left", NULL},
    {12, 0, HOLD_BASE_PLUS, NULL, "A", "make the carpet larger", NULL},
    {14, 0, HOLD_BASE_MINUS, NULL, "X", "make the carpet smaller", NULL},
    {11, 0, 0, StepUp, "R", "raise the step by 1", NULL},
    {10, 0, 0, StepDown, "L", "lower the step by 1", NULL},
    {15, 0, 0, hh_Reset, "Y", "back to the start: centred, first size, step 1, 500 squares", NULL},
    {16, 0, 0, CountUp, "volume up", "draw 500 squares more", NULL},
    {17, 0, 0, CountDown, "volume down", "draw 500 squares fewer (not below 0)", NULL},
    {13, 0, 0, Quit, "B", "quit", NULL},
    BINDING_END
};

/* Only the event's type tells press from release: neither the joystick
 * index nor the state in the event is looked at. */
void hh_HandleEvent(view *v, const SDL_Event *ev)
{
    switch (ev->type) {
    case SDL_QUIT:
        v->done = true;
        break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        BindingInput(v, hh_buttons, ev->jbutton.button, 0, ev->type == SDL_JOYBUTTONDOWN);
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
