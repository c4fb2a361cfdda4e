// Preloaded into a program (LD_PRELOAD), replaces SDL_SetVideoMode with one
// that fails: it sets SDL's error to $FAIL_VIDEO_MODE_ERROR and returns
// NULL. When $FAIL_VIDEO_MODE_LOG names a file, the requested mode is
// written there as "WIDTH HEIGHT BPP FLAGS", the flags as SDL's names
// joined by '|' ("SDL_SWSURFACE" when none is set).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "SDL.h"

extern "C" SDL_Surface *SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags)
{
    static const struct {
        Uint32 bit;
        const char *name;
    } names[] = {
        {SDL_HWSURFACE, "SDL_HWSURFACE"}, {SDL_ASYNCBLIT, "SDL_ASYNCBLIT"},
        {SDL_ANYFORMAT, "SDL_ANYFORMAT"}, {SDL_HWPALETTE, "SDL_HWPALETTE"},
        {SDL_DOUBLEBUF, "SDL_DOUBLEBUF"}, {SDL_FULLSCREEN, "SDL_FULLSCREEN"},
        {SDL_OPENGL, "SDL_OPENGL"},       {SDL_OPENGLBLIT, "SDL_OPENGLBLIT"},
        {SDL_RESIZABLE, "SDL_RESIZABLE"}, {SDL_NOFRAME, "SDL_NOFRAME"},
    };
    if (const char *log = std::getenv("FAIL_VIDEO_MODE_LOG")) {
        std::string text;
        Uint32 rest = flags;
        for (const auto &n : names) {
            if (flags & n.bit) {
                text += text.empty() ? "" : "|";
                text += n.name;
                rest &= ~n.bit;
            }
        }
        if (rest != 0) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%x", static_cast<unsigned>(rest));
            text += text.empty() ? "" : "|";
            text += hex;
        }
        if (text.empty())
            text = "SDL_SWSURFACE";
        if (std::FILE *f = std::fopen(log, "w")) {
            std::fprintf(f, "%d %d %d %s\n", width, height, bpp, text.c_str());
            std::fclose(f);
        }
    }
    const char *error = std::getenv("FAIL_VIDEO_MODE_ERROR");
    SDL_SetError("%s", error != nullptr ? error : "video mode refused");
    return nullptr;
}
