// Time-series operators: parsing and canonical text, operator elements of
// varlists, time settings, operated values (checked against values worked
// out by hand from the data) and materialisation.
#include <string>

#include "commands.h"
#include "lang/parse_fixture.h"
#include "zanto/data/chars.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"

namespace {

// One row of the operator table. An empty canon together with rc 0 means that the parts cancel out
// and no operator is left; on an error canon is not compared. The message is the complete printed
// output, so an empty one also requires silence.
struct OpCase {
    const char* text;
    int rc;
    const char* canon;
    const char* message;
};

TEST(TsopParse, Table)
{
    // The canonical text puts the net lag first, then the differences, then the seasonal spans in
    // rising order, with a 1 left out: D2S4S1 becomes D2SS4. Lags add up with F counting as
    // negative, so L.F gives 0 and F-2 gives L2. Differences add up as well: D10D10 is accepted as
    // D20, while D10D11 makes 21 and fails. Eight seasonal parts fit, nine do not.
    const OpCase cases[] = {
        {"L2.D.S12", 0, "L2DS12", ""},
        {"l2ds12", 0, "L2DS12", ""},
        {"L.L.D.S12", 0, "L2DS12", ""},
        {"F", 0, "F", ""},
        {"F3", 0, "F3", ""},
        {"F-2", 0, "L2", ""},
        {"L.F", 0, "", ""},
        {"L0", 0, "", ""},
        {"D2S4S1", 0, "D2SS4", ""},
        {"S1S1S1S1S1S1S1S1", 0, "SSSSSSSS", ""},
        {"S1S1S1S1S1S1S1S1S1", 1000, "", "S1S1S1S1S1S1S1S1S1:  operator too long\n"},
        {"D21", 198, "", "D21:  operator invalid:  D20 is maximum allowed difference\n"},
        {"D20", 0, "D20", ""},
        {"D10D10", 0, "D20", ""},
        {"D10D11", 198, "", "D10D11:  operator invalid:  D20 is maximum allowed difference\n"},
        {"D-1", 198, "", "D-1:  operator invalid\n"},
        {"S-1", 198, "", "S-1:  operator invalid\n"},
        {"L-", 198, "", "L-:  operator invalid\n"},
        {"X", 198, "", "X:  operator invalid\n"},
        {"L2147483647", 198, "", "L2147483647:  operator invalid\n"},
        {"L1234567890D20S5S6S7", 1000, "", "L1234567890D20S5S6S7:  operator too long\n"},
        {"LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLX", 198, "", "LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLX\noperator invalid\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        out_capture cap;
        prs_tsop rec;
        EXPECT_EQ(prs_tsop_parse(rec, c.text), c.rc);
        EXPECT_EQ(cap.text(), c.message);
        if (c.rc == 0) {
            EXPECT_STREQ(prs_tsop_text(&rec, false), c.canon);
            // With true the text gets a closing dot, ready to be put in front of a variable name.
            // The empty operator is left out of this check.
            if (c.canon[0]) {
                EXPECT_EQ(std::string(prs_tsop_text(&rec, true)), std::string(c.canon) + ".");
            }
        }
    }
    prs_tsop rec;
    ASSERT_EQ(prs_tsop_parse(rec, "F"), 0);
    // A lead is stored as a negative lag, so F is -1. In the next record S12S4 is stored sorted,
    // with 4 before 12.
    EXPECT_EQ(rec.lag, -1);
    ASSERT_EQ(prs_tsop_parse(rec, "S12S4"), 0);
    EXPECT_EQ(rec.nseas, 2);
    EXPECT_EQ(rec.seas[0], 4);
    EXPECT_EQ(rec.seas[1], 12);

    // Quiet mode only tests.
    out_capture cap;
    // In quiet mode a failed parse gives 1 instead of the error code and prints nothing. The
    // switch is global, so it is turned off again straight after the call.
    prs_tsop_quiet = true;
    EXPECT_EQ(prs_tsop_parse(rec, "D21"), 1);
    prs_tsop_quiet = false;
    EXPECT_EQ(cap.text(), "");
}

class TsData : public ParseTest {
protected:
    // t = 1 2 3 5 6 (a gap at 4), x = t squared; s a string variable.
    void SetUp() override
    {
        ParseTest::SetUp();
        // The variables are numbered in this order, from 1: t, x, a, b, s. The tests below use
        // those numbers directly, so a new variable has to go at the end.
        make_data({{"t", DS_INT}, {"x", DS_FLOAT}, {"a", DS_FLOAT}, {"b", DS_BYTE}, {"s", 5}}, 5);
        const double tv[] = {1, 2, 3, 5, 6};
        for (int i = 1; i <= 5; ++i) {
            ds_putnum(1, i, tv[i - 1]);
            ds_putnum(2, i, tv[i - 1] * tv[i - 1]);
            ds_putnum(3, i, i);
            ds_putnum(4, i, 10 * i);
        }
        // The time variable is named by a characteristic of the dataset, and an empty panel name
        // means there are no panels. The sort list holds variable numbers and ends with 0, so it
        // says here that the data are sorted by t; operators are refused without that.
        ASSERT_EQ(ds_charset("_dta", "_TStvar", "t"), 0);
        ASSERT_EQ(ds_charset("_dta", "_TSpanel", ""), 0);
        ds_vartab.srt[0] = 1;
        ds_vartab.srt[1] = 0;
        // The reset comes first, because it sets the whole specification; the 0 afterwards permits
        // time-series operators, which NotAllowedAndSettings replaces with prs_notallowed.
        prs_spec_reset();
        prs_cmd.spec_tsops = 0;
    }
    void TearDown() override
    {
        ds_charset("_dta", "_TStvar", "");
        ds_charset("_dta", "_TSpanel", "");
    }
    std::string elem_names() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < prs_cmd.vl_count; ++i)
            out.emplace_back(prs_vl_name(i));
        return join(out);
    }
};

TEST_F(TsData, Elements)
{
    struct Case {
        const char* line;
        int rc;
        const char* names;
        const char* message;
    } cases[] = {
        {"L(1/3).(a b)", 0, "L.a L2.a L3.a L.b L2.b L3.b", ""},
        {"L.(a D.b) x", 0, "L.a LD.b x", ""},
        {"L2.D.S12.a", 0, "L2DS12.a", ""},
        {"L0.a", 0, "a", ""},
        {"D(1 2).x", 0, "D.x D2.x", ""},
        {"L.s", 109, "", "s:  may not use time-series operators on string variables\n"},
        {"L(1/3.a", 198, "", "invalid varlist\n"},
        {"L(a).x", 198, "", "L(a)\nnumlist in operator invalid\n"},
        {"La", 198, "", ""},
        {"D21.x", 198, "", "D21:  operator invalid:  D20 is maximum allowed difference\n"},
        {"L.nosuch", 111, "", "variable nosuch not found\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        out_capture cap;
        prs_spec_reset();
        prs_cmd.spec_tsops = 0;
        int rc = parse(c.line);
        if (std::string(c.line) == "La") {  // a plain (unknown) name, not an operator element
            // Without a dot the word is looked up as a variable name and fails as unknown; the
            // continue skips the comparisons with the table columns for this row.
            EXPECT_EQ(rc, 111);
            continue;
        }
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(cap.text(), c.message);
        if (c.rc == 0) {
            EXPECT_EQ(elem_names(), c.names);
        }
    }
    // Equal records are interned once.
    ASSERT_EQ(parse("L.a L.b D.a L.x"), 0);
    // Four elements use only two distinct operators, L and D. Elements 0 and 1 therefore share one
    // record, compared by pointer, while keeping their own base variables; b is number 4.
    EXPECT_EQ(prs_cmd.vl_nops, 2);
    EXPECT_EQ(prs_vl_tsop(0), prs_vl_tsop(1));
    EXPECT_EQ(prs_vl_basevar(1), 4);
}

TEST_F(TsData, NotAllowedAndSettings)
{
    out_capture cap;
    // Once the specification forbids operators, this refusal comes although the time variable and
    // the sort order are in place.
    prs_cmd.spec_tsops = prs_notallowed;
    EXPECT_EQ(parse("L.x"), 101);
    EXPECT_EQ(cap.text(), "time-series operators not allowed\n");

    prs_spec_reset();
    prs_cmd.spec_tsops = 0;
    ds_vartab.srt[0] = 0;
    cap.clear();
    EXPECT_EQ(parse("L.x"), 5);
    EXPECT_EQ(cap.text(), "not sorted\n");

    // The sort list is still empty from the step before, yet the message is about the time
    // variable: that setting is checked before the order.
    ds_charset("_dta", "_TStvar", "");
    cap.clear();
    EXPECT_EQ(parse("L.x"), 111);
    EXPECT_EQ(cap.text(), "time variable not set\n");
}

TEST_F(TsData, TooManyOperators)
{
    out_capture cap;
    // The lags 1 to 100 and the lead make 101 different operators, more than one varlist may hold.
    // Repeating the same operator would not do, since equal records are shared.
    EXPECT_EQ(parse("L(1/100).a F.a"), 1000);
    EXPECT_EQ(cap.text(), "too many time-series operators\n");
}

TEST_F(TsData, Values)
{
    // Missing is an ordinary number here that compares equal to itself, so EXPECT_EQ works for it
    // as for the other values.
    const double M = DS_MISSING;
    struct Case {
        const char* op;
        int obs;
        // Observations 1 to 5 hold x = 1, 4, 9, 25, 36. Partners are found by time, not by
        // position: L2 at observation 4 (t=5) takes t=3, which is 9, and L2 at observation 5 needs
        // the absent t=4. D2 at observation 3 is 9 - 2*4 + 1 = 2. S1S2 there also needs t=0 and is
        // missing.
        double value;  // from t = 1 2 3 5 6 and x = t^2
    } cases[] = {
        {"L", 2, 1},  {"L", 1, M},  {"L", 4, M},  // t=5 has no t=4 partner: a gap
        {"L2", 4, 9}, {"L2", 5, M}, {"F", 1, 4},  {"F", 3, M},   {"D", 2, 3},  {"D", 3, 5},   {"D", 4, M},
        {"D2", 3, 2}, {"S2", 3, 8}, {"S2", 5, M}, {"DS2", 5, M}, {"LD", 3, 3}, {"SS2", 5, M}, {"S1S2", 3, M},
    };
    ASSERT_EQ(parse("x"), 0);
    // The list x has no operator, so the test names the time variable itself; 0 stands for no
    // panel variable.
    prs_cmd.ts_tvar = 1;
    prs_cmd.ts_pvar = 0;
    for (const auto& c : cases) {
        prs_tsop rec;
        ASSERT_EQ(prs_tsop_parse(rec, c.op), 0);
        EXPECT_EQ(prs_ts_value(rec, 2, c.obs), c.value) << c.op << " at " << c.obs;
    }
    // A lag never reaches outside the current group range.
    prs_tsop lag;
    ASSERT_EQ(prs_tsop_parse(lag, "L"), 0);
    // The group now starts at observation 2, whose lag would be observation 1 and so counts as
    // missing. Observation 3 still reaches observation 2 and gets 4. The start is set back
    // afterwards.
    prs_cmd.grp_first = 2;
    EXPECT_EQ(prs_ts_value(lag, 2, 2), M);
    EXPECT_EQ(prs_ts_value(lag, 2, 3), 4);
    prs_cmd.grp_first = 1;
}

TEST_F(TsData, DifferencesOfACubic)
{
    // t = 1..8 without gaps and x = t^3: the first difference at t is
    // 3t^2 - 3t + 1, the second 6t - 6, the third 6; S2 is t^3 - (t-2)^3 and
    // S1S2 = D.S2 is its first difference.
    ds_obsarea.nobs = 8;
    for (int i = 1; i <= 8; ++i) {
        ds_putnum(1, i, i);
        ds_putnum(2, i, double(i) * i * i);
    }
    prs_cmd.ts_tvar = 1;
    prs_cmd.ts_pvar = 0;
    // No varlist is parsed in this test, so the range is set by hand; it has to cover the three
    // added observations.
    prs_cmd.grp_first = 1;
    prs_cmd.grp_last = 8;
    struct Case {
        const char* op;
        int t;
        double value;
    } cases[] = {
        {"D", 5, 3 * 25 - 15 + 1},
        {"D2", 5, 24},
        {"D3", 5, 6},
        {"D3", 3, DS_MISSING},
        {"D4", 8, 0},
        {"S2", 5, 125 - 27},
        {"S1S2", 5, (125 - 27) - (64 - 8)},
        {"DS2", 5, 42},
        {"LD2", 6, 24},
        {"FD", 4, 61},
    };
    for (const auto& c : cases) {
        prs_tsop rec;
        ASSERT_EQ(prs_tsop_parse(rec, c.op), 0);
        EXPECT_EQ(prs_ts_value(rec, 2, c.t), c.value) << c.op << " at " << c.t;
    }
}

TEST_F(TsData, PanelValues)
{
    // Panel 1: t = 1 2 3; panel 2: t = 1 2.
    const double pv[] = {1, 1, 1, 2, 2}, tv[] = {1, 2, 3, 1, 2};
    for (int i = 1; i <= 5; ++i) {
        ds_putnum(4, i, pv[i - 1]);
        ds_putnum(1, i, tv[i - 1]);
        ds_putnum(2, i, 10 * i);
    }
    ds_charset("_dta", "_TSpanel", "b");
    // Panel data have to be sorted by the panel variable first and by time within it, so the list
    // is 4, 1 and the closing 0.
    ds_vartab.srt[0] = 4;
    ds_vartab.srt[1] = 1;
    ds_vartab.srt[2] = 0;
    ASSERT_EQ(parse("L.x"), 0);
    EXPECT_EQ(prs_cmd.ts_pvar, 4);
    EXPECT_EQ(prs_vl_value(0, 4), DS_MISSING);  // first observation of panel 2
    EXPECT_EQ(prs_vl_value(0, 5), 40);
    EXPECT_EQ(prs_vl_value(0, 3), 20);
    // The second argument is a lag, with negative values looking ahead. From observation 5 one
    // period back is observation 4. Panel 1 has nothing after t=3, so the lead from observation 3
    // gives 0, which means no such observation.
    EXPECT_EQ(prs_ts_findobs(5, 1), 4);
    EXPECT_EQ(prs_ts_findobs(3, -1), 0);

    // Sorted by time alone does not do for panel data.
    ds_vartab.srt[0] = 1;
    ds_vartab.srt[1] = 0;
    out_capture cap;
    EXPECT_EQ(parse("L.x"), 5);
}

TEST_F(TsData, Materialize)
{
    ASSERT_EQ(parse("L.x D.b a"), 0);
    const int nvar = ds_nvar();
    ASSERT_EQ(prs_vl_materialize(), 0);
    // Only the two elements with operators need new variables, which are added at the end; plain a
    // keeps its number 3. At observation 3 the new L.x holds x at t=2, which is 4, and D.b at
    // observation 2 is 20 - 10 = 10.
    EXPECT_EQ(ds_nvar(), nvar + 2);
    int lx = prs_vl_var(0), db = prs_vl_var(1);
    EXPECT_GT(lx, nvar);
    EXPECT_EQ(var_type(lx), DS_FLOAT);
    EXPECT_EQ(var_type(db), DS_FLOAT);  // a difference of a byte variable is a float
    EXPECT_EQ(prs_vl_var(2), 3);
    EXPECT_EQ(ds_getnum(lx, 1), DS_MISSING);
    EXPECT_EQ(ds_getnum(lx, 3), 4);
    EXPECT_EQ(ds_getnum(db, 2), 10);
    EXPECT_EQ(ds_getnum(db, 4), DS_MISSING);
    // After the replacement the element still knows its original variable, although prs_vl_var now
    // gives the new one.
    EXPECT_EQ(prs_vl_basevar(0), 2);
}

TEST_F(TsData, TextForms)
{
    prs_tsop rec;
    int var = 0;
    out_capture cap;
    ASSERT_EQ(prs_tsvar_parse(rec, &var, "L2.D.x"), 0);
    EXPECT_EQ(var, 2);
    EXPECT_STREQ(prs_tsvar_text(&rec, var), "L2D.x");
    ASSERT_EQ(prs_tsvar_parse(rec, &var, "a"), 0);
    EXPECT_TRUE(prs_tsop_iszero(rec));
    EXPECT_EQ(prs_tsvar_parse(rec, &var, "L.zz"), 111);

    char op[40], name[40];
    // Splitting works on text alone, so the name need not exist in the dataset but has to be a
    // valid name. The operator part comes back in canonical form, without the dot.
    ASSERT_EQ(prs_tsvar_split(op, sizeof op, name, sizeof name, "l.l.newname"), 0);
    EXPECT_STREQ(op, "L2");
    EXPECT_STREQ(name, "newname");
    EXPECT_EQ(prs_tsvar_split(op, sizeof op, name, sizeof name, "L.1bad"), 198);
}

std::string rvarlist()
{
    char buf[400];
    // The search has to succeed before the text is read, as res_found_text refers to the entry
    // found last. The placeholder keeps a missing result apart from an empty one.
    if (res_find_class(3, "varlist") == 0)
        return "<none>";
    return res_found_text(buf, sizeof buf);
}

TEST_F(TsData, Tsrevar)
{
    out_capture cap;
    // The fixture's own string holds the line, so the text stays valid while the command reads it.
    // With the list option the result names the base variables, each once: a appears although two
    // operators use it.
    line_ = "L.a D.a b, list";
    tok_begin(line_.c_str());
    ASSERT_EQ(cmd_tsrevar(), 0) << cap.text();
    EXPECT_EQ(rvarlist(), "a b");

    const int nvar = ds_nvar();
    line_ = "L.x a in 2/5";
    tok_begin(line_.c_str());
    ASSERT_EQ(cmd_tsrevar(), 0) << cap.text();
    // One variable is added, for L.x; a has no operator and is returned under its own name. Values
    // are filled only inside the range, so observation 1 is missing, and observation 4 (t=5) is
    // missing because t=4 does not exist.
    EXPECT_EQ(ds_nvar(), nvar + 1);
    const int made = ds_nvar();
    EXPECT_EQ(rvarlist(), std::string(var_name(made)) + " a");
    EXPECT_EQ(ds_getnum(made, 1), DS_MISSING);  // outside the range
    EXPECT_EQ(ds_getnum(made, 2), 1);
    EXPECT_EQ(ds_getnum(made, 3), 4);
    EXPECT_EQ(ds_getnum(made, 4), DS_MISSING);  // the gap in t

    // A second run reuses the variable.
    line_ = "L.x";
    tok_begin(line_.c_str());
    ASSERT_EQ(cmd_tsrevar(), 0);
    // The count still equals the number of the variable made before, so nothing was added, and the
    // result names that same variable.
    EXPECT_EQ(ds_nvar(), made);
    EXPECT_EQ(rvarlist(), var_name(made));

    // The two options ask for different results and are rejected together.
    line_ = "L.x, list substitute";
    tok_begin(line_.c_str());
    EXPECT_EQ(cmd_tsrevar(), 198);
}

}  // namespace
