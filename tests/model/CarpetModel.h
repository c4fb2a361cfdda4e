// The tests' own models of a carpet picture, worked out without the renderer:
// a per-pixel model from base-3 digits for sides that are powers of three, and
// a breadth-first list in 64-bit arithmetic for any side and centre. Colours
// come straight from rand(), three draws per square in list order (red, green,
// blue, each in 0 ... 254), so a square in the wrong place, of the wrong
// generation or at the wrong position in the list shows up as a wrong pixel.
// Shared by the renderer's unit test and its fuzz target.
#ifndef CARPET_TESTS_CARPET_MODEL_H
#define CARPET_TESTS_CARPET_MODEL_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "SDL.h"

namespace carpet_model {

struct Rect {   // inclusive pixel bounds; empty when x0 > x1
    int x0, y0, x1, y1;
};
const Rect kNothing = {1, 1, 0, 0};

// The pixel at (x, y) of a 16- or 32-bit surface.
Uint32 PixelAt(const SDL_Surface *s, int x, int y);

// The colours of the first n squares created after srand(seed), mapped to
// `format`.
std::vector<Uint32> ColoursFromSeed(const SDL_PixelFormat *format, unsigned seed, size_t n);

// Number of squares of generations 0 ... k: 1 + 8 + ... + 8^k.
long long SquaresUpToGeneration(int k);

// Carpet whose first square has side 3^k, centred on (cx, cy), as a function
// of the pixel. The carpet fills a grid 3^(k+1) pixels wide. Reading the
// pixel's offsets in that grid digit by digit from the top, base 3: where both
// digits are 1 the pixel lies in a square of that generation; any other pair
// names the child (left, right, above, below, below right, above left, below
// left, above right) to descend into. The path gives the square's place in
// the breadth-first list; it exists if that place is below 1 + 8 * count.
// `colours` must hold min(1 + 8 * count, SquaresUpToGeneration(k)) entries.
struct PowerOfThreeCarpet {
    long long cx, cy;
    int k;
    long long count;
    const std::vector<Uint32> *colours;
    Uint32 black;

    Uint32 operator()(int px, int py) const;
};

// A value brought back into 32-bit two's complement.
int32_t Wrap32(int64_t v);

struct ModelSquare {
    int32_t x, y, size;
};

// The breadth-first list for any centre and side, in 64-bit arithmetic with
// every centre and distance brought back into 32-bit two's complement.
std::vector<ModelSquare> ModelList(int32_t cx, int32_t cy, int32_t size, int count);

// Pixels of a square: x - size/2 ... x - size/2 + size - 1 (likewise y),
// clipped to a w x h surface; nothing for a side of 0 or less.
Rect Covered(int64_t x, int64_t y, int64_t size, int w, int h);

// Paints the model's list in order onto a black picture of the surface's
// size and format, with the colours drawn after srand(seed); row by row.
std::vector<Uint32> PaintModel(const std::vector<ModelSquare> &list, unsigned seed,
                               const SDL_Surface *surface);

// True when the generator, seeded with `seed` before some calls, has given
// exactly `draws` values since: its next two values are the two that follow
// that many from the seed. Takes those two values and leaves the generator
// reseeded.
bool GeneratorAdvancedBy(unsigned seed, long long draws);

}  // namespace carpet_model

#endif
