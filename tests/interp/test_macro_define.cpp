// Macro definitions through the local/global commands: the forms, increments,
// extended functions and c_local.
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "lang/macro_test_support.h"
#include "zanto/expr/expr.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"
#include "zanto/interp/macro_commands.h"

namespace {

struct Defined {
    int rc;
    std::string printed;
};

Defined define(int kind, const std::string& words)
{
    std::string line = words;
    tok_begin(line.c_str());
    out_capture cap;
    const int rc = mac_define(kind);
    return {rc, cap.text()};
}

using MacroDefine = MacroFixture;

TEST_F(MacroDefine, LocalAndGlobalForms)
{
    struct Case {
        int kind;
        const char* words;
        int rc;
        const char* stored_name;
        const char* text;
    };
    const Case cases[] = {
        {1, "x abc", 0, "_x", "abc"},
        {1, "x   spaced  words  ", 0, "_x", "spaced  words"},
        {1, "x \"a b\"", 0, "_x", "a b"},
        {1, "x `\"say \"hi\"\"'", 0, "_x", "say \"hi\""},
        {1, "x \"abc", 198, "_x", nullptr},
        {1, "x = 2+3", 0, "_x", "5"},
        {1, "x = \"  y\"", 0, "_x", "y"},  // leading blanks removed
        // The word after the name decides the form: "=" alone (with or
        // without blanks around it) is an expression, "==" begins plain text.
        {1, "x =2+3", 0, "_x", "5"},
        {1, "x   =   4*2  ", 0, "_x", "8"},
        {1, "x == 2", 0, "_x", "== 2"},
        {1, "x =", 198, "_x", nullptr},
        {1, "x = 1 if 1", 101, "_x", nullptr},
        {2, "g some text", 0, "g", "some text"},
        {2, "_x text", 198, "_x", nullptr},  // a global may not begin with "_"
        {0, "_x local by define", 0, "_x", "local by define"},
        {1, "1a = 1", 0, "_1a", "1"},  // local names may begin with a digit
        {2, "1a = 1", 198, "1a", nullptr},
        {1, "a.b text", 198, "_a.b", nullptr},
        {1, "", 198, "_x", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        nobj_freeall();
        const Defined d = define(c.kind, c.words);
        EXPECT_EQ(d.rc, c.rc) << d.printed;
        if (c.text)
            EXPECT_STREQ(mac_find(c.stored_name), c.text);
        else
            EXPECT_EQ(mac_find(c.stored_name), nullptr);
    }
    // two thirds with a period even under `set dp comma`
    settings.dp_comma = true;
    ASSERT_EQ(define(1, "x = 2/3").rc, 0);
    EXPECT_STREQ(mac_find("_x"), ".6666666666666666");
    // nothing after the name drops the macro
    ASSERT_EQ(define(1, "x").rc, 0);
    EXPECT_EQ(mac_find("_x"), nullptr);
}

TEST_F(MacroDefine, IncrementsExtendedFunctionsAndCaller)
{
    Defined d = define(1, "++n");
    EXPECT_EQ(d.rc, 111);
    EXPECT_EQ(d.printed, "local macro `n' not found\n");
    mac_set("_n", "3");
    EXPECT_EQ(define(1, "++n").rc, 0);
    EXPECT_STREQ(mac_find("_n"), "4");
    EXPECT_EQ(define(1, "--n").rc, 0);
    EXPECT_STREQ(mac_find("_n"), "3");
    EXPECT_EQ(define(1, "++n extra").rc, 198);
    EXPECT_EQ(define(2, "++n").rc, 198);
    EXPECT_EQ(define(1, "+-n").rc, 198);

    d = define(1, "x : nosuchfunction");
    EXPECT_EQ(d.rc, 101);
    EXPECT_EQ(mac_find("_x"), nullptr);

    EXPECT_EQ(define(7, "up text").rc, 198);  // c_local at the interactive level
    interp_state.mac_localns = MAC_LOCALNS0 + 1;
    EXPECT_EQ(define(7, "up text").rc, 0);
    interp_state.mac_localns = MAC_LOCALNS0;
    EXPECT_STREQ(mac_find("_up"), "text");
}

}  // namespace
