#include "ExploreDraw.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "ExploreInternal.h"

/* A 64-bit constant from its two halves (C++98 has no 64-bit literals). */
#define EXPLORE_U64(hi, lo) (((Uint64)(hi) << 32) | (Uint64)(lo))

/* ---- colours by path ------------------------------------------------------ */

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

/* ---- where squares fall on pixels ---------------------------------------- */

/* The pixels whose centres lie in [lo, hi), cut to from ... limit (whole
 * numbers, as doubles), as *first and *end; false when there are none. */
static inline bool Span(double lo, double hi, double from, double limit, int *first, int *end)
{
    /* Pixel i's centre is i + 1/2: it lies in [lo, hi) for i from
     * ceil(lo - 1/2) up to ceil(hi - 1/2) - 1. */
    double f = ceil(lo - 0.5), e = ceil(hi - 0.5);

    if (f < from)
        f = from;
    if (e > limit)
        e = limit;
    if (!(f < e))
        return false;
    *first = (int)f;
    *end = (int)e;
    return true;
}

bool ExploreSpan(double lo, double hi, int from, int limit, int *first, int *end)
{
    return Span(lo, hi, from, limit, first, end);
}

/* A rectangle of the screen: the pixels from x0 up to x1 (not included)
 * across and y0 to y1 down, as doubles for the comparisons with places. */
struct explore_rect {
    double x0, y0, x1, y1;
};

/* Whether the square holds the centre of a pixel of r: Span's test along
 * both axes. */
static inline bool Meets(double x0, double y0, double side, const explore_rect *r)
{
    double f = ceil(x0 - 0.5), e = ceil(x0 + side - 0.5);

    if (f < r->x0)
        f = r->x0;
    if (e > r->x1)
        e = r->x1;
    if (!(f < e))
        return false;
    f = ceil(y0 - 0.5);
    e = ceil(y0 + side - 0.5);
    if (f < r->y0)
        f = r->y0;
    if (e > r->y1)
        e = r->y1;
    return f < e;
}

bool ExploreExpands(double x0, double y0, double side, int w, int h)
{
    explore_rect all = { 0, 0, (double)w, (double)h };
    return side / 3 >= EXPLORE_MIN_SIDE && Meets(x0 - side, y0 - side, 3 * side, &all);
}

/* The pixels a square's side [lo, hi) covers within from ... limit - 1:
 * those whose centres it holds, or when it is too thin to hold one, the
 * pixel holding its middle. Without that, a level of squares below a pixel
 * would show or vanish as a whole depending on how its regular grid falls
 * on the pixels'. */
static inline bool Cover(double lo, double hi, double from, double limit, int *first, int *end)
{
    double mid;

    if (Span(lo, hi, from, limit, first, end))
        return true;
    if (!(hi - lo < 1 && hi > lo))
        return false;
    mid = floor((lo + hi) / 2);
    if (!(mid >= from && mid < limit))
        return false;
    *first = (int)mid;
    *end = *first + 1;
    return true;
}

/* ---- the drawing --------------------------------------------------------- */

/* A square listed for expansion: the cell it is the middle of, as its column
 * and row among the cells of its generation from the drawing's origin, and
 * that cell's hash. The generation is where it lies in the list. */
struct explore_item {
    Sint64 i, j;
    Uint64 hash;
};

/* Generations below the roots the drawing goes to at most. The roots are at
 * most half the screen's larger side wide (or 3 * EXPLORE_CELL_MIN), so at
 * PNG's largest side, 2^31 - 1 pixels, the squares are below 2/3 pixel by
 * generation 21; column numbers stay below 7 * 3^24, far within 64 bits. */
#define EXPLORE_MAX_GENERATION 24

struct explore_draw {
    double ox, oy;                                  /* the origin, top-left of root (0, 0) */
    double side[EXPLORE_MAX_GENERATION + 3];        /* a cell's side per generation */
    explore_rect cull;                              /* what squares must meet to be drawn or expanded */
    explore_rect clip;                              /* the target's rectangle */
    const explore_target *target;
    explore_item *items;
    long len, cap;
    bool grows;                                     /* no count: the list grows as needed */
    bool failed;                                    /* out of memory: nothing more listed */
    explore_stats stats;
};

/* Fill [x0, x1) x [y0, y1) with the hash's colour, cut to the target. */
static bool Fill(const explore_draw *d, double x0, double x1, double y0, double y1, Uint64 hash)
{
    const explore_target *t = d->target;
    int left, right, top, bottom;
    Uint8 r, g, b;

    if (!Cover(x0, x1, d->clip.x0, d->clip.x1, &left, &right) ||
        !Cover(y0, y1, d->clip.y0, d->clip.y1, &top, &bottom))
        return false;
    ExploreHashColor(hash, &r, &g, &b);
    if (t->surface != NULL) {
        SDL_Rect rect;
        rect.x = (Sint16)(left - t->x);
        rect.y = (Sint16)(top - t->y);
        rect.w = (Uint16)(right - left);
        rect.h = (Uint16)(bottom - top);
        SDL_FillRect(t->surface, &rect, SDL_MapRGB(t->surface->format, r, g, b));
    } else {
        int row, n = right - left;
        for (row = top; row < bottom; ++row) {
            Uint8 *p = t->pixels + (long)(row - t->y) * t->pitch + 3L * (left - t->x);
            int k;
            for (k = 0; k < n; ++k, p += 3) {
                p[0] = r;
                p[1] = g;
                p[2] = b;
            }
        }
    }
    return true;
}

/* Room for one more item; false when the count is reached or memory is
 * out. */
static bool Room(explore_draw *d)
{
    if (d->len < d->cap)
        return true;
    if (!d->grows || d->failed)
        return false;
    {
        long cap = d->cap < 1024 ? 1024 : d->cap * 2;
        explore_item *more = (explore_item *)realloc(d->items, (size_t)cap * sizeof(explore_item));
        if (more == NULL) {
            d->failed = true;
            return false;
        }
        d->items = more;
        d->cap = cap;
    }
    return true;
}

/* The middle of cell (i, j) of generation g: drawn, and listed when it is
 * worth expanding. The cell meets the culling rectangle. */
static void Place(explore_draw *d, int g, Sint64 i, Sint64 j, Uint64 hash)
{
    double third = d->side[g + 1];

    if (Fill(d, d->ox + (3.0 * i + 1) * third, d->ox + (3.0 * i + 2) * third,
             d->oy + (3.0 * j + 1) * third, d->oy + (3.0 * j + 2) * third, hash))
        ++d->stats.filled;
    if (g < EXPLORE_MAX_GENERATION && d->side[g + 2] >= EXPLORE_MIN_SIDE && Room(d)) {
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
    ExplorePlaceAdd(&moved, level, offset);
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
            if (Fill(d, d->ox + i * s, d->ox + (i + 1) * s, d->oy + j * s, d->oy + (j + 1) * s, hash))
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

/* The offset of the level-0 cell from the place's whole part: the carpet is
 * whole 0, so -whole, kept within a range that a double and an int hold
 * exactly (the carpet is then far off any screen). */
static int CarpetOffset(Sint64 whole)
{
    const Sint64 farthest = (Sint64)1 << 20;
    return (int)(whole > farthest ? -farthest : whole < -farthest ? farthest : -whole);
}

/* The level the drawing starts from: the anchor level, or a shallower one
 * when the screen is so large that the anchor cell and three neighbours
 * either way would not cover it. Depends on the view and its screen only,
 * never on the target, so every strip of a picture starts from the same
 * cells at the same doubles. */
static Sint32 RootLevel(const explore *e)
{
    double larger = e->w > e->h ? e->w : e->h;
    Sint32 level = e->level;

    while (level > 0 && 6 * ExploreCellSide(e, level) < larger)
        --level;
    return level;
}

static void ClearTarget(const explore_target *t)
{
    if (t->surface != NULL) {
        SDL_Rect all;
        all.x = 0;
        all.y = 0;
        all.w = (Uint16)t->w;
        all.h = (Uint16)t->h;
        SDL_FillRect(t->surface, &all, SDL_MapRGB(t->surface->format, 0, 0, 0));
    } else {
        int row;
        for (row = 0; row < t->h; ++row)
            memset(t->pixels + (long)row * t->pitch, 0, (size_t)t->w * 3);
    }
}

explore_target ExploreSurfaceTarget(SDL_Surface *surface)
{
    explore_target t;
    t.surface = surface;
    t.pixels = NULL;
    t.pitch = 0;
    t.x = 0;
    t.y = 0;
    t.w = surface->w;
    t.h = surface->h;
    return t;
}

void ExploreDraw(const explore *e, const explore_target *t, long count, explore_stats *stats)
{
    /* The order children are listed in: left, right, above, below, below
     * right, above left, below left, above right. */
    static const int cx[8] = { 0, 2, 1, 1, 2, 0, 0, 2 };
    static const int cy[8] = { 1, 1, 0, 2, 2, 0, 2, 0 };
    explore settled = *e;
    explore_draw d;
    Sint32 level = RootLevel(e);
    Uint8 xd[EXPLORE_MAX_LEVEL], yd[EXPLORE_MAX_LEVEL];
    double ax, ay;
    int xlo, xhi, ylo, yhi, ox, oy, g;
    long next, k;

    ClearTarget(t);

    d.target = t;
    d.clip.x0 = t->x;
    d.clip.y0 = t->y;
    d.clip.x1 = (double)t->x + t->w;
    d.clip.y1 = (double)t->y + t->h;
    d.side[0] = ExploreCellSide(e, level);
    for (g = 1; g < EXPLORE_MAX_GENERATION + 3; ++g)
        d.side[g] = d.side[g - 1] / 3;
    d.len = 0;
    d.failed = false;
    d.grows = count < 0;
    if (d.grows) {
        /* Every square the rule expands, so only what the target shows
         * matters: the squares that meet its rectangle, and a pixel either
         * way, where a square too thin to hold a pixel centre shows as the
         * pixel holding its middle. */
        d.cull.x0 = d.clip.x0 > 0 ? d.clip.x0 - 1 : 0;
        d.cull.y0 = d.clip.y0 > 0 ? d.clip.y0 - 1 : 0;
        d.cull.x1 = d.clip.x1 < e->w ? d.clip.x1 + 1 : e->w;
        d.cull.y1 = d.clip.y1 < e->h ? d.clip.y1 + 1 : e->h;
        d.cap = 0;
        d.items = NULL;
    } else {
        /* A count shares its expansions over the whole screen, breadth
         * first, so every strip must see them all to draw its part. */
        d.cull.x0 = 0;
        d.cull.y0 = 0;
        d.cull.x1 = e->w;
        d.cull.y1 = e->h;
        d.cap = count;
        d.items = count > 0 ? (explore_item *)malloc((size_t)count * sizeof(explore_item)) : NULL;
        if (d.items == NULL)
            d.cap = 0;
    }
    d.stats.roots = d.stats.generations = 0;
    d.stats.expanded = d.stats.queued = d.stats.filled = 0;

    /* The anchor: the cell of `level` holding the screen's centre. */
    ExploreSettle(&settled);
    ax = e->w / 2.0 - ExplorePlaceFraction(&settled.x, level) * d.side[0];
    ay = e->h / 2.0 - ExplorePlaceFraction(&settled.y, level) * d.side[0];
    if (level == 0) {
        xlo = xhi = CarpetOffset(settled.x.whole);
        ylo = yhi = CarpetOffset(settled.y.whole);
    } else {
        RootRange(ax, d.side[0], e->w, &xlo, &xhi);
        RootRange(ay, d.side[0], e->h, &ylo, &yhi);
    }
    d.ox = ax + xlo * d.side[0];
    d.oy = ay + ylo * d.side[0];

    for (oy = ylo; oy <= yhi; ++oy) {
        if (!RootDigits(&settled.y, level, oy, yd))
            continue;
        for (ox = xlo; ox <= xhi; ++ox) {
            Sint32 i = ox - xlo, j = oy - ylo;
            if (!RootDigits(&settled.x, level, ox, xd) ||
                !Meets(d.ox + i * d.side[0], d.oy + j * d.side[0], d.side[0], &d.cull))
                continue;
            ++d.stats.roots;
            Root(&d, level, xd, yd, i, j);
        }
    }

    /* Breadth-first: generation g + 1 follows the whole of generation g in
     * the list, so `next` marks where the next generation starts. */
    g = 0;
    next = d.len;
    for (k = 0; (d.grows || k < count) && k < d.len; ++k) {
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
            Sint64 i = 3 * it.i + cx[c], j = 3 * it.j + cy[c];
            double s = d.side[g + 1];
            if (!Meets(d.ox + i * s, d.oy + j * s, s, &d.cull))
                continue;
            Place(&d, g + 1, i, j, ExploreHashChild(it.hash, cx[c], cy[c]));
        }
    }

    d.stats.listBytes = (size_t)d.cap * sizeof(explore_item);
    free(d.items);
    if (stats != NULL)
        *stats = d.stats;
}

bool ExploreFit(explore *out, const explore *e, int w, int h)
{
    double kx, ky;
    explore v = *e;

    if (w < 1 || h < 1)
        return false;
    ExploreSettle(&v);
    kx = (double)w / e->w;
    ky = (double)h / e->h;
    if (w != e->w || h != e->h) {
        v.side0 = ExploreStored(e->side0 * (kx < ky ? kx : ky));
        v.w = w;
        v.h = h;
        v.level = ExploreLevelAt(v.side0, v.zoom);
    }
    *out = v;
    return true;
}
