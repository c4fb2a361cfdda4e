// The desktop view module under arbitrary event sequences interleaved with
// frames: any key symbol with any modifiers, presses and releases in any
// order, window closes and events of every other type. After start-up and
// after each frame the view must agree with the reference below, written
// from the key table, and the frame must have drawn as many pictures, of
// `count` squares each, as the reference says.
//
// The d key switches to explore and back. Explore's view is not modelled
// here (its arithmetic has tests of its own): while exploring the reference
// keeps the standard view still, as the module must, counts explore's
// pictures, which take no values from the generator, and on the frame that
// leaves explore takes the centre, base and step the module has then (when
// it leaves once, the step either kept or back to 1 where explore's view
// did not fit).
//
// Input: surface width and height (0 ... 64), the count the pictures use
// (0 ... 15 in place of the program's 9000, so that one input stays fast;
// the module never changes count), the seed, then operations of one byte
// each followed by their arguments (see Operation below and
// FuzzRunOperations).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "DeskExplore.h"
#include "Desktop.h"
#include "CarpetModel.h"
#include "FuzzEvents.h"
#include "FuzzInput.h"
#include "FuzzSupport.h"
#include "ViewReference.h"

namespace {

const int kMaxCount = 15;
const int32_t kStartCount = 9000;

// The key table by SDL 1.2 key symbol: a held flag, a change of step, the
// reset or explore's switch. Every other key does nothing; only presses act
// once.
struct KeyRule {
    unsigned id;   // key symbol
    int flag;      // -1: none
    int dstep;
    bool reset;
    bool explore;
};
const KeyRule kKeys[] = {
    {273, kYPlus, 0, false, false},      // Up
    {274, kYMinus, 0, false, false},     // Down
    {276, kXPlus, 0, false, false},      // Left
    {275, kXMinus, 0, false, false},     // Right
    {119, kBasePlus, 0, false, false},   // w
    {115, kBaseMinus, 0, false, false},  // s
    {113, -1, +1, false, false},         // q
    {97, -1, -1, false, false},          // a
    {101, -1, 0, true, false},           // e
    {100, -1, 0, false, true},           // d
};
const unsigned kKeyCount = sizeof kKeys / sizeof kKeys[0];

// Explore in the reference: on or off, the frame left it (the standard view
// is then the module's), the step had explore's view not fitted, and the
// pictures this frame that were explore's.
struct ExploreReference {
    bool on;
    int left;  // times this frame
    uint32_t unfitStep;
    long pictures;
};
ExploreReference g_explore;

// What one event does to the reference.
void Apply(ReferenceView &r, const SDL_Event &e)
{
    if (e.type == SDL_QUIT)
        r.done = true;
    if (e.type != SDL_KEYDOWN && e.type != SDL_KEYUP)
        return;
    const KeyRule *k = FindRule(kKeys, e.key.keysym.sym);
    if (k == nullptr)
        return;
    const bool press = e.type == SDL_KEYDOWN;
    if (k->flag >= 0)
        r.held[k->flag] = press;
    if (!press)
        return;
    r.step += k->dstep;
    g_explore.unfitStep += k->dstep;
    if (k->reset) {
        r.base = 81;
        r.x = r.w / 2;
        r.y = r.h / 2;
        r.step = 1;
        g_explore.unfitStep = 1;
        ++r.pictures;
        if (g_explore.on)
            ++g_explore.pictures;
    }
    // A screen without pixels has no explore view: d does nothing there.
    if (k->explore && r.w > 0 && r.h > 0) {
        if (g_explore.on) {
            ++g_explore.left;
            g_explore.unfitStep = 1;
        }
        g_explore.on = !g_explore.on;
        ++r.pictures;
        if (g_explore.on)
            ++g_explore.pictures;
    }
}

// One frame of the reference: the events, the redraw while a flag is held
// and, unless exploring, the adjustment of the standard view.
void ReferenceFrame(ReferenceView &r, const std::vector<SDL_Event> &queued)
{
    r.pictures = 0;
    g_explore.left = 0;
    g_explore.pictures = 0;
    for (const SDL_Event &e : queued)
        Apply(r, e);
    if (r.AnyHeld()) {
        ++r.pictures;
        if (g_explore.on)
            ++g_explore.pictures;
    }
    if (!g_explore.on)
        r.Adjust();
}

SDL_Event Key(Uint8 type, unsigned sym, FuzzInput &in)
{
    SDL_Event e = FuzzEvent(type);
    e.key.which = in.U8();
    e.key.state = in.U8();
    e.key.keysym.scancode = in.U8();
    e.key.keysym.sym = static_cast<SDLKey>(sym);
    e.key.keysym.mod = static_cast<SDLMod>(in.U16());
    e.key.keysym.unicode = in.U16();
    return e;
}

// Operations that make an event; the codes from kFirstFrameCode on run a
// frame (no arguments).
enum Operation {
    kPressAny,      // symbol (16 bits, taken modulo 512), then the key fields
    kReleaseAny,
    kPressBound,    // index into the key table (8 bits), then the key fields
    kReleaseBound,
    kQuit,
    kRawEvent,      // type (modulo SDL_NUMEVENTS) and the rest of the event
};

bool MakeEvent(unsigned code, SDL_Event &e, FuzzInput &in)
{
    switch (code) {
    case kPressAny: e = Key(SDL_KEYDOWN, in.U16() % kKeySymbols, in); break;
    case kReleaseAny: e = Key(SDL_KEYUP, in.U16() % kKeySymbols, in); break;
    case kPressBound: e = Key(SDL_KEYDOWN, kKeys[in.U8() % kKeyCount].id, in); break;
    case kReleaseBound: e = Key(SDL_KEYUP, kKeys[in.U8() % kKeyCount].id, in); break;
    case kQuit: e = FuzzEvent(SDL_QUIT); break;
    default: e = FuzzRawEvent(in); break;
    }
    return true;
}

// One frame, the module's against the reference's; pictures are counted as
// they are presented, and each must take its share of the generator.
void Frame(view &v, ReferenceView &r, const std::vector<SDL_Event> &queued, unsigned seed)
{
    ReferenceFrame(r, queued);
    const long pictures = fuzz_pictures;
    std::srand(seed);
    desk_Frame(&v);
    if (g_explore.left) {
        // Where explore's view lands in the standard one is explore's own
        // arithmetic; the step is kept unless that view did not fit.
        if (g_explore.left == 1 && static_cast<uint32_t>(v.step) != r.step &&
            static_cast<uint32_t>(v.step) != g_explore.unfitStep)
            FuzzFail("leaving explore made step %d, want %d or %d", v.step, static_cast<int32_t>(r.step),
                     static_cast<int32_t>(g_explore.unfitStep));
        r.x = static_cast<uint32_t>(v.center.x);
        r.y = static_cast<uint32_t>(v.center.y);
        r.base = static_cast<uint32_t>(v.base);
        r.step = static_cast<uint32_t>(v.step);
    }
    ExpectSameView(v, r, "after a frame");
    ExpectPictures(pictures, r.pictures, "a frame");
    const long drawn = r.pictures - g_explore.pictures;
    if (!carpet_model::GeneratorAdvancedBy(seed, drawn * 3 * (1 + 8LL * r.count)))
        FuzzFail("a frame's %ld standard pictures did not take 3 x (1 + 8 x %u) values each, "
                 "or its %ld explore pictures took some", drawn, r.count, g_explore.pictures);
}

// Start-up on the surface of the first input: its 9000-square picture is
// too slow to draw for every input.
void CheckStart()
{
    static bool checked = false;
    if (checked)
        return;
    checked = true;
    view v;
    const long pictures = fuzz_pictures;
    desk_Start(&v);
    ExpectSameView(v, StartReference(screen->w, screen->h, kStartCount), "after start-up");
    ExpectPictures(pictures, 1, "start-up");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzStartSdl();
    FuzzDrainEvents();
    FuzzInput in(data, size);
    const int w = in.U8() % 65, h = in.U8() % 65;
    const int32_t count = in.U8() % (kMaxCount + 1);
    const unsigned seed = in.U32();

    SDL_Surface *surface = FuzzSurface(w, h, 2);
    screen = surface;
    CheckStart();
    // The start state with a small count: count, done and the held flags as
    // start-up leaves them, and what only start-up and reset set, from reset.
    view v;
    v.count = count;
    v.done = false;
    v.yPlus = v.yMinus = v.xPlus = v.xMinus = v.basePlus = v.baseMinus = false;
    v.center = NP(-1, -1);
    v.base = v.step = -1;
    const long pictures = fuzz_pictures;
    desk_ModeReset();
    desk_Reset(&v);
    ReferenceView r = StartReference(w, h, count);
    g_explore = ExploreReference();
    ExpectSameView(v, r, "after a reset from start");
    ExpectPictures(pictures, 1, "a reset");

    unsigned frame_seed = seed;
    FuzzRunOperations(
        in, [&](unsigned code, SDL_Event &e) { return MakeEvent(code, e, in); },
        [&](const std::vector<SDL_Event> &queued) { Frame(v, r, queued, frame_seed++); });

    screen = NULL;
    SDL_FreeSurface(surface);
    return 0;
}
