// The least-squares core of regress.  The weighted moment matrix of the
// varlist is accumulated once (centred about the means when the model has a
// constant), inverted by the symmetric sweep, which decides the collinear
// regressors that drop out; the coefficients are solved a second time by a
// Cholesky factorisation of the correlation-scaled normal equations and the
// residual sum of squares is recomputed from the data, both for accuracy.
//
// Work array W (matsize stride) after accumulation: index 0 the weight total
// and the sums, 1 the dependent variable, 2..m the regressors, m + 1 the
// constant once appended.  Coefficient i belongs to index i + 2; the constant
// is always the last coefficient.  "VCE" keeps the unscaled generalised
// inverse of X'WX; readers multiply it by s2 of the record "regress".
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>
#include <string>
#include <vector>

#include "linear_private.h"
#include "zanto/platform/break.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/matrix/matrix.h"
#include "zanto/estimation/moments.h"
#include "zanto/core/nfmt.h"
#include "zanto/core/nobj.h"
#include "zanto/core/rc.h"
#include "zanto/expr/specialfn.h"
#include "zanto/lang/parse.h"

namespace {

// Relative tolerance for a Cholesky pivot; cholsolve multiplies it by the pivot's ordinal and its
// scaled diagonal.
constexpr double kCholTol = 1.176836507e-16;
// An r2 above this is treated by reg_ols as an exact fit, so rounding residue is not reported as
// residual variance.
constexpr double kPerfectFit = 0.99999999999999;
constexpr int kRecipeLen = 20;

double& at(double* W, int i, int j) { return W[static_cast<std::size_t>(i) * settings.matsize + j]; }

// The fit: accumulation, the constant, the sweep, the named objects and the
// record.  k receives the number of coefficients.
int ols_fit(const reg_opts& o, const rob_req& rob, double* W, double* scratch, reg_model& rec, int* kout)
{
    const int m = prs_cmd.vl_count;
    // Indices 0..m+1 are used, with the constant in the last one, so m + 2 rows must fit.
    if (m > settings.matsize - 2)
        return err_msg(908);
    const int c = m + 1;
    const bool centred = o.cons && !o.hascons;
    const int k = (m - 1) + (o.cons ? 1 : 0);
    *kout = k;
    reg_zeroblock(W, c);
    const unsigned char dev = centred ? 1 : 0;
    int rc = corr_accum(true, W, o.means != 0, o.means != 0, o.format != 0, &dev, rob.clust_var);
    if (rc) {
        // The sample marker now describes no results: discard them all.
        est_clear();
        return rc;
    }
    res_e_clear();
    const double N = at(W, 0, 0);
    int last;
    if (centred) {
        // The constant is orthogonal to variables in deviation form, so its cross products are
        // zero here. Its diagonal stays zero too until its row of the inverse is filled in below,
        // and "s2" gets a zero for it.
        for (int j = 0; j <= c; ++j)
            at(W, c, j) = at(W, j, c) = 0;
        reg_s2(W, c, true, false);
        // Keeps the matrix before inversion. Further down it changes places with the inverse, so
        // that the Cholesky solution has the original to work on.
        if (!o.bmat) {
            if (!mat_storesym("VCE", W, 2, c))
                return res_e_fail(true);
        }
        if (m >= 2)
            if ((rc = mat_sweepinv(W, 2, m, -1)))
                return rc;
        // The constant's row of the inverse from the means.
        reg_ksum cc;
        // Inverting the slopes' block alone leaves the border to be built: each entry is -V times
        // the regressor means, taken from the sums still in row 0. With one regressor of mean 2
        // and V = 0.5, the entry is -1 and the corner is 1/N + 2, since cc is -2.
        for (int i = 2; i <= m; ++i) {
            reg_ksum v;
            for (int j = 2; j <= m; ++j)
                if (at(W, j, j) != 0)
                    v.add(-(at(W, 0, j) / N) * at(W, i, j));
            at(W, c, i) = at(W, i, c) = v.value();
            cc.add((at(W, 0, i) / N) * v.value());
            if ((rc = brk_pollnow()))
                return rc;
        }
        at(W, c, c) = 1 / N - cc.value();
        // Row 1 becomes "xTy" and row 0 becomes "mns". The constant's entries there are 0, as y is
        // centred, and N, the sum of a column of ones.
        at(W, 1, c) = at(W, c, 1) = 0;
        at(W, 0, c) = at(W, c, 0) = N;
        last = m;
    } else {
        last = m;
        if (o.hascons) {
            // Uncentred moments with an explicit constant: its cross products are the sums in row
            // 0, including that of y, and its square is the weight total. It is then swept like a
            // regressor.
            for (int j = 0; j < c; ++j)
                at(W, c, j) = at(W, j, c) = at(W, 0, j);
            at(W, c, c) = N;
            last = c;
        }
        reg_s2(W, last, false, false);
        if (!o.bmat)
            if (!mat_storesym("VCE", W, 2, last))
                return res_e_fail(true);
        if (last >= 2)
            if ((rc = mat_sweepinv(W, 2, last, o.hascons ? c : -1)))
                return rc;
    }
    // Dropped regressors: zero rows and columns in the un-inverted matrix too.
    if (!o.bmat) {
        mat_desc v;
        if (mat_open("VCE", &v)) {
            // A zero diagonal after the sweep marks a dropped regressor. Clearing its row and
            // column in the saved matrix makes cholsolve meet a zero diagonal and return 0 for it,
            // so both solutions agree on which regressors are out. Object indices are two below
            // those of W.
            for (int i = 2; i <= last; ++i) {
                if (at(W, i, i) != 0)
                    continue;
                for (int j = 0; j < v.rows; ++j) {
                    mat_set(&v, i - 2, j, 0);
                    mat_set(&v, j, i - 2, 0);
                }
            }
        }
    }
    reg_initrecord(o, W, centred, rec);
    if ((rc = reg_storenames(k, o.cons)) || (rc = reg_storerecord(rec, k)))
        return res_e_fail(true);
    // Both rows start at index 2, so entry i belongs to coefficient i. They have k entries, which
    // takes in the constant when there is one.
    if (!mat_storerow("mns", W, 2, k + 1) || !mat_storerow("xTy", W + settings.matsize, 2, k + 1))
        return res_e_fail(true);
    if (!o.bmat) {
        // After the exchange "VCE" holds the inverse and the leading block of W the matrix before
        // inversion, which is what cholsolve expects. With bmat there is no second solution, and
        // the inverse is stored directly.
        if (mat_swapsym("VCE", W, settings.matsize, 2, k + 1, scratch)) {
            res_e_clear();
            return 9613;
        }
    } else if (!mat_storesym("VCE", W, 2, k + 1)) {
        return res_e_fail(true);
    }
    return break_rc;
}

// Coefficients by Cholesky on the correlation-scaled matrix in W's leading
// kp x kp block; q holds X'y.
int cholsolve(int kp, double* b, double* W, double* q)
{
    std::vector<double> d(static_cast<std::size_t>(kp));
    // Dropped regressors have a zero diagonal; a scale of 1 for them avoids dividing by zero.
    for (int i = 0; i < kp; ++i) {
        const double w = at(W, i, i);
        d[i] = w != 0 ? std::sqrt(w) : 1;
    }
    // Scaling gives a unit diagonal, so pivots are comparable whatever the units of the
    // regressors. Diagonals 4 and 9 with a cross product of 3 become 1, 1 and 3 / (2 * 3) = 0.5.
    // The lower triangle is enough, as the rest of the function reads nothing above the diagonal.
    for (int i = 0; i < kp; ++i)
        for (int j = 0; j <= i; ++j)
            at(W, i, j) /= d[i] * d[j];
    for (int i = 0; i < kp; ++i) {
        if (at(W, i, i) == 0) {
            for (int j = i; j < kp; ++j)
                at(W, j, i) = 0;
            continue;
        }
        reg_ksum s;
        s.add(at(W, i, i));
        for (int l = 0; l < i; ++l)
            s.add(-at(W, i, l) * at(W, i, l));
        // Written as a negated comparison so that a NaN pivot is refused as well as one that is
        // too small or negative. The limit grows with i because later pivots have had more terms
        // subtracted.
        if (!(s.value() > (i + 1) * at(W, i, i) * kCholTol))
            return err_msg(506);
        const double lii = std::sqrt(s.value());
        at(W, i, i) = lii;
        for (int j = i + 1; j < kp; ++j) {
            if (at(W, j, j) == 0) {
                at(W, j, i) = 0;
                continue;
            }
            reg_ksum t;
            t.add(at(W, j, i));
            for (int l = 0; l < i; ++l)
                t.add(-at(W, j, l) * at(W, i, l));
            at(W, j, i) = t.value() / lii;
        }
        // The factor is lower triangular; what remains above the diagonal is the old unscaled
        // matrix.
        for (int j = i + 1; j < kp; ++j)
            at(W, i, j) = 0;
        if (int rc = brk_pollnow())
            return rc;
    }
    std::vector<double> z(static_cast<std::size_t>(kp));
    // Forward substitution for L z = q / d. The right side needs the same scaling as the matrix,
    // and dropped rows give 0.
    for (int i = 0; i < kp; ++i) {
        if (at(W, i, i) == 0) {
            z[i] = 0;
            continue;
        }
        reg_ksum s;
        s.add(q[i] / d[i]);
        for (int l = 0; l < i; ++l)
            s.add(-at(W, i, l) * z[l]);
        z[i] = s.value() / at(W, i, i);
    }
    // Back substitution with the transpose of L, hence the (l, i) subscripts.
    for (int i = kp - 1; i >= 0; --i) {
        if (at(W, i, i) == 0) {
            b[i] = 0;
            continue;
        }
        reg_ksum s;
        s.add(z[i]);
        for (int l = i + 1; l < kp; ++l)
            s.add(-at(W, l, i) * b[l]);
        b[i] = s.value() / at(W, i, i);
    }
    // Turns the coefficients of the scaled regressors back into original units; dropped ones stay
    // 0.
    for (int i = 0; i < kp; ++i)
        b[i] /= d[i];
    return 0;
}

// Leverage-scaled residual scores of HC2 and HC3 (W holds the unscaled VCE).
int hcresid(rob_req& rob, const double* b, const double* W, int k, bool cons)
{
    // The leverage factors take the place of the usual small-sample adjustment, so that one is
    // switched off.
    rob.no_adjust = 1;
    const int nreg = k - (cons ? 1 : 0);
    const bool weighted = est_hasweights();
    const int y = prs_vl_var(0);
    std::vector<double> x(static_cast<std::size_t>(k));
    return est_forsample(prs_cmd.in_first, prs_cmd.in_last, est_state.ycode, [&](int i) {
        double xb = 0;
        for (int j = 0; j < nreg; ++j) {
            x[j] = reg_cell(j + 1, i);
            xb += x[j] * b[j];
        }
        if (cons) {
            x[k - 1] = 1;
            xb += b[k - 1];
        }
        // h is the leverage x'Vx of the observation. The off-diagonal products are taken from the
        // lower triangle and doubled, as V is symmetric. W must still hold the unscaled inverse
        // here.
        double h = 0;
        for (int j = 0; j < k; ++j) {
            const double* Vj = W + static_cast<std::size_t>(j) * settings.matsize;
            h += x[j] * x[j] * Vj[j];
            double off = 0;
            for (int l = 0; l < j; ++l)
                off += x[l] * Vj[l];
            h += 2 * x[j] * off;
        }
        const double w = weighted ? ds_getnum(est_state.wvar, i) : 1;
        const double e = ds_getnum(y, i) - xb;
        double s = 0;
        // With e = 2, w = 1 and h = 0.75, HC3 gives 2 / 0.25 = 8 and HC2 gives 2 / 0.5 = 4. A
        // leverage of exactly 1 would divide by zero, so the score becomes 0 and zero_vce records
        // that it happened.
        if (h != 1)
            s = rob.hc3 ? e * w / (1 - h) : e * w / std::sqrt(1 - h);
        else
            rob.zero_vce = 1;
        ds_putnum(rob.score_var, i, s);
    });
}

}  // namespace

// ---- shared steps --------------------------------------------------------------------

int reg_startcmd(unsigned char wgtmask, bool byable, bool tsops, bool* given)
{
    res_rclass_begin();
    if (int rc = est_esamplevar())
        return rc;
    prs_cmdline& c = prs_cmd;
    if (int rc = prs_standard({.by = byable ? prs_allowed : prs_notallowed,
                               .tsops = tsops ? prs_allowed : prs_notallowed,
                               .weights = prs_optional,
                               .wgtmask = wgtmask,
                               .options = prs_allowed}))
        return rc;
    *given = c.vl_given && c.vl_count > 0;
    // Without a varlist there is nothing to fit, and such a call is refused under a by prefix.
    if (byable && c.by_state != 0) {
        if (!*given)
            return err_msg(RC_NOTBYABLE);
        prs_opt_unmark();
    }
    return 0;
}

void reg_zeroblock(double* W, int n)
{
    // n is the last index, not the count, so n + 1 rows and columns are cleared. The remainder of
    // the array keeps its old contents.
    for (int i = 0; i <= n; ++i)
        std::memset(&at(W, i, 0), 0, sizeof(double) * static_cast<std::size_t>(n + 1));
}

// Variances with divisor N for variables 1..last, stored as "s2". Centred moments already have the
// mean removed; otherwise its square is subtracted. N = 4, a sum of 8 and a sum of squares of 20
// give 5 - 4 = 1. Call it before a sweep, which replaces the diagonal it reads.
int reg_s2(const double* W, int last, bool centred, bool zero_last)
{
    const int ms = settings.matsize;
    const double N = W[0];
    if (N <= 1)
        return RC_NOOBS;
    std::vector<double> v(static_cast<std::size_t>(last) + 1, 0.0);
    for (int i = 1; i <= last; ++i) {
        const double sxx = W[static_cast<std::size_t>(i) * ms + i] / N;
        double s = centred ? sxx : sxx - (W[i] / N) * (W[i] / N);
        // Rounding can push the variance of a constant variable slightly below zero, so it is
        // clipped.
        v[static_cast<std::size_t>(i)] = s < 0 ? 0 : s;
    }
    if (zero_last)
        v[static_cast<std::size_t>(last)] = 0;
    return mat_storerow("s2", v.data(), 1, last) ? 0 : RC_NOMEM;
}

// Rebuilds the record from nothing, so the caller must fill in rank, sums of squares and fit
// statistics afterwards. It reads the sum of y and its square from rows 0 and 1 of W, which must
// still be intact.
void reg_initrecord(const reg_opts& o, const double* W, bool centred, reg_model& rec)
{
    const int ms = settings.matsize;
    rec = reg_model{};
    rec.sum_y = W[1];
    rec.yy = W[ms + 1];
    rec.N = W[0];
    rec.step = -1;
    rec.cons = o.cons;
    rec.hascons = o.hascons;
    rec.centred = centred ? 1 : 0;
    rec.nonfreq = est_hasweights() && prs_cmd.wgt_typeeff != prs_fweight ? 1 : 0;
    // Provisional value, replaced once the rank is known. The cap keeps a large weight total
    // within the range of the cast.
    rec.df_r = static_cast<std::int32_t>(std::fmin(rec.N, 2147483647.0));
    reg_depnames(o, rec);
}

void reg_depnames(const reg_opts& o, reg_model& rec)
{
    std::string name, ts;
    if (o.depname[0]) {
        const std::string d = o.depname;
        // Splits at the last dot, so a given name L.D.y is stored as name y with operators L.D.
        // Without a given name, both parts come from the first varlist element.
        const std::size_t dot = d.rfind('.');
        if (dot == std::string::npos) {
            name = d;
        } else {
            name = d.substr(dot + 1);
            ts = d.substr(0, dot);
        }
    } else {
        name = var_name(reg_basevar(0));
        if (const prs_tsop* op = prs_vl_tsop(0))
            ts = prs_tsop_text(op, false);
    }
    lex_copyn(rec.depname, name.c_str(), sizeof rec.depname);
    lex_copyn(rec.depts, ts.c_str(), sizeof rec.depts);
}

int reg_storenames(int k, bool cons)
{
    // Both old objects go first, even if the new model has no operators; otherwise operator texts
    // of the previous fit would remain beside the new names.
    if (void* old = nobj_lookup("varname", NOBJ_EST))
        nobj_free(old);
    if (void* old = nobj_lookup("recipes", NOBJ_EST))
        nobj_free(old);
    // Room for one entry is allocated even when k is 0, so the size requested is not zero.
    const std::size_t n = static_cast<std::size_t>(k > 0 ? k : 1);
    char* vn = static_cast<char*>(nobj_new("varname", NOBJ_EST, k, 33 * n));
    if (!vn)
        return RC_NOMEM;
    std::memset(vn, 0, 33 * n);
    const bool ops = reg_hasops();
    char* rp = nullptr;
    if (ops) {
        rp = static_cast<char*>(nobj_new("recipes", NOBJ_EST, k, kRecipeLen * n));
        if (!rp)
            return RC_NOMEM;
        // An empty entry means that the coefficient has no operator; the constant's entry stays
        // empty as well.
        std::memset(rp, 0, kRecipeLen * n);
    }
    for (int i = 0; i < k; ++i) {
        // The constant is last and has no varlist element, so this test has to precede the lookup
        // of element i + 1.
        if (cons && i == k - 1) {
            lex_copyn(vn + 33 * i, "_cons", 33);
            continue;
        }
        lex_copyn(vn + 33 * i, var_name(reg_basevar(i + 1)), 33);
        if (rp)
            if (const prs_tsop* op = prs_vl_tsop(i + 1))
                lex_copyn(rp + kRecipeLen * i, prs_tsop_text(op, false), kRecipeLen);
    }
    return 0;
}

int reg_storerecord(const reg_model& rec, int k)
{
    void* p = nobj_lookup("regress", NOBJ_EST);
    // A block that is large enough is reused and its length reset to k. The function can therefore
    // be called again as the record fills up: ols_fit and iv_fit store a first version and
    // reg_finish the final one.
    if (p && nobj_used(p) >= static_cast<int>(sizeof(reg_model))) {
        nobj_setlen(p, k);
    } else {
        if (p)
            nobj_free(p);
        p = nobj_new("regress", NOBJ_EST, k, sizeof(reg_model));
        if (!p)
            return RC_NOMEM;
    }
    std::memcpy(p, &rec, sizeof rec);
    return 0;
}

// Recomputes the residual sum of squares from the observations in the sample, which avoids the
// cancellation in y'y - b'X'y. The weight multiplies the squared residual. *rss is set only on
// success.
int reg_rss(double* rss, const double* b, int k, bool cons)
{
    const int nreg = k - (cons ? 1 : 0);
    const bool weighted = est_hasweights();
    const int y = prs_vl_var(0);
    const int ycode = est_state.ycode, wvar = est_state.wvar;
    std::vector<int> vars(static_cast<std::size_t>(nreg));
    for (int j = 0; j < nreg; ++j)
        vars[j] = prs_vl_var(j + 1);
    const double bc = cons ? b[k - 1] : 0;
    reg_ksum s;
    if (int rc = est_forsample(prs_cmd.in_first, prs_cmd.in_last, ycode, [&](int i) {
            double xb = bc;
            for (int j = 0; j < nreg; ++j)
                xb += ds_getnum(vars[j], i) * b[j];
            const double e = xb - ds_getnum(y, i);
            s.add(weighted ? e * e * ds_getnum(wvar, i) : e * e);
        }))
        return rc;
    *rss = s.value();
    return 0;
}

// Writes the residual times the weight into variable v, as the robust step takes it for a score.
// Both callers run rob_unweight once they are done with it.
int reg_resid(int v, const double* b, int k, bool cons)
{
    const int nreg = k - (cons ? 1 : 0);
    const bool weighted = est_hasweights();
    const int y = prs_vl_var(0);
    return est_forsample(prs_cmd.in_first, prs_cmd.in_last, est_state.ycode, [&](int i) {
        double xb = cons ? b[k - 1] : 0;
        for (int j = 0; j < nreg; ++j)
            xb += reg_cell(j + 1, i) * b[j];
        double e = ds_getnum(y, i) - xb;
        if (weighted)
            e *= ds_getnum(est_state.wvar, i);
        ds_putnum(v, i, e);
    });
}

int reg_robust(rob_req& rob, const double* b, int k, bool cons, int rank, double N, double* W, int* df_r,
               bool transform)
{
    rob_initreq(rob);
    rob.transform = transform ? 1 : 0;
    // The scores come first, because hcresid needs the unscaled inverse in W and rob_vce then
    // replaces W with the robust variance.
    int rc = (rob.hc2 || rob.hc3) ? hcresid(rob, b, W, k, cons) : reg_resid(rob.score_var, b, k, cons);
    if (rc)
        return rc;
    rob.clust_small = 1;
    rob.dfk = rank;
    // A total such as 99.9999999 is rounded to 100, not cut to 99.
    rob.N = std::floor(N + 0.5);
    rob.has_cons = cons ? 1 : 0;
    rob.k = k - (cons ? 1 : 0);
    if ((rc = rob_vce(rob, W, nullptr)))
        return rc;
    if (rob.hc2 || rob.hc3)
        if ((rc = res_e_post_vcetype(rob.hc3 ? "Robust HC3" : "Robust HC2")))
            return rc;
    *df_r = rob.df_r;
    if (!mat_storesym("VCE", W, 0, k - 1))
        return res_e_fail(true);
    return rob_unweight(rob);
}

void reg_setresult(const reg_model& rec)
{
    // The positions are fixed by number, so a new statistic must not shift the existing ones. Slot
    // 9 is the root mean squared error, not s2 itself.
    double* r = res_store.oldres;
    r[1] = std::trunc(rec.N);
    r[2] = rec.mss;
    r[3] = rec.df_m;
    r[4] = rec.rss;
    r[5] = rec.df_r;
    r[6] = rec.F;
    r[7] = rec.r2;
    r[8] = rec.r2_a;
    r[9] = std::sqrt(rec.s2);
}

int reg_finish(reg_model& rec, const std::vector<double>& b, int k, double* W, bool robust, const rob_req& rob,
               const char* model, const char* predict)
{
    const bool iv = std::strcmp(model, "iv") == 0;
    if (!mat_storerow("_b", b.data(), 0, k - 1))
        return res_e_fail(true);
    // The classical F does not hold with a robust variance, so a Wald test of the coefficients
    // other than the constant replaces it. W is used up by that test.
    if (robust) {
        if (rec.df_m == 0 && !iv) {
            rec.F = 0;
        } else {
            // reg_wald sets untested coefficients to zero, so it gets a copy and the caller's
            // coefficients stay as posted.
            std::vector<double> bb(b);
            int df = 0;
            double chi2 = DS_MISSING;
            if (int rc = reg_waldmodel(&df, &chi2, iv ? rec.df_m : -1, k, rec.cons != 0, bb.data(), W))
                return rc;
            // Least squares takes its model degrees of freedom from the rank of the test. The iv
            // fit keeps its own and passes it as the expected rank, so a smaller rank leaves F
            // missing.
            if (!iv)
                rec.df_m = df;
            rec.F = !reg_missing(chi2) && df != 0 && rec.df_m != 0 ? chi2 / rec.df_m : DS_MISSING;
        }
    }
    if (reg_storerecord(rec, k))
        return res_e_fail(true);
    reg_setresult(rec);
    if (int rc = est_postwgt())
        return rc;
    const double Nt = std::trunc(rec.N);
    // The first failure skips the remaining posts, and the single check at the end then discards
    // the results.
    int rc = res_e_scalar("N", Nt);
    if (!rc)
        rc = res_e_scalar("df_m", rec.df_m);
    if (!rc)
        rc = res_e_scalar("df_r", rec.df_r);
    if (!rc)
        rc = res_e_scalar("F", rec.F);
    if (!rc)
        rc = res_e_scalar("r2", rec.r2);
    if (!rc)
        rc = res_e_scalar("rmse", std::sqrt(rec.s2));
    if (!rc)
        rc = res_e_scalar("mss", rec.mss);
    if (!rc)
        rc = res_e_scalar("rss", rec.rss);
    if (!rc)
        rc = res_e_scalar("r2_a", rec.r2_a);
    if (!rc && rob.score_given && !iv)
        rc = res_e_macro("scorevars", var_name(rob.score_var));
    if (!rc)
        rc = res_e_macro("model", model);
    if (!rc)
        rc = res_e_macro("predict", predict);
    if (!rc && !iv) {
        // Normal log likelihood at the maximum, -N/2 (ln 2pi + ln(rss/N) + 1). With N = 10 and rss
        // = 10 it is about -14.19. An exact fit has no finite value and posts none. ll_0 uses rss
        // + mss, the residual sum of squares with the constant alone.
        const double l2pi = std::log(2 * std::numbers::pi);
        if (rec.rss > 0 && !reg_missing(rec.rss))
            rc = res_e_scalar("ll", -0.5 * Nt * (l2pi + std::log(rec.rss / Nt) + 1));
        if (!rc && rec.cons && !reg_missing(rec.rss) && !reg_missing(rec.mss) && rec.rss + rec.mss > 0)
            rc = res_e_scalar("ll_0", -0.5 * Nt * (l2pi + std::log((rec.rss + rec.mss) / Nt) + 1));
    }
    if (rc)
        return res_e_fail(true);
    return 0;
}

// ---- Wald statistics -------------------------------------------------------------------

int reg_wald(int* df, double* chi2, int expected_df, int k, const int* excluded, double* b, double* V)
{
    const int ms = settings.matsize;
    auto v = [&](int i, int j) -> double& { return V[static_cast<std::size_t>(i) * ms + j]; };
    std::vector<bool> is_excl(static_cast<std::size_t>(k), false);
    for (const int* e = excluded; e && *e >= 0; ++e)
        if (*e < k)
            is_excl[*e] = true;
    // Coefficients the fit dropped (a zero row in V) take no part; those that
    // turn out collinear once the excluded ones are swept are set aside.
    std::vector<bool> dropped(static_cast<std::size_t>(k), false);
    // Noted before the sweep, since afterwards a zero diagonal no longer tells a regressor dropped
    // by the fit from one found collinear here.
    for (int j = 0; j < k; ++j)
        dropped[j] = v(j, j) == 0;
    // Out of memory or a Break leaves V partly swept: nothing is computed.
    if (int rc = mat_sweepinv_ord(V, 0, k - 1, excluded, -1))
        return rc;
    bool marked = false;
    std::vector<bool> aside(static_cast<std::size_t>(k), false);
    for (int j = 0; j < k; ++j) {
        if (v(j, j) == 0 && !is_excl[j]) {
            aside[j] = true;
            if (!dropped[j])
                marked = true;
        }
    }
    // The first sweep served to find collinear coefficients and has overwritten V, so the variance
    // matrix is fetched afresh.
    mat_load("VCE", V);
    // With these rows and columns at zero, the second sweep inverts the tested block alone, and
    // the zeros in b keep them out of the quadratic form.
    for (int j = 0; j < k; ++j) {
        if (!aside[j] && !is_excl[j])
            continue;
        b[j] = 0;
        for (int l = 0; l < k; ++l)
            v(j, l) = v(l, j) = 0;
    }
    if (int rc = mat_sweepinv(V, 0, k - 1, -1))  // as above
        return rc;
    int rank = 0;
    for (int j = 0; j < k; ++j)
        if (v(j, j) != 0)
            ++rank;
    *df = rank;
    // With an expected rank, a smaller one makes the statistic missing: 3 expected and 2 found,
    // for example. With -1 it is missing when the sweep set aside a coefficient that the fit had
    // kept. *df is set either way.
    if ((expected_df != -1 || marked) && (expected_df == -1 || rank < expected_df)) {
        *chi2 = DS_MISSING;
        return 0;
    }
    double s = 0;
    for (int j = 0; j < k; ++j) {
        s += b[j] * b[j] * v(j, j);
        for (int l = 0; l < j; ++l)
            s += 2 * b[j] * b[l] * v(j, l);
    }
    *chi2 = s;
    return 0;
}

int reg_waldmodel(int* df, double* chi2, int expected_df, int k, bool cons, double* b, double* V)
{
    // The list holds the constant's index, or is empty without a constant; the last -1 ends it.
    const int excl[2] = {cons ? k - 1 : -1, -1};
    return reg_wald(df, chi2, expected_df, k, excl, b, V);
}

// ---- the least-squares fit --------------------------------------------------------------

int reg_ols(reg_opts& o, rob_req& rob)
{
    mat_nsguard g(MAT_NS_EST);
    const int ms = settings.matsize;
    mat_work Wk;
    if (int rc = Wk.alloc())
        return rc;
    double* W = Wk.get();
    std::vector<double> q, r, scratch;
    try {
        q.assign(static_cast<std::size_t>(ms), 0.0);
        r.assign(static_cast<std::size_t>(ms), 0.0);
        scratch.assign(static_cast<std::size_t>(ms), 0.0);
    } catch (const std::bad_alloc&) {
        return err_msg(RC_NOMEM_OS);
    }
    reg_model rec{};
    int k = 0;
    if (int rc = ols_fit(o, rob, W, scratch.data(), rec, &k))
        return rc;
    // Any failure from here on leaves no results behind.
    reg_failguard fg;
    const bool centred = rec.centred != 0;
    // A centred fit solves for the slopes alone; b[k - 1] stays 0 until the intercept is worked
    // out from the means.
    const int kp = centred ? k - 1 : k;
    std::vector<double> b(static_cast<std::size_t>(k), 0.0);
    int rc = 0;
    if (o.bmat) {
        mat_load("VCE", W);
        mat_getvec("xTy", q.data());
        for (int i = 0; i < kp; ++i) {
            reg_ksum s;
            for (int j = 0; j < kp; ++j)
                s.add(W[static_cast<std::size_t>(i) * ms + j] * q[j]);
            b[i] = s.value();
        }
    } else {
        mat_getvec("xTy", q.data());
        if ((rc = cholsolve(kp, b.data(), W, q.data())))
            return rc;
        // cholsolve has overwritten W with its factor, so the inverse is loaded for the rank
        // count, the leverages and the robust variance.
        mat_load("VCE", W);
        mat_getvec("xTy", q.data());
    }
    // Degrees of freedom.
    int rank = k;
    for (int i = 0; i < k; ++i)
        if (W[static_cast<std::size_t>(i) * ms + i] == 0)
            --rank;
    rec.rank = rank;
    const int Nint = static_cast<int>(std::fmin(std::fmax(rec.N, -2147483647.0), 2147483647.0));
    rec.df_r = o.dof >= 0 ? o.dof : o.mse1 ? Nint : Nint - rank;
    const int c1 = (rec.cons || o.tsscons) ? 1 : 0;
    rec.N1 = Nint - c1;
    rec.df_m = rank - c1;
    const double N = rec.N;
    const bool rssmat = o.rssmat || o.tsscons;
    // Sums of squares.
    if (rssmat) {
        // Here rss comes from the moments as y'y - b'X'y, without another pass over the data. It
        // must run before the intercept step, which reuses q for the sums.
        reg_ksum bxy;
        for (int i = 0; i < kp; ++i)
            bxy.add(b[i] * q[i]);
        const double bXy = bxy.value();
        // No mean correction is due when there is no constant, or when y'y is already about the
        // mean. Otherwise the square of the sum over N is removed: a sum of 10 with N = 5 takes 20
        // off both tss and mss.
        if (!(rec.cons || o.tsscons) || centred) {
            rec.tss = rec.yy;
            rec.mss = bXy;
            rec.rss = rec.yy - bXy;
            // Rounding in a near-exact fit can make the difference negative; rss then becomes 0
            // and the model takes the whole total.
            if (rec.rss < 0) {
                rec.rss = 0;
                rec.mss = rec.yy;
            }
        } else {
            const double corr = rec.sum_y * rec.sum_y / N;
            rec.tss = rec.yy - corr;
            rec.rss = rec.yy - bXy;
            rec.mss = bXy - corr;
            if (rec.rss < 0) {
                rec.rss = 0;
                rec.mss = rec.tss;
            }
        }
        if (rec.mss < 0)
            rec.mss = 0;
    }
    if (centred) {
        mat_getvec("mns", q.data());
        reg_ksum s;
        s.add(rec.sum_y / N);
        for (int i = 0; i < kp; ++i)
            s.add(-(q[i] / N) * b[i]);
        b[k - 1] = s.value();
    }
    if (!rssmat) {
        rec.tss = rec.yy;
        if (c1 && !centred)
            rec.tss -= rec.sum_y * rec.sum_y / N;
        // With no slopes the constant explains nothing beyond the mean, so rss equals tss and the
        // pass over the data is spared.
        if (rec.df_m == 0) {
            rec.rss = rec.tss;
            rec.mss = 0;
        } else {
            double rss = 0;
            if ((rc = reg_rss(&rss, b.data(), k, rec.cons != 0)))
                return rc;
            rec.rss = rss < 0 ? 0 : rss;
            // A recomputed rss slightly above tss would give a negative mss, so the model is then
            // taken to explain nothing.
            if (rec.tss - rec.rss >= 0) {
                rec.mss = rec.tss - rec.rss;
            } else {
                rec.rss = rec.tss;
                rec.mss = 0;
            }
        }
    }
    rec.s2 = o.mse1 ? 1 : rec.df_r >= 1 ? rec.rss / rec.df_r : 0;
    // Fit statistics.
    rec.r2 = DS_MISSING;
    if (rec.tss > 0) {
        rec.r2 = 1 - rec.rss / rec.tss;
        // rss, mss and s2 are reset together with r2 so that the reported figures agree. s2
        // becomes 0 unless mse1 fixes it at 1, and F is then missing because it needs a positive
        // s2.
        if (rec.r2 > kPerfectFit) {
            rec.rss = 0;
            rec.mss = rec.tss;
            rec.s2 = o.mse1 ? 1 : 0;
            rec.r2 = 1;
        }
        if (rec.r2 < 0)
            rec.r2 = DS_MISSING;
    }
    if (rec.df_m == 0) {
        rec.F = 0;
    } else {
        rec.F = DS_MISSING;
        if (rec.s2 > 0 && rec.df_m > 0) {
            rec.F = (rec.mss / rec.df_m) / rec.s2;
            if (rec.F < 0)
                rec.F = DS_MISSING;
        }
    }
    rec.r2_a = DS_MISSING;
    // With N1 = 99, r2 = 0.5 and df_r = 96 this gives 1 - 99 * 0.5 / 96, about 0.484. It needs
    // positive residual degrees of freedom.
    if (!reg_missing(rec.r2) && rec.df_r > 0)
        rec.r2_a = 1 - rec.N1 * (1 - rec.r2) / rec.df_r;
    if (break_rc)
        return break_rc;
    // Robust variance.
    const bool robust = rob.robust || rob.hc2 || rob.hc3;
    if (robust) {
        int df_r = rec.df_r;
        if ((rc = reg_robust(rob, b.data(), k, rec.cons != 0, rank, N, W, &df_r, false)))
            return rc;
        rec.df_r = df_r;
    } else if (rob.score_var) {
        if ((rc = reg_resid(rob.score_var, b.data(), k, rec.cons != 0)))
            return rc;
        if ((rc = rob_unweight(rob)))
            return rc;
    }
    if ((rc = reg_finish(rec, b, k, W, robust, rob, "ols", "regres_p")))
        return rc;
    // The results are complete at this point, so the guard must not discard them on return.
    fg.armed = false;
    return 0;
}

// ---- shared printing helpers -------------------------------------------------------------
