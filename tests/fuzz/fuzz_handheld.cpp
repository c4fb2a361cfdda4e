// The handheld view module under arbitrary event sequences interleaved with
// frames: any button index 0 ... 255 of any joystick, pressed and released in
// any order (releases without presses too), quit events and events of every
// other type. The pool's clocks are the input's: the tick count moves on by
// a fixed stride at every reading, so the pool's 100 ms search budget always
// runs out within a bounded number of readings, and jumps forward between
// frames by amounts the input gives, past the 32-bit wrap too. After start-up
// and after each frame the view must agree with the reference below, written
// from the button table, and the frame must have drawn as many pictures as
// the reference says.
//
// Input: surface width and height (0 ... 64), the seed, the first tick count,
// the stride (1 ... 16 ms), the wall clock, then operations of one byte each
// followed by their arguments (see Operation below and FuzzRunOperations).
// Volume up raises the count by 500 and every picture after it costs 4000
// squares more, so an input presses it at most kMaxVolumeUps times (later
// presses are left out): count stays at most 2000.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "Handheld.h"
#include "Rand.h"
#include "FuzzEvents.h"
#include "FuzzInput.h"
#include "FuzzSupport.h"
#include "ViewReference.h"

namespace {

const int kMaxVolumeUps = 3;
const int32_t kStartCount = 500;
const uint32_t kCountStep = 500;

// The button table by index. Held buttons set their flags on press and clear
// them all on release; the others act once, on press. Every other index does
// nothing.
enum Once { kNone, kStepUp, kStepDown, kReset, kVolumeUp, kVolumeDown, kQuitButton };
struct ButtonRule {
    unsigned id;   // button index
    int flags[2];   // -1: none
    Once once;
};
const ButtonRule kButtons[] = {
    {0, {kYPlus, -1}, kNone},        // stick up
    {4, {kYMinus, -1}, kNone},       // stick down
    {2, {kXPlus, -1}, kNone},        // stick left
    {6, {kXMinus, -1}, kNone},       // stick right
    {1, {kYPlus, kXPlus}, kNone},    // up-left
    {7, {kYPlus, kXMinus}, kNone},   // up-right
    {3, {kYMinus, kXPlus}, kNone},   // down-left
    {5, {kYMinus, kXMinus}, kNone},  // down-right
    {12, {kBasePlus, -1}, kNone},    // A
    {14, {kBaseMinus, -1}, kNone},   // X
    {11, {-1, -1}, kStepUp},         // R
    {10, {-1, -1}, kStepDown},       // L
    {15, {-1, -1}, kReset},          // Y
    {16, {-1, -1}, kVolumeUp},
    {17, {-1, -1}, kVolumeDown},
    {13, {-1, -1}, kQuitButton},     // B
};
// Indices 0 ... 17 take in every binding and the unbound 8 and 9.
const unsigned kNearButtons = 18;
const unsigned kVolumeUpButton = 16;

// What one event does to the reference.
void Apply(ReferenceView &r, const SDL_Event &e)
{
    if (e.type == SDL_QUIT)
        r.done = true;
    if (e.type != SDL_JOYBUTTONDOWN && e.type != SDL_JOYBUTTONUP)
        return;
    const ButtonRule *b = FindRule(kButtons, e.jbutton.button);
    if (b == nullptr)
        return;
    const bool press = e.type == SDL_JOYBUTTONDOWN;
    for (int f : b->flags)
        if (f >= 0)
            r.held[f] = press;
    if (!press)
        return;
    switch (b->once) {
    case kNone:
        break;
    case kStepUp:
        r.step += 1;
        break;
    case kStepDown:
        r.step -= 1;
        break;
    case kReset:
        r.x = r.w / 2;
        r.y = r.h / 2;
        r.count = kStartCount;
        ++r.pictures;
        r.base = 81;
        r.step = 1;
        break;
    case kVolumeUp:
        r.count += kCountStep;
        ++r.pictures;
        break;
    case kVolumeDown:
        if (r.count != 0)
            r.count -= kCountStep;
        ++r.pictures;
        break;
    case kQuitButton:
        r.done = true;
        break;
    }
}

// The pool's clocks: ticks move on by `stride` at every reading.
Uint32 ticks_now, ticks_stride;
time_t wall_now;
Uint32 FuzzTicks()
{
    Uint32 t = ticks_now;
    ticks_now += ticks_stride;
    return t;
}
time_t FuzzWall(time_t *out)
{
    if (out)
        *out = wall_now;
    return wall_now;
}

// The pool as the program starts it: empty, the first refill due at once.
void EmptyPool()
{
    std::memset(rand_list, 0, sizeof rand_list);
    rand_pos = 0;
    rand_regulator = rand_interval = gfl_start = 0;
}

// Ticks to move on before a frame: a few ms, or a multiple of 2^26 ms (about
// 18.6 hours), which reaches the 32-bit wrap in a few frames.
Uint32 Jump(uint8_t b)
{
    return b < 192 ? b : static_cast<Uint32>(b - 191) << 26;
}

SDL_Event Button(Uint8 type, Uint8 button, FuzzInput &in)
{
    SDL_Event e = FuzzEvent(type);
    e.jbutton.which = in.U8();
    e.jbutton.state = in.U8();
    e.jbutton.button = button;
    return e;
}

// Operations that make an event; the codes from kFirstFrameCode on run a
// frame, after moving the ticks on (one byte, see Jump).
enum Operation {
    kPressAny,      // button (8 bits), joystick, state
    kReleaseAny,
    kPressNear,     // button modulo 18, joystick, state
    kReleaseNear,
    kQuit,
    kRawEvent,      // type (modulo SDL_NUMEVENTS) and the rest of the event
};

// False for a volume-up press beyond the input's kMaxVolumeUps.
bool MakeEvent(unsigned code, SDL_Event &e, FuzzInput &in, int &volume_ups)
{
    switch (code) {
    case kPressAny: e = Button(SDL_JOYBUTTONDOWN, in.U8(), in); break;
    case kReleaseAny: e = Button(SDL_JOYBUTTONUP, in.U8(), in); break;
    case kPressNear: e = Button(SDL_JOYBUTTONDOWN, in.U8() % kNearButtons, in); break;
    case kReleaseNear: e = Button(SDL_JOYBUTTONUP, in.U8() % kNearButtons, in); break;
    case kQuit: e = FuzzEvent(SDL_QUIT); break;
    default: e = FuzzRawEvent(in); break;
    }
    return !(e.type == SDL_JOYBUTTONDOWN && e.jbutton.button == kVolumeUpButton &&
             ++volume_ups > kMaxVolumeUps);
}

// One frame, the module's against the reference's; pictures are counted as
// they are presented.
void Frame(view &v, ReferenceView &r, const std::vector<SDL_Event> &queued)
{
    r.Frame(queued, Apply);
    const long pictures = fuzz_pictures;
    const bool done = hh_Frame(&v);
    ExpectSameView(v, r, "after a frame");
    if (done != r.done)
        FuzzFail("hh_Frame returned %d, want %d", done, r.done);
    ExpectPictures(pictures, r.pictures, "a frame");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzStartSdl();
    FuzzDrainEvents();
    rnd_ticks = FuzzTicks;
    rnd_time = FuzzWall;
    FuzzInput in(data, size);
    const int w = in.U8() % 65, h = in.U8() % 65;
    const unsigned seed = in.U32();
    ticks_now = in.U32();
    ticks_stride = 1 + in.U8() % 16;
    wall_now = static_cast<time_t>(in.U32());
    EmptyPool();

    SDL_Surface *surface = FuzzSurface(w, h, 0);
    screen = surface;
    view v;
    const long pictures = fuzz_pictures;
    hh_Start(&v);
    ReferenceView r = StartReference(w, h, kStartCount);
    ExpectSameView(v, r, "after start-up");
    ExpectPictures(pictures, 1, "start-up");
    // Start-up draws from the generator's default state; the input's seed
    // varies the frames after it.
    std::srand(seed);

    int volume_ups = 0;
    FuzzRunOperations(
        in, [&](unsigned code, SDL_Event &e) { return MakeEvent(code, e, in, volume_ups); },
        [&](const std::vector<SDL_Event> &queued) {
            ticks_now += Jump(in.U8());
            Frame(v, r, queued);
        });

    screen = NULL;
    SDL_FreeSurface(surface);
    return 0;
}
