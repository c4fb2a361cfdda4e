/* The handheld viewer's view state, button bindings, frame step and exit
 * hook. main() owns the start-up; the rest lives here so tests can drive it
 * with real SDL events. */
#ifndef CARPET_HANDHELD_H
#define CARPET_HANDHELD_H

#include "Bindings.h"
#include "View.h"

#define HH_WIDTH 320
#define HH_HEIGHT 240
#define HH_BPP 16
#define HH_COUNT 500
#define HH_COUNT_STEP 500
#define HH_MENU_DIR "/usr/gp2x"
#define HH_MENU_PATH "/usr/gp2x/gp2xmenu"

/* Joystick 0, or NULL: opened once at start-up, then only kept. */
extern SDL_Joystick *joystick;

/* The message of a refused video mode, made from the mode's numbers. */
#define HH_MODE_FAILED VIEW_MODE_FAILED(HH_WIDTH, HH_HEIGHT, HH_BPP)

/* The handheld's present step (carpet_present): flips screen, then pauses
 * 1 ms. */
void hh_Present(void);
/* Start values (ViewStart with count 500) and the first picture, side
 * 3 * VIEW_START_BASE. screen must be open. */
void hh_Start(view *v);
/* Centre, base, step and count back to their start values, drawn at once:
 * the start side whatever base held. */
void hh_Reset(view *v);
/* The buttons of joystick 0 by index, as the GP2X numbers them. */
extern const binding hh_buttons[];
/* Act on one event: the button table, and the quit event. */
void hh_HandleEvent(view *v, const SDL_Event *ev);
/* One frame: drain the queue, redraw if an input is held, refill the pool,
 * adjust. Returns done. */
bool hh_Frame(view *v);

/* Exit hook: shut SDL down and replace this process with the menu program. */
void ReturnToMenu(void);

#endif
