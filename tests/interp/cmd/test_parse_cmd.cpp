// _parse: every subcommand on the documented examples and their edge cases,
// the messages and codes of bad lists, and results too long for a macro.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "lang/macro_test_support.h"
#include "zanto/data/scratch_arena.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"

// Exercises cmd__parse through the macros it reads and writes. A test stores a list in a local
// macro, hands the subcommand text to the tokenizer, calls the command, then compares the return
// code, the captured output and the macros left behind. Short edge cases go through a shared table
// loop, while tests whose subcommands write several macros check them one by one. Some steps build
// on macros set by an earlier step of the same test, as when canonicalize rebuilds a list from
// what expand just stored, so their order matters.
int cmd__parse(int);

namespace {

struct Outcome {
    int rc;
    std::string printed;
};

class ParseCmd : public MacroFixture {
protected:
    // Locals live in the macro table under a leading underscore, so the name "in" here is "_in"
    // there, while the command text uses the bare name.
    static void local(const std::string& name, const std::string& text) { mac_set(("_" + name).c_str(), text.c_str()); }
    static std::string get(const std::string& name)
    {
        const char* t = mac_find(("_" + name).c_str());
        // A dropped macro reads as "<undef>", which keeps it distinct from one that exists with
        // empty text.
        return t ? t : "<undef>";
    }
    static Outcome run(const std::string& args)
    {
        // The capture has to be open before the command runs, and its text is taken before it goes
        // out of scope; otherwise messages would be missing from the outcome.
        out_capture cap(200);
        tok_begin(args.c_str());
        const int rc = cmd__parse(0);
        return {rc, cap.text()};
    }
};

// One case: the input text in local `in`, the command, the result in local `r`.
struct Case {
    const char* in;
    const char* args;
    int rc;
    const char* want;  // the text of r, "<undef>" when dropped
};

// The fixture's helpers are protected statics, so this free function gets them as pointers from
// inside the test bodies.
void check(const std::vector<Case>& cases, Outcome (*run)(const std::string&), std::string (*get)(const std::string&),
           void (*local)(const std::string&, const std::string&))
{
    for (const Case& c : cases) {
        local("in", c.in);
        // Seeding r tells two failures apart: "old" afterwards means the command left r alone,
        // "<undef>" means it dropped it.
        local("r", "old");
        const Outcome r = run(c.args);
        EXPECT_EQ(r.rc, c.rc) << c.args << " of [" << c.in << "]: " << r.printed;
        EXPECT_EQ(get("r"), c.want) << c.args << " of [" << c.in << "]";
    }
}

TEST_F(ParseCmd, ExpandAndCanonicalize)
{
    local("t", "(scatter y x, msize(small)) (line y x) if z>0, title(t)");
    // Because common names MSize, msize(small) leaves the first group and joins the globals ahead
    // of title(t).
    Outcome r = run("expand g o : t, common(MSize)");
    ASSERT_EQ(r.rc, 0) << r.printed;
    EXPECT_EQ(get("g_n"), "2");
    EXPECT_EQ(get("g_1"), "scatter y x");
    EXPECT_EQ(get("g_2"), "line y x");
    EXPECT_EQ(get("o_op"), "msize(small) title(t)");
    EXPECT_EQ(get("o_if"), "if z>0");
    EXPECT_EQ(get("o_in"), "<undef>");
    ASSERT_EQ(run("canonicalize back : g o").rc, 0);
    // The round trip isn't textual: msize(small) stays global and does not return to the group it
    // came from.
    EXPECT_EQ(get("back"), "(scatter y x) (line y x) if z>0, msize(small) title(t)");
    ASSERT_EQ(run("canon back : g o, drop").rc, 0);
    EXPECT_EQ(get("g_n"), "<undef>");
    EXPECT_EQ(get("g_1"), "<undef>");
    EXPECT_EQ(get("o_op"), "<undef>");

    local("t", "scatter y x || line y x");
    ASSERT_EQ(run("expand g o : t").rc, 0);
    EXPECT_EQ(get("g_n"), "2");
    EXPECT_EQ(get("g_1"), "scatter y x");
    EXPECT_EQ(get("g_2"), "line y x");
    ASSERT_EQ(run("canon back : g o").rc, 0);
    EXPECT_EQ(get("back"), "(scatter y x) (line y x)");

    // Group options stay with the group; a switch template with "no".
    local("t", "(a, mcolor(red) nolabel) || b, nodraw || (c in 1/5) , title(x), || (d)");
    // nolabel and nodraw are lifted out of their groups, but mcolor(red), which common doesn't
    // name, stays. The in of the third group is inside parentheses, so it belongs to that group.
    ASSERT_EQ(run("expand g o : t, common(noLABel NODraw)").rc, 0);
    EXPECT_EQ(get("g_n"), "4");
    EXPECT_EQ(get("g_1"), "a, mcolor(red)");
    EXPECT_EQ(get("g_2"), "b");
    EXPECT_EQ(get("g_3"), "c in 1/5");
    EXPECT_EQ(get("g_4"), "d");
    EXPECT_EQ(get("o_op"), "nolabel nodraw title(x)");

    // One group without globals comes back without parentheses.
    local("t", "  scatter y x  ");
    ASSERT_EQ(run("expand g o : t").rc, 0);
    ASSERT_EQ(run("canon back : g o").rc, 0);
    EXPECT_EQ(get("back"), "scatter y x");

    // An empty list: no groups.
    local("t", "   ");
    local("o_op", "stale");
    // With no groups the count is still written, as 0, and the stale o_op must be cleared rather
    // than left to look like a result.
    ASSERT_EQ(run("expand g o : t").rc, 0);
    EXPECT_EQ(get("g_n"), "0");
    EXPECT_EQ(get("o_op"), "<undef>");
}

TEST_F(ParseCmd, ExpandRefusesBadLists)
{
    struct {
        const char* text;
        const char* args;
        int rc;
        const char* msg;
    } cases[] = {
        {"(a if (x", "expand g o : t", 198, "parentheses do not balance"},
        {"(a) if x if y", "expand g o : t", 198, "multiple global if's not allowed"},
        {"(a) in 1 in 2", "expand g o : t", 198, "multiple global in's not allowed"},
        {"(a) if , x", "expand g o : t", 198, "invalid syntax"},
        {"(a), x , , y", "expand g o : t", 198, "invalid syntax"},
        {"(a)", "expand g o : t, common(A(b)", 100, ") required"},  // the standard parser
        {"(a)", "expand g o : t, common(no)", 197, "invalid syntax"},
        {"(a)", "expand g o : t, common(aB)", 197, "invalid syntax"},
        {"(a)", "expand g o t", 197, "invalid syntax"},
        {"(a)", "expand abcdefghijklmnopqrstuvwxyz123 o : t", 197, "invalid syntax"},
        {"(a)", "expand abcdefghijklmnopqrstuvwxyz123456 o : t", 198, "too long"},
    };
    // Faults in the list text give 198, while faults in the command's own syntax mostly give 197.
    // Group name length has two outcomes: 29 characters give 197, and 32 give 198 with "too long".
    for (const auto& c : cases) {
        local("t", c.text);
        local("g_n", "stale");
        const Outcome r = run(c.args);
        EXPECT_EQ(r.rc, c.rc) << c.args << " of " << c.text << ": " << r.printed;
        EXPECT_NE(r.printed.find(c.msg), std::string::npos) << r.printed;
    }
    std::string many;
    // Builds 201 distinct option names, o0 to o200, which common refuses with 134.
    for (int i = 0; i < 201; ++i)
        many += " o" + std::to_string(i);
    local("t", "(a)");
    EXPECT_EQ(run("expand g o : t, common(" + many + ")").rc, 134);
    EXPECT_EQ(run("nosuch").rc, 197);
    // A missing group count gives 111; one that exists but isn't a number gives 197.
    EXPECT_EQ(run("canonicalize back : nos o").rc, 111);
    local("nos_n", "two");
    EXPECT_EQ(run("canonicalize back : nos o").rc, 197);
}

TEST_F(ParseCmd, CommaCombineCombop)
{
    local("t", "a (b,c), d");
    // The comma inside parentheses doesn't split, and the right side keeps its leading comma.
    ASSERT_EQ(run("comma lhs rhs : t").rc, 0);
    EXPECT_EQ(get("lhs"), "a (b,c)");
    EXPECT_EQ(get("rhs"), ", d");
    local("t", "  only words  ");
    ASSERT_EQ(run("comma lhs rhs : t").rc, 0);
    EXPECT_EQ(get("lhs"), "only words");
    EXPECT_EQ(get("rhs"), "<undef>");
    local("t", "a (b, c");  // unbalanced: both dropped, no error
    ASSERT_EQ(run("comma lhs rhs : t").rc, 0);
    EXPECT_EQ(get("lhs"), "<undef>");
    EXPECT_EQ(get("rhs"), "<undef>");

    // combine merges repeats at the place of the first, so p1(a) and p1(c) become p1(a c), and an
    // empty p1() disappears. combop accepts the abbreviation mcol for MColor; rightmost keeps just
    // the last value, and opsin also collects the option when it stands before the comma.
    check(
        {
            {"x, p1(a) p2(b) p1(c)", "combine r : in", 0, "x, p1(a c) p2(b)"},
            {"x p1(a)", "combine r : in", 0, "x p1(a)"},  // no option part: unchanged
            {"x, p1() p3(z) p10(q)", "combine r : in", 0, "x, p3(z) p10(q)"},
            {"   ", "combine r : in", 0, "<undef>"},
            {"x, p1(a", "combine r : in", 198, "<undef>"},
            {"x, mcol(red) mcolor(blue)", "combop r : in, option(MColor)", 0, "x, mcolor(red blue)"},
            {"x, mcol(red) mcolor(blue)", "combop r : in, option(MColor) rightmost", 0, "x, mcolor(blue)"},
            {"x mcol(red), m(z)", "combop r : in, option(MColor)", 0, "x mcol(red), m(z)"},
            {"x mcol(red), m(z)", "combop r : in, option(MColor) opsin", 0, "x , m(z) mcolor(red)"},
            {"x mcolor(red)", "combop r : in, option(MColor)", 0, "x mcolor(red)"},
        },
        run, get, local);
}

TEST_F(ParseCmd, FactorFactordotExpandarg)
{
    // In factor's lists "." skips a position, "=" repeats the one before and "..." repeats to the
    // end: "red . = blue =" fills positions 1, 4 and 5, and "red blue ..." ends in pstar(3 ...), 3
    // being the first position covered. factordot reverses this: with n(4), pstar(3 ...) becomes
    // p3 and p4, and without n it is removed. expandarg pads to n words but never cuts a longer
    // list.
    check(
        {
            {"x, mcolor(red blue ...)", "factor r : in, option(MColor) to(mcolor(X))", 0,
             "x, p1(mcolor(red)) p2(mcolor(blue)) pstar(3 mcolor(blue))"},
            {"x, mcolor(red . = blue =)", "factor r : in, option(MColor)", 0, "x, p1(red) p4(blue) p5(blue)"},
            {"x, mc(a...)", "factor r : in, option(MColor) to(XX-X)", 0, "x, p1(aa-X) pstar(2 aa-X)"},
            {"x, mcolor(\"a b\" c)", "factor r : in, option(MColor)", 0, "x, p1(`\"a b\"') p2(c)"},
            {"x, mcolor(\"a b\" c)", "factor r : in, option(MColor) rmquotes", 0, "x, p1(a b) p2(c)"},
            {"x, p2(mcolor(q)) mcolor(r)", "factor r : in, option(MColor) to(m(X))", 0, "x, p2(m(q)) p1(m(r))"},
            {"x, mcolor()", "factor r : in, option(MColor)", 0, "x, "},
            {"x", "factor r : in, option(MColor)", 0, "x"},
            {"x, p3(a)", "factor r : in, option(MColor) n(2)", 103, "<undef>"},
            {"x, mcolor(a ... b)", "factor r : in, option(MColor)", 198, "<undef>"},
            {"x, mcolor(a)", "factor r : in, option(MColor) to(Y)", 197, "old"},
            {"x, p1(mcolor(red)) p2(mcolor(blue)) pstar(3 mcolor(blue))", "factordot r : in, n(4)", 0,
             "x, p1(mcolor(red)) p2(mcolor(blue)) p3(mcolor(blue)) p4(mcolor(blue))"},
            {"x, pstar(3 z)", "factordot r : in", 0, "x,"},
            {"x, pstar(z)", "factordot r : in", 198, "<undef>"},
            {"x pstar(1 z)", "factordot r : in", 0, "x pstar(1 z)"},
            {"a b ...", "expandarg r : in, option(o) n(5)", 0, "a b b b b"},
            {"a = . c", "expandarg r : in, option(o) n(3)", 0, "a a . c"},
            {"a b c d", "expandarg r : in, option(o) n(2)", 0, "a b c d"},
            {"...", "expandarg r : in, option(o) n(2)", 0, ". ."},
            {"a ... b", "expandarg r : in, option(o) n(5)", 198, "old"},
            {"a", "expandarg r : in, n(5)", 197, "old"},
            {"a", "expandarg r : in, option(o)", 198, "old"},
        },
        run, get, local);
    local("in", "x, mcolor(a ... b)");
    const Outcome r = run("factor r : in, option(MColor)");
    // The message quotes the offending option with its whole list before the reason.
    EXPECT_NE(r.printed.find("mcolor(a ... b):"), std::string::npos) << r.printed;
    EXPECT_NE(r.printed.find("invalid syntax"), std::string::npos);
    mac_drop("_in");
    local("r", "old");
    // A source macro that doesn't exist is no error: the result is dropped and the code is 0.
    EXPECT_EQ(run("expandarg r : in, option(o) n(2)").rc, 0);
    EXPECT_EQ(get("r"), "<undef>");
}

TEST_F(ParseCmd, ResultsBeyondTheMacroLength)
{
    // Every group becomes "(...)": the canonical text outgrows a macro.
    const std::string group(mac_macrolen() / 2, 'a');
    local("g_n", "3");
    local("g_1", group);
    local("g_2", group);
    local("g_3", group);
    // Each group is half the macro limit and fits alone, but three together need over one and a
    // half times the limit.
    Outcome r = run("canonicalize back : g o");
    EXPECT_EQ(r.rc, 198);
    EXPECT_NE(r.printed.find("command too long"), std::string::npos) << r.printed;
    // factordot spreads pstar over many options.
    local("in", "x, pstar(1 " + std::string(mac_macrolen() / 10, 'z') + ")");
    // The text is a tenth of the limit, so twenty copies, p1 to p20, come to about twice what a
    // macro holds.
    r = run("factordot r : in, n(20)");
    EXPECT_EQ(r.rc, 198);
    EXPECT_NE(r.printed.find("command too long"), std::string::npos) << r.printed;
    EXPECT_EQ(get("r"), "<undef>");
}

}  // namespace
