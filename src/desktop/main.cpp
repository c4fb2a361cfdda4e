/* carpet_desktop: a Sierpinski carpet in a 640x480 window or full screen,
 * driven by keys and the mouse. */
#include <stdlib.h>

#include "SDL.h"
#include "Carpet.h"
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
    /* Which full screen applies is fixed by the SDL that was loaded. */
    pres_Init(desktop != NULL ? desktop->current_w : 0, desktop != NULL ? desktop->current_h : 0,
              PresentSdlScales(SDL_Linked_Version()));
    carpet_present = pres_Present;

    desk_StartUp(&v);
    desk_WindowStart(&v);
    while (!v.done)
        desk_WindowFrame(&v);
    return 0;
}
