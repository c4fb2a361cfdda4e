// carpet_render's pictures: strips joined equal the whole picture; at
// 640x480 a view's picture is the desktop's (its surface drawn with the
// desktop's count); a poster k times larger agrees with it wherever a
// square covers whole pixels in both, and shows more detail; a picture of
// another shape shows the same view with more carpet around it. At the
// start, near it and 3^40 deep.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "SDL.h"
#include "Explore.h"
#include "ExploreDraw.h"
#include "ExploreText.h"
#include "Render.h"

namespace {

// The start, some way in, and 3^40 deep, about places on the carpet's dust
// (no square covers them), so the pictures hold squares of every size.
const char *const kViews[] = {
    "e1,81,0,0.111111,0.111111",
    "e1,81,2000,0.222200001120011021,0.11221201000210002",
    "e1,81,45648,0.2222000011200110210000122001101120211120100101112201221210010111,"
    "0.112212010002100020000102021020022220221101222200000211022102102022",
};

explore View(const char *link)
{
    explore e;
    std::string error;
    EXPECT_TRUE(RenderResolveView(link, &e, &error)) << error;
    return e;
}

// The picture of view on a w x h screen, as carpet_render draws it, in
// strips of rows rows (0: all at once).
std::vector<unsigned char> Draw(const explore &view, int w, int h, int rows = 0)
{
    explore fit;
    EXPECT_TRUE(ExploreFit(&fit, &view, w, h));
    std::vector<unsigned char> rgb((size_t)w * h * 3, 0xAB);
    if (rows == 0)
        rows = h;
    for (int y = 0; y < h; y += rows)
        RenderDrawRows(&fit, EXPLORE_NO_LIMIT, y, std::min(rows, h - y), rgb.data() + (size_t)y * w * 3);
    return rgb;
}

// A view is a link (on 640x480), a link with its screen (as --views writes
// for other screens), a page address, or nothing (the start view); the
// same place whichever way it is named.
TEST(RenderView, LinksAddressesAndScreensNameTheirViews)
{
    const std::string link = kViews[1];
    explore e;
    std::string error;
    char text[EXPLORE_TEXT_MAX];
    const struct {
        std::string text;
        int w, h;
    } good[] = {
        {link, 640, 480},
        {"https://example.org/carpet/#" + link, 640, 480},
        {"index.html#" + link, 640, 480},
        {link + " 800x600", 800, 600},
        {link + " 1x1", 1, 1},
    };
    for (const auto &g : good) {
        ASSERT_TRUE(RenderResolveView(g.text, &e, &error)) << g.text << ": " << error;
        EXPECT_EQ(e.w, g.w) << g.text;
        EXPECT_EQ(e.h, g.h) << g.text;
        ASSERT_TRUE(ExploreFormat(&e, text, sizeof text));
        EXPECT_EQ(text, link) << g.text;
        EXPECT_EQ(RenderViewLine(&e), g.w == 640 && g.h == 480 ? link : g.text.substr(g.text.find(link)))
            << "--views writes what names it again";
    }
    ASSERT_TRUE(RenderResolveView("", &e, &error)) << error;
    ASSERT_TRUE(ExploreFormat(&e, text, sizeof text));
    EXPECT_STREQ(text, kViews[0]) << "no VIEW: the start view";

    const std::vector<std::string> bads = {link + " 0x480", link + "  640x480", link + " 640x480 ", link + ",", "#",
                                           "e1", "x" + link, "https://example.org/carpet/", "e1,81,0,0.3,0.1"};
    for (const std::string &bad : bads) {
        EXPECT_FALSE(RenderResolveView(bad, &e, &error)) << bad;
        EXPECT_NE(error.find("not a view"), std::string::npos) << bad << ": " << error;
    }
}

TEST(RenderDraw, StripsJoinedEqualTheWholePicture)
{
    for (const char *link : kViews) {
        SCOPED_TRACE(link);
        const explore e = View(link);
        for (auto size : {std::make_pair(640, 480), std::make_pair(333, 217)}) {
            const std::vector<unsigned char> whole = Draw(e, size.first, size.second);
            for (int rows : {1, 7, 64}) {
                EXPECT_TRUE(Draw(e, size.first, size.second, rows) == whole)
                    << size.first << "x" << size.second << " in strips of " << rows;
            }
        }
    }
}

class RenderDesktop : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
    void TearDown() override { SDL_Quit(); }
};

// The desktop draws explore on its 640x480 32-bit surface with a count of
// 9000; carpet_render draws RGB rows with no count. Same pixels.
TEST_F(RenderDesktop, At640x480ThePictureIsTheDesktops)
{
    SDL_Surface *surface = SDL_CreateRGBSurface(SDL_SWSURFACE, 640, 480, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    ASSERT_NE(surface, nullptr);
    for (const char *link : kViews) {
        SCOPED_TRACE(link);
        const explore e = View(link);
        explore_target t;
        std::memset(&t, 0, sizeof t);
        t.surface = surface;
        t.w = 640;
        t.h = 480;
        ExploreDraw(&e, &t, 9000, nullptr);
        const std::vector<unsigned char> ours = Draw(e, 640, 480);
        int wrong = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                Uint8 r, g, b;
                SDL_GetRGB(((const Uint32 *)surface->pixels)[y * surface->pitch / 4 + x], surface->format, &r, &g, &b);
                const unsigned char *p = &ours[((size_t)y * 640 + x) * 3];
                wrong += p[0] != r || p[1] != g || p[2] != b;
            }
        EXPECT_EQ(wrong, 0) << "pixels that differ from the desktop's";
    }
    SDL_FreeSurface(surface);
}

typedef std::tuple<unsigned char, unsigned char, unsigned char> rgb_t;

rgb_t At(const std::vector<unsigned char> &p, int w, int x, int y)
{
    const unsigned char *q = &p[((size_t)y * w + x) * 3];
    return rgb_t(q[0], q[1], q[2]);
}

TEST(RenderDraw, APosterAgreesWithTheScreenWhereSquaresCoverWholePixelsAndShowsMore)
{
    for (const char *link : kViews) {
        SCOPED_TRACE(link);
        const explore e = View(link);
        const std::vector<unsigned char> small = Draw(e, 640, 480);
        std::set<rgb_t> smallColours;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                smallColours.insert(At(small, 640, x, y));
        for (int k : {2, 3}) {
            SCOPED_TRACE(k);
            const std::vector<unsigned char> big = Draw(e, 640 * k, 480 * k);
            long checked = 0, wrong = 0;
            // A pixel whose neighbours all have its colour lies inside one
            // square (or the black between them with nothing drawn near):
            // its k x k pixels in the poster are that square's too.
            for (int y = 1; y < 479; ++y)
                for (int x = 1; x < 639; ++x) {
                    const rgb_t c = At(small, 640, x, y);
                    if (c == rgb_t(0, 0, 0))
                        continue;   // the poster draws squares there
                    bool inside = true;
                    for (int dy = -1; dy <= 1 && inside; ++dy)
                        for (int dx = -1; dx <= 1 && inside; ++dx)
                            inside = At(small, 640, x + dx, y + dy) == c;
                    if (!inside)
                        continue;
                    ++checked;
                    for (int by = 0; by < k; ++by)
                        for (int bx = 0; bx < k; ++bx)
                            wrong += At(big, 640 * k, k * x + bx, k * y + by) != c;
                }
            EXPECT_GT(checked, 640 * 480 / 10) << "enough of the picture compared";
            EXPECT_EQ(wrong, 0);
            std::set<rgb_t> bigColours;
            for (size_t i = 0; i < big.size(); i += 3)
                bigColours.insert(rgb_t(big[i], big[i + 1], big[i + 2]));
            // Three times the pixels a side is one more level of squares,
            // eight for each of the smallest (twice may be none: the
            // smallest squares are 2/3 to 2 pixels wide).
            if (k == 3)
                EXPECT_GT(bigColours.size(), smallColours.size() * 3) << "the extra pixels show extra squares";
        }
    }
}

TEST(RenderDraw, AnotherShapeShowsTheSameViewWithMoreCarpetAround)
{
    for (const char *link : kViews) {
        SCOPED_TRACE(link);
        const explore e = View(link);
        const std::vector<unsigned char> screen = Draw(e, 640, 480);
        // Wider and taller at the same scale: the screen's picture in the
        // middle.
        const struct {
            int w, h;
        } shapes[] = {{1280, 480}, {640, 960}, {700, 480}};
        for (const auto &s : shapes) {
            const std::vector<unsigned char> wide = Draw(e, s.w, s.h);
            const int x0 = (s.w - 640) / 2, y0 = (s.h - 480) / 2;
            long wrong = 0, around = 0;
            for (int y = 0; y < 480; ++y)
                for (int x = 0; x < 640; ++x)
                    wrong += At(wide, s.w, x0 + x, y0 + y) != At(screen, 640, x, y);
            for (int y = 0; y < s.h; ++y)
                for (int x = 0; x < s.w; ++x)
                    if (x < x0 || x >= x0 + 640 || y < y0 || y >= y0 + 480)
                        around += At(wide, s.w, x, y) != rgb_t(0, 0, 0);
            EXPECT_EQ(wrong, 0) << s.w << "x" << s.h;
            EXPECT_GT(around, 0) << s.w << "x" << s.h << ": carpet around, no bars";
        }
    }
}

} // namespace
