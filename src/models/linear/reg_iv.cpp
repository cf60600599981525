// Two-stage least squares: regress with one parenthesised group of
// instruments.  The varlist is rearranged (y, endogenous regressors,
// exogenous regressors, excluded instruments), one moment matrix of all the
// variables is accumulated, (Z'WZ)^-1 comes from the sweep, A = X'WZ (Z'WZ)^-1
// projects the regressors on the instruments, and the fit is posted through
// the same record, objects and e() results as least squares.
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "linear_private.h"
#include "zanto/platform/break.h"
#include "zanto/matrix/matrix.h"
#include "zanto/estimation/moments.h"
#include "zanto/core/nobj.h"
#include "zanto/core/rc.h"
#include "zanto/lang/parse.h"

namespace {

// Rows of W are settings.matsize apart however many are in use, so a block keeps its addresses
// when the model grows. W[0] is thus the weight total and W[i] the sum of variable i.
double& at(double* W, int i, int j) { return W[static_cast<std::size_t>(i) * settings.matsize + j]; }

// Drops an object of the estimation results.
void drop_est(const char* name)
{
    // A name that is not present is passed over, so callers can drop objects that an earlier step
    // may not have made.
    if (void* p = nobj_lookup(name, NOBJ_EST))
        nobj_free(p);
}

bool same_element(int a, int b)
{
    // Two varlist elements match when the base variable agrees and either neither has a
    // time-series operator or both have equal ones. L.x and x therefore count as different
    // regressors.
    if (reg_basevar(a) != reg_basevar(b))
        return false;
    const prs_tsop* x = prs_vl_tsop(a);
    const prs_tsop* y = prs_vl_tsop(b);
    if (!x || !y)
        return !x && !y;
    return *x == *y;
}

// Rearranges the parsed varlist: y, the endogenous regressors, the
// exogenous ones (also in the group), the excluded instruments.
void ivorder(int b0, int* e)
{
    // b0 is the position of the first element of the group. With y x1 x2 (x2 z1 z2), b0 is 3 and n
    // is 6; x2 matches position 3, the order becomes 0, 1, 2, 4, 5, and *e is 2, the position of
    // the first exogenous regressor. W indices are one higher, so the regressors take 2..b0 = 2..3
    // and the instruments e+1..m = 3..5, two ranges that overlap in x2.
    const int n = prs_cmd.vl_count;
    std::vector<int> order;
    std::vector<bool> exog(static_cast<std::size_t>(b0), false), repeat(static_cast<std::size_t>(n), false);
    for (int i = 1; i < b0; ++i)
        for (int g = b0; g < n; ++g)
            if (same_element(i, g)) {
                // The regressor keeps its own place and the copy inside the group is dropped
                // later, so an exogenous regressor enters the moment matrix once and serves both
                // as regressor and as instrument.
                exog[static_cast<std::size_t>(i)] = true;
                repeat[static_cast<std::size_t>(g)] = true;
            }
    order.push_back(0);
    for (int i = 1; i < b0; ++i)
        if (!exog[static_cast<std::size_t>(i)])
            order.push_back(i);
    *e = static_cast<int>(order.size());
    for (int i = 1; i < b0; ++i)
        if (exog[static_cast<std::size_t>(i)])
            order.push_back(i);
    for (int g = b0; g < n; ++g)
        if (!repeat[static_cast<std::size_t>(g)])
            order.push_back(g);
    // The entries are copied out before any slot is written, because the new order can read a
    // position that an earlier write would already have replaced.
    std::vector<int> vars;
    std::vector<prs_tspair> pairs;
    for (int j : order) {
        vars.push_back(prs_vl_var(j));
        pairs.push_back(prs_vl_pair(j));
    }
    for (std::size_t j = 0; j < order.size(); ++j) {
        ds_vartab.vl_vr[j] = vars[j];
        prs_vl_setpair(static_cast<int>(j), pairs[j]);
    }
    prs_cmd.vl_count = static_cast<int>(order.size());
}

// A symmetric block i0..i1 of W with the constant appended (row 0's sums, N).
bool storesymc(const char* name, double* W, int i0, int i1, bool cons, double* buf)
{
    // Without a constant the block is stored straight from W. Otherwise it is built in buf one row
    // and column larger, since the constant's cross product with a variable is that variable's sum
    // and its own square is the weight total.
    if (!cons)
        return mat_storesym(name, W, i0, i1) != nullptr;
    const int n = i1 - i0 + 1;
    const int ms = settings.matsize;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j)
            buf[static_cast<std::size_t>(i) * ms + j] = at(W, i0 + i, i0 + j);
        buf[static_cast<std::size_t>(i) * ms + n] = buf[static_cast<std::size_t>(n) * ms + i] = at(W, 0, i0 + i);
    }
    buf[static_cast<std::size_t>(n) * ms + n] = at(W, 0, 0);
    return mat_storesym(name, buf, 0, n) != nullptr;
}

// Row r over columns c0..c1, with column 0's element appended.
bool storerowc(const char* name, double* W, int r, int c0, int c1, bool cons)
{
    std::vector<double> v;
    for (int j = c0; j <= c1; ++j)
        v.push_back(at(W, r, j));
    // Column 0 of row r holds the sum of variable r, which is its cross product with the constant.
    if (cons)
        v.push_back(at(W, r, 0));
    return mat_storerow(name, v.data(), 0, static_cast<int>(v.size()) - 1) != nullptr;
}

// Rows r0..r1, columns c0..c1, with a last column from column 0, a last row
// from row 0 and N in the corner.
bool storeblockc(const char* name, double* W, int r0, int r1, int c0, int c1, bool cons, double* buf)
{
    const int ms = settings.matsize;
    const int nr = r1 - r0 + 1, nc = c1 - c0 + 1;
    for (int i = 0; i < nr; ++i) {
        for (int j = 0; j < nc; ++j)
            buf[static_cast<std::size_t>(i) * ms + j] = at(W, r0 + i, c0 + j);
        if (cons)
            buf[static_cast<std::size_t>(i) * ms + nc] = at(W, r0 + i, 0);
    }
    // The constant is both the last regressor and the last instrument, so the block gains a row as
    // well as a column, and N in the corner is their common product.
    if (cons) {
        for (int j = 0; j < nc; ++j)
            buf[static_cast<std::size_t>(nr) * ms + j] = at(W, 0, c0 + j);
        buf[static_cast<std::size_t>(nr) * ms + nc] = at(W, 0, 0);
    }
    return mat_storefull(name, buf, nr + (cons ? 1 : 0), nc + (cons ? 1 : 0)) != nullptr;
}

// The fit: rank-ready X'P_Z X inverse in "VCE", X'P_Z y in "xTy".
int iv_fit(const reg_opts& o, rob_req& rob, double* W, double* buf, reg_model& rec, int* kout, int* e_out)
{
    const int b0 = prs_cmd.vl_bounds[0];
    // The group must be the sole one, must hold at least one instrument, and must come after y and
    // at least one regressor.
    if (prs_cmd.vl_ngroups != 1 || b0 < 2 || b0 >= prs_cmd.vl_count)
        return err_msg(RC_SYNTAX);
    // Order condition, tested while repeats are still in the group so that exogenous regressors
    // count on both sides. With y x1 x2 (x2 z1) there are 2 instruments for 2 regressors and it
    // passes; with (x2) alone, 1 < 2 gives 481.
    if (o.checkorder && prs_cmd.vl_count - b0 < b0 - 1)
        return err_msg(481);
    int e = 0;
    ivorder(b0, &e);
    // Read again because ivorder has shortened the list by the repeats. Indices 0..m+1 are needed,
    // the last for the constant, hence the limit of matsize - 2.
    int m = prs_cmd.vl_count;
    if (m > settings.matsize - 2)
        return err_msg(908);
    const bool cons = o.cons != 0;
    const bool centred = cons && !o.hascons;
    // k counts the regressors and L the instruments, both including the constant. In the example y
    // x1 x2 (x2 z1 z2) with a constant, k is 3 and L is 5 - 2 + 1 = 4.
    const int k = b0 - 1 + (cons ? 1 : 0);
    const int L = m - e + (cons ? 1 : 0);
    *kout = k;
    *e_out = e;
    reg_zeroblock(W, m + 1);
    const unsigned char dev = centred ? 1 : 0;
    if (int rc = corr_accum(true, W, o.means != 0, o.means != 0, o.format != 0, &dev, rob.clust_var)) {
        est_clear();
        return rc;
    }
    // Earlier results are discarded after the accumulation has succeeded and before the first new
    // object is stored, so old and new objects do not mix.
    res_e_clear();
    const double N = at(W, 0, 0);
    reg_initrecord(o, W, centred, rec);
    if (reg_storenames(k, cons) || reg_storerecord(rec, k))
        return res_e_fail(true);
    {
        std::vector<double> mns;
        // "mns" holds sums, not means; readers divide by N. Entry j belongs to W index j + 2, and
        // the row has to be saved here because the centred case clears row 0 next.
        for (int j = 2; j <= m; ++j)
            mns.push_back(at(W, 0, j));
        if (cons)
            mns.push_back(N);
        if (!mns.empty() && !mat_storerow("mns", mns.data(), 0, static_cast<int>(mns.size()) - 1))
            return res_e_fail(true);
    }
    // Variables in deviations from their means have zero cross products with the constant.
    // Clearing the sums, but not N at (0,0), makes the store helpers append exactly that.
    // reg_initrecord must already have read the sum of y.
    if (centred)
        for (int j = 1; j <= m + 1; ++j)
            at(W, 0, j) = at(W, j, 0) = 0;
    if (!storesymc("xrx", W, 2, b0, cons, buf) || !storerowc("xry", W, 1, 2, b0, cons) ||
        !storeblockc("x'z", W, 2, b0, e + 1, m, cons, buf) || !storerowc("z'y", W, 1, e + 1, m, cons))
        return res_e_fail(true);
    // Has to come before the sweep, which overwrites the instruments' diagonal. Entry b0 + 1 is
    // the constant's slot and is forced to zero, whatever variable W holds at that index.
    reg_s2(W, b0 + 1, centred, true);
    const int mz = m;  // the instruments' last index before the constant
    // The constant becomes the last instrument, so e+1..m is one contiguous block that can be
    // inverted in place.
    if (cons) {
        const int c = m + 1;
        for (int j = 0; j <= m; ++j)
            at(W, c, j) = at(W, j, c) = at(W, 0, j);
        at(W, c, c) = N;
        m = c;
    }
    if (int rc = mat_sweepinv(W, e + 1, m, -1))
        return rc;
    // Despite its name, "z'z" holds the inverse from here on, and further down it is overwritten
    // with the projection matrix A.
    if (!mat_storesym("z'z", W, e + 1, m))
        return res_e_fail(true);
    // A = X'Z (Z'Z)^-1, k x L.
    mat_desc xz, zz, zy;
    if (!mat_open("x'z", &xz) || !mat_open("z'z", &zz) || !mat_open("z'y", &zy))
        return res_e_fail(true);
    const int ms = settings.matsize;
    std::vector<double> A(static_cast<std::size_t>(k) * L), XZ(static_cast<std::size_t>(k) * L),
        ZY(static_cast<std::size_t>(L)), xty(static_cast<std::size_t>(k));
    mat_copyout(&xz, XZ.data());
    mat_copyout(&zy, ZY.data());
    // Row i of A holds the first-stage coefficients of regressor i on the L instruments, row i of
    // X'Z times the inverse.
    for (int i = 0; i < k; ++i)
        for (int l = 0; l < L; ++l) {
            double s = 0;
            for (int t = 0; t < L; ++t)
                s += XZ[static_cast<std::size_t>(i) * L + t] * mat_get(&zz, t, l);
            A[static_cast<std::size_t>(i) * L + l] = s;
        }
    if (!mat_store("z'z", MAT_FULL, A.data(), L, 0, k - 1, 0, L - 1))
        return res_e_fail(true);
    // W is reused from index 0 for the second stage. What was in it has already been saved in
    // named matrices or in the record.
    reg_zeroblock(W, k);
    for (int i = 0; i < k; ++i) {
        double s = 0;
        for (int l = 0; l < L; ++l)
            s += A[static_cast<std::size_t>(i) * L + l] * ZY[static_cast<std::size_t>(l)];
        xty[static_cast<std::size_t>(i)] = s;
        // X'Z A' equals X'Z (Z'Z)^-1 Z'X, which is symmetric, so the lower triangle is computed
        // and mirrored.
        for (int j = 0; j <= i; ++j) {
            double t = 0;
            for (int l = 0; l < L; ++l)
                t += XZ[static_cast<std::size_t>(j) * L + l] * A[static_cast<std::size_t>(i) * L + l];
            W[static_cast<std::size_t>(i) * ms + j] = W[static_cast<std::size_t>(j) * ms + i] = t;
        }
    }
    const bool robust = rob.robust != 0;
    // The robust variance still needs the projection, so "z'z" survives and its name goes into
    // rob. In varlist positions the instruments run from e up to, but not including, mz: 2, 3 and
    // 4 in the example with e = 2 and mz = 5.
    if (robust) {
        rob.tfirst = e;
        rob.tend = mz;
        lex_copyn(rob.tmatrix, "z'z", sizeof rob.tmatrix);
    } else {
        drop_est("z'z");
    }
    drop_est("x'z");
    drop_est("z'y");
    if (!mat_storerow("xTy", xty.data(), 0, k - 1))
        return res_e_fail(true);
    if (int rc = mat_sweepinv(W, 0, k - 1, o.hascons ? k - 1 : -1))
        return rc;
    if (!mat_storesym("VCE", W, 0, k - 1))
        return res_e_fail(true);
    if (robust && centred) {
        // The first-stage intercepts in uncentred terms.
        mat_desc mn;
        if (!mat_open("mns", &mn) || !mat_open("z'z", &zz))
            return err_msg(9772);
        std::vector<double> mv(static_cast<std::size_t>(mn.cols));
        mat_copyout(&mn, mv.data());
        // In deviation form the last column of A is zero for the regressors, so the intercept is
        // the regressor's mean less its slopes times the instrument means. A mean of 5, a slope of
        // 1.5 and an instrument mean of 2 give 2. Instrument l has W index e + 1 + l and so sits
        // at entry e - 1 + l of "mns". The constant's own row is already 0, ..., 0, 1 and is left
        // alone.
        for (int i = 0; i < k - 1; ++i) {
            double s = mv[static_cast<std::size_t>(i)] / N;
            for (int l = 0; l < L - 1; ++l)
                s -= A[static_cast<std::size_t>(i) * L + l] * mv[static_cast<std::size_t>(e - 1 + l)] / N;
            A[static_cast<std::size_t>(i) * L + L - 1] = s;
        }
        if (!mat_store("z'z", MAT_FULL, A.data(), L, 0, k - 1, 0, L - 1))
            return res_e_fail(true);
    }
    return break_rc;
}

}  // namespace

int reg_iv(reg_opts& o, rob_req& rob)
{
    mat_nsguard g(MAT_NS_EST);
    const int ms = settings.matsize;
    mat_work Wk, Bk;
    if (int rc = Wk.alloc())
        return rc;
    if (int rc = Bk.alloc())
        return rc;
    double* W = Wk.get();
    std::vector<double> q;
    try {
        q.assign(static_cast<std::size_t>(ms), 0.0);
    } catch (const std::bad_alloc&) {
        return err_msg(RC_NOMEM_OS);
    }
    reg_model rec{};
    int k = 0, e = 0;
    if (int rc = iv_fit(o, rob, W, Bk.get(), rec, &k, &e)) {
        // Syntax errors, 481 and 908 arise before the accumulation, so the previous results stay
        // in place. A failed accumulation has already cleared them inside iv_fit, which covers the
        // two observation codes.
        if (rc != RC_SYNTAX && rc != 481 && rc != 908 && rc != RC_NOOBS && rc != RC_INSUFFOBS)
            est_clear();
        return rc;
    }
    reg_failguard fg;
    const bool cons = rec.cons != 0;
    const bool centred = rec.centred != 0;
    mat_load("VCE", W);
    mat_getvec("xTy", q.data());
    std::vector<double> b(static_cast<std::size_t>(k), 0.0);
    int rank = k;
    // The coefficients are the inverse times X'P_Z y. A zero diagonal marks a regressor dropped by
    // the sweep, which lowers the rank.
    for (int i = 0; i < k; ++i) {
        if (W[static_cast<std::size_t>(i) * ms + i] == 0)
            --rank;
        reg_ksum s;
        for (int j = 0; j < k; ++j)
            s.add(W[static_cast<std::size_t>(i) * ms + j] * q[j]);
        b[i] = s.value();
    }
    rec.rank = rank;
    const int Nint = static_cast<int>(std::fmin(std::fmax(rec.N, -2147483647.0), 2147483647.0));
    // An explicit dof wins, then mse1, then N - rank. With N = 100 and rank 4 including the
    // constant, df_r is 96, df_m 3 and N1 99.
    rec.df_r = o.dof >= 0 ? o.dof : o.mse1 ? Nint : Nint - rank;
    const int c1 = (cons || o.tsscons) ? 1 : 0;
    rec.N1 = Nint - c1;
    rec.df_m = rank - c1;
    const double N = rec.N;
    // The centred fit gives slopes only. The intercept is the mean of y less the regressor means
    // times the slopes, and its row of the inverse is -V times the means. cc sums the means times
    // that row and is minus a quadratic form, so 1/N - cc adds it.
    if (centred) {
        mat_getvec("mns", q.data());
        reg_ksum s;
        s.add(rec.sum_y / N);
        for (int i = 0; i < k - 1; ++i)
            s.add(-(q[i] / N) * b[i]);
        b[k - 1] = s.value();
        reg_ksum cc;
        for (int i = 0; i < k - 1; ++i) {
            reg_ksum v;
            for (int j = 0; j < k - 1; ++j)
                if (W[static_cast<std::size_t>(j) * ms + j] != 0)
                    v.add(-(q[j] / N) * W[static_cast<std::size_t>(i) * ms + j]);
            W[static_cast<std::size_t>(i) * ms + k - 1] = W[static_cast<std::size_t>(k - 1) * ms + i] = v.value();
            cc.add((q[i] / N) * v.value());
        }
        W[static_cast<std::size_t>(k - 1) * ms + k - 1] = 1 / N - cc.value();
        if (!mat_storesym("VCE", W, 0, k - 1))
            return res_e_fail(true);
    }
    double rss = 0;
    // Residuals use the actual regressors, not their first-stage projections. rss can therefore
    // exceed tss, which leaves mss negative and r2 missing.
    if (int rc = reg_rss(&rss, b.data(), k, cons))
        return rc;
    rec.rss = rss < 0 ? 0 : rss;
    rec.tss = rec.yy;
    if (c1 && !centred)
        rec.tss -= rec.sum_y * rec.sum_y / N;
    rec.mss = rec.tss - rec.rss;
    rec.s2 = o.mse1 ? 1 : rec.df_r >= 1 ? rec.rss / rec.df_r : 0;
    rec.r2 = rec.tss > 0 ? 1 - rec.rss / rec.tss : DS_MISSING;
    if (!reg_missing(rec.r2) && rec.r2 < 0)
        rec.r2 = DS_MISSING;
    if (!cons || rec.tss <= 0 || rec.df_m < 1) {
        rec.r2 = DS_MISSING;
        rec.F = DS_MISSING;
    } else {
        // F comes from the coefficients themselves, not from mss. A copy of the inverse is
        // inverted back to X'P_Z X, because W is still needed for the variance. Taking the mean of
        // y off the intercept measures the distance from a model with the constant alone, and it
        // is put back afterwards.
        std::vector<double> H(W, W + static_cast<std::size_t>(ms) * ms);
        if (int rc = mat_sweepinv(H.data(), 0, k - 1, -1))
            return rc;
        const double ybar = rec.sum_y / N;
        b[k - 1] -= ybar;
        reg_ksum d, o2;
        for (int i = 0; i < k; ++i) {
            d.add(b[i] * b[i] * H[static_cast<std::size_t>(i) * ms + i]);
            for (int j = 0; j < i; ++j)
                o2.add(b[i] * b[j] * H[static_cast<std::size_t>(i) * ms + j]);
        }
        b[k - 1] += ybar;
        rec.F = rec.s2 > 0 ? (d.value() + 2 * o2.value()) / (rec.s2 * rec.df_m) : DS_MISSING;
    }
    rec.r2_a = DS_MISSING;
    if (!reg_missing(rec.r2) && rec.df_r > 0)
        rec.r2_a = 1 - rec.N1 * (1 - rec.r2) / rec.df_r;
    if (break_rc)
        return break_rc;
    const bool robust = rob.robust != 0;
    if (robust) {
        int df_r = rec.df_r;
        const int rc = reg_robust(rob, b.data(), k, cons, rank, N, W, &df_r, true);
        // Dropped before rc is looked at, so the projection matrix does not outlive this call when
        // the robust step fails.
        drop_est("z'z");
        if (rc)
            return rc;
        rec.df_r = df_r;
    }
    if (int rc = reg_finish(rec, b, k, W, robust, rob, "iv", "regriv_p"))
        return rc;
    // Disarmed after the last step that can fail, so an earlier return leaves the guard to discard
    // the half-posted results.
    fg.armed = false;
    return 0;
}
