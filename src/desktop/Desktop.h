/* The desktop viewer's view state, key bindings and frame step. main() owns
 * the start-up; everything after it lives here so tests can drive it with
 * real SDL events. */
#ifndef CARPET_DESKTOP_H
#define CARPET_DESKTOP_H

#include "View.h"

#define DESK_WIDTH 640
#define DESK_HEIGHT 480
#define DESK_BPP 32
#define DESK_COUNT 9000
#define DESK_TITLE "Sierpinski Carpet - https://sierpinski-carpet.example.org/"

/* Start values (centre of the screen, base 81, step 1, count 9000, nothing
 * held) and the first picture. screen must be open. */
void desk_Start(view *v);
/* Base, centre and step back to their start values, drawn at once. */
void desk_Reset(view *v);
/* Act on one event: the key table, and the window's close. */
void desk_HandleEvent(view *v, const SDL_Event *ev);
/* One frame: drain the queue, redraw if an input is held, adjust. */
void desk_Frame(view *v);
/* The same frame, with each event also given to more (when not NULL) after
 * the key table has had it: a front end's own input. */
void desk_FrameWith(view *v, void (*more)(view *v, const SDL_Event *ev));

/* The message of a refused video mode, for desk_Fatal with status 2. */
#define DESK_MODE_FAILED "Couldn't set 640x480x32 video mode: %s\n"

/* Report a fatal start-up failure with SDL's error text in place of %s, then
 * exit with status. A message box on Windows, standard error elsewhere. */
void desk_Fatal(int status, const char *format);

#endif
