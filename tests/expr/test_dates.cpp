// Dates through the expression language: the calendar, the periodic dates,
// the text readers with their masks and top years, and the display formats.
#include <string>

#include "expr_test_util.h"
#include "zanto/core/dates.h"
#include "zanto/expr/date_parse.h"
#include "zanto/core/nfmt.h"
#include "zanto/output/print.h"

using exprtest::MISS;
using exprtest::num;

namespace {

// Pairs an expression text with the number it must give. The calendar and reading tests hand
// arrays of these pairs to check, which evaluates each text through num and compares exactly, with
// MISS treated like any other number. The display test instead calls date_format directly and
// reads the text from out_buf, a shared buffer that the next formatting call overwrites.
struct Case {
    const char* text;
    double want;
};

void check(const Case* cases, size_t n)
{
    for (size_t i = 0; i < n; i++)
        EXPECT_EQ(num(cases[i].text), cases[i].want) << cases[i].text;
}

}  // namespace

TEST(Dates, CalendarFunctions)
{
    // Day 0 is 1 January 1960, so mdy(1,15,1999) is 39 * 365 + 10 leap days + 14 = 14259. Week 52
    // takes the days left over at the end of a year: 31 December 2001 is day 365, which plain
    // sevens would put in week 53. So dofw(52) is 366, the first day of 1961, and not 364. mdy
    // truncates its arguments, but yq(1999.5,1) keeps the half year: 39.5 * 4 = 158.
    const Case cases[] = {
        {"mdy(1,1,1960)", 0},
        {"mdy(1,15,1999)", 14259},
        {"mdy(2,29,2000)", 14669},
        {"mdy(2,29,1900)", MISS},
        {"mdy(1,1,100)", -679350},
        {"mdy(12,31,9999)", 2936549},
        {"mdy(1,1,99)", MISS},
        {"mdy(1.9,15.7,1999.5)", 14259},
        {"mdy(1,.,1999)", MISS},
        {"dow(0)", 5},
        {"dow(-1)", 4},
        {"dow(-679351)", MISS},
        {"dow(2936550)", MISS},
        {"year(2936550)", MISS},
        {"year(14259)", 1999},
        {"month(14259)", 1},
        {"day(14259)", 15},
        {"yofd(-1)", 1959},
        {"doy(mdy(12,31,2000))", 366},
        {"week(mdy(12,23,2001))", 51},
        {"week(mdy(12,24,2001))", 52},
        {"week(mdy(12,31,2001))", 52},
        {"wofd(mdy(1,1,1960))", 0},
        {"mofd(mdy(1,1,1959))", -12},
        {"qofd(mdy(6,30,1960))", 1},
        {"hofd(mdy(7,1,1960))", 1},
        {"mofd(3000000)", MISS},
        {"quarter(mdy(8,1,2001))", 3},
        {"halfyear(mdy(6,30,2001))", 1},
        {"halfyear(mdy(7,1,2001))", 2},
        {"dofm(-1)", -31},
        {"dofq(-1)", -92},
        {"dofw(-1)", -8},
        {"dofw(52)", 366},
        {"dofm(5.7)", 152},
        {"dofh(1)", 182},
        {"dofy(1961)", 366},
        {"dofd(.a)", MISS},
        {"dofd(42)", 42},
        {"yw(1960,1)", 0},
        {"yw(999,1)", MISS},
        {"ym(2000,13)", MISS},
        {"yq(1999.5,1)", 158},
        {"yh(1999,1)", 78},
    };
    check(cases, std::size(cases));
}

TEST(Dates, ReadingText)
{
    // A two-digit year needs a century from the mask, as in md19y, or from a top year; giving both
    // yields MISS. Top year 2020 reads 20 as 2020 but 21 as 1921, since no year may pass the top.
    // Periodic readers count periods from 1960, so 1999q3 is 39 * 4 + 2 = 158.
    const Case cases[] = {
        {"date(\"15jan1999\",\"dmy\")", 14259},
        {"date(\"15 January 1999\",\"dmy\")", 14259},
        {"date(\"15-01-1999\",\"dmy\")", 14259},
        {"date(\"1999/01/15\",\"ymd\")", 14259},
        {"date(\"january 15, 1999\",\"mdy\")", 14259},
        {"daily(\" 15 SEPT 1999 \",\"dmy\")", 14502},
        {"date(\"15 ja 1999\",\"dmy\")", MISS},
        {"date(\"15jan1999\",\"d my\")", MISS},
        {"date(\"15jan1999\",\"ddy\")", MISS},
        {"date(\"jan151999\",\"mdy\")", MISS},
        {"date(\"15jan1999x\",\"dmy\")", MISS},
        {"date(\"31feb1999\",\"dmy\")", MISS},
        {"date(\"1/15/99\",\"mdy\")", MISS},
        {"date(\"1/15/99\",\"md19y\")", 14259},
        {"date(\"1/15/15\",\"mdy\",2020)", 20103},
        {"date(\"1/15/20\",\"mdy\",2020)", 21929},
        {"date(\"1/15/21\",\"mdy\",2020)", -14230},
        {"date(\"1/15/99\",\"md19y\",2020)", MISS},
        {"date(\"1/15/99\",\"mdy\",999)", MISS},
        {"date(\"1/15/1999\",\"mdy\",.)", 14259},
        {"date(\"1/15/99999999999\",\"mdy\")", MISS},
        {"monthly(\"1999m11\",\"ym\")", 478},
        {"quarterly(\"1999q3\",\"yq\")", 158},
        {"halfyearly(\"1999h1\",\"yh\")", 78},
        {"halfyearly(\"1999 h1\",\"yh\")", 78},
        {"weekly(\"2004w7\",\"yw\")", 2294},
        {"monthly(\"jan1999\",\"my\")", 468},
        {"monthly(\"1999jan\",\"ym\")", 468},
        {"monthly(\"3/1999\",\"my\")", 470},
        {"yearly(\"99\",\"y\",2020)", 1999},
        {"yearly(\"1999\",\"y\")", 1999},
        {"yearly(\"99\",\"19y\")", 1999},
        {"quarterly(\"1999q5\",\"yq\")", MISS},
        {"quarterly(\"1999q3\",\"yy\")", MISS},
        {"quarterly(\"1999q3\",\"yqx\")", MISS},
    };
    check(cases, std::size(cases));
    {
        // The guard must end with this block: under 500 the year 99 is read as 1999 without a top
        // year, while the same call after the block expects MISS.
        exprtest::version_guard v(500);
        EXPECT_EQ(date_parse("1/15/99", "mdy", MISS), 14259);
        EXPECT_EQ(date_parse_periodic('m', "99m1", "ym", MISS), MISS);  // no default century here
    }
    EXPECT_EQ(date_parse("1/15/99", "mdy", MISS), MISS);
}

TEST(Dates, DisplayFormats)
{
    struct FmtCase {
        const char* fmt;
        double value;
        const char* want;
    };
    // Short results are padded: 1960m1 has 6 characters and comes out in 8, with the blanks on the
    // left, or on the right when the format has a minus sign. An underscore in a format prints as
    // a blank.
    const FmtCase cases[] = {
        {"%td", 0, "01jan1960"},   {"%tdD/N/Y", 0, "01/01/60"}, {"%tm", 0, "  1960m1"},
        {"%-tm", 0, "1960m1  "},   {"%tq", 158, "  1999q3"},    {"%dM_d,_CY", 14259, "  January 15, 1999"},
        {"%tw", 2294, "  2004w7"}, {"%th", 78, "  1999h1"},     {"%ty", 1999, "    1999"},
    };
    for (const FmtCase& c : cases) {
        date_format(c.fmt, c.value);
        EXPECT_EQ(std::string(out_buf), c.want) << c.fmt << " " << c.value;
    }
    // Not a supported date, or a code that does not exist: the value goes
    // through the number format %9g instead.
    const FmtCase fallback[] = {{"%td", 2936550, ""}, {"%tdx", 5, ""}, {"%dM_x", 0, ""}};
    for (const FmtCase& c : fallback) {
        nfmt_format("%9g", c.value);
        // The text is copied because date_format writes its own result into the same buffer.
        std::string want = out_buf;
        date_format(c.fmt, c.value);
        EXPECT_EQ(std::string(out_buf), want) << c.fmt;
    }
}
