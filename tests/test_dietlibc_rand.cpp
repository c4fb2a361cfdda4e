// The GP2X program's rand_r: dietlibc's, with the division taken out by
// packaging/gp2x/dietlibc/04-rand-r-without-division.patch. The code that
// patch installs (tests/core.cmake takes it out of the patch) must give, for
// every seed, what dietlibc's own rand_r gave: the pictures on the handheld
// are made of these numbers.
#include <gtest/gtest.h>

#include <cstdint>

extern "C" int dietlibc_rand_r(unsigned int *seed);

namespace {

// dietlibc's rand_r before the patch: Park and Miller's minimal standard
// with the multiplier 48271, by Schrage's method on the seed taken as a
// signed 32-bit number (C's division truncates towards zero).
int SchrageRand(unsigned int *seed)
{
    const int32_t M = 2147483647, A = 48271, Q = 44488, R = 3399;
    int32_t x = (int32_t)*seed;
    x = A * (x % Q) - R * (x / Q);
    if (x < 0)
        x += M;
    *seed = (unsigned int)x;
    return x;
}

// The same number by plain 64-bit arithmetic: 48271 * seed mod (2^31 - 1),
// the seed signed, the result in [0, 2^31 - 1).
int64_t WideRand(unsigned int seed)
{
    const int64_t M = 2147483647;
    int64_t r = (int64_t)48271 * (int32_t)seed % M;
    return r < 0 ? r + M : r;
}

// Whether the patched rand_r agrees with the division (number and stored
// seed) and both with the 64-bit arithmetic; says how when not.
::testing::AssertionResult Same(unsigned int seed)
{
    unsigned int want_seed = seed, got_seed = seed;
    int want = SchrageRand(&want_seed);
    int got = dietlibc_rand_r(&got_seed);
    if (got != want || got_seed != want_seed || (int64_t)want != WideRand(seed))
        return ::testing::AssertionFailure() << "seed " << seed << ": patched " << got << " (seed " << got_seed
                                             << "), division " << want << " (seed " << want_seed << "), 64-bit "
                                             << WideRand(seed);
    return ::testing::AssertionSuccess();
}

TEST(DietlibcRandR, EdgeSeedsGiveTheNumbersOfTheDivision)
{
    const unsigned int seeds[] = {
        0u, 1u, 2u, 23u,                         // rand's start 1; srand(0) seeds 23
        3399u, 44487u, 44488u, 44489u,           // around Q = M / A
        48270u, 48271u, 48272u,
        2147480248u, 2147480249u,                // Q * A, where Schrage's X / Q reaches A
        2147483645u, 2147483646u,                // M - 2, M - 1: the largest rand_r returns
        2147483647u,                             // M: maps to 0
        2147483648u, 2147483649u, 2147483650u,   // 2^31 on: negative as int32_t
        3000000000u, 4294967293u, 4294967294u,
        4294967295u,                             // 2^32 - 1, that is -1
    };
    for (unsigned int s : seeds)
        EXPECT_TRUE(Same(s));
}

// Seeds whose product folds to exactly M or just below or above it: the
// last subtraction of the new code, and the sign fix of the old.
TEST(DietlibcRandR, SeedsWhoseNumberIsNearZeroOrTheTop)
{
    const int64_t M = 2147483647;
    // 48271 * 1899818559 = 1 mod M, so the seed k * inverse gives the number k.
    const int64_t inverse = 1899818559;
    ASSERT_EQ((int64_t)48271 * inverse % M, 1);
    const int64_t wanted[] = {0, 1, 2, 3, 48271, M / 2, M - 3, M - 2, M - 1};
    for (int64_t k : wanted) {
        unsigned int s = (unsigned int)(k * inverse % M);
        ASSERT_EQ(WideRand(s), k);
        EXPECT_TRUE(Same(s));
        EXPECT_TRUE(Same(s + 1u));
        EXPECT_TRUE(Same(s - 1u));
        EXPECT_TRUE(Same(s + 2147483649u));   // the same residue among the negative seeds
    }
}

// Every seed below 2^32 would take minutes; a prime stride through the whole
// range (1.5 x 10^8 seeds, every residue of Q hit thousands of times) takes
// a few seconds.
TEST(DietlibcRandR, StrideThroughEverySeed)
{
    // Stops at the first difference instead of printing millions.
    struct Span {
        uint64_t from, to, step;
    };
    const Span spans[] = {
        {0, 0xFFFFFFFFull, 29},                           // all of it, 1 seed in 29
        {0, 99999, 1},                                    // the smallest seeds
        {0x7FFFFFFFull - 99999, 0x80000000ull + 99999, 1}, // around M and 2^31
        {0xFFFFFFFFull - 99999, 0xFFFFFFFFull, 1},         // the largest
    };
    uint64_t checked = 0;
    for (const Span &sp : spans) {
        for (uint64_t s = sp.from; s <= sp.to; s += sp.step, ++checked) {
            ::testing::AssertionResult same = Same((unsigned int)s);
            if (!same) {
                ADD_FAILURE() << same.message();
                return;
            }
        }
    }
    EXPECT_GT(checked, 148000000u);
}

// The sequences the programs see: rand() from its start state (seed 1) and
// after srand(0) (seed 23), and from a seed of 2^31 or more, which only
// srand can set; each next number is computed from the one before.
TEST(DietlibcRandR, SequencesFollowTheDivision)
{
    const unsigned int starts[] = {1u, 23u, 2147483648u, 4294967295u, 2863311530u};
    for (unsigned int start : starts) {
        unsigned int want = start, got = start;
        for (int i = 0; i < 1000000; ++i) {
            int w = SchrageRand(&want);
            int g = dietlibc_rand_r(&got);
            ASSERT_EQ(g, w) << "from seed " << start << ", number " << i + 1;
        }
        ASSERT_EQ(got, want);
    }
}

}  // namespace
