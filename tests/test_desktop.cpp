// The desktop viewer's key bindings and frame step, driven with real SDL
// events on the dummy video driver.
//
// Pictures are observed two ways. A recording present step counts them. And
// the pixels: a picture is compared with one the renderer draws from the
// expected state and generator position (every picture of `count` squares
// takes exactly 3 * (1 + 8 * count) draws of rand(), and nothing on the
// desktop reseeds after start-up).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "SDL.h"
#include "DeskExplore.h"
#include "ExploreDraw.h"
#include "ExploreText.h"
#include "Desktop.h"
#include "DeskStandard.h"
#include "Pointer.h"
#include "present_recorder.h"
#include "signal_guard.h"

bool operator==(const view &a, const view &b)
{
    return a.center.x == b.center.x && a.center.y == b.center.y && a.base == b.base &&
           a.step == b.step && a.count == b.count && a.done == b.done && a.yPlus == b.yPlus &&
           a.yMinus == b.yMinus && a.xPlus == b.xPlus && a.xMinus == b.xMinus &&
           a.basePlus == b.basePlus && a.baseMinus == b.baseMinus;
}

void PrintTo(const view &v, std::ostream *os)
{
    *os << "{center (" << v.center.x << ", " << v.center.y << "), base " << v.base << ", step "
        << v.step << ", count " << v.count << ", done " << v.done << ", held "
        << v.yPlus << v.yMinus << v.xPlus << v.xMinus << v.basePlus << v.baseMinus << "}";
}

namespace {

// Whether the view shown is explore's.
bool Exploring() { return desk_Mode() == &desk_exploreMode; }

const unsigned kSeed = 20240611u;

void PushEvent(SDL_Event e)
{
    ASSERT_EQ(SDL_PushEvent(&e), 0) << SDL_GetError();
}

void PushKey(Uint8 type, SDLKey sym, int mod = KMOD_NONE)
{
    SDL_Event e = {};
    e.type = type;
    e.key.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = static_cast<SDLMod>(mod);
    PushEvent(e);
}

void Down(SDLKey sym, int mod = KMOD_NONE) { PushKey(SDL_KEYDOWN, sym, mod); }
void Up(SDLKey sym, int mod = KMOD_NONE) { PushKey(SDL_KEYUP, sym, mod); }

int QueuedEvents()
{
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_ALLEVENTS);
}

// Every key binding. A held key sets `flag` on press and clears it on
// release, and each frame it is held moves the view by (dx, dy, dbase)
// times step. The other keys act once per press: dstep, or a reset.
struct Binding {
    const char *name;
    SDLKey key;
    bool view::*flag;
    Sint32 dx, dy, dbase;
    Sint32 dstep;
    bool reset;
};

const Binding kBindings[] = {
    {"Up", SDLK_UP, &view::yPlus, 0, +1, 0, 0, false},
    {"Down", SDLK_DOWN, &view::yMinus, 0, -1, 0, 0, false},
    {"Left", SDLK_LEFT, &view::xPlus, +1, 0, 0, 0, false},
    {"Right", SDLK_RIGHT, &view::xMinus, -1, 0, 0, 0, false},
    {"w", SDLK_w, &view::basePlus, 0, 0, +1, 0, false},
    {"s", SDLK_s, &view::baseMinus, 0, 0, -1, 0, false},
    {"q", SDLK_q, nullptr, 0, 0, 0, +1, false},
    {"a", SDLK_a, nullptr, 0, 0, 0, -1, false},
    {"e", SDLK_e, nullptr, 0, 0, 0, 0, true},
};

const int kModifiers[] = {
    KMOD_NONE,
    KMOD_SHIFT,
    KMOD_CTRL | KMOD_ALT,
    KMOD_CAPS | KMOD_NUM | KMOD_META,
};

class DesktopView : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifdef _WIN32
        if (getenv("SDL_VIDEODRIVER") == nullptr)
            _putenv("SDL_VIDEODRIVER=dummy");
#else
        setenv("SDL_VIDEODRIVER", "dummy", 0);
#endif
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        screen = SDL_SetVideoMode(640, 480, 32, SDL_DOUBLEBUF);
        ASSERT_NE(screen, nullptr) << SDL_GetError();
        // Whatever SDL queued while opening the mode is not under test.
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        Restart();
    }

    void TearDown() override
    {
        desk_setVideoMode = SDL_SetVideoMode;
        SDL_Quit();
        screen = nullptr;
    }

    // Start values and the first picture, from a generator that was not in
    // its default state: start-up puts it there.
    void Restart()
    {
        srand(kSeed);
        desk_Start(&v);
    }

    // The state desk_Start is meant to produce: the centre of the 640x480
    // window, side 243, step 1, 9000 squares expanded, nothing held.
    static view StartState()
    {
        view s = {};
        s.center = NP(320, 240);
        s.base = 81;
        s.step = 1;
        s.count = 9000;
        return s;
    }

    // Seeds the generator and starts counting pictures from here.
    void Begin(unsigned seed = kSeed)
    {
        srand(seed);
        pictures_.Reset();
    }

    // Pictures presented since Begin().
    int Pictures() const { return pictures_.Count(); }

    static std::vector<Uint32> Pixels()
    {
        std::vector<Uint32> out;
        SDL_LockSurface(screen);
        for (int y = 0; y < screen->h; ++y) {
            const Uint32 *row = reinterpret_cast<const Uint32 *>(
                static_cast<const Uint8 *>(screen->pixels) + y * screen->pitch);
            out.insert(out.end(), row, row + screen->w);
        }
        SDL_UnlockSurface(screen);
        return out;
    }

    // The picture the renderer draws for these values after `skip` pictures
    // of `count` squares from `seed`. Overwrites the screen.
    static std::vector<Uint32> Reference(point center, Sint32 base, int count, unsigned seed,
                                         int skip = 0)
    {
        srand(seed);
        for (long i = 0; i < skip * 3L * (1 + 8L * count); ++i)
            rand();
        DrawSierpinskiCarpet(center, 3 * base, count);
        return Pixels();
    }

    PresentRecorder pictures_;
    view v;
};

TEST_F(DesktopView, StartsCentredWithNothingHeldAndStaysStill)
{
    EXPECT_EQ(v, StartState());
    // From the generator's default state (seed 1), whatever it held before.
    std::vector<Uint32> first = Pixels();
    EXPECT_EQ(first, Reference(StartState().center, 81, 9000, 1));

    // Reference() drew over the screen; a still frame must not draw again.
    SDL_Surface *s = screen;
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 1, 2, 3));
    std::vector<Uint32> filled = Pixels();
    Begin();
    for (int i = 0; i < 3; ++i)
        desk_Frame(&v);
    EXPECT_EQ(Pictures(), 0);
    EXPECT_EQ(v, StartState());
    EXPECT_EQ(Pixels(), filled);
}

TEST_F(DesktopView, EveryKeyActsOnPressAndReleaseWhateverTheModifiers)
{
    for (const Binding &k : kBindings) {
        for (int mod : kModifiers) {
            SCOPED_TRACE(::testing::Message() << k.name << " with modifiers 0x" << std::hex << mod);
            Restart();
            v.center = NP(-17, 1000);
            v.base = 5;
            v.step = 7;
            view want = v;

            Down(k.key, mod);
            Begin();
            desk_Frame(&v);
            int pictures = 0;
            if (k.flag != nullptr) {
                // Held: set, drawn as it stood, then moved by one step.
                want.*k.flag = true;
                want.center.x += k.dx * want.step;
                want.center.y += k.dy * want.step;
                want.base += k.dbase * want.step;
                pictures = 1;
            } else if (k.reset) {
                // Start values, drawn at once; nothing held, so no redraw.
                want.center = NP(320, 240);
                want.base = 81;
                want.step = 1;
                pictures = 1;
            } else {
                want.step += k.dstep;
            }
            EXPECT_EQ(v, want);
            EXPECT_EQ(Pictures(), pictures);

            // Release clears a held flag and does nothing else.
            Up(k.key, mod);
            Begin();
            desk_Frame(&v);
            if (k.flag != nullptr)
                want.*k.flag = false;
            EXPECT_EQ(v, want);
            EXPECT_EQ(Pictures(), 0);
        }
    }
}

TEST_F(DesktopView, OtherKeysAndEventTypesAreIgnored)
{
    auto key = [](Uint8 type, SDLKey sym) {
        SDL_Event e = {};
        e.type = type;
        e.key.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = sym;
        return e;
    };
    auto of_type = [](Uint8 type) {
        SDL_Event e = {};
        e.type = type;
        return e;
    };
    struct Case {
        const char *name;
        SDL_Event event;
    };
    const Case cases[] = {
        {"x down", key(SDL_KEYDOWN, SDLK_x)},
        {"z down", key(SDL_KEYDOWN, SDLK_z)},
        {"d up", key(SDL_KEYUP, SDLK_d)},
        {"space down", key(SDL_KEYDOWN, SDLK_SPACE)},
        {"keypad 8 down", key(SDL_KEYDOWN, SDLK_KP8)},
        {"unknown key down", key(SDL_KEYDOWN, SDLK_UNKNOWN)},
        {"q up", key(SDL_KEYUP, SDLK_q)},
        {"a up", key(SDL_KEYUP, SDLK_a)},
        {"e up", key(SDL_KEYUP, SDLK_e)},
        {"mouse button", of_type(SDL_MOUSEBUTTONDOWN)},
        {"mouse motion", of_type(SDL_MOUSEMOTION)},
        {"focus change", of_type(SDL_ACTIVEEVENT)},
        {"expose", of_type(SDL_VIDEOEXPOSE)},
        {"resize", of_type(SDL_VIDEORESIZE)},
        {"joystick button", of_type(SDL_JOYBUTTONDOWN)},
        {"user event", of_type(SDL_USEREVENT)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        v.center = NP(3, 4);
        v.base = 9;
        v.step = 2;
        const view before = v;
        PushEvent(c.event);
        Begin();
        desk_Frame(&v);
        EXPECT_EQ(v, before);
        EXPECT_EQ(Pictures(), 0);
    }
}

TEST_F(DesktopView, HeldInputsAdjustEveryFrameByStep)
{
    struct Case {
        const char *name;
        std::vector<SDLKey> stepKeys;   // pressed and released before holding
        std::vector<SDLKey> held;
        int frames;
        Sint32 dx, dy, dbase;
    };
    const Case cases[] = {
        {"Right", {}, {SDLK_RIGHT}, 3, -3, 0, 0},
        {"Up and Down cancel", {}, {SDLK_UP, SDLK_DOWN}, 3, 0, 0, 0},
        {"all six cancel", {}, {SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT, SDLK_w, SDLK_s}, 2, 0, 0, 0},
        {"step 3 after q q", {SDLK_q, SDLK_q}, {SDLK_RIGHT}, 2, -6, 0, 0},
        {"step 2: Left and w", {SDLK_q}, {SDLK_LEFT, SDLK_w}, 2, +4, 0, +4},
        {"step 0 redraws but nothing moves", {SDLK_a}, {SDLK_LEFT, SDLK_DOWN, SDLK_w}, 3, 0, 0, 0},
        {"step -1 reverses", {SDLK_a, SDLK_a}, {SDLK_UP, SDLK_LEFT, SDLK_w}, 2, -2, -2, -2},
        {"step -2 reverses Right and s", {SDLK_a, SDLK_a, SDLK_a}, {SDLK_RIGHT, SDLK_s}, 2, +4, 0, +4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        const view start = v;
        for (SDLKey k : c.stepKeys) {
            Down(k);
            Up(k);
        }
        for (SDLKey k : c.held)
            Down(k);
        Begin();
        for (int i = 0; i < c.frames; ++i)
            desk_Frame(&v);
        EXPECT_EQ(Pictures(), c.frames);
        EXPECT_EQ(v.center.x, start.center.x + c.dx);
        EXPECT_EQ(v.center.y, start.center.y + c.dy);
        EXPECT_EQ(v.base, start.base + c.dbase);
        EXPECT_EQ(v.step, start.step + static_cast<Sint32>(std::count(c.stepKeys.begin(), c.stepKeys.end(), SDLK_q)) -
                              static_cast<Sint32>(std::count(c.stepKeys.begin(), c.stepKeys.end(), SDLK_a)));
        EXPECT_TRUE(ViewHeld(&v));
    }
}

TEST_F(DesktopView, RedrawShowsTheStateBeforeThisFramesAdjustment)
{
    Down(SDLK_RIGHT);
    Down(SDLK_w);
    desk_Frame(&v);
    ASSERT_EQ(v.center.x, 319);
    ASSERT_EQ(v.base, 82);

    const unsigned seed = kSeed + 1;
    Begin(seed);
    desk_Frame(&v);
    std::vector<Uint32> shown = Pixels();
    EXPECT_EQ(v.center.x, 318);
    EXPECT_EQ(v.base, 83);
    EXPECT_TRUE(shown == Reference(NP(319, 240), 82, v.count, seed))
        << "the frame's picture is not the one of the state before its adjustment";
    EXPECT_FALSE(shown == Reference(NP(318, 240), 83, v.count, seed))
        << "the frame's picture shows the adjusted state";

    // Released: the screen keeps that picture, one adjustment behind. Put
    // it back first, since the references above drew over it.
    Reference(NP(319, 240), 82, v.count, seed);
    Up(SDLK_RIGHT);
    Up(SDLK_w);
    Begin(seed);
    desk_Frame(&v);
    EXPECT_EQ(Pictures(), 0);
    EXPECT_EQ(v.center.x, 318);
    EXPECT_EQ(v.base, 83);
    EXPECT_TRUE(Pixels() == shown);
}

TEST_F(DesktopView, PressAndReleaseWithinOneDrainLeaveNoTrace)
{
    for (const Binding &k : kBindings) {
        if (k.flag == nullptr)
            continue;
        SCOPED_TRACE(k.name);
        Restart();
        const view before = v;
        const std::vector<Uint32> picture = Pixels();
        Down(k.key);
        Up(k.key);
        Begin();
        desk_Frame(&v);
        EXPECT_EQ(v, before);
        EXPECT_EQ(Pictures(), 0);
        EXPECT_TRUE(Pixels() == picture);
    }
}

// A close of the window, and a termination signal the handler recorded, end
// the loop the same way: after the frame completes.
TEST_F(DesktopView, QuitEndsTheLoopAfterTheFrameCompletes)
{
    for (const int way : kQuitWays) {
        SCOPED_TRACE(QuitWayName(way));
        const auto quit = [way] {
            if (way == 0) {
                SDL_Event e = {};
                e.type = SDL_QUIT;
                PushEvent(e);
            } else {
                ASSERT_TRUE(SignalGuard::Deliver(way));
            }
        };
        {
            // A quit on its own: done, nothing drawn or moved.
            SignalGuard guard;
            Restart();
            quit();
            Begin();
            desk_Frame(&v);
            view want = StartState();
            want.done = true;
            EXPECT_EQ(v, want);
            EXPECT_EQ(Pictures(), 0);
        }
        {
            // Events queued behind the quit are still handled, and the frame
            // still redraws and adjusts with them.
            SignalGuard guard;
            Restart();
            quit();
            Down(SDLK_RIGHT);
            Down(SDLK_q);
            Begin();
            desk_Frame(&v);
            EXPECT_EQ(QueuedEvents(), 0);
            view want = StartState();
            want.done = true;
            want.xMinus = true;
            want.step = 2;
            want.center.x -= 2;
            EXPECT_EQ(v, want);
            EXPECT_EQ(Pictures(), 1);
        }
    }
}

TEST_F(DesktopView, ResetDrawsAtOnceAndKeepsHeldInputsAndCount)
{
    // Nothing held: one picture, the same as the start picture's layout,
    // drawn from the generator as it stands.
    v.center = NP(-500, 77);
    v.base = 3;
    v.step = -4;
    Down(SDLK_e);
    Begin(kSeed + 2);
    desk_Frame(&v);
    EXPECT_EQ(v, StartState());
    EXPECT_EQ(Pictures(), 1);
    std::vector<Uint32> shown = Pixels();
    EXPECT_TRUE(shown == Reference(StartState().center, 81, v.count, kSeed + 2));

    // Held Left and s at step 3, and a count the reset must leave alone.
    Restart();
    v.count = 500;
    Down(SDLK_q);
    Down(SDLK_q);
    Down(SDLK_LEFT);
    Down(SDLK_s);
    desk_Frame(&v);
    desk_Frame(&v);
    ASSERT_EQ(v.center.x, 326);
    ASSERT_EQ(v.base, 75);

    Down(SDLK_e);
    Begin(kSeed + 3);
    desk_Frame(&v);
    shown = Pixels();
    // The reset's own picture, then the frame's redraw of the same values.
    EXPECT_EQ(Pictures(), 2);
    view want = StartState();
    want.count = 500;
    want.xPlus = true;
    want.baseMinus = true;
    want.center.x += 1;
    want.base -= 1;
    EXPECT_EQ(v, want);
    EXPECT_TRUE(shown == Reference(StartState().center, 81, 500, kSeed + 3, 1))
        << "the frame's redraw is not of the reset values";
}

TEST_F(DesktopView, BaseDownToZeroAndBelowGivesABlackPicture)
{
    // Step 81 and s held: the first frame draws base 81, the second base 0,
    // the third base -81.
    for (int i = 0; i < 80; ++i)
        Down(SDLK_q);
    Down(SDLK_s);
    const Uint32 black = SDL_MapRGB(screen->format, 0, 0, 0);
    auto black_pixels = [&] {
        std::vector<Uint32> p = Pixels();
        return std::count(p.begin(), p.end(), black);
    };
    const long all = 640L * 480;

    desk_Frame(&v);
    ASSERT_EQ(v.step, 81);
    ASSERT_EQ(v.base, 0);
    EXPECT_LT(black_pixels(), all);

    Begin();
    desk_Frame(&v);
    EXPECT_EQ(Pictures(), 1);
    EXPECT_EQ(black_pixels(), all);
    EXPECT_EQ(v.base, -81);

    desk_Frame(&v);
    EXPECT_EQ(black_pixels(), all);
    EXPECT_EQ(v.base, -162);
}

// A video-mode call that draws from rand() on its way, as Mesa does under
// sdl12-compat; or one that refuses.
SDL_Surface *SDLCALL RandDrawingVideoMode(int w, int h, int bpp, Uint32 flags)
{
    for (int i = 0; i < 5; ++i)
        rand();
    return SDL_SetVideoMode(w, h, bpp, flags);
}

SDL_Surface *SDLCALL RefusedVideoMode(int, int, int, Uint32)
{
    SDL_SetError("refused by the test");
    return nullptr;
}

TEST_F(DesktopView, StartUpOpensTheWindowAndDrawsTheFirstPictureInTheSameColours)
{
    const std::vector<Uint32> want = Reference(StartState().center, 81, 9000, 1);

    desk_setVideoMode = RandDrawingVideoMode;
    Begin();
    desk_StartUp(&v);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->w, 640);
    EXPECT_EQ(screen->h, 480);
    EXPECT_EQ(screen->format->BitsPerPixel, 32);
    char *title = nullptr;
    SDL_WM_GetCaption(&title, nullptr);
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title, DESK_TITLE);
    EXPECT_EQ(v, StartState());
    EXPECT_EQ(Pictures(), 1);
    EXPECT_TRUE(Pixels() == want) << "the video mode's draws from rand() changed the first picture";
}

TEST_F(DesktopView, StartUpEndsWithStatus2WhenTheModeIsRefused)
{
    desk_setVideoMode = RefusedVideoMode;
    EXPECT_EXIT(desk_StartUp(&v), ::testing::ExitedWithCode(2),
                "Couldn't set 640x480x32 video mode: refused by the test\n");
}

// ---- explore (d) ----------------------------------------------------------

std::string Title()
{
    char *title = nullptr;
    SDL_WM_GetCaption(&title, nullptr);
    return title != nullptr ? title : "";
}

std::string ExploreText(const explore &e)
{
    char out[EXPLORE_TEXT_MAX];
    EXPECT_TRUE(ExploreFormat(&e, out, sizeof out));
    return out;
}

// The explore view of a standard one on the window.
explore ExploreOf(point center, Sint32 base)
{
    explore e;
    EXPECT_TRUE(ExploreFromView(&e, center, base, 640, 480));
    return e;
}

// d: on and off, each drawn at once with the title saying the mode; the
// view is kept both ways, and explore's picture takes nothing from the
// generator, so the standard picture after it has the colours it would
// have had without it.
TEST_F(DesktopView, ExploreKeepsTheViewAndTheStandardColoursGoOn)
{
    v.center = NP(100, -37);
    v.base = 40;
    const view before = v;
    Down(SDLK_d);
    Up(SDLK_d);
    Begin();
    desk_Frame(&v);
    ASSERT_TRUE(Exploring());
    EXPECT_EQ(Pictures(), 1);
    EXPECT_EQ(Title(), DESK_EXPLORE_TITLE);
    EXPECT_EQ(v, before);
    EXPECT_EQ(ExploreText(*desk_ExploreView()), ExploreText(ExploreOf(before.center, before.base)));
    const std::vector<Uint32> explored = Pixels();
    explore e = ExploreOf(before.center, before.base);
    explore_target target = ExploreSurfaceTarget(screen);
    ExploreDraw(&e, &target, v.count, nullptr);
    EXPECT_TRUE(Pixels() == explored) << "the picture is not explore's of the same view";

    pictures_.Reset();
    Down(SDLK_d);
    desk_Frame(&v);
    EXPECT_FALSE(Exploring());
    EXPECT_EQ(Pictures(), 1);
    EXPECT_EQ(Title(), DESK_TITLE);
    EXPECT_EQ(v, before);
    EXPECT_TRUE(Pixels() == Reference(before.center, before.base, v.count, kSeed))
        << "explore took values from the generator";
}

// While exploring, held keys, q and a act on the explore view, redrawn each
// frame as the standard view is; the standard view stays where it was until
// d brings it the place explore reached.
TEST_F(DesktopView, HeldKeysMoveTheExploreViewAndLeavingTakesThePlaceAlong)
{
    Down(SDLK_d);
    Down(SDLK_q);  // step 2
    Down(SDLK_LEFT);
    desk_Frame(&v);
    Begin();
    desk_Frame(&v);
    desk_Frame(&v);
    EXPECT_EQ(Pictures(), 2);
    EXPECT_EQ(v.center.x, 320) << "the standard view moved while exploring";
    Up(SDLK_LEFT);
    Down(SDLK_d);
    desk_Frame(&v);
    EXPECT_FALSE(Exploring());
    // Three frames held at step 2.
    EXPECT_EQ(v.center.x, 326);
    EXPECT_EQ(v.center.y, 240);
    EXPECT_EQ(v.base, 81);
    EXPECT_EQ(v.step, 2);

    // 48 frames of w at step 1 double the size: 15 units a frame, 720 a
    // doubling.
    Restart();
    Down(SDLK_d);
    Down(SDLK_w);
    for (int i = 0; i < 48; ++i)
        desk_Frame(&v);
    Up(SDLK_w);
    Down(SDLK_d);
    desk_Frame(&v);
    EXPECT_EQ(v.base, 162);
    EXPECT_LE(std::abs(v.center.x - 320), 1);
    EXPECT_LE(std::abs(v.center.y - 240), 1);
}

// Places the standard numbers cannot hold send d back to the start, as e
// does; e while exploring goes to the start view and keeps exploring.
TEST_F(DesktopView, ExploreLeavesUnheldPlacesByTheStartAndEKeepsExploring)
{
    const struct {
        const char *name;
        Sint32 units;  // zoom about the window's middle before leaving
    } cases[] = {
        {"3^20 deep: the base would pass 32 bits", 22822},
        {"zoomed out below a base of 1", -8000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        Down(SDLK_q);
        Down(SDLK_d);
        desk_Frame(&v);
        ExploreZoomUnits(desk_ExploreView(), 319.5, 239.5, c.units);
        Down(SDLK_d);
        Begin();
        desk_Frame(&v);
        EXPECT_FALSE(Exploring());
        EXPECT_EQ(v, StartState());
        EXPECT_EQ(Pictures(), 1);
        EXPECT_TRUE(Pixels() == Reference(StartState().center, 81, v.count, kSeed));
    }

    Restart();
    Down(SDLK_d);
    Down(SDLK_q);
    Down(SDLK_RIGHT);
    desk_Frame(&v);
    desk_Frame(&v);
    Up(SDLK_RIGHT);
    Down(SDLK_e);
    Begin();
    desk_Frame(&v);
    EXPECT_TRUE(Exploring());
    EXPECT_EQ(Pictures(), 1);
    EXPECT_EQ(v, StartState());
    EXPECT_EQ(ExploreText(*desk_ExploreView()), ExploreText(ExploreOf(StartState().center, 81)));
}

// A base held down to nothing has no view to keep: explore starts from the
// start view.
TEST_F(DesktopView, ExploreFromABaseBelowOneStartsAtTheStartView)
{
    v.base = 0;
    Down(SDLK_d);
    desk_Frame(&v);
    ASSERT_TRUE(Exploring());
    EXPECT_EQ(v.base, 0);
    EXPECT_EQ(ExploreText(*desk_ExploreView()), ExploreText(ExploreOf(StartState().center, 81)));
}

// A start, the first picture's among them, is never in explore.
TEST_F(DesktopView, StartIsNotExploring)
{
    Down(SDLK_d);
    desk_Frame(&v);
    ASSERT_TRUE(Exploring());
    Restart();
    EXPECT_FALSE(Exploring());
}

// Each input acts through the view shown and on no other. For either view
// shown, each key and pointer input changes that view and leaves the other
// as it was (but e, whose step and start values both views share), the
// frame draws one picture, and it is the shown view's: a standard picture
// takes its colours from the generator, explore's takes none. Only
// explore's view has a link.
TEST_F(DesktopView, EveryInputActsOnTheShownViewOnly)
{
    const struct {
        const char *name;
        void (*input)(view *v);
        bool home;  // the standard numbers go to their start values in either view
    } inputs[] = {
        {"held Left", [](view *) { Down(SDLK_LEFT); }, false},
        {"held w", [](view *) { Down(SDLK_w); }, false},
        {"e", [](view *) { Down(SDLK_e); }, true},
        {"drag", [](view *v) { desk_PointerStart(v, 320, 240); desk_PointerMove(v, 337, 229, 1); }, false},
        {"pinch", [](view *v) { desk_PointerStart(v, 300, 200); desk_PointerMove(v, 300, 200, 2); }, false},
        {"wheel", [](view *v) { desk_PointerWheel(v, 111, 97, 2); }, false},
    };
    const desk_mode *const modes[] = {&desk_standardMode, &desk_exploreMode};
    for (const desk_mode *mode : modes) {
        for (const auto &in : inputs) {
            SCOPED_TRACE(std::string(mode == &desk_exploreMode ? "explore: " : "standard: ") + in.name);
            // Both views away from their start, explore's made from the
            // standard one, then the mode under test shown.
            Restart();
            v.center = NP(100, -37);
            v.base = 40;
            Down(SDLK_d);
            desk_Frame(&v);
            if (mode == &desk_standardMode) {
                Down(SDLK_d);
                desk_Frame(&v);
            }
            ASSERT_EQ(desk_Mode(), mode);
            desk_PointerInit(&v);
            const view standard = v;
            const std::string explored = ExploreText(*desk_ExploreView());

            Begin();
            in.input(&v);
            desk_Frame(&v);
            desk_PointerDraw(&v);

            EXPECT_EQ(desk_Mode(), mode);
            const bool standardMoved = v.center.x != standard.center.x || v.center.y != standard.center.y ||
                                       v.base != standard.base;
            const bool exploreMoved = ExploreText(*desk_ExploreView()) != explored;
            EXPECT_EQ(standardMoved, mode == &desk_standardMode || in.home);
            EXPECT_EQ(exploreMoved, mode == &desk_exploreMode);
            if (in.home) {
                EXPECT_EQ(v.center.x, StartState().center.x);
                EXPECT_EQ(v.base, StartState().base);
            }
            EXPECT_EQ(Pictures(), 1);
            const int next = std::rand();
            std::srand(kSeed);
            if (mode == &desk_standardMode)
                for (long i = 0; i < 3L * (1 + 8L * v.count); ++i)
                    std::rand();
            EXPECT_EQ(next, std::rand()) << "the picture was not the shown view's";

            char link[EXPLORE_TEXT_MAX];
            if (mode == &desk_standardMode) {
                EXPECT_EQ(desk_Mode()->link, nullptr);
            } else {
                ASSERT_NE(desk_Mode()->link, nullptr);
                EXPECT_TRUE(desk_Mode()->link(link, sizeof link));
                EXPECT_EQ(link, ExploreText(*desk_ExploreView()));
            }
        }
    }
}

}  // namespace
