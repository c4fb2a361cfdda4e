/* The base-3 place: one coordinate of a point of the carpet, in outer
 * squares (the outer square is [0, 1)), as a whole part and a fixed number of
 * base-3 digits after the point, with exact carries.
 *
 * Every change to a place is a whole number of units of one digit, added
 * with carry; so adding n units and then -n units gives the place back
 * exactly, at any depth, until the whole part reaches EXPLORE_WHOLE_MAX,
 * where it stops. */
#ifndef CARPET_EXPLORE_PLACE_H
#define CARPET_EXPLORE_PLACE_H

#include "SDL.h"

/* The deepest anchor level: the outer square can grow to about 3^82 times
 * its side at the start view. */
#define EXPLORE_MAX_LEVEL 80
/* Digits kept below the anchor level: the centre's place within the anchor
 * cell to 3^-30 of its side. */
#define EXPLORE_FRACTION_DIGITS 30
#define EXPLORE_DIGITS (EXPLORE_MAX_LEVEL + EXPLORE_FRACTION_DIGITS)
/* The largest whole part, either way: 2^40 outer squares, far beyond any
 * screen, and what the link text carries (ExploreText.h). */
#define EXPLORE_WHOLE_MAX ((Sint64)1 << 40)

/* One coordinate of the centre's place, in outer squares: whole + 0.d1d2...
 * in base 3, and the pixels the picture has moved along it since the last
 * resize (kept apart so that moves add up exactly). */
struct explore_axis {
    Sint64 whole;
    Uint8 digit[EXPLORE_DIGITS];   /* digit[0] is the first after the point */
    Sint64 pan;
};

/* Add n units of the digit at pos (pos 0: the whole part; pos i: digit
 * i - 1, worth 3^-i), carrying as far as needed. The whole part stops at
 * +-EXPLORE_WHOLE_MAX. */
void ExplorePlaceAdd(explore_axis *a, int pos, Sint64 n);
/* Add `cells` cells of the given level: the whole cells exactly, the rest to
 * the nearest unit of the digit EXPLORE_FRACTION_DIGITS below; -cells adds
 * exactly the negation of what cells adds. Not a number adds nothing. */
void ExplorePlaceAddCells(explore_axis *a, int level, double cells);
/* Where the place lies within its cell of the given level, 0 ... 1. */
double ExplorePlaceFraction(const explore_axis *a, int level);
/* The place as a double, in outer squares. */
double ExplorePlaceValue(const explore_axis *a);
/* The exact base-3 expansion of num / den (den > 0), no pending move. */
void ExplorePlaceFromRatio(explore_axis *a, Sint64 num, Sint64 den);

/* v stored as a double in memory. Where the FPU computes in wider registers
 * (x87, as in the 32-bit Windows build) a value can otherwise differ in its
 * last bits between two places that compute it, and the view's exact
 * inverses need the same doubles both ways. */
double ExploreStored(double v);
/* v rounded to a whole number, halves away from zero: -v gives exactly the
 * negation, which keeps moves and resizes exact inverses. */
double ExploreRoundAway(double v);
/* log2(v): the zoom units of a ratio are 720 of these. */
double ExploreLog2(double v);

#endif
