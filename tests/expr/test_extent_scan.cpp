// The one-pass scan of plain texts (numbers, operators, parentheses, blanks)
// against the full extent scan: wherever the one-pass scan takes a text, the
// full scan must end at the same place with the same copy and say nothing.
// Every text of up to five characters over a small alphabet, then random
// longer texts with blanks anywhere and characters that are not plain.
#include <random>
#include <string>

#include "expr_internal.h"
#include "expr_test_util.h"

using namespace exprtest;

namespace {

struct scan_counts {
    long taken = 0, declined = 0;
};

// The one-pass scan of the text read up to its NUL (the compiler's own
// path) takes the same texts as the scan of a text of known length and
// gives the same copy, end and shape.
void same_when_terminated(const std::string& text)
{
    std::string plain, term, plain_shape, term_shape;
    size_t pend = 0, tend = 0;
    const bool taken = expr_extent_plain(text, plain, &pend, &plain_shape);
    ASSERT_EQ(expr_extent_plain_text(text.c_str(), term, &tend, &term_shape), taken) << '"' << text << '"';
    if (!taken)
        return;
    EXPECT_EQ(term, plain) << '"' << text << '"';
    EXPECT_EQ(tend, pend) << '"' << text << '"';
    EXPECT_EQ(term_shape, plain_shape) << '"' << text << '"';
}

// Holds the scans together on text; counts what the one-pass scan took.
void agree(const std::string& text, scan_counts& n)
{
    same_when_terminated(text);
    std::string plain, full;
    size_t pend = 0, fend = 0;
    if (!expr_extent_plain(text, plain, &pend)) {
        n.declined++;
        return;
    }
    n.taken++;
    for (bool at_bracket : {false, true}) {
        out_capture cap;
        const int rc = expr_extent_full(text, false, at_bracket, full, &fend);
        ASSERT_EQ(rc, 0) << '"' << text << '"';
        EXPECT_EQ(cap.text(), "") << '"' << text << '"';
        ASSERT_EQ(full, plain) << '"' << text << '"';
        ASSERT_EQ(fend, pend) << '"' << text << '"';
    }
}

}  // namespace

TEST(ExprExtentScan, EveryShortTextAgrees)
{
    static const char alphabet[] = "1 .+-=<()!^";
    const int k = static_cast<int>(sizeof alphabet - 1);
    scan_counts n;
    std::string text;
    for (int len = 0; len <= 5; len++) {
        long total = 1;
        for (int i = 0; i < len; i++)
            total *= k;
        for (long code = 0; code < total; code++) {
            text.clear();
            for (long c = code, i = 0; i < len; i++, c /= k)
                text += alphabet[c % k];
            agree(text, n);
            if (HasFatalFailure())
                return;
        }
    }
    EXPECT_GT(n.taken, 10000);
    EXPECT_GT(n.declined, 10000);
}

TEST(ExprExtentScan, RandomTextsAgree)
{
    std::mt19937 rng(20261214);
    auto pick = [&](int m) { return std::uniform_int_distribution<int>(0, m - 1)(rng); };
    static const char* pieces[] = {"5000050000", "100000", "1",  ".5", "3.", ".", "+", "-", "*",     "/", "^", "==",
                                   "=",          "!=",     "~=", "<=", ">=", "<", ">", "&", "|",     "!", "~", "(",
                                   ")",          " ",      "  ", "x",  ",",  "[", "]", "{", "\"a\"", "`", "'", ":"};
    scan_counts n;
    for (int t = 0; t < 40000; t++) {
        std::string text;
        const bool plain_only = pick(3) != 0;
        for (int m = 1 + pick(14); m > 0; m--) {
            const int limit = plain_only ? 25 : static_cast<int>(std::size(pieces));
            text += pieces[pick(limit)];
        }
        agree(text, n);
        if (HasFatalFailure())
            return;
    }
    EXPECT_GT(n.taken, 2000);
}

TEST(ExprExtentScan, LoopSumsTakeTheOnePass)
{
    // What a loop body compiles each pass, and the texts around it that
    // must stay with the full scan.
    // The shape is its key, then each run of digits and periods with, for
    // up to 15 digits and no period, the integer they write.
    struct Case {
        const char* text;
        bool taken;
        const char* copy;
        const char* shape;
    };
    const Case cases[] = {
        {" 5000050000 + 100000", true, "5000050000+100000", "0+0 0-10=5000050000 11-17=100000"},
        {"1+2  ", true, "1+2", "0+0 0-1=1 2-3=2"},
        {"(1 + 2) * 3", true, "(1+2)*3", "(0+0)*0 1-2=1 3-4=2 6-7=3"},
        {"1 == 2", true, "1==2", "0==0 0-1=1 3-4=2"},
        {"12345678+87654321.5", true, "12345678+87654321.5", "0+0 0-8=12345678 9-19"},
        {"999999999999999*1000000000000000", true, "999999999999999*1000000000000000",
         "0*0 0-15=999999999999999 16-32"},
        {"00000000123456789+1234567.", true, "00000000123456789+1234567.", "0+0 0-17 18-26"},
        {"090807060504030 + 9", true, "090807060504030+9", "0+0 0-15=90807060504030 16-17=9"},
        {"1 2", false, nullptr, nullptr},    // the scan stops at the blank: "2" is left over
        {"1 = 2", false, nullptr, nullptr},  // stops at "="
        {"1 +", false, nullptr, nullptr},    // an operator at the end is an error
        {"(1", false, nullptr, nullptr},     // too few ')'
        {"1)", false, nullptr, nullptr},     // too many ')'
        {"x + 1", false, nullptr, nullptr},
        {"1e5", false, nullptr, nullptr},
        {"12345678e5", false, nullptr, nullptr},
        {"", false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string copy, shape;
        size_t end = 0;
        const bool taken = expr_extent_plain(c.text, copy, &end, &shape);
        EXPECT_EQ(taken, c.taken);
        if (taken) {
            EXPECT_EQ(copy, c.copy);
            EXPECT_EQ(end, std::string(c.text).size());
            EXPECT_EQ(shape, c.shape);
        }
    }
}

TEST(ExprExtentScan, LongTextsAgreeAtTheLimits)
{
    // Texts around the longest shape (200 characters) and the longest text
    // the one-pass scan takes (256): numbers, operators and blanks, with the
    // last number or the blanks across each limit.
    scan_counts n;
    for (size_t len = 190; len <= 262; len++) {
        for (int form = 0; form < 4; form++) {
            std::string text;
            while (text.size() < len) {
                if (form == 1 && text.size() + 12 >= len) {
                    text += std::string(len - text.size(), ' ');  // blanks at the end
                    break;
                }
                text += form == 2 ? "123456789012+" : "7 + 31*";
            }
            text.resize(len);
            if (form == 3)
                text.back() = '(';  // not plain at the very end
            while (!text.empty() && (text.back() == '+' || text.back() == '*'))
                text.back() = '1';
            agree(text, n);
            if (HasFatalFailure())
                return;
        }
    }
    EXPECT_GT(n.taken, 100);
    EXPECT_GT(n.declined, 50);
}

TEST(ExprExtentScan, ANulInsideACountedTextIsNotTaken)
{
    // A counted text ends at its count, not at a NUL within it: the one-pass
    // scan declines such a text wherever the NUL stands.
    const std::string texts[] = {{"1+\0002", 4}, {"12\0", 3}, {"\0001", 2}, {"(1)\0 ", 5}};
    for (const std::string& text : texts) {
        std::string copy;
        size_t end = 0;
        EXPECT_FALSE(expr_extent_plain(text, copy, &end)) << text.size();
    }
    std::string copy;
    size_t end = 0;
    EXPECT_TRUE(expr_extent_plain(std::string_view("12+3\0", 4), copy, &end));
    EXPECT_EQ(copy, "12+3");
    EXPECT_EQ(end, 4u);
}
