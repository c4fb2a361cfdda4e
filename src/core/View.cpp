#include "View.h"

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
