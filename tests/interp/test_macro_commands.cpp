// Macro commands and extended macro functions, driven through the tokenizer
// as the dispatcher drives them.
#include <string>
#include <vector>

#include "commands.h"
#include "lang/macro_test_support.h"
#include "zanto/lang/argparse.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"
#include "zanto/interp/macro_commands.h"

namespace {

// Feeds command text to the macro command handlers and to the extended function evaluator, then
// checks the return code, the printed text and the macros left behind. run and xfn both keep the
// text in line_, start the tokenizer on it and copy the captured output to printed_, so each call
// overwrites what the last one left. Local macros share a table with globals and differ by a
// leading underscore, so the tests set _x to make the local x.
class MacroCommands : public MacroFixture {
protected:
    // Runs a handler on the words after the command word.
    int run(int (*handler)(int), int arg, const std::string& line)
    {
        // A member holds the copy, so the pointer given to tok_begin stays valid until the next
        // run or xfn.
        line_ = line;
        out_capture cap;
        tok_begin(line_.c_str());
        const int rc = handler(arg);
        printed_ = cap.text();
        return rc;
    }
    // The result of an extended macro function, or "<rc N>" on failure.
    std::string xfn(const std::string& text)
    {
        line_ = text;
        // The vector starts zero-filled, so the buffer reads as an empty string if nothing is
        // written to it.
        std::vector<char> buf(mac_macrolen());
        out_capture cap;
        tok_begin(line_.c_str());
        const int rc = mac_xfn(buf.data(), buf.size());
        printed_ = cap.text();
        if (rc)
            return "<rc " + std::to_string(rc) + ">";
        return buf.data();
    }
    std::string local(const char* name)
    {
        // The marker keeps an undefined macro distinct from one that is defined but empty.
        const char* t = mac_find((std::string("_") + name).c_str());
        return t ? t : "<undef>";
    }
    std::string line_, printed_;
};

TEST_F(MacroCommands, DefinitionForms)
{
    // With the decimal comma on, the 2/3 case shows that an evaluated number is still stored with
    // a point.
    settings.dp_comma = true;
    struct Case {
        // Goes to mac_define as its argument: 1 puts an underscore before the name, 0 takes the
        // name as written, and 2 refuses _x.
        int kind;
        const char* line;
        int rc;
        const char* name;
        const char* value;
    };
    // Without =, the text is stored less its outer quotes and outer blanks, and quotes inside
    // compound quotes stay. With =, the text is evaluated, and the string "  y" loses its leading
    // blanks.
    const Case cases[] = {
        {1, "x \"a b\"", 0, "_x", "a b"},
        {1, "x `\"say \"hi\"\"'", 0, "_x", "say \"hi\""},
        {1, "x \"abc", 198, "_x", nullptr},
        {1, "x   padded   ", 0, "_x", "padded"},
        {1, "x = 2/3", 0, "_x", ".6666666666666666"},
        {1, "x = \"  y\"", 0, "_x", "y"},
        {2, "_x", 198, "_x", nullptr},
        {0, "_z 5", 0, "_z", "5"},  // macro define with a leading _ is a local
        {1, "", 198, "_x", nullptr},
        {1, "+ n", 198, "_x", nullptr},  // a lone sign
    };
    for (const Case& c : cases) {
        mac_drop("_x");
        mac_drop("_z");
        EXPECT_EQ(run(mac_define, c.kind, c.line), c.rc) << c.line;
        // A null value means that only the return code is checked.
        if (c.value) {
            EXPECT_EQ(std::string(mac_find(c.name) ? mac_find(c.name) : "<undef>"), c.value) << c.line;
        }
    }
    // An increment needs an existing macro: it gives 111 while n is undefined, and turns 3 into 4
    // below.
    EXPECT_EQ(run(mac_define, 1, "++n"), 111);
    mac_set("_n", "3");
    EXPECT_EQ(run(mac_define, 1, "++n"), 0);
    EXPECT_EQ(local("n"), "4");
    EXPECT_EQ(run(mac_define, 1, "n"), 0);  // nothing after the name drops it
    EXPECT_EQ(local("n"), "<undef>");
    EXPECT_EQ(run(mac_define, 7, "c 1"), 198);  // c_local at the interactive level
}

TEST_F(MacroCommands, ShiftDropAndList)
{
    // Sets the positional macros 1 to 4 to a, b, c and d.
    for (int k = 1; k <= 4; ++k)
        mac_set(("_" + std::to_string(k)).c_str(), std::string(1, char('a' + k - 1)).c_str());
    ASSERT_EQ(run(cmd_macro, 0, "shift 2"), 0);
    // Shifting by 2 moves 3 to 1 and 4 to 2, and the vacated 3 and 4 become undefined rather than
    // empty.
    EXPECT_EQ(local("1"), "c");
    EXPECT_EQ(local("2"), "d");
    EXPECT_EQ(local("3"), "<undef>");
    EXPECT_EQ(local("4"), "<undef>");
    EXPECT_EQ(run(cmd_macro, 0, "shift 2000000000"), 0);  // stops once nothing is left to shift
    EXPECT_EQ(local("1"), "<undef>");
    EXPECT_EQ(run(cmd_macro, 0, "shift -1"), 198);
    EXPECT_EQ(run(cmd_macro, 0, "shift 1.5"), 198);

    mac_set("S_foo", "1");
    mac_set("S_ADO", "ado");
    mac_set("S_CONSOLE", "c");
    // The pattern matches all three names, but S_ADO and S_CONSOLE are spared.
    ASSERT_EQ(run(cmd_macro, 0, "drop S_*"), 0);
    EXPECT_EQ(mac_find("S_foo"), nullptr);
    EXPECT_STREQ(mac_find("S_ADO"), "ado");
    EXPECT_STREQ(mac_find("S_CONSOLE"), "c");

    EXPECT_EQ(run(cmd_macro, 0, "list nosuch"), 111);
    EXPECT_NE(printed_.find("nosuch"), std::string::npos);
    EXPECT_EQ(run(cmd_macro, 0, "list S_ADO"), 0);
    EXPECT_NE(printed_.find("S_ADO:"), std::string::npos);
    EXPECT_NE(printed_.find("ado"), std::string::npos);
    EXPECT_EQ(run(cmd_macro, 0, "bogus"), 198);
}

TEST_F(MacroCommands, Gettoken)
{
    struct Case {
        const char* source;
        const char* opts;
        const char* a;
        const char* b;
        const char* m;
        int rc;
    };
    // The first token goes to a and the rest to b with its leading blank. A parse character ends a
    // token and stays in the rest. With match, nested brackets are counted, the outer pair is
    // stripped and the opening one goes to m; the mismatched (1 (2] gives 132 and sets none of the
    // three.
    const Case cases[] = {
        {"x y z", "", "x", " y z", "<undef>", 0},
        {"1,2", ", parse(\",\")", "1", ",2", "<undef>", 0},
        {"(1 (2)) 3", ", match(m)", "1 (2)", " 3", "(", 0},
        {"(1 (2] 3", ", match(m)", "<undef>", "<undef>", "<undef>", 132},
        {"\"a b\" c", "", "a b", " c", "<undef>", 0},
        {"\"a b\" c", ", quotes", "`\"a b\"'", " c", "<undef>", 0},
        {"f(a b) c", ", bind", "f(a b)", " c", "<undef>", 0},
        {"", "", "<undef>", "<undef>", "<undef>", 0},
    };
    for (const Case& c : cases) {
        // Dropped for each case, so that <undef> proves the command left the macro alone.
        mac_drop("_a");
        mac_drop("_b");
        mac_drop("_m");
        mac_set("_s", c.source);
        EXPECT_EQ(run(cmd_gettoken, 0, std::string("a b : s") + c.opts), c.rc) << c.source << c.opts;
        EXPECT_EQ(local("a"), c.a) << c.source << c.opts;
        EXPECT_EQ(local("b"), c.b) << c.source << c.opts;
        EXPECT_EQ(local("m"), c.m) << c.source << c.opts;
    }
    mac_set("_s", "p q");
    // The (global) prefix stores the token under the plain name g, without the underscore.
    EXPECT_EQ(run(cmd_gettoken, 0, "(global) g : s"), 0);
    EXPECT_STREQ(mac_find("g"), "p");
    EXPECT_EQ(run(cmd_gettoken, 0, "(other) g : s"), 198);
    EXPECT_EQ(run(cmd_gettoken, 0, "a b c"), 198);
}

TEST_F(MacroCommands, TokenizeAndArgs)
{
    // A leftover from a longer list: three new tokens must also clear 4, or a loop over the
    // positional macros would run on into old text.
    mac_set("_4", "old");
    ASSERT_EQ(run(cmd_tokenize, 0, "a b c"), 0);
    EXPECT_EQ(local("1"), "a");
    EXPECT_EQ(local("3"), "c");
    EXPECT_EQ(local("4"), "<undef>");
    // Only the outer compound quotes are stripped, so the inner quoted p q stays one token,
    // between x and y.
    ASSERT_EQ(run(cmd_tokenize, 0, "`\"x \"p q\" y\"'"), 0);
    EXPECT_EQ(local("2"), "p q");
    ASSERT_EQ(run(cmd_tokenize, 0, "\"a,b\", parse(\",\")"), 0);
    EXPECT_EQ(local("1"), "a");
    EXPECT_EQ(local("2"), ",");
    EXPECT_EQ(local("3"), "b");
    // Giving parse a comma replaces the blank as separator, so a b stays whole; the comma is a
    // token itself, and the blank before c is trimmed.
    ASSERT_EQ(run(cmd_tokenize, 0, "\"a b, c\", parse(\",\")"), 0);
    EXPECT_EQ(local("1"), "a b");
    EXPECT_EQ(local("2"), ",");
    EXPECT_EQ(local("3"), "c");
    EXPECT_EQ(run(cmd_tokenize, 0, "a,b, parse(\",\")"), 198);  // b taken as an option

    ASSERT_EQ(run(cmd_tokenize, 0, "one two"), 0);
    // args names the positional macros that tokenize has just set, so the order of these two calls
    // matters; third has no counterpart and stays undefined.
    ASSERT_EQ(run(cmd_args, 0, "first second third"), 0);
    EXPECT_EQ(local("first"), "one");
    EXPECT_EQ(local("second"), "two");
    EXPECT_EQ(local("third"), "<undef>");
}

TEST_F(MacroCommands, ListFunctions)
{
    mac_set("_l", "a b a c b");
    mac_set("_A", "a b a");
    mac_set("_B", "a");
    mac_set("_C", "a b");
    mac_set("_D", "b c");
    mac_set("_E", "b");
    mac_set("_F", "b a");
    mac_set("_S", "b A a");
    mac_set("_Q", "\"a b\" `\"x\"'");
    mac_set("g", "b c");
    struct Case {
        const char* fn;
        const char* result;
    };
    // Bare names are locals, and a global needs the word global. A - B takes out one a, not both:
    // a b a less a leaves a b. == compares order, while === does not, so a b and b a differ only
    // under the first. Positions count from 1: posof gives 0 for an absent word, word 9 past the
    // end is empty, and word 0 is an error. piece breaks at blanks, so piece 2 of width 4 is def,
    // unless nobreak is given.
    const Case cases[] = {
        {"list uniq l", "a b c"},
        {"list dups l", "a b"},
        {"list sort S", "A a b"},
        {"list sizeof l", "5"},
        {"list A - B", "a b"},
        {"list C | D", "a b c"},
        {"list C | global g", "a b c"},
        {"list C & D", "b"},
        {"list E in C", "1"},
        {"list D in C", "0"},
        {"list C == F", "0"},
        {"list C === F", "1"},
        {"list posof \"b\" in C", "2"},
        {"list posof \"z\" in C", "0"},
        {"list clean Q", "\"a b\" x"},
        {"list retok Q", "\"a b\" `\"x\"'"},
        {"word count a \"b c\" d", "3"},
        {"word 2 of a \"b c\" d", "b c"},
        {"word 9 of a b", ""},
        {"word 0 of a b", "<rc 198>"},
        {"nosuchfn x", "<rc 101>"},
        {"dirsep", "/"},
        {"length local l", "9"},
        {"length global g", "3"},
        {"piece 2 4 of \"abc def ghi\"", "def"},
        {"piece 1 4 of \"abcdefgh ij\", nobreak", "abcd"},
        {"piece 3 4 of \"abc def\"", ""},
        {"piece 0 4 of \"abc\"", "<rc 198>"},
        {"_length \"iii\"", ".7245"},  // 3 x width 23 x 1.05 / 100
        {"dir \"/nonexistent/dir/zz\" files \"*\"", "<rc 601>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(xfn(c.fn), c.result) << c.fn;
    // printed_ holds only the last call's output, so the failing call is repeated just before its
    // message is looked for.
    xfn("dir \"/nonexistent/dir/zz\" files \"*\"");
    EXPECT_NE(printed_.find("directory /nonexistent/dir/zz not found"), std::string::npos);
}

TEST_F(MacroCommands, Subinstr)
{
    struct Case {
        const char* fn;
        const char* result;
        const char* count;
    };
    // By default only the first match in a cat is replaced; all also changes the a inside cat,
    // giving the cthet. Adding word limits matches to whole words, so the count is 1. An empty or
    // unquoted search string gives 198.
    const Case cases[] = {
        {"subinstr local t \"a\" \"the\"", "the cat", nullptr},
        {"subinstr local t \"a\" \"the\", all", "the cthet", nullptr},
        {"subinstr local t \"a\" \"the\", all word count(local n)", "the cat", "1"},
        {"subinstr local t \"\" \"x\"", "<rc 198>", nullptr},
        {"subinstr local t a \"x\"", "<rc 198>", nullptr},
    };
    for (const Case& c : cases) {
        // The source and the count macro are reset, so no case sees the result of the one before.
        mac_set("_t", "a cat");
        mac_drop("_n");
        EXPECT_EQ(xfn(c.fn), c.result) << c.fn;
        if (c.count) {
            EXPECT_EQ(local("n"), c.count) << c.fn;
        }
    }
}

}  // namespace
