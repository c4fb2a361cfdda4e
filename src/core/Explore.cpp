#include "Explore.h"

#include <float.h>
#include <math.h>
#include <stdlib.h>

/* log2(3). */
static const double kLog2of3 = 1.58496250072115618146;
/* Where the fraction digits' unit sits below a level: 3^EXPLORE_FRACTION_DIGITS
 * (exact in a double: below 2^53). */
static const double kFractionUnits = 205891132094649.0;

/* A 64-bit constant from its two halves (C++98 has no 64-bit literals). */
#define EXPLORE_U64(hi, lo) (((Uint64)(hi) << 32) | (Uint64)(lo))

/* ---- numbers ---------------------------------------------------------- */

/* v as a double in memory. Where the FPU computes in wider registers (x87,
 * as in the 32-bit Windows build) a value can otherwise differ in its last
 * bits between two places that compute it, and the view's exact inverses
 * need the same doubles both ways. */
static double Stored(double v)
{
    volatile double stored = v;
    return stored;
}

static double Log2(double v)
{
    return log(v) / log(2.0);
}

/* v rounded to a whole number, halves away from zero: -v gives exactly the
 * negation, which keeps moves and resizes exact inverses. */
static double RoundAway(double v)
{
    return v < 0 ? -floor(-v + 0.5) : floor(v + 0.5);
}

/* v without its fraction (toward zero), as exactly symmetric as RoundAway. */
static double TruncToward0(double v)
{
    return v < 0 ? ceil(v) : floor(v);
}

/* The largest whole part an axis keeps: far beyond any screen. */
static Sint64 WholeLimit(void)
{
    return (Sint64)1 << 62;
}

/* The width of a cell of the given level at the given zoom. Every size the
 * view uses comes from here, so equal (zoom, level) give equal doubles. */
static double CellSideAt(double side0, Sint32 zoom, Sint32 level)
{
    return Stored(side0 * pow(2.0, Stored((double)zoom / EXPLORE_UNITS_PER_DOUBLING - level * kLog2of3)));
}

static Sint32 LevelAt(double side0, Sint32 zoom)
{
    double est = ((double)zoom / EXPLORE_UNITS_PER_DOUBLING + Log2(side0 / EXPLORE_CELL_MIN)) /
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

/* z kept where the outer square is at least EXPLORE_MIN_OUTER wide and no
 * level below EXPLORE_MAX_LEVEL reaches EXPLORE_CELL_MIN. */
static Sint32 ClampZoom(double side0, Sint64 z)
{
    double deepest = 3 * EXPLORE_CELL_MIN;
    Sint64 lo = (Sint64)ceil(EXPLORE_UNITS_PER_DOUBLING * Log2(EXPLORE_MIN_OUTER / side0));
    Sint64 hi = (Sint64)floor(EXPLORE_UNITS_PER_DOUBLING *
                              (Log2(deepest / side0) + EXPLORE_MAX_LEVEL * kLog2of3));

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

/* ---- an axis: whole + 0.d1d2... in base 3 ----------------------------- */

/* Add n units of the digit at pos (pos 0: the whole part, pos i: digit
 * i - 1, worth 3^-i), carrying as far as needed. */
static void AxisAdd(explore_axis *a, int pos, Sint64 n)
{
    while (pos > 0 && n != 0) {
        Sint64 q = n / 3;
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
        Sint64 limit = WholeLimit();
        if (n > 0)
            a->whole = a->whole > limit - n ? limit : a->whole + n;
        else
            a->whole = a->whole < -limit - n ? -limit : a->whole + n;
    }
}

/* Add `cells` cells of the given level. The whole cells are added exactly
 * and the rest to the nearest unit of the digit EXPLORE_FRACTION_DIGITS
 * below; -cells adds exactly the negation of what cells adds. */
static void AxisAddCells(explore_axis *a, Sint32 level, double cells)
{
    double whole;

    cells = Stored(cells);
    if (!(cells == cells))
        return;
    if (cells > 4e18)
        cells = 4e18;
    if (cells < -4e18)
        cells = -4e18;
    whole = TruncToward0(cells);
    AxisAdd(a, level + EXPLORE_FRACTION_DIGITS, (Sint64)RoundAway(Stored((cells - whole) * kFractionUnits)));
    AxisAdd(a, level, (Sint64)whole);
}

/* Where the place lies within its cell of the given level, 0 ... 1. */
static double AxisFraction(const explore_axis *a, Sint32 level)
{
    double f = 0;
    int i;
    for (i = level + EXPLORE_FRACTION_DIGITS - 1; i >= level; --i)
        f = (f + a->digit[i]) / 3;
    return f;
}

/* The place as a double, in outer squares. */
static double AxisValue(const explore_axis *a)
{
    return (double)a->whole + AxisFraction(a, 0);
}

/* The exact base-3 expansion of num / den (den > 0). */
static void AxisFromRatio(explore_axis *a, Sint64 num, Sint64 den)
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

/* ---- the view ----------------------------------------------------------- */

Sint32 ExploreLevelOf(const explore *e)
{
    return LevelAt(e->side0, e->zoom);
}

double ExploreCellSide(const explore *e, Sint32 level)
{
    return CellSideAt(e->side0, e->zoom, level);
}

/* The pending move of the axis as cells of the anchor level. */
static void AxisSettle(explore_axis *a, const explore *e)
{
    if (a->pan != 0)
        AxisAddCells(a, e->level, -(double)a->pan / ExploreCellSide(e, e->level));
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
    AxisFromRatio(&e->x, 9 * (Sint64)base + w - 2 * (Sint64)center.x - 1, den);
    AxisFromRatio(&e->y, 9 * (Sint64)base + h - 2 * (Sint64)center.y - 1, den);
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
    if (!ToCoordinate(e->w / 2.0 + (0.5 - AxisValue(&settled.x)) * side - 0.5, &c.x) ||
        !ToCoordinate(e->h / 2.0 + (0.5 - AxisValue(&settled.y)) * side - 0.5, &c.y))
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
    Sint32 level = LevelAt(e->side0, z);
    double side = CellSideAt(e->side0, z, level);

    AxisAddCells(&e->x, level, sign * (ox / side));
    AxisAddCells(&e->y, level, sign * (oy / side));
}

void ExploreZoomUnits(explore *e, double px, double py, Sint32 units)
{
    Sint32 to = ClampZoom(e->side0, (Sint64)e->zoom + units);
    double ox = Stored(px + 0.5 - e->w / 2.0), oy = Stored(py + 0.5 - e->h / 2.0);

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
    e->level = LevelAt(e->side0, to);
}

static Sint32 UnitsOf(double v)
{
    v = RoundAway(v);
    if (!(v > -1e9))
        return -1000000000;
    return v > 1e9 ? 1000000000 : (Sint32)v;
}

void ExploreZoomNotches(explore *e, double px, double py, double notches)
{
    if (notches == notches)
        ExploreZoomUnits(e, px, py, UnitsOf(notches * EXPLORE_UNITS_PER_NOTCH));
}

void ExploreZoomBy(explore *e, double px, double py, double ratio)
{
    if (ratio > 0 && ratio <= DBL_MAX)
        ExploreZoomUnits(e, px, py, UnitsOf(EXPLORE_UNITS_PER_DOUBLING * Log2(ratio)));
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

/* ---- the view as text ----------------------------------------------------- */

/* Appends to a buffer of `size` bytes; `len` stops growing when it is full,
 * which the end checks. */
struct explore_text {
    char *out;
    size_t size, len;
    bool full;
};

static void Put(explore_text *t, char c)
{
    if (t->len + 1 >= t->size) {
        t->full = true;
        return;
    }
    t->out[t->len++] = c;
}

static void PutNumber(explore_text *t, Sint64 v)
{
    char digits[24];
    int n = 0;
    /* Negated digit by digit: no value overflows. */
    bool negative = v < 0;
    do {
        int d = (int)(v % 10);
        digits[n++] = (char)('0' + (d < 0 ? -d : d));
        v /= 10;
    } while (v != 0);
    if (negative)
        Put(t, '-');
    while (n > 0)
        Put(t, digits[--n]);
}

static void PutPlace(explore_text *t, const explore_axis *a)
{
    int last = EXPLORE_DIGITS, i;
    while (last > 0 && a->digit[last - 1] == 0)
        --last;
    PutNumber(t, a->whole);
    Put(t, '.');
    for (i = 0; i < last; ++i)
        Put(t, (char)('0' + a->digit[i]));
}

bool ExploreFormat(const explore *e, char *out, size_t size)
{
    explore settled = *e;
    explore_text t;

    if (out == NULL || size == 0)
        return false;
    ExploreSettle(&settled);
    t.out = out;
    t.size = size;
    t.len = 0;
    t.full = false;
    Put(&t, 'e');
    Put(&t, '1');
    Put(&t, ',');
    PutNumber(&t, (Sint64)floor(settled.side0 / 9 + 0.5));
    Put(&t, ',');
    PutNumber(&t, settled.zoom);
    Put(&t, ',');
    PutPlace(&t, &settled.x);
    Put(&t, ',');
    PutPlace(&t, &settled.y);
    if (t.full) {
        out[0] = '\0';
        return false;
    }
    out[t.len] = '\0';
    return true;
}

/* A decimal number within -limit ... limit at *p (an optional '-', then 1 to
 * 13 digits, no leading zeros but "0" itself); *p moves past it. */
static bool ReadNumber(const char **p, Sint64 limit, Sint64 *v)
{
    const char *s = *p;
    bool negative = false;
    Sint64 n = 0;
    int digits = 0;

    if (*s == '-') {
        negative = true;
        ++s;
    }
    if (s[0] == '0' && s[1] >= '0' && s[1] <= '9')
        return false;
    while (*s >= '0' && *s <= '9') {
        if (++digits > 13)
            return false;
        n = n * 10 + (*s - '0');
        ++s;
    }
    if (digits == 0 || n > limit || (negative && n == 0))
        return false;
    *v = negative ? -n : n;
    *p = s;
    return true;
}

static bool ReadPlace(const char **p, explore_axis *a)
{
    const char *s = *p;
    int i;

    if (!ReadNumber(&s, (Sint64)1 << 40, &a->whole) || *s != '.')
        return false;
    ++s;
    for (i = 0; i < EXPLORE_DIGITS && *s >= '0' && *s <= '2'; ++i, ++s)
        a->digit[i] = (Uint8)(*s - '0');
    for (; i < EXPLORE_DIGITS; ++i)
        a->digit[i] = 0;
    a->pan = 0;
    *p = s;
    return true;
}

bool ExploreParse(explore *e, const char *text, int w, int h)
{
    explore v;
    const char *s = text;
    Sint64 base, zoom;
    size_t n = 0;

    if (text == NULL || w <= 0 || h <= 0)
        return false;
    while (n < EXPLORE_TEXT_MAX && text[n] != '\0')
        ++n;
    if (n >= EXPLORE_TEXT_MAX)
        return false;
    if (s[0] != 'e' || s[1] != '1' || s[2] != ',')
        return false;
    s += 3;
    if (!ReadNumber(&s, VIEW_BASE_MAX, &base) || base < VIEW_BASE_MIN || *s++ != ',')
        return false;
    if (!ReadNumber(&s, 0x7fffffff, &zoom) || *s++ != ',')
        return false;
    v.side0 = 9.0 * (double)base;
    if (ClampZoom(v.side0, zoom) != zoom)
        return false;
    if (!ReadPlace(&s, &v.x) || *s++ != ',' || !ReadPlace(&s, &v.y) || *s != '\0')
        return false;
    v.zoom = (Sint32)zoom;
    v.w = w;
    v.h = h;
    v.level = LevelAt(v.side0, v.zoom);
    *e = v;
    return true;
}

/* ---- colours ------------------------------------------------------------ */

/* splitmix64's finaliser. */
static Uint64 Mix(Uint64 z)
{
    z ^= z >> 30;
    z *= EXPLORE_U64(0xbf58476du, 0x1ce4e5b9u);
    z ^= z >> 27;
    z *= EXPLORE_U64(0x94d049bbu, 0x133111ebu);
    z ^= z >> 31;
    return z;
}

static Uint64 Golden(void)
{
    return EXPLORE_U64(0x9e3779b9u, 0x7f4a7c15u);
}

Uint64 ExploreHashRoot(void)
{
    return Mix(Golden());
}

Uint64 ExploreHashChild(Uint64 parent, int column, int row)
{
    return Mix(parent + Golden() * (Uint64)(1 + column + 3 * row));
}

void ExploreHashColor(Uint64 hash, Uint8 *r, Uint8 *g, Uint8 *b)
{
    *r = (Uint8)(hash >> 56);
    *g = (Uint8)(hash >> 48);
    *b = (Uint8)(hash >> 40);
}

/* ---- drawing ------------------------------------------------------------ */

bool ExploreSpan(double lo, double hi, int limit, int *first, int *end)
{
    /* Pixel i's centre is i + 1/2: it lies in [lo, hi) for i from
     * ceil(lo - 1/2) up to ceil(hi - 1/2) - 1. */
    double f = ceil(lo - 0.5), e = ceil(hi - 0.5);

    if (f < 0)
        f = 0;
    if (e > limit)
        e = limit;
    if (!(f < e))
        return false;
    *first = (int)f;
    *end = (int)e;
    return true;
}

static bool Meets(double x0, double y0, double side, int w, int h)
{
    int a, b;
    return ExploreSpan(x0, x0 + side, w, &a, &b) && ExploreSpan(y0, y0 + side, h, &a, &b);
}

bool ExploreExpands(double x0, double y0, double side, int w, int h)
{
    return side / 3 >= EXPLORE_MIN_SIDE && Meets(x0 - side, y0 - side, 3 * side, w, h);
}

/* The pixels a square's side [lo, hi) covers: those whose centres it holds,
 * or when it is too thin to hold one, the pixel holding its middle. Without
 * that, a level of squares below a pixel would show or vanish as a whole
 * depending on how its regular grid falls on the pixels'. */
static bool Cover(double lo, double hi, int limit, int *first, int *end)
{
    double mid;

    if (ExploreSpan(lo, hi, limit, first, end))
        return true;
    if (!(hi - lo < 1 && hi > lo))
        return false;
    mid = floor((lo + hi) / 2);
    if (!(mid >= 0 && mid < limit))
        return false;
    *first = (int)mid;
    *end = *first + 1;
    return true;
}

/* Fill [x0, x1) x [y0, y1) with the hash's colour, cut to the screen; the
 * rectangle handed to SDL lies on the screen. */
static bool Fill(double x0, double x1, double y0, double y1, Uint64 hash)
{
    SDL_Rect rect;
    int left, right, top, bottom;
    Uint8 r, g, b;

    if (!Cover(x0, x1, screen->w, &left, &right) || !Cover(y0, y1, screen->h, &top, &bottom))
        return false;
    ExploreHashColor(hash, &r, &g, &b);
    rect.x = (Sint16)left;
    rect.y = (Sint16)top;
    rect.w = (Uint16)(right - left);
    rect.h = (Uint16)(bottom - top);
    SDL_FillRect(screen, &rect, SDL_MapRGB(screen->format, r, g, b));
    return true;
}

/* A square listed for expansion: the cell it is the middle of, as its column
 * and row among the cells of its generation from the drawing's origin, and
 * that cell's hash. The generation is where it lies in the list. */
struct explore_item {
    Sint32 i, j;
    Uint64 hash;
};

/* Generations below the anchor level the drawing goes to at most: the
 * squares are below a pixel long before, and 7 * 3^18 column numbers fit
 * 32 bits. */
#define EXPLORE_MAX_GENERATION 18

struct explore_draw {
    double ox, oy;                                  /* the origin, top-left of root (0, 0) */
    double side[EXPLORE_MAX_GENERATION + 3];        /* a cell's side per generation */
    int w, h;
    explore_item *items;
    int len, want;
    explore_stats stats;
};

/* The middle of cell (i, j) of generation g: drawn, and listed when it is
 * worth expanding. The cell meets the screen. */
static void Place(explore_draw *d, int g, Sint32 i, Sint32 j, Uint64 hash)
{
    double third = d->side[g + 1];

    if (Fill(d->ox + (3.0 * i + 1) * third, d->ox + (3.0 * i + 2) * third,
             d->oy + (3.0 * j + 1) * third, d->oy + (3.0 * j + 2) * third, hash))
        ++d->stats.filled;
    if (g < EXPLORE_MAX_GENERATION && d->side[g + 2] >= EXPLORE_MIN_SIDE && d->len < d->want) {
        d->items[d->len].i = i;
        d->items[d->len].j = j;
        d->items[d->len].hash = hash;
        ++d->len;
        ++d->stats.queued;
    }
}

/* One axis of a root: the anchor's digits down to its level, moved by
 * `offset` cells with carry. False when the cell lies outside the carpet. */
static bool RootDigits(const explore_axis *a, Sint32 level, int offset, Uint8 *digits)
{
    explore_axis moved;
    int i;

    moved.whole = a->whole;
    for (i = 0; i < level; ++i)
        moved.digit[i] = a->digit[i];
    AxisAdd(&moved, level, offset);
    for (i = 0; i < level; ++i)
        digits[i] = moved.digit[i];
    return moved.whole == 0;
}

/* The root cell (i, j) named by its digits: a cell inside a hole is filled
 * whole in the hole's colour, any other starts its own expansion. */
static void Root(explore_draw *d, Sint32 level, const Uint8 *xd, const Uint8 *yd, Sint32 i, Sint32 j)
{
    Uint64 hash = ExploreHashRoot();
    Sint32 t;

    for (t = 0; t < level; ++t) {
        if (xd[t] == 1 && yd[t] == 1) {
            double s = d->side[0];
            if (Fill(d->ox + i * s, d->ox + (i + 1) * s, d->oy + j * s, d->oy + (j + 1) * s, hash))
                ++d->stats.filled;
            return;
        }
        hash = ExploreHashChild(hash, xd[t], yd[t]);
    }
    Place(d, 0, i, j, hash);
}

/* The root cells' range of offsets from the anchor along one axis: those
 * whose span holds a pixel centre, at most three either way. */
static void RootRange(double corner, double side, int limit, int *lo, int *hi)
{
    double a = floor((0.5 - corner) / side), b = floor((limit - 0.5 - corner) / side);
    *lo = a < -3 ? -3 : a > 3 ? 3 : (int)a;
    *hi = b < -3 ? -3 : b > 3 ? 3 : (int)b;
}

void DrawExplore(const explore *e, int count, explore_stats *stats)
{
    /* The order children are listed in: left, right, above, below, below
     * right, above left, below left, above right. */
    static const int cx[8] = { 0, 2, 1, 1, 2, 0, 0, 2 };
    static const int cy[8] = { 1, 1, 0, 2, 2, 0, 2, 0 };
    explore settled = *e;
    explore_draw d;
    Sint32 level = e->level;
    Uint8 xd[EXPLORE_MAX_LEVEL], yd[EXPLORE_MAX_LEVEL];
    double ax, ay;
    int xlo, xhi, ylo, yhi, ox, oy, g, next, k;
    SDL_Rect all;

    all.x = 0;
    all.y = 0;
    all.w = (Uint16)screen->w;
    all.h = (Uint16)screen->h;
    SDL_FillRect(screen, &all, SDL_MapRGB(screen->format, 0, 0, 0));

    d.w = screen->w;
    d.h = screen->h;
    d.side[0] = ExploreCellSide(e, level);
    for (g = 1; g < EXPLORE_MAX_GENERATION + 3; ++g)
        d.side[g] = d.side[g - 1] / 3;
    d.len = 0;
    d.want = count > 0 ? count : 0;
    d.items = d.want > 0 ? (explore_item *)malloc((size_t)d.want * sizeof(explore_item)) : NULL;
    if (d.items == NULL)
        d.want = 0;
    d.stats.roots = d.stats.expanded = d.stats.queued = d.stats.generations = 0;
    d.stats.filled = 0;
    d.stats.listBytes = (size_t)d.want * sizeof(explore_item);

    /* The anchor: the cell of `level` holding the screen's centre. */
    ExploreSettle(&settled);
    ax = e->w / 2.0 - AxisFraction(&settled.x, level) * d.side[0];
    ay = e->h / 2.0 - AxisFraction(&settled.y, level) * d.side[0];
    if (level == 0) {
        /* The carpet is the one cell of level 0: whole 0. */
        const Sint64 far = 1 << 20;
        xlo = xhi = (int)(settled.x.whole > far ? far : settled.x.whole < -far ? -far : -settled.x.whole);
        ylo = yhi = (int)(settled.y.whole > far ? far : settled.y.whole < -far ? -far : -settled.y.whole);
    } else {
        RootRange(ax, d.side[0], d.w, &xlo, &xhi);
        RootRange(ay, d.side[0], d.h, &ylo, &yhi);
    }
    d.ox = ax + xlo * d.side[0];
    d.oy = ay + ylo * d.side[0];

    for (oy = ylo; oy <= yhi; ++oy) {
        if (!RootDigits(&settled.y, level, oy, yd))
            continue;
        for (ox = xlo; ox <= xhi; ++ox) {
            Sint32 i = ox - xlo, j = oy - ylo;
            if (!RootDigits(&settled.x, level, ox, xd) ||
                !Meets(d.ox + i * d.side[0], d.oy + j * d.side[0], d.side[0], d.w, d.h))
                continue;
            ++d.stats.roots;
            Root(&d, level, xd, yd, i, j);
        }
    }

    /* Breadth-first: generation g + 1 follows the whole of generation g in
     * the list, so `next` marks where the next generation starts. */
    g = 0;
    next = d.len;
    for (k = 0; k < count && k < d.len; ++k) {
        explore_item it;
        int c;
        if (k == next) {
            ++g;
            next = d.len;
        }
        it = d.items[k];
        ++d.stats.expanded;
        if (g + 1 > d.stats.generations)
            d.stats.generations = g + 1;
        for (c = 0; c < 8; ++c) {
            Sint32 i = 3 * it.i + cx[c], j = 3 * it.j + cy[c];
            double s = d.side[g + 1];
            if (!Meets(d.ox + i * s, d.oy + j * s, s, d.w, d.h))
                continue;
            Place(&d, g + 1, i, j, ExploreHashChild(it.hash, cx[c], cy[c]));
        }
    }

    if (carpet_present != NULL)
        carpet_present();
    free(d.items);
    if (stats != NULL)
        *stats = d.stats;
}
