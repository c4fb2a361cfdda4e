// The pointer's view operations: pan by an offset and resize about a point.
// Their arithmetic: rounding, the limits of base, no wrap at the ends of the
// 32-bit range, the point under the pointer kept in place, and nothing but
// base and center touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

#include "View.h"

namespace {

// Builds a view with the given centre and base, and with step, count and held flags set to values
// no operation under test is expected to write, so that ExpectRestUntouched can catch a stray
// write.
view Make(Sint32 cx, Sint32 cy, Sint32 base)
{
    view v = {};
    v.center = NP(cx, cy);
    v.base = base;
    v.step = -7;
    v.count = 9000;
    v.xPlus = v.basePlus = true;
    return v;
}

// Step, count, done and the held flags as Make sets them.
void ExpectRestUntouched(const view &v)
{
    EXPECT_EQ(v.step, -7);
    EXPECT_EQ(v.count, 9000);
    EXPECT_FALSE(v.done);
    EXPECT_TRUE(v.xPlus && v.basePlus);
    EXPECT_FALSE(v.xMinus || v.yPlus || v.yMinus || v.baseMinus);
}

// Sums that would overflow Sint32 stop at INT_MAX or INT_MIN instead of wrapping. For example,
// INT_MAX - 2 + 3 gives INT_MAX. Sums that fit are exact even from the ends: INT_MIN + INT_MAX
// gives -1.
TEST(ViewPanBy, MovesTheCentreAndStopsAtTheEndsOfTheRange)
{
    struct Case {
        Sint32 cx, cy, dx, dy, wantX, wantY;
    } cases[] = {
        {320, 240, 5, -7, 325, 233},
        {320, 240, 0, 0, 320, 240},
        {-100, 100, -50, 50, -150, 150},
        {INT_MAX - 2, INT_MIN + 2, 2, -2, INT_MAX, INT_MIN},
        {INT_MAX - 2, INT_MIN + 2, 3, -3, INT_MAX, INT_MIN},
        {INT_MAX, INT_MIN, INT_MAX, INT_MIN, INT_MAX, INT_MIN},
        {INT_MIN, INT_MAX, INT_MAX, INT_MIN, -1, -1},
        {INT_MAX, INT_MAX, INT_MIN, INT_MIN, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "(" << c.cx << ", " << c.cy << ") by (" << c.dx << ", " << c.dy << ")");
        view v = Make(c.cx, c.cy, 81);
        ViewPanBy(&v, c.dx, c.dy);
        EXPECT_EQ(v.center.x, c.wantX);
        EXPECT_EQ(v.center.y, c.wantY);
        // Panning leaves base alone, so 81 passed to Make must come back unchanged.
        EXPECT_EQ(v.base, 81);
        ExpectRestUntouched(v);
    }
}

// Holds one resize case: the starting centre and base, the point p kept in place, the ratio, and
// the expected centre and base after the resize.
struct ZoomCase {
    const char *what;
    Sint32 cx, cy, base;
    Sint32 px, py;
    double ratio;
    Sint32 wantX, wantY, wantBase;
};

// These are ratios that the resize must ignore, leaving the view as it was.
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The expected centre is p + (centre - p) * newBase / base, rounded. For the top-left corner case
// that is 0 + 320 * 162 / 81 = 640. The new base is base * ratio rounded and kept within
// VIEW_BASE_MIN and VIEW_BASE_MAX. A base of 0 or below is first taken as 1.
const ZoomCase kZoomCases[] = {
    {"about the centre itself", 320, 240, 81, 320, 240, 2.0, 320, 240, 162},
    {"about the top-left corner", 320, 240, 81, 0, 0, 2.0, 640, 480, 162},
    // 81 * 0.5 = 40.5 goes up to 41: offsets -320 and -240 become -161.98
    // and -121.48.
    {"halving about a corner", 320, 240, 81, 640, 480, 0.5, 478, 359, 41},
    {"a third, exactly", 320, 240, 81, 100, 50, 1.0 / 3, 173, 113, 27},
    {"ratio 1 changes nothing", 17, -4, 81, 300, 300, 1.0, 17, -4, 81},
    // base 81 * 0.5 = 40.5 goes up to 41; offsets 220 * 41 / 81 = 111.36
    // and 190 * 41 / 81 = 96.17.
    {"base halves round up", 320, 240, 81, 100, 50, 0.5, 211, 146, 41},
    {"base 3 * 0.5 = 1.5 goes to 2", 0, 0, 3, 0, 0, 0.5, 0, 0, 2},
    {"base 5 * 0.3 = 1.5 goes to 2", 0, 0, 5, 0, 0, 0.3, 0, 0, 2},
    {"base 5 * 0.29 = 1.45 goes to 1", 0, 0, 5, 0, 0, 0.29, 0, 0, 1},
    // Offsets 3 and -3 at 2 / 4: 1.5 and -1.5 round away from p.
    {"centre halves round away from p", 13, 7, 4, 10, 10, 0.5, 12, 8, 2},
    {"centre halves round away from p, mirrored", 7, 13, 4, 10, 10, 0.5, 8, 12, 2},
    {"below the smallest base", 320, 240, 3, 0, 0, 0.1, 107, 80, 1},
    {"far below the smallest base", 320, 240, 81, 0, 0, 1e-12, 4, 3, 1},
    {"above the largest base", 0, 0, 1000, 0, 0, 1e9, 0, 0, VIEW_BASE_MAX},
    {"doubling up to the largest base", 5, 5, VIEW_BASE_MAX / 2, 5, 5, 2.0, 5, 5, VIEW_BASE_MAX},
    {"from the largest base, up", 5, 5, VIEW_BASE_MAX, 5, 5, 1.5, 5, 5, VIEW_BASE_MAX},
    {"from the largest base, down", 0, 0, VIEW_BASE_MAX, 0, 0, 0.5, 0, 0, 357913941},
    {"the far corner from INT_MIN", INT_MAX - 1, INT_MAX - 1, 10, INT_MIN, INT_MIN, 2.0, INT_MAX, INT_MAX, 20},
    {"the near corner from INT_MAX", INT_MIN, INT_MIN, 10, INT_MAX, INT_MAX, 3.0, INT_MIN, INT_MIN, 30},
    {"huge offset, huge ratio", INT_MIN, INT_MAX, 1, INT_MAX, INT_MIN, 1e300, INT_MIN, INT_MAX, VIEW_BASE_MAX},
    {"back in range from the ends", INT_MAX, INT_MIN, 100, 0, 0, 0.01, 21474836, -21474836, 1},
    {"base 0 starts from 1", 320, 240, 0, 0, 0, 4.0, 320, 240, 4},
    {"negative base starts from 1", 320, 240, -50, 0, 0, 0.2, 320, 240, 1},
    {"a zero ratio changes nothing", 1, 2, 81, 0, 0, 0.0, 1, 2, 81},
    {"a negative ratio changes nothing", 1, 2, 81, 0, 0, -2.0, 1, 2, 81},
    {"an infinite ratio changes nothing", 1, 2, 81, 0, 0, kInf, 1, 2, 81},
    {"a NaN ratio changes nothing", 1, 2, 81, 0, 0, kNaN, 1, 2, 81},
    {"a NaN ratio leaves even base 0", 1, 2, 0, 0, 0, kNaN, 1, 2, 0},
};

TEST(ViewZoomAbout, RoundsLimitsAndStopsAtTheEndsOfTheRange)
{
    // Each case starts from Make, so ExpectRestUntouched compares against the same step, count and
    // flag values every time.
    for (const ZoomCase &c : kZoomCases) {
        SCOPED_TRACE(c.what);
        view v = Make(c.cx, c.cy, c.base);
        ViewZoomAbout(&v, NP(c.px, c.py), c.ratio);
        EXPECT_EQ(v.center.x, c.wantX);
        EXPECT_EQ(v.center.y, c.wantY);
        EXPECT_EQ(v.base, c.wantBase);
        ExpectRestUntouched(v);
    }
}

// Whatever the ratio, the side of the first square, 3 * base, never wraps.
TEST(ViewZoomAbout, TheFirstSquaresSideNeverWraps)
{
    // The ratios run from near zero up to DBL_MAX. Each base is tried with each ratio, so even the
    // largest base times the largest ratio must be limited before 3 * base is formed.
    const double ratios[] = {1e-300, 1e-6, 0.5, 0.999, 1.001, 2.0, 3.0, 1e6, 1e300, DBL_MAX};
    const Sint32 bases[] = {1, 2, 81, 1000000, VIEW_BASE_MAX - 1, VIEW_BASE_MAX};
    for (Sint32 base : bases) {
        for (double ratio : ratios) {
            view v = Make(0, 0, base);
            ViewZoomAbout(&v, NP(0, 0), ratio);
            SCOPED_TRACE(::testing::Message() << "base " << base << " * " << ratio);
            EXPECT_GE(v.base, VIEW_BASE_MIN);
            EXPECT_LE(v.base, VIEW_BASE_MAX);
            // The 64-bit product 3 * base is exact, so equality shows the 32-bit result was not
            // reduced.
            EXPECT_EQ((int64_t)WrapMul(3, v.base), 3 * (int64_t)v.base);
        }
    }
    // This checks that VIEW_BASE_MAX is as large as it can be: one more would give 3 *
    // (VIEW_BASE_MAX + 1) > INT_MAX.
    EXPECT_GT(3 * (int64_t)VIEW_BASE_MAX + 3, (int64_t)INT_MAX) << "the largest base could be larger";
}

// The figure's coordinate under p, (p - center) / base in units of base,
// is the same before and after, within the half pixel center is rounded to.
TEST(ViewZoomAbout, KeepsThePartOfTheFigureUnderThePoint)
{
    // The point (p, p) and the centre (c, -c) are tried in every combination, so offsets fall on
    // both sides and on zero.
    const Sint32 centres[] = {-1000, 0, 320, 4711};
    const Sint32 points[] = {-77, 0, 239, 640};
    const Sint32 bases[] = {1, 7, 81, 100000};
    const double ratios[] = {0.13, 0.5, 0.9, 1.1, 2.0, 3.7, 250.0};
    for (Sint32 c : centres) {
        for (Sint32 p : points) {
            for (Sint32 base : bases) {
                for (double ratio : ratios) {
                    view v = Make(c, -c, base);
                    ViewZoomAbout(&v, NP(p, p), ratio);
                    SCOPED_TRACE(::testing::Message() << "centre " << c << " point " << p << " base " << base << " * " << ratio);
                    // The new base lies within half a unit of base * ratio, floored at 1. For
                    // example, base 1 times 0.13 gives 1.
                    EXPECT_LE(std::fabs(v.base - std::max(1.0, base * ratio)), 0.5);
                    // Scaled back to the old base, the new offset is the old one.
                    const double before = (double)p - c, after = (double)p - v.center.x;
                    // The new offset is scaled by base / v.base before the comparison, so the
                    // centre's half-pixel rounding is scaled by the same factor. The 1e-9 absorbs
                    // floating-point error.
                    EXPECT_LE(std::fabs(after * base / v.base - before), 0.5 * base / v.base + 1e-9);
                    // The vertical centre starts at -c, so the old offset is p - (-c) = p + c.
                    const double beforeY = (double)p + c, afterY = (double)p - v.center.y;
                    EXPECT_LE(std::fabs(afterY * base / v.base - beforeY), 0.5 * base / v.base + 1e-9);
                }
            }
        }
    }
}

}  // namespace
