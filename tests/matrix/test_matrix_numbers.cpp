// The numbers read from matrices by the functions of numeric expressions:
// sizes, elements, trace, determinant, zero-diagonal count, missing values,
// exact symmetry, the largest relative difference under both version rules,
// and the positions of named rows and columns.
#include "matrix_fixture.h"
#include "matrix_private.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/nobj.h"

using namespace mattest;

namespace {

// The tests compare against this with EXPECT_EQ, which works only because the missing value equals
// itself; a NaN would fail each of those checks.
constexpr double M = MAT_MISSING;

}  // namespace

class MatNumbers : public MatrixTest {
protected:
    // Cases here overwrite the global interp_state.version, so it is put back before the base
    // class tears down; otherwise a later test could run under version 7 rules.
    void TearDown() override
    {
        interp_state.version = saved_version_;
        MatrixTest::TearDown();
    }
    // The initialiser runs when the fixture is constructed, before the test body can change the
    // version.
    int saved_version_ = interp_state.version;
};

// The functions take names with a class letter in front, so the matrix stored as A is asked for as
// "mA". Subscripts of mat_fn_el count from 1 and fractions are cut off: (1.9, 2) reads row 1,
// column 2, which is 2.
TEST_F(MatNumbers, SizesElementsTraceAndCounts)
{
    put("A", 2, 3, {1, 2, 3, 4, 5, 6});
    put("Q", 2, 2, {0, 7, 8, 0});
    put("T", 2, 2, {1, M, M, 2});
    put("Z", 2, 2, {1, 0, 0, ds_missval(3)});
    // mat_store has no namespace argument; the current namespace decides where E goes, so it is
    // set first.
    mat_state.curns = MAT_NS_USER;
    // Bounds are inclusive, so a last index of -1 after a first of 0 means no rows and no columns,
    // and no data is needed.
    ASSERT_NE(mat_store("E", MAT_FULL, nullptr, 1, 0, -1, 0, -1), nullptr);  // 0 x 0
    // The calls run while this table is being initialised, so the matrices must all be stored
    // above it; the loop only compares.
    struct numcase {
        const char* what;
        double got, want;
    } cases[] = {
        {"rowsof", mat_fn_dimof("mA", 0), 2},
        {"colsof", mat_fn_dimof("mA", 1), 3},
        {"rowsof absent", mat_fn_dimof("mnone", 0), M},
        {"el floored", mat_fn_el("mA", 1.9, 2), 2},
        {"el row 0", mat_fn_el("mA", 0, 1), M},
        {"el beyond", mat_fn_el("mA", 3, 1), M},
        {"el missing subscript", mat_fn_el("mA", M, 1), M},
        {"trace not square", mat_fn_trace("mA"), M},
        {"trace with missing off the diagonal", mat_fn_trace("mT"), 3},
        {"trace with a missing diagonal", mat_fn_trace("mZ"), M},
        {"diag0cnt", mat_fn_diag0cnt("mQ"), 2},
        {"diag0cnt not square", mat_fn_diag0cnt("mA"), M},
        {"matmissing", mat_fn_matmissing("mZ"), 1},
        {"matmissing none", mat_fn_matmissing("mA"), 0},
        {"matmissing 0 x 0", mat_fn_matmissing("mE"), 0},
        {"matmissing absent", mat_fn_matmissing("mnone"), M},
    };
    for (const numcase& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
}

// mat_fn_issym compares mirrored elements exactly: 1e-20 against 0 is already asymmetric. A matrix
// that is not square gives 0, while an absent one gives missing, so the two cases can be told
// apart.
TEST_F(MatNumbers, SymmetryIsExact)
{
    put("S", 2, 2, {1, 1e-20, 0, 1});
    put("F", 2, 2, {1, 2, 2, 1});
    put("R", 2, 3, {1, 2, 3, 4, 5, 6});
    put("K", 2, 2, {1, 2, 2, 1}, MAT_SYM);
    EXPECT_EQ(mat_fn_issym("mS"), 0);  // the storage layer's tolerance would accept it
    EXPECT_TRUE(mat_issym("S", MAT_NS_USER));
    EXPECT_EQ(mat_fn_issym("mF"), 1);
    EXPECT_EQ(mat_fn_issym("mR"), 0);
    EXPECT_EQ(mat_fn_issym("mK"), 1);
    EXPECT_EQ(mat_fn_issym("mnone"), M);
}

// By hand, A gives 1*4 - 2*3 = -2. A missing element, a shape that is not square and an absent
// name each give missing, not an error code.
TEST_F(MatNumbers, DeterminantByEliminationOnAPrivateCopy)
{
    put("A", 2, 2, {1, 2, 3, 4});
    // Row 1 is twice row 0, so the determinant must come out as exactly 0.
    put("S", 3, 3, {1, 2, 3, 2, 4, 6, 1, 0, 1});
    // The leading element is 0, so elimination needs a row exchange. Swapping rows 0 and 2 leaves
    // 4, 3, 2 on the diagonal, and the one exchange flips the sign: -24.
    put("P", 3, 3, {0, 0, 2, 0, 3, 0, 4, 0, 0});
    put("N", 2, 2, {1, M, 2, 3});
    put("R", 2, 3, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(mat_fn_det("mA"), -2);
    EXPECT_EQ(mat_fn_det("mS"), 0);
    EXPECT_EQ(mat_fn_det("mP"), -24);
    EXPECT_EQ(mat_fn_det("mN"), M);
    EXPECT_EQ(mat_fn_det("mR"), M);
    EXPECT_EQ(mat_fn_det("mnone"), M);
    // Nothing is left behind, and the operand is unchanged.
    EXPECT_EQ(nobj_lookup("<mat1>", MAT_NS_USER), nullptr);
    EXPECT_EQ(get("S"), (std::vector<double>{1, 2, 3, 2, 4, 6, 1, 0, 1}));
}

// The difference is scaled by the second operand plus one: 3 against 5 gives |3 - 5| / (|5| + 1) =
// 2/6. Swapping the operands would give 2/4, so their order matters.
TEST_F(MatNumbers, LargestRelativeDifferenceByVersion)
{
    const double z = ds_missval(26);
    put("A", 1, 3, {1, z, 3});
    put("B", 1, 3, {1, z, 5});
    put("C", 1, 3, {1, 2, 3});
    put("D", 3, 1, {1, 2, 3});
    struct relcase {
        int version;
        const char *a, *b;
        double want;
    } cases[] = {
        {800, "mA", "mA", 0},                              // equal .z pairs are skipped
        {700, "mA", "mA", M},                              // ... but not under version 7
        {800, "mA", "mB", 2.0 / 6}, {800, "mA", "mC", M},  // .z against 2
        {800, "mC", "mD", M},                              // shapes differ
        {800, "mC", "mnone", M},
    };
    for (const relcase& c : cases) {
        // The version is read at the time of the call, so it has to be set before each comparison.
        interp_state.version = c.version;
        EXPECT_EQ(mat_fn_mreldif(c.a, c.b), c.want) << c.a << " " << c.b << " v" << c.version;
    }
}

// Positions count from 1, and missing means that nothing matched. Text without an equation
// searches them all, so "x" stops at row 2 (eq1:x) before it reaches eq2:x in row 3.
TEST_F(MatNumbers, RowAndColumnPositionsByName)
{
    put("E", 4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    mat_state.curns = MAT_NS_USER;
    ASSERT_EQ(mat_stripe_write("E", MAT_NS_USER, 0,
                               {mat_stripe_make("eq1", nullptr, "a"), mat_stripe_make("eq1", nullptr, "x"),
                                mat_stripe_make("eq2", nullptr, "x"), mat_stripe_make("eq2", "L", "x")}),
              0);
    ASSERT_EQ(mat_stripe_write("E", MAT_NS_USER, 1,
                               {mat_stripe_make(nullptr, nullptr, "c1"), mat_stripe_make(nullptr, nullptr, "c2")}),
              0);
    put("U", 2, 1, {1, 2});
    mat_state.curns = MAT_NS_USER;
    ASSERT_EQ(mat_stripe_write("U", MAT_NS_USER, 0,
                               {mat_stripe_make(nullptr, nullptr, "a"), mat_stripe_make(nullptr, nullptr, "b")}),
              0);
    // Other tests find columns under default names such as c2 and c3, so "c1" would normally be a
    // fair request. With the stripe object freed, the lookup has to answer missing.
    nobj_free(nobj_lookup("U", 11));  // no column stripe at all
    struct poscase {
        const char* a;
        const char* text;
        int dim;
        double want;
    } cases[] = {
        {"mE", "x", 0, 2},                                                    // any equation
        {"mE", "eq2:", 0, 3},                                                 // the first row of eq2
        {"mE", "eq2:x", 0, 3},    {"mE", "L.x", 0, 4},                        // the operator must match
        {"mE", "eq2:L1.x", 0, 4},                                             // canonical operator text
        {"mE", "\"eq1:a", 0, 1},                                              // a leading quote is skipped
        {"mE", "eq3:", 0, M},     {"mE", "F.x", 0, M},  {"mE", "Q.x", 0, M},  // not an operator
        {"mE", "c2", 1, 2},       {"mE", "_:c1", 1, 1},                       // "_" is the empty equation
        {"mU", "b", 0, 2},        {"mU", "c1", 1, M},                         // no stripe object of that dimension
        {"mnone", "a", 0, M},
    };
    for (const poscase& c : cases)
        EXPECT_EQ(mat_fn_namenumb(c.a, c.text, c.dim), c.want) << c.a << " " << c.text;
}
