// The random range helpers: one draw of rand() per call, scaled by remainder
// (qRand, cRand) or by division into a float (qRandFloat).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Rand.h"

namespace {

const unsigned kSeed = 77u;

struct Range {
    int a, b;
};

// Ranges whose every value turns up in a few hundred thousand draws.
const Range kRanges[] = {{0, 255}, {100, 500}, {-10, 10}, {7, 8}, {0, 1}, {-300, -299}};

TEST(RangeHelpers, QRandStaysInTheHalfOpenRangeAndReachesBothEnds)
{
    const int draws = 300000;
    for (const Range &r : kRanges) {
        SCOPED_TRACE(::testing::Message() << "qRand(" << r.a << ", " << r.b << ")");
        std::srand(kSeed);
        std::vector<int> seen(r.b - r.a, 0);
        int outside = 0;
        for (int i = 0; i < draws; ++i) {
            int v = qRand(r.a, r.b);
            if (v < r.a || v >= r.b)
                ++outside;
            else
                ++seen[v - r.a];
        }
        EXPECT_EQ(outside, 0);
        EXPECT_GT(seen.front(), 0) << "never drew " << r.a;
        EXPECT_GT(seen.back(), 0) << "never drew " << r.b - 1;
    }
}

TEST(RangeHelpers, ColourComponentsNeverReach255)
{
    std::srand(kSeed);
    int high = -1, hits254 = 0;
    for (int i = 0; i < 1000000; ++i) {
        int v = qRand(0, 255);
        high = std::max(high, v);
        hits254 += v == 254;
    }
    EXPECT_EQ(high, 254);
    EXPECT_GT(hits254, 0);
}

// Each call takes exactly one draw and reduces it by remainder, so the low
// end of a range that does not divide the generator's range is favoured.
TEST(RangeHelpers, EachCallIsOneDrawReducedByRemainder)
{
    for (const Range &r : kRanges) {
        SCOPED_TRACE(::testing::Message() << "range " << r.a << " ... " << r.b);
        std::srand(kSeed);
        std::vector<int> raw(1000);
        for (int &v : raw)
            v = std::rand();
        std::srand(kSeed);
        for (size_t i = 0; i < raw.size(); i += 2) {
            ASSERT_EQ(qRand(r.a, r.b), r.a + raw[i] % (r.b - r.a)) << "draw " << i;
            ASSERT_EQ(cRand(r.a, r.b), r.a + raw[i + 1] % (r.b - r.a)) << "draw " << i + 1;
        }
    }
}

TEST(RangeHelpers, NRandIsTheGeneratorsNextValue)
{
    std::srand(kSeed);
    std::vector<int> raw(1000);
    for (int &v : raw)
        v = std::rand();
    std::srand(kSeed);
    for (size_t i = 0; i < raw.size(); ++i) {
        int v = nRand();
        ASSERT_EQ(v, raw[i]) << "draw " << i;
        ASSERT_GE(v, 0);
        ASSERT_LE(v, RAND_MAX);
    }
}

// A fixed mix of every helper, as a program would call them.
std::vector<double> MixedSequence()
{
    std::vector<double> out;
    for (int i = 0; i < 500; ++i) {
        out.push_back(qRand(0, 255));
        out.push_back(nRand());
        out.push_back(qRand(100, 500));
        out.push_back(cRand(-5, 5));
        out.push_back(qRandFloat(0.0f, 1.0f));
    }
    return out;
}

TEST(RangeHelpers, SameSeedSameSequenceUntilReseeded)
{
    std::srand(kSeed);
    std::vector<double> first = MixedSequence();
    std::srand(kSeed);
    std::vector<double> again = MixedSequence();
    EXPECT_EQ(first, again);

    std::srand(kSeed + 1);
    std::vector<double> other = MixedSequence();
    EXPECT_NE(first, other);
}

TEST(RangeHelpers, CRandGivesWhatQRandGives)
{
    for (const Range &r : kRanges) {
        SCOPED_TRACE(::testing::Message() << "range " << r.a << " ... " << r.b);
        std::srand(kSeed);
        std::vector<int> q(2000), c(2000);
        for (int &v : q)
            v = qRand(r.a, r.b);
        std::srand(kSeed);
        for (int &v : c)
            v = cRand(r.a, r.b);
        EXPECT_EQ(q, c);
    }
}

struct FloatRange {
    float a, b;
};
// Bounds and widths exact in single precision, so a + 1.0f * (b - a) == b.
const FloatRange kFloatRanges[] = {{0.0f, 1.0f}, {2.5f, 7.25f}, {-3.0f, 3.0f}, {10.0f, -10.0f}};

TEST(RangeHelpers, QRandFloatStaysBetweenItsBounds)
{
    for (const FloatRange &r : kFloatRanges) {
        SCOPED_TRACE(::testing::Message() << "qRandFloat(" << r.a << ", " << r.b << ")");
        const float lo = std::min(r.a, r.b), hi = std::max(r.a, r.b);
        std::srand(kSeed);
        float least = hi, most = lo;
        for (int i = 0; i < 200000; ++i) {
            float v = qRandFloat(r.a, r.b);
            least = std::min(least, v);
            most = std::max(most, v);
        }
        EXPECT_GE(least, lo);
        EXPECT_LE(most, hi);
        // Spread over the range, not stuck at one end.
        EXPECT_LT(least, lo + (hi - lo) / 100);
        EXPECT_GT(most, hi - (hi - lo) / 100);
    }
}

// With glibc's 31-bit generator the maximum 2^31 - 1 becomes 2^31 in single
// precision, so t = draw / (2^31 + 1). Any draw above 2^31 - 48 gives
// t > 1 - 49 / (2^31 + 1) > 1 - 2^-25, the midpoint between 1.0f and the float
// just below it, so t rounds to exactly 1.0f and the result is b itself.
// The seed below was found by searching seeds for such a draw early in the
// stream; the test checks the draw itself before relying on it.
TEST(RangeHelpers, QRandFloatReachesBWithA31BitGenerator)
{
    if (RAND_MAX != 2147483647)
        GTEST_SKIP() << "the generator's maximum is " << RAND_MAX;
    ASSERT_EQ(static_cast<double>(static_cast<float>(RAND_MAX)), 2147483648.0);
    const unsigned seed = 618229u;
    const int before = 98;   // draws before the one near the maximum

    std::srand(seed);
    for (int n = 0; n < before; ++n)
        std::rand();
    ASSERT_GT(std::rand(), RAND_MAX - 48);

    for (const FloatRange &r : kFloatRanges) {
        SCOPED_TRACE(::testing::Message() << "qRandFloat(" << r.a << ", " << r.b << ")");
        std::srand(seed);
        for (int n = 0; n < before; ++n)
            EXPECT_NE(qRandFloat(r.a, r.b), r.b) << "draw " << n;
        EXPECT_EQ(qRandFloat(r.a, r.b), r.b);
    }
}

// With a 15-bit generator the divisor is 32768 and t stays below 1.
TEST(RangeHelpers, QRandFloatStaysBelowBWithA15BitGenerator)
{
    if (RAND_MAX != 32767)
        GTEST_SKIP() << "the generator's maximum is " << RAND_MAX;
    std::srand(kSeed);
    for (int i = 0; i < 1000000; ++i)
        ASSERT_LT(qRandFloat(0.0f, 1.0f), 1.0f);
}

}  // namespace
