// inv() (LU with scaled partial pivoting), syminv() (the sweep), cholesky(),
// corr() and the matrix product against exact inverses of Hilbert matrices,
// numpy's results, and A inv(A) = I for random matrices of known condition.
#include <cstdint>
#include <random>

#include "matrix_fixture.h"

using namespace mattest;

namespace {

// Exact inverse of the Hilbert matrix of order n (integers).
std::vector<double> hilbert_inverse(int n)
{
    // Multiplies and divides in turn. After step k the value is itself a binomial coefficient, so
    // the integer division leaves no remainder: binom(5, 2) goes 1, 4, 4 * 5 / 2 = 10. For b = 0
    // the result is 1.
    auto binom = [](int64_t a, int64_t b) {
        int64_t r = 1;
        for (int64_t k = 1; k <= b; ++k)
            r = r * (a - b + k) / k;
        return r;
    };
    std::vector<double> v;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // Closed form with indices from 0. For n = 2, element (0, 0) is 1 * 2 * 2 = 4 and
            // element (0, 1) is -2 * 1 * 3 = -6, as in the exact inverse {4, -6; -6, 12}.
            const int64_t s = ((i + j) % 2 ? -1 : 1) * (i + j + 1) * binom(n + i, n - j - 1) * binom(n + j, n - i - 1) *
                              binom(i + j, i) * binom(i + j, i);
            v.push_back(static_cast<double>(s));
        }
    return v;
}

std::vector<double> hilbert(int n)
{
    std::vector<double> v;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            v.push_back(1.0 / (i + j + 1));
    return v;
}

// Largest elementwise relative difference.
double elementwise(const std::vector<double>& a, const std::vector<double>& b)
{
    // Each element is judged against its own size, so an error in a small one is not hidden by
    // large neighbours. This needs b to be free of zeros.
    double m = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        m = std::max(m, std::fabs(a[i] - b[i]) / std::fabs(b[i]));
    return a.size() == b.size() ? m : 1e300;
}

// A random orthogonal n x n matrix (Gram-Schmidt of normal columns).
std::vector<double> orthogonal(int n, std::mt19937_64& g)
{
    std::normal_distribution<double> nd;
    std::vector<double> q(static_cast<std::size_t>(n) * n);
    for (double& x : q)
        x = nd(g);
    // Column j is cleared of its components along the finished columns and then scaled to length
    // 1. The second pass removes what rounding left after the first.
    for (int j = 0; j < n; ++j) {
        for (int pass = 0; pass < 2; ++pass)
            for (int k = 0; k < j; ++k) {
                double d = 0;
                for (int i = 0; i < n; ++i)
                    d += q[i * n + j] * q[i * n + k];
                for (int i = 0; i < n; ++i)
                    q[i * n + j] -= d * q[i * n + k];
            }
        double norm = 0;
        for (int i = 0; i < n; ++i)
            norm += q[i * n + j] * q[i * n + j];
        norm = std::sqrt(norm);
        for (int i = 0; i < n; ++i)
            q[i * n + j] /= norm;
    }
    return q;
}

// U diag(s) V' with singular values from 1 down to 1/cond.
std::vector<double> conditioned(int n, double cond, bool symmetric, std::mt19937_64& g)
{
    const std::vector<double> u = orthogonal(n, g);
    // Using the same factor on both sides makes the product symmetric and positive definite.
    const std::vector<double> v = symmetric ? u : orthogonal(n, g);
    std::vector<double> a(static_cast<std::size_t>(n) * n, 0.0);
    for (int k = 0; k < n; ++k) {
        // Values fall geometrically: for n = 5 and cond = 1000 they are about 1, 0.178, 0.032,
        // 0.0056 and 0.001. Order 1 is set apart because the exponent would divide by zero.
        const double s = n == 1 ? 1 : std::pow(cond, -static_cast<double>(k) / (n - 1));
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                a[i * n + j] += u[i * n + k] * s * v[j * n + k];
    }
    // The two halves were summed with factors in a different order and may differ in the last
    // bits. Copying one over the other makes the symmetry exact.
    if (symmetric)
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < i; ++j)
                a[i * n + j] = a[j * n + i];
    return a;
}

}  // namespace

class MatInverse : public MatrixTest {
protected:
    void SetUp() override
    {
        MatrixTest::SetUp();
        // Leaves room for the order 100 used below. It must follow the base SetUp, which resets
        // matsize to 40, and is in place before the work area is allocated.
        settings.matsize = 120;
        ASSERT_EQ(work_.alloc(), 0);
    }
    void TearDown() override
    {
        work_.release();
        MatrixTest::TearDown();
    }
    // Runs a function of one source matrix and returns its code. Tests pass bare names, and both
    // get their tag here, so "Hi" reaches fn as "mHi".
    int call(int (*fn)(const char*, const char*, double*), const char* res, const char* a)
    {
        return fn(tag(res).c_str(), tag(a).c_str(), work_.get());
    }
    mat_work work_;
};

TEST_F(MatInverse, HilbertMatricesGiveTheirIntegerInverses)
{
    for (int n : {4, 5}) {
        put("H", n, n, hilbert(n));
        ASSERT_EQ(call(mat_fn_inv, "Hi", "H"), 0);
        EXPECT_LT(elementwise(get("Hi"), hilbert_inverse(n)), 1e-9) << "inv, order " << n;
        // The source is stored as a full matrix, yet the result must be of the symmetric kind.
        ASSERT_EQ(call(mat_fn_syminv, "Hs", "H"), 0);
        EXPECT_EQ(kind_of("Hs"), MAT_SYM);
        EXPECT_LT(elementwise(get("Hs"), hilbert_inverse(n)), 1e-9) << "syminv, order " << n;
    }
}

TEST_F(MatInverse, RandomMatricesOfConditionThousand)
{
    // One generator serves all orders and both kinds, so adding or moving a case changes the
    // matrices of those after it.
    std::mt19937_64 g(12345);
    for (int n : {1, 2, 5, 17, 50, 100}) {
        for (bool sym : {false, true}) {
            const std::vector<double> a = conditioned(n, 1e3, sym, g);
            put("A", n, n, a);
            ASSERT_EQ(call(sym ? mat_fn_syminv : mat_fn_inv, "Ai", "A"), 0);
            const std::vector<double> ai = get("Ai");
            double err = 0;
            // Checks the product A inv(A) against the identity and keeps the largest deviation, so
            // no reference inverse is needed.
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    double s = 0;
                    for (int k = 0; k < n; ++k)
                        s += a[i * n + k] * ai[k * n + j];
                    err = std::max(err, std::fabs(s - (i == j ? 1.0 : 0.0)));
                }
            EXPECT_LT(err, 1e-10) << (sym ? "syminv" : "inv") << " order " << n;
        }
    }
}

TEST_F(MatInverse, AgreesWithNumpy)
{
    put("G", ref_general);
    ASSERT_EQ(call(mat_fn_inv, "Gi", "G"), 0);
    EXPECT_LT(reldiff(get("Gi"), ref_general_inv.v), 1e-13);

    // S is the source of all three calls that follow, so each one also depends on the others
    // leaving it unchanged.
    put("S", ref_spd);
    ASSERT_EQ(call(mat_fn_cholesky, "L", "S"), 0);
    EXPECT_LT(reldiff(get("L"), ref_spd_chol.v), 1e-13);
    ASSERT_EQ(call(mat_fn_corr, "R", "S"), 0);
    EXPECT_LT(reldiff(get("R"), ref_spd_corr.v), 1e-14);
    ASSERT_EQ(call(mat_fn_syminv, "Si", "S"), 0);
    EXPECT_LT(reldiff(get("Si"), ref_spd_inv.v), 1e-12);

    put("P", ref_left);
    put("Q", ref_right);
    // Called directly with tagged names, since a function of two sources does not fit call().
    ASSERT_EQ(mat_mul("mPQ", "mP", "mQ", work_.get()), 0);
    int r = 0, c = 0;
    EXPECT_LT(reldiff(get("PQ", &r, &c), ref_product.v), 1e-14);
    EXPECT_EQ(r, 5);
    EXPECT_EQ(c, 4);
}

TEST_F(MatInverse, LuPivotingAndSingularity)
{
    // The top row's first element is zero: pivots on the second row.
    put("A", 2, 2, {0, 1, 2, 3});
    ASSERT_EQ(call(mat_fn_inv, "Ai", "A"), 0);
    // The determinant is -2, so every element is a multiple of one half and can be compared
    // exactly.
    EXPECT_EQ(get("Ai"), (std::vector<double>{-1.5, 0.5, 1, 0}));
    put("D", 1, 1, {8});
    ASSERT_EQ(call(mat_fn_inv, "Di", "D"), 0);
    EXPECT_EQ(get("Di"), std::vector<double>{0.125});
    struct {
        const char* what;
        std::vector<double> v;
    } singular[] = {{"zero row", {1, 2, 0, 0}}, {"equal rows", {1, 2, 1, 2}}};
    // Singularity shows up as 504 with the message on missing values. Neither the result nor the
    // temporary matrix may remain.
    for (auto& s : singular) {
        put("B", 2, 2, s.v);
        out_capture cap;
        EXPECT_EQ(call(mat_fn_inv, "Bi", "B"), 504) << s.what;
        EXPECT_EQ(cap.text(), "matrix has missing values\n") << s.what;
        EXPECT_EQ(nobj_lookup("Bi", MAT_NS_USER), nullptr) << s.what;
        EXPECT_EQ(nobj_lookup("<matinv>", MAT_NS_USER), nullptr) << s.what;
    }
    // Equal scaled candidates: the later row becomes the pivot.
    std::vector<double> a = {1, 1, 1, -1}, scale(2);
    // Both rows have 1 as their largest element, so the scaled candidates in the first column tie
    // at 1. The factorization is called directly because an inverse would not reveal which row was
    // chosen.
    int pivot[2];
    ASSERT_EQ(mat_ludcmp(a.data(), 2, 2, pivot, scale.data()), 0);
    EXPECT_EQ(pivot[0], 1);
}

TEST_F(MatInverse, SyminvOfASingularMatrixIsAGeneralizedInverse)
{
    put("C", ref_collinear);
    ASSERT_EQ(call(mat_fn_syminv, "G", "C"), 0);
    const std::vector<double> gi = get("G"), c = ref_collinear.v;
    // The sweep sets the row and column of a dependent variable to exact zeros, so zeros on the
    // diagonal count the dependencies; this matrix has one.
    int zeros = 0;
    for (int i = 0; i < 5; ++i)
        zeros += gi[i * 5 + i] == 0.0;
    EXPECT_EQ(zeros, 1);
    // C G C = C.
    std::vector<double> cg(25, 0.0), cgc(25, 0.0);
    // A singular matrix has no G with C G = I, so the defining property of a generalized inverse
    // is tested instead, forming C G first and then multiplying by C.
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            for (int k = 0; k < 5; ++k)
                cg[i * 5 + j] += c[i * 5 + k] * gi[k * 5 + j];
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            for (int k = 0; k < 5; ++k)
                cgc[i * 5 + j] += cg[i * 5 + k] * c[k * 5 + j];
    EXPECT_LT(reldiff(cgc, c), 1e-10);
}
