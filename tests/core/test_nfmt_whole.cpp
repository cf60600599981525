// The general layout "%W.0g" of whole numbers, which has its own quick route.
//
// Expected texts come from the C library's "%*lld" (a whole number of at most
// W-2 digits shows as its plain digits right-justified in W columns) or are
// worked out by hand from the layout rules; the cases on each side of the
// quick route's limits (width 8 and 26, 15 digits, fractions, missing values)
// must give the same texts as the general layouts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "zanto/core/nfmt.h"
#include "zanto/output/print.h"
#include "zanto/platform/settings.h"

namespace {

const double MISS = 0x1p1023;

std::string right(int w, long long n)
{
    char b[64];
    std::snprintf(b, sizeof b, "%*lld", w, n);
    return b;
}

// The three entry points must agree, and the two that write to a caller's
// buffer must leave the shared buffer alone.
std::string all_ways(const char* fmt, double v)
{
    std::strcpy(out_buf, "sentinel");
    char buf[64];
    nfmt_formatton(fmt, v, buf, sizeof buf);
    std::string s;
    nfmt_formatto(fmt, v, s);
    EXPECT_STREQ(out_buf, "sentinel") << fmt << " " << v;
    nfmt_format(fmt, v);
    EXPECT_EQ(std::string(out_buf), s) << fmt << " " << v;
    EXPECT_EQ(std::string(buf), s) << fmt << " " << v;
    return s;
}

struct wcase {
    const char* fmt;
    double value;
    std::string want;
};

}  // namespace

TEST(NfmtWhole, TableAroundTheQuickRoute)
{
    const bool saved = settings.dp_comma;
    settings.dp_comma = false;
    const wcase cases[] = {
        {"%18.0g", 0, right(18, 0)},
        {"%18.0g", -0.0, right(18, 0)},  // negative zero shows as zero
        {"%18.0g", 1, right(18, 1)},
        {"%18.0g", -1, right(18, -1)},
        {"%18.0g", 500000500000.0, right(18, 500000500000)},
        {"%18.0g", 999999999999999.0, right(18, 999999999999999)},  // 15 digits: quick route
        {"%18.0g", -999999999999999.0, right(18, -999999999999999)},
        {"%18.0g", 1e15, right(18, 1000000000000000)},  // 16 digits: general layout, same form
        {"%18.0g", -1e15, right(18, -1000000000000000)},
        {"%18.0g", 1e16, " 1.00000000000e+16"},  // 17 digits > W-2: exponential, 11 decimals
        {"%18.0g", 2.5, "               2.5"},
        {"%18.0g", -0.5, "               -.5"},
        {"%18.0g", MISS, "                 ."},
        {"%18.0g", std::nan(""), "                 ."},
        {"%8.0g", 123456, right(8, 123456)},  // W-2 digits fit
        {"%8.0g", -123456, right(8, -123456)},
        {"%8.0g", 1234567, " 1.2e+06"},     // one digit too many
        {"%7.0g", 12345, right(7, 12345)},  // below the quick route's widths
        {"%26.0g", 123456789012345.0, right(26, 123456789012345)},
        {"%27.0g", 42, right(27, 42)},  // one extra blank beyond 26
        {"%-18.0g", 42, "42                "},
        {"%18.0gc", 1234567, "         1,234,567"},
        {"%18,0g", 1234567, right(18, 1234567)},
        {"%9.0g", 12345678, " 1.23e+07"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(all_ways(c.fmt, c.value), c.want) << c.fmt << " " << c.value;
    settings.dp_comma = saved;
}

// Whole numbers of every length up to 15 digits, both signs, several widths.
TEST(NfmtWhole, SweepAgainstCLibrary)
{
    std::mt19937_64 rng(20261214);
    const int widths[] = {8, 12, 18, 26};
    const char* fmts[] = {"%8.0g", "%12.0g", "%18.0g", "%26.0g"};
    for (int digits = 1; digits <= 15; ++digits) {
        long long lo = 1;
        for (int i = 1; i < digits; ++i)
            lo *= 10;
        const long long hi = lo * 10 - 1;
        std::uniform_int_distribution<long long> pick(lo, hi);
        for (int k = 0; k < 20; ++k) {
            long long n = k == 0 ? lo : k == 1 ? hi : pick(rng);
            if (k % 2)
                n = -n;
            for (int w = 0; w < 4; ++w) {
                if (digits > widths[w] - 2)
                    continue;
                ASSERT_EQ(all_ways(fmts[w], double(n)), right(widths[w], n)) << fmts[w] << " " << n;
            }
        }
    }
}
