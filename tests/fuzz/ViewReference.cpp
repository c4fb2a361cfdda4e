/*
 * Runs the reference one frame at a time and compares it with the module's view. Frame clears the
 * picture count, passes each queued event to the front end's apply function, adds one redraw if
 * any flag is held, then adjusts. Because events are applied first, a held-flag key pressed and
 * released in the same frame neither redraws nor moves the view.
 */
#include "ViewReference.h"

#include "FuzzSupport.h"

bool ReferenceView::AnyHeld() const
{
    for (bool h : held)
        if (h)
            return true;
    return false;
}

void ReferenceView::Adjust()
{
    // Unsigned sums wrap: y 0 with yMinus held and step 1 becomes 0xFFFFFFFF, which reads as -1
    // once cast to int32; holding both opposite flags leaves the value unchanged.
    if (held[kYPlus])
        y += step;
    if (held[kYMinus])
        y -= step;
    if (held[kXPlus])
        x += step;
    if (held[kXMinus])
        x -= step;
    if (held[kBasePlus])
        base += step;
    if (held[kBaseMinus])
        base -= step;
}

void ReferenceView::Frame(const std::vector<SDL_Event> &queued,
                          void (*apply)(ReferenceView &, const SDL_Event &))
{
    pictures = 0;
    for (const SDL_Event &e : queued)
        apply(*this, e);
    if (AnyHeld())
        ++pictures;
    Adjust();
}

ReferenceView StartReference(int w, int h, int32_t count)
{
    ReferenceView r = {};
    r.w = w;
    r.h = h;
    // Integer halves: a width of 0 gives 0, a width of 63 gives 31.
    r.x = static_cast<uint32_t>(w / 2);
    r.y = static_cast<uint32_t>(h / 2);
    r.base = 81;
    r.step = 1;
    r.count = static_cast<uint32_t>(count);
    return r;
}

void ExpectSameView(const view &v, const ReferenceView &r, const char *when)
{
    // The array must follow the HeldFlag order so that index i matches r.held[i].
    const bool held[kHeldFlags] = {v.yPlus, v.yMinus, v.xPlus, v.xMinus, v.basePlus, v.baseMinus};
    // Casting the module's fields to uint32_t lets its signed wrap-around compare equal to the
    // reference's unsigned sums.
    bool same = static_cast<uint32_t>(v.center.x) == r.x && static_cast<uint32_t>(v.center.y) == r.y &&
                static_cast<uint32_t>(v.base) == r.base && static_cast<uint32_t>(v.step) == r.step &&
                static_cast<uint32_t>(v.count) == r.count && v.done == r.done;
    for (int i = 0; i < kHeldFlags; ++i)
        same = same && held[i] == r.held[i];
    if (same)
        return;
    // The reference values are printed as int32_t so that both lines show the same signed form.
    FuzzFail("view differs %s:\n"
             "  module:    centre (%d, %d) base %d step %d count %d done %d held %d%d%d%d%d%d\n"
             "  reference: centre (%d, %d) base %d step %d count %d done %d held %d%d%d%d%d%d",
             when, v.center.x, v.center.y, v.base, v.step, v.count, v.done, held[0], held[1],
             held[2], held[3], held[4], held[5], static_cast<int32_t>(r.x),
             static_cast<int32_t>(r.y), static_cast<int32_t>(r.base),
             static_cast<int32_t>(r.step), static_cast<int32_t>(r.count), r.done, r.held[0],
             r.held[1], r.held[2], r.held[3], r.held[4], r.held[5]);
}
