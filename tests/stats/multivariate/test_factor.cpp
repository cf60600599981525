// correlate, factor, rotate and score on R's attitude data against the
// values of gen_ref.R (ref.inc): correlations and covariances, eigenvalues
// and loadings of every extraction method, maximum-likelihood uniquenesses,
// varimax and promax rotations and scoring coefficients.
#include <algorithm>
#include <cmath>

#include "mv_private.h"
#include "stats/stats_fixture.h"
#include "zanto/core/lex.h"
#include "zanto/core/nobj.h"
#include "zanto/multivariate/multivariate.h"

namespace {

#include "ref.inc"

// The order follows the columns of the reference arrays, so a name's position also indexes
// ref_data, ref_cor, ref_cov and the rows of the reference loadings.
const std::vector<std::string> kNames = {"rating", "complaints", "privileges", "learning",
                                         "raises", "critical",   "advance"};

// Fixture that loads the reference data before each test. Commands leave their results in named
// matrices; stored() reads those into plain vectors, row by row, and the expect_ helpers compare
// them with reference vectors in the same layout.
class FactorTest : public StatsTest {
protected:
    void SetUp() override
    {
        StatsTest::SetUp();
        std::vector<std::vector<double>> cols(ref_k);
        // ref_data holds one variable after another: variable v fills the ref_n values from v *
        // ref_n on.
        for (int v = 0; v < ref_k; ++v)
            cols[static_cast<std::size_t>(v)].assign(ref_data.begin() + v * ref_n, ref_data.begin() + (v + 1) * ref_n);
        make_data(kNames, cols);
    }

    // A stored matrix of the estimation results, row by row.
    static std::vector<double> stored(const char* name, int* rows = nullptr, int* cols = nullptr)
    {
        // The guard lives until the function returns, so the open and the copy both run under it.
        mat_nsguard g(MAT_NS_EST);
        mat_desc d;
        // A matrix that can't be opened gives an empty vector and leaves *rows and *cols as they
        // were. Callers therefore start their counts at 0 and assert on them, or on the size,
        // before indexing.
        if (!mat_open(name, &d))
            return {};
        std::vector<double> v(static_cast<std::size_t>(d.rows) * d.cols);
        mat_copyout(&d, v.data());
        if (rows)
            *rows = d.rows;
        if (cols)
            *cols = d.cols;
        return v;
    }

    // Column c of a rows x cols matrix.
    static std::vector<double> column(const std::vector<double>& m, int cols, int c)
    {
        std::vector<double> out;
        // In row-by-row storage the next entry of a column lies cols further on: for cols = 2 and
        // c = 1 the indices are 1, 3, 5 and so on.
        for (std::size_t i = static_cast<std::size_t>(c); i < m.size(); i += static_cast<std::size_t>(cols))
            out.push_back(m[i]);
        return out;
    }

    // The first ncols columns of got (rows x gcols) against want (rows x
    // wcols), each column up to its sign when any_sign is set.
    static void expect_columns(const std::vector<double>& got, int gcols, const std::vector<double>& want, int wcols,
                               int ncols, double tol, bool any_sign = false)
    {
        for (int c = 0; c < ncols; ++c) {
            const std::vector<double> g = column(got, gcols, c), w = column(want, wcols, c);
            // Equal lengths keep w[0] and w[i] in range below. A failure here leaves only this
            // helper; the calling test carries on.
            ASSERT_EQ(g.size(), w.size());
            // Without any_sign the sign stays 1, so a column pointing the opposite way fails. With
            // it, the first row decides: entries of opposite sign flip the whole computed column.
            double sign = 1;
            if (any_sign && !g.empty() && g[0] * w[0] < 0)
                sign = -1;
            for (std::size_t i = 0; i < g.size(); ++i)
                EXPECT_NEAR(sign * g[i], w[i], tol) << "column " << c << " row " << i;
        }
    }

    // got (rows x m) equals want up to the order and signs of the columns.
    static void expect_same_columns(const std::vector<double>& got, const std::vector<double>& want, int m, double tol)
    {
        // Marks the reference columns already matched, so that two equal computed columns can't
        // both claim the same one.
        std::vector<bool> used(static_cast<std::size_t>(m), false);
        double best = 1e300;
        for (int c = 0; c < m; ++c) {
            const std::vector<double> g = column(got, m, c);
            bool found = false;
            for (int w = 0; w < m && !found; ++w) {
                if (used[static_cast<std::size_t>(w)])
                    continue;
                const std::vector<double> x = column(want, m, w);
                // Both orientations are tried, and each is judged by its largest absolute
                // difference over the rows. The first one within tol is accepted; the break leaves
                // the sign loop and found ends the search over w.
                for (double sign : {1.0, -1.0}) {
                    double worst = 0;
                    for (std::size_t i = 0; i < g.size(); ++i)
                        worst = std::max(worst, std::fabs(sign * g[i] - x[i]));
                    best = std::min(best, worst);
                    if (worst < tol) {
                        used[static_cast<std::size_t>(w)] = found = true;
                        break;
                    }
                }
            }
            EXPECT_TRUE(found) << "column " << c << " matches no reference column (closest " << best << ")";
        }
    }
};

TEST_F(FactorTest, CorrelationsAndCovariancesOfEveryPair)
{
    // Taking b above a visits each unordered pair once, 21 pairs for seven variables. Entry a *
    // ref_k + b then lies above the diagonal of the reference matrix.
    for (int a = 0; a < ref_k; ++a)
        for (int b = a + 1; b < ref_k; ++b) {
            const std::string pair = kNames[static_cast<std::size_t>(a)] + " " + kNames[static_cast<std::size_t>(b)];
            ASSERT_EQ(run(cmd_correlate, pair), 0);
            EXPECT_NEAR(r("rho"), ref_cor[static_cast<std::size_t>(a * ref_k + b)], 1e-13) << pair;
            EXPECT_EQ(r("N"), ref_n);
            ASSERT_EQ(run(cmd_correlate, pair + ", covariance"), 0);
            // Covariances carry the units of the data, so their tolerance is scaled by the first
            // variable's variance; the unit-free correlation gets a plain 1e-13.
            const double scale = ref_cov[static_cast<std::size_t>(a * ref_k + a)];
            EXPECT_NEAR(r("cov_12"), ref_cov[static_cast<std::size_t>(a * ref_k + b)], 1e-13 * scale) << pair;
            EXPECT_NEAR(r("Var_1"), ref_cov[static_cast<std::size_t>(a * ref_k + a)], 1e-13 * scale);
            EXPECT_NEAR(r("Var_2"), ref_cov[static_cast<std::size_t>(b * ref_k + b)], 1e-13 * scale);
            // The run before this one set rho, so a missing value here also shows that no old
            // result lingers under the covariance option.
            EXPECT_EQ(r("rho"), DS_MISSING);
        }
}

TEST_F(FactorTest, FrequencyWeightsActAsReplication)
{
    ASSERT_EQ(var_add("w", DS_DOUBLE), 0);
    // The variable just added is the last one, so the variable count is its index. Observations
    // are numbered from 1, hence i + 1 below.
    const int w = ds_nvar();
    for (int i = 0; i < ref_n; ++i)
        ds_putnum(w, i + 1, ref_fw[static_cast<std::size_t>(i)]);
    ds_obsarea.nvar_committed = ds_nvar();
    ASSERT_EQ(run(cmd_correlate, "rating advance [fw=w], covariance"), 0);
    // ref_cov_fw is a 7 x 7 matrix by rows: 6 is row 0, column 6 (rating with advance), 0 is the
    // variance of rating, and 48 = 6 * 7 + 6 that of advance.
    EXPECT_NEAR(r("cov_12"), ref_cov_fw[6], 1e-12);
    EXPECT_NEAR(r("Var_1"), ref_cov_fw[0], 1e-12);
    EXPECT_NEAR(r("Var_2"), ref_cov_fw[48], 1e-12);
    double sum = 0;
    for (double x : ref_fw)
        sum += x;
    // Each observation counts as often as its weight says, so N is the sum of the weights and not
    // ref_n.
    EXPECT_EQ(r("N"), sum);
}

TEST_F(FactorTest, OneVariableLeavesTheSecondRowMissing)
{
    ASSERT_EQ(run(cmd_correlate, "rating"), 0);
    EXPECT_EQ(r("rho"), DS_MISSING);
    ASSERT_EQ(run(cmd_correlate, "rating, covariance"), 0);
    EXPECT_EQ(r("cov_12"), DS_MISSING);
    EXPECT_EQ(r("Var_2"), DS_MISSING);
    EXPECT_NEAR(r("Var_1"), ref_cov[0], 1e-10);
}

// pc and pcf decompose the correlation matrix, pf the one whose diagonal
// holds the squared multiple correlations.
TEST_F(FactorTest, EigenvaluesAndLoadingsOfTheNonIterativeMethods)
{
    struct row {
        const char* options;
        const std::vector<double>& values;
        const std::vector<double>& vectors;
        bool scaled;  // loadings are the vectors times sqrt(lambda)
        int factors;
    };
    // pc and pcf share one decomposition and differ in the scaling of the loadings and in the
    // number of factors kept.
    const row rows[] = {
        {", pc", ref_pc_values, ref_pc_vectors, false, 7},
        {", pcf", ref_pc_values, ref_pc_vectors, true, 2},
        {"", ref_pf_values, ref_pf_vectors, true, 4},
    };
    for (const row& t : rows) {
        SCOPED_TRACE(t.options);
        ASSERT_EQ(run(cmd_factor, "rating-advance" + std::string(t.options)), 0);
        EXPECT_EQ(r("k_f"), t.factors);
        EXPECT_EQ(r("N"), ref_n);
        const std::vector<double> ev = stored("Ev");
        // Ev lists the whole spectrum, not just the kept factors: pcf keeps two but is compared
        // with the same full list as pc.
        ASSERT_EQ(ev.size(), t.values.size());
        for (std::size_t i = 0; i < ev.size(); ++i)
            EXPECT_NEAR(ev[i], t.values[i], 1e-10);
        int rows_ = 0, cols = 0;
        std::vector<double> ld = stored("Ld", &rows_, &cols);
        ASSERT_EQ(cols, t.factors);
        // Dividing column c by sqrt(lambda_c) turns the loadings back into eigenvectors. Only kept
        // columns are scaled, so the negative eigenvalues a reduced correlation matrix can have
        // further down stay out of the root.
        if (t.scaled)
            for (int c = 0; c < cols; ++c)
                for (int i = 0; i < rows_; ++i)
                    ld[static_cast<std::size_t>(i * cols + c)] /= std::sqrt(t.values[static_cast<std::size_t>(c)]);
        // An eigenvector is defined only up to its sign, yet signs are compared here. That relies
        // on the convention checked next, which orients each column so that its sum is not
        // negative.
        expect_columns(ld, cols, t.vectors, ref_k, cols, 1e-10);
        for (int c = 0; c < cols; ++c) {
            double s = 0;
            for (double x : column(ld, cols, c))
                s += x;
            EXPECT_GE(s, 0) << "column sums are non-negative";
        }
    }
}

TEST_F(FactorTest, IteratedPrincipalFactorsConverge)
{
    // Iterated principal factoring can converge slowly, so the iteration limit is set high enough
    // to reach the 1e-8 agreement asked for below.
    ASSERT_EQ(run(cmd_factor, "rating-advance, ipf factors(2) citerate(3000)"), 0);
    int cols = 0;
    const std::vector<double> ld = stored("Ld", nullptr, &cols);
    ASSERT_EQ(cols, 2);
    expect_columns(ld, 2, ref_ipf_loadings, 2, 2, 1e-8);
    const std::vector<double> psi = stored("Psi");
    for (int i = 0; i < ref_k; ++i)
        EXPECT_NEAR(psi[static_cast<std::size_t>(i)], ref_ipf_psi[static_cast<std::size_t>(i)], 1e-8);
}

TEST_F(FactorTest, MaximumLikelihoodUniquenesses)
{
    ASSERT_EQ(run(cmd_factor, "rating-advance, ml factors(2) tolerance(1e-10) nolog"), 0);
    const std::vector<double> psi = stored("Psi");
    ASSERT_EQ(psi.size(), static_cast<std::size_t>(ref_k));
    for (int i = 0; i < ref_k; ++i)
        EXPECT_NEAR(psi[static_cast<std::size_t>(i)], ref_ml_psi[static_cast<std::size_t>(i)], 1e-6);
    // The two tests: chi2_0 = 2 (max - (N/2) ln det Co), chi2_1 from the
    // maximum with N (not N - 1).
    const double F = ref_ml_F[0], N = ref_n, k = ref_k, m = 2;
    EXPECT_NEAR(r("chi2_0"), 2 * (-F - N / 2 * ref_logdet[0]), 1e-5);
    // With k = 7 and m = 2 the multiplier is N - 19/6 - 4/3 = N - 4.5. k and m are doubles, so
    // 19/6 is not cut to 3.
    EXPECT_NEAR(r("chi2_1"), 2 * (N - (2 * k + 5) / 6 - 2 * m / 3) * F / N, 1e-5);
    EXPECT_EQ(r("df_0"), 14);
    // ((k - m)^2 - (k + m)) / 2 = (25 - 9) / 2 = 8.
    EXPECT_EQ(r("df_1"), 8);
}

TEST_F(FactorTest, TwoVariablesAreTooFewForMaximumLikelihood)
{
    // Two variables are still refused for ml, while pcf is tried with a single one; both give
    // return code 102.
    EXPECT_EQ(run(cmd_factor, "rating complaints, ml"), 102);
    EXPECT_EQ(run(cmd_factor, "rating, pcf"), 102);
}

TEST_F(FactorTest, VarimaxAndPromax)
{
    struct row {
        const char* factor;
        const char* rotate;
        const std::vector<double>& want;
        int m;
    };
    // pcf alone keeps two factors; mineigen(0.8) lowers the eigenvalue limit so that a third is
    // kept. The tiny ltolerance makes the rotation iterate far enough for the 1e-8 comparison.
    const row rows[] = {
        {"rating-advance, pcf", "ltolerance(1e-20)", ref_varimax2, 2},
        {"rating-advance, pcf mineigen(0.8)", "ltolerance(1e-20)", ref_varimax3, 3},
        {"rating-advance, pcf", "horst ltolerance(1e-20)", ref_varimax2_horst, 2},
        {"rating-advance, pcf mineigen(0.8)", "horst ltolerance(1e-20)", ref_varimax3_horst, 3},
        {"rating-advance, pcf mineigen(0.8)", "promax ltolerance(1e-20)", ref_promax3, 3},
    };
    for (const row& t : rows) {
        SCOPED_TRACE(std::string(t.factor) + " / " + t.rotate);
        ASSERT_EQ(run(cmd_factor, t.factor), 0);
        const std::vector<double> ld = stored("Ld");
        ASSERT_EQ(run(cmd_rotate, std::string(", ") + t.rotate), 0);
        int cols = 0;
        const std::vector<double> L = stored("L", nullptr, &cols);
        ASSERT_EQ(cols, t.m);
        // The order and signs of rotated columns are arbitrary, so the match allows for both.
        expect_same_columns(L, t.want, t.m, 1e-8);
        // Rotating again starts from the same unrotated loadings.
        EXPECT_EQ(stored("Ld"), ld);
        ASSERT_EQ(run(cmd_rotate, std::string(", ") + t.rotate), 0);
        // Exact equality is intended: the same input through the same steps has to give identical
        // doubles.
        EXPECT_EQ(stored("L"), L);
    }
}

// A variable with no loadings at all has no direction to normalise: under
// horst its row stays zero (not 0/0) and every other loading stays finite.
TEST_F(FactorTest, HorstLeavesAZeroRowAlone)
{
    ASSERT_EQ(run(cmd_factor, "rating-advance, pcf"), 0);
    ASSERT_EQ(run(cmd_rotate, ", horst ltolerance(1e-20)"), 0);
    // The same results with an eighth variable whose loadings are zero.
    int rows = 0, cols = 0;
    std::vector<double> ld = stored("Ld", &rows, &cols);
    // Rows are stored one after another, so cols zeros at the end form a new last row: 7 x 2 = 14
    // values become 16.
    ld.insert(ld.end(), static_cast<std::size_t>(cols), 0.0);
    mv_mat Ld(rows + 1, cols);
    Ld.a = ld;
    ASSERT_EQ(mv_store("Ld", Ld), 0);
    std::vector<double> psi = stored("Psi");
    // With no loadings the variable shares no variance with the factors, so its uniqueness is 1.
    psi.push_back(1);
    ASSERT_EQ(mv_storerow("Psi", psi), 0);
    // Names sit in fixed slots of 33 bytes, zero-filled here; name i starts at 33 * i.
    std::vector<char> nam(static_cast<std::size_t>(rows + 1) * 33, '\0');
    for (int i = 0; i <= rows; ++i)
        lex_copyn(nam.data() + 33 * i, i < rows ? kNames[static_cast<std::size_t>(i)].c_str() : "noise", 33);
    // The name list grows along with Ld and Psi, so that all three describe eight variables.
    ASSERT_NE(nobj_put("Nam", NOBJ_EST, rows + 1, nam.data(), nam.size()), nullptr);
    ASSERT_EQ(run(cmd_rotate, ", horst ltolerance(1e-20)"), 0);
    const std::vector<double> L = stored("L");
    ASSERT_EQ(L.size(), static_cast<std::size_t>((rows + 1) * cols));
    // An orthogonal rotation keeps each row's sum of squares, which is at most 1 for these
    // loadings, so no single entry can exceed 1 in size.
    for (double x : L)
        EXPECT_TRUE(std::isfinite(x) && std::fabs(x) <= 1);
    // Index rows * cols is where the added row starts, 14 for seven variables and two factors. The
    // comparison is exact because rotating zeros gives zeros.
    for (int c = 0; c < cols; ++c)
        EXPECT_EQ(L[static_cast<std::size_t>(rows * cols + c)], 0);
}

TEST_F(FactorTest, ScoringCoefficients)
{
    // After pc the coefficients are the eigenvectors.
    ASSERT_EQ(run(cmd_factor, "rating-advance, pc"), 0);
    ASSERT_EQ(run(cmd_score, ""), 0);
    int cols = 0;
    const std::vector<double> B = stored("B", nullptr, &cols);
    ASSERT_EQ(cols, 7);
    expect_columns(B, 7, ref_pc_vectors, 7, 7, 1e-10);
    // Bartlett scoring is refused after pc with return code 198.
    EXPECT_EQ(run(cmd_score, ", bartlett"), 198);
    // Regression scoring: Co^-1 L.
    ASSERT_EQ(run(cmd_factor, "rating-advance, pcf"), 0);
    ASSERT_EQ(run(cmd_score, ""), 0);
    const std::vector<double> B2 = stored("B", nullptr, &cols);
    ASSERT_EQ(cols, 2);
    expect_columns(B2, 2, ref_score_pcf2, 2, 2, 1e-10);
    // A second score reuses the inverse.
    ASSERT_EQ(run(cmd_score, ""), 0);
    // Compared exactly, so the reused inverse must give the very same coefficients, not merely
    // close ones.
    EXPECT_EQ(stored("B"), B2);
    // rotate without a rotation is refused.
    EXPECT_EQ(run(cmd_score, ", rotate"), 198);
}

TEST_F(FactorTest, ScoresOfTheObservations)
{
    ASSERT_EQ(run(cmd_factor, "rating-advance, pcf"), 0);
    // score keeps its new variables: no clean-up of the command's scratch.
    reset_switches();
    begin("s1 s2 s3");
    ASSERT_EQ(cmd_score(0), 0);
    // Cuts the variable list back to the committed ones. s1 must still be found afterwards, which
    // shows that score committed it.
    ds_obsarea.nvar = ds_obsarea.nvar_committed;
    // Only two factors were kept, so the third name given gets no variable; var_find returns 0 for
    // a name it doesn't find.
    EXPECT_EQ(var_find("s3"), 0);
    const int s1 = var_find("s1");
    ASSERT_GT(s1, 0);
    // Standardised data times the coefficients.
    std::vector<double> mean(ref_k, 0), sd(ref_k, 0);
    for (int v = 0; v < ref_k; ++v) {
        mean[static_cast<std::size_t>(v)] = 0;
        for (int i = 0; i < ref_n; ++i)
            mean[static_cast<std::size_t>(v)] += ref_data[static_cast<std::size_t>(v * ref_n + i)] / ref_n;
        sd[static_cast<std::size_t>(v)] = std::sqrt(ref_cov[static_cast<std::size_t>(v * ref_k + v)]);
    }
    for (int i = 0; i < ref_n; ++i) {
        double s = 0;
        // The coefficients are stored by rows with two columns, so v * 2 picks the first factor's
        // coefficient for variable v, while ref_data is addressed variable by variable.
        for (int v = 0; v < ref_k; ++v)
            s += ref_score_pcf2[static_cast<std::size_t>(v * 2)] *
                 (ref_data[static_cast<std::size_t>(v * ref_n + i)] - mean[static_cast<std::size_t>(v)]) /
                 sd[static_cast<std::size_t>(v)];
        EXPECT_NEAR(ds_getnum(s1, i + 1), s, 1e-5);  // float storage
    }
}

}  // namespace
