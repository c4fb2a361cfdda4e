/* Keys pressed by the page's on-screen controls. A control stands for one or
 * more keyboard keys, named as the browser names them (KeyboardEvent.key);
 * the page calls web_Key as it is pressed and released, and the key goes onto
 * SDL's event queue as a key event with that key's symbol, like a key of the
 * keyboard. The next frame's drain hands it to the desktop's key table, so a
 * control does exactly what its keys do. */
#include <emscripten.h>
#include <string.h>

#include "SDL.h"

/* The symbol of a key name, or SDLK_UNKNOWN: the arrows by their names, a
 * letter by itself. */
static SDLKey Symbol(const char *name)
{
    static const struct {
        const char *name;
        SDLKey sym;
    } named[] = {
        {"ArrowUp", SDLK_UP},
        {"ArrowDown", SDLK_DOWN},
        {"ArrowLeft", SDLK_LEFT},
        {"ArrowRight", SDLK_RIGHT},
    };
    size_t i;

    for (i = 0; i < sizeof named / sizeof named[0]; ++i)
        if (strcmp(name, named[i].name) == 0)
            return named[i].sym;
    if (name[0] >= 'a' && name[0] <= 'z' && name[1] == '\0')
        return (SDLKey)name[0];
    return SDLK_UNKNOWN;
}

/* Queues a key-down (down != 0) or key-up event for the key `name`; an
 * unknown name queues nothing. */
extern "C" EMSCRIPTEN_KEEPALIVE void web_Key(const char *name, int down)
{
    SDL_Event ev;
    SDLKey sym = Symbol(name);

    if (sym == SDLK_UNKNOWN)
        return;
    memset(&ev, 0, sizeof ev);
    ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    ev.key.keysym.sym = sym;
    SDL_PushEvent(&ev);
}
