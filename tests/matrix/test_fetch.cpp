// get() and the names of e(b) and e(V): the estimation results are set up
// here as the objects the estimators leave in namespace 5.
#include <cstring>

#include "matrix_fixture.h"
#include "zanto/data/command_record.h"
#include "zanto/expr/mathfn.h"
#include "zanto/lang/results.h"

using namespace mattest;

namespace {

// Joins the full names of one dimension with blanks: dim 0 is the rows, dim 1 the columns. The
// matrix is opened only to learn how many names to read, and the result is not tested, so it must
// exist. The guard is needed because regression() leaves the estimation namespace current.
std::string names_of(const char* name, int dim)
{
    std::string s;
    mat_desc d;
    mat_nsguard g(MAT_NS_USER);
    mat_open(name, &d);
    for (const mat_stripe& e : mat_stripe_read(name, MAT_NS_USER, dim, dim == 0 ? d.rows : d.cols))
        s += (s.empty() ? "" : " ") + mat_stripe_full(e);
    return s;
}

}  // namespace

class MatFetch : public MatrixTest {
protected:
    void SetUp() override
    {
        MatrixTest::SetUp();
        ASSERT_EQ(work_.alloc(), 0);
    }
    // estate is global and outlives the fixture. Without the reset, a test that expects no results
    // would find those of the test before it.
    void TearDown() override
    {
        res_store.estate = 0;
        work_.release();
        MatrixTest::TearDown();
    }
    // Results of kind `kind`: b = (1, 2, 3), VCE the 3 x 3 matrix below,
    // names x1, L.x2, _cons.
    void regression(int kind)
    {
        // Clearing the namespace first lets one test call this twice, with no object of the
        // earlier results left over. On return the estimation namespace is still current; put()
        // and get() select the user one themselves.
        res_store.estate = kind;
        nobj_freetype(MAT_NS_EST);
        mat_state.curns = MAT_NS_EST;
        const double b[] = {1, 2, 3};
        const double v[] = {4, 1, 0, 1, 5, 2, 0, 2, 6};
        mat_store("_b", MAT_FULL, b, 3, 0, 0, 0, 2);
        mat_store("VCE", MAT_SYM, v, 3, 0, 2, 0, 2);
        // Names sit in slots of 33 bytes, so name i begins at 33 * i. The zero fill supplies the
        // terminators.
        char names[3 * 33] = {};
        std::strcpy(names, "x1");
        std::strcpy(names + 33, "x2");
        std::strcpy(names + 66, "_cons");
        nobj_put("varname", MAT_NS_EST, 3, names, sizeof names);
        // Operators lie in slots of 20 bytes parallel to the names. Only slot 1 is filled, which
        // turns x2 into L.x2 and leaves the other two names bare.
        char recipes[3 * 20] = {};
        std::strcpy(recipes + 20, "L");
        nobj_put("recipes", MAT_NS_EST, 3, recipes, sizeof recipes);
        // The model record: its sixth double is s2.
        double rec[12] = {0, 0, 0, 0, 0, 2.0};
        nobj_put("regress", MAT_NS_EST, 3, rec, sizeof rec);
    }
    mat_work work_;
};

TEST_F(MatFetch, WithoutResults)
{
    out_capture cap;
    EXPECT_EQ(mat_fn_get("mX", "_b", work_.get()), 301);
    EXPECT_EQ(cap.text(), "last estimates not found\n");
    // A failed call must not leave its temporary matrix behind.
    EXPECT_EQ(nobj_lookup("<mat1>", MAT_NS_USER), nullptr);
}

TEST_F(MatFetch, RegressionVarianceIsScaledByS2)
{
    regression(1);
    ASSERT_EQ(mat_fn_get("mV", "VCE", work_.get()), 0);
    // Each element is the stored one times s2 = 2, so the diagonal 4, 5, 6 becomes 8, 10, 12. The
    // coefficients fetched below are not scaled.
    EXPECT_EQ(get("V"), (std::vector<double>{8, 2, 0, 2, 10, 4, 0, 4, 12}));
    EXPECT_EQ(kind_of("V"), MAT_SYM);
    EXPECT_EQ(names_of("V", 0), "x1 L.x2 _cons");
    EXPECT_EQ(names_of("V", 1), "x1 L.x2 _cons");
    ASSERT_EQ(mat_fn_get("mb", "_b", work_.get()), 0);
    EXPECT_EQ(get("b"), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(names_of("b", 0), "y1");
    EXPECT_EQ(names_of("b", 1), "x1 L.x2 _cons");
    EXPECT_EQ(nobj_lookup("<mat1>", MAT_NS_USER), nullptr);
}

TEST_F(MatFetch, OtherClassesKeepTheStoredVariance)
{
    regression(3);
    // regression() writes the record with s2 for every kind, so the unscaled values show that the
    // kind decides and not the presence of the record.
    ASSERT_EQ(mat_fn_get("mV", "VCE", work_.get()), 0);
    EXPECT_EQ(get("V"), (std::vector<double>{4, 1, 0, 1, 5, 2, 0, 2, 6}));
    // A regression without its record cannot scale.
    regression(1);
    nobj_free(nobj_lookup("regress", MAT_NS_EST));
    out_capture cap;
    EXPECT_EQ(mat_fn_get("mV", "VCE", work_.get()), 301);
}

TEST_F(MatFetch, OtherResultsMatricesAndAbsentOnes)
{
    regression(3);
    mat_state.curns = MAT_NS_EST;
    const double c[] = {1, 0, 0, 5};
    // Stored without names of its own, so the fetched columns are numbered c1 to c4.
    mat_store("Cns", MAT_FULL, c, 4, 0, 0, 0, 3);
    ASSERT_EQ(mat_fn_get("mC", "Cns", work_.get()), 0);
    EXPECT_EQ(names_of("C", 1), "c1 c2 c3 c4");
    out_capture cap;
    EXPECT_EQ(mat_fn_get("mX", "xyz", work_.get()), 111);
    EXPECT_EQ(cap.text(), "matrix xyz not found\n");
}

TEST_F(MatFetch, PostedResultsWithEquations)
{
    res_store.estate = 19;  // posted, several equations
    mat_state.curns = MAT_NS_EST;
    const double b[] = {1, 2, 3};
    mat_store("_b", MAT_FULL, b, 3, 0, 0, 0, 2);
    const mat_stripe names[] = {mat_stripe_make("eq1", nullptr, "x"), mat_stripe_make("eq1", nullptr, "_cons"),
                                mat_stripe_make("eq2", "D", "y")};
    // Here the names are complete stripes with equation and operator, in place of the separate
    // varname and recipes objects.
    nobj_put("colnames", MAT_NS_EST, 3, names, sizeof names);
    ASSERT_EQ(mat_fn_get("mb", "_b", work_.get()), 0);
    EXPECT_EQ(names_of("b", 1), "eq1:x eq1:_cons eq2:D.y");
    // Equations count from 0, so 1 means eq2. Its range is half open: columns 2 up to but not
    // including 3, the single D.y. A true return means there is no such equation.
    int f = 0, e = 0;
    EXPECT_FALSE(expr_eqrange(1, &f, &e));
    EXPECT_EQ(f, 2);
    EXPECT_EQ(e, 3);
    EXPECT_TRUE(expr_eqrange(2, &f, &e));
}

TEST_F(MatFetch, MultipleOutcomesAreFlattened)
{
    res_store.estate = 10;
    mat_state.curns = MAT_NS_EST;
    const double b[] = {1, 2, 3, 4};
    mat_store("_b", MAT_FULL, b, 2, 0, 1, 0, 1);
    const double bv[] = {7, 9};
    mat_store("_bv", MAT_FULL, bv, 2, 0, 0, 0, 1);
    // Only the first slot gets a label. The empty second one makes the name fall back on the value
    // in _bv, here 9.
    char bn[2 * 33] = {};
    std::strcpy(bn, "low");
    nobj_put("_bn", MAT_NS_EST, 2, bn, sizeof bn);
    char names[2 * 33] = {};
    std::strcpy(names, "x");
    std::strcpy(names + 33, "_cons");
    nobj_put("varname", MAT_NS_EST, 2, names, sizeof names);
    ASSERT_EQ(mat_fn_get("mb", "_b", work_.get()), 0);
    int r = 0, c = 0;
    // The 2 x 2 coefficients become one row, outcome after outcome, and the column names repeat
    // the variables within each outcome.
    EXPECT_EQ(get("b", &r, &c), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(r, 1);
    EXPECT_EQ(c, 4);
    // The second outcome has no name: its value.
    EXPECT_EQ(names_of("b", 1), "low:x low:_cons 9:x 9:_cons");
}

TEST_F(MatFetch, MacroNamesOfEb)
{
    regression(1);
    char out[512];
    // part selects what is listed: 0 the equation, with "_" where there is none, 1 the name, 2 the
    // full name with its operator.
    struct {
        const char* text;
        int dim, part;
        const char* want;
    } cases[] = {
        {"e(b)", 1, 2, "x1 L.x2 _cons"},
        {"e(b)", 0, 1, "y1"},
        {"e(b)", 0, 0, "_"},
        {"e(V)", 0, 2, "x1 L.x2 _cons"},
        {"e(V), quoted", 1, 0, "\"_\" \"_\" \"_\""},
    };
    for (auto& c : cases) {
        // mat_macnames takes its text from the token stream, so the stream must be restarted
        // before each call.
        tok_begin(c.text);
        ASSERT_EQ(mat_macnames(out, sizeof out, c.dim, c.part), 0) << c.text;
        EXPECT_STREQ(out, c.want) << c.text;
    }
    // Analysis of variance: positions.
    res_store.estate = 2;
    tok_begin("e(V)");
    ASSERT_EQ(mat_macnames(out, sizeof out, 0, 1), 0);
    EXPECT_STREQ(out, "r1 r2 r3");
    tok_begin("e(b)");
    ASSERT_EQ(mat_macnames(out, sizeof out, 1, 1), 0);
    EXPECT_STREQ(out, "c1 c2 c3");
    // A list that does not fit is 1000.
    tok_begin("e(b)");
    out_capture cap;
    // "c1 c2 c3" has 8 characters and needs a ninth byte for the terminator, so a size of 8 is
    // just too small.
    EXPECT_EQ(mat_macnames(out, 8, 1, 1), 1000);
}

TEST_F(MatFetch, PutEstobjChecksInOrder)
{
    out_capture cap;
    put("R", 1, 4, {1, 2, 3, 4});
    EXPECT_EQ(mat_put_estobj("Rr", "R"), 301);  // no "_b"
    regression(1);
    put("R", 1, 4, {1, 2, 3, 4});
    // _b has three columns and a row of four is accepted; the row of three further down gives 503.
    ASSERT_EQ(mat_put_estobj("Rr", "R"), 0);
    mat_desc d;
    // The object was stored among the estimation results, so that namespace must be current to
    // open it. The next put() switches back.
    mat_state.curns = MAT_NS_EST;
    ASSERT_NE(mat_open("Rr", &d), nullptr);
    EXPECT_EQ(d.cols, 4);
    put("R", 1, 3, {1, 2, 3});
    EXPECT_EQ(mat_put_estobj("Rr", "R"), 503);
    put("R", 1, 4, {1, 2, MATH_MISSING, 4});
    // Drops the messages of the earlier failures, so that the text can be compared exactly.
    cap.clear();
    EXPECT_EQ(mat_put_estobj("Rr", "R"), 504);
    EXPECT_EQ(cap.text(), "R: matrix has missing values\n");
    EXPECT_EQ(mat_put_estobj("Rr", "nosuch"), 111);
    // A source beyond matsize is refused, never copied into the work array.
    settings.matsize = 3;
    put("R", 1, 4, {1, 2, 3, 4});
    EXPECT_EQ(mat_put_estobj("Rr", "R"), 908);
}
