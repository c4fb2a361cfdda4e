// Explore: the deep view's arithmetic (from and back to a view's centre and
// base, moves, resizes at any depth and their exact inverses, held inputs),
// which squares are expanded, colours by path, and whole pictures on a real
// SDL surface (dummy video driver): the start's geometry, a deep zoom's share
// of detail, steady colours, and no draws from rand().
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "SDL.h"
#include "Carpet.h"
#include "Explore.h"
#include "ExploreDraw.h"
#include "ExploreInternal.h"
#include "ExploreText.h"
#include "Gesture.h"
#include "View.h"

namespace {

const int kW = 640, kH = 480;
const int kCount = 9000;
// The start view on the desktop's screen: centre (320, 240), base 81, so the
// outer square (side 729) spans -44 ... 685 across and -124 ... 605 down.
const point kCenter = {320, 240};
const Sint32 kBase = 81;
// A point on the left edge of the first square (x = 1/3 of the outer square)
// a quarter of the way down (y = 1/4): left of it and right of it the carpet
// has detail at every depth. In pixels: continuous (199, 58.25), so the pixel
// coordinates that name it are (198.5, 57.75).
const double kEdgeX = 198.5, kEdgeY = 57.75;
// On that edge, where it meets the border of two cells of 27 (y = 7/27 =
// 0.021 in base 3): continuous (199, 65).
const double kCornerX = 198.5, kCornerY = 64.5;
// Zoom units for 3^d: 720 * d * log2(3), rounded.
Sint32 UnitsForPowerOf3(int d)
{
    return (Sint32)std::floor(EXPLORE_UNITS_PER_DOUBLING * d * std::log2(3.0) + 0.5);
}

explore Start()
{
    explore e;
    EXPECT_TRUE(ExploreFromView(&e, kCenter, kBase, kW, kH));
    return e;
}

::testing::AssertionResult SameView(const explore &a, const explore &b)
{
    const explore_axis *axes[2][2] = {{&a.x, &b.x}, {&a.y, &b.y}};
    for (int n = 0; n < 2; ++n) {
        const explore_axis &p = *axes[n][0], &q = *axes[n][1];
        if (p.whole != q.whole || p.pan != q.pan)
            return ::testing::AssertionFailure()
                   << "axis " << n << ": whole " << p.whole << " / " << q.whole << ", pan " << p.pan
                   << " / " << q.pan;
        for (int i = 0; i < EXPLORE_DIGITS; ++i)
            if (p.digit[i] != q.digit[i])
                return ::testing::AssertionFailure() << "axis " << n << ": digit " << i << " differs";
    }
    if (a.side0 != b.side0 || a.zoom != b.zoom || a.level != b.level || a.w != b.w || a.h != b.h)
        return ::testing::AssertionFailure() << "zoom " << a.zoom << " / " << b.zoom << ", level "
                                             << a.level << " / " << b.level;
    return ::testing::AssertionSuccess();
}

// ---- which squares are expanded ------------------------------------------

TEST(ExploreSpan, HoldsThePixelsWhoseCentresLieInside)
{
    struct Case {
        double lo, hi;
        int limit;
        bool any;
        int first, end;
    } cases[] = {
        {0, 1, 10, true, 0, 1},
        {0.5, 1.5, 10, true, 0, 1},        // centre 0.5 in, 1.5 out
        {0.4, 0.6, 10, true, 0, 1},        // a fifth of a pixel round a centre
        {0.6, 1.4, 10, false, 0, 0},       // most of a pixel, but no centre
        {-5, 3, 2, true, 0, 2},            // cut at both ends
        {-5, 0.5, 10, false, 0, 0},        // ends just at pixel 0's centre
        {-5, 0.50001, 10, true, 0, 1},
        {9.5, 20, 10, true, 9, 10},        // starts at the last centre
        {9.50001, 20, 10, false, 0, 0},
        {10, 11, 10, false, 0, 0},         // beyond the last pixel
        {3, 3, 10, false, 0, 0},           // empty
        {-1e300, 1e300, 10, true, 0, 10},  // far beyond both edges
        {NAN, 5, 10, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "[" << c.lo << ", " << c.hi << ") on " << c.limit);
        int first = -1, end = -1;
        ASSERT_EQ(ExploreSpan(c.lo, c.hi, 0, c.limit, &first, &end), c.any);
        if (c.any) {
            EXPECT_EQ(first, c.first);
            EXPECT_EQ(end, c.end);
        }
    }
}

TEST(ExploreExpands, OnlyWhenTheChildrensRegionHoldsAPixelOfTheScreen)
{
    // A 20 x 10 screen. A square of side s with its corner at (x0, y0) has
    // its children in [x0 - s, x0 + 2s) x [y0 - s, y0 + 2s).
    struct Case {
        const char *what;
        double x0, y0, side;
        bool expands;
    } cases[] = {
        {"inside", 5, 3, 3, true},
        {"region covering the screen", -100, -100, 300, true},
        {"square off-screen left, children reaching pixel 0's centre", -5.4, 3, 3, true},
        {"children ending at pixel 0's centre", -5.5, 3, 3, false},
        {"children ending on the left edge", -6, 3, 3, false},
        {"children ending on the top edge", 5, -6, 3, false},
        {"children reaching the top row's centre", 5, -5.4, 3, true},
        {"children starting at the last column's centre", 22.5, 3, 3, true},
        {"children starting past the last column's centre", 22.6, 3, 3, false},
        {"children starting on the right edge", 23, 3, 3, false},
        {"children starting at the last row's centre", 5, 12.5, 3, true},
        {"children starting on the bottom edge", 5, 13, 3, false},
        {"corner only, reaching pixel (0, 0)", -5.4, -5.4, 3, true},
        {"corner only, ending at pixel (0, 0)'s centre", -5.5, -5.5, 3, false},
        {"beside the screen but beyond it in y", 5, 20, 3, false},
        {"far away", 1e15, 1e15, 1e6, false},
        {"children 2/3 of a pixel wide", 5, 3, 2, true},
        {"children just under 2/3 of a pixel", 5, 3, 1.99, false},
        {"no size", 5, 3, 0, false},
        {"not a number", NAN, 3, 3, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ExploreExpands(c.x0, c.y0, c.side, 20, 10), c.expands);
    }
}

// ---- the view's arithmetic -----------------------------------------------

TEST(ExploreView, FromAndBackToACentreAndBase)
{
    struct Case {
        Sint32 cx, cy, base;
    } cases[] = {
        {320, 240, 81},
        {-1000, 5000, 1},
        {320, 240, 1000000},
        {2147483647, -2147483647 - 1, 81},
        {-2147483647 - 1, 2147483647, 1},
        {12345, -54321, VIEW_BASE_MAX},
        {0, 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "(" << c.cx << ", " << c.cy << ") base " << c.base);
        explore e;
        ASSERT_TRUE(ExploreFromView(&e, NP(c.cx, c.cy), c.base, kW, kH));
        point p;
        Sint32 base;
        ASSERT_TRUE(ExploreToView(&e, &p, &base));
        EXPECT_EQ(p.x, c.cx);
        EXPECT_EQ(p.y, c.cy);
        EXPECT_EQ(base, c.base);
    }
}

TEST(ExploreView, RefusesViewsWithoutASize)
{
    explore e = Start(), before = e;
    EXPECT_FALSE(ExploreFromView(&e, kCenter, 0, kW, kH));
    EXPECT_FALSE(ExploreFromView(&e, kCenter, -5, kW, kH));
    EXPECT_FALSE(ExploreFromView(&e, kCenter, 81, 0, kH));
    EXPECT_TRUE(SameView(e, before));
}

TEST(ExploreView, BackIsRefusedWhenTheNumbersDoNotFit)
{
    explore e = Start();
    point p;
    Sint32 base;
    // Deeper than base can say.
    ExploreZoomUnits(&e, kEdgeX, kEdgeY, UnitsForPowerOf3(20));
    EXPECT_FALSE(ExploreToView(&e, &p, &base));
    // Smaller than base 1.
    e = Start();
    ExploreZoomNotches(&e, 0, 0, -30);
    EXPECT_FALSE(ExploreToView(&e, &p, &base));
    // The centre beyond the 32-bit range.
    e = Start();
    for (int i = 0; i < 3; ++i)
        ExplorePanBy(&e, 2000000000, 0);
    EXPECT_FALSE(ExploreToView(&e, &p, &base));
    ExplorePanBy(&e, -2000000000, 0);
    ExplorePanBy(&e, -2000000000, 0);
    ASSERT_TRUE(ExploreToView(&e, &p, &base));
    EXPECT_EQ(p.x, 2000000320);
}

TEST(ExploreView, ThreeNotchesDoubleAboutThePointAsTheViewModuleDoes)
{
    const double points[][2] = {{0, 0}, {kEdgeX, kEdgeY}, {639, 479}, {100.25, 400.75}, {-300, 900}};
    for (const auto &pt : points) {
        SCOPED_TRACE(::testing::Message() << "at (" << pt[0] << ", " << pt[1] << ")");
        explore e = Start();
        ExploreZoomNotches(&e, pt[0], pt[1], 3);
        point p;
        Sint32 base;
        ASSERT_TRUE(ExploreToView(&e, &p, &base));
        // The carpet's centre, (320.5, 240.5) as a place, moves away from the
        // point's place (x + 0.5, y + 0.5) twice as far; its pixel is that
        // place less a half.
        EXPECT_EQ(base, 2 * kBase);
        EXPECT_NEAR(p.x, pt[0] + (kCenter.x - pt[0]) * 2, 0.5 + 1e-6);
        EXPECT_NEAR(p.y, pt[1] + (kCenter.y - pt[1]) * 2, 0.5 + 1e-6);
    }
}

TEST(ExploreView, MovesAddUpExactly)
{
    explore start = Start();
    ExploreZoomUnits(&start, kEdgeX, kEdgeY, UnitsForPowerOf3(25));
    explore e = start;
    const Sint32 moves[][2] = {{3, -1}, {4, 17}, {-7, -16}, {250, 0}, {0, -99}, {-250, 99}};
    for (const auto &m : moves)
        ExplorePanBy(&e, m[0], m[1]);
    EXPECT_TRUE(SameView(e, start));

    // A move, a resize and its opposite, and the move back: the resize
    // folded the move into the place, the move back takes it out again.
    ExplorePanBy(&e, 37, -11);
    ExploreZoomNotches(&e, 10, 20, 5);
    ExploreZoomNotches(&e, 10, 20, -5);
    ExplorePanBy(&e, -37, 11);
    EXPECT_EQ(e.x.pan, -37);
    ExploreSettle(&e);
    EXPECT_TRUE(SameView(e, start));
}

TEST(ExploreView, NotchesInAndOutAtOnePointGiveTheSameViewExactly)
{
    struct Case {
        const char *where;
        int startDepth;  // the view starts zoomed in 3^startDepth at the edge point
        double x, y;
        int notches;
    } cases[] = {
        {"edge point, from the start", 0, kEdgeX, kEdgeY, 1},
        {"edge point, from the start, past 3^40", 0, kEdgeX, kEdgeY, 200},
        {"corner pixel, from the start", 0, 0, 0, 7},
        {"outside the picture", 0, -1000.5, 2000.25, 11},
        {"a generic point at depth 30", 30, 123.456, 77.7, 50},
        {"the edge point at depth 60", 60, kEdgeX, kEdgeY, 90},
        {"the centre at depth 10, zooming out past the start", 10, 319.5, 239.5, -40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        explore start = Start();
        ExploreZoomUnits(&start, kEdgeX, kEdgeY, UnitsForPowerOf3(c.startDepth));
        explore e = start;
        int step = c.notches > 0 ? 1 : -1;
        for (int i = 0; i != c.notches; i += step)
            ExploreZoomNotches(&e, c.x, c.y, step);
        EXPECT_EQ(e.zoom, start.zoom + c.notches * EXPLORE_UNITS_PER_NOTCH);
        for (int i = 0; i != c.notches; i += step)
            ExploreZoomNotches(&e, c.x, c.y, -step);
        EXPECT_TRUE(SameView(e, start));
    }
}

// How many leading digits of the axis agree with the base-3 fraction whose
// digits are `finite` (then 0s), or with its other expansion (the last digit
// one less, then 2s), whichever agrees longer.
int AgreeingDigits(const explore_axis &a, std::vector<int> finite)
{
    int best = 0;
    for (int form = 0; form < 2; ++form) {
        if (a.whole != 0)
            break;
        int n = 0;
        for (; n < EXPLORE_DIGITS; ++n) {
            int want;
            if (n < (int)finite.size() - 1)
                want = finite[n];
            else if (n == (int)finite.size() - 1)
                want = finite[n] - form;
            else
                want = form ? 2 : 0;
            if (a.digit[n] != want)
                break;
        }
        best = std::max(best, n);
    }
    return best;
}

// The place of the carpet at the corner (x, y) of pixels (the top-left
// corner of pixel (x, y)) as the place of the view moved to bring it to the
// centre.
explore PlaceAt(explore e, int x, int y)
{
    ExplorePanBy(&e, kW / 2 - x, kH / 2 - y);
    ExploreSettle(&e);
    return e;
}

TEST(ExploreView, ZoomIn3To40AtAnEdgePointKeepsThePointAndComesBack)
{
    explore e = Start(), start = e;
    const Sint32 units = UnitsForPowerOf3(40);
    // A notch at a time, as a wheel does, then the rest at once.
    int notches = units / EXPLORE_UNITS_PER_NOTCH;
    for (int i = 0; i < notches; ++i)
        ExploreZoomNotches(&e, kCornerX, kCornerY, 1);
    ExploreZoomUnits(&e, kCornerX, kCornerY, units - notches * EXPLORE_UNITS_PER_NOTCH);
    EXPECT_NEAR(ExploreCellSide(&e, 0) / 729, std::pow(3.0, 40), std::pow(3.0, 40) * 1e-3);
    EXPECT_EQ(e.level, 38);  // cells of 3^8 = 6561 pixels
    EXPECT_GE(ExploreCellSide(&e, e.level), EXPLORE_CELL_MIN);
    EXPECT_LT(ExploreCellSide(&e, e.level), 3 * EXPLORE_CELL_MIN);
    // The place under the point is still (1/3, 7/27), to the 3^-30 of a cell
    // of the anchor level the view keeps.
    explore under = PlaceAt(e, 199, 65);
    EXPECT_GE(AgreeingDigits(under.x, {1}), e.level + 25);
    EXPECT_GE(AgreeingDigits(under.y, {0, 2, 1}), e.level + 25);

    // Out in one resize at the same point: the start, exactly.
    ExploreZoomUnits(&e, kCornerX, kCornerY, -units);
    EXPECT_TRUE(SameView(e, start));
    point p;
    Sint32 base;
    ASSERT_TRUE(ExploreToView(&e, &p, &base));
    EXPECT_EQ(base, kBase);
    EXPECT_EQ(p.x, kCenter.x);
    EXPECT_EQ(p.y, kCenter.y);
}

TEST(ExploreView, ZoomStopsAtItsLimits)
{
    explore e = Start();
    ExploreZoomUnits(&e, kEdgeX, kEdgeY, 1000000000);
    EXPECT_EQ(e.level, EXPLORE_MAX_LEVEL);
    EXPECT_LT(ExploreCellSide(&e, EXPLORE_MAX_LEVEL), 3 * EXPLORE_CELL_MIN);
    Sint32 deepest = e.zoom;
    ExploreZoomNotches(&e, kEdgeX, kEdgeY, 1);
    EXPECT_EQ(e.zoom, deepest);
    // The point stayed through the 80 levels.
    explore under = PlaceAt(e, 199, 58);
    EXPECT_GE(AgreeingDigits(under.x, {1}), EXPLORE_MAX_LEVEL + 25);

    e = Start();
    ExploreZoomUnits(&e, 0, 0, -1000000000);
    EXPECT_EQ(e.level, 0);
    EXPECT_GE(ExploreCellSide(&e, 0), EXPLORE_MIN_OUTER);
    EXPECT_LT(ExploreCellSide(&e, 0), EXPLORE_MIN_OUTER * 1.01);
}

TEST(ExploreView, HeldInputsMoveAndResizeLikeTheViewsAndCancel)
{
    view v = {};
    v.step = 5;
    explore e = Start(), start = e;

    // Right arrow's flag: the picture moves by -step across, as the centre does.
    v.xMinus = true;
    ExploreAdjust(&e, &v);
    EXPECT_EQ(e.x.pan, -5);
    EXPECT_EQ(e.y.pan, 0);
    v.xMinus = false;
    v.yPlus = true;
    ExploreAdjust(&e, &v);
    EXPECT_EQ(e.y.pan, 5);
    v.yPlus = false;

    // Opposite flags cancel.
    v.xPlus = v.xMinus = v.basePlus = v.baseMinus = true;
    explore before = e;
    ExploreAdjust(&e, &v);
    EXPECT_TRUE(SameView(e, before));
    v = view();
    v.step = 5;

    // w held for 40 frames, then s for 40: the same view.
    v.basePlus = true;
    for (int i = 0; i < 40; ++i)
        ExploreAdjust(&e, &v);
    EXPECT_EQ(e.zoom, 40 * 5 * EXPLORE_UNITS_PER_STEP);
    v.basePlus = false;
    v.baseMinus = true;
    for (int i = 0; i < 40; ++i)
        ExploreAdjust(&e, &v);
    v.baseMinus = false;
    v.xPlus = true;
    ExploreAdjust(&e, &v);
    v.xPlus = false;
    v.yMinus = true;
    ExploreAdjust(&e, &v);
    // About the screen's centre: the move folded in at the first resize is
    // all that is left, and the moves back undid it.
    point p;
    Sint32 base;
    ASSERT_TRUE(ExploreToView(&e, &p, &base));
    EXPECT_EQ(p.x, kCenter.x);
    EXPECT_EQ(p.y, kCenter.y);
    EXPECT_EQ(base, kBase);
    EXPECT_EQ(e.zoom, start.zoom);
}

// ---- the view as text ------------------------------------------------------

TEST(ExploreText, WritesAndReadsBackTheSameView)
{
    struct Case {
        const char *what;
        double x, y;
        Sint32 units, dx, dy;
    } cases[] = {
        {"the start", 0, 0, 0, 0, 0},
        {"moved, not resized", 0, 0, 0, -17, 4},
        {"zoomed out, moved far off", 0, 0, -3000, 100000, -90000},
        {"3^40 at the edge point, moved", kEdgeX, kEdgeY, UnitsForPowerOf3(40), 33, -12},
        {"the deepest", kEdgeX, kEdgeY, 1000000000, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        explore e = Start();
        ExploreZoomUnits(&e, c.x, c.y, c.units);
        ExplorePanBy(&e, c.dx, c.dy);
        char text[EXPLORE_TEXT_MAX];
        ASSERT_TRUE(ExploreFormat(&e, text, sizeof text));
        explore back;
        ASSERT_TRUE(ExploreParse(&back, text, kW, kH)) << text;
        explore settled = e;
        ExploreSettle(&settled);
        EXPECT_TRUE(SameView(back, settled)) << text;
        // One byte short: nothing but an empty string; just enough: the text.
        std::vector<char> buf(std::strlen(text) + 1, 'x');
        EXPECT_FALSE(ExploreFormat(&e, buf.data(), buf.size() - 1));
        EXPECT_STREQ(buf.data(), "");
        EXPECT_TRUE(ExploreFormat(&e, buf.data(), buf.size()));
        EXPECT_STREQ(buf.data(), text);
    }
    explore e = Start();
    char text[EXPLORE_TEXT_MAX];
    ASSERT_TRUE(ExploreFormat(&e, text, sizeof text));
    // The centre is 364/729 of the outer square across and down: 0.111111 in
    // base 3.
    EXPECT_STREQ(text, "e1,81,0,0.111111,0.111111");
}

TEST(ExploreText, AnythingElseIsRefusedAndChangesNothing)
{
    explore good = Start();
    ExploreZoomUnits(&good, kEdgeX, kEdgeY, UnitsForPowerOf3(5));
    char text[EXPLORE_TEXT_MAX];
    ASSERT_TRUE(ExploreFormat(&good, text, sizeof text));
    const std::string ok = text;
    const std::string digits110(EXPLORE_DIGITS, '2');
    const std::string bad[] = {
        "",
        "e1",
        "e2,81,0,0.1,0.1",
        "E1,81,0,0.1,0.1",
        " e1,81,0,0.1,0.1",
        "e1,81,0,0.1,0.1 ",
        "e1,81,0,0.1,0.1,",
        "e1,81,0,0.1",
        "e1,0,0,0.1,0.1",                  // no size
        "e1,-81,0,0.1,0.1",
        "e1,2147483648,0,0.1,0.1",         // base beyond what a view holds
        "e1,081,0,0.1,0.1",                // leading zero
        "e1,81,-0,0.1,0.1",
        "e1,81,99999999,0.1,0.1",          // deeper than the deepest level
        "e1,81,-99999,0.1,0.1",            // smaller than a pixel
        "e1,81,0,0.3,0.1",                 // not a base-3 digit
        "e1,81,0,0.1,0.1x",
        "e1,81,0,1e3.1,0.1",
        "e1,81,0,.1,0.1",
        "e1,81,0,0,0.1",                   // no point
        "e1,81,0,0.10,0.1",                // a trailing zero, which the format leaves out
        "e1,81,0,0.1,0.0",
        "e1,81,0,0.0,0.1",
        "e1,81,0,2000000000000.1,0.1",     // beyond 2^40 outer squares
        "e1,81,0,1099511627777.,0.",
        "e1,81,0,-1099511627777.,0.",
        "e1,81,0,99999999999999999999.1,0.1",
        "e1,81,0,0." + digits110 + "0,0.1", // a digit too many
        "e1,81,0,0.1,0.1" + std::string(400, '0'),
        ok + "0" + std::string(EXPLORE_TEXT_MAX, '0'),
        "e1,81,0,0.1\n,0.1",
        "e1,81,0,0.1,0.1%00",
        "e1,81,0,0.1,0.1#e1,81,0,0.1,0.1",
        "e1,81,0,0.1;alert(1)",
    };
    for (const std::string &b : bad) {
        SCOPED_TRACE(b.substr(0, 80));
        explore e = good;
        EXPECT_FALSE(ExploreParse(&e, b.c_str(), kW, kH));
        EXPECT_TRUE(SameView(e, good));
    }
    explore e = good;
    EXPECT_FALSE(ExploreParse(&e, nullptr, kW, kH));
    EXPECT_FALSE(ExploreParse(&e, ok.c_str(), 0, kH));
    EXPECT_TRUE(SameView(e, good));
    // A text just within the digit limit is taken.
    EXPECT_TRUE(ExploreParse(&e, ("e1,81,0,0." + digits110 + ",-5.1").c_str(), kW, kH));
    EXPECT_EQ(e.x.whole, 0);
    EXPECT_EQ(e.x.digit[EXPLORE_DIGITS - 1], 2);
    EXPECT_EQ(e.y.whole, -5);
}

// Every view that moves, resizes and the d key reach formats to a text the
// parser takes back to the same view, also at the edges of what they reach.
TEST(ExploreText, TheEdgesOfWhatMovesReachReadBack)
{
    // A whole part at the limit, from the link of a place 2^40 outer squares
    // off: moves further out stop there.
    explore far;
    ASSERT_TRUE(ExploreParse(&far, "e1,81,0,1099511627776.,0.", kW, kH));
    struct Case {
        const char *what;
        explore e;
        Sint32 dx, dy, units;
    } cases[] = {
        {"2^40 off, dragged 729 px further", far, -729, 0, 0},
        {"2^40 off, dragged a million px further each way", far, -1000000, 1000000, 0},
        {"2^40 off, zoomed out to the smallest carpet", far, 0, 0, -1000000000},
        {"2^40 off, dragged back in", far, 729, -3, 0},
        {"the deepest zoom, dragged", Start(), 5000, -5000, 1000000000},
        {"the smallest carpet, dragged far", Start(), -2000000000, 2000000000, -1000000000},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        ExploreZoomUnits(&c.e, 100.5, 80.25, c.units);
        for (int k = 0; k < 3; ++k)
            ExplorePanBy(&c.e, c.dx, c.dy);
        char text[EXPLORE_TEXT_MAX];
        ASSERT_TRUE(ExploreFormat(&c.e, text, sizeof text));
        explore back;
        ASSERT_TRUE(ExploreParse(&back, text, kW, kH)) << text;
        explore settled = c.e;
        ExploreSettle(&settled);
        EXPECT_TRUE(SameView(back, settled)) << text;
        EXPECT_LE(settled.x.whole, EXPLORE_WHOLE_MAX);
        EXPECT_GE(settled.x.whole, -EXPLORE_WHOLE_MAX);
    }
    // Bases a standard view can hold, held keys driving it past what a
    // pointer resize keeps: d gives a view whose text reads back.
    const Sint32 bases[] = {1, VIEW_BASE_MAX, VIEW_BASE_MAX + 1, 0x7fffffff};
    for (Sint32 base : bases) {
        SCOPED_TRACE(::testing::Message() << "base " << base);
        explore e;
        ASSERT_TRUE(ExploreFromView(&e, NP(-7, 123456), base, kW, kH));
        char text[EXPLORE_TEXT_MAX];
        ASSERT_TRUE(ExploreFormat(&e, text, sizeof text));
        explore back;
        ASSERT_TRUE(ExploreParse(&back, text, kW, kH)) << text;
        EXPECT_TRUE(SameView(back, e)) << text;
    }
}

// ---- colours ---------------------------------------------------------------

TEST(ExploreColour, EachChannelSpreadsOverTheWholeRange)
{
    int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    std::set<Uint32> seen;
    // The paths of four levels: 9^4 cells.
    std::vector<Uint64> level(1, ExploreHashRoot());
    for (int depth = 0; depth < 4; ++depth) {
        std::vector<Uint64> next;
        for (Uint64 h : level)
            for (int row = 0; row < 3; ++row)
                for (int col = 0; col < 3; ++col)
                    next.push_back(ExploreHashChild(h, col, row));
        level.swap(next);
    }
    for (Uint64 h : level) {
        Uint8 c[3];
        ExploreHashColor(h, &c[0], &c[1], &c[2]);
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], (int)c[k]);
            hi[k] = std::max(hi[k], (int)c[k]);
        }
        seen.insert(c[0] << 16 | c[1] << 8 | c[2]);
    }
    for (int k = 0; k < 3; ++k) {
        EXPECT_LE(lo[k], 2) << "channel " << k;
        EXPECT_GE(hi[k], 253) << "channel " << k;
    }
    // Different places, different colours (up to a rare collision).
    EXPECT_GE(seen.size(), level.size() - 5);
}

// ---- pictures ----------------------------------------------------------------

class ExplorePicture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        screen = SDL_SetVideoMode(kW, kH, 32, SDL_SWSURFACE);
        ASSERT_NE(screen, nullptr) << SDL_GetError();
        carpet_present = nullptr;
    }
    void TearDown() override
    {
        screen = nullptr;
        SDL_Quit();
    }

    std::vector<Uint32> Pixels()
    {
        std::vector<Uint32> px(kW * kH);
        for (int y = 0; y < kH; ++y)
            std::memcpy(&px[y * kW], (const Uint8 *)screen->pixels + y * screen->pitch, kW * 4);
        return px;
    }
    std::vector<Uint32> Draw(const explore &e, explore_stats *stats = nullptr)
    {
        explore_target t = ExploreSurfaceTarget(screen);
        ExploreDraw(&e, &t, kCount, stats);
        return Pixels();
    }

    struct Share {
        double nonBlack;
        size_t colours;
    };
    static Share Measure(const std::vector<Uint32> &px)
    {
        std::set<Uint32> colours;
        size_t lit = 0;
        for (Uint32 p : px)
            if ((p & 0xffffff) != 0) {
                ++lit;
                colours.insert(p);
            }
        return {double(lit) / px.size(), colours.size()};
    }
};

TEST_F(ExplorePicture, TheStartHasTheSameSquaresInTheSamePlaces)
{
    std::srand(1);
    DrawSierpinskiCarpet(kCenter, 3 * kBase, kCount);
    std::vector<Uint32> first = Pixels();
    std::vector<Uint32> mine = Draw(Start());
    long differ = 0;
    for (size_t i = 0; i < first.size(); ++i)
        if (((first[i] & 0xffffff) != 0) != ((mine[i] & 0xffffff) != 0))
            ++differ;
    EXPECT_EQ(differ, 0);
    // And the same partition into squares: neighbours alike in one are alike
    // in the other.
    long split = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 1; x < kW; ++x)
            if ((first[y * kW + x] == first[y * kW + x - 1]) != (mine[y * kW + x] == mine[y * kW + x - 1]))
                ++split;
    EXPECT_EQ(split, 0);
}

TEST_F(ExplorePicture, DrawsNoRandValues)
{
    std::srand(77);
    int want = std::rand();
    std::srand(77);
    explore e = Start();
    Draw(e);
    ExploreZoomUnits(&e, kEdgeX, kEdgeY, UnitsForPowerOf3(40));
    Draw(e);
    EXPECT_EQ(std::rand(), want);
}

TEST_F(ExplorePicture, APanShiftsThePictureAndKeepsItsColours)
{
    explore e = Start();
    ExploreZoomUnits(&e, kEdgeX, kEdgeY, UnitsForPowerOf3(12) + 77);
    std::vector<Uint32> before = Draw(e);
    const int dx = 13, dy = -7;
    ExplorePanBy(&e, dx, dy);
    std::vector<Uint32> after = Draw(e);
    long differ = 0, compared = 0;
    for (int y = 20; y < kH - 20; ++y)
        for (int x = 20; x < kW - 20; ++x) {
            ++compared;
            if (after[(y + dy) * kW + x + dx] != before[y * kW + x])
                ++differ;
        }
    // Squares' edges fall anywhere within pixels here, so a few pixels along
    // edges may change sides; colours never change.
    EXPECT_LT(differ, compared / 200) << differ << " of " << compared;
}

TEST_F(ExplorePicture, TheLinkGivesThePictureAgain)
{
    explore e = Start();
    ExploreZoomUnits(&e, kCornerX, kCornerY, UnitsForPowerOf3(33) + 100);
    ExplorePanBy(&e, -21, 8);
    std::vector<Uint32> before = Draw(e);
    char text[EXPLORE_TEXT_MAX];
    ASSERT_TRUE(ExploreFormat(&e, text, sizeof text));
    explore back;
    ASSERT_TRUE(ExploreParse(&back, text, kW, kH));
    EXPECT_TRUE(Draw(back) == before);
}

TEST_F(ExplorePicture, DragAndBackGivesTheIdenticalPicture)
{
    explore e = Start();
    ExploreZoomUnits(&e, kEdgeX, kEdgeY, UnitsForPowerOf3(40));
    std::vector<Uint32> before = Draw(e);
    const Sint32 drag[][2] = {{5, 0}, {12, -3}, {40, -20}, {-8, 2}, {-49, 21}};
    for (const auto &d : drag) {
        ExplorePanBy(&e, d[0], d[1]);
        Draw(e);
    }
    EXPECT_TRUE(Draw(e) == before);
}

TEST_F(ExplorePicture, TheSameSquareHasTheSameColourInTwoViews)
{
    explore start = Start();
    std::vector<Uint32> a = Draw(start);
    // Squares of side 27 and 81 at the start: their middles, as places.
    struct Place {
        double x, y;
    };
    std::vector<Place> places;
    for (int level = 1; level <= 3; ++level) {
        double cell = 729.0 / std::pow(3.0, level);
        for (int j = 0; j < std::pow(3.0, level); ++j)
            for (int i = 0; i < std::pow(3.0, level); ++i)
                places.push_back({-44 + (i + 0.5) * cell, -124 + (j + 0.5) * cell});
    }
    const struct {
        const char *what;
        double x, y, notches;
        Sint32 dx, dy;
    } views[] = {
        {"3 notches at the edge point", kEdgeX, kEdgeY, 3, 0, 0},
        {"5 notches at a corner, moved", 10, 470, 5, -31, 17},
        {"2 notches out at the centre", 319.5, 239.5, -2, 100, 0},
    };
    for (const auto &v : views) {
        SCOPED_TRACE(v.what);
        explore e = start;
        ExploreZoomNotches(&e, v.x, v.y, v.notches);
        ExplorePanBy(&e, v.dx, v.dy);
        std::vector<Uint32> b = Draw(e);
        double r = std::pow(2.0, v.notches / 3.0);
        int compared = 0;
        for (const Place &p : places) {
            int ax = (int)std::floor(p.x), ay = (int)std::floor(p.y);
            double qx = v.x + 0.5 + (p.x - v.x - 0.5) * r + v.dx, qy = v.y + 0.5 + (p.y - v.y - 0.5) * r + v.dy;
            int bx = (int)std::floor(qx), by = (int)std::floor(qy);
            if (ax < 0 || ay < 0 || ax >= kW || ay >= kH || bx < 0 || by < 0 || bx >= kW || by >= kH)
                continue;
            ++compared;
            EXPECT_EQ(a[ay * kW + ax], b[by * kW + bx]) << "place (" << p.x << ", " << p.y << ")";
        }
        EXPECT_GE(compared, 40);
    }
}

TEST_F(ExplorePicture, DeepInsideASquareEveryPixelHasItsColour)
{
    explore e = Start();
    std::vector<Uint32> a = Draw(e);
    Uint32 first = a[240 * kW + 320];
    // At the carpet's centre, in the first square; then beside its left edge,
    // where half the screen is that square and half is carpet.
    ExploreZoomUnits(&e, 319.5, 239.5, UnitsForPowerOf3(40));
    std::vector<Uint32> b = Draw(e);
    for (size_t i = 0; i < b.size(); ++i)
        ASSERT_EQ(b[i], first) << "pixel " << i;

    e = Start();
    ExploreZoomUnits(&e, kEdgeX, 240 - 0.5, UnitsForPowerOf3(40));
    b = Draw(e);
    long inSquare = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (b[y * kW + x] == first) {
                EXPECT_GE(x, 199) << "row " << y;
                ++inSquare;
            }
    EXPECT_EQ(inSquare, (long)(kW - 199) * kH);
}

TEST_F(ExplorePicture, DeepZoomsAreAsFullAsTheStart)
{
    std::srand(1);
    DrawSierpinskiCarpet(kCenter, 3 * kBase, kCount);
    Share first = Measure(Pixels());
    explore_stats stats;
    Share start = Measure(Draw(Start(), &stats));
    EXPECT_NEAR(start.nonBlack, first.nonBlack, 1e-9);
    std::printf("first picture: %.3f lit, %zu colours; explore at the start: %.3f, %zu, %ld expanded\n",
                first.nonBlack, first.colours, start.nonBlack, start.colours, stats.expanded);

    // At 3^d the squares reach down to a pixel as at the start. Between, the
    // smallest are 2/3 to 2 pixels wide: the fewest squares (about a third of
    // the start's) just under 2, three notches past 3^d, the most (about
    // 2.5 times) at 2/3, each of those shown as a pixel. The share of lit
    // pixels changes much less.
    const struct {
        const char *what;
        double x, y;
        Sint32 units;
    } cases[] = {
        {"edge point, 3^40", kEdgeX, kEdgeY, UnitsForPowerOf3(40)},
        {"edge point, 3^40 and half a notch", kEdgeX, kEdgeY, UnitsForPowerOf3(40) + 120},
        {"edge point, 3^40 and one notch", kEdgeX, kEdgeY, UnitsForPowerOf3(40) + 240},
        {"edge point, 3^40 and two notches", kEdgeX, kEdgeY, UnitsForPowerOf3(40) + 480},
        {"edge point, 3^40 and 2.9 notches", kEdgeX, kEdgeY, UnitsForPowerOf3(40) + 696},
        {"edge point, 3^40 and three notches", kEdgeX, kEdgeY, UnitsForPowerOf3(40) + 720},
        {"edge point, 3^40 and four notches", kEdgeX, kEdgeY, UnitsForPowerOf3(40) + 960},
        {"edge point, 3^10", kEdgeX, kEdgeY, UnitsForPowerOf3(10)},
        {"corner of cells, 3^41", kCornerX, kCornerY, UnitsForPowerOf3(41)},
        {"corner of cells, 3^25 and a bit", kCornerX, kCornerY, UnitsForPowerOf3(25) + 333},
        {"the deepest there is", kEdgeX, kEdgeY, 1000000000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        explore e = Start();
        ExploreZoomUnits(&e, c.x, c.y, c.units);
        Share deep = Measure(Draw(e, &stats));
        std::printf("%-36s %.3f lit, %zu colours, %d roots, %ld expanded, %d generations\n",
                    c.what, deep.nonBlack, deep.colours, stats.roots, stats.expanded, stats.generations);
        EXPECT_GT(deep.nonBlack, 0.75 * first.nonBlack);
        EXPECT_LT(deep.nonBlack, 1.25 * first.nonBlack);
        EXPECT_GT(deep.colours, first.colours * 3 / 10);
        EXPECT_LT(deep.colours, first.colours * 3);
        // The budget was not the limit: every square worth expanding was.
        EXPECT_LT(stats.expanded, kCount);
        EXPECT_EQ(stats.expanded, stats.queued);
    }
}

TEST_F(ExplorePicture, ZoomedOutTheWholeCarpetGetsSmaller)
{
    explore e = Start();
    ExploreZoomNotches(&e, 319.5, 239.5, -9);  // an eighth: side 91.125
    std::vector<Uint32> px = Draw(e);
    int x0 = kW, x1 = -1, y0 = kH, y1 = -1;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if ((px[y * kW + x] & 0xffffff) != 0) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    // The outer square spans 320.5 -+ 45.56: its outermost squares of side
    // 1 lie a pixel inside it.
    EXPECT_NEAR(x0, 276, 2);
    EXPECT_NEAR(x1, 364, 2);
    EXPECT_NEAR(y0, 196, 2);
    EXPECT_NEAR(y1, 284, 2);
}

}  // namespace
