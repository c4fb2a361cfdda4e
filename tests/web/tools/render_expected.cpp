// Renders the picture the carpet core draws first, with emscripten's C library
// and a generator in its default state, and writes it as a binary PPM (P6).
// Built with em++ against the web build's carpet_core and run under node, it
// gives the page's browser test its expected picture.
//
//   node render_expected.js WIDTH HEIGHT SIDE COUNT OUT.ppm
//
// Emscripten's SDL keeps surfaces on a canvas, which node does not have, so
// this program supplies the two SDL calls the core makes on a plain pixel
// array: a fill that clips to the surface and a colour mapping. It sets no
// present step, so the picture stays in the array. The fill is deliberately
// plain (pixel by pixel, nothing shared with the page's own) so that the two
// are checked against each other.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "SDL.h"
#include "Carpet.h"

namespace {

struct Rgb {
    unsigned char r, g, b;
};

int width, height;
std::vector<Rgb> pixels;

}  // namespace

extern "C" {

Uint32 SDL_MapRGB(const SDL_PixelFormat *, Uint8 r, Uint8 g, Uint8 b)
{
    return (Uint32)r << 16 | (Uint32)g << 8 | b;
}

int SDL_FillRect(SDL_Surface *, const SDL_Rect *rect, Uint32 color)
{
    long long x0 = 0, y0 = 0, x1 = width, y1 = height;
    if (rect != nullptr) {
        x0 = rect->x;
        y0 = rect->y;
        x1 = x0 + rect->w;
        y1 = y0 + rect->h;
    }
    const Rgb c = {(unsigned char)(color >> 16), (unsigned char)(color >> 8), (unsigned char)color};
    for (long long y = y0; y < y1; ++y)
        for (long long x = x0; x < x1; ++x)
            if (x >= 0 && x < width && y >= 0 && y < height)
                pixels[y * width + x] = c;
    return 0;
}

}  // extern "C"

int main(int argc, char *argv[])
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT SIDE COUNT OUT.ppm\n", argv[0]);
        return 64;
    }
    width = std::atoi(argv[1]);
    height = std::atoi(argv[2]);
    const int side = std::atoi(argv[3]), count = std::atoi(argv[4]);
    if (width <= 0 || height <= 0) {
        std::fprintf(stderr, "bad size %dx%d\n", width, height);
        return 64;
    }
    pixels.assign((size_t)width * height, Rgb{0x55, 0x55, 0x55});  // not black: the clear must cover it

    SDL_PixelFormat format = {};
    SDL_Surface surface = {};
    surface.format = &format;
    surface.w = width;
    surface.h = height;
    screen = &surface;

    DrawSierpinskiCarpet(NP(width / 2, height / 2), side, count);

    std::FILE *out = std::fopen(argv[5], "wb");
    if (out == nullptr) {
        std::perror(argv[5]);
        return 1;
    }
    std::fprintf(out, "P6\n%d %d\n255\n", width, height);
    std::fwrite(pixels.data(), sizeof(Rgb), pixels.size(), out);
    return std::fclose(out) == 0 ? 0 : 1;
}
