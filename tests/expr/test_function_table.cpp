// The one function table and the opcode table: their rows agree with each
// other, and the rows that choose an opcode by version, argument count or
// argument kind compile to the opcode they name.
#include <set>
#include <string>
#include <utility>

#include "expr_internal.h"
#include "expr_test_util.h"

using namespace exprtest;

TEST(OpcodeTable, NamesOperandsAndReadiness)
{
    std::set<std::string> seen;
    for (int op = 1; op <= 248; ++op) {
        const std::string name = expr_opname(op);
        EXPECT_NE(name, "?") << op;
        EXPECT_TRUE(seen.insert(name).second) << "two opcodes named " << name;
    }
    EXPECT_STREQ(expr_opname(0), "?");
    EXPECT_STREQ(expr_opname(249), "?");
    EXPECT_STREQ(expr_opname(EXPR_OP_CONST), "const");
    EXPECT_STREQ(expr_opname(EXPR_OP_TSVAR), "tsvar");
    EXPECT_EQ(expr_opwords(EXPR_OP_TSVAR), 2);
    EXPECT_EQ(expr_opwords(EXPR_OP_INLIST), 1);
    EXPECT_EQ(expr_opwords(EXPR_OP_ADD), 0);
    EXPECT_TRUE(expr_opready(EXPR_OP_REGEXM));
    EXPECT_TRUE(expr_opready(EXPR_OP_DET));    // run by the matrix library
    EXPECT_FALSE(expr_opready(EXPR_OP_COEF));  // a marker the compiler leaves, never run
}

TEST(FunctionTable, RowsAreWellFormed)
{
    for (int i = 0; i < expr_nfunctab; ++i) {
        const expr_fn& f = expr_functab[i];
        SCOPED_TRACE(f.name);
        EXPECT_GE(f.op, 1);
        EXPECT_LE(f.op, 248);
        EXPECT_LE(f.fewest, f.most);
        // A count operand exactly when the form says so.
        EXPECT_EQ(expr_opwords(f.op) == 1, f.form == expr_fnform::COUNT);
        const std::string kinds = f.kinds;
        EXPECT_EQ(kinds.find_first_not_of("nsm"), std::string::npos);
        EXPECT_EQ(kinds.empty(), f.most == 0 || f.form == expr_fnform::RESERVED || f.form == expr_fnform::RESERVED_MAT);
        EXPECT_NE(std::string("nsm").find(f.result), std::string::npos);
    }
}

// The opcode each call compiles to (the last word of the record, or the one
// before a count operand), under a version.
TEST(FunctionTable, VersionCountAndKindChooseTheOpcode)
{
    make_dataset({{"x", DS_DOUBLE}}, 1);
    struct Case {
        int version;
        const char* text;
        int op;  // 0: refused with rc
        int rc;
    };
    const Case cases[] = {
        {820, "uniform()", EXPR_OP_UNIFORM, 0},
        {310, "uniform()", EXPR_OP_UNIFORM0, 0},
        {600, "invchi(2,.5)", EXPR_OP_INVCHI, 0},
        {700, "invchi(2,.5)", 0, 133},
        {820, "normalden(1)", EXPR_OP_NORMALDEN, 0},
        {820, "normalden(1,2)", EXPR_OP_NORMALDEN2, 0},
        {820, "normalden(1,2,3)", EXPR_OP_NORMALDEN3, 0},
        {820, "normalden(1,2,3,4)", 0, 198},
        {900, "normd(1,2)", EXPR_OP_NORMALDEN2, 0},
        {1000, "normd(1,2)", 0, 133},
        {820, "inrange(1,0,2)", EXPR_OP_INRANGE, 0},
        {820, "inrange(\"b\",\"a\",\"c\")", EXPR_OP_SINRANGE, 0},
        {820, "inrange(1,\"a\",2)", 0, 109},
        {820, "cond(1,2,3)", EXPR_OP_COND, 0},
        {820, "cond(1,\"a\",\"b\")", EXPR_OP_SCOND, 0},
        {820, "cond(1,2)", 0, 198},
        {820, "plural(2,\"x\")", EXPR_OP_PLURAL, 0},
        {820, "plural(2,\"x\",\"+es\")", EXPR_OP_PLURAL3, 0},
        {820, "monthly(\"2000m1\",\"ym\")", EXPR_OP_MONTHLY, 0},
        {820, "monthly(\"00m1\",\"ym\",2000)", EXPR_OP_MONTHLY3, 0},
        {900, "index(\"abc\",\"b\")", EXPR_OP_STRPOS, 0},
        {1000, "index(\"abc\",\"b\")", 0, 133},
        {820, "string(1)", EXPR_OP_STRING, 0},
        {820, "max(1,2,3)", EXPR_OP_MAX, 0},
        {820, "round(1.5)", EXPR_OP_ROUND, 0},
        {820, "det(x)", 0, 111},  // no matrix x (no matrix library linked)
        {820, "rownumb(x,\"a\")", 0, 111},
        {820, "rownumb(x)", 0, 198},
    };
    for (const Case& c : cases) {
        version_guard v(c.version);
        compiled r = compile(c.text, EXPR_KIND_ANY);
        EXPECT_EQ(r.rc, c.rc) << c.version << " " << c.text << ": " << r.msg;
        if (c.rc != 0 || r.rc != 0)
            continue;
        const std::vector<int> w = words(r.rec);
        ASSERT_FALSE(w.empty()) << c.text;
        const int last = w.back();
        const int before = w.size() >= 2 ? w[w.size() - 2] : -1;
        EXPECT_TRUE(last == c.op || (expr_opwords(c.op) == 1 && before == c.op))
            << c.version << " " << c.text << " ends in " << expr_opname(last);
    }
}
