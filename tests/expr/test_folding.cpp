// Values folded at compile time: value-label literals, saved results, c()
// values, e(sample); and variables with time-series operators.
#include <string>

#include "expr_test_util.h"
#include "zanto/data/chars.h"
#include "zanto/data/labels.h"
#include "zanto/data/command_record.h"

using namespace exprtest;

// Compiles expression texts, inspects the code words they produce and evaluates the record at a
// chosen observation. The dataset, labels and sort state are shared globals, so each test sets
// them up before compiling.
TEST(ExprFolding, ValueLabelLiterals)
{
    make_dataset({{"x", DS_DOUBLE}}, 1);
    ASSERT_EQ(lbl_append("sexlbl", "male"), 1);
    ASSERT_EQ(lbl_append("sexlbl", "female"), 2);
    compiled r = compile("\"female\":sexlbl", EXPR_KIND_NUM);
    ASSERT_EQ(r.rc, 0) << r.msg;
    // Two words are the whole program: the label text was already turned into its value, 2, when
    // the expression was compiled.
    EXPECT_EQ(words(r.rec), (std::vector<int>{21, 1}));
    EXPECT_EQ(expr_evalnum(&r.rec, 1), 2);
    EXPECT_EQ(r.msg, "");
    // An unknown label is no compile error: the code is 0, the value is MISS and a note is left in
    // msg. Leaving out the label name gives error 198.
    compiled none = compile("\"male\":nolabel", EXPR_KIND_NUM);
    ASSERT_EQ(none.rc, 0);
    EXPECT_EQ(expr_evalnum(&none.rec, 1), MISS);
    EXPECT_NE(none.msg.find("(value label male not found)"), std::string::npos) << none.msg;
    compiled empty = compile("\"male\":", EXPR_KIND_NUM);
    EXPECT_EQ(empty.rc, 198);
}

TEST(ExprFolding, TimeSeriesOperatedVariables)
{
    make_dataset({{"t", DS_DOUBLE}, {"x", DS_DOUBLE}}, 5);
    // Times run from 1991 to 1995 and x holds squares, so D.x at observation 3 is 9 - 4 = 5, and
    // L.x at observation 1 is missing because no time 1990 exists.
    for (int i = 1; i <= 5; i++) {
        ds_putnum(1, i, 1990 + i);
        ds_putnum(2, i, i * i);
    }
    ASSERT_EQ(ds_charset("_dta", "_TStvar", "t"), 0);
    ds_vartab.srt[0] = 1;
    ds_vartab.srt[1] = 0;
    prs_cmd.grp_first = 1;
    prs_cmd.grp_last = 5;
    struct {
        const char* text;
        int64_t obs;
        double want;
    } cases[] = {
        {"L.x", 3, 4},  {"L.x", 1, MISS},  {"F.x", 4, 25}, {"D.x", 3, 5},  // 9 - 4
        {"L2.x", 5, 9}, {"x + L.x", 2, 5},
    };
    for (auto& c : cases) {
        compiled r = compile(c.text, EXPR_KIND_NUM);
        ASSERT_EQ(r.rc, 0) << c.text << ": " << r.msg;
        EXPECT_EQ(expr_evalnum(&r.rec, c.obs), c.want) << c.text << " at " << c.obs;
    }
    compiled r = compile("L.x", EXPR_KIND_NUM);
    // This must stop the test on failure, because code[2] is read below.
    ASSERT_GE(r.rec.lastcode, 2);
    EXPECT_EQ(r.rec.code[0], 109);
    EXPECT_EQ(r.rec.code[2], 2);
    // The time variable and sort order are global and are cleared so that later tests do not
    // inherit them.
    ds_charset("_dta", "_TStvar", "");
    ds_vartab.srt[0] = 0;
}
