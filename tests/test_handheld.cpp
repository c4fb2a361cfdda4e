// The handheld front end driven the way the program drives it: button events
// pushed into SDL's queue and taken by hh_Frame. A redraw is recognised by
// the pictures presented (a recording present step counts them) and the
// picture left on the surface: before each frame the surface is smudged and
// the generator seeded, and the result is compared with the same seed put
// through the renderer with the expected arguments.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#define HH_CAN_FORK 1
#endif

#include "Handheld.h"
#include "Rand.h"
#include "present_recorder.h"
#include "signal_guard.h"

#if defined(__SANITIZE_ADDRESS__)
#define HH_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HH_ASAN 1
#endif
#endif

namespace {

const Uint32 kSmudge = 0x1234;
const unsigned kSeed = 2024;

Uint32 clockNow;
Uint32 FixedTicks() { return clockNow; }
time_t FixedWall(time_t *out)
{
    if (out)
        *out = 1700000000;
    return 1700000000;
}

// Counts presented pictures for the whole test program.
PresentRecorder presented;

// The picture on the surface and how many pictures were presented since the
// count was last reset.
struct Shot {
    std::vector<Uint8> pixels;
    int pictures;
};

Shot Take()
{
    Shot s;
    const Uint8 *p = static_cast<const Uint8 *>(screen->pixels);
    s.pixels.assign(p, p + screen->h * screen->pitch);
    s.pictures = presented.Count();
    return s;
}

struct Picture {
    point center;
    int side, count;
};

// What the surface looks like after `pictures` are drawn from `seed` onto a
// smudged surface; no pictures: the smudge.
Shot Reference(const std::vector<Picture> &pictures, unsigned seed = kSeed)
{
    SDL_FillRect(screen, NULL, kSmudge);
    std::srand(seed);
    presented.Reset();
    for (const Picture &p : pictures)
        DrawSierpinskiCarpet(p.center, p.side, p.count);
    return Take();
}

struct Flags {
    bool yPlus, yMinus, xPlus, xMinus, basePlus, baseMinus;
    bool operator==(const Flags &o) const
    {
        return yPlus == o.yPlus && yMinus == o.yMinus && xPlus == o.xPlus &&
               xMinus == o.xMinus && basePlus == o.basePlus && baseMinus == o.baseMinus;
    }
};

Flags FlagsOf(const view &v)
{
    Flags f = {v.yPlus, v.yMinus, v.xPlus, v.xMinus, v.basePlus, v.baseMinus};
    return f;
}

std::ostream &operator<<(std::ostream &os, const Flags &f)
{
    return os << "y+" << f.yPlus << " y-" << f.yMinus << " x+" << f.xPlus << " x-" << f.xMinus
              << " base+" << f.basePlus << " base-" << f.baseMinus;
}

bool SameView(const view &a, const view &b)
{
    return a.center.x == b.center.x && a.center.y == b.center.y && a.base == b.base &&
           a.step == b.step && a.count == b.count && a.done == b.done && FlagsOf(a) == FlagsOf(b);
}

class Handheld : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        screen = SDL_SetVideoMode(HH_WIDTH, HH_HEIGHT, HH_BPP, 0);
        ASSERT_NE(screen, nullptr) << SDL_GetError();
    }
    static void TearDownTestSuite()
    {
        SDL_Quit();
        screen = NULL;
    }

    void SetUp() override
    {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        // The refill stays not due unless a test moves the clock on.
        savedTicks = rnd_ticks;
        savedTime = rnd_time;
        rnd_ticks = FixedTicks;
        rnd_time = FixedWall;
        Fresh();
    }
    // An empty pool whose refill is not due, and the view as start-up leaves it.
    void Fresh()
    {
        clockNow = 1000;
        std::memset(rand_list, 0, sizeof rand_list);
        rand_regulator = 1000;
        rand_interval = 400;
        hh_Start(&v);
    }
    void TearDown() override
    {
        rnd_ticks = savedTicks;
        rnd_time = savedTime;
        std::memset(rand_list, 0, sizeof rand_list);
        rand_pos = 0;
        rand_regulator = rand_interval = gfl_start = 0;
    }

    // A button event as the joystick driver would queue it, but with the
    // joystick index and the state field set to values the bindings must
    // not look at.
    static void Push(Uint8 type, Uint8 button)
    {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.jbutton.type = type;
        e.jbutton.which = 3;
        e.jbutton.button = button;
        e.jbutton.state = type == SDL_JOYBUTTONDOWN ? SDL_RELEASED : SDL_PRESSED;
        ASSERT_EQ(SDL_PushEvent(&e), 0);
    }
    static void Press(Uint8 button) { Push(SDL_JOYBUTTONDOWN, button); }
    static void Release(Uint8 button) { Push(SDL_JOYBUTTONUP, button); }
    static void Quit()
    {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = SDL_QUIT;
        ASSERT_EQ(SDL_PushEvent(&e), 0);
    }

    // One frame from a smudged surface and a generator seeded with kSeed.
    Shot Frame(bool *done = nullptr)
    {
        SDL_FillRect(screen, NULL, kSmudge);
        std::srand(kSeed);
        presented.Reset();
        bool d = hh_Frame(&v);
        if (done)
            *done = d;
        return Take();
    }

    static point Centre() { return NP(HH_WIDTH / 2, HH_HEIGHT / 2); }

    // The values start-up and reset leave: the centre of the screen, base
    // 81, step 1, count 500.
    void ExpectStartValues()
    {
        EXPECT_EQ(v.center.x, 160);
        EXPECT_EQ(v.center.y, 120);
        EXPECT_EQ(v.base, 81);
        EXPECT_EQ(v.step, 1);
        EXPECT_EQ(v.count, 500);
    }

    view v;
    Uint32 (*savedTicks)(void);
    time_t (*savedTime)(time_t *);
};

#define EXPECT_SHOT(got, want)                                   \
    do {                                                         \
        const Shot &g_ = (got), &w_ = (want);                    \
        EXPECT_TRUE(g_.pixels == w_.pixels) << "picture differs"; \
        EXPECT_EQ(g_.pictures, w_.pictures) << "pictures presented"; \
    } while (0)

// Start-up draws the first picture at the centre with side 243 and count
// 500, from the generator's default state whatever it held, and clears
// every held flag; a frame without events then draws nothing and moves
// nothing.
TEST_F(Handheld, StartDrawsFirstPictureThenStaysStill)
{
    view junk;
    std::memset(&junk, 0, sizeof junk);
    junk.center = NP(-5, 9);
    junk.base = junk.step = junk.count = 7;
    junk.done = junk.yPlus = junk.yMinus = junk.xPlus = junk.xMinus = true;
    junk.basePlus = junk.baseMinus = true;
    v = junk;
    SDL_FillRect(screen, NULL, kSmudge);
    std::srand(kSeed);
    presented.Reset();
    hh_Start(&v);
    const Shot start = Take();
    EXPECT_SHOT(start, Reference({{Centre(), 243, 500}}, 1));
    ExpectStartValues();
    EXPECT_FALSE(v.done);
    EXPECT_EQ(FlagsOf(v), (Flags{}));

    const view before = v;
    bool done = true;
    const Shot idle = Frame(&done);
    EXPECT_FALSE(done);
    EXPECT_SHOT(idle, Reference({}));
    EXPECT_TRUE(SameView(v, before));
}

// Every held button: the press sets its flags, the frame redraws with the
// values before the adjustment and then applies step; the release clears
// the flags and the next frame neither draws nor moves.
TEST_F(Handheld, HeldButtonsSetFlagsOnPressAndClearThemOnRelease)
{
    struct Case {
        Uint8 button;
        Flags flags;
    } cases[] = {
        {0, {true, false, false, false, false, false}},   // up
        {4, {false, true, false, false, false, false}},   // down
        {2, {false, false, true, false, false, false}},   // left
        {6, {false, false, false, true, false, false}},   // right
        {1, {true, false, true, false, false, false}},    // up-left
        {7, {true, false, false, true, false, false}},    // up-right
        {3, {false, true, true, false, false, false}},    // down-left
        {5, {false, true, false, true, false, false}},    // down-right
        {12, {false, false, false, false, true, false}},  // A
        {14, {false, false, false, false, false, true}},  // X
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.button));
        hh_Start(&v);
        v.step = 3;
        v.base = 50;
        v.center = NP(100, 90);

        Press(c.button);
        const Shot held = Frame();
        EXPECT_EQ(FlagsOf(v), c.flags);
        EXPECT_SHOT(held, Reference({{NP(100, 90), 150, 500}}));
        const Flags &f = c.flags;
        EXPECT_EQ(v.center.x, 100 + 3 * (f.xPlus - f.xMinus));
        EXPECT_EQ(v.center.y, 90 + 3 * (f.yPlus - f.yMinus));
        EXPECT_EQ(v.base, 50 + 3 * (f.basePlus - f.baseMinus));

        const view moved = v;
        Release(c.button);
        const Shot released = Frame();
        EXPECT_EQ(FlagsOf(v), (Flags{}));
        EXPECT_SHOT(released, Reference({}));
        EXPECT_EQ(v.center.x, moved.center.x);
        EXPECT_EQ(v.center.y, moved.center.y);
        EXPECT_EQ(v.base, moved.base);
    }
}

// A release clears every flag of its button, whatever another held button
// set: a diagonal against a straight direction that shares a flag, and the
// other way round.
TEST_F(Handheld, ReleaseClearsSharedFlagsOfOtherHeldButtons)
{
    struct Case {
        const char *name;
        Uint8 first, second;   // pressed in two frames, then `second` released
        Flags left;
    } cases[] = {
        {"up held, up-left released", 0, 1, {}},
        {"up-left held, up released", 1, 0, {false, false, true, false, false, false}},
        {"left held, up-right released", 2, 7, {false, false, true, false, false, false}},
        {"down-right held, down released", 5, 4, {false, false, false, true, false, false}},
        {"right held, down-right released", 6, 5, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        hh_Start(&v);
        Press(c.first);
        Frame();
        Press(c.second);
        Frame();
        Release(c.second);
        Frame();
        EXPECT_EQ(FlagsOf(v), c.left);
    }
}

// Press and release of a held button within one drain: the flag is gone
// before the redraw test, so nothing is drawn or moved.
TEST_F(Handheld, PressAndReleaseInOneDrainLeaveNoTrace)
{
    for (Uint8 button : {0, 1, 5, 12, 14}) {
        SCOPED_TRACE(static_cast<int>(button));
        hh_Start(&v);
        const view before = v;
        Press(button);
        Release(button);
        const Shot s = Frame();
        EXPECT_SHOT(s, Reference({}));
        EXPECT_TRUE(SameView(v, before));
    }
}

// R and L change step by one, without bound below, and a held direction
// then moves by the new step.
TEST_F(Handheld, StepButtonsChangeHowFarHeldButtonsMove)
{
    struct Case {
        std::vector<Uint8> presses;
        int step;
    } cases[] = {
        {{11}, 2}, {{11, 11, 11}, 4}, {{10}, 0}, {{10, 10, 10}, -2}, {{11, 10, 10}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.step);
        hh_Start(&v);
        for (Uint8 b : c.presses)
            Press(b);
        const Shot s = Frame();
        EXPECT_SHOT(s, Reference({}));
        EXPECT_EQ(v.step, c.step);
        Press(2);
        Frame();
        EXPECT_EQ(v.center.x, 160 + c.step);
        EXPECT_EQ(v.center.y, 120);
    }
}

// Volume up adds 500 and redraws at once with the current centre and base.
TEST_F(Handheld, VolumeUpAddsFiveHundredAndRedrawsEachTime)
{
    v.center = NP(100, 90);
    v.base = 50;
    for (int count : {1000, 1500, 2000}) {
        SCOPED_TRACE(count);
        Press(16);
        const Shot s = Frame();
        EXPECT_EQ(v.count, count);
        EXPECT_SHOT(s, Reference({{NP(100, 90), 150, count}}));
    }
}

// Volume down stops at 0 and redraws every time, also when count stays 0:
// then only the seed square is drawn.
TEST_F(Handheld, VolumeDownStopsAtZeroAndStillRedraws)
{
    for (int press = 1; press <= 3; ++press) {
        SCOPED_TRACE(press);
        Press(17);
        const Shot s = Frame();
        EXPECT_EQ(v.count, 0);
        EXPECT_SHOT(s, Reference({{Centre(), 243, 0}}));
    }
    Press(16);
    Frame();
    EXPECT_EQ(v.count, 500);
}

// Y puts centre and count back, draws at side 243 whatever base is, and
// only then resets base and step.
TEST_F(Handheld, ResetRestoresStartValuesAndDrawsAtStartSide)
{
    Press(16);
    Press(16);
    Press(16);
    Press(11);
    Press(11);
    Press(12);
    Press(6);
    Frame();
    Frame();
    Release(12);
    Release(6);
    Frame();
    ASSERT_EQ(v.count, 2000);
    ASSERT_EQ(v.step, 3);
    ASSERT_NE(v.base, 81);
    ASSERT_NE(v.center.x, 160);

    Press(15);
    const Shot s = Frame();
    EXPECT_SHOT(s, Reference({{Centre(), 243, 500}}));
    ExpectStartValues();
}

// Held flags survive Y: the frame redraws again from the reset values and
// then moves by the reset step.
TEST_F(Handheld, ResetKeepsHeldFlags)
{
    Press(0);
    Press(12);
    Press(11);
    Frame();
    Frame();
    ASSERT_NE(v.base, 81);

    Press(15);
    const Shot s = Frame();
    EXPECT_SHOT(s, Reference({{Centre(), 243, 500}, {Centre(), 243, 500}}));
    EXPECT_EQ(FlagsOf(v), (Flags{true, false, false, false, true, false}));
    EXPECT_EQ(v.center.x, 160);
    EXPECT_EQ(v.center.y, 121);
    EXPECT_EQ(v.base, 82);
    EXPECT_EQ(v.step, 1);
}

// B, the quit event and a termination signal the handler recorded end the
// loop only after the whole frame: events queued behind them are handled,
// the held redraw happens, the due refill runs and the held adjustment is
// applied.
TEST_F(Handheld, QuitFinishesTheFrameFirst)
{
    std::vector<int> ways = {-1};   // -1: button B
    ways.insert(ways.end(), std::begin(kQuitWays), std::end(kQuitWays));
    for (const int way : ways) {
        SCOPED_TRACE(way < 0 ? "B" : QuitWayName(way));
        SignalGuard guard;
        Fresh();
        clockNow = 5000;   // the refill is due
        if (way < 0)
            Press(13);
        else if (way == 0)
            Quit();
        else
            ASSERT_TRUE(SignalGuard::Deliver(way));
        Press(6);
        Press(16);

        bool done = false;
        const Shot s = Frame(&done);
        EXPECT_TRUE(done);
        EXPECT_TRUE(v.done);
        EXPECT_EQ(v.count, 1000);
        EXPECT_TRUE(v.xMinus);
        EXPECT_EQ(s.pictures, 2);
        EXPECT_TRUE(s.pixels == Reference({{Centre(), 243, 1000}, {Centre(), 243, 1000}}).pixels);
        EXPECT_EQ(rand_regulator, 5000u);
        EXPECT_NE(rand_list[999], 0);
        EXPECT_EQ(v.center.x, 159);
    }
}

// Buttons without a binding, releases of one-shot buttons and other kinds
// of events change nothing and draw nothing.
TEST_F(Handheld, UnboundButtonsAndOneShotReleasesDoNothing)
{
    std::vector<std::pair<Uint8, Uint8>> events;
    for (Uint8 b : {8, 9, 18, 19, 200, 255}) {
        events.push_back({SDL_JOYBUTTONDOWN, b});
        events.push_back({SDL_JOYBUTTONUP, b});
    }
    for (Uint8 b : {10, 11, 13, 15, 16, 17})
        events.push_back({SDL_JOYBUTTONUP, b});
    for (const auto &e : events) {
        SCOPED_TRACE(testing::Message() << (e.first == SDL_JOYBUTTONDOWN ? "press " : "release ")
                                        << static_cast<int>(e.second));
        hh_Start(&v);
        v.count = 1500;
        v.step = 2;
        const view before = v;
        Push(e.first, e.second);
        bool done = true;
        const Shot s = Frame(&done);
        EXPECT_FALSE(done);
        EXPECT_SHOT(s, Reference({}));
        EXPECT_TRUE(SameView(v, before));
    }
    // Other event kinds, even one carrying a bound button number.
    for (Uint8 type : {SDL_KEYDOWN, SDL_MOUSEBUTTONDOWN, SDL_JOYAXISMOTION, SDL_ACTIVEEVENT}) {
        SCOPED_TRACE(static_cast<int>(type));
        hh_Start(&v);
        const view before = v;
        SDL_Event ev;
        std::memset(&ev, 0, sizeof ev);
        ev.type = type;
        ev.jbutton.button = 13;
        ASSERT_EQ(SDL_PushEvent(&ev), 0);
        const Shot s = Frame();
        EXPECT_SHOT(s, Reference({}));
        EXPECT_TRUE(SameView(v, before));
    }
}

#ifdef HH_CAN_FORK
long AddressSpaceInUse()
{
    long pages = 0;
    FILE *f = std::fopen("/proc/self/statm", "r");
    if (f) {
        if (std::fscanf(f, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    return pages * sysconf(_SC_PAGESIZE);
}

// Child side of the memory test; the exit status says what went wrong.
int HugeCountUnderLimit(view *v)
{
    // Any count from 4681 on expands every square of side 1 or more, so the
    // complete picture is the one of count 9000, as long as the work list
    // keeps that many squares.
    std::srand(kSeed);
    DrawSierpinskiCarpet(NP(160, 120), 243, 9000);
    const std::vector<Uint8> complete = Take().pixels;

    const long used = AddressSpaceInUse();
    if (used <= 0)
        return 10;
    struct rlimit lim;
    lim.rlim_cur = lim.rlim_max = used + 8L * 1024 * 1024;
    if (setrlimit(RLIMIT_AS, &lim) != 0)
        return 11;
    // Twice the headroom must be refused, or the limit is not enforced here
    // (as under qemu-user) and the test would prove nothing.
    void *p = std::malloc(16L * 1024 * 1024);
    if (p != NULL)
        return 20;

    v->count = INT_MAX - HH_COUNT_STEP;
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.jbutton.type = SDL_JOYBUTTONDOWN;
    e.jbutton.button = 16;
    if (SDL_PushEvent(&e) != 0)
        return 13;
    SDL_FillRect(screen, NULL, kSmudge);
    std::srand(kSeed);
    hh_Frame(v);
    if (v->count != INT_MAX)
        return 14;
    if (Take().pixels != complete)
        return 15;
    return 0;
}
#endif

// Volume up to the largest count while the address space is nearly used up:
// the work list cannot be had in one piece, the picture is still drawn
// complete and the program carries on.
TEST_F(Handheld, HugeCountUnderMemoryLimitStillDrawsPicture)
{
#if !defined(HH_CAN_FORK)
    GTEST_SKIP() << "needs fork and setrlimit";
#elif defined(HH_ASAN)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit allows";
#else
    std::fflush(NULL);
    pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
        alarm(60);
        _exit(HugeCountUnderLimit(&v));
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == 20)
        GTEST_SKIP() << "the address-space limit is not enforced here";
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "10 no address-space figure, 11 setrlimit failed, "
           "13 push failed, 14 wrong count, 15 picture incomplete";
#endif
}

}  // namespace
