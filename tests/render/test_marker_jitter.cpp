// Marker jitter: the private generator, the seeds it draws, and the
// displacement of points within their circle and their range.
#include <cmath>
#include <cstdint>
#include <vector>

#include "render_fixture.h"

namespace {

class MarkerJitter : public rtest::RenderTest {};

// The inverse of an odd number modulo 2^32 (Newton's iteration).
std::uint32_t inverse_mod32(std::uint32_t a)
{
    std::uint32_t x = a;
    for (int i = 0; i < 5; ++i)
        x *= 2u - a * x;
    return x;
}

TEST_F(MarkerJitter, TheGeneratorsFirstStatesAndSeed)
{
    EXPECT_EQ(grec_jitternext(1001), 69037969u);
    EXPECT_EQ(grec_jitternext(69037969), 508436345u);
    EXPECT_EQ(grec_newjitterseed(), 41833u);
    EXPECT_EQ(grec_rec.jitterstate, 508436345u);
    // Every state is 68969 s mod 2^31, whatever the size of s.
    for (std::uint32_t s : {1u, 12345u, 0x7fffffffu, 0x40000000u, 2147483646u})
        EXPECT_EQ(grec_jitternext(s), static_cast<std::uint32_t>((68969ull * s) % 2147483648ull)) << s;
}

TEST_F(MarkerJitter, NewSeedsAreOddAndInRange)
{
    for (int i = 0; i < 2000; ++i) {
        const std::uint32_t s = grec_newjitterseed();
        ASSERT_EQ(s % 2, 1u);
        ASSERT_GE(s, 10001u);
        ASSERT_LE(s, 999999u);
    }
}

TEST_F(MarkerJitter, NoAmountMovesNothing)
{
    for (double amount : {0.0, -3.0, std::nan("")}) {
        double x = 10, y = 20;
        std::uint32_t seed = 1001;
        grec_jitterxy(x, y, seed, 0, 100, 0, 100, amount);
        EXPECT_EQ(x, 10);
        EXPECT_EQ(y, 20);
        EXPECT_EQ(seed, 1001u);
    }
}

TEST_F(MarkerJitter, TheFirstPointFromAKnownSeed)
{
    // From seed 1001 the two draws are the states 69037969 and 508436345.
    const double h = 50;
    const double u = 69037969 / 2147483646.0, v = 508436345 / 2147483646.0;
    const double dx = 2 * h * u - h;
    const double k = std::sqrt(h * h - dx * dx);
    const double dy = 2 * k * v - k;
    double x = 1000, y = 1000;
    std::uint32_t seed = 1001;
    grec_jitterxy(x, y, seed, 0, 32000, 0, 32000, 2 * h);
    EXPECT_DOUBLE_EQ(x, 1000 + dx);
    EXPECT_DOUBLE_EQ(y, 1000 + dy);
    EXPECT_EQ(seed, 508436345u);
}

TEST_F(MarkerJitter, PointsStayInTheirCircleAndRepeatFromTheSameSeed)
{
    const double amount = 300, h = amount / 2;
    std::vector<double> first;
    for (int pass = 0; pass < 2; ++pass) {
        std::uint32_t seed = 41833;
        std::vector<double> moved;
        for (int i = 0; i < 500; ++i) {
            double x = 16000, y = 16000;
            grec_jitterxy(x, y, seed, 0, 32000, 0, 32000, amount);
            EXPECT_LE(std::hypot(x - 16000, y - 16000), h * (1 + 1e-12));
            moved.push_back(x);
            moved.push_back(y);
        }
        if (pass == 0)
            first = moved;
        else
            EXPECT_EQ(moved, first);
    }
}

TEST_F(MarkerJitter, SeedZeroMovesEveryPointLeftByHalfTheAmount)
{
    std::uint32_t seed = 0;
    for (double x0 : {100.0, 5000.0}) {
        double x = x0, y = 700;
        grec_jitterxy(x, y, seed, 0, 32000, 0, 32000, 60);
        EXPECT_EQ(x, x0 - 30);
        EXPECT_EQ(y, 700);
        EXPECT_EQ(seed, 0u);
    }
}

TEST_F(MarkerJitter, PointsAreKeptWithinTheRange)
{
    // Seed 1001 moves the first point left (u = 0.032) and down (v = 0.237),
    // so a point on the low edges stays there, the bounds in either order.
    struct Case {
        double xlo, xhi, ylo, yhi;
    };
    for (const Case& c : {Case{500, 900, 500, 900}, Case{900, 500, 900, 500}}) {
        double x = 500, y = 500;
        std::uint32_t seed = 1001;
        grec_jitterxy(x, y, seed, c.xlo, c.xhi, c.ylo, c.yhi, 100);
        EXPECT_EQ(x, 500);
        EXPECT_EQ(y, 500);
    }
    // A point beyond the high edge ends on it (seed 0: 4 to the left).
    double x = 50, y = 10;
    std::uint32_t seed = 0;
    grec_jitterxy(x, y, seed, 20, 40, 0, 100, 8);
    EXPECT_EQ(x, 40);
}

TEST_F(MarkerJitter, TheLargestStateDrawsJustOutsideTheCircle)
{
    // The state 2^31 - 1 draws u a hair above 1: the point moves a hair
    // more than h across and not at all up, never to a missing place.
    const std::uint32_t before = (0x7fffffffu * inverse_mod32(68969u)) & 0x7fffffffu;
    ASSERT_EQ(grec_jitternext(before), 0x7fffffffu);
    double x = 1000, y = 1000;
    std::uint32_t seed = before;
    grec_jitterxy(x, y, seed, 0, 32000, 0, 32000, 100);
    EXPECT_NEAR(x, 1050, 1e-6);
    EXPECT_GT(x, 1050);
    EXPECT_EQ(y, 1000);
}

}  // namespace
