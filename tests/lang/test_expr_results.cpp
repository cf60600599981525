// Saved results read by expressions: r() and e(), folded at compile time.
// (The c() values are the settings commands': tests/core/cmd/test_cvalues.cpp.)
#include <string>

#include "expr/expr_test_util.h"
#include "zanto/lang/install.h"
#include "zanto/lang/results.h"

using namespace exprtest;

TEST(ExprFolding, SavedResultsAndSystemValues)
{
    make_dataset({{"x", DS_DOUBLE}}, 4);  // also starts the named-object store
    zanto_install_lang();
    res_r_clear();
    res_r_scalar("mean", 2.5);
    ASSERT_EQ(res_r_macro("cmd", "hello"), 0);
    struct {
        const char* text;
        double want;
    } cases[] = {
        {"r(mean)*2", 5}, {"r(nosuch)", MISS}, {"e(sample)", 0},  // no estimation results
    };
    for (auto& c : cases)
        EXPECT_EQ(num(c.text), c.want) << c.text;
    EXPECT_EQ(str("r(cmd)"), "hello");
    compiled bad = compile("r(1x)");
    EXPECT_EQ(bad.rc, 198);
    // Folded values are those in force when the expression is compiled.
    compiled r = compile("r(mean)", EXPR_KIND_NUM);
    ASSERT_EQ(r.rc, 0);
    res_r_scalar("mean", 7);
    EXPECT_EQ(expr_evalnum(&r.rec, 1), 2.5);
    res_r_clear();
}
