// The expression compiler: precedence and splitting, the code it emits, the
// pools and limits, and every error with its message and code.
#include <cmath>
#include <string>

#include "expr_test_util.h"
#include "zanto/data/command_record.h"

using namespace exprtest;

TEST(ExprCompiler, PrecedenceAndAssociativity)
{
    // Each expected value separates the grouping the compiler should pick from the one it should
    // not. For example, 2^3^2 is 64 as (2^3)^2 but would be 512 grouped from the right. In 1e-5
    // the minus belongs to the exponent, while in 2.5e-1-1 the second minus subtracts: 0.25-1 is
    // -0.75. In 1.0X-1 the exponent is a power of two, giving 0.5.
    struct {
        const char* text;
        int version;
        double want;
    } cases[] = {
        {"10-4+3", 820, 9},  // (10-4)+3
        {"10-4-3", 820, 3},  // (10-4)-3
        {"2^3^2", 820, 64},  // (2^3)^2
        {"-2^2", 820, -4},   // -(2^2) from version 5
        {"-2^2", 500, -4},
        {"-2^2", 400, 4},  // (-2)^2 below version 5
        {"2^-1", 820, 0.5},
        {"3*-2", 820, -6},
        {"3--2", 820, 5},
        {"1e-5", 820, 1e-5},
        {"1e+5*2", 820, 2e5},
        {"2.5e-1-1", 820, -0.75},
        {"1.0X-1", 820, 0.5},
        {"3 < 2 == 0", 820, 1},  // (3<2)==0
        {"!0 == 5", 820, 0},     // (!0)==5
        {"1 | 0 & 0", 820, 1},   // 1 | (0&0)
        {"(1 | 0) & 0", 820, 0},
        {"2*(3+4)", 820, 14},
        {"((((7))))", 820, 7},
        {"8/4/2", 820, 1},   // (8/4)/2
        {"12/3*2", 820, 8},  // (12/3)*2 as "*" splits first: 12/3 * 2
        {"1 + 2 == 3", 820, 1},
        {"_pi", 820, 3.141592653589793},
        {"maxbyte()", 820, 100},
        {"minlong()", 820, -2147483647},
        {"epsdouble()", 820, 0x1.0p-52},
        {"maxdouble()", 820, 0x1.fffffffffffffp+1022},
        {"maxfloat()", 820, 0x1.fffffep+126},
        {"_caller()", 820, 8.2},
    };
    for (auto& c : cases) {
        // The guard lives for one pass of the loop, so a row is both compiled and evaluated under
        // its own version. The -2^2 rows depend on this: -4 at 500, 4 at 400.
        version_guard vg(c.version);
        // The comparison is exact, with no tolerance, so limits such as epsdouble() must match to
        // the last bit.
        EXPECT_EQ(num(c.text), c.want) << c.text << " at version " << c.version;
    }
}

TEST(ExprCompiler, EmittedCode)
{
    // The order here fixes the variable numbers in the expected code: a is 1, b 2, c 3, x1e 4 and
    // s 5. Reordering or inserting a variable breaks the rows below.
    make_dataset({{"a", DS_DOUBLE}, {"b", DS_DOUBLE}, {"c", DS_DOUBLE}, {"x1e", DS_DOUBLE}, {"s", 10}}, 3);
    // The code is postfix: operands come first, then the operation. a-b+c loads a and b, subtracts
    // (10), loads c and adds (9). Word 74 is followed by a variable number and 21 by a constant's
    // place in the pool, counted from 1. Arguments of max() are emitted last to first, so in
    // cond(a,1,2) pool entry 1 holds the 2. a*b/c divides (13) before it multiplies (11), that is
    // a*(b/c), because "*" splits first.
    struct {
        const char* text;
        std::vector<int> want;
    } cases[] = {
        {"a-b+c", {74, 1, 74, 2, 10, 74, 3, 9}},
        {"a*b/c", {74, 1, 74, 2, 74, 3, 13, 11}},
        {"a<b==c", {74, 1, 74, 2, 7, 74, 3, 3}},
        {"1e-5", {21, 1}},
        {"x1e-5", {74, 4, 21, 1, 10}},
        {"a*-b", {74, 1, 74, 2, 54, 11}},
        {"missing(a, s, c)", {74, 3, 37, 5, 74, 1, 209, 210, 211, 210, 212}},
        {"mi()", {209, 212}},
        {"a[_n-1]", {76, 21, 1, 10, 75, 1}},
        {"s[2]", {21, 1, 36, 5}},
        {"cond(a,1,2)", {21, 1, 21, 2, 74, 1, 79, 3}},
        {"max(a,b,c)", {74, 3, 74, 2, 74, 1, 87, 3}},
        {"uniform0()", {20}},
        {"\"x\"+s", {35, 0, 37, 5, 23}},
        {"s==\"x\"", {37, 5, 35, 0, 38}},
    };
    for (auto& c : cases) {
        compiled r = compile(c.text);
        ASSERT_EQ(r.rc, 0) << c.text << ": " << r.msg;
        EXPECT_EQ(words(r.rec), c.want) << c.text;
    }
    {
        // Under version 310 uniform() compiles to the single word that uniform0() gives in the
        // table above.
        version_guard vg(310);
        compiled r = compile("uniform()");
        ASSERT_EQ(r.rc, 0) << r.msg;
        EXPECT_EQ(words(r.rec), std::vector<int>{20});
    }
}

TEST(ExprCompiler, ErrorsWithMessagesAndCodes)
{
    // The 151 numbers must differ, because a repeated constant takes no new pool entry; the pool
    // holds 150, so the last one overflows it.
    std::string many;
    for (int i = 1; i <= 151; i++)
        many += (i > 1 ? "+" : "") + std::to_string(i);
    // 1200 negations and one constant come to 1202 words, below the 1500 that CodeLimit fills, so
    // the size of the code is not what refuses this text.
    std::string deep;
    for (int i = 0; i < 1200; i++)
        deep += "-(";
    deep += "1" + std::string(1200, ')');
    // The same depth reached through function arguments instead of signs and parentheses.
    std::string deepcalls;
    for (int i = 0; i < 1200; i++)
        deepcalls += "scalar(";
    deepcalls += "1" + std::string(1200, ')');
    struct {
        std::string text;
        int rc;
        const char* msg;
    } cases[] = {
        {"foo(1)", 133, "Unknown function foo()"},
        {"c(zzz)", 133, "c(zzz) undefined"},
        {many, 130, "too many literals"},
        {"sum(1)+sum(1)+sum(1)+sum(1)+sum(1)+sum(1)", 130, "Too many SUMs"},
        {"1)", 132, "too many ')' or ']'"},
        {"(1", 132, "too few ')' or ']'"},
        {"\"abc", 132, "too few quotes"},
        {"1+", 198, "invalid syntax"},
        {"", 198, "invalid syntax"},
        {"missing(missing(1))", 198, "missing() may not be nested within missing()\ninvalid syntax"},
        {"\"a\"+1", 109, "type mismatch"},
        {"1+\"a\"", 109, "type mismatch"},
        {"-\"a\"", 109, "type mismatch"},
        {"maxbyte(1)", 198, "invalid syntax"},
        {"uniform0(1)", 198, "invalid syntax"},
        {"mod(1)", 198, "invalid syntax"},
        {"max(1)", 198, "invalid syntax"},
        {"cond(1,2)", 198, "invalid syntax"},
        {"invt(1,2)", 133, "Unknown function invt()"},
        {"nosuchname", 111, "nosuchname not found"},
        {"()", 198, "invalid syntax"},
        {"1 2", 0, ""},  // the extent ends at the blank: "1" compiles
        {deep, 130, "expression too long"},
        {deepcalls, 130, "expression too long"},
    };
    for (auto& c : cases) {
        // With any kind of result accepted, the 109 rows come from operators inside the expression
        // and not from the kind requested.
        compiled r = compile(c.text, EXPR_KIND_ANY);
        EXPECT_EQ(r.rc, c.rc) << c.text;
        if (c.rc) {
            // The expected text is looked for inside what was printed, so a row may give just part
            // of the message.
            EXPECT_NE(r.msg.find(c.msg), std::string::npos) << c.text << " printed: " << r.msg;
        }
    }
}

TEST(ExprCompiler, RequestedKinds)
{
    struct {
        const char* text;
        int kind;
        int rc;
        // The kind stored in the record, 0 for a number and 1 for a string; it is compared just
        // for rows that compile.
        int got;
    } cases[] = {
        {"1", EXPR_KIND_NUM, 0, 0},    {"\"a\"", EXPR_KIND_NUM, 109, 0},    {"\"a\"", EXPR_KIND_STR, 0, 1},
        {"1", EXPR_KIND_STR, 109, 0},  {"\"a\"", EXPR_KIND_ANY, 0, 1},      {"1", EXPR_KIND_ANY, 0, 0},
        {"1", EXPR_KIND_NUMMAT, 0, 0}, {"\"a\"", EXPR_KIND_NUMMAT, 109, 0},
    };
    for (auto& c : cases) {
        compiled r = compile(c.text, c.kind);
        EXPECT_EQ(r.rc, c.rc) << c.text << " kind " << c.kind;
        if (!r.rc) {
            EXPECT_EQ(r.rec.kind, c.got) << c.text;
        }
    }
}

TEST(ExprCompiler, ConstantPool)
{
    // 150 distinct constants compile; the same constant twice is one entry.
    std::string t;
    // The numbers 1 to 150 fill the pool, and the trailing 1+2 must find its entries already
    // there.
    for (int i = 1; i <= 150; i++)
        t += std::to_string(i) + "+";
    t += "1+2";
    compiled r = compile(t, EXPR_KIND_NUM);
    ASSERT_EQ(r.rc, 0) << r.msg;
    EXPECT_EQ(expr_state.nconst, 150);
    // 1 to 150 add up to 11325, and the repeated 1+2 makes 11328.
    EXPECT_EQ(expr_evalnum(&r.rec, 1), 150.0 * 151 / 2 + 3);
    // The pool is shared until it is reset: one more distinct constant fails.
    compiled more = compile("151", EXPR_KIND_NUM, false);
    // A single constant would fit an empty pool; it fails here because the third argument, false,
    // keeps the 150 entries of the compile before.
    EXPECT_EQ(more.rc, 130);
    EXPECT_NE(more.msg.find("too many literals"), std::string::npos);
}

TEST(ExprCompiler, LiteralPool)
{
    // Eight literals of 63 characters fill the 512 bytes exactly.
    std::string t;
    // A literal takes its 63 characters and a closing zero, 64 bytes, and 8 times 64 is 512.
    for (int i = 0; i < 8; i++)
        t += std::string(i ? "+" : "") + "\"" + std::string(63, static_cast<char>('a' + i)) + "\"";
    compiled r = compile(t, EXPR_KIND_STR);
    ASSERT_EQ(r.rc, 0) << r.msg;
    EXPECT_EQ(expr_state.litused, 512);
    // One byte more does not fit.
    std::string u = t + "+\"z\"";
    compiled r2 = compile(u, EXPR_KIND_STR);
    EXPECT_EQ(r2.rc, 130);
    EXPECT_NE(r2.msg.find("too many literals"), std::string::npos);
    // A literal keeps its first 81 characters.
    compiled r3 = compile("\"" + std::string(100, 'q') + "\"", EXPR_KIND_STR);
    ASSERT_EQ(r3.rc, 0);
    // This reads the literal at the start of the pool, so it relies on the pool having been reset
    // for this compile.
    EXPECT_EQ(std::strlen(expr_state.lits), 81u);
    char buf[EXPR_STRBUF];
    // Evaluation cuts one character more than the pool does: 100 typed, 81 kept, 80 returned.
    EXPECT_EQ(std::string(expr_evalstr(&r3.rec, 1, buf)), std::string(80, 'q'));
}

TEST(ExprCompiler, CodeLimit)
{
    // "-1" is 3 words and each "+1" adds 3: 1500 words exactly.
    std::string t = "-1";
    for (int i = 0; i < 499; i++)
        t += "+1";
    compiled r = compile(t, EXPR_KIND_NUM);
    ASSERT_EQ(r.rc, 0) << r.msg;
    // lastcode is the index of the last word, not a count, so 1500 words give 1499.
    EXPECT_EQ(r.rec.lastcode, 1499);
    EXPECT_EQ(expr_evalnum(&r.rec, 1), 498);
    compiled r2 = compile("-" + t.substr(0, 2) + t.substr(2), EXPR_KIND_NUM);  // "--1+..." one word more
    EXPECT_EQ(r2.rc, 130);
    EXPECT_NE(r2.msg.find("expression too long"), std::string::npos);
}

TEST(ExprCompiler, SumAccumulators)
{
    compiled r = compile("sum(1)+sum(2)+sum(3)+sum(4)+sum(5)", EXPR_KIND_NUM);
    ASSERT_EQ(r.rc, 0) << r.msg;
    // lastsum counts from 0, with -1 for no sum() at all, while the accumulator numbers in the
    // code start at 1.
    EXPECT_EQ(r.rec.lastsum, 4);
    std::vector<int> accs;
    // The step skips an operation together with its operand words; otherwise an operand that
    // happens to be 22 would be taken for a sum.
    for (int i = 0; i <= r.rec.lastcode; i += 1 + expr_opwords(r.rec.code[i]))
        if (r.rec.code[i] == 22)
            accs.push_back(r.rec.code[i + 1]);
    EXPECT_EQ(accs, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(compile("1+2").rec.lastsum, -1);
}

TEST(ExprCompiler, ExtentScan)
{
    struct {
        const char* text;
        bool bracket;
        int rc;
        // Offset where the scan stops, after any blanks that follow the expression: "x+1 if z"
        // gives 4, the "i" of if. Blanks around an operator, or within parentheses or quotes, do
        // not end the expression, but a single "=" does, so "y = 2" gives 2.
        size_t end;
    } cases[] = {
        {"x+1 if z", false, 0, 4},  {"x + 1", false, 0, 5},         {"x + ", false, 198, 0},
        {"a==1, opt", false, 0, 4}, {"y = 2", false, 0, 2},         {"a>=1 {", false, 0, 5},
        {"w] rest", true, 0, 1},    {"(w]) rest", true, 132, 0},    {"f(a, b) c", false, 0, 8},
        {"\"a b\" c", false, 0, 6}, {"`\"a \"b\"' c", false, 0, 9},
    };
    for (auto& c : cases) {
        expr_code rec;
        size_t end = 0;
        out_capture cap;
        int rc = expr_compile_text(&rec, c.text, EXPR_KIND_ANY, c.bracket, false, &end);
        // Names that do not exist fail later with 111; only the extent matters here.
        if (c.rc == 0) {
            // 133 is for f(a, b), a function that does not exist. The end offset is expected even
            // when the compile fails this way.
            EXPECT_TRUE(rc == 0 || rc == 111 || rc == 133) << c.text << ": " << rc;
            EXPECT_EQ(end, c.end) << c.text;
        } else {
            EXPECT_EQ(rc, c.rc) << c.text;
        }
    }
}

TEST(ExprCompiler, ReadsFromTokenizerAndLeavesItAfter)
{
    const char* line = "2*3 if z";
    tok_begin(line);
    expr_code rec;
    expr_resetpools();
    ASSERT_EQ(expr_compile(&rec, EXPR_KIND_NUM, false, false), 0);
    // The record points into the caller's text instead of holding a copy, so that text must
    // outlive any use of srcbeg and srcend.
    EXPECT_EQ(rec.srcbeg, line);
    EXPECT_EQ(rec.srcend, line + 4);
    EXPECT_EQ(std::string(tok_rest()), "if z");
    EXPECT_EQ(expr_evalnum(&rec, 1), 6);
    // Extent only: nothing compiled, the position still moves.
    tok_begin("a b");
    ASSERT_EQ(expr_compile(&rec, EXPR_KIND_NUM, false, true), 0);
    EXPECT_EQ(std::string(tok_rest()), "b");
}

TEST(ExprCompiler, VariablesResolveWithinCommittedCount)
{
    make_dataset({{"price", DS_DOUBLE}, {"pr2", DS_DOUBLE}, {"weight", DS_FLOAT}}, 2);
    ds_putnum(3, 1, 7.5);
    EXPECT_EQ(num("wei"), 7.5);  // unique abbreviation
    // "pr" begins both price and pr2 and is the full name of neither.
    compiled amb = compile("pr");
    EXPECT_EQ(amb.rc, 111);
    EXPECT_NE(amb.msg.find("ambiguous abbreviation"), std::string::npos) << amb.msg;
    // A scratch variable past the committed count is not found.
    ds_obsarea.nvar_committed = 2;
    compiled scratch = compile("weight");
    EXPECT_EQ(scratch.rc, 111);
    // Puts the count back so that weight, the third variable, can be found again.
    ds_obsarea.nvar_committed = 3;
}

TEST(ExprCompiler, MatrixContextAndCoefficients)
{
    // Join operators work inside parentheses in matrix context.
    compiled j = compile("(1,2\\3,4)", EXPR_KIND_MAT);
    ASSERT_EQ(j.rc, 0) << j.msg;
    // Word 119 follows each number, 124 joins the two sides of a comma and 125 those of the
    // backslash. The comma binds tighter, so the rows 1,2 and 3,4 are built before they are
    // stacked.
    EXPECT_EQ(words(j.rec), (std::vector<int>{21, 1, 119, 21, 2, 119, 124, 21, 3, 119, 21, 4, 119, 124, 125}));
    EXPECT_EQ(j.rec.kind, 4);
    EXPECT_EQ(j.rec.tmpmat, 1);
    // Outside matrix context e(b) is refused with 509.
    compiled eb = compile("e(b)", EXPR_KIND_NUM);
    EXPECT_EQ(eb.rc, 509);
    EXPECT_NE(eb.msg.find("matrix operators that return matrices not allowed in this context"), std::string::npos);
    // A number transposed is itself.
    compiled t = compile("2'", EXPR_KIND_NUMMAT);
    ASSERT_EQ(t.rc, 0) << t.msg;
    EXPECT_EQ(words(t.rec), (std::vector<int>{21, 1}));
    // Coefficient references: without the estimation library's lookup they
    // are "last estimates not found"; with it a coefficient is marked by its
    // position (opcode 91) and compiles to its value, or to 0 in constraint
    // mode, while a standard error is only its value.
    expr_resetpools();
    expr_code rec;
    tok_begin("_b[x] + 1");
    EXPECT_EQ(expr_compilecns(&rec, EXPR_KIND_NUM, false, false), 301);
    const expr_coef_hook_t saved = expr_hooks.coef;
    // Stands in for the estimation library: kind 1 yields the value 5 at position 3, or 7 when an
    // equation is named, and another kind yields 0.5 with no position (-1). Just the name x is
    // found.
    expr_hooks.coef = [](int kind, const char* eq, const char* text, double* value, int* pos) {
        *value = kind == 1 ? 5 : 0.5;
        *pos = kind == 1 ? (eq ? 7 : 3) : -1;
        return std::string(text) == "[x]" ? 0 : 111;
    };
    expr_resetpools();
    tok_begin("_b[x] + 1");
    ASSERT_EQ(expr_compilecns(&rec, EXPR_KIND_NUM, false, false), 0);
    // In constraint mode the marker and position (91, 3) come before a constant 0 that replaces
    // the coefficient's 5, so the sum evaluates to 1.
    EXPECT_EQ(words(rec), (std::vector<int>{91, 3, 21, 1, 21, 2, 9}));
    EXPECT_EQ(expr_evalnum(&rec, 1), 1);
    compiled v = compile("_coef[x] + _se[x]", EXPR_KIND_NUM);
    ASSERT_EQ(v.rc, 0) << v.msg;
    EXPECT_EQ(expr_evalnum(&v.rec, 1), 5.5);
    compiled f = compile("[eq1]x", EXPR_KIND_NUM);
    ASSERT_EQ(f.rc, 0) << f.msg;
    // Position 7 shows that the equation name reached the hook, and success shows that a bare x
    // after the equation arrives as "[x]".
    EXPECT_EQ(words(f.rec), (std::vector<int>{91, 7, 21, 1}));
    EXPECT_EQ(compile("[eq1]_b[y]", EXPR_KIND_NUM).rc, 111);
    EXPECT_EQ(compile("[eq1", EXPR_KIND_NUM).rc, 132);
    // expr_hooks is shared state, so a replacement left in place would answer lookups made by
    // later tests.
    expr_hooks.coef = saved;
}
