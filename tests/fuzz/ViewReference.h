// A short reference of the view state both front ends keep, written from
// their key and button tables rather than from their code: the six held
// flags, centre, base, step, count and done, the per-frame adjustment with
// 32-bit wrap-around, and a comparison with the module's own `view`.
#ifndef CARPET_FUZZ_VIEW_REFERENCE_H
#define CARPET_FUZZ_VIEW_REFERENCE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "SDL.h"
#include "View.h"

enum HeldFlag { kYPlus, kYMinus, kXPlus, kXMinus, kBasePlus, kBaseMinus, kHeldFlags };

struct ReferenceView {
    int w, h;   // the screen's size
    uint32_t x, y, base, step, count;   // unsigned: sums wrap as the view's do
    bool done;
    bool held[kHeldFlags];
    long pictures;   // pictures the module should have drawn in this frame

    bool AnyHeld() const;
    // A held flag moves its value by step each frame; opposite flags cancel.
    void Adjust();
    // One frame: the events queued since the last one, in order, through
    // `apply` (the front end's table); a redraw when a flag is held; the
    // adjustment.
    void Frame(const std::vector<SDL_Event> &queued, void (*apply)(ReferenceView &, const SDL_Event &));
};

// The values both front ends start from on a w x h screen: centre of the
// screen, base 81, step 1, nothing held, not done.
ReferenceView StartReference(int w, int h, int32_t count);

// The entry of a binding table (records with an `id`) for one key symbol or
// button index, or null.
template <class Rule, size_t N>
const Rule *FindRule(const Rule (&table)[N], unsigned id)
{
    for (const Rule &r : table)
        if (r.id == id)
            return &r;
    return nullptr;
}

// Aborts with both states when the module's view differs from the reference;
// `when` says after what.
void ExpectSameView(const view &v, const ReferenceView &r, const char *when);

#endif
