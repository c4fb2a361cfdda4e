// The renderer against the tests' models, on any centre, side and count and
// on surfaces from 0 x 0 to 64 x 64 pixels at 16 and 32 bits per pixel: the
// picture must equal the breadth-first list model pixel for pixel (and the
// base-3 digit model, for sides that are powers of three when nothing wraps),
// the generator must have given exactly 3 x (1 + 8 x count) values, and the
// picture must end with one pause.
//
// Input: format, width, height, a byte choosing how side and centre are read,
// side, centre x and y (32 bits each), count (16 bits: with the top bit set
// taken modulo kMaxCount + 1, else modulo 64), the colour of the
// leftovers the picture must clear, and the seed (32 bits).
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Carpet.h"
#include "CarpetModel.h"
#include "FuzzInput.h"
#include "FuzzSupport.h"

using namespace carpet_model;

namespace {

// Counts up to this expand every square of a side-243 carpet down to side 1
// (1 + 8 + 64 + 512 + 4096 entries); one input stays within a few ms.
const int kMaxCount = 4681;

// 3^0 ... 3^19, the powers of three a signed 32-bit side can hold.
const int kPowersOfThree = 20;

int32_t PowerOfThree(int k)
{
    int32_t p = 1;
    while (k-- > 0)
        p *= 3;
    return p;
}

// The exponent when side is a power of three, else -1.
int ExponentOfThree(int32_t side)
{
    for (int k = 0; k < kPowersOfThree; ++k)
        if (PowerOfThree(k) == side)
            return k;
    return -1;
}

int32_t Side(unsigned mode, uint32_t raw)
{
    switch (mode % 4) {
    case 0:   // a power of three
        return PowerOfThree(raw % kPowersOfThree);
    case 1: { // a power of three give or take a little (side 246 and the like)
        int32_t p = PowerOfThree(raw % kPowersOfThree);
        int delta = static_cast<int8_t>(raw >> 8);
        return static_cast<int32_t>(static_cast<uint32_t>(p) + static_cast<uint32_t>(delta));
    }
    case 2:   // small, either sign
        return static_cast<int16_t>(raw);
    default:  // anything
        return static_cast<int32_t>(raw);
    }
}

int32_t Coordinate(unsigned mode, uint32_t raw)
{
    switch (mode % 4) {
    case 0:   // on or near the surface
        return static_cast<int32_t>(raw % 577) - 256;
    case 1:   // within 16 bits, where SDL's rectangles would wrap
        return static_cast<int16_t>(raw) * 2;
    case 2:   // next to the ends of the 32-bit range
        return (raw & 1) ? INT_MAX - static_cast<int32_t>(raw >> 1) % 2048
                         : INT_MIN + static_cast<int32_t>(raw >> 1) % 2048;
    default:  // anything
        return static_cast<int32_t>(raw);
    }
}

// True when no square of a side-3^k carpet centred on (cx, cy) leaves the
// 32-bit range, so the digit model (which does not wrap) applies.
bool FitsWithoutWrap(int64_t cx, int64_t cy, int k)
{
    int64_t grid = 3LL * PowerOfThree(k);
    return std::llabs(cx) + grid <= INT_MAX && std::llabs(cy) + grid <= INT_MAX;
}

template <class F>
void ExpectPicture(const SDL_Surface *s, const char *model, F expected)
{
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x)
            if (PixelAt(s, x, y) != expected(x, y))
                FuzzFail("%s model: pixel (%d, %d) is 0x%x, want 0x%x", model, x, y,
                         PixelAt(s, x, y), expected(x, y));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzStartSdl();
    FuzzInput in(data, size);
    const unsigned format = in.U8();
    const int w = in.U8() % 65, h = in.U8() % 65;
    const unsigned modes = in.U8();
    const int32_t side = Side(modes, in.U32());
    const int32_t cx = Coordinate(modes >> 2, in.U32());
    const int32_t cy = Coordinate(modes >> 4, in.U32());
    const uint16_t raw_count = in.U16();
    // Small counts half the time: they are many times faster.
    const int count = raw_count & 0x8000 ? raw_count % (kMaxCount + 1) : raw_count % 64;
    const Uint8 leftover = in.U8();
    const unsigned seed = in.U32();

    SDL_Surface *surface = FuzzSurface(w, h, format);
    SDL_FillRect(surface, NULL, SDL_MapRGB(surface->format, leftover, 255, 255 - leftover));
    screen = surface;
    const long pictures = fuzz_pictures;
    std::srand(seed);
    DrawSierpinskiCarpet(NP(cx, cy), side, count);

    ExpectPictures(pictures, 1, "a picture");
    if (!GeneratorAdvancedBy(seed, 3 * (1 + 8LL * count)))
        FuzzFail("the generator did not give exactly 3 x (1 + 8 x %d) values", count);

    const std::vector<Uint32> list = PaintModel(ModelList(cx, cy, side, count), seed, surface);
    ExpectPicture(surface, "list", [&](int x, int y) { return list[size_t(y) * w + x]; });

    const int k = ExponentOfThree(side);
    if (k >= 0 && FitsWithoutWrap(cx, cy, k)) {
        long long visible = std::min<long long>(1 + 8LL * count, SquaresUpToGeneration(k));
        std::vector<Uint32> colours = ColoursFromSeed(surface->format, seed, size_t(visible));
        PowerOfThreeCarpet digits{cx, cy, k, count, &colours, SDL_MapRGB(surface->format, 0, 0, 0)};
        ExpectPicture(surface, "digit", digits);
    }

    screen = NULL;
    SDL_FreeSurface(surface);
    return 0;
}
