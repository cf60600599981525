// Option lists: recording, lookup by abbreviation, typed getters and the
// final check that reports options nobody consumed.
#include <string>

#include "parse_fixture.h"
#include "zanto/core/rc.h"

namespace {

// Fixture for option tests. A test parses a line, calls the typed getters, which consume the
// options they recognize, and then calls prs_opt_check, which reports what is left over.
class Options : public ParseTest {
protected:
    // Parses "line" as a command that allows only options.
    int opts(const std::string& line)
    {
        // A zero here leaves options allowed, while the varlist is refused. Tests that need
        // another setting call parse directly, because this helper overwrites both fields on each
        // call.
        prs_cmd.spec_options = 0;
        prs_cmd.spec_varlist = prs_notallowed;
        return parse(line);
    }
};

// One row for the on/off getter. The message is written without its newline, which the comparison
// adds, and is ignored when check_rc is 0.
struct SwitchCase {
    const char* line;
    int value;  // prs_opt_onoff("detail", 1, 0)
    int check_rc;
    const char* message;
};

TEST_F(Options, DetailWithMinimumOne)
{
    // A minimum of 1 lets "d" stand for detail, but a longer word or another case does not match.
    // The getter consumes one option, so in "detail detail" the second is left for the check to
    // refuse. An argument in parentheses makes the getter return its default, and the check then
    // reports the spelling typed, det().
    const SwitchCase cases[] = {
        {", d", 1, 0, ""},
        {", de", 1, 0, ""},
        {", detail", 1, 0, ""},
        {"", 0, 0, ""},
        {", det()", 0, 198, "option det() incorrectly specified"},
        {", det ()", 0, 198, "option det() incorrectly specified"},
        {", details", 0, 198, "option details not allowed"},
        {", Detail", 0, 198, "option Detail not allowed"},
        {", detail detail", 1, 198, "option detail not allowed"},
        {", nodetail", 0, 0, ""},
        {", detail nodetail", 1, 198, "option nodetail not allowed"},
    };
    for (const auto& c : cases) {
        out_capture cap;
        ASSERT_EQ(opts(c.line), 0) << c.line;
        // The getter has to run before the check; otherwise detail would still be unconsumed and
        // be reported itself.
        EXPECT_EQ(prs_opt_onoff("detail", 1, 0), c.value) << c.line;
        EXPECT_EQ(prs_opt_check(), c.check_rc) << c.line;
        EXPECT_EQ(cap.text(), c.check_rc ? std::string(c.message) + "\n" : "") << c.line;
    }
}

TEST_F(Options, SeventyOptionsAndNoMore)
{
    std::string line = ",";
    // Builds o0 to o69, exactly 70 distinct options. One more makes parse itself fail with 1003,
    // before any getter is called.
    for (int i = 0; i < 70; ++i)
        line += " o" + std::to_string(i);
    out_capture cap;
    EXPECT_EQ(opts(line), 0);
    EXPECT_EQ(prs_cmd.opts.count, 70);
    EXPECT_EQ(opts(line + " extra"), 1003);
    EXPECT_NE(cap.text().find("too many options"), std::string::npos);
}

TEST_F(Options, NotAllowedAtAll)
{
    out_capture cap;
    // Set by hand and followed by parse, since opts() would put spec_options back to 0.
    prs_cmd.spec_options = prs_notallowed;
    EXPECT_EQ(parse(", detail"), 101);
    EXPECT_EQ(cap.text(), "options not allowed\n");
}

TEST_F(Options, ArgumentsAreSkippedWhole)
{
    out_capture cap;
    // The parenthesis inside the quotes does not close the argument and the inner pair is counted,
    // so a, b and c are three options. The text returned for a keeps its quotes and inner
    // parentheses and loses only the outer pair.
    ASSERT_EQ(opts(", a(\"x)y\" (b c)) b(1) c"), 0);
    EXPECT_EQ(prs_cmd.opts.count, 3);
    char buf[100];
    EXPECT_STREQ(prs_opt_string("a", 1, buf, sizeof buf), "\"x)y\" (b c)");

    // The inner group closes but the outer one stays open, so the parse ends with a parenthesis
    // still owed.
    EXPECT_EQ(opts(", a(b (c)"), 100);
    EXPECT_EQ(cap.text(), ") required\n");
    cap.clear();
    EXPECT_EQ(opts(", a(\"open)"), 198);
    EXPECT_EQ(cap.text(), "unmatched quote\n");
}

// One row for prs_opt_level. The level and check_rc fields are used only when rc is 0.
struct LevelCase {
    const char* line;
    int rc;  // of prs_opt_level
    int level;
    int check_rc;
    const char* message;
};

TEST_F(Options, Level)
{
    // The fallback when the option is absent or unreadable; 95 differs from the levels given in
    // the accepted rows, so a default cannot pass for a parsed value.
    settings.level = 95;
    // There are two ways to fail. A whole number outside 10 to 99 is refused by the getter at once
    // with 198. Text that is not a whole number, such as 9.5 or x, lets the getter return 0 with
    // level 95, and the error appears only in the check.
    const LevelCase cases[] = {
        {", level(90)", 0, 90, 0, ""},
        {", l(80)", 0, 80, 0, ""},
        {"", 0, 95, 0, ""},
        {", level(100)", 198, 95, 0, "level must be between 10 and 99\n"},
        {", level(9)", 198, 95, 0, "level must be between 10 and 99\n"},
        {", level(9.5)", 0, 95, 198, "option level() incorrectly specified\n"},
        {", level(x)", 0, 95, 198, "option level() incorrectly specified\n"},
    };
    for (const auto& c : cases) {
        out_capture cap;
        ASSERT_EQ(opts(c.line), 0) << c.line;
        EXPECT_EQ(prs_opt_level(1), c.rc) << c.line;
        if (c.rc == 0) {
            EXPECT_EQ(prs_cmd.level, c.level) << c.line;
            EXPECT_EQ(prs_opt_check(), c.check_rc) << c.line;
        }
        EXPECT_EQ(cap.text(), c.message) << c.line;
    }
}

TEST_F(Options, Integers)
{
    // The default of -1 marks the refused rows. 2147483647 is the largest 32-bit int, and one more
    // has to be refused instead of wrapping to a negative value.
    struct Case {
        const char* line;
        int value;
        int check_rc;
    } cases[] = {
        {", n(12)", 12, 0},           {", n(-3)", -3, 0},    {", n( 7 )", 7, 0},    {", n(2147483647)", 2147483647, 0},
        {", n(2147483648)", -1, 198}, {", n(1.5)", -1, 198}, {", n(1 2)", -1, 198}, {", n", -1, 198},
    };
    for (const auto& c : cases) {
        out_capture cap;
        ASSERT_EQ(opts(c.line), 0);
        EXPECT_EQ(prs_opt_int("n", 1, -1), c.value) << c.line;
        EXPECT_EQ(prs_opt_check(), c.check_rc) << c.line;
    }
}

TEST_F(Options, NumbersAndNumlists)
{
    double out[10];
    out_capture cap;
    ASSERT_EQ(opts(", at(1, 2.5, .a)"), 0);
    // The arguments after the name are the shortest abbreviation, the buffer, its capacity and
    // whether missing values are accepted.
    ASSERT_EQ(prs_opt_numbers("at", 2, out, 5, true), 3);
    EXPECT_EQ(out[1], 2.5);
    EXPECT_TRUE(ds_ismissing(out[2]));
    EXPECT_EQ(prs_opt_check(), 0);

    // Three numbers for a capacity of two: the getter returns 0 instead of a shortened list, and
    // the option is left for the check to report.
    ASSERT_EQ(opts(", at(1, 2, 3)"), 0);
    EXPECT_EQ(prs_opt_numbers("at", 2, out, 2, true), 0);
    EXPECT_EQ(prs_opt_check(), 198);

    ASSERT_EQ(opts(", at(1/4 10(5)20)"), 0);
    // 1/4 gives four elements and 10(5)20 gives three, seven in all.
    ASSERT_EQ(prs_opt_numlist("at", 2, out, 10, false), 7);
    const double want[] = {1, 2, 3, 4, 10, 15, 20};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(out[i], want[i]);
    EXPECT_EQ(prs_opt_check(), 0);

    ASSERT_EQ(opts(", at(1/20)"), 0);
    EXPECT_EQ(prs_opt_numlist("at", 2, out, 10, false), 0);
    EXPECT_EQ(prs_opt_check(), 198);
}

TEST_F(Options, Words)
{
    char buf[40];
    out_capture cap;
    ASSERT_EQ(opts(", names(a   \"b c\")"), 0);
    // The limit is two words and the quoted "b c" counts as one. The result joins words with
    // single blanks and drops the quotes, so it no longer shows where a quoted word began.
    EXPECT_STREQ(prs_opt_words("names", 1, buf, sizeof buf, 2), "a b c");
    EXPECT_EQ(prs_opt_check(), 0);

    ASSERT_EQ(opts(", names(a b c)"), 0);
    EXPECT_STREQ(prs_opt_words("names", 1, buf, sizeof buf, 2), "");
    EXPECT_EQ(prs_opt_check(), 198);
    EXPECT_EQ(cap.text(), "option names() incorrectly specified\n");

    // Four characters and the terminator need five bytes. The getter refuses and returns an empty
    // text instead of cutting the word.
    char tiny[4];
    ASSERT_EQ(opts(", names(abcd)"), 0);
    EXPECT_STREQ(prs_opt_words("names", 1, tiny, sizeof tiny, 5), "");
    EXPECT_EQ(prs_opt_check(), 198);
}

TEST_F(Options, UsingAndSaving)
{
    // A result of 0 means refused, 1 a name alone, and 2 a name with replace. Replace must be
    // spelled out, must come last, and is accepted only when saving is true.
    struct Case {
        const char* line;
        bool saving;
        int result;
        const char* name;
        int check_rc;
    } cases[] = {
        {", saving(f, replace)", true, 2, "f", 0},  {", saving(\"my f.dta\")", true, 1, "my f.dta", 0},
        {", saving(f, rep)", true, 0, "", 198},     {", saving(f, replace x)", true, 0, "", 198},
        {", saving()", true, 0, "", 198},           {", using(/tmp/a.dta)", false, 1, "/tmp/a.dta", 0},
        {", using(a, replace)", false, 0, "", 198},
    };
    for (const auto& c : cases) {
        out_capture cap;
        // Not initialized, so the refused rows also require the getter to write an empty name.
        char dst[500];
        ASSERT_EQ(opts(c.line), 0);
        EXPECT_EQ(prs_opt_using(1, dst, c.saving), c.result) << c.line;
        EXPECT_STREQ(dst, c.name) << c.line;
        EXPECT_EQ(prs_opt_check(), c.check_rc) << c.line;
    }
}

TEST_F(Options, RangeChecks)
{
    out_capture cap;
    EXPECT_EQ(prs_check_irange("iterate", 5, 0, 16000), 0);
    EXPECT_EQ(prs_check_irange("iterate", -1, 0, 16000), 198);
    EXPECT_EQ(prs_check_rrange("tolerance", 2.0, 0, 1), 198);
    // The passing call prints nothing. The integer check prints its bounds as whole numbers, the
    // real one with three decimals.
    EXPECT_EQ(cap.text(), "iterate must be between 0 and 16000\n"
                          "tolerance must be between 0.000 and 1.000\n");
}

TEST_F(Options, ResumeAfterSecondComma)
{
    // Five observations, so the range 2/3 lies inside the data.
    make_data({{"a", DS_FLOAT}}, 5);
    prs_cmd.spec_options = 0;
    out_capture cap;
    ASSERT_EQ(parse("a, detail , in 2/3"), 0);
    EXPECT_EQ(prs_cmd.opts.count, 1);
    EXPECT_EQ(prs_cmd.in_first, 2);
    EXPECT_EQ(prs_cmd.in_last, 3);
    EXPECT_EQ(prs_opt_onoff("detail", 1, 0), 1);
    EXPECT_EQ(prs_opt_check(), 0);

    // Without the second comma the clause words are options.
    ASSERT_EQ(parse("a, detail in 2/3"), 0);
    EXPECT_EQ(prs_cmd.in_given, 0);
    EXPECT_EQ(prs_opt_onoff("detail", 1, 0), 1);
    EXPECT_EQ(prs_opt_check(), 198);
    EXPECT_EQ(cap.text(), "option in not allowed\n");
}

TEST_F(Options, Abbreviations)
{
    EXPECT_TRUE(prs_isabbrev("reg", "regress", 3));
    EXPECT_FALSE(prs_isabbrev("re", "regress", 3));
    EXPECT_FALSE(prs_isabbrev("regression", "regress", 3));
    EXPECT_FALSE(prs_isabbrev("Reg", "regress", 3));
    EXPECT_TRUE(prs_isabbrev_nc("Reg", "regress", 3));
    // An empty word is no abbreviation even when the minimum length is 0.
    EXPECT_FALSE(prs_isabbrev("", "regress", 0));
}

}  // namespace


namespace {

// Number-list arguments of options, item forms and failures.
TEST_F(Options, NumlistArguments)
{
    // Each row with a result of 0 is a refusal, the empty argument included, so the same field
    // also decides the expected code of the check. 1/20 is refused because the buffer holds 10.
    struct Case {
        const char* arg;
        int result;  // count; 0 when refused
        std::vector<double> values;
    } cases[] = {
        {"1/5", 5, {1, 2, 3, 4, 5}},
        {"5/1", 5, {5, 4, 3, 2, 1}},
        {"0(10)50", 6, {0, 10, 20, 30, 40, 50}},
        {"50(-10)0", 6, {50, 40, 30, 20, 10, 0}},
        {"1 3 to 9", 5, {1, 3, 5, 7, 9}},
        {"1, 2.5", 2, {1, 2.5}},
        {"0(0)5", 0, {}},
        {"3 to 9", 0, {}},
        {"1 x", 0, {}},
        {"1/20", 0, {}},
        {"", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg);
        double out[10];
        out_capture cap;
        ASSERT_EQ(opts(std::string(", at(") + c.arg + ")"), 0);
        ASSERT_EQ(prs_opt_numlist("at", 1, out, 10, false), c.result);
        for (int i = 0; i < c.result; ++i)
            EXPECT_EQ(out[i], c.values[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(prs_opt_check(), c.result ? 0 : 198);
    }
    // 0(.1)1 gives 11 elements, the last exactly 1; missing values only when allowed.
    double out[20];
    // Both options are on one line, so the final check passes only after both getters have
    // consumed theirs.
    ASSERT_EQ(opts(", at(0(.1)1) m(1 . .a)"), 0);
    ASSERT_EQ(prs_opt_numlist("at", 1, out, 20, false), 11);
    EXPECT_EQ(out[10], 1.0);
    EXPECT_EQ(prs_opt_numlist("m", 1, out, 20, true), 3);
    EXPECT_TRUE(ds_ismissing(out[2]));
    EXPECT_EQ(prs_opt_check(), 0);
}

}  // namespace
