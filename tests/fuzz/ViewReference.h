// A short reference of the view state both front ends keep, written from
// their key and button tables rather than from their code: the six held
// flags, centre, base, step, count and done, the per-frame adjustment with
// 32-bit wrap-around, and a comparison with the module's own `view`.
#ifndef CARPET_FUZZ_VIEW_REFERENCE_H
#define CARPET_FUZZ_VIEW_REFERENCE_H

#include <cstdint>

#include "View.h"

enum HeldFlag { kYPlus, kYMinus, kXPlus, kXMinus, kBasePlus, kBaseMinus, kHeldFlags };

struct ReferenceView {
    uint32_t x, y, base, step, count;   // unsigned: sums wrap as the view's do
    bool done;
    bool held[kHeldFlags];
    long pictures;   // pictures the module should have drawn since this was last cleared

    bool AnyHeld() const;
    // A held flag moves its value by step each frame; opposite flags cancel.
    void Adjust();
};

// The values both front ends start from on a w x h screen: centre of the
// screen, base 81, step 1, nothing held, not done.
ReferenceView StartReference(int w, int h, int32_t count);

// Aborts with both states when the module's view differs from the reference;
// `when` says after what.
void ExpectSameView(const view &v, const ReferenceView &r, const char *when);

#endif
