/* The desktop program's own input over the view module it shares with the
 * web page: the mouse (a left-button drag moves the figure, the wheel
 * resizes it about the pointer), full screen (F11, Alt+Enter) and saving
 * the picture (F12). The page has gestures and saving of its own and never
 * calls this, so nothing acts twice. */
#ifndef CARPET_WINDOW_H
#define CARPET_WINDOW_H

#include "Desktop.h"

/* After desk_Start: no drag, no gesture. */
void desk_WindowStart(view *v);
/* Act on one event: mouse buttons, wheel and motion, F11, Alt+Enter, F12.
 * Everything else, keys of the shared table included, is left alone. */
void desk_HandleWindowEvent(view *v, const SDL_Event *ev);
/* The desktop's frame: desk_Frame's steps with this layer's events too, then
 * the picture of a mouse change no held input redrew, and the title back
 * once a save's message has been up a few seconds. */
void desk_WindowFrame(view *v);

#endif
