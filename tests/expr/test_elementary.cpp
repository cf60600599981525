// Elementary functions with their missing-value rules, the small numeric
// functions of the expression language and the small generator.
#include <cmath>

#include "expr_test_util.h"

using namespace exprtest;

// Checks numeric functions by two routes: expression texts evaluated through num, and direct calls
// to the math and generator routines. Missing codes are ordinary doubles at the top of the number
// range, so they can be compared and listed as expected values. Results that depend on the
// language version are evaluated inside a block holding a version_guard. The generator keeps its
// state between calls, so its test seeds it before relying on a particular draw.
TEST(ElementaryFunctions, ValuesAndMissingRules)
{
    const double pi = 3.141592653589793;
    // autocode(3, 4, 0, 10) cuts 0 to 10 into 4 steps of 2.5 and returns the upper end of the step
    // holding 3, which is 5; an upper end belongs to its own step, and 11 falls back to the last
    // end, 10. irecode counts the cut points strictly below x, so irecode(2, 1, 2, 3) is 1. round
    // sends halves upwards, hence -2 for -2.5. A missing bound in inrange or clip leaves that side
    // open.
    struct {
        const char* text;
        double want;
    } cases[] = {
        // Powers.
        {"0^0", 1},
        {".^0", MISS},  // a missing operand gives "." before the power is taken
        {"0^-1", MISS},
        {"0^2", 0},
        {"(-8)^(1/3)", MISS},
        {"(-2)^3", -8},
        {"(-2)^-2", 0.25},
        {"2^-1", 0.5},
        {"2^0.5", std::sqrt(2.0)},
        {"10^400", MISS},
        {"2^1023.5", MISS},
        {"(-3)^101", -std::exp(101 * std::log(3.0))},
        // Exponential and logarithms.
        {"exp(709) < .", 1},
        {"exp(709.0001)", MISS},
        {"exp(-709.5)", 0},
        {"ln(0)", MISS},
        {"ln(-1)", MISS},
        {"ln(1)", 0},
        {"log(exp(2))", 2},
        // Trigonometry.
        {"sin(1e18) == sin(1e18)", 1},
        {"sin(1.5e18)", MISS},
        {"cos(-1.5e18)", MISS},
        {"asin(1)", pi / 2},
        {"asin(-1)", -pi / 2},
        {"asin(1.000001)", MISS},
        {"acos(1)", 0},
        {"acos(-1)", pi},
        {"acos(0.5)", std::acos(0.5)},
        {"atan(1)", pi / 4},
        {"atan2(1, -1)", 3 * pi / 4},
        {"atan2(., 1)", MISS},
        {"tan(0.5)", std::tan(0.5)},
        // Logit family and hyperbolic functions.
        {"logit(0.5)", 0},
        {"logit(1)", MISS},
        {"invlogit(800)", 1},
        {"invlogit(-800)", 0},
        {"invlogit(0)", 0.5},
        {"invlogit(2)", 1 / (1 + std::exp(-2.0))},
        {"cloglog(0.5)", std::log(-std::log(0.5))},
        {"invcloglog(0)", 1 - std::exp(-1.0)},
        {"invcloglog(800)", MISS},
        {"tanh(0)", 0},
        {"tanh(-0.5)", std::tanh(-0.5)},
        {"tanh(30)", 1},
        {"atanh(0.5)", std::atanh(0.5)},
        {"atanh(1)", MISS},
        // Small functions.
        {"mod(-1, 3)", 2},
        {"mod(7.5, 2)", 1.5},
        {"mod(5, 0)", MISS},
        {"mod(5, -3)", MISS},
        {"recode(5, 1, 3, 2)", MISS},
        {"recode(.a, 1, 2)", mv('a')},
        {"recode(2.5, 1, 3, 5)", 3},
        {"recode(9, 1, 3, 5)", 5},
        {"recode(1, 1, 3, 5)", 1},
        {"irecode(2, 1, 2, 3)", 1},
        {"irecode(0, 1, 2)", 0},
        {"irecode(9, 1, 2)", 2},
        {"irecode(1.5, 1, 2)", 1},
        {"irecode(., 1, 2)", MISS},
        {"irecode(1, 3, 2)", MISS},
        {"inrange(5, ., 3)", 0},
        {"inrange(5, ., .)", 1},
        {"inrange(., 1, 2)", 0},
        {"inrange(2, 1, 2)", 1},
        {"clip(5, 7, 3)", MISS},
        {"clip(5, ., 3)", 3},
        {"clip(5, 7, .)", 7},
        {"clip(5, ., .)", 5},
        {"clip(.a, 1, 2)", mv('a')},
        {"chop(2.0000001, 0.001)", 2},
        {"chop(2.4, 0.1)", 2.4},
        {"chop(.b, 0.1)", mv('b')},
        {"chop(2.4, -1)", MISS},
        {"autocode(2.5, 4, 0, 10)", 2.5},
        {"autocode(11, 4, 0, 10)", 10},
        {"autocode(3, 4, 0, 10)", 5},
        {"autocode(3, 1000, 0, 10)", MISS},
        {"autocode(3, 4, 10, 0)", MISS},
        {"autocode(.c, 4, 0, 10)", mv('c')},
        {"round(2.5)", 3},
        {"round(-2.5)", -2},
        {"round(17, 5)", 15},
        {"round(18, 5)", 20},
        {"round(3.7, 0)", 3.7},
        {"round(.a)", mv('a')},  // a missing x keeps its code
        {"round(1, .b)", MISS},
        {"round(.a, 0)", mv('a')},
        {"reldif(1, 3)", 0.5},
        {"reldif(., 1)", MISS},
        {"float(0.1)", static_cast<double>(0.1f)},
        {"float(1e39)", MISS},
        {"float(-1e39)", MISS},
        {"float(1e-50)", 0},
    };
    for (auto& c : cases) {
        double got = num(c.text);
        // Missing codes must match exactly, so that .a is not accepted for a plain missing value.
        // Other results may differ by the few units in the last place that EXPECT_DOUBLE_EQ
        // allows.
        if (c.want >= MISS)
            EXPECT_EQ(got, c.want) << c.text;
        else
            EXPECT_DOUBLE_EQ(got, c.want) << c.text;
    }
    {
        // From here two equal missing codes have relative difference 0, while under 700 below the
        // same text gives MISS. Each guard has its own block so that the two settings do not
        // overlap.
        version_guard v8(820);
        EXPECT_EQ(num("reldif(.a, .a)"), 0);
    }
    {
        version_guard v7(700);
        EXPECT_EQ(num("reldif(.a, .a)"), MISS);
    }
}

TEST(ElementaryFunctions, PowerThroughLogarithmForLargeWholeExponents)
{
    // (-2)^65 goes through exp(65 ln 2) with the sign of an odd power.
    double got = math_pow(-2, 65);
    EXPECT_LT(got, 0);
    // The ratio makes the tolerance relative. Rounding in 65 ln 2, about 45, becomes a relative
    // error after exp, and 2^65 is far too large for an absolute limit of 1e-13.
    EXPECT_NEAR(got / -std::ldexp(1.0, 65), 1.0, 1e-13);
    // Repeated multiplication is exact for small whole powers.
    EXPECT_EQ(math_pow(3, 20), 3486784401.0);
    // Both operands and the product are exact in binary, so equality without a tolerance is right
    // here.
    EXPECT_EQ(math_pow(-1.5, 3), -3.375);
    EXPECT_EQ(math_pow(2, -3), 0.125);
    // An overflowing positive product is capped at ".".
    EXPECT_EQ(math_pow(1e300, 2), MISS);
}

TEST(ElementaryFunctions, HypotenuseWithoutOverflow)
{
    // The square of 1e300 would overflow a double and that of 1e-300 would underflow to 0, so
    // these rows fail if the sides are squared without scaling.
    struct {
        double a, b, want;
    } cases[] = {
        {3, 4, 5},
        {0, 0, 0},
        {-5, 12, 13},
        {1e300, 1e300, 1.4142135623730951e300},
        {1e-300, 1e-300, 1.4142135623730951e-300},
    };
    for (auto& c : cases) {
        // A zero result is compared directly because the ratio below would divide by zero.
        if (c.want == 0)
            EXPECT_EQ(math_hypot_mm(c.a, c.b), 0);
        else
            EXPECT_NEAR(math_hypot_mm(c.a, c.b) / c.want, 1.0, 1e-15) << c.a << " " << c.b;
    }
    EXPECT_EQ(math_hypot_mm(0, 0), 0);
}

TEST(ElementaryFunctions, SmallGenerator)
{
    rng_setseed0(0);
    // Seed 0 has its own starting state, 1001; the rule for other seeds, tested below, would give
    // 1.
    EXPECT_EQ(rng_state0(), 1001u);
    double u1 = rng_uniform0();
    double u2 = rng_uniform0();
    // The first draw is 1001 * 69069 = 69138069, still below 2^31. Dividing a 31-bit integer by a
    // power of two is exact in a double, so equality holds.
    EXPECT_EQ(u1, 69138069 / 2147483648.0);
    EXPECT_EQ(u2, 1441138257 / 2147483648.0);
    EXPECT_NEAR(u1, 0.0321949222125113, 1e-16);
    EXPECT_NEAR(u2, 0.6710822959430516, 1e-16);
    // The state follows s <- 69069 s mod 2^31.
    uint64_t s = 1441138257;
    for (int i = 0; i < 1000; i++) {
        // The product stays below 2^48, so it cannot overflow 64 bits before the remainder is
        // taken.
        s = (s * 69069) % 2147483648u;
        double u = rng_uniform0();
        ASSERT_EQ(u, s / 2147483648.0);
        // An odd state times the odd multiplier stays odd modulo 2^31, so the state never reaches
        // 0.
        ASSERT_GT(u, 0);
        ASSERT_LT(u, 1);
    }
    // Seeds: the absolute value with its lowest bit set.
    rng_setseed0(-10);
    // The sign is dropped and the lowest bit set: -10 becomes 10, then 11. The seed 7 is already
    // odd and stays as it is.
    EXPECT_EQ(rng_state0(), 11u);
    rng_setseed0(7);
    EXPECT_EQ(rng_state0(), 7u);
    // uniform0() in an expression draws from the same generator.
    rng_setseed0(0);
    EXPECT_EQ(num("uniform0()"), 69138069 / 2147483648.0);
    rng_setseed0(0);
}

TEST(ElementaryFunctions, RoundingRoutinesCalledDirectly)
{
    // The third result is written as 123457 * 0.01 because the decimal literal 1234.57 could
    // differ from that product in its last bit.
    struct {
        double x, y, want;
    } rounds[] = {
        {2.5, 1, 3}, {-2.5, 1, -2}, {1234.5678, 0.01, 123457 * 0.01}, {7, 0, 7}, {MISS, 1, MISS}, {1, MISS, MISS},
    };
    for (auto& c : rounds)
        EXPECT_EQ(math_round(c.x, c.y), c.want) << c.x << " " << c.y;
    // Values beyond the 32-bit range stop at 2147483647 on either side of zero, and a missing
    // value goes to the positive limit.
    struct {
        double x;
        int32_t want;
    } irounds[] = {
        {2.5, 3}, {-2.5, -2}, {2.4999, 2}, {1e12, 2147483647}, {-1e12, -2147483647}, {MISS, 2147483647},
    };
    for (auto& c : irounds)
        EXPECT_EQ(math_iround(c.x), c.want) << c.x;
    EXPECT_EQ(math_floor(-0.5), -1);
    EXPECT_EQ(math_floor(mv('q')), mv('q'));
    EXPECT_EQ(math_reldif(1, 3), 0.5);
    // MISS lies above exp(709), about 8.2e307, where neighbouring doubles are far more than 1
    // apart, so subtracting 1 leaves it unchanged.
    EXPECT_EQ(math_diff(MISS, 1), MISS - 1);
    EXPECT_EQ(math_sqrt(4), 2);
    EXPECT_EQ(math_sqrt(-4), MISS);
    EXPECT_EQ(math_ln(MISS), MISS);
    EXPECT_EQ(math_exp(MISS), MISS);
}
