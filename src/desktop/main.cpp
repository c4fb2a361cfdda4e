/* carpet_desktop: a Sierpinski carpet in a 640x480 window, driven by keys. */
#include <stdlib.h>

#include "SDL.h"
#include "QuitSignal.h"
#include "Desktop.h"

int main(int argc, char *argv[])
{
    view v;

    (void)argc;
    (void)argv;

    /* Before SDL_Init, so that SDL keeps its own handler off SIGTERM and
     * SIGINT: a signal then ends the loop the way a quit event does. */
    qsig_Install();

    if (SDL_Init(SDL_INIT_VIDEO) < 0)
        desk_Fatal(1, "Couldn't initialize SDL: %s\n");
    atexit(SDL_Quit);

    screen = SDL_SetVideoMode(DESK_WIDTH, DESK_HEIGHT, DESK_BPP, SDL_DOUBLEBUF);
    if (screen == NULL)
        desk_Fatal(2, "Couldn't set 640x480x32 video mode: %s\n");
    SDL_WM_SetCaption(DESK_TITLE, NULL);

    desk_Start(&v);
    while (!v.done)
        desk_Frame(&v);
    return 0;
}
