/* The desktop program's own input over the view module it shares with the
 * web page: the mouse (a left-button drag moves the figure, the wheel
 * resizes it about the pointer), full screen (F11, Alt+Enter) and saving
 * the picture (F12). The page has gestures and saving of its own and never
 * calls this, so nothing acts twice. */
#ifndef CARPET_WINDOW_H
#define CARPET_WINDOW_H

#include "Desktop.h"

/* The desktop program's own keys: F11 and Alt+Enter for full screen, F12
 * to save the picture. */
extern const binding desk_windowKeys[];

/* A mouse button: what its press does on the picture (a press on full
 * screen's bars does nothing) and what its release does, wherever the
 * pointer is; NULL for nothing. x, y: the pointer on the picture's pixels. */
struct desk_mouseBinding {
    Uint8 button;
    void (*press)(view *v, double x, double y);
    void (*release)(view *v, double x, double y);
    const char *name;   /* the input as the docs name it */
    const char *help;   /* what it does, for the docs */
};
/* The buttons of the mouse the program acts on; ends with a NULL name. */
extern const desk_mouseBinding desk_mouse[];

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
