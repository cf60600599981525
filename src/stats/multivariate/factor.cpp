// factor: principal factors, principal-component factors, iterated
// principal factors and principal components of the correlation (or, for
// principal components, covariance) matrix of a varlist; maximum likelihood
// is factor_ml.cpp.  The results live in the estimation results: the record
// "factor" and the matrices "Nam", "Mean", "SD", "Co", "Psi", "Psibest",
// "Ld", "Ev", which rotate, score and the replay read.
#include <cmath>
#include <cstring>
#include <new>

#include "mv_private.h"
#include "zanto/core/lex.h"
#include "zanto/estimation/moments.h"
#include "zanto/core/nobj.h"

constexpr prs_spec factor_syntax{.by = prs_allowed, .weights = prs_optional, .options = prs_allowed};

namespace {

// Iterated principal factors without citerate() stop by themselves when the
// communalities settle; on data where they never settle this many
// iterations end the run with a note.
constexpr int kIpfMaxIterations = 10000;
constexpr double kMinEigen = 0.000005;

// The options of one run.
struct fac_opts {
    std::uint32_t method = FAC_PF;
    int factors = 0;  // 0: not given
    double mineigen = kMinEigen;
    int citerate = -1;
    bool constant = true, covariance = false, format = true, means = false, notableout = false;
    int protect = 0;  // -1: random
    ml_state ml{};
};

// The correlation (or covariance) matrix of the varlist over the sample
// marked in "(e)", without the variables of zero variance, with the
// starting uniquenesses: the analysed matrix M (k x k), psi and the record's
// N and k.  The current estimation results are dropped whatever happens.
int fac_prepare(fac_record& rec, const fac_opts& o, mv_mat& M, std::vector<double>& psi)
{
    const std::size_t ms = static_cast<std::size_t>(settings.matsize);
    std::vector<double> W;
    try {
        W.assign(ms * ms, 0.0);
    } catch (const std::bad_alloc&) {
        return err_msg(RC_NOMEM_OS);
    }
    int rc = corr_covmat(W.data(), o.means, o.format, o.constant, o.covariance, true);
    // A single observation ("insufficient observations") ends factor as an
    // empty sample does: 2000, with N kept in the record.
    if (rc == RC_INSUFFOBS)
        rc = RC_NOOBS;
    res_e_clear();
    if (rc && rc != RC_NOOBS)
        return rc;
    rec.N = rc ? 0 : static_cast<std::int32_t>(std::floor(W[0] + 0.5));
    if (rc)
        return rc;
    auto at = [&](int i, int j) { return W[static_cast<std::size_t>(i) * ms + static_cast<std::size_t>(j)]; };
    // Variables of zero variance drop out, in varlist order.
    const int kin = prs_cmd.vl_count;
    std::vector<int> keep;
    std::vector<std::string> names;
    for (int i = 1; i <= kin; ++i) {
        const char* name = prs_vl_name(i - 1);
        if (at(i, i) == 0) {
            out_classguard g;
            out_textin(OUT_TEXT, std::string("note:  ") + name + " dropped due to zero variance\n");
            continue;
        }
        keep.push_back(i);
        names.emplace_back(name);
    }
    const int k = static_cast<int>(keep.size());
    rec.k = k;
    if (k == 0)
        return 0;
    std::vector<char> nam(static_cast<std::size_t>(k) * 33, '\0');
    for (int i = 0; i < k; ++i)
        lex_copyn(nam.data() + static_cast<std::size_t>(i) * 33, names[static_cast<std::size_t>(i)].c_str(), 33);
    if (!nobj_put("Nam", NOBJ_EST, k, nam.data(), nam.size()))
        return RC_NOMEM;
    std::vector<double> mean(static_cast<std::size_t>(k)), sd(static_cast<std::size_t>(k));
    M = mv_mat(k, k);
    for (int a = 0; a < k; ++a) {
        const int i = keep[static_cast<std::size_t>(a)];
        mean[static_cast<std::size_t>(a)] = at(0, i);
        for (int b = 0; b < k; ++b)
            M(a, b) = at(i, keep[static_cast<std::size_t>(b)]);
        // Correlations keep the standard deviations on the diagonal; with
        // covariances the row holds the square roots of the variances.
        sd[static_cast<std::size_t>(a)] = o.covariance ? std::sqrt(M(a, a)) : M(a, a);
        if (!o.covariance && M(a, a) != 0)
            M(a, a) = 1;
    }
    if (int r = mv_storerow("Mean", mean))
        return r;
    if (int r = mv_storerow("SD", sd))
        return r;
    if (int r = mv_store("Co", M))
        return r;
    psi.assign(static_cast<std::size_t>(k), 0.0);
    if (o.method == FAC_PF || o.method == FAC_IPF || o.method == FAC_ML) {
        // The starting uniquenesses: one minus the squared multiple
        // correlation, 1 / (the diagonal of the inverse).
        mv_mat inv = M;
        if (int r = mv_sweepinv(inv))
            return r;
        bool collinear = false;
        for (int i = 0; i < k; ++i) {
            const double d = inv(i, i);
            psi[static_cast<std::size_t>(i)] = d == 0 ? 0 : 1 / d;
            collinear = collinear || d == 0;
        }
        if (collinear) {
            if (o.method == FAC_ML)
                return out_errline("collinear variables specified\n", 459);
            out_textin(OUT_TEXT, "(collinear variables specified)\n");
            mv_mat ridge = M;
            for (int i = 0; i < k; ++i)
                if (psi[static_cast<std::size_t>(i)] == 0)
                    ridge(i, i) += 0.00001;
            if (int r = mv_sweepinv(ridge))
                return r;
            for (int i = 0; i < k; ++i)
                if (ridge(i, i) > 100)
                    psi[static_cast<std::size_t>(i)] = 0;
        }
        for (int i = 0; i < k; ++i)
            M(i, i) = 1 - psi[static_cast<std::size_t>(i)];
        if (int r = mv_storerow("Psi", psi))
            return r;
        if (int r = mv_storerow("Psibest", psi))
            return r;
    }
    rec.co_inverted = 0;
    return 0;
}

// Extraction by the methods other than maximum likelihood.
int fac_extract(fac_record& rec, const fac_opts& o, mv_mat& M, std::vector<double>& psi)
{
    const int k = rec.k;
    const int factors = o.factors > 0 ? o.factors : k;
    mv_mat V;
    std::vector<double> ev;
    int m = 0;
    int iteration = 0;
    for (;;) {
        if (int rc = mv_pump())
            return rc;
        V = M;
        if (int rc = mv_symeig(V, ev))
            return rc;
        int r = 0;
        for (double x : ev)
            r += x > rec.mineigen ? 1 : 0;
        m = std::min(r, factors);
        double change = 0;
        if (o.method != FAC_PC) {
            for (int j = 0; j < m; ++j) {
                const double s = std::sqrt(ev[static_cast<std::size_t>(j)]);
                for (int i = 0; i < k; ++i)
                    V(i, j) *= s;
            }
            for (int i = 0; i < k; ++i) {
                double t = 0;
                for (int j = 0; j < m; ++j)
                    t += V(i, j) * V(i, j);
                double& p = psi[static_cast<std::size_t>(i)];
                if (o.method != FAC_PCF)
                    change += (1 - p - t) * (1 - p - t);
                p = 1 - t;
            }
            if (int rc = mv_storerow("Psi", psi))
                return rc;
        }
        const bool again = o.method == FAC_IPF && ((o.citerate < 0 && change >= 1e-8) || iteration < o.citerate);
        if (!again)
            break;
        if (o.citerate < 0 && iteration >= kIpfMaxIterations) {
            out_textin(OUT_TEXT, "note: iterated principal factors did not converge in " +
                                     std::to_string(kIpfMaxIterations) + " iterations\n");
            break;
        }
        if (!mv_load("Co", M))
            return err_msg(RC_NOMEM);
        for (int i = 0; i < k; ++i) {
            double& p = psi[static_cast<std::size_t>(i)];
            if (p < 0)
                p = 0;
            M(i, i) = 1 - p;
        }
        if (int rc = mv_storerow("Psi", psi))
            return rc;
        ++iteration;
    }
    rec.nfactors = m;
    rec.nrotated = m;
    if (int rc = mv_store("Ld", mv_leftcols(V, m)))
        return rc;
    return mv_storerow("Ev", ev);
}

int fac_run(fac_record& rec, fac_opts& o)
{
    mv_mat M;
    std::vector<double> psi;
    if (int rc = fac_prepare(rec, o, M, psi))
        return rc;
    if (rec.k == 0)
        return out_errline("all variables dropped due to zero variance\n", 498);
    int rc = 0;
    if (o.method == FAC_ML) {
        rc = fac_mlfit(rec, o.ml, o.notableout, prs_cmd.in_last - prs_cmd.in_first);
    } else {
        rc = fac_extract(rec, o, M, psi);
        if (!rc && !o.notableout) {
            rc = fac_evtable(rec);
            if (!rc)
                rc = fac_tables(rec, 0);
        }
    }
    if (rc) {
        res_e_clear();
        return rc;
    }
    if (fac_saverecord(rec)) {
        res_e_clear();
        return err_msg(RC_NOMEM);
    }
    est_kind = FAC_RESULTS_KIND;
    est_tsflag = 0;
    brk_poll();
    return break_rc;
}

// The options of a run; 0 or 198 after the message.
int read_options(fac_opts& o, int nvars)
{
    if (prs_opt_find(false, 2, "pf"))
        o.method = FAC_PF;
    else if (prs_opt_find(false, 2, "ml"))
        o.method = FAC_ML;
    else if (prs_opt_find(false, 2, "ipf"))
        o.method = FAC_IPF;
    else if (prs_opt_find(false, 2, "pc"))
        o.method = FAC_PC;
    else if (prs_opt_find(false, 3, "pcf"))
        o.method = FAC_PCF;
    if (o.method == FAC_IPF) {
        o.citerate = prs_opt_int("citerate", 3, -1);
        if (o.citerate < -1)
            return out_errline("ipfiterate() must be nonnegative\n", RC_SYNTAX);
    }
    if (o.method == FAC_PC) {
        o.constant = prs_opt_onoff("constant", 3, 1) != 0;
        o.covariance = prs_opt_onoff("covariance", 3, 0) != 0;
    }
    if (o.method == FAC_ML) {
        o.ml = ml_newstate();
        if (int rc = ml_parseopts(o.ml, 4, 3, 4, 2, 2, 0))
            return rc;
        o.protect = prs_opt_int("protect", 2, 0);
        if (prs_opt_onoff("random", 1, 0))
            o.protect = -1;
    }
    double v = 0;
    if (prs_opt_numbers("factors", 2, &v, 1, true) == 1) {
        if (!(v >= 1 && v <= nvars))
            return prs_check_irange("factors", v < 1 ? 0 : nvars + 1, 1, nvars);
        o.factors = static_cast<int>(v);
    }
    o.mineigen = o.method == FAC_PCF ? 1 : kMinEigen;
    if (prs_opt_numbers("mineigen", 4, &v, 1, true) == 1 && v >= kMinEigen)
        o.mineigen = v;
    o.format = prs_opt_onoff("format", 1, 1) != 0;
    o.means = prs_opt_onoff("means", 2, 0) != 0;
    o.notableout = prs_opt_onoff("notableout", 10, 0) != 0;
    return 0;
}

// factor without a varlist: the tables of the current results.
int fac_replay()
{
    if (int rc = prs_opt_check())
        return rc;
    fac_record rec{};
    if (int rc = fac_require(rec))
        return rc;
    out_textin(OUT_TEXT, "(obs=" + std::to_string(rec.N) + ")\n");
    if (int rc = fac_evtable(rec))
        return rc;
    if (rec.method == FAC_ML)
        if (int rc = fac_lrtests(rec, false))
            return rc;
    return fac_tables(rec, 0);
}

}  // namespace

int cmd_factor(int)
{
    res_rclass_begin();
    if (int rc = est_esamplevar())
        return rc;
    prs_cmdline& c = prs_cmd;
    if (int rc = prs_standard(factor_syntax))
        return rc;
    if (c.by_state != 0) {
        if (!c.vl_given)
            return err_msg(190);
        prs_opt_unmark();
    }
    out_classguard g;
    if (!c.vl_given)
        return fac_replay();
    prs_wgt_default(prs_aweight, 1);
    fac_opts o;
    if (int rc = read_options(o, c.vl_count))
        return rc;
    if (int rc = prs_opt_check())
        return rc;
    if (c.vl_count < (o.method == FAC_ML ? 3 : 2))
        return err_msg(102);
    fac_record rec{};
    rec.mineigen = o.mineigen;
    rec.method = o.method;
    rec.citerate = o.citerate;
    rec.protect = o.protect;
    rec.covariance = o.covariance;
    rec.aweights = est_hasweights() && c.wgt_typeeff == prs_aweight;
    rec.format = o.format;
    rec.constant = o.constant;
    rec.means = o.means;
    rec.score_rotated = -1;
    rec.nfactors = o.factors > 0 ? o.factors : c.vl_count;
    rec.factors_not_given = o.factors > 0 ? 0 : 1;
    const int rc = fac_run(rec, o);
    stat_setresult("N", 1, rec.N);
    stat_setresult("k_f", 2, rc ? 0 : rec.nfactors);
    return reg_byrc(rc);
}
