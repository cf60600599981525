// Numbers as macro text: "%18.0g" without the padding, a period as decimal
// point whatever the decimal-comma setting.  Whole numbers of up to 15 digits
// take a quick route; the texts on both sides of its limits are checked.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "macro_test_support.h"
#include "zanto/core/lex.h"
#include "zanto/expr/mathfn.h"
#include "zanto/core/nfmt.h"
#include "zanto/platform/settings.h"

namespace {

using MacroFmtnum = MacroFixture;

TEST_F(MacroFmtnum, TextsOnBothSidesOfTheQuickRoute)
{
    struct mcase {
        double value;
        const char* want;
    };
    const mcase cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {-7, "-7"},
        {500000500000.0, "500000500000"},
        {999999999999999.0, "999999999999999"},
        {-999999999999999.0, "-999999999999999"},
        {1e15, "1000000000000000"},  // general layout from here
        {-1e15, "-1000000000000000"},
        {1e16, "1.00000000000e+16"},
        {2.5, "2.5"},
        {-0.25, "-.25"},
        {0x1p1023, "."},
        {std::nan(""), "."},
    };
    for (bool comma : {false, true}) {
        const bool saved = settings.dp_comma;
        settings.dp_comma = comma;
        for (const auto& c : cases) {
            char out[32];
            EXPECT_STREQ(mac_fmtnum(c.value, out), c.want) << c.value << " dp_comma " << comma;
        }
        EXPECT_EQ(settings.dp_comma, comma);
        settings.dp_comma = saved;
    }
}

// The general layout every number would take: "%18.0g" with a period, the
// padding trimmed.
std::string general(double v)
{
    nfmt_periodguard period;
    char buf[64];
    nfmt_formatton("%18.0g", v, buf, sizeof buf);
    return lex_trim(buf);
}

TEST_F(MacroFmtnum, QuickRouteAgreesWithTheGeneralLayoutOverManyValues)
{
    std::vector<double> values;
    // Every power of ten and its neighbours, both signs, up to the doubles'
    // exact integers and beyond.
    double p = 1;
    for (int e = 0; e <= 17; ++e, p *= 10)
        for (double d : {-2.0, -1.0, 0.0, 1.0, 2.0}) {
            values.push_back(p + d);
            values.push_back(-(p + d));
        }
    // Around the quick route's limit and 2^53.
    for (double base : {1e15, 0x1p53, 0x1p52, 0x1p50})
        for (int d = -50; d <= 50; ++d) {
            values.push_back(base + d);
            values.push_back(-(base + d));
        }
    // Random integers of every length, random fractions, tiny and huge
    // magnitudes.
    std::mt19937_64 rng(20261215);
    for (int i = 0; i < 20000; ++i) {
        const int digits = 1 + static_cast<int>(rng() % 17);
        std::uint64_t v = rng() % 100000000000000000ULL;
        for (int k = digits; k < 17; ++k)
            v /= 10;
        const double d = static_cast<double>(v);
        values.push_back(d);
        values.push_back(-d);
        values.push_back(d + 0.5);
        values.push_back(d / 1024);
        values.push_back(std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 200) - 150));
    }
    for (double v : {0.0, -0.0, 1e-300, -1e-300, 4.9e-324, 1e300, -1e300, 8.98846567431158e307,
                     std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), std::nan(""),
                     MATH_MISSING})
        values.push_back(v);
    for (int k = 1; k <= 26; ++k)
        values.push_back(math_missingcode(k));  // .a to .z
    int checked = 0;
    for (double v : values) {
        char out[64];
        ASSERT_EQ(std::string(mac_fmtnum(v, out)), general(v)) << "value " << v;
        // The form that gives the length writes the same text.
        char with_len[64];
        const std::size_t n = mac_fmtnumlen(v, with_len);
        ASSERT_EQ(std::string(with_len), out) << "value " << v;
        ASSERT_EQ(n, std::strlen(out)) << "value " << v;
        ++checked;
    }
    EXPECT_GT(checked, 100000);
}

}  // namespace
