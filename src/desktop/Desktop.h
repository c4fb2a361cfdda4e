/* The desktop viewer's window, start-up after SDL_Init, key bindings and
 * frame step, shared by the desktop program and the web page. main() owns
 * SDL_Init and its own layers; everything else lives here so tests can
 * drive it with real SDL events and a stand-in video-mode call. */
#ifndef CARPET_DESKTOP_H
#define CARPET_DESKTOP_H

#include "Bindings.h"
#include "DeskMode.h"
#include "View.h"

#define DESK_WIDTH 640
#define DESK_HEIGHT 480
#define DESK_BPP 32
#define DESK_COUNT 9000
#define DESK_TITLE "Sierpinski Carpet - https://sierpinski-carpet.example.org/"
/* The window title while exploring. */
#define DESK_EXPLORE_TITLE DESK_TITLE " - explore"

/* The video-mode call desk_OpenWindow makes: SDL_SetVideoMode, unless a
 * test puts a stand-in here. */
extern SDL_Surface *(SDLCALL *desk_setVideoMode)(int width, int height, int bpp, Uint32 flags);
/* The desktop's window: DESK_WIDTH x DESK_HEIGHT x DESK_BPP, double
 * buffered, set as screen. NULL when SDL refused; screen is then NULL. */
SDL_Surface *desk_OpenWindow(void);
/* Start-up after SDL_Init: the window (a refusal is fatal, status 2), the
 * title, then desk_Start. */
void desk_StartUp(view *v);
/* Start values (ViewStart with count 9000) and the first picture. screen
 * must be open. */
void desk_Start(view *v);
/* e: the shown view's start values, drawn at once. */
void desk_Reset(view *v);

/* The views the viewer can show (DeskMode.h), each with the window's title
 * while it is shown; ends with a NULL mode. The first, the standard view, is
 * shown from the start. A view of a new kind is a row here and a file of its
 * own. */
struct desk_modeEntry {
    const desk_mode *mode;
    const char *title;
};
extern const desk_modeEntry desk_modes[];
/* The view shown now. Keys, pointer and frame end act through it; nothing
 * else knows which view is shown. */
const desk_mode *desk_Mode(void);
/* The window title of the view shown. */
const char *desk_Title(void);
/* The standard view shown, nothing drawn: desk_Start calls this. */
void desk_ModeReset(void);
/* The d key: explore on from the standard view, or off back to it
 * (DeskExplore.h says where each lands). Either way the picture is
 * drawn at once and the title says the view; when explore has no view to
 * show, nothing changes and nothing is drawn. */
void desk_ExploreToggle(view *v);
/* Explore on at the view text names (desk_ExploreLoad), drawn at once;
 * false, and nothing changed, when the text is refused. */
bool desk_ExploreOpen(view *v, const char *text);

/* The keys of the desktop viewer, shared with the web page: the arrows, w
 * and s while held; q, a and e once per press. */
extern const binding desk_keys[];
/* Act on one event: the key table, and the window's close. */
void desk_HandleEvent(view *v, const SDL_Event *ev);
/* One frame: drain the queue, then the shown view's frame end: redraw if
 * an input is held, adjust. */
void desk_Frame(view *v);
/* The same frame, with each event also given to more (when not NULL) after
 * the key table has had it: a front end's own input. */
void desk_FrameWith(view *v, void (*more)(view *v, const SDL_Event *ev));

/* The message of a refused video mode, for desk_Fatal with status 2, made
 * from the mode's numbers above. */
#define DESK_MODE_FAILED VIEW_MODE_FAILED(DESK_WIDTH, DESK_HEIGHT, DESK_BPP)

/* Report a fatal start-up failure with SDL's error text in place of %s, then
 * exit with status. A message box on Windows, standard error elsewhere. */
void desk_Fatal(int status, const char *format);

#endif
