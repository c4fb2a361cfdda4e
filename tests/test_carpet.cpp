// The carpet renderer on a real SDL surface (dummy video driver), at 32 and at
// 16 bits per pixel.
//
// Pictures are checked pixel by pixel against references worked out without
// the renderer: single squares against the rectangle they must cover, whole
// carpets against the models in model/CarpetModel.h, either the per-pixel
// model built from base-3 digits (sides that are powers of three) or the
// breadth-first list built with 64-bit arithmetic (any other side, extreme
// centres).
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "SDL.h"
#include "Carpet.h"
#include "CarpetModel.h"

#if defined(__SANITIZE_ADDRESS__)
// The renderer relies on malloc returning NULL when memory runs out, as the C
// library does. AddressSanitizer's allocator aborts instead unless told not to.
extern "C" const char *__asan_default_options()
{
    return "allocator_may_return_null=1";
}
#endif

namespace {

using namespace carpet_model;

const unsigned kSeed = 20240611u;

Uint32 Black() { return SDL_MapRGB(screen->format, 0, 0, 0); }
Uint32 White() { return SDL_MapRGB(screen->format, 255, 255, 255); }

void FillSurface(Uint32 c)
{
    ASSERT_EQ(SDL_FillRect(screen, nullptr, c), 0);
}

// Compares every pixel of the surface with expected(x, y); names the first
// mismatch and counts them all. Allocates nothing, so it also works in a child
// whose address space has been cut down.
template <class F>
::testing::AssertionResult SurfaceMatches(F expected)
{
    long bad = 0;
    int fx = -1, fy = -1;
    Uint32 fgot = 0, fwant = 0;
    for (int y = 0; y < screen->h; ++y)
        for (int x = 0; x < screen->w; ++x) {
            Uint32 want = expected(x, y), got = PixelAt(screen, x, y);
            if (got != want) {
                if (bad++ == 0) {
                    fx = x; fy = y; fgot = got; fwant = want;
                }
            }
        }
    if (bad == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << bad << " pixels differ; first at (" << fx << ", " << fy << "): got 0x"
           << std::hex << fgot << ", want 0x" << fwant;
}

::testing::AssertionResult SurfaceShowsOnly(Rect r, Uint32 colour)
{
    return SurfaceMatches([&](int x, int y) {
        return (x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1) ? colour : Black();
    });
}

// Draws rand() until it produces the pair (a, b) and returns how many draws
// came before a, or -1 within `limit` draws. Allocates nothing.
long long DrawsBefore(unsigned seed, int a, int b, long long limit)
{
    std::srand(seed);
    int prev = std::rand();
    for (long long n = 0; n < limit; ++n) {
        int cur = std::rand();
        if (prev == a && cur == b)
            return n;
        prev = cur;
    }
    return -1;
}

// SDL with the dummy video driver, and a video mode of any size and depth.
class SurfaceFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
    void TearDown() override
    {
        screen = nullptr;
        SDL_Quit();
    }
    void Open(int w, int h, int bpp)
    {
        screen = SDL_SetVideoMode(w, h, bpp, SDL_SWSURFACE);
        ASSERT_NE(screen, nullptr) << SDL_GetError();
        ASSERT_EQ(screen->format->BitsPerPixel, bpp);
        FillSurface(Black());
    }
};

class CarpetTest : public SurfaceFixture, public ::testing::WithParamInterface<int> {
protected:
    void Open(int w, int h) { SurfaceFixture::Open(w, h, GetParam()); }
};

std::string BppName(const ::testing::TestParamInfo<int> &info)
{
    return "bpp" + std::to_string(info.param);
}

INSTANTIATE_TEST_SUITE_P(Depths, CarpetTest, ::testing::Values(32, 16), BppName);

TEST_P(CarpetTest, CountZeroClearsAndDrawsOnlyTheSeed)
{
    Open(640, 480);
    FillSurface(White());   // leftovers of an earlier picture
    std::srand(kSeed);
    DrawSierpinskiCarpet(NP(320, 240), 243, 0);
    Uint32 seed_colour = ColoursFromSeed(screen->format, kSeed, 1)[0];
    EXPECT_TRUE(SurfaceShowsOnly({320 - 121, 240 - 121, 320 + 121, 240 + 121}, seed_colour));
}

// One square with square::Draw; the table gives the pixels it must cover.
struct SquareCase {
    const char *what;
    int x, y, size;
    Rect covers;
};

void ExpectSquare(const SquareCase &c)
{
    SCOPED_TRACE(c.what);
    FillSurface(Black());
    square s;
    s.x = c.x;
    s.y = c.y;
    s.size = c.size;
    s.color = White();
    s.Draw();
    EXPECT_TRUE(SurfaceShowsOnly(c.covers, White()));
}

TEST_P(CarpetTest, SquareCoversItsSideAroundTheCentre)
{
    Open(40, 30);
    const SquareCase cases[] = {
        {"side 1", 20, 15, 1, {20, 15, 20, 15}},
        {"side 2 reaches left and up", 20, 15, 2, {19, 14, 20, 15}},
        {"side 3", 20, 15, 3, {19, 14, 21, 16}},
        {"side 4", 20, 15, 4, {18, 13, 21, 16}},
        {"side 5", 20, 15, 5, {18, 13, 22, 17}},
        {"side 6", 10, 7, 6, {7, 4, 12, 9}},
        {"side 0", 20, 15, 0, kNothing},
    };
    for (const auto &c : cases)
        ExpectSquare(c);
}

TEST_P(CarpetTest, SquaresAtTheEdgesAreCulledOrClipped)
{
    Open(40, 30);   // columns 0..39, rows 0..29
    const SquareCase cases[] = {
        {"left: wholly off", -3, 15, 5, kNothing},
        {"left: right edge on column 0", -2, 15, 5, {0, 13, 0, 17}},
        {"left: even side ending at -1", -2, 15, 4, kNothing},
        {"left: even side ending at 0", -1, 15, 4, {0, 13, 0, 16}},
        {"top: wholly off", 20, -3, 5, kNothing},
        {"top: lower edge on row 0", 20, -2, 5, {18, 0, 22, 0}},
        {"top: even side ending at -1", 20, -2, 4, kNothing},
        {"right: near edge on w", 42, 15, 5, kNothing},
        {"right: near edge past w", 43, 15, 5, kNothing},
        {"right: near edge on the last column", 41, 15, 5, {39, 13, 39, 17}},
        {"bottom: near edge on h", 20, 32, 5, kNothing},
        {"bottom: near edge past h", 20, 33, 5, kNothing},
        {"bottom: near edge on the last row", 20, 31, 5, {18, 29, 22, 29}},
        {"corner: near w and h", 42, 32, 5, kNothing},
        {"partly off top left", 1, 1, 9, {0, 0, 5, 5}},
        {"partly off bottom right", 38, 28, 9, {34, 24, 39, 29}},
        {"larger than the surface", 20, 15, 101, {0, 0, 39, 29}},
    };
    for (const auto &c : cases)
        ExpectSquare(c);
}

TEST_P(CarpetTest, NegativeAndVeryLargeSidesFollowTheWideArithmetic)
{
    Open(40, 30);
    const SquareCase cases[] = {
        {"side -1", 20, 15, -1, kNothing},
        {"side -2", 20, 15, -2, kNothing},
        {"side -243", 20, 15, -243, kNothing},
        {"side INT_MIN", 20, 15, INT_MIN, kNothing},
        {"side 65536", 20, 15, 65536, {0, 0, 39, 29}},
        {"side 65537", 20, 15, 65537, {0, 0, 39, 29}},
        {"side 2^17 + 5", 20, 15, 131077, {0, 0, 39, 29}},
        {"side INT_MAX", 20, 15, INT_MAX, {0, 0, 39, 29}},
        {"side 100000 reaching column 9", -49990, 15, 100000, {0, 0, 9, 29}},
        {"side 70000, left edge below -32768", -34990, 15, 70000, {0, 0, 9, 29}},
        {"side 70000, top edge below -32768", 20, -34990, 70000, {0, 0, 39, 9}},
        {"side INT_MAX, x + half beyond 32 bits", 1073741823 + 5, 15, INT_MAX, {5, 0, 39, 29}},
        {"centre INT_MAX", INT_MAX, 15, 5, kNothing},
        {"centre INT_MIN", INT_MIN, INT_MIN, 5, kNothing},
        {"centre INT_MIN, side INT_MAX", INT_MIN, 15, INT_MAX, kNothing},
        {"centre INT_MAX, side INT_MAX", INT_MAX, INT_MAX, INT_MAX, kNothing},
    };
    for (const auto &c : cases)
        ExpectSquare(c);
}

// Whole carpets of side 243 against the digit model.
struct Layout {
    const char *name;
    int w, h, cx, cy;
};
const Layout kLayouts[] = {
    {"Whole", 729, 729, 364, 364},    // nothing culled
    {"Desktop", 640, 480, 320, 240},  // cut at all four edges
    {"Corner", 320, 240, 30, 200},    // mostly off the left and bottom
};

using StructureParam = std::tuple<int, int, int>;   // bpp, count, layout

class CarpetStructureTest : public SurfaceFixture,
                            public ::testing::WithParamInterface<StructureParam> {};

TEST_P(CarpetStructureTest, Side243MatchesTheGenerationModel)
{
    auto [bpp, count, li] = GetParam();
    const Layout &l = kLayouts[li];
    Open(l.w, l.h, bpp);
    FillSurface(White());
    std::srand(kSeed);
    DrawSierpinskiCarpet(NP(l.cx, l.cy), 243, count);

    // Generations 0 ... 5 have sides 243 ... 1; generation 6 (side 0) shows nothing.
    long long visible = std::min<long long>(1 + 8LL * count, SquaresUpToGeneration(5));
    std::vector<Uint32> colours = ColoursFromSeed(screen->format, kSeed, static_cast<size_t>(visible));
    PowerOfThreeCarpet model{l.cx, l.cy, 5, count, &colours, Black()};
    EXPECT_TRUE(SurfaceMatches(model));
}

std::string StructureName(const ::testing::TestParamInfo<StructureParam> &info)
{
    return "bpp" + std::to_string(std::get<0>(info.param)) + "_count" +
           std::to_string(std::get<1>(info.param)) + "_" + kLayouts[std::get<2>(info.param)].name;
}

INSTANTIATE_TEST_SUITE_P(Side243, CarpetStructureTest,
                         ::testing::Combine(::testing::Values(32, 16),
                                            ::testing::Values(0, 1, 500, 1000, 9000),
                                            ::testing::Values(0, 1, 2)),
                         StructureName);

// Carpets the digit model does not cover, against the 64-bit list.
struct CarpetCase {
    const char *what;
    int32_t cx, cy, size;
    int count;
};

const CarpetCase kOddCarpets[] = {
    {"side 246, distance 247", 320, 240, 246, 73},
    {"side 100", 300, 200, 100, 600},
    {"side 2: children of side 0 at 2", 320, 240, 2, 20},
    {"side 1: children of side 0 at 1", 320, 240, 1, 20},
    {"side -243 draws nothing", 320, 240, -243, 500},
    {"side INT_MIN draws nothing", 320, 240, INT_MIN, 50},
    {"side INT_MAX: right child wraps round", 320, 240, INT_MAX, 50},
    {"centre near INT_MAX", INT_MAX - 100, INT_MAX - 100, 243, 500},
    {"centre near INT_MIN, side INT_MAX", INT_MIN + 100, 240, INT_MAX, 50},
    {"centre at the far corner, wrapping to the near one", INT_MAX - 200, INT_MAX - 200, 729, 9},
};

TEST_P(CarpetTest, OtherSidesAndExtremeCentresMatchTheListModel)
{
    Open(640, 480);
    for (const auto &c : kOddCarpets) {
        SCOPED_TRACE(c.what);
        std::srand(kSeed);
        DrawSierpinskiCarpet(NP(c.cx, c.cy), c.size, c.count);
        std::vector<Uint32> pic = PaintModel(ModelList(c.cx, c.cy, c.size, c.count), kSeed, screen);
        EXPECT_TRUE(SurfaceMatches([&](int x, int y) { return pic[size_t(y) * screen->w + x]; }));
    }
}

TEST_P(CarpetTest, TakesThreeDrawsForEverySquareCreatedCulledOrNot)
{
    Open(640, 480);
    const CarpetCase cases[] = {
        {"seed only", 320, 240, 243, 0},
        {"count 500", 320, 240, 243, 500},
        {"count 9000", 320, 240, 243, 9000},
        {"everything far off-screen", -1000000, 5000000, 243, 500},
        {"side 0", 320, 240, 0, 100},
        {"negative side", 320, 240, -243, 100},
        {"extreme centre and side", INT_MAX, INT_MIN, INT_MAX, 50},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::srand(kSeed);
        DrawSierpinskiCarpet(NP(c.cx, c.cy), c.size, c.count);
        EXPECT_TRUE(GeneratorAdvancedBy(kSeed, 3 * (1 + 8LL * c.count)));
    }
}

// Address space the process maps now, from /proc/self/status.
rlim_t MappedBytes()
{
    FILE *f = std::fopen("/proc/self/status", "r");
    char line[256];
    unsigned long long kb = 0;
    while (f && std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmSize: %llu kB", &kb) == 1)
            break;
    if (f)
        std::fclose(f);
    return static_cast<rlim_t>(kb) * 1024;
}

// Runs body in a forked child whose address space may grow by at most
// `headroom` bytes beyond what it maps at the fork; returns the child's exit
// status, or 128 + the signal that ended it.
template <class F>
int InLimitedChild(rlim_t headroom, F body)
{
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        struct rlimit lim;
        getrlimit(RLIMIT_AS, &lim);
        lim.rlim_cur = MappedBytes() + headroom;
        if (setrlimit(RLIMIT_AS, &lim) != 0)
            _exit(90);
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Child exit codes of the tests below.
enum { kChildOk = 0, kReservationFits = 3, kDrawsNotFound = 4, kWrongKept = 5, kWrongPicture = 6,
       kEightFoldFits = 7 };

// A count whose list can never be reserved under a few MiB of headroom: the
// reservation fails, the list grows by doubling until a growth fails, and the
// picture ends with the squares it managed to keep; all of them drawn.
TEST_P(CarpetTest, FailedReservationStillEndsInAPicture)
{
    const long long count = 100000000;        // 1.6 GB of squares
    const long long limit = 4000000;          // more squares than any headroom here keeps
    struct Case {
        const char *what;
        rlim_t headroom;
        long long min_kept;   // expansions that must have happened
    } cases[] = {
        {"no headroom: only what the heap has spare", 0, 0},
        {"2 MiB: the list grows past the side-1 generation, then stops",
         2u << 20, SquaresUpToGeneration(4)},
    };
    Open(729, 729);
    // Everything the child compares with is made here: the child may not
    // be able to allocate anything.
    std::vector<Uint32> colours = ColoursFromSeed(screen->format, kSeed, SquaresUpToGeneration(5));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        int rc = InLimitedChild(c.headroom, [&]() -> int {
            void *p = std::malloc(size_t(count) * sizeof(square));
            if (p != nullptr) {
                std::free(p);
                return kReservationFits;
            }
            std::srand(kSeed);
            DrawSierpinskiCarpet(NP(364, 364), 243, int(count));
            int a = std::rand(), b = std::rand();
            long long draws = DrawsBefore(kSeed, a, b, 3 * (1 + 8 * limit));
            if (draws < 0)
                return kDrawsNotFound;
            // Each kept square was expanded: 3 draws for the seed and 24 per expansion.
            long long kept = (draws / 3 - 1) / 8;
            if (draws != 3 * (1 + 8 * kept) || kept < c.min_kept || kept >= count)
                return kWrongKept;
            PowerOfThreeCarpet model{364, 364, 5, kept, &colours, Black()};
            return SurfaceMatches(model) ? kChildOk : kWrongPicture;
        });
        EXPECT_EQ(rc, kChildOk);
    }
}

// The list holds the squares still to be expanded, not all 1 + 8 * count:
// with room for a little more than count squares, but not for eight times as
// many, the carpet is still expanded completely.
TEST_P(CarpetTest, MemoryGrowsWithCountNotWithSquaresDrawn)
{
    const long long count = 100000;
    const size_t list_bytes = size_t(count) * sizeof(square);
    Open(640, 480);
    int rc = InLimitedChild(list_bytes + (1u << 20), [&]() -> int {
        void *p = std::malloc(8 * list_bytes);
        if (p != nullptr) {
            std::free(p);
            return kEightFoldFits;
        }
        std::srand(kSeed);
        DrawSierpinskiCarpet(NP(320, 240), 243, int(count));
        int a = std::rand(), b = std::rand();
        long long draws = DrawsBefore(kSeed, a, b, 3 * (1 + 8 * count) + 1);
        if (draws < 0)
            return kDrawsNotFound;
        return draws == 3 * (1 + 8 * count) ? kChildOk : kWrongKept;
    });
    EXPECT_EQ(rc, kChildOk);
}

}  // namespace
