// Full screen's geometry: where the 640x480 picture goes on a display of
// another size (4:3 kept, centred, bars), which picture position a display
// pixel shows (for the mouse), and the nearest-neighbour copy itself; and
// which SDL scales full screen by itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "SDL.h"
#include "Present.h"

namespace {

TEST(PresentSdlScales, OnlySdl12CompatScalesFullScreenItself)
{
    struct Case {
        Uint8 major, minor, patch;
        bool scales;
    } cases[] = {
        {1, 2, 15, false},   // classic SDL 1.2's last release
        {1, 2, 49, false},
        {1, 2, 50, true},    // sdl12-compat's first
        {1, 2, 68, true},
        {1, 3, 50, false},
        {2, 0, 50, false},
    };
    for (const Case &c : cases) {
        const SDL_version v = {c.major, c.minor, c.patch};
        EXPECT_EQ(PresentSdlScales(&v), c.scales)
            << int(c.major) << "." << int(c.minor) << "." << int(c.patch);
    }
    EXPECT_FALSE(PresentSdlScales(nullptr));
}

TEST(PresentFit, TheLargestBoxOfThePicturesShapeCentred)
{
    struct Case {
        int dw, dh;
        pres_box want;
    } cases[] = {
        {640, 480, {0, 0, 640, 480}},
        {1024, 768, {0, 0, 1024, 768}},        // 4:3: no bars, x1.6
        {1920, 1080, {240, 0, 1440, 1080}},    // wide: bars left and right
        {1280, 1024, {0, 32, 1280, 960}},      // 5:4: bars above and below
        {3840, 2160, {480, 0, 2880, 2160}},
        {1366, 768, {171, 0, 1024, 768}},      // odd leftover: the right bar is wider
        {320, 240, {0, 0, 320, 240}},          // smaller than the picture
        {2560, 1600, {213, 0, 2133, 1600}},    // 16:10, a width with a fraction
    };
    for (const Case &c : cases) {
        pres_box b = PresentFit(c.dw, c.dh, 640, 480);
        SCOPED_TRACE(testing::Message() << c.dw << "x" << c.dh);
        EXPECT_EQ(b.x, c.want.x);
        EXPECT_EQ(b.y, c.want.y);
        EXPECT_EQ(b.w, c.want.w);
        EXPECT_EQ(b.h, c.want.h);
        EXPECT_LE(b.x + b.w, c.dw);
        EXPECT_LE(b.y + b.h, c.dh);
    }
}

TEST(PresentToPicture, MapsDisplayPixelsOntoThePictureAndTellsBarsApart)
{
    const pres_box wide = {240, 0, 1440, 1080};   // x2.25
    const pres_box same = {0, 0, 640, 480};
    struct Case {
        pres_box box;
        int dx, dy;
        bool on;
        double x, y;
    } cases[] = {
        {same, 0, 0, true, 0, 0},                   // a window: the identity
        {same, 639, 479, true, 639, 479},
        {same, 640, 100, false, 640, 100},
        {wide, 240, 0, true, (0.5 / 2.25) - 0.5, (0.5 / 2.25) - 0.5},
        {wide, 960, 540, true, 720.5 / 2.25 - 0.5, 540.5 / 2.25 - 0.5},  // the display's centre
        {wide, 1679, 1079, true, 1439.5 / 2.25 - 0.5, 1079.5 / 2.25 - 0.5},
        {wide, 239, 540, false, -0.5 / 2.25 - 0.5, 540.5 / 2.25 - 0.5},  // the left bar's edge
        {wide, 1680, 540, false, 1440.5 / 2.25 - 0.5, 540.5 / 2.25 - 0.5},
        {wide, 0, 0, false, -239.5 / 2.25 - 0.5, 0.5 / 2.25 - 0.5},
        {{0, 32, 1280, 960}, 640, 31, false, 640.5 / 2 - 0.5, -0.5 / 2 - 0.5},  // a bar above
    };
    for (const Case &c : cases) {
        double x = -1e9, y = -1e9;
        SCOPED_TRACE(testing::Message() << "display pixel " << c.dx << "," << c.dy);
        EXPECT_EQ(PresentToPicture(c.box, 640, 480, c.dx, c.dy, &x, &y), c.on);
        EXPECT_NEAR(x, c.x, 1e-9);
        EXPECT_NEAR(y, c.y, 1e-9);
    }
    // A drag across the display keeps the point under the pointer: display
    // offsets scale by the picture's share of the box, wherever they start.
    double x0, y0, x1, y1;
    PresentToPicture(wide, 640, 480, 1000, 500, &x0, &y0);
    PresentToPicture(wide, 640, 480, 1000 + 160, 500 + 90, &x1, &y1);
    EXPECT_NEAR(x1 - x0, 160 / 2.25, 1e-9);
    EXPECT_NEAR(y1 - y0, 90 / 2.25, 1e-9);
}

SDL_Surface *Surface(int w, int h, bool bgr)
{
    return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, bgr ? 0xff : 0xff0000, 0xff00,
                                bgr ? 0xff0000 : 0xff, 0);
}

Uint32 Pixel(const SDL_Surface *s, int x, int y)
{
    return static_cast<const Uint32 *>(s->pixels)[y * s->pitch / 4 + x];
}

// The colour of a pixel, whatever the surface's channel order.
Uint32 Rgb(const SDL_Surface *s, int x, int y)
{
    Uint8 r, g, b;
    SDL_GetRGB(Pixel(s, x, y), s->format, &r, &g, &b);
    return static_cast<Uint32>(r) << 16 | g << 8 | b;
}

TEST(PresentScale, EveryDisplayPixelShowsThePicturePixelUnderItsCentreOrBlack)
{
    SDL_Surface *picture = Surface(640, 480, false);
    ASSERT_NE(picture, nullptr);
    std::srand(7);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            static_cast<Uint32 *>(picture->pixels)[y * picture->pitch / 4 + x] =
                (static_cast<Uint32>(std::rand()) & 0xffffff) | 0x010101;  // never black
    struct Case {
        int w, h;
        bool bgr;
    } cases[] = {{1024, 768, false}, {1920, 1080, false}, {1280, 1024, true}, {1366, 768, false},
                 {640, 480, true}, {333, 250, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.bgr ? " BGR" : ""));
        SDL_Surface *display = Surface(c.w, c.h, c.bgr);
        ASSERT_NE(display, nullptr);
        // Stale content that the bars must cover.
        SDL_FillRect(display, nullptr, SDL_MapRGB(display->format, 9, 9, 9));
        const pres_box box = PresentFit(c.w, c.h, 640, 480);
        PresentScale(picture, display, box);
        int wrong = 0;
        for (int y = 0; y < c.h && wrong < 5; ++y)
            for (int x = 0; x < c.w && wrong < 5; ++x) {
                double px, py;
                Uint32 want = 0;
                if (PresentToPicture(box, 640, 480, x, y, &px, &py))
                    want = Rgb(picture, static_cast<int>(std::floor(px + 0.5)),
                               static_cast<int>(std::floor(py + 0.5)));
                if (Rgb(display, x, y) != want) {
                    ADD_FAILURE() << "display pixel " << x << "," << y << " is " << std::hex
                                  << Rgb(display, x, y) << ", expected " << want;
                    ++wrong;
                }
            }
        SDL_FreeSurface(display);
    }
    SDL_FreeSurface(picture);
}

}  // namespace
