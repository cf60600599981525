// The symmetric eigen decomposition, the singular value decomposition, the
// determinant and the Fourier transform, against closed forms (the Rosser
// matrix, the second-difference matrix, small cases worked by hand) and
// against R (r_ref.inc, written by gen_r_ref.R).
#include <algorithm>
#include <cmath>
#include <complex>
#include <random>

#include "matrix_fixture.h"
#include "zanto/platform/break.h"
#include "zanto/core/nobj.h"

namespace mattest {
#include "r_ref.inc"
}

using namespace mattest;

namespace {

// A matsize-stride work array holding a dense n x n matrix (row by row).
struct work_array {
    // Distance between the starts of two rows, which is matsize and not the order of the matrix.
    // With m = 60, element (1, 0) of a 3 x 3 matrix is a[60], not a[3].
    int m;
    std::vector<double> a;
    explicit work_array(int matsize) : m(matsize), a(static_cast<std::size_t>(matsize) * matsize, 0.0) {}
    double& at(int i, int j) { return a[static_cast<std::size_t>(i) * m + j]; }
    // Spreads a packed n x n matrix over the top left corner of the array. n must not exceed m;
    // the cells outside the corner keep their zeros.
    void load(int n, const std::vector<double>& v)
    {
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                at(i, j) = v[static_cast<std::size_t>(i) * n + j];
    }
};

// Symmetric 8 x 8 test matrix, two matrix rows to a source line. It is a hard case because its
// eigenvalues include a double one, three that nearly coincide, a zero, and a pair of opposite
// sign.
std::vector<double> rosser()
{
    return {611,  196, -192, 407, -8,  -52,  -49, 29,   196, 899,  113, -192, -71,  -43, -8,   -44,
            -192, 113, 899,  196, 61,  49,   8,   52,   407, -192, 196, 611,  8,    44,  59,   -23,
            -8,   -71, 61,   8,   411, -599, 208, 208,  -52, -43,  49,  44,   -599, 411, 208,  208,
            -49,  -8,  8,    59,  208, 208,  99,  -911, 29,  -44,  52,  -23,  208,  208, -911, 99};
}

}  // namespace

class Decomp : public MatrixTest {
protected:
    // The base SetUp puts matsize at 40, so the larger value has to come after it; the order-50
    // test below would not fit otherwise. The base TearDown restores the value saved before both.
    void SetUp() override
    {
        MatrixTest::SetUp();
        settings.matsize = 60;
    }

    // Decomposes A (n x n) and checks the invariants every result keeps:
    // eigenvalues descending, V'V = I and A V = V diag(eig) to tol, each
    // vector summing to a non-negative number.
    std::vector<double> eigen(int n, const std::vector<double>& A, double tol, std::vector<double>* V = nullptr)
    {
        // lin_symeig replaces the matrix in w by the eigenvectors, one per column, so the checks
        // below multiply by the untouched A.
        work_array w(settings.matsize);
        w.load(n, A);
        std::vector<double> eig(static_cast<std::size_t>(n));
        EXPECT_EQ(lin_symeig(n, w.a.data(), eig.data()), 0);
        // The largest element of A turns tol into a relative bound for the residuals. The floor of
        // 1 used below keeps the bound from shrinking for matrices with small entries.
        double scale = 0;
        for (double x : A)
            scale = std::max(scale, std::fabs(x));
        for (int j = 0; j < n; ++j) {
            if (j > 0) {
                EXPECT_GE(eig[j - 1], eig[j]);
            }
            double sum = 0;
            for (int k = 0; k < n; ++k)
                sum += w.at(k, j);
            // The slack is for vectors whose exact sum is zero, such as (1, -1) / sqrt(2):
            // rounding may leave their sum slightly below zero.
            EXPECT_GE(sum, -1e-12) << "vector " << j;
            // Running l over all columns covers both unit length (l == j) and orthogonality. The
            // latter is not automatic when eigenvalues repeat, because vectors of one eigenvalue
            // need not be orthogonal.
            for (int l = 0; l < n; ++l) {
                double d = 0;
                for (int k = 0; k < n; ++k)
                    d += w.at(k, j) * w.at(k, l);
                EXPECT_NEAR(d, j == l ? 1.0 : 0.0, 1e-12) << j << "," << l;
            }
            for (int i = 0; i < n; ++i) {
                double av = 0;
                for (int k = 0; k < n; ++k)
                    av += A[static_cast<std::size_t>(i) * n + k] * w.at(k, j);
                EXPECT_NEAR(av, eig[j] * w.at(i, j), tol * std::max(scale, 1.0));
            }
        }
        // Repacks the vectors from stride matsize to stride n, so that callers can index V as row
        // * n + column.
        if (V) {
            V->assign(static_cast<std::size_t>(n) * n, 0);
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    (*V)[static_cast<std::size_t>(i) * n + j] = w.at(i, j);
        }
        return eig;
    }
};

TEST_F(Decomp, SymeigSmallCasesByHand)
{
    std::vector<double> V;
    // The diagonal 1, 3, 2 must come back as 3, 2, 1 with the vectors moved along: the first
    // column of V is the second unit vector, the next the third, the last the first. No rounding
    // arises, hence the exact comparisons.
    auto eig = eigen(3, {1, 0, 0, 0, 3, 0, 0, 0, 2}, 1e-14, &V);
    EXPECT_EQ(eig, (std::vector<double>{3, 2, 1}));
    // Unit vectors, each with its +1 entry.
    EXPECT_EQ(V, (std::vector<double>{0, 0, 1, 1, 0, 0, 0, 1, 0}));

    // V[0] and V[2] form the first column, the vector of eigenvalue 3. The vector of eigenvalue 1
    // sums to zero, so the sign rule does not settle its direction and its elements are left
    // unchecked.
    eig = eigen(2, {2, 1, 1, 2}, 1e-14, &V);
    EXPECT_NEAR(eig[0], 3, 1e-15);
    EXPECT_NEAR(eig[1], 1, 1e-15);
    EXPECT_NEAR(V[0], 1 / std::sqrt(2.0), 1e-15);
    EXPECT_NEAR(V[2], 1 / std::sqrt(2.0), 1e-15);

    // Order 1 with a tolerance of zero: the residual must vanish exactly, and the non-negative sum
    // rules out the vector -1.
    eig = eigen(1, {-7.5}, 0, &V);
    EXPECT_EQ(eig[0], -7.5);
    EXPECT_EQ(V[0], 1);
}

TEST_F(Decomp, SymeigReadsOnlyTheLowerTriangle)
{
    work_array w(settings.matsize);
    // Read from below, the matrix is {2, 1; 1, 2} with eigenvalues 3 and 1. Reading the 99 as the
    // off-diagonal element would give 101 and -97 instead.
    w.load(2, {2, 99, 1, 2});  // the upper element is ignored
    double eig[2];
    ASSERT_EQ(lin_symeig(2, w.a.data(), eig), 0);
    EXPECT_NEAR(eig[0], 3, 1e-15);
    EXPECT_NEAR(eig[1], 1, 1e-15);
}

TEST_F(Decomp, SymeigRosserMatrixMatchesClosedForms)
{
    // Numerically r is about 1020.049 and s about 509.902, so the expected list runs 1020.049,
    // 1020, 1019.902, 1000, 1000, 0.098, 0, -1020.049. It has to be written in descending order to
    // line up with the result.
    const double r = 10 * std::sqrt(10405.0), s = 100 * std::sqrt(26.0);
    const std::vector<double> expected = {r, 1020, 510 + s, 1000, 1000, 510 - s, 0, -r};
    const auto eig = eigen(8, rosser(), 1e-13);
    // The bound is absolute, since a relative one would be useless for the eigenvalue 0.
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(eig[k], expected[k], 1e-10) << k;
}

TEST_F(Decomp, SymeigSecondDifferenceMatrixMatchesClosedForms)
{
    // The order must stay within matsize, and the 51 in the closed form below is n + 1; both have
    // to follow when n changes.
    const int n = 50;
    std::vector<double> A(static_cast<std::size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i) {
        A[static_cast<std::size_t>(i) * n + i] = 2;
        if (i + 1 < n)
            A[static_cast<std::size_t>(i) * n + i + 1] = A[static_cast<std::size_t>(i + 1) * n + i] = -1;
    }
    const auto eig = eigen(n, A, 1e-13);
    // The closed form grows with k, from k = 1 to 50, while the results descend. So j = 0 pairs
    // with k = 50, about 3.996, and j = 49 with k = 1, about 0.004.
    for (int j = 0; j < n; ++j) {
        const int k = n - j;  // descending
        EXPECT_NEAR(eig[j], 2 - 2 * std::cos(k * M_PI / 51), 1e-12) << k;
    }
}

TEST_F(Decomp, SymeigRandomSymmetricAndRepeatedEigenvalues)
{
    // A fixed seed repeats the same draws from run to run. How normal_distribution uses the
    // generator is left to the standard library, so the test relies on invariants and not on
    // particular eigenvalues.
    std::mt19937_64 g(7);
    std::normal_distribution<double> nd;
    const int n = 30;
    std::vector<double> A(static_cast<std::size_t>(n) * n);
    // Each draw goes to both mirror positions, which makes A exactly symmetric.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j)
            A[static_cast<std::size_t>(i) * n + j] = A[static_cast<std::size_t>(j) * n + i] = nd(g);
    // The returned eigenvalues are dropped; the checks inside eigen() are the test.
    eigen(n, A, 1e-13);
    // The identity: one eigenvalue of multiplicity n.
    std::vector<double> I(static_cast<std::size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i)
        I[static_cast<std::size_t>(i) * n + i] = 1;
    const auto e = eigen(n, I, 1e-15);
    for (double x : e)
        EXPECT_EQ(x, 1);
}

TEST_F(Decomp, BreakStopsTheDecompositionsAndIsReportedAsSuch)
{
    put("A", 2, 2, {2, 1, 1, 2});
    // Break is raised only after the matrix has been stored and is cleared again before the first
    // expectation. The return codes wait in variables meanwhile, so that neither get() nor a later
    // test runs with the flag set.
    break_rc = 1;
    const int sym = mat_symeig_tmp("A", "ev");
    // Sizes for m = 3, n = 2: U enters as the 3 x 2 matrix, V is 2 x 2, and the other two hold n
    // values.
    std::vector<double> U = {1, 2, 3, 4, 5, 6}, w(2), V(4), rv1(2);
    const int svd = lin_svd(3, 2, U.data(), w.data(), V.data(), rv1.data());
    const double x[3] = {1, 2, 3};
    double R[3], I[3];
    const int fft = lin_fft(x, nullptr, 3, 3, -1, R, I);
    break_rc = 0;
    EXPECT_EQ(sym, 1);  // the Break code, not the failure code 9802
    EXPECT_EQ(svd, 1);
    EXPECT_EQ(fft, 1);
    EXPECT_EQ(get("A"), (std::vector<double>{2, 1, 1, 2}));  // left as it was
}

namespace {

// Largest |a - b| relative to the largest |b|.
double relerr(const std::vector<double>& a, const std::vector<double>& b)
{
    // Unlike reldiff() of the fixture, this has no fallback for a zero denominator or unequal
    // lengths: b needs a nonzero element and at least as many elements as a.
    double num = 0, den = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        num = std::max(num, std::fabs(a[i] - b[i]));
        den = std::max(den, std::fabs(b[i]));
    }
    return num / den;
}

// U diag(w) V' of an m x n decomposition, row by row.
std::vector<double> reconstruct(int m, int n, const std::vector<double>& U, const std::vector<double>& w,
                                const std::vector<double>& V)
{
    // V is indexed by [j][k] because the product takes its transpose. U and V both have n columns,
    // hence the common stride n.
    std::vector<double> A(static_cast<std::size_t>(m) * n, 0.0);
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k)
                A[static_cast<std::size_t>(i) * n + j] +=
                    U[static_cast<std::size_t>(i) * n + k] * w[k] * V[static_cast<std::size_t>(j) * n + k];
    return A;
}

// Decomposes A and checks the product, the signs and the orthonormal columns. The ASSERT inside
// requires a void function, which is why the singular values leave through wout; after a failed
// ASSERT wout is not written. Nothing here checks the order of w, so callers sort it.
void check_svd(int m, int n, const std::vector<double>& A, double tol, std::vector<double>* wout)
{
    // U starts as a copy of A because lin_svd works in place; A is needed again for the
    // comparison.
    std::vector<double> U = A, w(static_cast<std::size_t>(n)), V(static_cast<std::size_t>(n) * n),
                        rv1(static_cast<std::size_t>(n));
    ASSERT_EQ(lin_svd(m, n, U.data(), w.data(), V.data(), rv1.data()), 0);
    EXPECT_LE(relerr(reconstruct(m, n, U, w, V), A), tol);
    for (int j = 0; j < n; ++j) {
        EXPECT_GE(w[j], 0);
        double sum = 0;
        for (int i = 0; i < m; ++i)
            sum += U[static_cast<std::size_t>(i) * n + j];
        EXPECT_GE(sum, 0);
        // Columns of U have m elements and those of V have n, hence two loops. A column belonging
        // to a zero singular value must be of unit length as well.
        for (int l = 0; l < n; ++l) {
            double uu = 0, vv = 0;
            for (int i = 0; i < m; ++i)
                uu += U[static_cast<std::size_t>(i) * n + j] * U[static_cast<std::size_t>(i) * n + l];
            for (int i = 0; i < n; ++i)
                vv += V[static_cast<std::size_t>(i) * n + j] * V[static_cast<std::size_t>(i) * n + l];
            EXPECT_NEAR(uu, j == l ? 1 : 0, 1e-13);
            EXPECT_NEAR(vv, j == l ? 1 : 0, 1e-13);
        }
    }
    if (wout)
        *wout = w;
}

}  // namespace

TEST_F(Decomp, SvdThreeByTwoReconstructs)
{
    std::vector<double> w;
    // For this matrix A'A is {35, 44; 44, 56}, with trace 91 and determinant 24. Its eigenvalues
    // are (91 +- sqrt(91 * 91 - 96)) / 2, and their roots are about 0.514 and 9.526.
    check_svd(3, 2, {1, 2, 3, 4, 5, 6}, 1e-13, &w);
    // The singular values of this matrix: sqrt(91/2 +- sqrt(8185)/2).
    std::sort(w.begin(), w.end());
    EXPECT_NEAR(w[0], std::sqrt((91 - std::sqrt(8185.0)) / 2), 1e-14);
    EXPECT_NEAR(w[1], std::sqrt((91 + std::sqrt(8185.0)) / 2), 1e-13);
}

TEST_F(Decomp, SvdRankDeficientAndSquare)
{
    // Two equal columns: one singular value is zero.
    std::vector<double> w;
    check_svd(4, 3, {1, 1, 2, 2, 2, 0, 3, 3, 1, 4, 4, 5}, 1e-13, &w);
    EXPECT_NEAR(*std::min_element(w.begin(), w.end()), 0, 1e-14);
    // Square input that is singular too, as one eigenvalue of this matrix is 0. Its opposite pair
    // of eigenvalues also gives two equal singular values.
    check_svd(8, 8, rosser(), 1e-13, nullptr);
}

TEST_F(Decomp, SvdOfRandomMatrixMatchesR)
{
    std::vector<double> w;
    check_svd(50, 20, r_svd_a, 1e-13, &w);
    // Both lists are sorted so that values are paired by size, whatever order either side returns.
    // The bound below is relative to each value, so small ones are held to the same precision as
    // large ones.
    std::vector<double> ours = w, theirs = r_svd_d;
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    for (std::size_t k = 0; k < ours.size(); ++k)
        EXPECT_NEAR(ours[k], theirs[k], 1e-12 * theirs[k]) << k;
}

TEST_F(Decomp, DeterminantOfRandomMatrixMatchesR)
{
    put("D", 10, 10, r_det_a);
    // put() takes the bare name, while the matrix functions expect it with the leading "m" that
    // tag() would add.
    const double d = mat_fn_det("mD");
    EXPECT_NEAR(d, r_det_value[0], 1e-11 * std::fabs(r_det_value[0]));
}

namespace {

// Scale for the transform's tolerance. A single output can be close to zero through cancellation,
// so errors are measured against the largest modulus of the whole series.
double maxmodulus(const std::vector<double>& re, const std::vector<double>& im)
{
    double m = 0;
    for (std::size_t k = 0; k < re.size(); ++k)
        m = std::max(m, std::hypot(re[k], im[k]));
    return m;
}

}  // namespace

TEST_F(Decomp, FourierTransformOfRandomSeriesMatchesR)
{
    const int N = static_cast<int>(r_fft_x.size());
    // sigma is the sign of the exponent. The vectors are held by reference, so the cases share the
    // reference arrays without copying them.
    struct fftcase {
        double sigma;
        const std::vector<double>& re;
        const std::vector<double>& im;
    } cases[] = {{-1, r_fft_re, r_fft_im}, {1, r_ifft_re, r_ifft_im}};
    for (const fftcase& c : cases) {
        std::vector<double> R(static_cast<std::size_t>(N)), I(static_cast<std::size_t>(N));
        ASSERT_EQ(lin_fft(r_fft_x.data(), nullptr, N, N, c.sigma, R.data(), I.data()), 0);
        const double tol = 1e-10 * maxmodulus(c.re, c.im);
        for (int j = 0; j < N; ++j) {
            EXPECT_NEAR(R[j], c.re[j], tol) << j;
            EXPECT_NEAR(I[j], c.im[j], tol) << j;
        }
    }
    // Complex input of odd length.
    const int M = static_cast<int>(r_cfft_x.size());
    std::vector<double> R(static_cast<std::size_t>(M)), I(static_cast<std::size_t>(M));
    ASSERT_EQ(lin_fft(r_cfft_x.data(), r_cfft_y.data(), M, M, -1, R.data(), I.data()), 0);
    const double tol = 1e-10 * maxmodulus(r_cfft_re, r_cfft_im);
    for (int j = 0; j < M; ++j) {
        EXPECT_NEAR(R[j], r_cfft_re[j], tol) << j;
        EXPECT_NEAR(I[j], r_cfft_im[j], tol) << j;
    }
}

TEST_F(Decomp, FourierTransformSmallSeriesByHand)
{
    // Output j is the sum of x[m] * exp(sigma * 2 pi i j m / N), not divided by N in either
    // direction: four ones give 4 for both signs. A one at m = 1 shows the sign, with output 1
    // being -i for sigma = -1 and +i for sigma = 1.
    struct fftcase {
        std::vector<double> x;
        double sigma;
        std::vector<double> re, im;
    } cases[] = {
        {{1, 0, 0, 0}, -1, {1, 1, 1, 1}, {0, 0, 0, 0}},  {{1, 1, 1, 1}, -1, {4, 0, 0, 0}, {0, 0, 0, 0}},
        {{1, 1, 1, 1}, 1, {4, 0, 0, 0}, {0, 0, 0, 0}},   {{0, 1, 0, 0}, -1, {1, 0, -1, 0}, {0, -1, 0, 1}},
        {{0, 1, 0, 0}, 1, {1, 0, -1, 0}, {0, 1, 0, -1}}, {{2, 5}, -1, {7, -3}, {0, 0}},
    };
    for (const fftcase& c : cases) {
        const int N = static_cast<int>(c.x.size());
        std::vector<double> R(static_cast<std::size_t>(N)), I(static_cast<std::size_t>(N));
        ASSERT_EQ(lin_fft(c.x.data(), nullptr, N, N, c.sigma, R.data(), I.data()), 0);
        for (int j = 0; j < N; ++j) {
            EXPECT_NEAR(R[j], c.re[j], 1e-14);
            EXPECT_NEAR(I[j], c.im[j], 1e-14);
        }
    }
    // Odd length: outputs N - j are the conjugates of outputs j.
    const std::vector<double> x = {3, -1, 4, 1, -5};
    std::vector<double> R(5), I(5);
    ASSERT_EQ(lin_fft(x.data(), nullptr, 5, 5, -1, R.data(), I.data()), 0);
    // Holds because the input is real. Output 0 is its own partner, so the pairs are 1 with 4 and
    // 2 with 3.
    for (int j = 1; j <= 2; ++j) {
        EXPECT_NEAR(R[5 - j], R[j], 1e-14);
        EXPECT_NEAR(I[5 - j], -I[j], 1e-14);
    }
    // Symmetry alone would also hold for wrong values, so output 2 is compared with the sum
    // written out directly.
    std::complex<double> z0 = 0;
    for (int m = 0; m < 5; ++m)
        z0 += x[m] * std::exp(std::complex<double>(0, -2 * M_PI * m * 2 / 5));
    EXPECT_NEAR(R[2], z0.real(), 1e-14);
    EXPECT_NEAR(I[2], z0.imag(), 1e-14);
}
