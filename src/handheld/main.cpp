/* carpet_handheld: a Sierpinski carpet on the GP2X's 320x240 screen, driven
 * by its buttons; hands the device back to the menu program at exit. */
#include <stdio.h>
#include <stdlib.h>

#include "SDL.h"
#include "QuitSignal.h"
#include "Handheld.h"

int main(int argc, char *argv[])
{
    view v;

    (void)argc;
    (void)argv;

    /* Before SDL_Init, so that SDL keeps its own handler off SIGTERM and
     * SIGINT: a signal then ends the loop the way a quit event does. */
    qsig_Install();

    if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0) {
        fprintf(stderr, "Couldn't initialize SDL: %s\n", SDL_GetError());
        exit(1);
    }
    atexit(ReturnToMenu);
    SDL_ShowCursor(SDL_DISABLE);

    screen = SDL_SetVideoMode(HH_WIDTH, HH_HEIGHT, HH_BPP, 0);
    if (screen == NULL) {
        fprintf(stderr, HH_MODE_FAILED, SDL_GetError());
        exit(2);
    }

    if (SDL_NumJoysticks() > 0) {
        joystick = SDL_JoystickOpen(0);
        if (joystick == NULL)
            fprintf(stderr, "Couldn't open joystick 0: %s\n", SDL_GetError());
    }

    carpet_present = hh_Present;
    hh_Start(&v);
    while (!hh_Frame(&v)) {
    }
    return 0;
}
