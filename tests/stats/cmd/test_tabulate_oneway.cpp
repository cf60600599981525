// The one-way frequency table of tabulate: layout, weights, the value limit,
// the options that order, plot, count a subpopulation, save matrices and make
// variables, and the saved results.
#include <algorithm>
#include <cmath>

#include "tab_fixture.h"
#include "zanto/data/varlabels.h"

namespace {

// Variables are numbered from 1 in the order num and str add them, so ds_putnum(2, 3, v) rewrites
// the third observation of the second one. Captured output piles up over runs until clear_output,
// which is why a test that reads text after a second run clears it first. In lines(), index 0 is
// the blank line before the table; with a one-line heading the rule is at 2 and the first row at
// 3.
class TabulateOneway : public StatsTest {};

TEST_F(TabulateOneway, HeaderRuleRowsAndTotal)
{
    // One, two and two of five observations give 20, 40 and 40 percent, which accumulate to 20, 60
    // and 100.
    num("x", {1, 2, 2, 3, 3});
    ASSERT_EQ(run("x"), 0);
    const std::vector<std::string> want = {
        "",
        "          x |      Freq.     Percent        Cum.",
        "------------+-----------------------------------",
        "          1 |          1       20.00       20.00",
        "          2 |          2       40.00       60.00",
        "          3 |          2       40.00      100.00",
        "------------+-----------------------------------",
        "      Total |          5      100.00",
    };
    EXPECT_EQ(lines(), want);
    EXPECT_EQ(r("N"), 5);
    EXPECT_EQ(r("r"), 3);
    // The numbered slots 1 and 2 must carry the same values as r(N) and r(r).
    EXPECT_EQ(res_store.oldres[1], 5);
    EXPECT_EQ(res_store.oldres[2], 3);
}

TEST_F(TabulateOneway, AnalyticWeightsSumToTheObservations)
{
    num("x", {1, 2});
    num("w", {2, 6});
    // Analytic weights are rescaled to sum to the number of observations: 2 and 6 sum to 8, so
    // each is multiplied by 2/8, giving 0.5 and 1.5 with a total of 2. The matrix receives the
    // rescaled frequencies too.
    ASSERT_EQ(run("x [aw=w], matcell(F)"), 0);
    const std::vector<std::string> l = lines();
    ASSERT_GE(l.size(), 6u);
    EXPECT_EQ(l[3], "          1 |         .5       25.00       25.00");
    EXPECT_EQ(l[4], "          2 |        1.5       75.00      100.00");
    EXPECT_EQ(l[6], "      Total |          2      100.00");
    EXPECT_EQ(r("N"), 2);
    EXPECT_EQ(matrix("F"), (std::vector<double>{0.5, 1.5}));
}

TEST_F(TabulateOneway, WeightErrors)
{
    num("x", {1, 2, 3});
    num("w", {1, 1, 1});
    struct Case {
        double w3;
        const char* type;
        int rc;
        double rows;  // r(r) when it succeeds
    };
    // Only the third weight varies. A zero weight is no error but drops its observation, leaving
    // two of the three values; a fraction fails for fw yet is accepted for iw.
    const Case cases[] = {
        {1.5, "fw", 401, 0}, {-1, "fw", 402, 0}, {-1, "aw", 402, 0}, {-1, "iw", 402, 0},
        {0, "fw", 0, 2},     {0, "aw", 0, 2},    {1.5, "iw", 0, 3},
    };
    for (const Case& c : cases) {
        ds_putnum(2, 3, c.w3);
        clear_output();
        EXPECT_EQ(run(std::string("x [") + c.type + "=w]"), c.rc) << c.type << " " << c.w3;
        if (c.rc == 0)
            EXPECT_EQ(r("r"), c.rows) << c.type << " " << c.w3;
        else
            EXPECT_FALSE(has_r("N"));
    }
    ds_putnum(2, 3, 1.5);
    clear_output();
    EXPECT_EQ(run("x [fw=w]"), 401);
    EXPECT_EQ(output(), "may not use noninteger frequency weights\n");
    ds_putnum(2, 3, -1);
    clear_output();
    EXPECT_EQ(run("x [aw=w]"), 402);
    EXPECT_EQ(output(), "negative weights encountered\n");
}

TEST_F(TabulateOneway, ThreeThousandValuesAndNoMore)
{
    std::vector<double> v(3001);
    for (int i = 0; i < 3001; ++i)
        v[std::size_t(i)] = i;
    // The values 0 to 3000 are 3001 distinct ones, so the range 1/3000 sits exactly at the limit
    // and the full variable is one past it.
    num("x", v);
    ASSERT_EQ(run("x in 1/3000, nofreq"), 0);
    EXPECT_EQ(r("r"), 3000);
    EXPECT_EQ(output(), "");
    EXPECT_EQ(run("x, nofreq"), 134);
    EXPECT_EQ(output(), "too many values\n");
    // The first run saved r(r) = 3000 and run_handler clears no results, so its absence here shows
    // that the failing command drops the earlier ones.
    EXPECT_FALSE(has_r("r"));
}

TEST_F(TabulateOneway, GenerateLabelsAndMissingOutsideTheSample)
{
    num("v", {1, 2, 3, 2, 1});
    // The condition admits every observation: four by v < 3 and the third by _n. That makes three
    // indicators, variables 2 to 4, and the cgen variable as number 5.
    ASSERT_EQ(run("v if v < 3 | _n == 3, generate(d) cgen(row)"), 0);
    EXPECT_EQ(ds_nvar(), 5);
    char buf[100];
    EXPECT_STREQ(var_getlabel(2, buf), "v==     1.0000");
    EXPECT_STREQ(var_getlabel(3, buf), "v==     2.0000");
    EXPECT_STREQ(var_getlabel(4, buf), "v==     3.0000");
    EXPECT_EQ(var_type(2), DS_BYTE);
    EXPECT_EQ(var_type(5), DS_INT);
    // cgen stores the table row of each observation's value; it equals v here because the values
    // are 1, 2 and 3.
    const double d1[] = {1, 0, 0, 0, 1}, d3[] = {0, 0, 1, 0, 0}, row[] = {1, 2, 3, 2, 1};
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(ds_getnum(2, i), d1[i - 1]);
        EXPECT_EQ(ds_getnum(4, i), d3[i - 1]);
        EXPECT_EQ(ds_getnum(5, i), row[i - 1]);
    }
    // Outside the sample: missing in every new variable.
    ASSERT_EQ(run("v in 2/3, gen(e)"), 0);
    // The sample holds only the values 2 and 3, so two indicators are added, as variables 6 and 7.
    EXPECT_EQ(ds_nvar(), 7);
    EXPECT_TRUE(ds_ismissing(ds_getnum(6, 1)));
    EXPECT_EQ(ds_getnum(6, 2), 1);
    EXPECT_EQ(ds_getnum(7, 3), 1);
    EXPECT_TRUE(ds_ismissing(ds_getnum(7, 5)));
    // A name already taken: the command fails and adds nothing.
    EXPECT_EQ(run("v, gen(d)"), 110);
    // On a nonzero return run_handler sets the variable count back to the committed one, as the
    // dispatcher would, so the count checked here is the one after that step.
    EXPECT_EQ(ds_nvar(), 7);
    EXPECT_EQ(run("v, gen(1bad)"), 198);
}

TEST_F(TabulateOneway, MissingValuesAndLabelsOfIndicators)
{
    num("v", {1, DS_MISSING, ds_missval(1), 1});
    ASSERT_EQ(run("v, missing gen(m)"), 0);
    // The plain missing value and the extended code are separate rows beside the value 1. Their
    // indicators are variables 3 and 4.
    EXPECT_EQ(r("r"), 3);
    char buf[100];
    EXPECT_STREQ(var_getlabel(3, buf), "v==      .");
    EXPECT_EQ(ds_getnum(4, 3), 1);
    ASSERT_EQ(run("v"), 0);
    EXPECT_EQ(r("r"), 1);
    // Without the missing option only the two observations equal to 1 remain.
    EXPECT_EQ(r("N"), 2);
}

TEST_F(TabulateOneway, StringVariables)
{
    str("s", 5, {"b", "a", "", "b", "c"});
    ASSERT_EQ(run("s, matcell(F)"), 0);
    const std::vector<std::string> l = lines();
    // Rows follow the order of the texts, not of discovery: b is met first but a is listed first.
    EXPECT_EQ(l[3], "          a |          1       25.00       25.00");
    EXPECT_EQ(matrix("F"), (std::vector<double>{1, 2, 1}));
    // matrow() is not read for a string variable.
    clear_output();
    EXPECT_EQ(run("s, matrow(V)"), 198);
    EXPECT_EQ(output(), "option matrow() not allowed\n");
    ASSERT_EQ(run("s, missing nofreq"), 0);
    EXPECT_EQ(r("r"), 4);
}

TEST_F(TabulateOneway, SortListsTiesAscending)
{
    num("x", {5, 3, 9, 9, 3, 1, 7});
    ASSERT_EQ(run("x, sort matrow(V) matcell(F)"), 0);
    // Rows go by falling frequency, and equal frequencies by rising value: 3 and 9 occur twice,
    // then 1, 5 and 7 once.
    EXPECT_EQ(matrix("V"), (std::vector<double>{3, 9, 1, 5, 7}));
    EXPECT_EQ(matrix("F"), (std::vector<double>{2, 2, 1, 1, 1}));
}

TEST_F(TabulateOneway, PlotScalesBarsToTheRoom)
{
    num("x", {1, 2});
    num("w", {1000, 500});
    ASSERT_EQ(run("x [fw=w], plot"), 0);
    const std::vector<std::string> l = lines();
    EXPECT_EQ(l[1], "          x |      Freq.");
    EXPECT_EQ(l[2], "------------+------------+-----------------------------------------------------");
    // The fixture's line of 79 columns leaves 53 for bars after the 26 of stub and frequency. The
    // largest frequency fills them; 500 of 1,000 is 26.5 stars, rounded to 27.
    EXPECT_EQ(l[3], "          1 |      1,000 |" + std::string(53, '*'));
    EXPECT_EQ(l[4], "          2 |        500 |" + std::string(27, '*'));
    EXPECT_EQ(l[6], "      Total |      1,500 ");
    // Frequencies within the room: one star each.
    ds_putnum(2, 1, 3);
    ds_putnum(2, 2, 1);
    clear_output();
    ASSERT_EQ(run("x [fw=w], plot"), 0);
    EXPECT_EQ(lines()[3], "          1 |          3 |***");
}

TEST_F(TabulateOneway, SubpopulationAndNothingCounted)
{
    num("x", {1, 2, 2, 3});
    num("s", {1, 0, 0, 1});
    ASSERT_EQ(run("x, subpop(s)"), 0);
    std::vector<std::string> l = lines();
    // Both observations with x = 2 have s = 0, yet the value keeps its row with a zero count, and
    // the cumulative percent stays at 50. So r(N) counts the subpopulation while r(r) counts all
    // three rows.
    EXPECT_EQ(l[4], "          2 |          0        0.00       50.00");
    EXPECT_EQ(r("N"), 2);
    EXPECT_EQ(r("r"), 3);
    // Observations 1 and 4 were the only ones in the subpopulation, so now nothing is counted.
    ds_putnum(2, 1, 0);
    ds_putnum(2, 4, 0);
    clear_output();
    ASSERT_EQ(run("x, subpop(s)"), 0);
    l = lines();
    // With a total of zero no percent can be formed, so the cells show a dot and the Total line
    // ends after the frequency.
    EXPECT_EQ(l[3], "          1 |          0           .           .");
    EXPECT_EQ(l[7], "      Total |          0 ");
    EXPECT_EQ(r("N"), 0);
    clear_output();
    // An empty sample differs from an empty subpopulation: there are no values to list, so a
    // message replaces the table. It still returns 0 and saves zeros.
    ASSERT_EQ(run("x if x > 5"), 0);
    EXPECT_EQ(output(), "no observations\n");
    EXPECT_EQ(r("N"), 0);
    EXPECT_EQ(r("r"), 0);
}

TEST_F(TabulateOneway, LongVariableLabelWrapsInTheStub)
{
    num("x", {1, 2});
    ASSERT_EQ(run("x"), 0);
    var_setlabel(1, "a variable label that is long");
    clear_output();
    ASSERT_EQ(run("x"), 0);
    const std::vector<std::string> l = lines();
    // The label breaks between words into right-aligned pieces of at most 11 characters, and the
    // column headings share the line of the last piece.
    EXPECT_EQ(l[1], " a variable |");
    EXPECT_EQ(l[2], " label that |");
    EXPECT_EQ(l[3], "    is long |      Freq.     Percent        Cum.");
}

TEST_F(TabulateOneway, VarlistAndOptionErrors)
{
    num("x", {1, 2});
    num("y", {1, 2});
    num("z", {1, 2});
    // Three variables are too many for tabulate, while oneway needs more than one. The last two
    // cases are an unknown option and a weight type the command does not take.
    EXPECT_EQ(run("x y z"), 103);
    EXPECT_EQ(oneway("x"), 102);
    EXPECT_EQ(run("x, bogus"), 198);
    EXPECT_EQ(run("x [pw=y]"), 101);
    EXPECT_FALSE(has_r("N"));
}

}  // namespace
