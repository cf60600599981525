// String functions of the expression language and the wildcard matcher.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "expr_test_util.h"
#include "zanto/platform/settings.h"
#include "zanto/expr/strfn.h"

using namespace exprtest;

namespace {

// An expression with a string result. Most expressions are raw literals, so their quotes and
// backslashes reach the expression compiler as written.
struct strcase {
    const char* expr;
    const char* want;
};

TEST(StringFunctions, StringResults)
{
    // Positions count from 1, and negative ones from the end, so -2 in "abcdef" gives "ef"; a
    // start before the text gives "". Fractions are cut off: substr("abcdef",2.9,1.9) acts as
    // (2,1) and gives "b". Replaced text is not scanned again, so "aaa" with a to aa ends at six
    // letters. In plural, "+es" appends and "-ce" removes an ending, so "pence" becomes "pen"; a
    // count of -1 is singular like 1.
    const strcase cases[] = {
        {R"(substr("abcdef",-2,.))", "ef"},
        {R"(substr("abc",0,2))", ""},
        {R"(substr("abc",4,1))", ""},
        {R"(substr("abc",2,.))", "bc"},
        {R"(substr("abc",-9,2))", ""},
        {R"(substr("abcdef",2,3))", "bcd"},
        {R"(substr("abcdef",2.9,1.9))", "b"},
        {R"(substr("abcdef",.,2))", ""},
        {R"(substr("abc",2,-1))", ""},
        {R"(subinstr("a b a","a","x",.))", "x b x"},
        {R"(subinstr("a b a","a","x",1))", "x b a"},
        {R"(subinstr("a b a","a","x",0))", "a b a"},
        {R"(subinstr("aaa","a","aa",.))", "aaaaaa"},
        {R"(subinstr("abc","","x",.))", ""},
        {R"(subinstr("abcabc","bc","",.))", "aa"},
        {R"(subinword("ab a","a","x",.))", "ab x"},
        {R"(subinword("a a ab","a","xyz",.))", "xyz xyz ab"},
        {R"(subinword("ba a","a","x",.))", "ba x"},
        {R"(subinword("abc","","x",.))", ""},
        {R"(word("  one two  three",-1))", "three"},
        {R"(word("  one two  three",1))", "one"},
        {R"(word("  one two  three",2))", "two"},
        {R"(word("  one two  three",-3))", "one"},
        {R"(word("one",2))", ""},
        {R"(word("one",0))", ""},
        {R"(word("one",.))", ""},
        {R"(word("one",-2))", ""},
        {R"(word("one two",3e9))", ""},
        {R"(proper("HELLO wORLD 2nd"))", "Hello World 2Nd"},
        {R"(proper("o'neil"))", "O'Neil"},
        {R"(upper("abZ1é"))", "ABZ1é"},
        {R"(lower("ABz1"))", "abz1"},
        {R"(strupper("x"))", "X"},
        {R"(ltrim("  a b  ") + "|")", "a b  |"},
        {R"(rtrim("  a b  ") + "|")", "  a b|"},
        {R"(trim("  a b  ") + "|")", "a b|"},
        {"trim(\"\ta \") + \"|\"", "\ta|"},
        {R"(reverse("abc"))", "cba"},
        {R"(reverse(""))", ""},
        {R"(string(1234567))", "1234567"},
        {R"(string(.5,"%9.2f"))", "0.50"},
        {R"(string(1,"%q"))", ""},
        {R"(string(.))", "."},
        {R"(string(2.5))", "2.5"},
        {R"(char(65.9))", "A"},
        {R"(char(0))", ""},
        {R"(char(256))", ""},
        {R"(char(.))", ""},
        {R"(abbrev("  abcdefghijklmn  ",.))", "abcdefghijklmn"},
        {R"(abbrev("abc",10))", "abc"},
        {R"(plural(1,"box","+es"))", "box"},
        {R"(plural(2,"box","+es"))", "boxes"},
        {R"(plural(2,"cat"))", "cats"},
        {R"(plural(-1,"cat"))", "cat"},
        {R"(plural(3,"pence","-ce"))", "pen"},
        {R"(plural(3,"ox","oxen"))", "oxen"},
    };
    for (const strcase& c : cases) {
        EXPECT_EQ(str(c.expr), c.want) << c.expr;
    }
}

// The wanted value may be a missing code, which is compared as a double like any number.
struct numcase {
    const char* expr;
    double want;
};

TEST(StringFunctions, NumericResults)
{
    // An empty needle is found at 1, unless the text is empty too, which gives 0. indexnot returns
    // the first position whose character is not in the set: 3 for "abc" against "ab", and 0 if
    // there is none. An empty bound in inrange sets no limit on that side, but an empty value is
    // not in the range "a" to "z". real keeps a code such as ".b" distinct from ".", and text that
    // is not a single number gives ".".
    const numcase cases[] = {
        {R"(strpos("abc",""))", 1},
        {R"(strpos("","a"))", 0},
        {R"(strpos("",""))", 0},
        {R"(strpos("abcbc","bc"))", 2},
        {R"(strpos("abc","x"))", 0},
        {R"(indexnot("abc","ab"))", 3},
        {R"(indexnot("abc",""))", 1},
        {R"(indexnot("abc","cba"))", 0},
        {R"(indexnot("","a"))", 0},
        {R"(wordcount("  one two  three "))", 3},
        {R"(wordcount(""))", 0},
        {R"(wordcount("a"))", 1},
        {R"(length("abc"))", 3},
        {R"(strlen(""))", 0},
        {R"(real(" 1e3 "))", 1000},
        {R"(real(".b"))", mv('b')},
        {R"(real("1,000"))", MISS},
        {R"(real(""))", MISS},
        {R"(real("-2.5"))", -2.5},
        {R"(real("1 2"))", MISS},
        {R"(match("abc","a*"))", 1},
        {R"(match("abc","?b?"))", 1},
        {R"(match("a*c","a\*c"))", 1},
        {R"(match("abc","a\*c"))", 0},
        {R"(match("abc","*"))", 1},
        {R"(match("","*"))", 1},
        {R"(match("","?"))", 0},
        {R"(match("abc","ab"))", 0},
        {R"(strmatch("abc","*c"))", 1},
        {R"(inrange("b","","c"))", 1},
        {R"(inrange("","a","z"))", 0},
        {R"(inrange("b","",""))", 1},
        {R"(inrange("d","a","c"))", 0},
        {R"(inrange("c","c",""))", 1},
        {R"(inlist("b","a","b","c"))", 1},
        {R"(inlist("d","a","b","c"))", 0},
        {R"(inlist("","a",""))", 1},
        {R"(length(char(255)))", 1},
        {R"(length(subinstr("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","a","bb",.)))", 80},
    };
    for (const numcase& c : cases)
        EXPECT_EQ(num(c.expr), c.want) << c.expr;
}

// Growth past 80 bytes keeps the first 80 bytes of the text substituted so far.
TEST(StringFunctions, SubinstrGrowthIsCut)
{
    // Each replacement adds one byte, so 50 bytes reach 80 after 30 replacements: 60 letters b and
    // the 20 letters a not yet reached. The next one would make 81 bytes and leaves no trace in
    // the result.
    std::string s1(50, 'a');
    std::string expr = "subinstr(\"" + s1 + "\",\"a\",\"bb\",.)";
    EXPECT_EQ(str(expr), std::string(60, 'b') + std::string(20, 'a'));
    // Growth below the limit is complete: 43 bytes become 40 + 3*3 = 49, and all three matches are
    // replaced.
    expr = "subinstr(\"" + std::string(40, 'a') + "ccc\",\"c\",\"ddd\",.)";
    EXPECT_EQ(str(expr), std::string(40, 'a') + std::string(9, 'd'));
}

TEST(StringFunctions, StringIgnoresDecimalComma)
{
    // The setting is global and has to be put back for later tests. The checks are EXPECTs, which
    // do not leave the function, so the restoring line at the end is reached after a failed check;
    // an ASSERT would skip it.
    const bool saved = settings.dp_comma;
    settings.dp_comma = true;
    EXPECT_EQ(str(R"(string(.5,"%9.2f"))"), "0.50");
    EXPECT_EQ(str(R"(string(1.25))"), "1.25");
    // string() must also leave the setting as it found it, whatever it does while formatting.
    EXPECT_TRUE(settings.dp_comma);
    settings.dp_comma = saved;
}

TEST(StringFunctions, WildmatchWithLengths)
{
    struct wcase {
        const char* text;
        const char* pattern;
        bool want;
    };
    // In C++ source each backslash is doubled, so the pattern written with four reaches the
    // matcher as two and stands for one literal backslash. The last row has many stars and a final
    // c that the text lacks: a matcher that tried every way of dividing the text among the stars
    // would take impractically long to answer false.
    const wcase cases[] = {
        {"abc", "abc", true},     {"a*c", "a*c", true},  // identical texts match as they stand
        {"abc", "a?c", true},     {"ac", "a?c", false},
        {"abc", "*b*", true},     {"abc", "*d*", false},
        {"a\\c", "a\\\\c", true},  // \\ is a backslash
        {"a?c", "a\\?c", true},   {"abc", "a\\?c", false},
        {"a\\x", "a\\x", true},  // backslash before another character is itself
        {"", "", true},           {"", "a", false},
        {"abcabc", "*abc", true}, {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*c", false},
    };
    for (const wcase& c : cases) {
        // The matcher takes its lengths explicitly and these rows pass the full ones, so the cases
        // with an empty text or pattern arrive with length 0.
        EXPECT_EQ(expr_wildmatch(c.text, std::strlen(c.text), c.pattern, std::strlen(c.pattern)), c.want)
            << c.text << " / " << c.pattern;
    }
    // Explicit lengths: only the first bytes take part.
    EXPECT_TRUE(expr_wildmatch("abcXYZ", 3, "a*c!!", 3));
}

}  // namespace
