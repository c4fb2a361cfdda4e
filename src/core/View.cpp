#include "View.h"

#include <float.h>
#include <math.h>
#include <stdlib.h>

#include "QuitSignal.h"

void ViewHome(view *v)
{
    v->center = NP(screen->w / 2, screen->h / 2);
    v->base = VIEW_START_BASE;
    v->step = VIEW_START_STEP;
}

void ViewStart(view *v, Sint32 count)
{
    ViewHome(v);
    v->count = count;
    v->done = false;
    v->yPlus = v->yMinus = v->xPlus = v->xMinus = v->basePlus = v->baseMinus = false;
    /* Some libraries draw from rand() while loading (Mesa, in a video mode
     * under sdl12-compat); seed 1, the unseeded state, undoes that so the
     * first picture has the same colours on every system. */
    srand(1);
    ViewRedraw(v);
}

void ViewEndFrame(view *v, void (*between)(void))
{
    ViewEndFrameBy(v, ViewRedraw, ViewAdjust, between);
}

void ViewEndFrameBy(view *v, void (*redraw)(const view *v), void (*adjust)(view *v), void (*between)(void))
{
    /* A termination signal received by now is this drain's quit event. */
    if (qsig_received)
        v->done = true;
    if (ViewHeld(v))
        redraw(v);
    if (between != NULL)
        between();
    adjust(v);
}

bool ViewHeld(const view *v)
{
    return v->yPlus || v->yMinus || v->xPlus || v->xMinus || v->basePlus || v->baseMinus;
}

void ViewRedraw(const view *v)
{
    DrawSierpinskiCarpet(v->center, WrapMul(3, v->base), v->count);
}

void ViewAdjust(view *v)
{
    Sint32 back = WrapMul(-1, v->step);
    if (v->yPlus)
        v->center.y = WrapAdd(v->center.y, v->step);
    if (v->yMinus)
        v->center.y = WrapAdd(v->center.y, back);
    if (v->xPlus)
        v->center.x = WrapAdd(v->center.x, v->step);
    if (v->xMinus)
        v->center.x = WrapAdd(v->center.x, back);
    if (v->basePlus)
        v->base = WrapAdd(v->base, v->step);
    if (v->baseMinus)
        v->base = WrapAdd(v->base, back);
}

/* v limited to [lo, hi]; NaN gives lo. */
static double Clamp(double v, double lo, double hi)
{
    if (!(v >= lo))
        return lo;
    return v > hi ? hi : v;
}

/* a + b, stopped at the ends of the 32-bit range. */
static Sint32 SaturatingAdd(Sint32 a, Sint32 b)
{
    Sint64 sum = (Sint64)a + b;
    if (sum > 0x7fffffff)
        return 0x7fffffff;
    if (sum < -0x7fffffff - 1)
        return -0x7fffffff - 1;
    return (Sint32)sum;
}

void ViewPanBy(view *v, Sint32 dx, Sint32 dy)
{
    v->center.x = SaturatingAdd(v->center.x, dx);
    v->center.y = SaturatingAdd(v->center.y, dy);
}

/* The coordinate c scaled about p by to / from, rounded to the nearest whole
 * pixel with halves away from p, and stopped at the ends of the 32-bit
 * range. The offset and its product with `to` are exact in a double up to
 * 2^53, so the one rounding of the quotient decides halves correctly; beyond
 * that the result is far outside the range anyway. */
static Sint32 ScaleAbout(Sint32 c, Sint32 p, Sint32 to, Sint32 from)
{
    double offset = (double)((Sint64)c - p) * to / from;
    double rounded = offset >= 0 ? floor(offset + 0.5) : -floor(-offset + 0.5);
    return (Sint32)Clamp(p + rounded, -2147483648.0, 2147483647.0);
}

void ViewZoomAbout(view *v, point p, double ratio)
{
    Sint32 from = v->base, to;

    if (!(ratio > 0 && ratio <= DBL_MAX))
        return;
    /* Clamped before it is converted: the product may exceed any integer. */
    to = (Sint32)floor(Clamp((from < VIEW_BASE_MIN ? 1.0 : (double)from) * ratio + 0.5,
                             VIEW_BASE_MIN, VIEW_BASE_MAX));
    v->base = to;
    if (from < VIEW_BASE_MIN)
        return;
    v->center.x = ScaleAbout(v->center.x, p.x, to, from);
    v->center.y = ScaleAbout(v->center.y, p.y, to, from);
}
