// Pointer gestures on an explore view: a drag moves it by the rounded total
// since its start, so moving back gives the same view exactly; a pinch and
// the wheel resize it in whole zoom units, so coming back to the start's
// spread, or notches out after notches in, give the same view at any depth;
// at the zoom limits a pinch that turns back acts at once. Views are compared
// as the link's text, which names a view exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "ExploreGesture.h"
#include "ExploreText.h"

namespace {

const int kW = 640, kH = 480;

explore Start()
{
    explore e;
    EXPECT_TRUE(ExploreFromView(&e, NP(320, 240), 81, kW, kH));
    return e;
}

std::string Text(const explore &e)
{
    char out[EXPLORE_TEXT_MAX];
    EXPECT_TRUE(ExploreFormat(&e, out, sizeof out));
    return out;
}

// The start view zoomed in 3^40 about a point on the first square's left
// edge, (198.5, 57.75) in pixel coordinates.
explore Deep()
{
    explore e = Start();
    ExploreZoomUnits(&e, 198.5, 57.75, (Sint32)std::floor(720 * 40 * std::log2(3.0) + 0.5));
    return e;
}

TEST(ExploreGesture, ADragMovesByItsRoundedTotalAndBackGivesTheSameView)
{
    struct Move {
        double x, y;
        Sint32 dx, dy;  // the rounded total since the start, halves up
    } path[] = {
        {100.4, 50.4, 0, 0},    {100.6, 50.5, 1, 1},  {103.2, 47.9, 3, -2}, {90.5, 60.49, -9, 10},
        {-400.0, 900.0, -500, 850}, {99.6, 49.6, 0, 0}, {100.0, 50.0, 0, 0},
    };
    for (const explore &from : {Start(), Deep()}) {
        explore e = from;
        explore_gesture g;
        ExploreGestureStart(&g, 100, 50);
        Sint32 lastX = 0, lastY = 0;
        for (const Move &m : path) {
            SCOPED_TRACE(::testing::Message() << "to (" << m.x << ", " << m.y << ")");
            const bool changed = ExploreGestureMove(&g, &e, m.x, m.y, 1);
            explore want = from;
            ExplorePanBy(&want, m.dx, m.dy);
            EXPECT_EQ(Text(e), Text(want));
            EXPECT_EQ(changed, m.dx != lastX || m.dy != lastY);
            lastX = m.dx;
            lastY = m.dy;
        }
        EXPECT_EQ(Text(e), Text(from)) << "the drag came back to its start point";
    }
}

TEST(ExploreGesture, APinchResizesInWholeUnitsAboutItsPointAndBackGivesTheSameView)
{
    for (const explore &from : {Start(), Deep()}) {
        explore e = from;
        explore_gesture g;
        ExploreGestureStart(&g, 198.5, 57.75);
        // Spread doubled: 720 units about the point; then the cube root of
        // two: 240 units in all.
        EXPECT_TRUE(ExploreGestureMove(&g, &e, 198.5, 57.75, 2.0));
        explore want = from;
        ExploreZoomUnits(&want, 198.5, 57.75, 720);
        EXPECT_EQ(Text(e), Text(want));
        EXPECT_TRUE(ExploreGestureMove(&g, &e, 198.5, 57.75, std::cbrt(2.0)));
        want = from;
        ExploreZoomUnits(&want, 198.5, 57.75, 240);
        EXPECT_EQ(Text(e), Text(want));
        // Wandering spreads, then the start's again.
        for (double ratio : {3.7, 0.21, 1.0001, 17.0, 0.5, 1.0})
            ExploreGestureMove(&g, &e, 198.5, 57.75, ratio);
        EXPECT_EQ(Text(e), Text(from));
    }
}

TEST(ExploreGesture, ARatioThatIsNotAPositiveFiniteNumberChangesNothing)
{
    const double bad[] = {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity()};
    for (double ratio : bad) {
        SCOPED_TRACE(ratio);
        explore e = Start(), before = e;
        explore_gesture g;
        ExploreGestureStart(&g, 10, 10);
        EXPECT_FALSE(ExploreGestureMove(&g, &e, 50, 50, ratio));
        EXPECT_EQ(Text(e), Text(before));
    }
}

TEST(ExploreGesture, WheelNotchesInThenOutAtOnePointGiveTheSameView)
{
    struct Case {
        const char *where;
        double x, y;
        int notches;
    } cases[] = {
        {"the first square's left edge, past 3^40", 198.5, 57.75, 200},
        {"the corner pixel", 0, 0, 9},
        {"fractions of a notch", 321.25, 100.5, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        explore e = Start(), from = e;
        explore_gesture g;
        ExploreGestureStart(&g, 0, 0);
        const double step = c.notches == 3 ? 0.5 : 1.0;
        for (int i = 0; i < c.notches; ++i)
            EXPECT_TRUE(ExploreGestureWheel(&g, &e, c.x, c.y, step));
        EXPECT_NE(Text(e), Text(from));
        for (int i = 0; i < c.notches; ++i)
            ExploreGestureWheel(&g, &e, c.x, c.y, -step);
        EXPECT_EQ(Text(e), Text(from));
    }
}

TEST(ExploreGesture, AtTheZoomLimitAPinchThatTurnsBackActsAtOnce)
{
    explore e = Start();
    ExploreZoomUnits(&e, 198.5, 57.75, 1000000000);
    const Sint32 deepest = e.zoom;
    explore_gesture g;
    ExploreGestureStart(&g, 198.5, 57.75);
    EXPECT_FALSE(ExploreGestureMove(&g, &e, 198.5, 57.75, 8.0)) << "past the limit";
    EXPECT_EQ(e.zoom, deepest);
    // Back from 8 to 4: half the size at once, not after undoing the spread
    // the limit swallowed.
    EXPECT_TRUE(ExploreGestureMove(&g, &e, 198.5, 57.75, 4.0));
    EXPECT_EQ(e.zoom, deepest - 720);
}

}  // namespace
