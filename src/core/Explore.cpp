#include "ExploreInternal.h"

#include <math.h>

/* log2(3). */
static const double kLog2of3 = 1.58496250072115618146;

/* The width of a cell of the given level at the given zoom. Every size the
 * view uses comes from here, so equal (zoom, level) give equal doubles. */
static double CellSideAt(double side0, Sint32 zoom, Sint32 level)
{
    return ExploreStored(side0 * pow(2.0, ExploreStored((double)zoom / EXPLORE_UNITS_PER_DOUBLING - level * kLog2of3)));
}

Sint32 ExploreLevelAt(double side0, Sint32 zoom)
{
    double est = ((double)zoom / EXPLORE_UNITS_PER_DOUBLING + ExploreLog2(side0 / EXPLORE_CELL_MIN)) /
                 kLog2of3;
    Sint32 k;

    if (!(est > 0))
        k = 0;
    else if (est > EXPLORE_MAX_LEVEL)
        k = EXPLORE_MAX_LEVEL;
    else
        k = (Sint32)floor(est);
    /* The estimate can be one off either way; the sizes decide. */
    while (k > 0 && CellSideAt(side0, zoom, k) < EXPLORE_CELL_MIN)
        --k;
    while (k < EXPLORE_MAX_LEVEL && CellSideAt(side0, zoom, k + 1) >= EXPLORE_CELL_MIN)
        ++k;
    return k;
}

Sint32 ExploreClampZoom(double side0, Sint64 z)
{
    double deepest = 3 * EXPLORE_CELL_MIN;
    Sint64 lo = (Sint64)ceil(EXPLORE_UNITS_PER_DOUBLING * ExploreLog2(EXPLORE_MIN_OUTER / side0));
    Sint64 hi = (Sint64)floor(EXPLORE_UNITS_PER_DOUBLING *
                              (ExploreLog2(deepest / side0) + EXPLORE_MAX_LEVEL * kLog2of3));

    while (CellSideAt(side0, (Sint32)lo, 0) < EXPLORE_MIN_OUTER)
        ++lo;
    while (CellSideAt(side0, (Sint32)(lo - 1), 0) >= EXPLORE_MIN_OUTER)
        --lo;
    while (CellSideAt(side0, (Sint32)hi, EXPLORE_MAX_LEVEL) >= deepest)
        --hi;
    while (CellSideAt(side0, (Sint32)(hi + 1), EXPLORE_MAX_LEVEL) < deepest)
        ++hi;
    if (z < lo)
        return (Sint32)lo;
    return (Sint32)(z > hi ? hi : z);
}

Sint32 ExploreLevelOf(const explore *e)
{
    return ExploreLevelAt(e->side0, e->zoom);
}

double ExploreCellSide(const explore *e, Sint32 level)
{
    return CellSideAt(e->side0, e->zoom, level);
}

/* The pending move of the axis as cells of the anchor level. */
static void AxisSettle(explore_axis *a, const explore *e)
{
    if (a->pan != 0)
        ExplorePlaceAddCells(a, e->level, -(double)a->pan / ExploreCellSide(e, e->level));
    a->pan = 0;
}

void ExploreSettle(explore *e)
{
    AxisSettle(&e->x, e);
    AxisSettle(&e->y, e);
}

bool ExploreFromView(explore *e, point center, Sint32 base, int w, int h)
{
    Sint64 den = 18 * (Sint64)base;

    if (base < VIEW_BASE_MIN || w <= 0 || h <= 0)
        return false;
    /* The screen's centre, w / 2 across, sits (w / 2 - (center.x + 1/2)) /
     * (9 base) outer squares right of the carpet's centre, which is at 1/2.
     * (Pixel x covers x ... x + 1, so a centre pixel's middle is x + 1/2.) */
    ExplorePlaceFromRatio(&e->x, 9 * (Sint64)base + w - 2 * (Sint64)center.x - 1, den);
    ExplorePlaceFromRatio(&e->y, 9 * (Sint64)base + h - 2 * (Sint64)center.y - 1, den);
    e->side0 = 9.0 * base;
    e->zoom = 0;
    e->w = w;
    e->h = h;
    e->level = ExploreLevelOf(e);
    return true;
}

static bool ToCoordinate(double v, Sint32 *out)
{
    v = floor(v + 0.5);
    if (!(v >= -2147483648.0 && v <= 2147483647.0))
        return false;
    *out = (Sint32)v;
    return true;
}

bool ExploreToView(const explore *e, point *center, Sint32 *base)
{
    explore settled = *e;
    double side = ExploreCellSide(e, 0), b = floor(side / 9 + 0.5);
    point c;

    if (!(b >= VIEW_BASE_MIN && b <= VIEW_BASE_MAX))
        return false;
    ExploreSettle(&settled);
    if (!ToCoordinate(e->w / 2.0 + (0.5 - ExplorePlaceValue(&settled.x)) * side - 0.5, &c.x) ||
        !ToCoordinate(e->h / 2.0 + (0.5 - ExplorePlaceValue(&settled.y)) * side - 0.5, &c.y))
        return false;
    *center = c;
    *base = (Sint32)b;
    return true;
}

void ExplorePanBy(explore *e, Sint32 dx, Sint32 dy)
{
    /* Far beyond any drag: fold the moves in before they grow large. */
    const Sint64 limit = (Sint64)1 << 40;

    if (e->x.pan > limit || e->x.pan < -limit || e->y.pan > limit || e->y.pan < -limit)
        ExploreSettle(e);
    e->x.pan += dx;
    e->y.pan += dy;
}

/* Add (sign +1) or take away (-1) the offset (ox, oy), in pixels at zoom z,
 * as cells of that zoom's anchor level: the carpet's place at that offset
 * from the screen's centre, to 3^-30 of such a cell. Taking away gives
 * exactly the negation of adding. */
static void AddOffset(explore *e, Sint32 z, double ox, double oy, int sign)
{
    Sint32 level = ExploreLevelAt(e->side0, z);
    double side = CellSideAt(e->side0, z, level);

    ExplorePlaceAddCells(&e->x, level, sign * (ox / side));
    ExplorePlaceAddCells(&e->y, level, sign * (oy / side));
}

void ExploreZoomUnits(explore *e, double px, double py, Sint32 units)
{
    Sint32 to = ExploreClampZoom(e->side0, (Sint64)e->zoom + units);
    double ox = ExploreStored(px + 0.5 - e->w / 2.0), oy = ExploreStored(py + 0.5 - e->h / 2.0);

    if (to == e->zoom)
        return;
    if (!(ox > -1e9 && ox < 1e9))
        ox = 0;
    if (!(oy > -1e9 && oy < 1e9))
        oy = 0;
    ExploreSettle(e);
    /* The carpet's place under the point stays: from the centre to the
     * point at the old zoom, then back from the point to the centre at the
     * new one. Each leg is rounded at its own zoom's level, so a run of
     * resizes at one point telescopes: the point's place is kept exactly
     * whatever the depth, and resizes at one point that sum to nothing
     * leave the view exactly as it was. */
    AddOffset(e, e->zoom, ox, oy, 1);
    AddOffset(e, to, ox, oy, -1);
    e->zoom = to;
    e->level = ExploreLevelAt(e->side0, to);
}

static Sint32 UnitsOf(double v)
{
    v = ExploreRoundAway(v);
    if (!(v > -1e9))
        return -1000000000;
    return v > 1e9 ? 1000000000 : (Sint32)v;
}

void ExploreZoomNotches(explore *e, double px, double py, double notches)
{
    if (notches == notches)
        ExploreZoomUnits(e, px, py, UnitsOf(notches * EXPLORE_UNITS_PER_NOTCH));
}

static Sint32 Clamp32(Sint64 v)
{
    if (v > 0x7fffffff)
        return 0x7fffffff;
    return v < -0x7fffffff ? -0x7fffffff : (Sint32)v;
}

void ExploreAdjust(explore *e, const view *v)
{
    Sint64 step = v->step, dx = 0, dy = 0, dz = 0;

    if (v->yPlus)
        dy += step;
    if (v->yMinus)
        dy -= step;
    if (v->xPlus)
        dx += step;
    if (v->xMinus)
        dx -= step;
    if (v->basePlus)
        dz += step * EXPLORE_UNITS_PER_STEP;
    if (v->baseMinus)
        dz -= step * EXPLORE_UNITS_PER_STEP;
    if (dx != 0 || dy != 0)
        ExplorePanBy(e, Clamp32(dx), Clamp32(dy));
    if (dz != 0)
        ExploreZoomUnits(e, e->w / 2.0 - 0.5, e->h / 2.0 - 0.5, Clamp32(dz));
}

