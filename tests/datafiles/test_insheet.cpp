// Delimited text: insheet (delimiter, names and types found from the data)
// and what the Data Editor's paste takes as one cell.
#include <string>

#include "text_fixture.h"
#include "zanto/platform/clipboard.h"
#include "zanto/datafiles/dataeditor.h"
#include "zanto/data/datamgmt.h"
#include "zanto/lang/argparse.h"
#include "zanto/data/varlabels.h"
int cmd_insheet(int);

using textfix::scratch;
using textfix::spit;

namespace {

class Insheet : public TextTest {
protected:
    int sheet(const std::string& text, const std::string& opts = "")
    {
        ds_clear(true);
        const std::string path = scratch("sheet.csv");
        spit(path, text);
        return run(cmd_insheet, "using " + path + (opts.empty() ? "" : ", " + opts));
    }
    std::string label(int v)
    {
        char b[100];
        return var_getlabel(v, b);
    }
};

TEST_F(Insheet, NamesAndTypes)
{
    ASSERT_EQ(sheet("make,price,mpg\nAMC Concord,4099,22\nBuick Electra 225,15500,15\n"), 0);
    EXPECT_STREQ(var_name(1), "make");
    EXPECT_EQ(var_type(1), 17);  // as wide as its longest value
    EXPECT_EQ(var_type(2), DS_INT);
    EXPECT_EQ(var_type(3), DS_BYTE);
    EXPECT_EQ(ds_nobs(), 2);
    EXPECT_EQ(str("make", 2), "Buick Electra 225");
    EXPECT_EQ(output, "(3 vars, 2 obs)\n");

    ASSERT_EQ(sheet("1,2,3\n4,5,6\n"), 0);  // no names
    EXPECT_STREQ(var_name(3), "v3");
    EXPECT_EQ(ds_nobs(), 2);

    ASSERT_EQ(sheet("First Name,2nd quarter,123,in\nBob,1.5,3,4\n"), 0);
    const struct {
        const char* name;
        const char* label;
    } want[] = {
        {"firstname", "First Name"},
        {"ndquarter", "2nd quarter"},
        {"v3", "123"},
        {"v4", "in"},
    };
    for (int v = 1; v <= 4; ++v) {
        EXPECT_STREQ(var_name(v), want[v - 1].name);
        EXPECT_EQ(label(v), want[v - 1].label);
    }
    EXPECT_EQ(var_type(2), DS_FLOAT);
    ASSERT_EQ(sheet("a\n1.5\n", "double"), 0);
    EXPECT_EQ(var_type(1), DS_DOUBLE);
    ASSERT_EQ(sheet("a\n3000000000\n"), 0);
    EXPECT_EQ(var_type(1), DS_DOUBLE);
}

TEST_F(Insheet, CellsAndDelimiters)
{
    ASSERT_EQ(sheet("a,b,c\n\"a, b\",,1e3\nx,2\n"), 0);
    EXPECT_EQ(str("a", 1), "a, b");
    EXPECT_GE(num("b", 1), DS_MISSING);
    EXPECT_EQ(num("c", 1), 1000);
    EXPECT_GE(num("c", 2), DS_MISSING);  // a short line
    ASSERT_EQ(sheet("a\tb\n1\t2\n"), 0);
    EXPECT_EQ(num("b", 1), 2);
    ASSERT_EQ(sheet("a;b\n1;2\n", "delimiter(\";\")"), 0);
    EXPECT_EQ(num("b", 1), 2);
    ASSERT_EQ(sheet("\n\n  a,b\n\n1,.b\n"), 0);  // leading and empty lines dropped
    EXPECT_EQ(num("b", 1), ds_missval(2));
    // Equal comma and tab counts on every line: the delimiter cannot be told.
    EXPECT_EQ(sheet("a,\tb\nc,\td\n"), 615);
    EXPECT_EQ(ds_nvar(), 0);
    EXPECT_EQ(sheet(" , ,\n\n"), 612);
    EXPECT_EQ(sheet("a,b\n1,2\n", "tab comma"), 198);
    ds_clear(true);
    spit(scratch("v.csv"), "1,2\n3,4\n");
    EXPECT_EQ(run(cmd_insheet, "x using " + scratch("v.csv")), 102);
    EXPECT_EQ(run(cmd_insheet, "x y z using " + scratch("v.csv")), 103);
    EXPECT_EQ(run(cmd_insheet, "double x y using " + scratch("v.csv")), 198);
    ASSERT_EQ(run(cmd_insheet, "x y using " + scratch("v.csv")), 0);
    EXPECT_EQ(num("y", 2), 4);
}

// Inside a quoted part a doubled quote stands for one quote and the quoted
// part goes on; a quote outside quotes still starts a quoted part.
TEST_F(Insheet, DoubledQuotesInsideQuotes)
{
    ASSERT_EQ(sheet("id,q\n1,\"say \"\"hi\"\" now\"\n2,\"a\"\"b\"\n3,plain\n"), 0);
    EXPECT_EQ(output, "(2 vars, 3 obs)\n");
    EXPECT_EQ(var_type(2), 12);  // as wide as say "hi" now
    const char* want[] = {"say \"hi\" now", "a\"b", "plain"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(str("q", i + 1), want[i]) << i + 1;
    // A doubled quote at the end of a quoted part, a quoted part that is only
    // a quote, an empty quoted part, and a tab-delimited file.
    ASSERT_EQ(sheet("a\tb\n\"x\"\"\"\t\"\"\"\"\n\"\"\t1\n", "names"), 0);
    EXPECT_EQ(str("a", 1), "x\"");
    EXPECT_EQ(str("b", 1), "\"");
    EXPECT_EQ(str("a", 2), "");
    EXPECT_EQ(str("b", 2), "1");
}

TEST(PasteCell, WhatIsOneCell)
{
    const struct {
        const char* text;
        bool cell;
    } cases[] = {
        {"", true},
        {"hello", true},
        {"a b c", true},
        {"1\t2", false},
        {"1\n", false},
        {"1\r", false},
        {"  \"a\tb\"", true},  // one quoted text
        {"\"a\tb\" x", false},
        {"\"a\tb", false},
    };
    for (const auto& c : cases) {
        clip_settext(c.text);
        EXPECT_EQ(sheet_iscell(), c.cell) << c.text;
    }
    // 82 bytes without a tab, then one: the first 82 bytes decide.
    clip_settext(std::string(82, 'a') + "\tb");
    EXPECT_TRUE(sheet_iscell());
    clip_clear();
    EXPECT_FALSE(sheet_iscell());
}

}  // namespace
