// The gesture rule every pointer front end shares: a drag moves the figure
// with the pointer, a pinch and the wheel resize it about a point, each
// measured from the view as it was when the gesture started; keys that
// change the view mid-gesture make it go on from there; the limits of base;
// and one picture per change, none when a held input already redrew.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "SDL.h"
#include "Gesture.h"
#include "present_recorder.h"

namespace {

view Make(Sint32 cx, Sint32 cy, Sint32 base)
{
    view v = {};
    v.center = NP(cx, cy);
    v.base = base;
    v.step = 3;
    v.count = 9000;
    return v;
}

// Round half up, as the rule does for the start point and pointer offsets.
Sint32 Near(double x) { return static_cast<Sint32>(std::floor(x + 0.5)); }

TEST(Gesture, ADragKeepsThePointUnderThePointerAndTouchesNothingElse)
{
    // (from, to) in picture pixels, fractions included (full screen maps a
    // display pixel to a fraction of a picture pixel).
    struct Case {
        double x0, y0, x1, y1;
        Sint32 dx, dy;
    } cases[] = {
        {320, 240, 370, 270, 50, 30},
        {100, 400, 10, 460, -90, 60},
        {10.3, 20.4, 10.7, 20.4, 0, 0},   // under half a pixel: no move yet
        {0.25, 0.25, 71.35, 40.25, 71, 40},
        {5, 5, -200.5, 700.5, -205, 696},  // beyond the picture's edge
    };
    for (const Case &c : cases) {
        view v = Make(320, 240, 81);
        v.yPlus = true;
        gesture g;
        GestureInit(&g, &v);
        GestureStart(&g, &v, c.x0, c.y0);
        // Through a detour: only where the pointer ends up counts.
        GestureMove(&g, &v, c.x0 + 37, c.y0 - 11, 1);
        GestureMove(&g, &v, c.x1, c.y1, 1);
        SCOPED_TRACE(testing::Message() << "drag to " << c.x1 << "," << c.y1);
        EXPECT_EQ(v.center.x, 320 + c.dx);
        EXPECT_EQ(v.center.y, 240 + c.dy);
        EXPECT_EQ(v.base, 81);
        EXPECT_EQ(v.step, 3);
        EXPECT_EQ(v.count, 9000);
        EXPECT_TRUE(v.yPlus);
        EXPECT_FALSE(v.yMinus || v.xPlus || v.xMinus || v.basePlus || v.baseMinus || v.done);
    }
}

TEST(Gesture, ASlowDragOfSubPixelStepsIsNotLost)
{
    view v = Make(320, 240, 81);
    gesture g;
    GestureInit(&g, &v);
    GestureStart(&g, &v, 200, 200);
    // 120 moves of a fifth of a pixel: each alone rounds to nothing.
    for (int i = 1; i <= 120; ++i)
        GestureMove(&g, &v, 200 + i * 0.2, 200 - i * 0.1, 1);
    EXPECT_EQ(v.center.x, 320 + 24);
    EXPECT_EQ(v.center.y, 240 - 12);
}

TEST(Gesture, APinchResizesAboutTheMidpointFromTheStartingView)
{
    view v = Make(320, 240, 81);
    gesture g;
    GestureInit(&g, &v);
    // Spread from 150 to 50 in eight steps about (400, 200): a third.
    GestureStart(&g, &v, 400, 200);
    for (int i = 1; i <= 8; ++i)
        GestureMove(&g, &v, 400, 200, (150 - 100.0 * i / 8) / 150);
    EXPECT_EQ(v.base, 27);
    EXPECT_EQ(v.center.x, 400 + Near((320 - 400) / 3.0));
    EXPECT_EQ(v.center.y, 200 + Near((240 - 200) / 3.0));

    // A second pinch doubles about another point, from where the first left.
    const view third = v;
    GestureStart(&g, &v, 260, 300);
    GestureMove(&g, &v, 260, 300, 1.5);
    GestureMove(&g, &v, 260, 300, 2);
    EXPECT_EQ(v.base, 54);
    EXPECT_EQ(v.center.x, 260 + (third.center.x - 260) * 2);
    EXPECT_EQ(v.center.y, 300 + (third.center.y - 300) * 2);

    // Moving while pinching: the start point follows to the new midpoint.
    view w = Make(320, 240, 81);
    GestureInit(&g, &w);
    GestureStart(&g, &w, 320, 240);
    GestureMove(&g, &w, 350, 260, 1.0 / 3);
    EXPECT_EQ(w.base, 27);
    EXPECT_EQ(w.center.x, 350);
    EXPECT_EQ(w.center.y, 260);
}

TEST(Gesture, WheelNotchesResizeAboutThePointerTwoToTheThirdANotch)
{
    // Notches turned one after another at one point, and the base each
    // total gives: 81 * 2^(total / 3), rounded.
    struct Case {
        double notches[4];
        int n;
        Sint32 base;
    } cases[] = {
        {{1}, 1, 102},
        {{1, -1}, 2, 81},
        {{1, 1, 1}, 3, 162},
        {{1, -1, -1, -1}, 4, 51},   // 81 / 2^(2/3) = 51.03
        {{-1}, 1, 64},
        {{0.5, 0.5}, 2, 102},
    };
    for (const Case &c : cases) {
        view v = Make(320, 240, 81);
        gesture g;
        GestureInit(&g, &v);
        const double px = 200, py = 150;
        for (int i = 0; i < c.n; ++i)
            GestureWheel(&g, &v, px, py, c.notches[i]);
        double total = 0;
        for (int i = 0; i < c.n; ++i)
            total += c.notches[i];
        SCOPED_TRACE(testing::Message() << "total " << total);
        EXPECT_EQ(v.base, c.base);
        // About the pointer, from the starting view: the same notches all
        // at once or one by one land on the same centre.
        EXPECT_EQ(v.center.x, 200 + Near((320 - 200) * static_cast<double>(c.base) / 81));
        EXPECT_EQ(v.center.y, 150 + Near((240 - 150) * static_cast<double>(c.base) / 81));
    }
}

TEST(Gesture, TheWheelStartsOverAtANewPointOrAfterADrag)
{
    view v = Make(320, 240, 81);
    gesture g;
    GestureInit(&g, &v);
    GestureWheel(&g, &v, 320, 240, 1);    // 102 about the centre
    ASSERT_EQ(v.base, 102);
    GestureWheel(&g, &v, 100, 100, 1);    // elsewhere: 102 * 2^(1/3)
    EXPECT_EQ(v.base, Near(102 * GESTURE_NOTCH));
    const Sint32 before = v.base;
    // A drag between two notches at the same point starts the wheel over.
    GestureStart(&g, &v, 100, 100);
    GestureMove(&g, &v, 100, 100, 1);
    GestureWheel(&g, &v, 100, 100, -1);
    EXPECT_EQ(v.base, Near(before / GESTURE_NOTCH));
}

TEST(Gesture, KeysThatChangeTheViewMidGestureAreKept)
{
    view v = Make(320, 240, 81);
    gesture g;
    GestureInit(&g, &v);
    GestureStart(&g, &v, 300, 300);
    GestureMove(&g, &v, 310, 300, 1);
    ASSERT_EQ(v.center.x, 330);
    // A held key moves the figure 5 down and grows it by 4 meanwhile.
    v.center.y += 5;
    v.base += 4;
    // The drag goes on from there: a further 10 to the right.
    GestureMove(&g, &v, 320, 300, 1);
    EXPECT_EQ(v.center.x, 340);
    EXPECT_EQ(v.center.y, 245);
    EXPECT_EQ(v.base, 85);

    // The same for the wheel: a reset between two notches.
    GestureWheel(&g, &v, 320, 240, 1);
    v.center = NP(320, 240);
    v.base = 81;
    GestureWheel(&g, &v, 320, 240, 1);
    EXPECT_EQ(v.base, 102);
    EXPECT_EQ(v.center.x, 320);
}

TEST(Gesture, BaseStaysWithinItsLimitsAndTurningBackActsAtOnce)
{
    view v = Make(320, 240, 3);
    gesture g;
    GestureInit(&g, &v);
    GestureStart(&g, &v, 320, 240);
    GestureMove(&g, &v, 320, 240, 0.01);        // would be 0.03
    EXPECT_EQ(v.base, VIEW_BASE_MIN);
    GestureMove(&g, &v, 320, 240, 0.001);       // further in: still the limit
    EXPECT_EQ(v.base, VIEW_BASE_MIN);
    GestureMove(&g, &v, 320, 240, 0.004);       // out again: 4 times the limit
    EXPECT_EQ(v.base, 4 * VIEW_BASE_MIN);

    view big = Make(0, 0, VIEW_BASE_MAX / 2);
    GestureInit(&g, &big);
    GestureStart(&g, &big, 0, 0);
    GestureMove(&g, &big, 0, 0, 8);
    EXPECT_EQ(big.base, VIEW_BASE_MAX);
    GestureMove(&g, &big, 0, 0, 4);             // half of 8: half the limit
    EXPECT_EQ(big.base, VIEW_BASE_MAX / 2);

    // A base held keys took below the limit has no size to scale: the
    // wheel starts it from the limit.
    view none = Make(320, 240, -5);
    GestureInit(&g, &none);
    GestureWheel(&g, &none, 320, 240, 3);
    EXPECT_EQ(none.base, 2);
    GestureWheel(&g, &none, 320, 240, 3);
    EXPECT_EQ(none.base, 4);
}

TEST(Gesture, RatiosThatAreNotPositiveAndFiniteChangeNothing)
{
    // Ratios for a move, and wheel turns whose ratio overflows to infinity
    // or to 0, or is not a number.
    const double bad[] = {0, -1, HUGE_VAL, -HUGE_VAL, std::nan("")};
    const double badNotches[] = {1e6, -1e6, HUGE_VAL, -HUGE_VAL, std::nan("")};
    for (int i = 0; i < 5; ++i) {
        const double r = bad[i];
        view v = Make(320, 240, 81);
        gesture g;
        GestureInit(&g, &v);
        GestureStart(&g, &v, 100, 100);
        GestureMove(&g, &v, 150, 150, r);
        EXPECT_EQ(v.center.x, 320);
        EXPECT_EQ(v.base, 81);
        GestureWheel(&g, &v, 100, 100, badNotches[i]);
        EXPECT_EQ(v.center.x, 320);
        EXPECT_EQ(v.base, 81);
        // The next good move still works from the start.
        GestureStart(&g, &v, 100, 100);
        GestureMove(&g, &v, 150, 150, 1);
        EXPECT_EQ(v.center.x, 370);
    }
}

// GestureDraw on a real surface: pictures counted by a recording present
// step.
class GestureDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        screen = SDL_SetVideoMode(64, 48, 32, SDL_SWSURFACE);
        ASSERT_NE(screen, nullptr) << SDL_GetError();
    }
    void TearDown() override { SDL_Quit(); screen = nullptr; }
};

TEST_F(GestureDrawing, AChangeIsDrawnOnceAndNotWhenAHeldInputRedrew)
{
    view v = Make(32, 24, 9);
    v.count = 10;
    gesture g;
    GestureInit(&g, &v);
    PresentRecorder pictures;
    GestureDraw(&g, &v);
    EXPECT_EQ(pictures.Count(), 0) << "nothing changed, nothing drawn";

    // Several moves, one picture.
    GestureStart(&g, &v, 10, 10);
    GestureMove(&g, &v, 12, 10, 1);
    GestureMove(&g, &v, 15, 11, 1);
    GestureDraw(&g, &v);
    EXPECT_EQ(pictures.Count(), 1);
    GestureDraw(&g, &v);
    EXPECT_EQ(pictures.Count(), 1) << "drawn again without a change";

    // A move that lands where the view already is changes nothing.
    GestureMove(&g, &v, 15.2, 11.2, 1);
    GestureDraw(&g, &v);
    EXPECT_EQ(pictures.Count(), 1);

    // While an input is held the frame already redrew; the change is not
    // drawn later either.
    v.xPlus = true;
    GestureMove(&g, &v, 20, 11, 1);
    GestureDraw(&g, &v);
    EXPECT_EQ(pictures.Count(), 1);
    v.xPlus = false;
    GestureDraw(&g, &v);
    EXPECT_EQ(pictures.Count(), 1);
}

}  // namespace
