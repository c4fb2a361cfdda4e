/*
 * Keeps a coordinate as a whole part plus base-3 digits and changes it only by whole units of one
 * digit, so every change has an exact inverse. ExplorePlaceAdd carries a signed count up through
 * the digits into the clamped whole part. ExplorePlaceAddCells splits a double into whole cells
 * and units thirty digits lower and passes both to it. The readers turn digits back into doubles,
 * and ExplorePlaceFromRatio fills them by long division.
 */
#include "ExplorePlace.h"

#include <math.h>

/* Where the fraction digits' unit sits below a level: 3^EXPLORE_FRACTION_DIGITS
 * (exact in a double: below 2^53). */
static const double kFractionUnits = 205891132094649.0;

double ExploreStored(double v)
{
    volatile double stored = v;
    return stored;
}

double ExploreLog2(double v)
{
    return log(v) / log(2.0);
}

double ExploreRoundAway(double v)
{
    return v < 0 ? -floor(-v + 0.5) : floor(v + 0.5);
}

/* v without its fraction (toward zero), as exactly symmetric as RoundAway. */
static double TruncToward0(double v)
{
    return v < 0 ? ceil(v) : floor(v);
}

void ExplorePlaceAdd(explore_axis *a, int pos, Sint64 n)
{
    while (pos > 0 && n != 0) {
        Sint64 q = n / 3;
        // C division truncates toward zero, so a negative n leaves r in -2 ... 0 and it is moved
        // into 0 ... 2 with q one lower: n = -4 gives q = -1, r = -1, then r = 2, q = -2.
        int r = (int)(n - q * 3);
        int t;
        if (r < 0) {
            r += 3;
            q -= 1;
        }
        t = a->digit[pos - 1] + r;
        if (t >= 3) {
            t -= 3;
            q += 1;
        }
        a->digit[pos - 1] = (Uint8)t;
        n = q;
        --pos;
    }
    if (n != 0) {
        const Sint64 limit = EXPLORE_WHOLE_MAX;
        if (n > 0)
            a->whole = a->whole > limit - n ? limit : a->whole + n;
        else
            a->whole = a->whole < -limit - n ? -limit : a->whole + n;
    }
}

void ExplorePlaceAddCells(explore_axis *a, int level, double cells)
{
    double whole;

    cells = ExploreStored(cells);
    if (!(cells == cells))
        return;
    if (cells > 4e18)
        cells = 4e18;
    if (cells < -4e18)
        cells = -4e18;
    // Truncation, not floor, so -cells splits into exactly the negated whole and remainder.
    whole = TruncToward0(cells);
    ExplorePlaceAdd(a, level + EXPLORE_FRACTION_DIGITS,
                    (Sint64)ExploreRoundAway(ExploreStored((cells - whole) * kFractionUnits)));
    ExplorePlaceAdd(a, level, (Sint64)whole);
}

double ExplorePlaceFraction(const explore_axis *a, int level)
{
    double f = 0;
    int i;
    // Horner's rule from the last kept digit up: digits 1, 2 below the level give (2/3 + 1)/3 =
    // 5/9.
    for (i = level + EXPLORE_FRACTION_DIGITS - 1; i >= level; --i)
        f = (f + a->digit[i]) / 3;
    return f;
}

double ExplorePlaceValue(const explore_axis *a)
{
    return (double)a->whole + ExplorePlaceFraction(a, 0);
}

void ExplorePlaceFromRatio(explore_axis *a, Sint64 num, Sint64 den)
{
    Sint64 q = num / den, r = num - q * den;
    int i;
    if (r < 0) {
        r += den;
        q -= 1;
    }
    a->whole = q;
    for (i = 0; i < EXPLORE_DIGITS; ++i) {
        r *= 3;
        a->digit[i] = (Uint8)(r / den);
        r -= a->digit[i] * den;
    }
    a->pan = 0;
}
