/* carpet_web: the desktop viewer on a page's canvas.
 *
 * Start-up is the desktop program's; the frame loop is not. A browser paints
 * the page and delivers events only between calls into the program, so
 * instead of looping until done, main() hands the frame to the browser, which
 * calls it once per animation frame: the desktop's frame step, then the
 * picture of any gesture it did not already draw. */
#include <emscripten.h>

#include "SDL.h"
#include "Desktop.h"
#include "WebExplore.h"
#include "WebGesture.h"

/* From web/present.js: puts width x height RGBA pixels on the canvas. */
extern "C" void web_Present(const void *pixels, int width, int height);

/* The view lives as long as the page, not as long as main(). */
static view v;

/* The page's present step: hands screen's pixels to the canvas. It does not
 * pause: the picture reaches the screen only when the frame returns to the
 * browser, and the main thread must not block (emscripten's SDL_Delay
 * aborts there). */
static void web_PresentStep(void)
{
    if (screen->pixels != NULL)
        web_Present(screen->pixels, screen->w, screen->h);
}

static void Frame(void)
{
    desk_Frame(&v);
    web_GestureDraw();
    if (v.done)
        emscripten_cancel_main_loop();
}

int main(int argc, char *argv[])
{
    (void)argc;
    (void)argv;

    if (SDL_Init(SDL_INIT_VIDEO) < 0)
        desk_Fatal(1, "Couldn't initialize SDL: %s\n");
    /* No atexit(SDL_Quit): the runtime outlives main() and is never shut
     * down, so exit handlers never run; the browser releases everything
     * when the page goes. */

    carpet_present = web_PresentStep;
    desk_StartUp(&v);
    web_GestureAttach(&v);
    web_ExploreAttach(&v);
    /* 0 fps: follow the browser's animation frames. No simulated infinite
     * loop, so main() returns and the page keeps running. */
    emscripten_set_main_loop(Frame, 0, 0);
    return 0;
}
