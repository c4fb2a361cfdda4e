/*
 * Test-side references for carpet pictures, computed without the renderer. ColoursFromSeed reseeds
 * the C generator and maps three draws per square, so it and PaintModel, which calls it, move the
 * global rand() state. PowerOfThreeCarpet finds a pixel's square by base-3 digits, while ModelList
 * builds the breadth-first squares that Covered and PaintModel rasterise. GeneratorAdvancedBy
 * checks how far rand() has moved since a seed.
 */
#include "CarpetModel.h"

#include <algorithm>
#include <cstdlib>

namespace carpet_model {

Uint32 PixelAt(const SDL_Surface *s, int x, int y)
{
    const Uint8 *row = static_cast<const Uint8 *>(s->pixels) + y * s->pitch;
    // Rows are pitch bytes apart; four-byte pixels are read as Uint32 and anything else as Uint16.
    if (s->format->BytesPerPixel == 4)
        return reinterpret_cast<const Uint32 *>(row)[x];
    return reinterpret_cast<const Uint16 *>(row)[x];
}

std::vector<Uint32> ColoursFromSeed(const SDL_PixelFormat *format, unsigned seed, size_t n)
{
    std::vector<Uint32> c(n);
    std::srand(seed);
    for (size_t i = 0; i < n; ++i) {
        Uint8 r = std::rand() % 255, g = std::rand() % 255, b = std::rand() % 255;
        c[i] = SDL_MapRGB(format, r, g, b);
    }
    return c;
}

long long SquaresUpToGeneration(int k)
{
    // For k = 1 the sum is 1 + 8 = 9.
    long long total = 0, g = 1;
    for (int i = 0; i <= k; ++i, g *= 8)
        total += g;
    return total;
}

Uint32 PowerOfThreeCarpet::operator()(int px, int py) const
{
    // child number by (horizontal digit, vertical digit)
    static const int kChild[3][3] = {
        /* dx = 0 */ {5, 0, 6},
        /* dx = 1 */ {2, -1, 3},
        /* dx = 2 */ {7, 1, 4},
    };
    long long grid = 1;
    for (int i = 0; i <= k; ++i)
        grid *= 3;
    // grid / 2 puts the centre on the middle column: for k = 5, grid 729 and cx lands at offset
    // 364.
    long long u = px - cx + grid / 2, v = py - cy + grid / 2;
    if (u < 0 || v < 0 || u >= grid || v >= grid)
        return black;
    long long place = 0, first = 0, gen_size = 1, digit = grid / 3;
    // digit starts at grid / 3 (243 for k = 5) and drops by a factor of 3 each generation.
    for (int g = 0; g <= k; ++g, digit /= 3) {
        int du = static_cast<int>(u / digit % 3), dv = static_cast<int>(v / digit % 3);
        if (du == 1 && dv == 1) {
            // first counts squares of earlier generations and place is the index within this one,
            // so a pixel in the seed's left child (digits 0, 1) gives n = 1 + 0 = 1.
            long long n = first + place;
            if (n >= 1 + 8 * count)
                return black;
            return (*colours)[static_cast<size_t>(n)];
        }
        place = place * 8 + kChild[du][dv];
        first += gen_size;
        gen_size *= 8;
    }
    // No level had both digits equal to 1, so the pixel is in no square.
    return black;
}

int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

std::vector<ModelSquare> ModelList(int32_t cx, int32_t cy, int32_t size, int count)
{
    static const int kOff[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1},
                                   {1, 1},  {-1, -1}, {-1, 1}, {1, -1}};
    std::vector<ModelSquare> list;
    // A negative count reserves room for the seed only.
    list.reserve(1 + 8 * size_t(count > 0 ? count : 0));
    list.push_back({cx, cy, size});
    for (int i = 0; i < count; ++i) {
        ModelSquare p = list[i];
        int32_t child = p.size / 3;
        // For side 243: child 81, distance 121 + 40 + 81 + 1 = 243.
        int64_t d = Wrap32(int64_t(p.size / 2) + child / 2 + child + 1);
        for (const auto &o : kOff)
            list.push_back({Wrap32(p.x + o[0] * d), Wrap32(p.y + o[1] * d), child});
    }
    return list;
}

Rect Covered(int64_t x, int64_t y, int64_t size, int w, int h)
{
    if (size <= 0)
        return kNothing;
    int64_t x0 = x - size / 2, y0 = y - size / 2;
    int64_t x1 = x0 + size - 1, y1 = y0 + size - 1;
    Rect r;
    r.x0 = static_cast<int>(std::max<int64_t>(x0, 0));
    r.y0 = static_cast<int>(std::max<int64_t>(y0, 0));
    r.x1 = static_cast<int>(std::min<int64_t>(x1, w - 1));
    r.y1 = static_cast<int>(std::min<int64_t>(y1, h - 1));
    // Tested on the unclamped edges; a square wholly off the surface returns kNothing.
    if (x1 < 0 || y1 < 0 || x0 >= w || y0 >= h)
        return kNothing;
    return r;
}

std::vector<Uint32> PaintModel(const std::vector<ModelSquare> &list, unsigned seed,
                               const SDL_Surface *surface)
{
    const int w = surface->w, h = surface->h;
    std::vector<Uint32> colour = ColoursFromSeed(surface->format, seed, list.size());
    std::vector<Uint32> pic(size_t(w) * h, SDL_MapRGB(surface->format, 0, 0, 0));
    for (size_t i = 0; i < list.size(); ++i) {
        Rect r = Covered(list[i].x, list[i].y, list[i].size, w, h);
        // Squares are painted in list order, so a later square overwrites an earlier one.
        for (int y = r.y0; y <= r.y1; ++y)
            for (int x = r.x0; x <= r.x1; ++x)
                pic[size_t(y) * w + x] = colour[i];
    }
    return pic;
}

bool GeneratorAdvancedBy(unsigned seed, long long draws)
{
    // The two values are drawn before reseeding, so they are those that follow the caller's draws.
    int next[2] = {std::rand(), std::rand()};
    std::srand(seed);
    for (long long i = 0; i < draws; ++i)
        std::rand();
    int want[2] = {std::rand(), std::rand()};
    std::srand(seed);
    return next[0] == want[0] && next[1] == want[1];
}

}  // namespace carpet_model
