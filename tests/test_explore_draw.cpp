// Explore's drawing into a target the caller gives: a strip of a larger
// picture drawn alone joins the others exactly, memory and an SDL surface
// get the same picture, a picture of another size shows the same region,
// and two pictures drawn at once on two threads are each what they are
// alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "SDL.h"
#include "Carpet.h"
#include "Explore.h"
#include "ExploreDraw.h"
#include "ExploreText.h"

namespace {

const int kW = 640, kH = 480;

explore Parsed(const char *text, int w = kW, int h = kH)
{
    explore e;
    EXPECT_TRUE(ExploreParse(&e, text, w, h)) << text;
    return e;
}

// Views worth drawing: the start; 3^40 deep at a point with detail on both
// sides; 3^41 deep on the corner of two cells, moved so the corner is off the
// pixel grid; inside a removed square and at its edge; zoomed out, the
// carpet smaller than the screen; a place far off the carpet.
struct Named {
    const char *what, *text;
};
const Named kViews[] = {
    {"start", "e1,81,0,0.111111,0.111111"},
    {"3^40 at an edge", "e1,81,45656,0.1,0.0201"},
    {"3^41 at a corner", "e1,81,46797,0.1,0.0210000000000000000000000000000000000000001"},
    {"inside a removed square", "e1,81,3000,0.1111,0.1111"},
    {"half in a removed square", "e1,81,3000,0.1,0.12"},
    {"zoomed out", "e1,81,-2000,0.1,0.1"},
    {"off the carpet", "e1,81,0,3.,-2.2"},
};

// The picture of e (on its own screen) as RGB rows, drawn as strips of
// `rows` rows (the last may be shorter) into a buffer each, then joined.
std::vector<Uint8> Strips(const explore &e, int rows, long count)
{
    std::vector<Uint8> all((size_t)e.w * e.h * 3);
    for (int y = 0; y < e.h; y += rows) {
        int h = std::min(rows, e.h - y);
        std::vector<Uint8> strip((size_t)e.w * h * 3, 0x5a);
        explore_target t = {nullptr, strip.data(), 3L * e.w, 0, y, e.w, h};
        ExploreDraw(&e, &t, count, nullptr);
        std::memcpy(&all[(size_t)y * e.w * 3], strip.data(), strip.size());
    }
    return all;
}

std::vector<Uint8> Whole(const explore &e, long count)
{
    return Strips(e, e.h, count);
}

// The first place two pictures differ, or "" when they are the same.
std::string FirstDifference(const std::vector<Uint8> &a, const std::vector<Uint8> &b, int w)
{
    if (a.size() != b.size())
        return "sizes differ";
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return "pixel (" + std::to_string(i / 3 % w) + ", " + std::to_string(i / 3 / w) + ")";
    return "";
}

TEST(ExploreDraw, StripsJoinToTheWholePicture)
{
    for (const Named &v : kViews) {
        explore e = Parsed(v.text);
        for (long count : {EXPLORE_NO_LIMIT, 9000L, 300L}) {
            SCOPED_TRACE(::testing::Message() << v.what << ", count " << count);
            std::vector<Uint8> whole = Whole(e, count);
            for (int rows : {1, 7, 64})
                EXPECT_EQ(FirstDifference(Strips(e, rows, count), whole, e.w), "") << rows << " rows";
        }
    }
}

TEST(ExploreDraw, StripsOfALargePictureJoinToTheWhole)
{
    // 3000 x 2000: the root cells are then wider than at 640 x 480, and a
    // strip draws only what it shows.
    for (const Named &v : kViews) {
        SCOPED_TRACE(v.what);
        explore src = Parsed(v.text), e;
        ASSERT_TRUE(ExploreFit(&e, &src, 3000, 2000));
        std::vector<Uint8> whole = Whole(e, EXPLORE_NO_LIMIT);
        EXPECT_EQ(FirstDifference(Strips(e, 64, EXPLORE_NO_LIMIT), whole, e.w), "");
        EXPECT_EQ(FirstDifference(Strips(e, 7, EXPLORE_NO_LIMIT), whole, e.w), "");
    }
}

// A strip that draws only what it shows does only its share of the work.
TEST(ExploreDraw, AStripExpandsOnlyWhatItShows)
{
    explore src = Parsed(kViews[1].text), e;
    ASSERT_TRUE(ExploreFit(&e, &src, 4000, 3000));
    std::vector<Uint8> buf((size_t)e.w * 64 * 3);
    explore_target strip = {nullptr, buf.data(), 3L * e.w, 0, 1500, e.w, 64};
    explore_stats part, all;
    ExploreDraw(&e, &strip, EXPLORE_NO_LIMIT, &part);
    std::vector<Uint8> whole((size_t)e.w * e.h * 3);
    explore_target t = {nullptr, whole.data(), 3L * e.w, 0, 0, e.w, e.h};
    ExploreDraw(&e, &t, EXPLORE_NO_LIMIT, &all);
    EXPECT_GT(part.expanded, 0);
    EXPECT_LT(part.expanded, all.expanded / 10);
}

class ExploreSurface : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        screen = SDL_SetVideoMode(kW, kH, 32, SDL_SWSURFACE);
        ASSERT_NE(screen, nullptr) << SDL_GetError();
    }
    void TearDown() override
    {
        screen = nullptr;
        SDL_Quit();
    }
    // The surface's pixels as RGB rows.
    std::vector<Uint8> Rgb(SDL_Surface *s)
    {
        std::vector<Uint8> out;
        for (int y = 0; y < s->h; ++y)
            for (int x = 0; x < s->w; ++x) {
                Uint32 p = *(const Uint32 *)((const Uint8 *)s->pixels + y * s->pitch + 4 * x);
                Uint8 r, g, b;
                SDL_GetRGB(p, s->format, &r, &g, &b);
                out.push_back(r);
                out.push_back(g);
                out.push_back(b);
            }
        return out;
    }
};

// The window's picture (9000 expansions, into the screen surface) is the
// picture a program without a window draws by the size rule alone: at the
// desktop's size the budget never binds.
TEST_F(ExploreSurface, TheWindowsPictureIsTheSizeRulesPictureInMemory)
{
    for (const Named &v : kViews) {
        SCOPED_TRACE(v.what);
        explore e = Parsed(v.text);
        explore_target t = ExploreSurfaceTarget(screen);
        explore_stats stats;
        ExploreDraw(&e, &t, 9000, &stats);
        EXPECT_LT(stats.expanded, 9000);
        EXPECT_EQ(FirstDifference(Rgb(screen), Whole(e, EXPLORE_NO_LIMIT), kW), "");
    }
}

// A part of a surface: a strip target on a surface of the strip's size.
TEST_F(ExploreSurface, AStripSurfaceHoldsItsRowsOfThePicture)
{
    explore e = Parsed(kViews[2].text);
    std::vector<Uint8> whole = Whole(e, 9000);
    SDL_Surface *strip = SDL_CreateRGBSurface(SDL_SWSURFACE, kW, 40, 32, 0xff0000, 0xff00, 0xff, 0);
    ASSERT_NE(strip, nullptr);
    explore_target t = ExploreSurfaceTarget(strip);
    t.y = 200;
    ExploreDraw(&e, &t, 9000, nullptr);
    std::vector<Uint8> rows = Rgb(strip);
    SDL_FreeSurface(strip);
    std::vector<Uint8> want(whole.begin() + 200 * kW * 3, whole.begin() + 240 * kW * 3);
    EXPECT_EQ(FirstDifference(rows, want, kW), "");
}

// ExploreFit shows the view's region: scale 1 is the view itself; at twice
// the size, each pixel of the view's picture that lies inside one square
// (its 3 x 3 neighbourhood one colour, not the black between squares, where
// the larger picture shows more detail) is that colour across its 2 x 2
// pixels in the larger picture; and a wider picture keeps the same scale
// and shows more around.
TEST(ExploreFit, ShowsTheViewsRegionAtAnySize)
{
    for (const Named &v : kViews) {
        SCOPED_TRACE(v.what);
        explore e = Parsed(v.text), same, twice, wide;
        ASSERT_TRUE(ExploreFit(&same, &e, kW, kH));
        EXPECT_EQ(FirstDifference(Whole(same, EXPLORE_NO_LIMIT), Whole(e, EXPLORE_NO_LIMIT), kW), "");

        ASSERT_TRUE(ExploreFit(&twice, &e, 2 * kW, 2 * kH));
        std::vector<Uint8> small = Whole(e, EXPLORE_NO_LIMIT), big = Whole(twice, EXPLORE_NO_LIMIT);
        long checked = 0, differ = 0;
        for (int y = 1; y + 1 < kH; ++y)
            for (int x = 1; x + 1 < kW; ++x) {
                const Uint8 *c = &small[(y * kW + x) * 3];
                bool flat = c[0] != 0 || c[1] != 0 || c[2] != 0;
                for (int dy = -1; dy <= 1 && flat; ++dy)
                    for (int dx = -1; dx <= 1 && flat; ++dx)
                        flat = std::memcmp(c, &small[((y + dy) * kW + x + dx) * 3], 3) == 0;
                if (!flat)
                    continue;
                ++checked;
                for (int k = 0; k < 4; ++k)
                    if (std::memcmp(c, &big[((2 * y + k / 2) * 2 * kW + 2 * x + k % 2) * 3], 3) != 0)
                        ++differ;
            }
        // Every view but the one off the carpet has squares to compare.
        if (std::strcmp(v.what, "off the carpet") != 0)
            EXPECT_GT(checked, 1000);
        EXPECT_EQ(differ, 0);

        ASSERT_TRUE(ExploreFit(&wide, &e, 2 * kW, kH));
        std::vector<Uint8> w = Whole(wide, EXPLORE_NO_LIMIT);
        long off = 0;
        for (int y = 0; y < kH; ++y)
            if (std::memcmp(&w[(y * 2 * kW + kW / 2) * 3], &small[y * kW * 3], kW * 3) != 0)
                ++off;
        EXPECT_EQ(off, 0);
    }
    explore e = Parsed(kViews[0].text), out = e;
    EXPECT_FALSE(ExploreFit(&out, &e, 0, kH));
    EXPECT_FALSE(ExploreFit(&out, &e, kW, -1));
}

// Two pictures at once on two threads, each into its own target, are each
// the picture drawn alone (the sanitizer builds run this too).
TEST(ExploreDraw, TwoThreadsDrawTwoPicturesAtOnce)
{
    explore srcA = Parsed(kViews[1].text), srcB = Parsed(kViews[2].text), a, b;
    ASSERT_TRUE(ExploreFit(&a, &srcA, 1200, 900));
    ASSERT_TRUE(ExploreFit(&b, &srcB, 900, 1200));
    std::vector<Uint8> wantA = Whole(a, EXPLORE_NO_LIMIT), wantB = Whole(b, 9000);
    std::vector<Uint8> gotA, gotB;
    for (int round = 0; round < 3; ++round) {
        std::thread ta([&] { gotA = Strips(a, 64, EXPLORE_NO_LIMIT); });
        std::thread tb([&] { gotB = Whole(b, 9000); });
        ta.join();
        tb.join();
        EXPECT_EQ(FirstDifference(gotA, wantA, a.w), "");
        EXPECT_EQ(FirstDifference(gotB, wantB, b.w), "");
    }
}

}  // namespace
