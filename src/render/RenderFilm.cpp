#include "RenderFilm.h"

#include <cmath>
#include <cstring>

// Subtracts digit strings (both EXPLORE_DIGITS long) big - small, with
// borrows, into out: base-3 digits of the difference, all of one sign, so
// summing them loses nothing to cancellation. Returns the whole part.
static Sint64 Subtract(Sint64 bigWhole, const Uint8 *big, Sint64 smallWhole, const Uint8 *small, Uint8 *out)
{
    int borrow = 0;

    for (int i = EXPLORE_DIGITS - 1; i >= 0; --i) {
        int d = big[i] - small[i] - borrow;
        borrow = d < 0;
        out[i] = (Uint8)(d < 0 ? d + 3 : d);
    }
    return bigWhole - smallWhole - borrow;
}

long double RenderPlaceDifference(const explore_axis *a, const explore_axis *b)
{
    Uint8 d[EXPLORE_DIGITS];
    int sign = 1;
    Sint64 whole;

    // Which is larger: the whole parts, then the first digit that differs.
    int order = (b->whole > a->whole) - (b->whole < a->whole);
    for (int i = 0; order == 0 && i < EXPLORE_DIGITS; ++i)
        order = (b->digit[i] > a->digit[i]) - (b->digit[i] < a->digit[i]);
    if (order == 0)
        return 0;
    if (order > 0) {
        whole = Subtract(b->whole, b->digit, a->whole, a->digit, d);
    } else {
        whole = Subtract(a->whole, a->digit, b->whole, b->digit, d);
        sign = -1;
    }
    long double v = 0;
    for (int i = EXPLORE_DIGITS - 1; i >= 0; --i)
        v = (v + d[i]) / 3;
    return sign * ((long double)whole + v);
}

// The outer square's side in pixels.
static long double OuterSide(const explore *e)
{
    return (long double)e->side0 * std::pow(2.0L, (long double)e->zoom / EXPLORE_UNITS_PER_DOUBLING);
}

bool RenderFilmPlan(const explore *a, const explore *b, long frames, render_film *film, std::string *error)
{
    explore from = *a;
    const long steps = frames - 1;

    film->last = *b;
    ExploreSettle(&film->last);
    ExploreSettle(&from);
    film->frames = frames;
    film->units = 0;
    film->px = film->py = 0;
    film->dx = film->dy = 0;

    // Where a's centre is on b's screen, from b's centre, in pixels; and
    // how much larger b shows the carpet.
    const long double sideB = OuterSide(&film->last), sideA = OuterSide(&from);
    const long double dx = -RenderPlaceDifference(&from.x, &film->last.x) * sideB;
    const long double dy = -RenderPlaceDifference(&from.y, &film->last.y) * sideB;
    const long double units = std::log2(sideB / sideA) * EXPLORE_UNITS_PER_DOUBLING;
    const long double perFrame = std::floor(units / steps + 0.5L);

    if (perFrame != 0 && std::fabs(perFrame * steps) < 2147483647.0L) {
        // The fixed point p: a's centre is at d from b's, and b is s times
        // larger, so p - centre = d / (1 - s).
        const long double s = std::pow(2.0L, perFrame * steps / EXPLORE_UNITS_PER_DOUBLING);
        const long double ox = dx / (1 - s), oy = dy / (1 - s);
        // A point so far out that the zoom would not take it is a move
        // with a touch of zoom; it is kept a zoom about the centre.
        film->units = (Sint32)perFrame;
        film->px = std::fabs(ox) < 1e9L ? (double)(ox + b->w / 2.0L - 0.5L) : b->w / 2.0 - 0.5;
        film->py = std::fabs(oy) < 1e9L ? (double)(oy + b->h / 2.0L - 0.5L) : b->h / 2.0 - 0.5;
        return true;
    }
    // One scale: a move by the same whole pixels every frame.
    const long double sx = std::floor(dx / steps + 0.5L), sy = std::floor(dy / steps + 0.5L);
    if (sx == 0 && sy == 0) {
        if (dx == 0 && dy == 0 && units == 0)
            *error = "the two views are the same: a film needs two different places or scales";
        else
            *error = "the two views are less than a pixel a frame apart: a shorter film, or views further apart";
        return false;
    }
    if (std::fabs(sx * steps) > 2147483647.0L || std::fabs(sy * steps) > 2147483647.0L) {
        *error = "the two views are too far apart for a film at one scale: zoom out between them";
        return false;
    }
    film->dx = (Sint32)sx;
    film->dy = (Sint32)sy;
    return true;
}

void RenderFilmFrame(const render_film *film, long k, explore *out)
{
    const long back = film->frames - 1 - k;

    *out = film->last;
    if (back <= 0)
        return;
    if (film->units != 0) {
        ExploreZoomUnits(out, film->px, film->py, (Sint32)(-film->units * back));
    } else {
        // Moving the picture by -d brings a's place towards the centre.
        ExplorePanBy(out, (Sint32)(-film->dx * back), (Sint32)(-film->dy * back));
        ExploreSettle(out);
    }
}
