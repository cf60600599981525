// The named-matrix operation library: products and scalings by flag,
// identity and diagonal matrices, the sweep inverse and eigen decomposition
// of named matrices, elementwise maps, copies across namespaces, blocks,
// traces and the row orthonormalisation, each against results worked by
// hand; and the LAPACK glue around matrix eigenvalues.
#include <cmath>

#include "matrix_fixture.h"
#include "zanto/core/nobj.h"
#include "zanto/core/rc.h"
#include "matrix_private.h"

using namespace mattest;

namespace {

bool has_stripes(const char* name) { return nobj_lookup(name, 10) != nullptr || nobj_lookup(name, 11) != nullptr; }

}  // namespace

class NamedOps : public MatrixTest {
protected:
    out_capture cap_;
};

TEST_F(NamedOps, ProductsAndScalingsByFlag)
{
    put("A32", 3, 2, {1, 2, 3, 4, 5, 6});
    put("B34", 3, 4, {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1});
    put("B44", 4, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    put("ones", 2, 2, {1, 1, 1, 1});
    put("s", 1, 2, {2, 3});
    put("A22", 2, 2, {1, 2, 3, 4});
    struct xcase {
        const char *a, *b;
        int flags, rows, cols;
        std::vector<double> want;
    } cases[] = {
        // A'B: 2 x 4.
        {"A32", "B34", MAT_XP_TA, 2, 4, {1, 3, 5, 9, 2, 4, 6, 12}},
        // A' (2 x 3) times a 4 x 4 B: inner length 3, no error.
        {"A32", "B44", MAT_XP_TA, 2, 4, {61, 70, 79, 88, 76, 88, 100, 112}},
        // A B'.
        {"A22", "A22", MAT_XP_TB, 2, 2, {5, 11, 11, 25}},
        // Column scaling by B's first row.
        {"A22", "s", MAT_XP_COLSCALE, 2, 2, {2, 6, 6, 12}},
        // Row scaling by A's first row.
        {"s", "A22", MAT_XP_ROWSCALE, 2, 2, {2, 4, 9, 12}},
        // Both sides: [[1,1],[1,1]] becomes [[4,6],[6,9]].
        {"ones", "s", MAT_XP_BOTHSCALE, 2, 2, {4, 6, 6, 9}},
    };
    for (const xcase& c : cases) {
        ASSERT_EQ(mat_xprod_tmp("R", c.a, c.b, c.flags), 0) << c.a << " " << c.b << " " << c.flags;
        int r = 0, k = 0;
        EXPECT_EQ(get("R", &r, &k), c.want) << c.flags;
        EXPECT_EQ(r, c.rows);
        EXPECT_EQ(k, c.cols);
        EXPECT_EQ(kind_of("R"), MAT_FULL);
        EXPECT_FALSE(has_stripes("R"));
    }
    // The result may replace an operand.
    ASSERT_EQ(mat_xprod_tmp("A22", "A22", "A22", 0), 0);
    EXPECT_EQ(get("A22"), (std::vector<double>{7, 10, 15, 22}));
    // A scaling vector too short is refused, never read past its end.
    EXPECT_EQ(mat_xprod_tmp("R", "B44", "s", MAT_XP_COLSCALE), RC_CONFORMABILITY);
    settings.matsize = 2;
    EXPECT_EQ(mat_xprod_tmp("R", "A32", "A32", MAT_XP_TB), 908);
}

TEST_F(NamedOps, IdentityDiagonalInverseAndCopies)
{
    ASSERT_EQ(mat_xident("I", 3, 2.5), 0);
    EXPECT_EQ(get("I"), (std::vector<double>{2.5, 0, 0, 0, 2.5, 0, 0, 0, 2.5}));

    put("v", 3, 1, {1, 2, 3});
    ASSERT_EQ(mat_diag_tmp("D", "v"), 0);
    EXPECT_EQ(kind_of("D"), MAT_SYM);
    EXPECT_EQ(get("D"), (std::vector<double>{1, 0, 0, 0, 2, 0, 0, 0, 3}));
    put("M", 2, 2, {1, 2, 3, 4});
    EXPECT_EQ(mat_diag_tmp("D", "M"), RC_CONFORMABILITY);

    put("S", 2, 2, {4, 2, 2, 3});
    ASSERT_EQ(mat_syminv_tmp("Si", "S"), 0);
    EXPECT_LE(reldiff(get("Si"), {0.375, -0.25, -0.25, 0.5}), 1e-15);

    put("C", 2, 2, {1, 2, 3, 4});
    ASSERT_EQ(mat_copyns("C", MAT_NS_R, "C", MAT_NS_USER, true), 0);
    mat_nsguard g(MAT_NS_R);
    mat_desc d;
    ASSERT_NE(mat_open("C", &d), nullptr);
    std::vector<double> v(4);
    mat_copyout(&d, v.data());
    EXPECT_EQ(v, (std::vector<double>{1, 0, 0, 4}));
}

TEST_F(NamedOps, EigenReplacesTheMatrixByItsVectors)
{
    put("A", 2, 2, {2, 1, 1, 2});
    ASSERT_EQ(mat_symeig_tmp("A", "ev"), 0);
    int r = 0, c = 0;
    const auto ev = get("ev", &r, &c);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(c, 2);
    EXPECT_NEAR(ev[0], 3, 1e-15);
    EXPECT_NEAR(ev[1], 1, 1e-15);
    const auto V = get("A");
    EXPECT_NEAR(V[0], std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(V[2], std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(std::fabs(V[1]), std::sqrt(0.5), 1e-15);
}

TEST_F(NamedOps, MapsBlocksTraceAndElements)
{
    put("A", 2, 3, {1, -2, 3, -4, 5, -6});
    ASSERT_EQ(mat_apply("B", "A", [](double x) { return x * x; }), 0);
    EXPECT_EQ(get("B"), (std::vector<double>{1, 4, 9, 16, 25, 36}));
    ASSERT_EQ(mat_apply2("A", "A", "B", [](double x, double y) { return x + y; }), 0);
    EXPECT_EQ(get("A"), (std::vector<double>{2, 2, 12, 12, 30, 30}));
    put("C", 3, 2, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(mat_apply2("R", "A", "C", [](double x, double y) { return x + y; }), RC_CONFORMABILITY);

    ASSERT_EQ(mat_submat_tmp("S", 2, 1, "C", 1, 1), 0);
    int r = 0, c = 0;
    EXPECT_EQ(get("S", &r, &c), (std::vector<double>{4, 6}));
    EXPECT_EQ(r, 2);
    EXPECT_EQ(mat_submat_tmp("S", 3, 1, "C", 1, 1), RC_CONFORMABILITY);

    const double m = MAT_MISSING;
    put("T", 2, 2, {1, m, m, 2});
    EXPECT_EQ(mat_trace("T", MAT_NS_USER), 3);
    put("U", 2, 2, {1, 0, 0, m});
    EXPECT_EQ(mat_trace("U", MAT_NS_USER), m);
    mat_state.curns = MAT_NS_USER;
    EXPECT_EQ(mat_elem("C", 2, 1), 6);
    EXPECT_EQ(mat_elem("C", 3, 0), m);
}

TEST_F(NamedOps, OrthonormalRows)
{
    put("A", 2, 2, {1, 0, 2, 0});
    put("B", 2, 1, {1, 1});
    EXPECT_EQ(mat_orthorows("A", "B"), 3);  // the second row vanishes
    put("B3", 3, 1, {1, 1, 1});
    EXPECT_EQ(mat_orthorows("A", "B3"), 9999);

    put("P", 2, 3, {3, 0, 4, 1, 1, 1});
    put("Q", 2, 2, {5, 0, 0, 1});
    ASSERT_EQ(mat_orthorows("P", "Q"), 0);
    const auto P = get("P");
    EXPECT_NEAR(P[0] * P[0] + P[1] * P[1] + P[2] * P[2], 1, 1e-15);
    EXPECT_NEAR(P[3] * P[3] + P[4] * P[4] + P[5] * P[5], 1, 1e-15);
    EXPECT_NEAR(P[0] * P[3] + P[1] * P[4] + P[2] * P[5], 0, 1e-15);
    // B had row 0 divided by 5 and row 1 reduced by d = 7/5 times it, then scaled.
    const auto Q = get("Q");
    EXPECT_NEAR(Q[0], 1, 1e-15);
    const double norm = std::sqrt(3 - 49.0 / 25);
    EXPECT_NEAR(Q[2], -7.0 / 5 / norm, 1e-15);
    EXPECT_NEAR(Q[3], 1 / norm, 1e-15);
}

// ---- the LAPACK glue --------------------------------------------------------------------

extern "C" void dgeev_(const char*, const char*, const int*, double*, const int*, double*, double*, double*, const int*,
                       double*, const int*, double*, const int*, int*, std::size_t, std::size_t);

TEST_F(NamedOps, LibraryArgumentErrorsPrintAndReturn)
{
    // A negative order: the library calls its argument-error routine, which
    // prints and returns, so that the call ends with INFO = -3.
    const int n = -1, one = 1, lwork = 5;
    double a = 0, wr = 0, wi = 0, work[5];
    int info = 0;
    const int rc = lapack_call(
        [&] { dgeev_("N", "N", &n, &a, &one, &wr, &wi, nullptr, &one, nullptr, &one, work, &lwork, &info, 1, 1); });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(info, -3);
    EXPECT_EQ(cap_.text(), "(** On entry to DGEEV parameter 3 had an illegal value)\n");
}

TEST_F(NamedOps, StopAndFatalExitsComeBackAsCodes)
{
    struct jumpcase {
        int code, want;
        const char* text;
    } cases[] = {
        {0, 9506, ""},  // a STOP: its text was printed already
        {9615, 9506, "lapack error 9615\n"},
        {9616, 9506, "lapack error 9616\n"},
    };
    for (const jumpcase& c : cases) {
        cap_.clear();
        EXPECT_EQ(lapack_call([&] { lapack_jump(c.code); }), c.want);
        EXPECT_EQ(cap_.text(), c.text);
    }
    cap_.clear();
    EXPECT_EQ(lapack_call([] { lapack_warn(9505, "warning:  the value EMIN may be incorrect:\n"); }), 9505);
    EXPECT_EQ(cap_.text(), "lapack: warning:  the value EMIN may be incorrect:\n");
    cap_.clear();
    lapack_print("one\ntwo");
    EXPECT_EQ(cap_.text(), "lapack: one\ntwo");
}
