// The standard parser: clauses allowed, required and refused, observation
// ranges, weights, =exp, using, leftovers, and the by-group replay.
#include <string>

#include "parse_fixture.h"
#include "zanto/expr/expr.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/rc.h"

namespace {

// Runs whole command lines through the standard parser over a small dataset. A test sets the spec_
// fields of prs_cmd to say which clauses are optional, required or refused, calls parse, and then
// checks the return code, the captured message and the results left in prs_cmd. That record is
// global and keeps its settings, so prs_spec_reset comes before each new spec, and the fields are
// set after it. Compiled expressions are checked by evaluating them at one observation.
class StdParser : public ParseTest {
protected:
    void SetUp() override
    {
        ParseTest::SetUp();
        make_data({{"a", DS_FLOAT}, {"b", DS_FLOAT}, {"x", DS_DOUBLE}}, 10);
        // Variable 3 is x, and it holds the observation number, so an expression's value can be
        // worked out from the observation it is evaluated at.
        for (int i = 1; i <= 10; ++i)
            ds_putnum(3, i, i);
    }
};

// spec_in is 0 for an optional range, 1 for required, 2 for one not bounded by the data and 3 for
// refused. A first of 0 means there is no range to check.
struct RangeCase {
    const char* line;
    unsigned char spec_in;
    int rc;
    int first, last;
    const char* message;
};

TEST_F(StdParser, Ranges)
{
    // Negative numbers count back from the last of the 10 observations, so -5 is 10 - 5 + 1 = 6
    // and -11 falls before the first. With spec_in 2 the data set no limit: 5/20 is accepted and l
    // becomes 2147483646.
    const RangeCase cases[] = {
        {"a in 1/10", 0, 0, 1, 10, ""},
        {"in f/l", 0, 0, 1, 10, ""},
        {"in -5/l", 0, 0, 6, 10, ""},
        {"in 3", 0, 0, 3, 3, ""},
        {"in -1", 0, 0, 10, 10, ""},
        {"in 0", 0, 198, 0, 0, "'0' invalid obs no\n"},
        {"in -11", 0, 198, 0, 0, "'-11' invalid obs no\n"},
        {"in F", 0, 198, 0, 0, "'F' invalid obs no\n"},
        {"in 1.5", 0, 198, 0, 0, "'1.5' invalid obs no\n"},
        {"in 5/3", 0, 198, 0, 0, "Obs. nos. out of range\n"},
        {"in 1/11", 0, 198, 0, 0, "Obs. nos. out of range\n"},
        {"in 1/2 in 3/4", 0, 198, 0, 0, "invalid syntax\n"},
        {"in 1/2", 3, 101, 0, 0, "in range not allowed\n"},
        {"", 1, 100, 0, 0, "in range required\n"},
        {"in 5/l", 2, 0, 5, 2147483646, ""},
        {"in 5/20", 2, 0, 5, 20, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        prs_spec_reset();
        // Set for every case, after the reset, because both the reset and the end of a parse can
        // change it.
        prs_cmd.spec_in = c.spec_in;
        out_capture cap;
        EXPECT_EQ(parse(c.line), c.rc);
        EXPECT_EQ(cap.text(), c.message);
        if (c.rc == 0 && c.first) {
            EXPECT_EQ(prs_cmd.in_first, c.first);
            EXPECT_EQ(prs_cmd.in_last, c.last);
            EXPECT_EQ(prs_cmd.in_given, 1);
        }
    }
    // An unbounded spec returns to optional when the parse ends.
    prs_spec_reset();
    prs_cmd.spec_in = 2;
    ASSERT_EQ(parse("in 1/3"), 0);
    EXPECT_EQ(prs_cmd.spec_in, 0);
}

struct WeightCase {
    const char* line;
    int rc;
    int type;
    const char* message;
};

TEST_F(StdParser, Weights)
{
    // A plain w and empty brackets give type 0. Known types that the spec does not admit, pw and
    // iw, fail with 101, while an unknown word such as f fails with 198.
    const WeightCase cases[] = {
        {"a [fw=x]", 0, prs_fweight, ""},
        {"a [aweight = x]", 0, prs_aweight, ""},
        {"a [w=x]", 0, 0, ""},
        {"a [freq=x]", 0, prs_fweight, ""},
        {"a [cells=x]", 0, prs_aweight, ""},
        {"a []", 0, 0, ""},
        {"a [pw=x]", 101, 0, "pweight not allowed\n"},
        {"a [iw=x]", 101, 0, "iweight not allowed\n"},
        {"a [f=x]", 198, 0, "f unknown weight type\n"},
        {"a [fw x]", 198, 0, "invalid syntax\n"},
        {"a [fw=x] [aw=x]", 198, 0, "too many weights\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        prs_spec_reset();
        // The reset leaves spec_weights at 3, which refuses weights, so 0 has to be set again to
        // make them optional.
        prs_cmd.spec_weights = 0;
        out_capture cap;
        EXPECT_EQ(parse(c.line), c.rc);
        EXPECT_EQ(cap.text(), c.message);
        if (c.rc == 0) {
            EXPECT_EQ(prs_cmd.wgt_type, c.type);
        }
    }
    // The weight expression is compiled into the =exp/weight record.
    prs_spec_reset();
    prs_cmd.spec_weights = 0;
    ASSERT_EQ(parse("a [fw=x*2]"), 0);
    EXPECT_EQ(prs_cmd.exp_given, 1);
    // x is 4 in observation 4, so x*2 gives 8.
    EXPECT_EQ(expr_evalnum(&prs_expcode(), 4), 8.0);

    // With nothing set after the reset, the same clause is refused.
    prs_spec_reset();
    out_capture cap;
    EXPECT_EQ(parse("a [fw=x]"), 101);
    EXPECT_EQ(cap.text(), "weights not allowed\n");
}

TEST_F(StdParser, ExpClause)
{
    out_capture cap;
    EXPECT_EQ(parse("a = 2"), 101);
    EXPECT_EQ(cap.text(), "=exp not allowed\n");

    prs_spec_reset();
    prs_cmd.spec_exp = 0;
    cap.clear();
    ASSERT_EQ(parse("a = x + 1 if x > 4"), 0);
    EXPECT_EQ(prs_cmd.exp_given, 1);
    EXPECT_EQ(prs_cmd.if_given, 1);
    // In observation 2, x + 1 is 3. The condition x > 4 below is true in observation 5 and false
    // in 4, so both sides of the limit are checked.
    EXPECT_EQ(expr_evalnum(&prs_expcode(), 2), 3.0);
    EXPECT_EQ(expr_evalnum(&prs_ifcode(), 5), 1.0);
    EXPECT_EQ(expr_evalnum(&prs_ifcode(), 4), 0.0);

    prs_spec_reset();
    prs_cmd.spec_exp = prs_required;
    EXPECT_EQ(parse("a"), 100);
    // The capture was cleared before the successful parse, which prints nothing, so only this
    // message is in it.
    EXPECT_EQ(cap.text(), "=exp required\n");
}

TEST_F(StdParser, OldStyleWeights)
{
    int saved = interp_state.version;
    prs_spec_reset();
    prs_cmd.spec_weights = 0;
    out_capture cap;
    // The same line is a syntax error at version 820, but at 200 it is taken as an old-style
    // weight with a note, since weights are allowed here and =exp is not.
    interp_state.version = 820;
    EXPECT_EQ(parse("a = x"), 198);
    EXPECT_EQ(cap.text(), "invalid syntax\n");
    cap.clear();
    interp_state.version = 200;
    prs_spec_reset();
    prs_cmd.spec_weights = 0;
    prs_cmd.spec_options = 0;
    EXPECT_EQ(parse("a = x"), 0);
    EXPECT_EQ(cap.text(), "(please avoid =exp old-style weight syntax)\n");
    EXPECT_EQ(prs_cmd.wgt_oldstyle, 1);
    // The old style names no weight type, so the caller supplies a default, which ends up in
    // wgt_typeeff.
    EXPECT_EQ(prs_wgt_default(prs_aweight, 2), 1);
    EXPECT_EQ(prs_cmd.wgt_typeeff, prs_aweight);
    // The version is global and would carry over into later tests. The EXPECT checks above do not
    // leave the test, so this line runs even after one fails.
    interp_state.version = saved;
}

TEST_F(StdParser, IfClause)
{
    out_capture cap;
    prs_cmd.spec_if = prs_notallowed;
    EXPECT_EQ(parse("a if x>1"), 101);
    EXPECT_EQ(cap.text(), "if not allowed\n");
    prs_spec_reset();
    cap.clear();
    EXPECT_EQ(parse("a if x>1 if x<3"), 198);
    EXPECT_EQ(cap.text(), "invalid syntax\n");
    // Trailing text allowed: the parse stops at the second if.
    prs_spec_reset();
    prs_cmd.spec_trailing = 1;
    EXPECT_EQ(parse("a if x>1 if x<3"), 0);
    // Syntax only: the span is recorded, nothing is compiled.
    prs_spec_reset();
    prs_cmd.spec_if = 4;
    ASSERT_EQ(parse("a if x>1"), 0);
    EXPECT_EQ(prs_cmd.if_given, 1);
}

TEST_F(StdParser, Using)
{
    struct Case {
        const char* line;
        // 0 makes using optional, 1 required and 3 refused; 2 also accepts it without a file name
        // and fills in *.*.
        unsigned char spec;
        int rc;
        const char* name;
        const char* message;
    } cases[] = {
        {"using /tmp/f.dta", 0, 0, "/tmp/f.dta", ""},
        {"using \"a b.dta\", x", 0, 0, "a b.dta", ""},
        {"using", 0, 198, "", "invalid file specification\n"},
        {"using ,x", 0, 198, "", "invalid file specification\n"},
        {"using \"\"", 0, 198, "", "invalid file specification\n"},
        {"using", 2, 0, "*.*", ""},
        {"using , x", 2, 0, "*.*", ""},
        {"", 1, 100, "", "using required\n"},
        {"using f", 3, 101, "", "using not allowed\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        prs_spec_reset();
        // With the varlist refused and options allowed, a line can go straight to using and end in
        // a comma and an option.
        prs_cmd.spec_varlist = prs_notallowed;
        prs_cmd.spec_using = c.spec;
        prs_cmd.spec_options = 0;
        out_capture cap;
        EXPECT_EQ(parse(c.line), c.rc);
        EXPECT_EQ(cap.text(), c.message);
        if (c.rc == 0) {
            EXPECT_STREQ(prs_cmd.using_name, c.name);
        }
    }
}

TEST_F(StdParser, LeftoversAndRequirements)
{
    out_capture cap;
    EXPECT_EQ(parse("a b in 1/2 junk"), 198);
    EXPECT_EQ(cap.text(), "invalid 'junk' \n");
    prs_spec_reset();
    // With trailing text allowed, the parse stops at the first word it cannot use and leaves it as
    // the current token, so the caller can go on from there.
    prs_cmd.spec_trailing = 1;
    EXPECT_EQ(parse("a b in 1/2 junk rest"), 0);
    EXPECT_STREQ(tok_st.token, "junk");

    prs_spec_reset();
    // Either clause will do: the empty line fails, while a range alone passes below.
    prs_cmd.spec_vl_or_in = 1;
    cap.clear();
    EXPECT_EQ(parse(""), 100);
    EXPECT_EQ(cap.text(), "varlist or in range required\n");
    EXPECT_EQ(parse("in 1/2"), 0);

    prs_spec_reset();
    prs_cmd.spec_varlist = prs_notallowed;
    cap.clear();
    EXPECT_EQ(parse("a"), 101);
    EXPECT_EQ(cap.text(), "varlist not allowed\n");
    prs_spec_reset();
    prs_cmd.spec_varlist = prs_required;
    cap.clear();
    EXPECT_EQ(parse("if x>1"), 100);
    EXPECT_EQ(cap.text(), "varlist required\n");
}

TEST_F(StdParser, OutputClassAndLimitRestored)
{
    // The parser may change the output class and the expression variable limit while it works, but
    // a caller must find both as they were.
    out_class = OUT_TEXT;
    prs_cmd.exp_varlimit = 2;
    ASSERT_EQ(parse("a"), 0);
    EXPECT_EQ(out_class, OUT_TEXT);
    EXPECT_EQ(prs_cmd.exp_varlimit, 2);
}

TEST_F(StdParser, ByGroups)
{
    out_capture cap;
    // by_state 1 is the first group of a by run and 2 a later one. A spec that does not admit by
    // refuses the command already at the first group.
    prs_cmd.by_state = 1;
    EXPECT_EQ(parse("a b"), 190);
    EXPECT_EQ(cap.text(), "request may not be combined with by\n");

    prs_spec_reset();
    prs_cmd.spec_by = 0;
    prs_cmd.by_state = 1;
    // As more groups follow, the parser keeps the varlist for them.
    interp_state.last_group = false;
    ASSERT_EQ(parse("b a"), 0);
    EXPECT_EQ(join(names()), "b a");
    // A later group gets the list back without reading the line.
    prs_cmd.vl_count = 0;
    prs_cmd.by_state = 2;
    ASSERT_EQ(parse("this is not parsed"), 0);
    EXPECT_EQ(join(names()), "b a");
    // On the last group the parser gives the list back once more and then frees the kept copy,
    // which is why the lookup below finds nothing.
    interp_state.last_group = true;
    ASSERT_EQ(parse("ignored"), 0);
    EXPECT_EQ(nobj_find("symbol", NOBJ_VARLIST, nullptr), nullptr);

    prs_spec_reset();
    prs_cmd.spec_by = 0;
    prs_cmd.by_state = 1;
    cap.clear();
    EXPECT_EQ(parse("a in 1/2"), 190);
    EXPECT_EQ(cap.text(), "'in' may not be combined with 'by'\n");
    // by_state is global, so the test ends the by run before it leaves.
    prs_cmd.by_state = 0;
}

TEST_F(StdParser, IfInOptionsOnly)
{
    prs_cmd.spec_options = 0;
    out_capture cap;
    // prs_ifin_opts reads on from the tokenizer and takes no line of its own, so tok_begin must
    // come first. Anything besides if, in and options is an error, as the bare a below shows.
    tok_begin("if x > 2 in 3/8, detail");
    ASSERT_EQ(prs_ifin_opts(), 0);
    EXPECT_EQ(prs_cmd.if_given, 1);
    EXPECT_EQ(prs_cmd.in_first, 3);
    EXPECT_EQ(prs_cmd.opts.count, 1);
    tok_begin("a");
    EXPECT_EQ(prs_ifin_opts(), 198);
    EXPECT_EQ(cap.text(), "invalid 'a' \n");
}

TEST_F(StdParser, ImplyEqualsAndClearOption)
{
    prs_cmd.spec_exp = 0;
    prs_cmd.spec_varlist = prs_notallowed;
    // The text is kept in the fixture because the tokenizer still reads it during prs_standard; a
    // temporary string would be gone by then.
    line_ = "x + 1";
    tok_begin(line_.c_str());
    // Makes the parser treat the line as if it began with "=", so x + 1 becomes the =exp clause
    // and gives 4 in observation 3.
    prs_imply_equals();
    ASSERT_EQ(prs_standard(), 0);
    EXPECT_EQ(expr_evalnum(&prs_expcode(), 3), 4.0);

    // Only the whole word clear after the first comma and before a second one counts, so
    // "clearall" and a clear with no comma before it do not.
    struct Case {
        const char* line;
        bool clear;
    } cases[] = {
        {"using f, clear", true},     {"using f, replace clear", true}, {"using f, replace , clear", false},
        {"using f, clearall", false}, {"using f, opt(clear)", true},  // inside the options, brackets do not hide it
        {"using f clear", false},
    };
    for (const auto& c : cases) {
        tok_begin(c.line);
        EXPECT_EQ(prs_has_clearopt(), c.clear) << c.line;
        // The search only looks ahead: the whole line must still be unread, since the real parse
        // comes afterwards.
        EXPECT_STREQ(tok_rest(), c.line);
    }
    // prs_clear_first drops the data only when the option is there.
    tok_begin("using f, replace");
    prs_clear_first();
    EXPECT_EQ(ds_nvar(), 3);
    tok_begin("using f, clear");
    prs_clear_first();
    EXPECT_EQ(ds_nvar(), 0);
    EXPECT_EQ(ds_nobs(), 0);
    EXPECT_STREQ(tok_rest(), "using f, clear");
}

TEST_F(StdParser, SpecSaveRestore)
{
    // The three values differ from those the reset sets or stand in fields outside the weight
    // clause, so a field left out of the save would show up after the restore.
    prs_cmd.spec_weights = 0;
    prs_cmd.spec_wgtmask = 15;
    prs_cmd.coef_ns = 27;
    prs_specsave s;
    prs_spec_save(s);
    prs_spec_reset();
    EXPECT_EQ(prs_cmd.spec_weights, 3);
    prs_spec_restore(s);
    EXPECT_EQ(prs_cmd.spec_weights, 0);
    EXPECT_EQ(prs_cmd.spec_wgtmask, 15);
    EXPECT_EQ(prs_cmd.coef_ns, 27);
}

}  // namespace
