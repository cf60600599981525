// The varlist parser: defaults, _all, ranges, patterns, abbreviations,
// groups, new-variable lists with types and labels, option varlists and
// lists of named objects.
#include <string>

#include "parse_fixture.h"
#include "zanto/core/rc.h"

namespace {

// Parses variable lists against small datasets, for variables that exist and, in NewVarlist, for
// variables the list itself creates. Most tests pass a line to parse or start the tokenizer and
// call prs_varlist, then compare names() with the expected elements and the captured output with
// the expected message. The list settings and results live in the global prs_cmd, so a reset comes
// before a new spec. Later tests cover the helpers for option varlists, object names, patterns and
// single names, and the short way out when a clause comes first.
class Varlist : public ParseTest {};

struct ListCase {
    const char* line;
    int rc;
    const char* names;    // expected elements (rc 0)
    const char* message;  // expected output
};

TEST_F(Varlist, ExistingVariables)
{
    // The variable (e) stands between c and d to show that a list passes over it, whether the list
    // is empty, _all or the range a-d.
    make_data({{"a", DS_FLOAT},
               {"b", DS_FLOAT},
               {"c", DS_INT},
               {"(e)", DS_BYTE},
               {"d", DS_DOUBLE},
               {"x1", DS_FLOAT},
               {"x2", DS_FLOAT},
               {"yvar", DS_FLOAT},
               {"longname", DS_FLOAT}},
              3);
    // A * or ? pattern takes all its matches, but ~ is an abbreviation and must fit exactly one:
    // x~ fits x1 and x2 and fails, while y~ finds yvar. Type words win over abbreviations, so lon
    // finds longname but long is refused.
    const ListCase cases[] = {
        {"", 0, "a b c d x1 x2 yvar longname", ""},
        {"_all", 0, "a b c d x1 x2 yvar longname", ""},
        {"a-d", 0, "a b c d", ""},
        {"a - c x2", 0, "a b c x2", ""},
        {"d-a", 111, "", "Variables out of order\n"},
        {"x*", 0, "x1 x2", ""},
        {"?", 0, "a b c d", ""},
        {"*1 *2", 0, "x1 x2", ""},
        {"x~", 111, "", "x~ ambiguous abbreviation\n"},
        {"y~", 0, "yvar", ""},
        {"l~e", 0, "longname", ""},
        {"x~*", 198, "", "x~*:  may not combine ~ and *-or-? notation\n"},
        {"q*", 111, "", "variable q* not found\n"},
        {"q~", 111, "", "variable q~ not found\n"},
        {"lon", 0, "longname", ""},
        {"long", 101, "", "long not allowed\n"},  // a storage-type word
        {"x", 111, "", "x ambiguous abbreviation\n"},
        {"zz", 111, "", "variable zz not found\n"},
        {"double", 101, "", "double not allowed\n"},
        {"_skip", 101, "", "_skip not allowed\n"},
        {"a [fw=b]", 101, "", "weights not allowed\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        out_capture cap;
        prs_spec_reset();
        EXPECT_EQ(parse(c.line), c.rc) << cap.text();
        EXPECT_EQ(cap.text(), c.message);
        if (c.rc == 0) {
            EXPECT_EQ(join(names()), c.names);
        }
    }
    // With abbreviations off, the same lon that was accepted above is no longer found.
    settings.varabbrev = false;
    out_capture cap;
    EXPECT_EQ(parse("lon"), 111);
    EXPECT_EQ(cap.text(), "variable lon not found\n");
}

TEST_F(Varlist, StopWordsEndTheList)
{
    make_data({{"a", DS_FLOAT}, {"b", DS_FLOAT}}, 3);
    prs_cmd.spec_using = 0;
    prs_cmd.spec_trailing = 1;
    // Each of these ends the list, so only a is in it; vl_given is 1 because a name was really
    // typed.
    for (const char* stop : {"with", "using x", "%", ",", "[w=a]", "in 1"}) {
        std::string line = std::string("a ") + stop;
        tok_begin(line.c_str());
        ASSERT_EQ(prs_varlist(), 0) << line;
        EXPECT_EQ(join(names()), "a") << line;
        EXPECT_EQ(prs_cmd.vl_given, 1);
    }
}

TEST_F(Varlist, Groups)
{
    make_data(
        {{"y1", DS_FLOAT}, {"x1", DS_FLOAT}, {"y2", DS_FLOAT}, {"x2", DS_FLOAT}, {"x3", DS_FLOAT}, {"z", DS_FLOAT}});
    struct Case {
        const char* line;
        int rc;
        int groups;
        // Positions in the flat list: group k runs from bounds[k] up to, but not including,
        // bounds[k+1]. In "z (y1 x1)" the group starts at 1, after the loose z, while a loose z at
        // the end is counted in the last bound, 6.
        std::vector<int> bounds;
        const char* message;
    } cases[] = {
        {"(y1 x1) (y2 x2 x3)", 0, 2, {0, 2, 5}, ""},
        {"(y1 x1) (y2 x2 x3) z", 0, 2, {0, 2, 6}, ""},
        {"z (y1 x1)", 0, 1, {1, 3}, ""},
        {"(z) (z) (z) (z)", 0, 4, {0, 1, 2, 3, 4}, ""},
        {"(z) (z) (z) (z) (z)", 198, 0, {}, "invalid syntax\n"},
        {"(y1 (x1))", 101, 0, {}, "( not allowed\n"},
        {"y1)", 101, 0, {}, ") not allowed\n"},
        {"(y1 x1", 198, 0, {}, "invalid syntax\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        out_capture cap;
        EXPECT_EQ(parse(c.line), c.rc);
        EXPECT_EQ(cap.text(), c.message);
        // A failed parse has no groups to compare.
        if (c.rc)
            continue;
        EXPECT_EQ(prs_cmd.vl_ngroups, c.groups);
        for (std::size_t k = 0; k < c.bounds.size(); ++k)
            EXPECT_EQ(prs_cmd.vl_bounds[k], c.bounds[k]) << k;
    }
}

TEST_F(Varlist, ListFull)
{
    make_data({{"a", DS_FLOAT}});
    std::string line;
    // The list takes maxmaxvar - 1 elements. Repeats are kept and counted, so a single variable is
    // enough to fill it.
    for (int i = 0; i < ds_vartab.maxmaxvar - 1; ++i)
        line += "a ";
    out_capture cap;
    ASSERT_EQ(parse(line), 0);
    EXPECT_EQ(prs_cmd.vl_count, ds_vartab.maxmaxvar - 1);
    EXPECT_EQ(parse(line + "a"), 103);
    EXPECT_EQ(cap.text(), "too many variables specified\n");
}

class NewVarlist : public ParseTest {
protected:
    // One existing variable, old, gives the new lists a name to clash with.
    void SetUp() override
    {
        ParseTest::SetUp();
        make_data({{"old", DS_FLOAT}});
    }
    // The two settings must follow the reset, which would undo them: spec_existing 0 asks for new
    // variables and spec_skip 1 admits _skip.
    int parse_new(const std::string& line)
    {
        prs_spec_reset();
        prs_cmd.spec_existing = 0;
        prs_cmd.spec_skip = 1;
        return parse(line);
    }
};

TEST_F(NewVarlist, TypesAndGroups)
{
    out_capture cap;
    // A type covers the bracketed group or the one name after it, then the default float returns:
    // c follows the double group and e follows int d, and both are float.
    ASSERT_EQ(parse_new("double(a b) c int d e"), 0) << cap.text();
    EXPECT_EQ(join(names()), "a b c d e");
    const int want[] = {DS_DOUBLE, DS_DOUBLE, DS_FLOAT, DS_INT, DS_FLOAT};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(var_type(prs_vl_var(i)), want[i]) << i;
}

TEST_F(NewVarlist, RangesLabelsAndSkips)
{
    out_capture cap;
    // A range is filled in by number, so x1-x3 gives three names. A label after a range goes to
    // every variable in it, here both z1 and z2.
    ASSERT_EQ(parse_new("x1-x3 y:lab byte(z1-z2:yn)"), 0) << cap.text();
    EXPECT_EQ(join(names()), "x1 x2 x3 y z1 z2");
    // var_find counts variables from 1 and lbl is indexed from 0, hence the - 1.
    EXPECT_STREQ(ds_vartab.lbl[var_find("y") - 1], "lab");
    EXPECT_STREQ(ds_vartab.lbl[var_find("z1") - 1], "yn");
    EXPECT_STREQ(ds_vartab.lbl[var_find("z2") - 1], "yn");
    EXPECT_EQ(var_type(var_find("z2")), DS_BYTE);

    // The first list has already created its variables, so this one needs fresh names. _skip(2)
    // gives two elements and a plain _skip one.
    ASSERT_EQ(parse_new("p _skip(2) q _skip"), 0);
    EXPECT_EQ(join(names()), "p _skip _skip q _skip");
}

TEST_F(NewVarlist, Errors)
{
    // The three failing ranges run downwards (w3-w1), change the stem (w1-v3) or lack a starting
    // number (w-w3).
    const ListCase cases[] = {
        {"str5 s:lab", 181, "", "may not label strings\n"},
        {"_all", 101, "", "_all not allowed\n"},
        {"a)", 101, "", ") not allowed\n"},
        {"double(a int b)", 101, "", "int not allowed\n"},
        {"double(a b", 198, "", "invalid syntax\n"},
        {"_skip(0)", 198, "", "invalid syntax\n"},
        {"_skip(x)", 198, "", "invalid syntax\n"},
        {"w3-w1", 198, "", "invalid syntax\n"},
        {"w1-v3", 198, "", "invalid syntax\n"},
        {"w-w3", 198, "", "invalid syntax\n"},
        {"old", 110, "", "old already defined\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The data are made again for each case, so that a name defined by an earlier line cannot
        // cause an "already defined" error here.
        SetUp();
        out_capture cap;
        EXPECT_EQ(parse_new(c.line), c.rc);
        EXPECT_EQ(cap.text(), c.message);
    }
    // Without spec_skip set, _skip is refused even in a list of new variables.
    prs_spec_reset();
    prs_cmd.spec_existing = 0;
    out_capture cap;
    EXPECT_EQ(parse("_skip"), 101);
    EXPECT_EQ(cap.text(), "_skip not allowed\n");
}

TEST_F(Varlist, OptionVarlists)
{
    make_data({{"a", DS_FLOAT}, {"b", DS_FLOAT}, {"c", DS_FLOAT}});
    prs_cmd.spec_options = 0;
    int out[4];
    out_capture cap;
    ASSERT_EQ(parse(", vars(a-c)"), 0);
    // The result is the number of variables, and out receives their numbers, so out[2] is 3 for c.
    // An option read without error passes the check below.
    EXPECT_EQ(prs_opt_varlist("vars", 1, out, 4), 3);
    EXPECT_EQ(out[2], 3);
    EXPECT_EQ(prs_opt_check(), 0);

    // The reader's own messages are held back; the check reports the option.
    struct Case {
        const char* line;
    } cases[] = {
        {", vars(a if)"},
        {", vars(L.a)"},
        {", vars(int)"},
        {", vars(a b c a b)"},
    };
    // The line itself parses, since the option's contents are read only when prs_opt_varlist asks
    // for them. It then returns 0, and the error appears at prs_opt_check. The last case fails
    // because five names do not fit in the four places of out.
    for (const auto& c : cases) {
        cap.clear();
        ASSERT_EQ(parse(c.line), 0);
        EXPECT_EQ(prs_opt_varlist("vars", 1, out, 4), 0) << c.line;
        EXPECT_EQ(prs_opt_check(), 198) << c.line;
        EXPECT_EQ(cap.text(), "option vars() incorrectly specified\n") << c.line;
    }
}

TEST_F(Varlist, NamedObjectLists)
{
    const double one = 1;
    ASSERT_NE(nobj_put("m1", NOBJ_MATRIX, 0, &one, sizeof one), nullptr);
    struct Case {
        const char* line;
        bool empty_ok;
        // With keep set, text after the names is left for the caller, so "m1, x" passes; without
        // it the comma is a syntax error.
        bool keep;
        // 0 means a list of names, -1 _all and -2 an empty list where that is allowed; a positive
        // result is an error code.
        int result;
        const char* message;
    } cases[] = {
        {"m1", false, false, 0, ""},
        {"m1 m2", false, false, 111, "matrix m2 not found\n"},
        {"_all", false, false, -1, ""},
        {"", true, false, -2, ""},
        {"", false, false, 100, "name or _all required\n"},
        {"m1, x", false, false, 198, "invalid syntax\n"},
        {"m1, x", false, true, 0, ""},
        {"1m", false, false, 198, "1m invalid name\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        out_capture cap;
        tok_begin(c.line);
        EXPECT_EQ(prs_namelist_all(NOBJ_MATRIX, c.empty_ok, c.keep, "matrix"), c.result);
        EXPECT_EQ(cap.text(), c.message);
    }
    // Without keep the tokenizer goes back to the start of the list.
    tok_begin("m1 _all");
    // _all decides the result even when it comes after a name.
    ASSERT_EQ(prs_namelist_all(NOBJ_MATRIX, false, false, "matrix"), -1);
    EXPECT_STREQ(tok_next(tok_delims_std), "m1");
    tok_begin("m1 , x");
    ASSERT_EQ(prs_namelist_all(NOBJ_MATRIX, false, true, "matrix"), 0);
    // With keep the names have been used up, and the comma is the next token.
    EXPECT_STREQ(tok_next(tok_delims_std), ",");
    // The test put m1 in the object store itself, so it also takes it out.
    nobj_free(nobj_find("m1", NOBJ_MATRIX, nullptr));
}

TEST(Wildmatch, Table)
{
    // A star may stand for nothing, as in "a*c" with "ac", and a ? needs exactly one character.
    // "*a*a" on "aaa" needs the last a to fall at the end of the name. A lone star still does not
    // match (e).
    struct Case {
        const char* pat;
        const char* name;
        bool match;
    } cases[] = {
        {"*", "abc", true},      {"a*", "abc", true},  {"*c", "abc", true}, {"a*c", "ac", true},
        {"a?c", "abc", true},    {"a?c", "ac", false}, {"?", "ab", false},  {"*b*", "abc", true},
        {"ab", "abc", false},    {"*", "(e)", false},  {"a**", "a", true},  {"*a*a", "aaa", true},
        {"x*y*z", "xzy", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(prs_wildmatch(c.pat, std::strlen(c.pat), c.name, std::strlen(c.name)), c.match)
            << c.pat << " " << c.name;
}

TEST_F(Varlist, NameFind)
{
    make_data({{"income", DS_FLOAT}, {"inc2", DS_FLOAT}, {"age", DS_FLOAT}});
    out_capture cap;
    // Success gives the variable number counted from 1: only income starts with i and ends in e.
    // Errors come back as negative codes, so they cannot be taken for a variable number.
    EXPECT_EQ(prs_varname_find("i~e"), 1);
    EXPECT_EQ(prs_varname_find("a~"), 3);
    EXPECT_EQ(prs_varname_find("i~"), -111);
    EXPECT_EQ(prs_varname_find("z~"), -111);
    EXPECT_EQ(prs_varname_find("ag"), 3);
    EXPECT_EQ(cap.text(), "i~ ambiguous abbreviation\nvariable z~ not found\n");
}

}  // namespace

// With "=", "," or the end next, the list is read without tokenizing the
// word; the results and the tokenizer must be those of reading the word and
// putting it back (the path every other stopword takes), which the test
// runs by hand on the same line.
TEST_F(Varlist, ClauseWordNextLeavesTheStateOfTheStopwordPath)
{
    // The mix includes lines that do not start with "=", a comma or the end: [w=a] and "if a" are
    // stopwords too, and "a = 1" is none and is skipped below.
    const char* lines[] = {"= 1",  "  =x + 2", "",      "   ",  ", opt", " ,",    "=", "= =",
                           "=(1)", "==1",      "[w=a]", "if a", "a = 1", " =`x'", ",", "=,"};
    for (bool with_data : {false, true}) {
        // Starts from an empty dataset each time, so the pass without data really has no
        // variables.
        ds_freearea();
        ASSERT_EQ(ds_layout(ds_memsettings.memory), 0);
        if (with_data)
            make_data({{"a", DS_FLOAT}, {"(e)", DS_BYTE}, {"b", DS_INT}}, 2);
        for (const char* line : lines) {
            for (unsigned char existing : {0, 1}) {
                for (unsigned char spec : {prs_optional, prs_notallowed}) {
                    SCOPED_TRACE(std::string(line) + (existing ? " existing" : " new") +
                                 (spec == prs_optional ? " optional" : " not allowed") + (with_data ? " data" : ""));
                    // The two kinds of list split words with different delimiters, so the
                    // hand-made run must use those of the list under test.
                    const char* delims = existing ? tok_delims_varlist : tok_delims_std;
                    // The stopword path by hand.
                    tok_begin(line);
                    const std::string word = tok_next(delims);
                    if (!prs_is_stopword_w(word.c_str()))
                        continue;
                    tok_unget();
                    // A copy taken after the word was put back; this is the tokenizer state that
                    // prs_varlist has to reproduce.
                    const tok_state want = tok_st;
                    std::string want_names;
                    // An empty list of existing variables stands for all of them except (e), even
                    // where the spec refuses a varlist. The other combinations give an empty list.
                    if (existing && with_data)
                        want_names = "a b";

                    prs_spec_reset();
                    prs_cmd.spec_existing = existing;
                    prs_cmd.spec_varlist = spec;
                    // A false count, so that a path which forgets to set the list shows up in
                    // names().
                    prs_cmd.vl_count = 99;
                    tok_begin(line);
                    tok_next(tok_delims_std);  // a token read before, as the command word is
                    tok_begin(line);
                    out_capture cap;
                    ASSERT_EQ(prs_varlist(), 0);
                    EXPECT_EQ(cap.text(), "");
                    EXPECT_EQ(join(names()), want_names);
                    EXPECT_EQ(prs_cmd.vl_given, 0);
                    EXPECT_EQ(tok_st.cursor, want.cursor);
                    EXPECT_EQ(tok_st.last_start, want.last_start);
                    EXPECT_EQ(tok_st.pending, want.pending);
                    EXPECT_EQ(tok_st.replayed, want.replayed);
                    EXPECT_STREQ(tok_st.token, want.token);
                    // The word must still be there for the next clause, although the list saw it
                    // first.
                    EXPECT_STREQ(tok_next(tok_delims_std), word.c_str());
                }
            }
        }
    }
    // A word pushed back is read by the list, not looked past.
    ds_freearea();
    ASSERT_EQ(ds_layout(ds_memsettings.memory), 0);
    make_data({{"a", DS_FLOAT}});
    prs_spec_reset();
    tok_begin("= 1");
    // The pushed word comes before the text of the line, so a look at the text alone would see "="
    // and end the list too early.
    tok_push("a");
    ASSERT_EQ(prs_varlist(), 0);
    EXPECT_EQ(join(names()), "a");
    // As a is the only variable, an empty list would give the same names; only vl_given shows that
    // the word was read.
    EXPECT_EQ(prs_cmd.vl_given, 1);
}
