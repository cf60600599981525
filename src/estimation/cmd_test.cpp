// `_test`: Wald tests of linear hypotheses about the coefficients of the
// current estimation results.  The hypothesis becomes rows of [R | r] in
// "Rr" (accumulated across calls with `accumulate`); the statistic
// (Rb - r)'(R V R')^- (Rb - r) is reported as F with the model's residual
// degrees of freedom, or as chi-squared when the model has none.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "est_private.h"
#include "zanto/platform/break.h"
#include "zanto/estimation/est_ml.h"
#include "zanto/estimation/est_tests.h"
#include "zanto/core/nfmt.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/core/rc.h"
#include "zanto/expr/specialfn.h"

// Runs `_test` from its raw text to r(). cmd__test checks the stored results, splits hypothesis
// from options and offers anova term tests to a hook. What is left goes to test_general, which
// parses the options, has the rows of "Rr" built and calls test_wald unless the test is switched
// off. test_wald takes "_b", "VCE" and "Rr" from the estimation namespace, with degrees of freedom
// and scale from model_of, so "Rr" must be filled before it is called. Its results go to r() and
// to slots of res_store.oldres.
std::size_t est_toplevel(const std::string& text, char c);
int est_exprrow(test_rowreq& req, const std::string& text);

// Stays null until a library sets it; cmd__test then sends anova terms down the ordinary Wald
// path.
est_anovatest_t est_anovatest_hook = nullptr;

namespace {

// What test_wald needs to know about the model. dfr means something only when has_dfr is set, and
// scale is the factor that turns "VCE" into the variance of the coefficients.
struct model_df {
    int k = 0;
    bool has_dfr = false;
    double dfr = 0;
    double scale = 1;
};

// k, df_r and the scale of "VCE" by results class.
int model_of(int cls, model_df* out)
{
    // Filled locally and copied out at the end, so a 301 return leaves the caller's struct as it
    // was.
    model_df m;
    mat_nsguard g(MAT_NS_EST);
    mat_desc b;
    mat_open("_b", &b);
    // A missing e(df_r) leaves has_dfr false, and that is what makes test_wald report chi-squared
    // instead of F.
    auto dfr_of_results = [&]() {
        const double d = res_e_getscalar("df_r");
        if (!est_missing(d)) {
            m.has_dfr = true;
            m.dfr = d;
        }
    };
    int len = 0;
    switch (cls) {
    case EST_CLASS_REGRESS:
    case EST_CLASS_ANOVA:
    case EST_CLASS_ROBREG: {
        const reg_model* r = static_cast<const reg_model*>(nobj_find("regress", NOBJ_EST, &len));
        // An object shorter than reg_model cannot be read through the cast pointer, so it is
        // refused like an absent one.
        if (!r || nobj_used(r) < static_cast<int>(sizeof(reg_model)))
            return err_msg(301);
        m.k = len;
        m.has_dfr = true;
        m.dfr = r->df_r;
        // For the unrobust classes "VCE" lacks the factor s2, which test_wald therefore applies
        // itself; robust results use 1.
        m.scale = cls == EST_CLASS_ROBREG ? 1 : r->s2;
        break;
    }
    case EST_CLASS_ML:
    case EST_CLASS_MULTI:
        m.k = nobj_find("probit", NOBJ_EST, &len) ? len : b.rows * b.cols;
        dfr_of_results();
        break;
    case EST_CLASS_POSTED:
    case EST_CLASS_POSTEDEQ:
        m.k = nobj_find("gamma", NOBJ_EST, &len) ? len : b.cols;
        dfr_of_results();
        break;
    case EST_CLASS_MANOVA: {
        const double keq = res_e_getscalar("k_eq");
        m.k = nobj_find("manova", NOBJ_EST, &len) && !est_missing(keq) ? len * static_cast<int>(keq) : b.cols;
        dfr_of_results();
        break;
    }
    default: return err_msg(301);
    }
    *out = m;
    return 0;
}

std::string trim(const std::string& s)
{
    // Strips blanks only, not tabs. Text of nothing but blanks returns early, since substr from
    // npos would throw.
    const std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return "";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

int print_stats_line(const std::string& label, const std::string& value)
{
    out_textin(OUT_TEXT, label);
    out_textin(OUT_RESULT, value);
    return out_nl();
}

}  // namespace

// Tests the rows now in "Rr". With minimum, coefficients whose pivot vanishes are left out of R V
// R'; a non-empty matvlc names a user matrix that receives the scaled R V R'. If every constraint
// drops out, it still returns 0, with missing statistics.
int test_wald(bool minimum, const char* matvlc)
{
    const int cls = res_e_kind();
    model_df md;
    if (int rc = model_of(cls, &md))
        return rc;
    // Also the row stride of the work matrices: element (i, j) lies at i * m + j even when k or q
    // is smaller than m, hence the check of k against m.
    const int m = settings.matsize;
    mat_nsguard g(MAT_NS_EST);
    mat_desc bd, rr;
    mat_open("_b", &bd);
    const int k = bd.rows * bd.cols;
    if (k > m)
        return err_msg(908);
    std::vector<double> b(static_cast<std::size_t>(k));
    mat_copyout(&bd, b.data());
    // "Rr" has one column per coefficient and a last one for r: with k = 3 it must have 4, r being
    // column 3. Another width means the rows do not fit the current results.
    if (!mat_open("Rr", &rr) || rr.cols != k + 1)
        return err_msg(302);
    const int q = rr.rows;
    std::vector<double> R(static_cast<std::size_t>(q) * (k + 1));
    mat_copyout(&rr, R.data());
    mat_work V, T;
    if (int rc = V.alloc())
        return rc;
    if (int rc = T.alloc())
        return rc;
    if (mat_load("VCE", V.get()))
        return err_msg(908);
    auto Rij = [&](int i, int j) { return R[static_cast<std::size_t>(i) * (k + 1) + j]; };

    // The coefficients used: all, or with `minimum` those whose pivot
    // survives a sweep of V that takes the coefficients absent from R first.
    std::vector<bool> used(static_cast<std::size_t>(k), true);
    if (minimum && k > 0) {
        mat_work S;
        if (int rc = S.alloc())
            return rc;
        // The sweep overwrites its matrix, so it works on a copy; V is still needed for R V R'.
        // The first k rows of m values are enough.
        std::memcpy(S.get(), V.get(), sizeof(double) * static_cast<std::size_t>(m) * k);
        std::vector<int> order;
        for (int j = 0; j < k; ++j) {
            bool zero = true;
            for (int i = 0; i < q && zero; ++i)
                zero = Rij(i, j) == 0;
            if (zero)
                order.push_back(j);
        }
        // The list is passed without a length and ends at -1. If k = 3 and R touches only column
        // 1, it is {0, 2, -1}.
        order.push_back(-1);
        if (int rc = mat_sweepinv_ord(S.get(), 0, k - 1, order.data(), -1))
            return rc;
        // A zero on the diagonal after the sweep marks a coefficient that depends on those swept
        // before it.
        for (int j = 0; j < k; ++j)
            used[static_cast<std::size_t>(j)] = S[static_cast<std::size_t>(j) * m + j] != 0;
    }
    std::vector<double> d(static_cast<std::size_t>(q));
    for (int i = 0; i < q; ++i) {
        // Starts from r and subtracts, giving r - Rb. The sign cancels because d enters W only in
        // products: b = 2 tested against 5 gives 3, and 3 * 3 equals (-3) * (-3).
        double s = Rij(i, k);
        for (int j = 0; j < k; ++j)
            s -= Rij(i, j) * b[static_cast<std::size_t>(j)];
        d[static_cast<std::size_t>(i)] = s;
    }
    // T = R V R' over the used coefficients: RV first, then (RV) R'.
    std::vector<double> RV(static_cast<std::size_t>(q) * k, 0.0);
    for (int i = 0; i < q; ++i)
        for (int j = 0; j < k; ++j) {
            if (!used[static_cast<std::size_t>(j)])
                continue;
            double s = 0;
            for (int l = 0; l < k; ++l)
                if (used[static_cast<std::size_t>(l)])
                    s += Rij(i, l) * V[static_cast<std::size_t>(l) * m + j];
            RV[static_cast<std::size_t>(i) * k + j] = s;
        }
    // T is symmetric, so only h <= i is computed and each value is written to both places.
    for (int i = 0; i < q; ++i)
        for (int h = 0; h <= i; ++h) {
            double s = 0;
            for (int j = 0; j < k; ++j)
                if (used[static_cast<std::size_t>(j)])
                    s += RV[static_cast<std::size_t>(i) * k + j] * Rij(h, j);
            T[static_cast<std::size_t>(i) * m + h] = s;
            T[static_cast<std::size_t>(h) * m + i] = s;
        }
    // Must come before the sweep below, which replaces T by its inverse.
    if (matvlc && *matvlc) {
        mat_work C;
        if (int rc = C.alloc())
            return rc;
        for (int i = 0; i < q; ++i)
            for (int h = 0; h < q; ++h)
                C[static_cast<std::size_t>(i) * m + h] = md.scale * T[static_cast<std::size_t>(i) * m + h];
        mat_nsguard gu(MAT_NS_USER);
        // The user matrix of that name is dropped before the new one is stored under it.
        mat_drop(matvlc);
        mat_state.curns = MAT_NS_USER;
        if (!mat_storesym(matvlc, C.get(), 0, q - 1) || mat_defstripes_ns(matvlc, MAT_NS_USER))
            return RC_NOMEM;
    }
    // Inverts T in place. A redundant constraint leaves a zero pivot: the same restriction given
    // twice makes T = [4 4; 4 4], and after the first pivot the second is 4 - 4 * 4 / 4 = 0. The
    // loop below reads that zero as "dropped".
    if (int rc = mat_sweepinv(T.get(), 0, q - 1, -1))
        return rc;
    out_classguard og;
    int kept = 0, ndropped = 0;
    for (int i = 0; i < q; ++i) {
        if (T[static_cast<std::size_t>(i) * m + i] == 0) {
            ++ndropped;
            char buf[64];
            std::snprintf(buf, sizeof buf, "       Constraint %d dropped\n", i + 1);
            out_textin(OUT_TEXT, buf);
            // The name counts the dropped constraints while the value is the 1-based row: if only
            // row 3 drops, r(dropped_1) is 3.
            res_r_scalar(("dropped_" + std::to_string(ndropped)).c_str(), i + 1);
        } else {
            ++kept;
        }
    }
    // A 0/1 flag, not the number dropped.
    res_r_scalar("drop", ndropped ? 1 : 0);
    double* oldres = res_store.oldres;
    // Nothing is left to test, and kept would be a zero divisor below, so the statistic and p are
    // stored as missing.
    if (kept == 0) {
        res_r_scalar("df", 0);
        oldres[3] = 0;
        if (md.has_dfr) {
            res_r_scalar("df_r", md.dfr);
            oldres[5] = md.dfr;
            res_r_scalar("F", DS_MISSING);
        } else {
            res_r_scalar("chi2", DS_MISSING);
        }
        res_r_scalar("p", DS_MISSING);
        return 0;
    }
    double W = 0;
    for (int i = 0; i < q; ++i)
        for (int h = 0; h < q; ++h)
            W += d[static_cast<std::size_t>(i)] * d[static_cast<std::size_t>(h)] *
                 T[static_cast<std::size_t>(i) * m + h];
    const double ms = kept * md.scale;
    // With W = 24, two constraints kept and a scale of 4, F is 24 / 8 = 3. A zero scale gives
    // missing rather than a division by zero.
    const double F = ms > 0 ? W / ms : DS_MISSING;
    out_textin(OUT_TEXT, "\n");
    char buf[80];
    double p, stat;
    if (!md.has_dfr) {
        // Multiplying by kept undoes the division above. Models without residual degrees of
        // freedom have scale 1, so this is W itself.
        stat = est_missing(F) ? DS_MISSING : F * kept;
        p = dist_chi2tail(stat, kept);
        std::snprintf(buf, sizeof buf, "%11schi2(%3d) =", "", kept);
        print_stats_line(buf, nfmt_text("%8.2f", stat));
        print_stats_line(std::string(9, ' ') + "Prob > chi2 =", nfmt_text("%10.4f", p));
        res_r_scalar("chi2", stat);
    } else {
        stat = F;
        p = dist_ftail(F, kept, md.dfr);
        // The cast cuts a fractional dfr for display only; the p-value above used the full value.
        std::snprintf(buf, sizeof buf, "%7sF(%3d,%6ld) =", "", kept, static_cast<long>(md.dfr));
        print_stats_line(buf, nfmt_text("%8.2f", F));
        print_stats_line(std::string(12, ' ') + "Prob > F =", nfmt_text("%10.4f", p));
        res_r_scalar("df_r", md.dfr);
        res_r_scalar("F", F);
        oldres[5] = md.dfr;
    }
    res_r_scalar("df", kept);
    res_r_scalar("p", p);
    // oldres takes the constraints kept in 3, residual degrees of freedom in 5 (F branch only) and
    // the statistic in 6.
    oldres[3] = kept;
    oldres[6] = stat;
    return out_textin(OUT_TEXT, "\n");
}

namespace {

int test_general(int form, const std::string& hyp, const std::string& opts)
{
    // Options: the standard parser over the text after the hypothesis.
    {
        // opts is empty or begins with its comma. Parsing and checking all options comes before
        // test_inittest, so a bad option fails before any row work.
        tok_begin(opts.c_str());
        if (int rc = prs_standard_plain(prs_notallowed, prs_optional))
            return rc;
    }
    // Without a hypothesis there is nothing to add, so the empty form implies accumulate and tests
    // the rows already gathered.
    const bool accumulate = prs_opt_find(false, 1, "accumulate") != 0 || form == TEST_FORM_EMPTY;
    const bool constant = prs_opt_find(false, 4, "constant") != 0;
    const bool common = prs_opt_find(false, 3, "common") != 0;
    const bool dotest = prs_opt_onoff("test", 1, 1) != 0;
    const bool minimum = prs_opt_find(false, 3, "minimum") != 0;
    char matvlc[64] = {};
    prs_opt_words("matvlc", 6, matvlc, sizeof matvlc, 1);
    if (int rc = prs_opt_check())
        return rc;
    if (matvlc[0])
        if (int rc = lex_chkname(matvlc, true))
            return rc;
    test_rowreq req;
    if (int rc = test_inittest(req, form, accumulate))
        return rc;
    req.blankline = true;
    req.common = common;
    req.constant = constant;
    int rc;
    if (form == TEST_FORM_EXPR)
        rc = est_exprrow(req, hyp);
    else
        rc = test_listforms(req, hyp, false);
    if (rc)
        return rc;
    // With the test switched off the rows are built but nothing is computed, leaving them for a
    // later accumulating call.
    return dotest ? test_wald(minimum, matvlc) : 0;
}

}  // namespace

int cmd__test(int)
{
    // Cleared before any check, so a call that fails does not leave the r() of an earlier command
    // behind.
    res_r_clear();
    const int cls = res_e_kind();
    if (cls == EST_CLASS_NONE || cls == EST_CLASS_QREG || cls > EST_CLASS_MANOVA)
        return err_msg(301);
    const char* r = tok_rest();
    std::string text = r ? r : "";
    const int form = test_spectype(text);
    if (form == TEST_FORM_INVALID)
        return err_msg(RC_SYNTAX);
    // After manova only an expression or an empty hypothesis is accepted.
    if (cls == EST_CLASS_MANOVA && form != TEST_FORM_EXPR && form != TEST_FORM_EMPTY)
        return err_msg(RC_SYNTAX);
    if (!nobj_lookup("VCE", NOBJ_EST))
        return err_msg(321);
    // The hypothesis ends at the first top-level comma; options follow.
    const std::size_t comma = est_toplevel(text, ',');
    const std::string hyp = trim(comma == std::string::npos ? text : text.substr(0, comma));
    // The comma stays with the options so that the standard parser sees an option list: "a = b,
    // accumulate" splits into "a = b" and ", accumulate".
    const std::string opts = comma == std::string::npos ? "" : text.substr(comma);
    if (cls == EST_CLASS_ANOVA && form != TEST_FORM_EXPR) {
        // Model terms after anova are tested by the linear-models library.
        const bool notest = trim(text).compare(0, 1, ",") == 0 && [&] {
            std::string w = trim(trim(text).substr(1));
            w = w.substr(0, w.find_first_of(" ,"));
            return w.size() >= 3 && std::string("notest").compare(0, w.size(), w) == 0;
        }();
        // The hook answers -1 when the text names no terms: the Wald test
        // of what is accumulated follows.
        if (!notest && est_anovatest_hook) {
            const int rc = est_anovatest_hook(text.c_str());
            // Any code but -1, 0 included, is the final answer.
            if (rc != -1)
                return rc;
        }
    }
    return test_general(form, hyp, opts);
}
