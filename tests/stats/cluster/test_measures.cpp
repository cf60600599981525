// The measure option and the 23 measures: the option words and their
// abbreviations, the binary similarities against hand-counted 2 x 2 tables
// with their special cases, the continuous measures against R (dist, cor),
// and `computemeasures` with its proportion flags and checks.
#include <cmath>

#include "cluster_fixture.h"
#include "r_ref.inc"

namespace {

// ---------------------------------------------------------------------------
// The measure option
// ---------------------------------------------------------------------------

struct option_case {
    const char* options;
    int code;  // 0: the option is refused
    double power;
    const char* message;  // the refusal's message
};

const option_case kOptionCases[] = {
    {"L1", CLUS_L1, 0, ""},
    {"abs", CLUS_L1, 0, ""},
    {"Manhat", CLUS_L1, 0, ""},
    {"cityb", CLUS_L1, 0, ""},
    {"city", 0, 0, "invalid syntax"},
    {"L(1)", CLUS_L1, 0, ""},
    {"Lpower(1)", CLUS_L1, 0, ""},
    {"L2", CLUS_L2, 0, ""},
    {"Euc", CLUS_L2, 0, ""},
    {"EUCLIDEAN", CLUS_L2, 0, ""},
    {"euclid", CLUS_L2, 0, ""},
    {"L(2)", CLUS_L2, 0, ""},
    {"Lpower(2)", CLUS_L2SQUARED, 0, ""},
    {"L2squared", CLUS_L2SQUARED, 0, ""},
    {"Linf", CLUS_LINF, 0, ""},
    {"max", CLUS_LINF, 0, ""},
    {"L(3)", CLUS_LPOW, 3, ""},
    {"l(0.5)", CLUS_LPOW, 0.5, ""},
    {"Lpow(3)", CLUS_LPOWER, 3, ""},
    {"Canb", CLUS_CANBERRA, 0, ""},
    {"corr", CLUS_CORRELATION, 0, ""},
    {"ang", CLUS_ANGLE, 0, ""},
    {"angular", CLUS_ANGLE, 0, ""},
    {"match", CLUS_MATCHING, 0, ""},
    {"Jac", CLUS_JACCARD, 0, ""},
    {"Russ", CLUS_RUSSELL, 0, ""},
    {"Hamann", CLUS_HAMANN, 0, ""},
    {"hamman", CLUS_HAMANN, 0, ""},
    {"Dice", CLUS_DICE, 0, ""},
    {"antiDice", CLUS_ANTIDICE, 0, ""},
    {"Rogers", CLUS_ROGERS, 0, ""},
    {"Sneath", CLUS_SNEATH, 0, ""},
    {"Ochiai", CLUS_OCHIAI, 0, ""},
    {"Yule", CLUS_YULE, 0, ""},
    {"Ander", CLUS_ANDERBERG, 0, ""},
    {"Kulc", CLUS_KULCZYNSKI, 0, ""},
    {"Gower2", CLUS_GOWER2, 0, ""},
    {"Pearson", CLUS_PEARSON, 0, ""},
    {"Eu", 0, 0, "invalid syntax"},
    {"L", 0, 0, "invalid syntax"},
    {"", 0, 0, "invalid syntax"},
    {"L1 L2", 0, 0, "invalid syntax"},
    {"L2 euclidean", 0, 0, "invalid syntax"},
    {"L(0)", 0, 0, "invalid L() option"},
    {"Lpower(-2)", 0, 0, "invalid L() option"},
    {"L(a)", 0, 0, "option L() incorrectly specified"},
};

TEST_F(ClusterTest, MeasureOptionWords)
{
    make_data({"a", "b"}, {{0, 1}, {1, 0}});
    for (const option_case& c : kOptionCases) {
        clear_output();
        ASSERT_EQ(parse(std::string("a b, ") + c.options), 0) << c.options;
        int code = -1;
        double power = -1;
        const int rc = clus_parsemeasure(&code, &power);
        if (c.code) {
            EXPECT_EQ(rc, 0) << c.options << ": " << output();
            EXPECT_EQ(code, c.code) << c.options;
            EXPECT_EQ(power, c.power) << c.options;
        } else {
            EXPECT_EQ(rc, 198) << c.options;
            EXPECT_EQ(output(), std::string(c.message) + "\n") << c.options;
        }
    }
}

// The binary similarities and correlation and angle need two variables; the
// dissimilarities do not.
TEST_F(ClusterTest, MeasureNeedsTwoVariables)
{
    make_data({"a"}, {{0, 1}});
    const struct {
        const char* option;
        const char* message;
    } cases[] = {
        {"corr", "correlation distance requires two or more variables"},
        {"angle", "angle distance requires two or more variables"},
        {"matching", "matching coefficient requires two or more variables"},
        {"Jaccard", "Jaccard matching coefficient requires two or more variables"},
        {"Russell", "Russell--Rao matching coefficient requires two or more variables"},
        {"Hamann", "Hamann matching coefficient requires two or more variables"},
        {"Dice", "Dice matching coefficient requires two or more variables"},
        {"antiDice", "anti Dice matching coefficient requires two or more variables"},
        {"Rogers", "Rogers--Tanimoto matching coefficient requires two or more variables"},
        {"Sneath", "Sneath--Sokal matching coefficient requires two or more variables"},
        {"Ochiai", "Ochiai matching coefficient requires two or more variables"},
        {"Yule", "Yule matching coefficient requires two or more variables"},
        {"Anderberg", "Anderberg matching coefficient requires two or more variables"},
        {"Kulczynski", "Kulczynski matching coefficient requires two or more variables"},
        {"Gower2", "Gower2 matching coefficient requires two or more variables"},
        {"Pearson", "Pearson matching coefficient requires two or more variables"},
    };
    for (const auto& c : cases) {
        clear_output();
        ASSERT_EQ(parse(std::string("a, ") + c.option), 0);
        int code = 0;
        double power = 0;
        EXPECT_EQ(clus_parsemeasure(&code, &power), 198) << c.option;
        EXPECT_EQ(output(), std::string(c.message) + "\n");
    }
    for (const char* ok : {"L1", "L2", "Lpower(3)", "Linf", "Canberra"}) {
        ASSERT_EQ(parse(std::string("a, ") + ok), 0);
        int code = 0;
        double power = 0;
        EXPECT_EQ(clus_parsemeasure(&code, &power), 0) << ok;
    }
}

// ---------------------------------------------------------------------------
// Binary similarities against hand-counted tables
// ---------------------------------------------------------------------------

struct binary_case {
    double a, b, c, d;
    double S[15];  // by code 1..14 (index 0 unused)
};

const binary_case kBinaryCases[] = {
    // a = 3, b = 1, c = 2, d = 4 (p = 10).
    {3,
     1,
     2,
     4,
     {0, 0.5 * (3.0 / 4 + 3.0 / 5), 169.0 / 240, 0.4, 0.7, 0.5, 0.3, 2.0 / 3, 1.0 / 3, 7.0 / 13, 14.0 / 17,
      3 / std::sqrt(20.0), 5.0 / 7, 12 / std::sqrt(600.0), 10 / std::sqrt(600.0)}},
    // Nothing present on either side: b + c = 0 and a + b + c = 0.
    {0, 0, 0, 4, {0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1}},
    // Disagreement everywhere: a + d = 0.
    {0, 2, 2, 0, {0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, -1}},
    // ad - bc = 0.
    {1, 1, 1, 1, {0, 0.5, 0.5, 0, 0.5, 1.0 / 3, 0.25, 0.5, 0.2, 1.0 / 3, 2.0 / 3, 0.5, 0, 0.25, 0}},
    // a = 0 with something present: Kulczynski and Ochiai 0.
    {0, 1, 1, 2, {0, 0, 1.0 / 3, 0, 0.5, 0, 0, 0, 0, 1.0 / 3, 2.0 / 3, 0, -1, 0, -1.0 / 3}},
};

TEST_F(ClusterTest, BinarySimilaritiesFromTables)
{
    for (const binary_case& t : kBinaryCases) {
        const double pv = t.a + t.b + t.c + t.d;
        for (int code = 1; code <= 14; ++code)
            EXPECT_NEAR(clus_binsim(code, clus_table{t.a, t.b, t.c, t.d}, pv), t.S[code], 1e-15)
                << "code " << code << " a,b,c,d = " << t.a << "," << t.b << "," << t.c << "," << t.d;
    }
}

// The first table built from data by computemeasures: the comparison
// observation is x (1 1 1 1 0 0 0 0 0 0), the other y (1 1 1 0 1 1 0 0 0 0),
// with non-zero values other than 1 counting as present.
TEST_F(ClusterTest, BinarySimilaritiesThroughComputemeasures)
{
    const double rows[] = {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 7, 1, -2, 0, 1, 0.5, 0, 0, 0, 0};
    make_rows(rows, 2, 10);
    const char* words[] = {nullptr,    "Kulczynski", "Anderberg", "Hamann", "matching", "Jaccard", "Russell", "Dice",
                           "antiDice", "Rogers",     "Sneath",    "Ochiai", "Yule",     "Gower2",  "Pearson"};
    for (int code = 1; code <= 14; ++code) {
        ASSERT_EQ(run(std::string("x*, ") + words[code] + " computemeasures compare(1) gen(s)"), 0) << output();
        EXPECT_NEAR(at("s", 2), kBinaryCases[0].S[code], 1e-15) << words[code];
        // An observation against itself: b = c = 0.
        EXPECT_NEAR(at("s", 1), clus_binsim(code, clus_table{4, 0, 0, 6}, 10), 1e-15) << words[code];
        ASSERT_EQ(var_dropset(&ds_obsarea.nvar, 1), 0);
    }
}

// Proportions: 0.5 against 0.5 adds 0.25 to each of a, b, c and d; a
// comparison at 0.5 everywhere gives matching 0.5 for any binary observation.
TEST_F(ClusterTest, ProportionFlags)
{
    make_data({"a", "b"}, {{0.5, 1, 0, 0.5}, {0.5, 0, 0, 0.5}});
    const clus_table t =
        clus_maketable(std::vector<double>{0.5}.data(), std::vector<double>{0.5}.data(), 1, true, true);
    EXPECT_EQ(t.a, 0.25);
    EXPECT_EQ(t.b, 0.25);
    EXPECT_EQ(t.c, 0.25);
    EXPECT_EQ(t.d, 0.25);
    ASSERT_EQ(run("a b, matching computemeasures compare(1) gen(m) propcompares"), 0) << output();
    EXPECT_EQ(at("m", 2), 0.5);
    EXPECT_EQ(at("m", 3), 0.5);
    // Without the flag, 0.5 is simply present.
    ASSERT_EQ(run("a b, matching computemeasures compare(1) gen(m2)"), 0);
    EXPECT_EQ(at("m2", 2), 0.5);
    EXPECT_EQ(at("m2", 3), 0);
    EXPECT_EQ(at("m2", 4), 1);

    clear_output();
    ASSERT_EQ(run("a b, matching computemeasures compare(2) gen(m3) propvars"), 0) << output();
    EXPECT_EQ(at("m3", 1), 0.5);  // x = (1 0), y = (.5 .5): a+d = .5 + .5
    // The checks of the flags: a comparison value outside [0, 1], and any
    // selected value outside it (a missing value too).
    ds_putnum(1, 2, 2);
    clear_output();
    EXPECT_EQ(run("a b, matching computemeasures compare(2) gen(m4) propcompares"), 198);
    EXPECT_EQ(output(), "comparison observation values must be between 0 and 1 inclusive\n");
    EXPECT_EQ(var_find("m4"), 0);
    ds_putnum(1, 2, 1);
    ds_putnum(2, 3, DS_MISSING);
    clear_output();
    EXPECT_EQ(run("a b, L1 computemeasures compare(1) gen(m4) propvars"), 198);
    EXPECT_EQ(output(), "values must be between 0 and 1 inclusive\n");
    EXPECT_EQ(run("a b if _n != 3, L1 computemeasures compare(1) gen(m4) propvars"), 0);
}

// ---------------------------------------------------------------------------
// Continuous measures against R
// ---------------------------------------------------------------------------

// R's dist() order of the lower triangle (column by column) for rows i > j.
double rdist(const double* v, int n, int i, int j)
{
    if (i < j)
        std::swap(i, j);
    int k = 0;
    for (int c = 1; c < j; ++c)
        k += n - c;
    return v[k + (i - j) - 1];
}

TEST_F(ClusterTest, ContinuousMeasuresMatchR)
{
    make_rows(kSmall, kSmallRows, kSmallCols);
    const struct {
        const char* option;
        const double* ref;
        double power;  // the reference raised to this power
        double same;   // the measure of an observation with itself
    } cases[] = {
        {"L1", kDistL1, 1, 0},
        {"L2", kDistL2, 1, 0},
        {"L2squared", kDistL2, 2, 0},
        {"Linf", kDistLinf, 1, 0},
        {"L(3)", kDistL3, 1, 0},
        {"Lpower(3)", kDistL3, 3, 0},
        {"Canberra", kDistCanberra, 1, 0},
        {"correlation", kRowCor, 1, 1},
        {"angle", kRowCos, 1, 1},
    };
    for (const auto& c : cases) {
        for (int j0 = 1; j0 <= kSmallRows; ++j0) {
            ASSERT_EQ(
                run(std::string("x*, ") + c.option + " computemeasures compare(" + std::to_string(j0) + ") gen(d)"), 0)
                << output();
            for (int i = 1; i <= kSmallRows; ++i) {
                const double want = i == j0 ? c.same : std::pow(rdist(c.ref, kSmallRows, i, j0), c.power);
                EXPECT_NEAR(at("d", i), want, 1e-13 * std::max(1.0, std::fabs(want)))
                    << c.option << " rows " << i << ", " << j0;
            }
            ASSERT_EQ(var_dropset(&ds_obsarea.nvar, 1), 0);
        }
    }
}

// Special cases of the continuous measures: Canberra where both values are
// 0, correlation of a constant observation with itself, angle of zeros.
TEST_F(ClusterTest, ContinuousSpecialCases)
{
    make_data({"a", "b", "c"}, {{0, 0, 0, 1}, {2, 0, 0, 2}, {0, 0, 0, 3}});
    ASSERT_EQ(run("a b c, Canberra computemeasures compare(1) gen(d)"), 0);
    EXPECT_EQ(at("d", 1), 0);
    EXPECT_EQ(at("d", 2), 1);  // only b differs: 2 / 2
    ASSERT_EQ(run("a b c, angle computemeasures compare(2) gen(g)"), 0);
    EXPECT_EQ(at("g", 2), 1);  // both all zeros
    EXPECT_EQ(at("g", 3), 1);
    EXPECT_EQ(at("g", 1), 0);  // exactly one all zeros
    ASSERT_EQ(run("a b c, correlation computemeasures compare(2) gen(r)"), 0);
    EXPECT_EQ(at("r", 2), 1);  // itself, without variance
    EXPECT_EQ(at("r", 3), 1);  // both without variance
    EXPECT_EQ(at("r", 4), 0);  // exactly one without variance
    ASSERT_EQ(run("a b c, correlation computemeasures compare(4) gen(r2)"), 0);
    EXPECT_EQ(at("r2", 4), 1);
    EXPECT_NEAR(at("r2", 1), 0, 1e-15);  // (0 2 0) against (1 2 3)
}

// ---------------------------------------------------------------------------
// The command around computemeasures
// ---------------------------------------------------------------------------

TEST_F(ClusterTest, ComputemeasuresChecks)
{
    make_data({"a", "b"}, {{1, 2, 3}, {1, 5, 0}});
    const struct {
        const char* line;
        int rc;
        const char* message;
    } cases[] = {
        {"a b, L1", 198, "missing a valid cluster method option\n"},
        {"a b, computemeasures compare(1) gen(d)", 198, "invalid syntax\n"},
        {"a b, L1 computemeasures gen(d)", 198, "invalid syntax\n"},
        {"a b, L1 computemeasures compare(0) gen(d)", 198, "invalid syntax\n"},
        {"a b, L1 computemeasures compare(1)", 198, "invalid syntax\n"},
        {"a b, L1 computemeasures compare(1) gen(a b)", 198, "invalid syntax\n"},
        {"a b, L1 computemeasures compare(4) gen(d)", 198, "compare() must be an observation number from 1 to _N\n"},
        {"a b, L1 computemeasures compare(-3) gen(d)", 198, "compare() must be an observation number from 1 to _N\n"},
        {"a b, L(0.5) computemeasures compare(1) gen(d)", 198, "L() argument must be >= 1\n"},
        {"a b, Lpower(0.5) computemeasures compare(1) gen(d)", 198, "L() argument must be >= 1\n"},
        {"a b, L1 computemeasures compare(1) gen(d) iterate(3)", 198, "option iterate() not allowed\n"},
        {"a b, L1 computemeasures compare(1) gen(a)", 110, "a already defined\n"},
    };
    const int nvar = ds_nvar();
    for (const auto& c : cases) {
        clear_output();
        EXPECT_EQ(run(c.line), c.rc) << c.line;
        EXPECT_EQ(output(), c.message) << c.line;
        EXPECT_EQ(ds_nvar(), nvar) << c.line;
    }
    // The comparison observation need not be selected; its own result is then ".".
    ASSERT_EQ(run("a b if _n > 1, L1 computemeasures compare(1) gen(d)"), 0);
    EXPECT_EQ(at("d", 1), DS_MISSING);
    EXPECT_EQ(at("d", 2), 5);
    EXPECT_EQ(at("d", 3), 3);
    EXPECT_EQ(ds_obsarea.nvar_committed, nvar + 1);
    ASSERT_EQ(run("a b in 2, L2 computemeasures compare(3) gen(e)"), 0);
    EXPECT_EQ(at("e", 1), DS_MISSING);
    EXPECT_EQ(at("e", 2), std::sqrt(26.0));
    EXPECT_EQ(at("e", 3), DS_MISSING);
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// The engines' own scales
// ---------------------------------------------------------------------------

// x = (1 1 0 0), y = (1 0 1 0): a = b = c = d = 1, so matching = 1/2,
// Jaccard = 1/3, Kulczynski = 1/2, Anderberg = 1/2, Hamann = 0.
TEST_F(ClusterTest, EngineScalesOfTheSimilarities)
{
    const double x[] = {1, 1, 0, 0}, y[] = {1, 0, 1, 0};
    const struct {
        int code;
        double slink, kmeans;
    } cases[] = {
        {CLUS_MATCHING, 0.5, 0.5}, {CLUS_JACCARD, 2.0 / 3, 2.0 / 3}, {CLUS_KULCZYNSKI, 1, 1},  // 2 (1 - S)
        {CLUS_ANDERBERG, 2, 2},                                                                // 4 (1 - S)
        {CLUS_HAMANN, 0.5, 1},  // 1 - matching, against 1 - S
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(clus_slinkdiss(c.code, x, y, 4, 0), c.slink) << c.code;
        EXPECT_DOUBLE_EQ(clus_kdist(c.code, x, y, 4, 0), c.kmeans) << c.code;
    }
    // k-means takes the centre's values as proportions.
    const double centre[] = {0.5, 0.5, 0.5, 0.5};
    EXPECT_DOUBLE_EQ(clus_kdist(CLUS_MATCHING, x, centre, 4, 0), 0.5);
    EXPECT_DOUBLE_EQ(clus_kdist(CLUS_RUSSELL, x, centre, 4, 0), 0.75);  // a = 1
}

// Correlation and angle without variance or with a zero vector; powers and
// squares without roots where the engines take them later.
TEST_F(ClusterTest, EngineScalesOfTheContinuousMeasures)
{
    const double flat[] = {2, 2, 2}, flat2[] = {5, 5, 5}, rise[] = {1, 2, 3}, zero[] = {0, 0, 0};
    // Single linkage: the similarity's special cases, as 1 - S.
    EXPECT_EQ(clus_slinkdiss(CLUS_CORRELATION, flat, flat2, 3, 0), 0);
    EXPECT_EQ(clus_slinkdiss(CLUS_CORRELATION, flat, rise, 3, 0), 1);
    EXPECT_NEAR(clus_slinkdiss(CLUS_CORRELATION, rise, rise, 3, 0), 0, 1e-15);
    EXPECT_EQ(clus_slinkdiss(CLUS_ANGLE, zero, zero, 3, 0), 0);
    // k-means: 1 whenever either side has no variance or is all zeros.
    EXPECT_EQ(clus_kdist(CLUS_CORRELATION, flat, flat2, 3, 0), 1);
    EXPECT_EQ(clus_kdist(CLUS_ANGLE, zero, zero, 3, 0), 1);
    EXPECT_NEAR(clus_kdist(CLUS_ANGLE, flat, flat2, 3, 0), 0, 1e-15);
    // Sums without roots: L2 and L(p) in both engines.
    EXPECT_EQ(clus_slinkdiss(CLUS_L2, zero, rise, 3, 0), 14);
    EXPECT_EQ(clus_kdist(CLUS_L2, zero, rise, 3, 0), 14);
    EXPECT_EQ(clus_slinkdiss(CLUS_LPOW, zero, rise, 3, 3), 36);
    EXPECT_EQ(clus_kdist(CLUS_LPOW, zero, rise, 3, 3), 36);
    EXPECT_EQ(clus_slinkdiss(99, zero, rise, 3, 0), -1);
    EXPECT_EQ(clus_kdist(99, zero, rise, 3, 0), -1);
}

// A pending Break stops every engine at its first poll with code 1 and
// leaves no variable behind.
TEST_F(ClusterTest, BreakStopsEveryEngine)
{
    make_data({"a", "b"}, {{1, 2, 3, 4}, {4, 3, 2, 1}});
    const char* lines[] = {
        "a b, L1 computemeasures compare(1) gen(d)",
        "a b if _n <= 2, L1 kmeans(2) means gen(g)",
        "a b, L1 complete idvar(i) ordvar(o) hgtvar(h) phtvar(p)",
        "a b, L1 single idvar(i) ordvar(o) hgtvar(h) pivar(p) lamvar(l)",
    };
    for (const char* line : lines) {
        break_rc = 1;
        EXPECT_EQ(run(line), 1) << line;
        break_rc = 0;
        EXPECT_EQ(ds_nvar(), 2) << line;
    }
}

}  // namespace
