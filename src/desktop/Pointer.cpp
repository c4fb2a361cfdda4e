#include "Pointer.h"

#include "Desktop.h"

void desk_PointerInit(const view *v)
{
    const desk_modeEntry *e;

    for (e = desk_modes; e->mode != NULL; ++e)
        e->mode->pointerInit(v);
}

/* Every view's gesture starts, so a gesture goes on whichever view d
 * switches to. */
void desk_PointerStart(const view *v, double x, double y)
{
    const desk_modeEntry *e;

    for (e = desk_modes; e->mode != NULL; ++e)
        e->mode->pointerStart(v, x, y);
}

void desk_PointerMove(view *v, double x, double y, double ratio)
{
    desk_Mode()->pointerMove(v, x, y, ratio);
}

void desk_PointerWheel(view *v, double x, double y, double notches)
{
    const desk_mode *shown = desk_Mode();
    const desk_modeEntry *e;

    /* A wheel ends the gestures of the views not shown (a run of standard
     * notches among them), as any other gesture ends them. */
    for (e = desk_modes; e->mode != NULL; ++e)
        if (e->mode != shown)
            e->mode->pointerStart(v, x, y);
    shown->pointerWheel(v, x, y, notches);
}

void desk_PointerDraw(const view *v)
{
    const desk_mode *shown = desk_Mode();
    const desk_modeEntry *e;

    for (e = desk_modes; e->mode != NULL; ++e)
        e->mode->pointerDraw(v, e->mode == shown);
}
