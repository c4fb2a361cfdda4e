/* carpet_desktop: a Sierpinski carpet in a 640x480 window or full screen,
 * driven by keys and the mouse. */
#include <stdlib.h>

#include "SDL.h"
#include "QuitSignal.h"
#include "Desktop.h"
#include "Present.h"
#include "Window.h"

int main(int argc, char *argv[])
{
    view v;
    const SDL_VideoInfo *desktop;

    (void)argc;
    (void)argv;

    /* Before SDL_Init, so that SDL keeps its own handler off SIGTERM and
     * SIGINT: a signal then ends the loop the way a quit event does. */
    qsig_Install();
    pres_Prepare();

    if (SDL_Init(SDL_INIT_VIDEO) < 0)
        desk_Fatal(1, "Couldn't initialize SDL: %s\n");
    atexit(SDL_Quit);

    /* Until the first video mode is set, SDL reports the desktop's own
     * size; full screen takes it as it is. */
    desktop = SDL_GetVideoInfo();
    pres_Init(desktop != NULL ? desktop->current_w : 0, desktop != NULL ? desktop->current_h : 0);

    screen = SDL_SetVideoMode(DESK_WIDTH, DESK_HEIGHT, DESK_BPP, SDL_DOUBLEBUF);
    if (screen == NULL)
        desk_Fatal(2, DESK_MODE_FAILED);
    SDL_WM_SetCaption(DESK_TITLE, NULL);

    desk_Start(&v);
    desk_WindowStart(&v);
    while (!v.done)
        desk_WindowFrame(&v);
    return 0;
}
