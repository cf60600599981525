// Expansion of macro references in a command line.
#include <regex>
#include <string>
#include <vector>

#include "macro_expand_support.h"
#include "zanto/data/chars.h"
#include "zanto/core/nobj.h"
#include "zanto/output/print.h"

namespace {

TEST_F(MacroExpand, ReferenceForms)
{
    mac_set("_y", "`x'");  // a text holding a reference
    mac_set("_1", "a");
    mac_set("_2", "b c");
    mac_set("_name", "x");
    mac_set("_esc", "\\$a");
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"di `x'", "di abc"},
        {"di $_x", "di abc"},
        {"di ${_x}", "di abc"},
        {"di `x y z' end", "di abc end"},  // words after the name are dropped
        {"a`'b", "ab"},                    // empty local form
        {"$$a", "c"},                      // global named by a global's text
        {"${a}x", "bx"},
        {"${}", ""},
        {"$a_b", ""},         // the name runs over letters, digits, _
        {"`y'", "abc"},       // inserted text is expanded in turn
        {"``name''", "abc"},  // innermost first
        {"$`name'", "$x"},    // the global named by the local's text: none... see below
        {"`*'", "a b c"},
        {"x`macval(y)'x", "x`x'x"},  // inserted text is not expanded
        {"`\"abc\"'", "`\"abc\"'"},  // compound double quote left alone
        {"`abc", "`abc"},            // no matching apostrophe
        {"$ 5", "$ 5"},              // no name after the dollar
        {"cost \\$a", "cost $a"},    // escaped dollar
        {"\\`x'", "`x'"},
        {"a\\\\b", "a\\b"},      // two backslashes become one
        {"a\\b", "a\\b"},        // backslash before a letter stays
        {"\"`x'\"", "\"abc\""},  // references inside double quotes
        {"`+x'", ""},            // a local whose name begins with +
        {"`.obj.member'", ""},   // no class objects yet
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        if (std::string(c.in) == "$`name'") {
            mac_set("x", "global x");
            EXPECT_EQ(expand(c.in).line, "global x");
            mac_drop("x");
            EXPECT_EQ(expand(c.in).line, "");
            continue;
        }
        const Expanded r = expand(c.in);
        EXPECT_EQ(r.rc, 0);
        EXPECT_EQ(r.line, c.out);
        EXPECT_EQ(r.printed, "");
    }
    // positional arguments stop at the first missing one; none at all gives nothing
    mac_drop("_1");
    EXPECT_EQ(expand("[`*']").line, "[]");
    // a macro whose text is an escape: the inserted backslash is not an escape
    // of the scan that inserted it, the reference after it is expanded
    EXPECT_EQ(expand("`esc'").line, "\\b");
}

TEST_F(MacroExpand, TooManyMacros)
{
    mac_set("g", "$g");  // refers to itself: 20 substitutions, then 920
    Expanded r = expand("di $g");
    EXPECT_EQ(r.rc, 920);
    EXPECT_EQ(r.printed, "too many macros\n");

    mac_set("h", "x$h");  // grows until the line would reach conslen
    r = expand("di $h");
    EXPECT_EQ(r.rc, 920);
    EXPECT_EQ(r.printed, "too many macros\n");
    EXPECT_LT(r.line.size(), mac_conslen());
    EXPECT_GT(r.line.size(), mac_conslen() - 10);  // keeps the substitutions made before

    // 20 successive substitutions at one position succeed, the 21st fails
    for (int i = 0; i < 20; ++i)
        mac_set(("m" + std::to_string(i)).c_str(), ("$m" + std::to_string(i + 1)).c_str());
    mac_set("m20", "end");
    EXPECT_EQ(expand("$m0").rc, 920);      // 21 substitutions needed
    EXPECT_EQ(expand("$m1").line, "end");  // 20 are enough

    // a text that does not fit a small line buffer
    mac_set("long", std::string(100, 'L').c_str());
    r = expand("di $long", 64);
    EXPECT_EQ(r.rc, 920);
    EXPECT_EQ(r.line, "di $long");

    // references nested beyond reason end with 920 rather than the stack
    const std::string deep = std::string(5000, '`') + "x" + std::string(5000, '\'');
    EXPECT_EQ(expand(deep).rc, 920);
    EXPECT_EQ(expand(std::string(20000, '$') + "a").rc, 920);
}

TEST_F(MacroExpand, IncrementForms)
{
    mac_set("_i", "5");
    Expanded r = expand("di `i++'");
    EXPECT_EQ(r.line, "di 5");
    EXPECT_STREQ(mac_find("_i"), "6");
    r = expand("di `++i'");
    EXPECT_EQ(r.line, "di 7");
    EXPECT_STREQ(mac_find("_i"), "7");
    r = expand("di `--i' `i--' `i'");
    EXPECT_EQ(r.line, "di 6 6 5");

    r = expand("di `++nosuch' done");  // not found: message, empty text, line runs
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.line, "di  done");
    EXPECT_EQ(r.printed, "local macro `nosuch' not found\n");

    mac_set("_s", "abc");
    r = expand("di `s++'");
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.line, "di ");
    EXPECT_EQ(r.printed, "type mismatch\n");
    EXPECT_STREQ(mac_find("_s"), "abc");
}

TEST_F(MacroExpand, ExpressionForm)
{
    struct Case {
        const char* in;
        bool comma;
        const char* out;
    };
    const Case cases[] = {
        {"di `=2+3'", false, "di 5"},
        {"di `=2.5*3'", false, "di 7.5"},
        {"di `=2.5*3'", true, "di 7.5"},  // a period whatever `set dp` says
        {"di `=1/3'", false, "di .3333333333333333"},
        {"di `=1e20'", false, "di 1.00000000000e+20"},
        {"di `=\"ab\"+\"cd\"'", false, "di abcd"},
        {"di `=`x''", false, "di "},  // abc is no variable: message, empty text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        settings.dp_comma = c.comma;
        const Expanded r = expand(c.in);
        EXPECT_EQ(r.rc, 0);
        EXPECT_EQ(r.line, c.out);
        EXPECT_EQ(settings.dp_comma, c.comma);
    }
}

TEST_F(MacroExpand, FunctionForms)
{
    res_r_scalar("N", 74);
    res_r_macro("cmd", "summarize");
    res_e_scalar("ll", -12.5);
    res_s_macro("opt", "detail");
    Expanded r = expand("`r(N)' `r(cmd)' `e(ll)' `s(opt)' [`r(none)'] [`nofn(x)']");
    EXPECT_EQ(r.line, "74 summarize -12.5 detail [] []");

    EXPECT_EQ(expand("`e(b)' `e(V)'").line, " ");
    double one = 1;
    nobj_put("_b", RES_NS_ESTIM, 0, &one, sizeof one);  // coefficient vector posted
    EXPECT_EQ(expand("`e(b)' `e(V)'").line, "matrix ");
    nobj_put("VCE", RES_NS_ESTIM, 0, &one, sizeof one);
    EXPECT_EQ(expand("`e(b)' `e(V)'").line, "matrix matrix");

    settings.dp_comma = true;
    res_r_update("N", 0.25);
    EXPECT_EQ(expand("`r( N )'").line, ".25");  // blanks trimmed, period kept
    EXPECT_EQ(expand("`r(N'").line, "");        // no closing parenthesis

    // macval() nested inside another reference's name gives empty text
    mac_set("_y", "zz");
    mac_set("_ab", "found");
    EXPECT_EQ(expand("`a`macval(y)''").line, "");
    mac_set("_azzb", "not this one");
    EXPECT_EQ(expand("`a`macval(y)'b'").line, "found");
}

// (`c(name)' with the settings commands' lookup: tests/core/cmd/test_cvalues.cpp.)
TEST_F(MacroExpand, Characteristics)
{
    ASSERT_EQ(ds_charset("_dta", "note1", "a note"), 0);
    EXPECT_EQ(expand("[`_dta[note1]'] [`_dta[ note1 ]'] [`_dta[none]'] [`_dta[note1'] [`nosuchvar[note1]']").line,
              "[a note] [a note] [] [] []");
    ds_chardrop(nullptr);
}

TEST_F(MacroExpand, NameLengthLimits)
{
    const std::string name40 = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";
    mac_set(name40.substr(0, 32).c_str(), "G32");
    mac_set(name40.substr(0, 8).c_str(), "G8");
    EXPECT_EQ(expand("$" + name40).line, "G32GHIJKLMN");
    interp_state.version = 600;
    EXPECT_EQ(expand("$" + name40).line, "G8" + name40.substr(8));
}

TEST_F(MacroExpand, LocalNameLengthLimits)
{
    // A stored local name holds 32 characters with its underscore (8 below
    // version 7): a longer reference reads its first characters, and the
    // whole reference is replaced.
    const std::string name40 = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";
    mac_set(("_" + name40.substr(0, 31)).c_str(), "L31");
    mac_set(("_" + name40.substr(0, 30)).c_str(), "L30");
    mac_set(("_" + name40.substr(0, 7)).c_str(), "L7");
    mac_set(("_" + name40.substr(0, 6)).c_str(), "L6");
    struct lcase {
        int version;
        std::size_t length;
        const char* want;
    };
    const lcase cases[] = {
        {820, 40, "[L31]"}, {820, 32, "[L31]"}, {820, 31, "[L31]"}, {820, 30, "[L30]"}, {820, 29, "[]"},
        {820, 7, "[L7]"},   {600, 40, "[L7]"},  {600, 8, "[L7]"},   {600, 7, "[L7]"},   {600, 6, "[L6]"},
    };
    for (const lcase& c : cases) {
        interp_state.version = c.version;
        EXPECT_EQ(expand("[`" + name40.substr(0, c.length) + "']").line, c.want) << c.version << " " << c.length;
    }
}

TEST_F(MacroExpand, DateAndTime)
{
    mac_set("S_DATE", "never used");
    const Expanded r = expand("$S_DATE|$S_TIME");
    EXPECT_TRUE(std::regex_match(
        r.line,
        std::regex(
            "[ 1-3][0-9] (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4}\\|[0-2][0-9]:[0-5][0-9]:[0-5][0-9]")))
        << r.line;
}

TEST_F(MacroExpand, OldStylePass)
{
    interp_state.version = 310;
    mac_set("v", "value");
    EXPECT_EQ(expand("di %v and `quote").line, "di value and quote");
    // a line with a new-style reference gets no old-style pass
    EXPECT_EQ(expand("di %v and $a").line, "di %v and b");
    // a text reproducing its own reference ends with 920
    mac_set("p", "%p");
    EXPECT_EQ(expand("di %p").rc, 920);
}

}  // namespace

namespace {

// Random lines over the characters that matter to the expansion, with
// macros that refer to each other and to themselves: no crash, no overrun,
// only the codes the expansion gives, and the arena given back every time.
TEST_F(MacroExpand, RandomLinesStayBounded)
{
    mac_set("g", "$g");
    mac_set("h", "x$h");
    mac_set("_i", "5");
    mac_set("_l", "`l'");
    mac_set("_n", "`x'`y'");
    mac_set("_m", "`=");
    mac_set("q", "'`");
    interp_state.mac_localns = MAC_LOCALNS0;
    const char alphabet[] = "$`'{}\\\"=:+-.()[]* _abxgilmnqr0123%";
    unsigned state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return (state >> 16) & 0x7fff;
    };
    mac_scratch_mark mark;
    const std::size_t avail = mac_scratch_avail();
    for (int iter = 0; iter < 3000; ++iter) {
        std::string line;
        const int len = static_cast<int>(next() % 40);
        for (int i = 0; i < len; ++i)
            line += alphabet[next() % (sizeof alphabet - 1)];
        interp_state.version = (iter % 7 == 0) ? 310 : 820;
        const std::size_t cap = (iter % 5 == 0) ? 64 : mac_conslen();
        const Expanded r = expand(line, cap);
        ASSERT_TRUE(r.rc == 0 || r.rc == 920) << line;
        ASSERT_LT(r.line.size(), cap) << line;
        ASSERT_EQ(mac_scratch_avail(), avail) << line;
        mac_set("_i", "5");  // increments may have changed it
    }
}

}  // namespace
