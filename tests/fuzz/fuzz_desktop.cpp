// The desktop view module under arbitrary event sequences interleaved with
// frames: any key symbol with any modifiers, presses and releases in any
// order, window closes and events of every other type. After start-up and
// after each frame the view must agree with the reference below, written
// from the key table, and the frame must have drawn as many pictures, of
// `count` squares each, as the reference says.
//
// Input: surface width and height (0 ... 64), the count the pictures use
// (0 ... 15 in place of the program's 9000, so that one input stays fast;
// the module never changes count), the seed, then operations of one byte
// each followed by their arguments (see Operation below and
// FuzzRunOperations).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Desktop.h"
#include "CarpetModel.h"
#include "FuzzEvents.h"
#include "FuzzInput.h"
#include "FuzzSupport.h"
#include "ViewReference.h"

namespace {

const int kMaxCount = 15;
const int32_t kStartCount = 9000;

// The key table by SDL 1.2 key symbol: a held flag, a change of step, or
// the reset. Every other key does nothing; only presses act once.
struct KeyRule {
    unsigned id;   // key symbol
    int flag;      // -1: none
    int dstep;
    bool reset;
};
const KeyRule kKeys[] = {
    {273, kYPlus, 0, false},      // Up
    {274, kYMinus, 0, false},     // Down
    {276, kXPlus, 0, false},      // Left
    {275, kXMinus, 0, false},     // Right
    {119, kBasePlus, 0, false},   // w
    {115, kBaseMinus, 0, false},  // s
    {113, -1, +1, false},         // q
    {97, -1, -1, false},          // a
    {101, -1, 0, true},           // e
};
const unsigned kKeyCount = sizeof kKeys / sizeof kKeys[0];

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
    if (k->reset) {
        r.base = 81;
        r.x = r.w / 2;
        r.y = r.h / 2;
        r.step = 1;
        ++r.pictures;
    }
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
    r.Frame(queued, Apply);
    const long pictures = fuzz_pictures;
    std::srand(seed);
    desk_Frame(&v);
    ExpectSameView(v, r, "after a frame");
    ExpectPictures(pictures, r.pictures, "a frame");
    if (!carpet_model::GeneratorAdvancedBy(seed, r.pictures * 3 * (1 + 8LL * r.count)))
        FuzzFail("a frame's pictures did not take 3 x (1 + 8 x %u) values each", r.count);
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
    desk_Reset(&v);
    ReferenceView r = StartReference(w, h, count);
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
