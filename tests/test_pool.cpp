// The entropy pool: when the refill is due, which slot it fills, how it
// reseeds the generator, and how GetFromList searches the pool. Both clocks
// the pool reads are replaced by a test clock, so every run is exact; the
// expected values are replayed from the C library's own generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

#include "Rand.h"

namespace {

// A tick counter that returns `now` and then moves it on by `stride`, and a
// wall clock that returns `wall`; both count their calls.
struct TestClock {
    static Uint32 now, stride, last;
    static int tickCalls, timeCalls;
    static time_t wall;

    static Uint32 Ticks()
    {
        ++tickCalls;
        last = now;
        now += stride;
        return last;
    }
    static time_t Wall(time_t *out)
    {
        ++timeCalls;
        if (out)
            *out = wall;
        return wall;
    }
};
Uint32 TestClock::now, TestClock::stride, TestClock::last;
int TestClock::tickCalls, TestClock::timeCalls;
time_t TestClock::wall;

std::vector<int> Draws(unsigned seed, int n)
{
    std::srand(seed);
    std::vector<int> out(n);
    for (int &d : out)
        d = std::rand();
    return out;
}

// First seed whose first n draws satisfy `ok`.
unsigned FindSeed(int n, const std::function<bool(const std::vector<int> &)> &ok)
{
    for (unsigned seed = 1; seed < 5000000; ++seed)
        if (ok(Draws(seed, n)))
            return seed;
    ADD_FAILURE() << "no seed found";
    return 1;
}

struct PoolState {
    std::array<int, RND_LIST_SIZE> list;
    int pos;
    Uint32 regulator, interval, start;

    static PoolState Now()
    {
        PoolState s;
        std::memcpy(s.list.data(), rand_list, sizeof rand_list);
        s.pos = rand_pos;
        s.regulator = rand_regulator;
        s.interval = rand_interval;
        s.start = gfl_start;
        return s;
    }
    bool operator==(const PoolState &o) const
    {
        return list == o.list && pos == o.pos && regulator == o.regulator &&
               interval == o.interval && start == o.start;
    }
};

class Pool : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedTicks = rnd_ticks;
        savedTime = rnd_time;
        rnd_ticks = TestClock::Ticks;
        rnd_time = TestClock::Wall;
        TestClock::now = 0;
        TestClock::stride = 0;
        TestClock::last = 0;
        TestClock::tickCalls = 0;
        TestClock::timeCalls = 0;
        TestClock::wall = 1700000000;
        Clear();
    }
    void TearDown() override
    {
        rnd_ticks = savedTicks;
        rnd_time = savedTime;
        Clear();
    }
    static void Clear()
    {
        std::memset(rand_list, 0, sizeof rand_list);
        rand_pos = 0;
        rand_regulator = 0;
        rand_interval = 0;
        gfl_start = 0;
    }
    static int Filled()
    {
        int n = 0;
        for (int v : rand_list)
            n += v != 0;
        return n;
    }

    Uint32 (*savedTicks)(void);
    time_t (*savedTime)(time_t *);
};

// The first refill happens whatever the clock reads, and an empty pool gets
// its first value in slot 999; the refill ends by noting the time.
TEST_F(Pool, FirstCallRefillsAtAnyClockIntoLastSlot)
{
    const Uint32 clocks[] = {0, 250, 0x7fffffffu, 0xffffff00u, 0xffffffffu};
    for (Uint32 clock : clocks) {
        SCOPED_TRACE(clock);
        Clear();
        TestClock::now = clock;
        const int first = Draws(1, 1)[0];
        std::srand(1);

        rnd_AddList();

        EXPECT_EQ(rand_list[999], first);
        EXPECT_EQ(Filled(), 1);
        EXPECT_EQ(rand_regulator, clock);
        EXPECT_GE(rand_interval, 100u);
        EXPECT_LE(rand_interval, 499u);
    }
}

// Not due: one look at the clock and nothing else, not even a draw. Due from
// rand_regulator + rand_interval on, with that sum wrapping at 32 bits.
TEST_F(Pool, DueOnlyOnceTheIntervalHasRunOut)
{
    struct Case {
        Uint32 regulator, interval, clock;
        bool due;
    } cases[] = {
        {1000, 200, 1199, false},
        {1000, 200, 1200, true},
        {1000, 200, 999, false},
        {1000, 499, 0xffffffffu, true},
        // regulator + interval = 0x1_0000_00c8 wraps to 200.
        {0xffffff9cu, 300, 199, false},
        {0xffffff9cu, 300, 200, true},
        // Just after the regulator, yet past the wrapped sum.
        {0xffffff9cu, 300, 0xffffffa0u, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.regulator << " + " << c.interval << " at " << c.clock);
        Clear();
        rand_list[5] = 77;
        rand_pos = 3;
        rand_regulator = c.regulator;
        rand_interval = c.interval;
        gfl_start = 12345;
        TestClock::now = c.clock;
        TestClock::tickCalls = TestClock::timeCalls = 0;
        const PoolState before = PoolState::Now();
        const std::vector<int> draws = Draws(42, 2);
        std::srand(42);

        rnd_AddList();

        if (c.due) {
            EXPECT_EQ(rand_list[999], draws[0]);
            EXPECT_EQ(rand_regulator, c.clock);
        } else {
            EXPECT_TRUE(PoolState::Now() == before);
            EXPECT_EQ(TestClock::tickCalls, 1);
            EXPECT_EQ(TestClock::timeCalls, 0);
            EXPECT_EQ(std::rand(), draws[0]) << "the generator was drawn from";
        }
    }
}

// The search keeps the last empty slot, never settling on slot 0.
TEST_F(Pool, RefillStoresIntoLastEmptySlot)
{
    struct Case {
        const char *name;
        std::vector<int> empty;   // every other slot holds a value
        int slot;
    } cases[] = {
        {"all empty", {}, 999},
        {"only 0 and 1 empty", {0, 1}, 1},
        {"holes at 3 and 700", {3, 700}, 700},
        {"holes at 0 and 998", {0, 998}, 998},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        if (!c.empty.empty()) {
            for (int i = 0; i < RND_LIST_SIZE; ++i)
                rand_list[i] = 5000 + i;
            for (int i : c.empty)
                rand_list[i] = 0;
        }
        const PoolState before = PoolState::Now();
        const int first = Draws(3, 1)[0];
        std::srand(3);

        rnd_AddList();

        for (int i = 0; i < RND_LIST_SIZE; ++i) {
            if (i == c.slot)
                EXPECT_EQ(rand_list[i], first) << "slot " << i;
            else
                EXPECT_EQ(rand_list[i], before.list[i]) << "slot " << i;
        }
    }
}

// With slots 1 ... 999 full the first draw picks the slot (slot 0 included)
// and the second is stored there.
TEST_F(Pool, FullPoolOverwritesSlotChosenByFirstDraw)
{
    const unsigned toZero = FindSeed(2, [](const std::vector<int> &d) { return d[0] % 1000 == 0; });
    const unsigned toMiddle = FindSeed(2, [](const std::vector<int> &d) {
        return d[0] % 1000 > 0 && d[0] % 1000 < 999;
    });
    struct Case {
        unsigned seed;
        bool slotZeroFull;
    } cases[] = {{toZero, false}, {toZero, true}, {toMiddle, false}, {toMiddle, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << ", slot 0 full " << c.slotZeroFull);
        Clear();
        for (int i = 0; i < RND_LIST_SIZE; ++i)
            rand_list[i] = 9000 + i;
        if (!c.slotZeroFull)
            rand_list[0] = 0;
        const PoolState before = PoolState::Now();
        const std::vector<int> d = Draws(c.seed, 2);
        const int slot = d[0] % 1000;
        std::srand(c.seed);

        rnd_AddList();

        for (int i = 0; i < RND_LIST_SIZE; ++i) {
            if (i == slot)
                EXPECT_EQ(rand_list[i], d[1]) << "slot " << i;
            else
                EXPECT_EQ(rand_list[i], before.list[i]) << "slot " << i;
        }
    }
}

// An empty pool runs out the 100 ms budget (clock moving 1 ms per reading)
// and answers with the draw after the last slot lookup. Near the end of the
// tick range gfl_start + 100 wraps and the budget is spent at once.
TEST_F(Pool, EmptyPoolAnswersWithFreshDrawOnceBudgetIsSpent)
{
    struct Case {
        Uint32 start;
        int lookups;
    } cases[] = {
        {0, 100},
        {5000, 100},
        {0xffffff9bu, 100},   // start + 100 == 0xffffffff, no wrap
        {0xffffff9cu, 1},     // start + 100 wraps to 0
        {0xffffffc0u, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start);
        Clear();
        TestClock::now = c.start;
        TestClock::stride = 1;
        const std::vector<int> d = Draws(11, c.lookups + 2);
        std::srand(11);

        const int got = GetFromList();

        EXPECT_EQ(gfl_start, c.start);
        EXPECT_EQ(got, d[c.lookups]);
        EXPECT_EQ(std::rand(), d[c.lookups + 1]);
    }
}

// A non-zero slot is returned the moment a lookup lands on it; empty slots
// looked at before it are passed over.
TEST_F(Pool, ReturnsPoolValueAtFirstLookupThatFindsOne)
{
    for (int lookups : {1, 5, 60}) {
        SCOPED_TRACE(lookups);
        // The slot of the last lookup must not come up earlier.
        const unsigned seed = FindSeed(lookups, [lookups](const std::vector<int> &d) {
            for (int k = 0; k + 1 < lookups; ++k)
                if (d[k] % 1000 == d[lookups - 1] % 1000)
                    return false;
            return true;
        });
        Clear();
        const std::vector<int> d = Draws(seed, lookups + 1);
        rand_list[d[lookups - 1] % 1000] = -31337;
        TestClock::now = 100;
        TestClock::stride = 1;
        std::srand(seed);

        EXPECT_EQ(GetFromList(), -31337);
        EXPECT_EQ(std::rand(), d[lookups]);
    }
}

// Draws of the generator after a reseed with `seed`, while the pool holds
// a value only in `slot`: the lookup of rand_pos, then the interval.
struct AfterReseed {
    Uint32 interval;
    int next;
};
AfterReseed ReplayAfterReseed(unsigned seed, int slot)
{
    std::srand(seed);
    while (std::rand() % 1000 != slot) {
    }
    AfterReseed a;
    a.interval = 100 + std::rand() % 400;
    a.next = std::rand();
    return a;
}

// r = rand() % 300 picks the seed: the wall clock, the tick count or a pool
// value. Seeds are found whose second draw gives each r at the ends of the
// three ranges.
TEST_F(Pool, ReseedsFromSourceChosenByDraw)
{
    enum Source { Wall, Ticks, PoolValue };
    struct Case {
        int r;
        Source source;
    } cases[] = {{0, Wall},   {100, Wall},      {101, Ticks},
                 {200, Ticks}, {201, PoolValue}, {299, PoolValue}};
    const Uint32 clock = 777;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.r);
        const unsigned seed = FindSeed(2, [&c](const std::vector<int> &d) {
            return d[0] != 0 && d[1] % 300 == c.r;
        });
        Clear();
        TestClock::now = clock;
        TestClock::timeCalls = 0;
        const std::vector<int> d = Draws(seed, 2);
        const unsigned reseed = c.source == Wall    ? (unsigned)TestClock::wall
                                : c.source == Ticks ? clock
                                                    : (unsigned)d[0];
        const AfterReseed want = ReplayAfterReseed(reseed, 999);
        std::srand(seed);

        rnd_AddList();

        EXPECT_EQ(rand_list[999], d[0]);
        EXPECT_EQ(rand_pos, d[0]);
        EXPECT_EQ(rand_interval, want.interval);
        EXPECT_EQ(rand_regulator, clock);
        EXPECT_EQ(std::rand(), want.next);
        EXPECT_EQ(TestClock::timeCalls, c.source == Wall ? 1 : 0);
    }
}

// Refills run whenever due, as the handheld's frame loop runs them: the pool
// fills from slot 999 down, one slot per refill, slot 0 is left for the
// random overwrites that follow; each interval is 100 ... 499 and each
// refill notes the clock's last reading.
TEST_F(Pool, RepeatedRefillsFillDownwardWithIntervalsInRange)
{
    TestClock::stride = 1;
    std::srand(5);
    Uint32 lo = 1000, hi = 0;
    for (int k = 1; k <= 1100; ++k) {
        TestClock::now = rand_regulator + rand_interval;
        TestClock::wall += 1;
        rnd_AddList();
        ASSERT_EQ(rand_regulator, TestClock::last) << "refill " << k;
        ASSERT_GE(rand_interval, 100u) << "refill " << k;
        ASSERT_LE(rand_interval, 499u) << "refill " << k;
        lo = std::min(lo, rand_interval);
        hi = std::max(hi, rand_interval);
        if (k <= 999) {
            ASSERT_EQ(Filled(), k) << "refill " << k;
            ASSERT_NE(rand_list[RND_LIST_SIZE - k], 0) << "refill " << k;
        }
        if (k == 999) {
            EXPECT_EQ(rand_list[0], 0);
        }
    }
    EXPECT_LT(lo, 150u);
    EXPECT_GT(hi, 450u);
}

}  // namespace
