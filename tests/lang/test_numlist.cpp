// Number lists: the double and integer parsers, r(numlist) and the integer
// range list.  Expected elements are written out by hand or from the closed
// form start + k * step.
#include <cmath>
#include <string>
#include <vector>

#include "macro_test_support.h"
#include "zanto/lang/argparse.h"
#include "zanto/data/dataset.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"

namespace {

using Numlist = MacroFixture;

// One row of the table: text, flags, bounds and limit go to prs_numlist_real_at unchanged. When
// code is nonzero the row expects a refusal and expect is never read, so it can stay empty.
struct RealCase {
    const char* text;
    int flags;
    double lower, upper;
    int maxcount;
    std::vector<double> expect;  // empty with code != 0
    int code;                    // expected internal code (0: success)
};

TEST_F(Numlist, DoubleParserTable)
{
    // Compared below with EXPECT_EQ, so the parser has to store exactly this value for a period; a
    // NaN would fail even against itself.
    const double miss = ds_missval(0);
    // The bounds count only through the flags. Rows with lower and upper both 0 and no bound flag
    // still accept 1 to 5, while NUMLIST_UPPER_STRICT with an upper of 10 refuses 10 itself and
    // accepts 9.
    const RealCase cases[] = {
        {"1/5", 0, 0, 0, 100, {1, 2, 3, 4, 5}, 0},
        {"5/1", 0, 0, 0, 100, {5, 4, 3, 2, 1}, 0},
        {"5/1", NUMLIST_ASCENDING, 0, 0, 100, {}, 124},
        {"0(10)50", 0, 0, 0, 100, {0, 10, 20, 30, 40, 50}, 0},
        {"50(10)0", 0, 0, 0, 100, {50, 40, 30, 20, 10, 0}, 0},
        {"50(-10)0", 0, 0, 0, 100, {50, 40, 30, 20, 10, 0}, 0},
        {"0[5]12", 0, 0, 0, 100, {0, 5, 10}, 0},
        {"0(5]12", 0, 0, 0, 100, {}, 121},  // brackets must match
        {"0(0)5", 0, 0, 0, 100, {}, 121},
        {"1 3 to 9", 0, 0, 0, 100, {1, 3, 5, 7, 9}, 0},
        {"1 3:9", 0, 0, 0, 100, {1, 3, 5, 7, 9}, 0},
        {"3 to 9", 0, 0, 0, 100, {}, 121},    // no previous element
        {"1 3 to 0", 0, 0, 0, 100, {}, 121},  // step disagrees with direction
        {"1,2 3", 0, 0, 0, 100, {1, 2, 3}, 0},
        {"1 2 3", 0, 0, 0, 2, {}, 123},
        {"1/100000000", 0, 0, 0, 1600, {}, 123},  // stops at the limit, no huge list
        {"1 .", 0, 0, 0, 100, {}, 127},
        {"1 .", NUMLIST_MISSINGOK, 0, 0, 100, {1, miss}, 0},
        {"1 ./3", NUMLIST_MISSINGOK, 0, 0, 100, {}, 121},
        {"1.5", NUMLIST_INTEGER, 0, 0, 100, {}, 126},
        {"0 5 10", NUMLIST_LOWER | NUMLIST_UPPER_STRICT, 0, 10, 100, {}, 125},
        {"0 5 9", NUMLIST_LOWER | NUMLIST_UPPER_STRICT, 0, 10, 100, {0, 5, 9}, 0},
        {"0 1", NUMLIST_LOWER_STRICT, 0, 0, 100, {}, 125},
        {"3 1 2", NUMLIST_SORT, 0, 0, 100, {1, 2, 3}, 0},
        {"1 1", NUMLIST_ASCENDING, 0, 0, 100, {}, 124},
        {"3 2 1", NUMLIST_DESCENDING, 0, 0, 100, {3, 2, 1}, 0},
        {"x", 0, 0, 0, 100, {}, 121},
        {"-3/-1", 0, 0, 0, 100, {-3, -2, -1}, 0},
    };
    for (const RealCase& c : cases) {
        std::vector<double> out(static_cast<std::size_t>(c.maxcount) + 1);
        const int n = prs_numlist_real_at(c.text, out.data(), 0, c.maxcount, c.flags, c.lower, c.upper, "");
        if (c.code) {
            // A refusal comes back as the negated code, such as -124, so one return value carries
            // either a count or an error. The buffer is not looked at after a refusal.
            EXPECT_EQ(n, -c.code) << c.text;
            continue;
        }
        // Has to be an ASSERT: the loop indexes expect up to n, and a larger n would read past its
        // end.
        ASSERT_EQ(n, static_cast<int>(c.expect.size())) << c.text;
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(out[static_cast<std::size_t>(i)], c.expect[static_cast<std::size_t>(i)]) << c.text;
    }
}

TEST_F(Numlist, FractionalStepsLandOnTheEnd)
{
    struct Case {
        const char* text;
        double start, step;
        int count;
    };
    // The count is the number of whole steps that fit, plus one for the start. For 0(.3)1 three
    // steps fit, giving 0, .3, .6 and .9.
    const Case cases[] = {
        {"0(.1)1", 0, 0.1, 11},
        {"1(-.1)0", 1, -0.1, 11},
        {"0(.25)2", 0, 0.25, 9},
        {"0(.3)1", 0, 0.3, 4},  // 1 is not a whole number of steps away
    };
    for (const Case& c : cases) {
        std::vector<double> out(100);
        const int n = prs_numlist_real_at(c.text, out.data(), 0, 99, 0, 0, 0, "");
        ASSERT_EQ(n, c.count) << c.text;
        // Decimal steps such as .1 have no exact binary form, so the elements are compared within
        // a tolerance.
        for (int k = 0; k < n; ++k)
            EXPECT_NEAR(out[static_cast<std::size_t>(k)], c.start + k * c.step, 1e-12) << c.text << " element " << k;
    }
    // The tolerance above would accept a last element just beside 1, so this run compares exactly.
    // Adding 0.1 ten times in doubles gives 0.9999999999999999, so a plain running sum would fail
    // here.
    std::vector<double> out(20);
    ASSERT_EQ(prs_numlist_real_at("0(.1)1", out.data(), 0, 19, 0, 0, 0, ""), 11);
    EXPECT_EQ(out[10], 1.0);  // exactly the end
}

TEST_F(Numlist, EndCharactersAreGivenBack)
{
    // This form of the parser has no text argument and reads on from the tokenizer's position. The
    // parenthesis has to be the next token afterwards, because a caller that opened the group
    // still needs to see it.
    tok_begin("1/3) rest");
    std::vector<double> out(10);
    EXPECT_EQ(prs_numlist_real(out.data(), 1, 9, 0, 0, 0, ")"), 3);
    EXPECT_STREQ(tok_next(tok_delims_std), ")");
}

TEST_F(Numlist, IntegerParser)
{
    struct Case {
        const char* text;
        int flags;
        int expect_n;
        std::vector<int> expect;
    };
    // The bounds passed below are 1 and 100 in each row, but only the last row sets a flag. That
    // is why 10(-5)0 may end at 0 while "0 5" is refused. A negative expect_n is a negated code
    // and makes the element loop run zero times.
    const Case cases[] = {
        {"1/4 9", 0, 5, {1, 2, 3, 4, 9}}, {"10(-5)0", 0, 3, {10, 5, 0}}, {"1.5", 0, -126, {}}, {". 1", 0, -121, {}},
        {"0 5", NUMLIST_LOWER, -125, {}},
    };
    for (const Case& c : cases) {
        std::vector<int> out(20);
        const int n = prs_numlist_int_at(c.text, out.data(), 0, 19, c.flags, 1, 100, "");
        ASSERT_EQ(n, c.expect_n) << c.text;
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(out[static_cast<std::size_t>(i)], c.expect[static_cast<std::size_t>(i)]);
    }
}

TEST_F(Numlist, ResultIntoRAndMacro)
{
    // With a null macro name the list is looked up in r(numlist); with a name it goes into that
    // macro. Failures are positive codes here, unlike the negated ones of the parsers: two
    // elements against a minimum of three give 122.
    ASSERT_EQ(prs_numlist_result("0(.5)2", nullptr, 1, 1600, 0, 0, 0), 0);
    char buf[64] = {};
    // The lookup must come first, since res_found_text takes no name and reads the result found
    // last.
    ASSERT_EQ(res_r_find("numlist"), RES_KIND_MACRO);
    res_found_text(buf, sizeof buf);
    EXPECT_STREQ(buf, "0 .5 1 1.5 2");
    settings.dp_comma = true;  // the period is kept under a decimal comma
    ASSERT_EQ(prs_numlist_result("1e6 .25", "_nl", 1, 1600, 0, 0, 0), 0);
    EXPECT_STREQ(mac_find("_nl"), "1000000 .25");
    EXPECT_EQ(prs_numlist_result("1 2", nullptr, 3, 1600, 0, 0, 0), 122);
}

TEST_F(Numlist, IntegerRangeList)
{
    struct Case {
        const char* text;
        int rc;
        std::vector<int> expect;
    };
    // The two forms fail with different codes: a bad dash range such as 3-1 or 0-3 gives 198, a
    // single number out of range 125. The order typed is kept, so "4 2" is not sorted.
    const Case cases[] = {
        {"1-3 7", 0, {1, 2, 3, 7}},
        {"1-3,5", 0, {1, 2, 3, 5}},
        {"3-1", 198, {}},
        {"0-3", 198, {}},
        {"2001", 125, {}},  // numlist form, above 2000
        {"0", 125, {}},
        {"4 2", 0, {4, 2}},
    };
    out_capture quiet;
    for (const Case& c : cases) {
        // prs_intlist is told no buffer size, so the caller has to provide enough room.
        std::vector<int> out(2000);
        int count = -1;
        EXPECT_EQ(prs_intlist(c.text, &count, out.data()), c.rc) << c.text;
        if (c.rc)
            continue;
        ASSERT_EQ(count, static_cast<int>(c.expect.size())) << c.text;
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(out[static_cast<std::size_t>(i)], c.expect[static_cast<std::size_t>(i)]);
    }
}

}  // namespace
