// The expression interpreter: missing values through the operators,
// selection, missing(), strings, variables, subscripts, _n/_N, sum() and
// group() over observations and by-groups.
#include <cmath>
#include <string>

#include "expr_test_util.h"

using namespace exprtest;

namespace {
// Ordinary results may differ by the few units in the last place that EXPECT_DOUBLE_EQ allows.
// Missing codes sit at the top of the number range and differ only by value, so they are compared
// exactly: getting .b where .c is wanted must fail.
void expect_value(const char* text, double got, double want)
{
    if (want >= MISS)
        EXPECT_EQ(got, want) << text;  // a missing code exactly
    else
        EXPECT_DOUBLE_EQ(got, want) << text;
}
}  // namespace

TEST(ExprInterpreter, MissingValuesThroughOperators)
{
    // The overflow rows use finite doubles. 8e307*1.2 is 9.6e307, which lands among the missing
    // codes and must read as ".", while 8.9e307 lies below them and stays. The negative end has no
    // codes, so -9.6e307 stays too. The row that wants 2 adds two tests, equal to "." and less
    // than .a, so a higher code would fail it.
    struct {
        const char* text;
        int version;
        double want;
    } cases[] = {
        {". + 1", 820, MISS},
        {".a*0", 820, MISS},
        {"2/0", 820, MISS},
        {"0/0", 820, MISS},
        {". > 1e300", 820, 1},
        {"!.", 820, 0},
        {"!0", 820, 1},
        {". & 1", 820, 1},
        {"0 | .", 820, 1},
        {"0 | 0", 820, 0},
        {".a == .b", 820, 0},
        {".a == .b", 800, 0},
        {".a == .b", 700, 1},
        {".b > .a", 820, 1},
        {".b > .a", 700, 0},
        {". < .a", 820, 1},
        {"int(.b)", 820, mv('b')},
        {"trunc(-2.7)", 820, -2},
        {"floor(-2.5)", 820, -3},
        {"floor(.c)", 820, mv('c')},
        {"ceil(-2.5)", 820, -2},
        {"ceil(2.1)", 820, 3},
        {"abs(.b)", 820, MISS},
        {"-.b", 820, MISS},
        {"abs(-3)", 820, 3},
        {"1e200*1e200", 820, MISS},  // infinite result
        {"-1e200*1e200", 820, MISS},
        {"1e200*1e200 > 5", 820, 1},  // an infinity compares as "."
        {"-1e200*1e200 == .", 820, 1},
        // Sums, products and quotients that overflow into the range of the
        // missing codes are "." (not a code nobody wrote); below it they stay.
        {"8e307*1.2", 820, MISS},
        {"8e307+8e307", 820, MISS},
        {"8e307-(-8e307)", 820, MISS},
        {"8e307/0.5", 820, MISS},
        {"-(-8e307*2)", 820, MISS},
        {"(8e307*1.2 == .) + (8e307*1.2 < .a)", 820, 2},
        {"-8e307*1.2", 820, -9.6e307},
        {"8.9e307*1", 820, 8.9e307},
        {"4e307*2", 820, 8e307},
        {"sign(-3) + 10*sign(0) + 100*sign(.)", 820, MISS},
        {"sign(-3) + 10*sign(0)", 820, -1},
        {"log10(1000)", 820, 3},
        {"log10(0)", 820, MISS},
        {"ln(.a)", 820, MISS},
        {"sqrt(-1)", 820, MISS},
        {"float(.c)", 820, mv('c')},
    };
    for (auto& c : cases) {
        // Lives for one pass of the loop, so the row is both compiled and evaluated under the
        // version it names.
        version_guard vg(c.version);
        expect_value(c.text, num(c.text), c.want);
    }
}

// With three arguments cond() takes a missing condition as true, so cond(.,1,2) is 1; a fourth
// argument is what a missing condition selects instead. An empty string counts as missing, and
// max() and min() skip missing values unless there is nothing else.
TEST(ExprInterpreter, SelectionAndMissingFunction)
{
    struct {
        const char* text;
        double want;
    } cases[] = {
        {"cond(.,1,2)", 1},    {"cond(.,1,2,3)", 3},       {"cond(0,1,2,3)", 2},     {"cond(5,1,2,3)", 1},
        {"cond(.a,1,2,3)", 3}, {"missing(1, \"\", 3)", 1}, {"missing(1, \"a\")", 0}, {"missing(.z)", 1},
        {"mi()", 0},           {"missing(1,2,3)", 0},      {"max(., 3, .a)", 3},     {"min(4, ., 2)", 2},
        {"max(., .)", MISS},   {"inlist(2, 1, 2, 3)", 1},  {"inlist(.a, ., .b)", 0}, {"inlist(.a, ., .a)", 1},
    };
    for (auto& c : cases)
        expect_value(c.text, num(c.text), c.want);
    // The same selection rules with string branches: a missing condition gives "a" with two
    // branches and "c" when a third one is present.
    struct {
        const char* text;
        const char* want;
    } scases[] = {
        {"cond(0,\"a\",\"b\")", "b"}, {"cond(1,\"a\",\"b\")", "a"}, {"cond(.,\"a\",\"b\",\"c\")", "c"},
        {"cond(.,\"a\",\"b\")", "a"}, {"\"ab\"+\"cd\"", "abcd"},    {"\"\"+\"\"", ""},
    };
    for (auto& c : scases)
        EXPECT_EQ(str(c.text), c.want) << c.text;
}

TEST(ExprInterpreter, StringsConcatenateAndCompare)
{
    std::string a50(50, 'a'), b50(50, 'b');
    // The joined text would be 100 characters and is cut at 80, so all 50 a's and only 30 b's
    // remain.
    EXPECT_EQ(str("\"" + a50 + "\"+\"" + b50 + "\""), a50 + std::string(30, 'b'));
    // Byte 0xe9 is 233 and "z" is 122, so the first is greater; read as a signed char it would be
    // -23 and the row would fail. Likewise "Z" (90) sorts before "a" (97).
    struct {
        const char* text;
        double want;
    } cases[] = {
        {"\"abc\" < \"abd\"", 1},  {"\"ab\" < \"abc\"", 1},  {"\"abc\" == \"abc\"", 1},
        {"\"abc\" != \"abc\"", 0}, {"\"abc\" ~= \"ab\"", 1}, {"\"b\" >= \"a\"", 1},
        {"\"a\" <= \"a\"", 1},     {"\"\xe9\" > \"z\"", 1},  // bytes compare unsigned
        {"\"Z\" < \"a\"", 1},
    };
    for (auto& c : cases)
        EXPECT_EQ(num(c.text), c.want) << c.text;
}

TEST(ExprInterpreter, VariablesAndSubscripts)
{
    make_dataset({{"x", DS_DOUBLE}, {"s", 5}, {"b", DS_BYTE}}, 5);
    // The empty entry at index 0 lets names[i] line up with observations, which count from 1.
    const char* names[] = {"", "one", "two", "three", "four", "five"};
    for (int i = 1; i <= 5; i++) {
        // Variables are numbered from 1 in the order given to make_dataset: x is 1, s is 2, b is
        // 3. So x holds 10 to 50, and b holds its own observation number except for .c in
        // observation 2.
        ds_putnum(1, i, i * 10);
        ds_putstrz(2, i, names[i]);
        ds_putnum(3, i, i == 2 ? mv('c') : i);
    }
    // A fractional subscript is truncated, so x[1.9] reads observation 1 and gives 10. Subscripts
    // below 1, above _N, missing or huge give "." and not an error.
    struct {
        const char* text;
        int64_t obs;
        double want;
    } cases[] = {
        {"x", 3, 30},       {"x[0]", 3, MISS}, {"x[_N+1]", 3, MISS},  {"x[_N]", 1, 50},     {"x[1.9]", 4, 10},
        {"x[-1]", 4, MISS}, {"x[.]", 4, MISS}, {"x[1e300]", 4, MISS}, {"x[_n-1]", 1, MISS}, {"x[_n-1]", 4, 30},
        {"_n", 4, 4},       {"_N", 4, 5},      {"b", 2, mv('c')},  // a cell's missing code passes through
        {"b+1", 2, MISS},
    };
    for (auto& c : cases) {
        compiled r = compile(c.text, EXPR_KIND_NUM);
        ASSERT_EQ(r.rc, 0) << c.text << r.msg;
        expect_value(c.text, expr_evalnum(&r.rec, c.obs), c.want);
    }
    EXPECT_EQ(str("s", 3), "three");
    EXPECT_EQ(str("s[0]", 3), "");
    EXPECT_EQ(str("s[_N+1]", 3), "");
    EXPECT_EQ(str("s[2]+s", 1), "twoone");
    // Inside a by-group the subscripts and _n/_N are relative to it.
    expr_bounds = expr_bounds_t{3, 5, 3, 5};
    // With bounds 3 to 5, x[1] is observation 3 (30) and x[3] is observation 5 (50). x[4] would be
    // observation 6, past the group, so it is missing. Observation 4 is the second of three, hence
    // _n 2 and _N 3.
    struct {
        const char* text;
        int64_t obs;
        double want;
    } bycases[] = {
        {"x[1]", 4, 30}, {"x[3]", 4, 50}, {"x[4]", 4, MISS}, {"_n", 4, 2}, {"_N", 4, 3},
    };
    for (auto& c : bycases) {
        compiled r = compile(c.text, EXPR_KIND_NUM);
        ASSERT_EQ(r.rc, 0) << c.text;
        expect_value(c.text, expr_evalnum(&r.rec, c.obs), c.want);
    }
    // The bounds are global state, so the whole range is put back for whatever is evaluated next.
    expr_bounds = expr_bounds_t{1, 5, 1, 5};
}

TEST(ExprInterpreter, RunningSumRestartsPerGroup)
{
    make_dataset({{"x", DS_DOUBLE}}, 6);
    const double xs[] = {1, MISS, 2, 4, math_missingcode(1), 8};
    for (int i = 1; i <= 6; i++)
        ds_putnum(1, i, xs[i - 1]);
    // One compiled record serves all the passes below. The running total carries over from one
    // evaluation to the next, so the observations have to be visited in ascending order.
    compiled r = compile("sum(x)", EXPR_KIND_NUM);
    ASSERT_EQ(r.rc, 0);
    // Missing values add nothing and the total carries on: 1, 1, 1+2=3, 3+4=7, 7, 7+8=15.
    const double whole[] = {1, 1, 3, 7, 7, 15};
    for (int i = 1; i <= 6; i++)
        EXPECT_EQ(expr_evalnum(&r.rec, i), whole[i - 1]) << i;
    // Two by-groups: 1..3 and 4..6.
    const double grouped[] = {1, 1, 3, 4, 4, 12};
    // The total stands at 15 from the pass above, yet observation 1 must give 1 again and
    // observation 4 must give 4, so it restarts at the first observation of the current bounds.
    for (int i = 1; i <= 6; i++) {
        int first = i <= 3 ? 1 : 4, last = i <= 3 ? 3 : 6;
        expr_bounds = expr_bounds_t{first, last, first, last};
        EXPECT_EQ(expr_evalnum(&r.rec, i), grouped[i - 1]) << i;
    }
    expr_bounds = expr_bounds_t{1, 6, 1, 6};
    // group(3) over six observations: three equal groups.
    compiled g = compile("group(3)", EXPR_KIND_NUM);
    ASSERT_EQ(g.rc, 0);
    const double groups[] = {1, 1, 2, 2, 3, 3};
    for (int i = 1; i <= 6; i++)
        EXPECT_EQ(expr_evalnum(&g.rec, i), groups[i - 1]) << i;
    EXPECT_EQ(num("group(.)"), MISS);
    // A range of a single observation, where group(0) is 1; over six observations group(-1) is
    // missing.
    expr_bounds = expr_bounds_t{2, 2, 2, 2};
    EXPECT_EQ(num("group(0)", 2), 1);
    expr_bounds = expr_bounds_t{1, 6, 1, 6};
    EXPECT_EQ(num("group(-1)"), MISS);
}

// The standing pointers are aimed at two local records. Different slots, 0 and 4, are filled to
// show that the reset reaches both records and not just the first slot. expr_resetall must clear
// the sums as well as the constant and literal counters.
TEST(ExprInterpreter, ResetSumsOfStandingRecords)
{
    expr_code a, b;
    expr_state.standing_exp = &a;
    expr_state.standing_if = &b;
    a.sums[0] = 3;
    b.sums[4] = 4;
    expr_resetsums();
    EXPECT_EQ(a.sums[0], 0);
    EXPECT_EQ(b.sums[4], 0);
    expr_state.nconst = 5;
    expr_state.litused = 7;
    a.sums[1] = 2;
    expr_resetall();
    EXPECT_EQ(expr_state.nconst, 0);
    EXPECT_EQ(expr_state.litused, 0);
    EXPECT_EQ(a.sums[1], 0);
    // The records are locals, so the global pointers must be cleared before they go out of scope,
    // or a later reset would write through dangling pointers.
    expr_state.standing_exp = nullptr;
    expr_state.standing_if = nullptr;
}
