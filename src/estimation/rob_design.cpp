// Survey-design (linearized) variance: from a model variance V (k x k) and
// one score variable per equation, V G V with G the between-PSU variance of
// the PSU score totals within strata, under an optional finite population
// correction and subpopulation; on request also the variance under simple
// random sampling, V S V.  Serves the `_robust` command (programs of the
// command language replace e(V) or a matrix of their own) and the built-in
// estimators through rob_designvce.
//
// For observation j and equation e with score s_ej, the design vector d_j
// has d_jc = s_ej x_jc over the columns c of e (x the column's variable, 1
// for "_cons"); w_j is the weight and delta_j marks subpopulation members.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "rob_private.h"
#include "zanto/lang/argparse.h"
#include "zanto/interp/interp.h"
#include "zanto/platform/break.h"
#include "zanto/estimation/est_robust.h"
#include "zanto/expr/expr.h"
#include "zanto/matrix/matrix.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/core/rc.h"

// Computes sandwich variances V G V for survey designs. cmd__robust and rob_designvce fill a
// rob_design request and hand it to run_design, which settles the observation list with its
// parallel weights, sorts both when strata or PSUs are given, and picks one of three variants to
// accumulate G. post_design then multiplies by V and writes the result back where V came from.
// Groups are found by comparing neighbours in the list, so the sort must come before the variants.
// The variants fill lower triangles, so G and S must be mirrored before they are multiplied.
constexpr prs_spec robust_syntax{
    .varlist = prs_required, .weights = prs_optional, .wgtmask = prs_allweights, .options = prs_allowed};

// ---- shared helpers ----------------------------------------------------------------------

bool rob_samevalue(int v, int a, int b)
{
    // Each string gets its own buffer because both values must be readable at the same time for
    // the comparison.
    if (ds_isstrtype(var_type(v))) {
        char x[DS_STRMAX + 1], y[DS_STRMAX + 1];
        return std::strcmp(ds_getstr(v, a, x), ds_getstr(v, b, y)) == 0;
    }
    return ds_getnum(v, a) == ds_getnum(v, b);
}

namespace {

int cmp_value(int v, int a, int b)
{
    if (ds_isstrtype(var_type(v))) {
        char x[DS_STRMAX + 1], y[DS_STRMAX + 1];
        const int c = std::strcmp(ds_getstr(v, a, x), ds_getstr(v, b, y));
        return c < 0 ? -1 : c > 0;
    }
    const double x = ds_getnum(v, a), y = ds_getnum(v, b);
    return x < y ? -1 : x > y;
}

}  // namespace

void rob_sortlist(std::vector<int>& list, int strata, int psu)
{
    // Sorts by stratum, then by PSU within stratum, so that each group becomes one unbroken run.
    // The sort is stable, so observations that tie on both keep their earlier order. A variable
    // number of 0 means that key is absent.
    std::stable_sort(list.begin(), list.end(), [&](int a, int b) {
        if (strata) {
            const int c = cmp_value(strata, a, b);
            if (c)
                return c < 0;
        }
        return psu ? cmp_value(psu, a, b) < 0 : false;
    });
}

bool rob_design_ok(int v, int i)
{
    // A design variable may be a string, and there the empty string counts as missing.
    if (ds_isstrtype(var_type(v))) {
        char buf[DS_STRMAX + 1];
        return ds_getstr(v, i, buf)[0] != '\0';
    }
    return !est_missing(ds_getnum(v, i));
}

int rob_errline(const std::string& text, int code) { return out_errline(text + "\n", code); }

void rob_noobs_note()
{
    out_classguard g;
    out_textin(OUT_TEXT, "no observations\n");
}

// Called for every observation of a stratum, members of the subpopulation or not. The first value
// seen becomes the stratum's f and later ones must agree with it. Returns 0 at once when no
// correction variable was given.
int rob_fpc::check(int obs)
{
    if (!var)
        return 0;
    const double x = ds_getnum(var, obs);
    if (x < 0)
        return rob_errline("fpc must be >= 0", 462);
    if (first) {
        f = x;
        first = false;
        return 0;
    }
    // The difference is relative for values above 1 and absolute below, so rounding in large
    // totals passes. 1000 against 1000.00001 gives about 1e-8 and is accepted; 0.1 against 0.2
    // gives 0.1 and is refused.
    if (std::fabs(x - f) / std::max(x, 1.0) > 1e-7)
        return rob_errline("fpc for all observations within a stratum must be the same", 462);
    return 0;
}

// Turns the stratum's f into the variance multiplier for n sampled units. A value above 1 is a
// population total: n = 10 and f = 200 give 1 - 10/200 = 0.95. A value up to 1 is a sampling rate:
// 0.05 also gives 0.95, and exactly 1 gives 0. Call it after check() has seen the stratum, since f
// is set there.
double rob_fpc::factor(double n, int* rc)
{
    *rc = 0;
    if (!var)
        return 1;
    const int fm = f > 1 ? 1 : 0;
    // A total smaller than the number of units drawn is impossible. The form found in one stratum
    // is remembered, and a later stratum that switches between rates and totals is an error.
    if ((fm == 1 && f < n) || (form >= 0 && fm != form)) {
        *rc = rob_errline("fpc must be <= 1 if a rate, or >= no. sampled PSUs per stratum if PSU totals", 462);
        return 0;
    }
    form = fm;
    return fm ? 1 - n / f : 1 - f;
}

// Adds g times v v' to the lower triangle of M and leaves the upper one alone. Callers run
// rob_mirror once after all the updates.
void rob_rank1(double* M, int k, double g, const double* v)
{
    for (int a = 0; a < k; ++a) {
        const double ga = g * v[a];
        if (ga == 0)
            continue;
        double* row = M + static_cast<std::size_t>(a) * k;
        int b = 0;
        // Row a has a + 1 entries to update, taken four at a time, and the loop below finishes the
        // remainder. For a = 5 the block covers columns 0 to 3 and the tail covers 4 and 5.
        for (; b + 3 <= a; b += 4) {
            row[b] += ga * v[b];
            row[b + 1] += ga * v[b + 1];
            row[b + 2] += ga * v[b + 2];
            row[b + 3] += ga * v[b + 3];
        }
        for (; b <= a; ++b)
            row[b] += ga * v[b];
    }
}

// Adds the rank-one term of a * v - z. With a the number of units, v a unit's total and z the
// stratum total, this is the unit's deviation from the stratum mean times a, which avoids a
// division per column. tmp must be separate storage because z is used again for the next unit.
void rob_rank1c(double* M, int k, double g, double a, const double* v, const double* z, double* tmp)
{
    for (int c = 0; c < k; ++c)
        tmp[c] = a * v[c] - z[c];
    rob_rank1(M, k, g, tmp);
}

void rob_mirror(double* M, int k)
{
    for (int a = 0; a < k; ++a)
        for (int b = 0; b < a; ++b)
            M[static_cast<std::size_t>(b) * k + a] = M[static_cast<std::size_t>(a) * k + b];
}

// R must not overlap A or B, since its entries are written while both inputs are still being read.
void rob_mul(const double* A, const double* B, double* R, int k)
{
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) {
            double s = 0;
            for (int m = 0; m < k; ++m)
                s += A[static_cast<std::size_t>(i) * k + m] * B[static_cast<std::size_t>(m) * k + j];
            R[static_cast<std::size_t>(i) * k + j] = s;
        }
}

// ---- the engine -----------------------------------------------------------------------------

namespace {

// Working state for one run. The request is held by reference, so the counts and the sorted list
// that the steps store are seen by the caller.
struct design_run {
    rob_design& d;
    std::vector<prs_tsop> ops;  // per column (when col_ops is set)
    // Runs parallel to d.list, so any reordering of the list has to move these too.
    std::vector<double> wt;     // weight per list entry
    bool weighted = false, fw = false, aw = false;
    int k = 0;
    // G collects the design-based middle matrix and S the one for simple random sampling, which is
    // sized when that variance is requested. dv and tmp are scratch vectors that the next call
    // overwrites.
    std::vector<double> G, S, dv, tmp;

    explicit design_run(rob_design& req) : d(req) {}

    double colvalue(int c, int obs) const
    {
        // Variable number 0 marks the constant, whose value is 1. Operator entries use 0 for none,
        // so the test on col_ops keeps plain columns away from the operator lookup.
        const int v = d.col_vars[static_cast<std::size_t>(c)];
        if (!v)
            return 1;
        if (!d.col_ops.empty() && d.col_ops[static_cast<std::size_t>(c)])
            return prs_ts_value(ops[static_cast<std::size_t>(c)], v, obs);
        return ds_getnum(v, obs);
    }

    // The design vector of observation obs into dv.
    void dvec(int obs)
    {
        // Each equation's score multiplies its own block of columns. With blocks 0-1 and 2-2,
        // scores 2 and 3, and column values 5, 1 and 1, the vector is 10, 2, 3.
        std::fill(dv.begin(), dv.end(), 0.0);
        for (int e = 0; e < d.neq; ++e) {
            const double s = ds_getnum(d.score_vars[static_cast<std::size_t>(e)], obs);
            const auto [f, l] = d.eq_ranges[static_cast<std::size_t>(e)];
            for (int c = f; c <= l; ++c)
                dv[static_cast<std::size_t>(c)] = s * colvalue(c, obs);
        }
    }

    bool member(int obs) const { return !d.subpop_var || ds_getnum(d.subpop_var, obs) != 0; }
};

int fatal_nobs(const rob_design& d)
{
    return rob_errline(
        "number of obs must be greater than " + std::to_string(d.minus) + " for robust variance computation", 461);
}

const char* unit_word(const rob_design& d) { return d.psu_word ? "PSU" : "cluster"; }

// No strata and no PSUs: one term per observation.
int variant_unstratified(design_run& r, bool marker)
{
    rob_design& d = r.d;
    const int k = r.k;
    rob_fpc fpc;
    fpc.var = d.fpc_var;
    double wsum = 0, wsub = 0;
    int count = 0, nsub = 0;
    for (std::size_t t = 0; t < d.list.size(); ++t) {
        if (int rc = brk_poll())
            return rc;
        const int j = d.list[t];
        const double w = r.wt[t];
        ++count;
        wsum += w;
        if (int rc = fpc.check(j))
            return rc;
        // Observations outside the subpopulation have already been counted and checked above. They
        // add nothing to G, but they do belong to the design, so N includes them.
        if (!r.member(j))
            continue;
        if (d.subpop_var) {
            ++nsub;
            wsub += w;
        }
        r.dvec(j);
        if (d.vsrs)
            rob_rank1(r.S.data(), k, w, r.dv.data());
        // A frequency weight stands for w identical observations, each adding its own term, hence
        // w. Other weights scale the score itself, so its square carries w * w. With w = 3 the
        // factors are 3 and 9.
        rob_rank1(r.G.data(), k, r.fw ? w : w * w, r.dv.data());
    }
    double N = d.n;
    // In this mode run_design has not counted the sample, so the counts are filled in here from
    // the pass just made. The result -1 tells run_design that there were no observations, apart
    // from the positive error codes.
    if (marker) {
        N = r.fw ? wsum : count;
        d.n = N;
        d.sum_w = wsum;
        d.sum_wsub = wsub;
        d.nobs = count;
        d.n_sub = nsub;
        if (N == 0)
            return -1;
    }
    // With N = 100 and minus = 4 the multiplier is 100 / 96. When N does not exceed minus and that
    // is not fatal, it stays 0 and so does the whole of G.
    double rf = 0;
    if (N > d.minus)
        rf = N / (N - d.minus);
    else if (d.fatal)
        return fatal_nobs(d);
    int rc = 0;
    rf *= fpc.factor(N, &rc);
    if (rc)
        return rc;
    for (double& g : r.G)
        g *= rf;
    d.n_psu = N;
    d.n_strata = 1;
    return 0;
}

// PSUs without strata.
int variant_psu(design_run& r)
{
    rob_design& d = r.d;
    const int k = r.k;
    rob_fpc fpc;
    fpc.var = d.fpc_var;
    std::vector<double> z(static_cast<std::size_t>(k));
    long M = 0;
    for (std::size_t t = 0; t < d.list.size(); ++t) {
        if (int rc = brk_poll())
            return rc;
        const int j = d.list[t];
        // Relies on the list being sorted by PSU: a change from the previous entry starts a new
        // total, and a change to the next entry closes it.
        if (t == 0 || !rob_samevalue(d.psu_var, d.list[t - 1], j))
            std::fill(z.begin(), z.end(), 0.0);
        if (int rc = fpc.check(j))
            return rc;
        if (r.member(j)) {
            const double w = r.wt[t];
            r.dvec(j);
            for (int c = 0; c < k; ++c)
                z[static_cast<std::size_t>(c)] += w * r.dv[static_cast<std::size_t>(c)];
            if (d.vsrs)
                rob_rank1(r.S.data(), k, w, r.dv.data());
        }
        if (t + 1 == d.list.size() || !rob_samevalue(d.psu_var, d.list[t + 1], j)) {
            // A PSU without subpopulation members adds a zero total here but still counts in M,
            // which keeps the number of sampled units right.
            rob_rank1(r.G.data(), k, 1.0, z.data());
            ++M;
        }
    }
    const double N = d.n;
    double rf = 1;
    if (d.minus != 0) {
        if (N <= d.minus) {
            if (d.fatal)
                return fatal_nobs(d);
            rf = 0;
        } else if (M <= 1) {
            if (d.fatal)
                return rob_errline(std::string("only one ") + unit_word(d) + " detected", 460);
            rf = 0;
        } else {
            // With 20 PSUs, 100 observations and minus = 5 this is 20/19 * 99/95, about 1.097.
            // When minus is 0 the block is skipped and G is left unscaled.
            rf = static_cast<double>(M) / (M - 1) * (N - 1) / (N - d.minus);
        }
    }
    int rc = 0;
    rf *= fpc.factor(static_cast<double>(M), &rc);
    if (rc)
        return rc;
    for (double& g : r.G)
        g *= rf;
    d.n_psu = static_cast<double>(M);
    d.n_strata = 1;
    return 0;
}

// Strata, with PSUs or with each observation its own PSU.
int variant_strata(design_run& r)
{
    rob_design& d = r.d;
    const int k = r.k;
    const bool psus = d.psu_var != 0;
    double h = 1;
    const double N = d.n;
    if (N <= d.minus) {
        if (d.fatal)
            return fatal_nobs(d);
        h = 0;
    } else if (d.minus > 1) {
        // No adjustment is needed for minus = 1, where the ratio would be 1, so h keeps its start
        // value there and for minus = 0.
        h = (N - 1) / (N - d.minus);
    }
    rob_fpc fpc;
    fpc.var = d.fpc_var;
    std::vector<double> zh(static_cast<std::size_t>(k)), zi(static_cast<std::size_t>(k));
    d.n_psu = 0;
    d.n_strata = 0;
    const std::size_t n = d.list.size();
    for (std::size_t s0 = 0; s0 < n;) {
        // s0 to s1 - 1 is one stratum, found as a run of equal values in the sorted list.
        std::size_t s1 = s0 + 1;
        while (s1 < n && rob_samevalue(d.strata_var, d.list[s0], d.list[s1]))
            ++s1;
        // Pass one: units, the fpc check, the stratum total.
        fpc.open();
        std::fill(zh.begin(), zh.end(), 0.0);
        double nh = 0;
        for (std::size_t t = s0; t < s1; ++t) {
            if (int rc = brk_poll())
                return rc;
            const int j = d.list[t];
            if (int rc = fpc.check(j))
                return rc;
            // The first entry of a stratum always opens a PSU, so a PSU code that is reused in the
            // next stratum counts as a different unit.
            if (psus)
                nh += (t == s0 || !rob_samevalue(d.psu_var, d.list[t - 1], j)) ? 1 : 0;
            else
                nh += r.fw ? r.wt[t] : 1;
            if (r.member(j)) {
                r.dvec(j);
                for (int c = 0; c < k; ++c)
                    zh[static_cast<std::size_t>(c)] += r.wt[t] * r.dv[static_cast<std::size_t>(c)];
            }
        }
        double ch;
        if (d.minus == 0) {
            // Cancels the factor nh that rob_rank1c puts into each deviation, which leaves the
            // plain sum of squared deviations from the mean with no small-sample factor.
            ch = 1 / (nh * nh);
        } else if (nh <= 1) {
            if (d.fatal)
                return rob_errline(psus ? std::string("stratum with only one ") + unit_word(d) + " detected"
                                        : std::string("stratum with only one observation detected"),
                                   460);
            // A stratum with one unit has no variance between units. When that is not fatal, h
            // becomes 0, later strata then get ch = 0, and the end of the function clears what
            // earlier strata had added.
            h = 0;
            ch = 0;
        } else {
            // Take two units with totals 3 and 5, h = 1. zh is 8, the scaled deviations are 2 * 3
            // - 8 = -2 and 2 * 5 - 8 = 2, ch is 1/2, and the sum is (4 + 4) / 2 = 4. That equals
            // nh / (nh - 1) times the squared deviations from the mean, 2 * (1 + 1).
            ch = h / (nh * (nh - 1));
        }
        int rc = 0;
        ch *= fpc.factor(nh, &rc);
        if (rc)
            return rc;
        // Pass two: the units' deviations from the stratum total.
        if (psus) {
            for (std::size_t t = s0; t < s1; ++t) {
                const int j = d.list[t];
                if (t == s0 || !rob_samevalue(d.psu_var, d.list[t - 1], j))
                    std::fill(zi.begin(), zi.end(), 0.0);
                if (r.member(j)) {
                    const double w = r.wt[t];
                    r.dvec(j);
                    for (int c = 0; c < k; ++c)
                        zi[static_cast<std::size_t>(c)] += w * r.dv[static_cast<std::size_t>(c)];
                    if (d.vsrs)
                        rob_rank1(r.S.data(), k, w, r.dv.data());
                }
                // This runs even when the PSU has no members. Its total is then zero and its
                // deviation is minus the stratum total, which the variance between units needs.
                if (t + 1 == s1 || !rob_samevalue(d.psu_var, d.list[t + 1], j))
                    rob_rank1c(r.G.data(), k, ch, nh, zi.data(), zh.data(), r.tmp.data());
            }
        } else {
            std::vector<double> zero(static_cast<std::size_t>(k), 0.0);
            for (std::size_t t = s0; t < s1; ++t) {
                const int j = d.list[t];
                const double w = r.wt[t];
                if (r.member(j)) {
                    r.dvec(j);
                    if (r.fw) {
                        // The weight multiplies the term and not the score, because w identical
                        // observations each deviate by the same amount. nh was built from the
                        // weights in pass one to match.
                        rob_rank1c(r.G.data(), k, w * ch, nh, r.dv.data(), zh.data(), r.tmp.data());
                    } else {
                        for (int c = 0; c < k; ++c)
                            zi[static_cast<std::size_t>(c)] = w * r.dv[static_cast<std::size_t>(c)];
                        rob_rank1c(r.G.data(), k, ch, nh, zi.data(), zh.data(), r.tmp.data());
                    }
                    if (d.vsrs)
                        rob_rank1(r.S.data(), k, w, r.dv.data());
                } else {
                    // A nonmember is a unit with total zero, so its deviation is just -zh.
                    // Skipping it would understate the variation within the stratum.
                    rob_rank1c(r.G.data(), k, r.fw ? w * ch : ch, 0, zero.data(), zh.data(), r.tmp.data());
                }
            }
        }
        d.n_psu += nh;
        d.n_strata += 1;
        s0 = s1;
    }
    if (h == 0)
        std::fill(r.G.begin(), r.G.end(), 0.0);
    return 0;
}

// Marks the sample of the _robust command: the list, the weights and the counts.
int mark_sample(design_run& r)
{
    rob_design& d = r.d;
    const prs_cmdline& c = prs_cmd;
    expr_code* wexp = r.weighted ? &prs_expcode() : nullptr;
    const int wtype = c.wgt_typeeff;
    double wsum = 0, wsub = 0;
    prs_ifahead ahead;  // the `if` test evaluated ahead (the loop writes no data)
    for (int j = c.in_first; j <= c.in_last; ++j) {
        // The weight is checked before observations with missing values are dropped. A negative or
        // fractional weight therefore stops the command even on an observation that would not have
        // been used, as long as it passes the if condition.
        if (int rc = brk_poll())
            return rc;
        if (!prs_ifobs(j))
            continue;
        bool cand = true;
        for (int s : d.score_vars)
            if (est_missing(ds_getnum(s, j)))
                cand = false;
        for (int col = 0; cand && col < d.ncols1; ++col)
            if (d.col_vars[static_cast<std::size_t>(col)] && est_missing(r.colvalue(col, j)))
                cand = false;
        if (cand && d.strata_var && !rob_design_ok(d.strata_var, j))
            cand = false;
        if (cand && d.psu_var && !rob_design_ok(d.psu_var, j))
            cand = false;
        if (cand && d.fpc_var && est_missing(ds_getnum(d.fpc_var, j)))
            cand = false;
        if (cand && d.subpop_var && est_missing(ds_getnum(d.subpop_var, j)))
            cand = false;
        double w = 1;
        if (r.weighted) {
            w = expr_evalnum(wexp, j);
            if (est_missing(w))
                continue;
            // Zero weights drop the observation unless zeroweight was given, and that option has
            // no effect on frequency weights.
            if (w == 0 && !(d.zeroweight && wtype != prs_fweight))
                continue;
            if (w < 0 && wtype != prs_iweight)
                return err_msg(402);
            if (wtype == prs_fweight && std::trunc(w) != w)
                return err_msg(401);
        }
        if (!cand)
            continue;
        wsum += w;
        d.list.push_back(j);
        r.wt.push_back(w);
        if (d.subpop_var && ds_getnum(d.subpop_var, j) != 0) {
            ++d.n_sub;
            wsub += w;
        }
    }
    d.nobs = static_cast<int>(d.list.size());
    d.n = d.nobs;
    d.in_obs_order = 1;
    if (r.weighted) {
        if (r.fw) {
            // With frequency weights the number of observations is the sum of the weights, rounded
            // to remove any summing error. For other kinds d.n stays the number of list entries.
            d.sum_w = d.n = std::floor(wsum + 0.5);
            d.sum_wsub = std::floor(wsub + 0.5);
        } else {
            d.sum_w = wsum;
            d.sum_wsub = wsub;
        }
    }
    return 0;
}

// V read from where the request says: the estimation "VCE", a user matrix,
// or the caller's work array (vin).
bool read_v(const rob_design& d, const double* vin, std::vector<double>& V)
{
    const int k = d.k;
    V.assign(static_cast<std::size_t>(k) * k, 0.0);
    // The caller's work array has rows of length matsize, while V is packed with rows of length k,
    // so the copy changes the stride.
    if (d.vns == 19) {
        for (int i = 0; i < k; ++i)
            for (int j = 0; j < k; ++j)
                V[static_cast<std::size_t>(i) * k + j] = vin[static_cast<std::size_t>(i) * settings.matsize + j];
        return true;
    }
    mat_nsguard g(d.vns);
    mat_desc m;
    if (!mat_open(d.vname, &m) || m.rows < k || m.cols < k)
        return false;
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j)
            V[static_cast<std::size_t>(i) * k + j] = mat_get(&m, i, j);
    return true;
}

// Stores a k x k matrix into a matrix of namespace ns, keeping an existing
// matrix's names.  0 or 950.
int store_square(const char* name, int ns, const std::vector<double>& A, int k)
{
    mat_nsguard g(ns);
    mat_desc m;
    // Writes in place when the existing matrix has the right shape and is not sparse; otherwise a
    // new matrix is stored under the name.
    if (mat_open(name, &m) && m.rows == k && m.cols == k && m.kind != MAT_SPARSE) {
        for (int i = 0; i < k; ++i)
            for (int j = 0; j < k; ++j)
                mat_set(&m, i, j, A[static_cast<std::size_t>(i) * k + j]);
        return 0;
    }
    return mat_store(name, MAT_FULL, A.data(), k, 0, k - 1, 0, k - 1) ? 0 : RC_NOMEM;
}

// Posts V G V (and V S V) where the request says.
int post_design(design_run& r, double* vin)
{
    rob_design& d = r.d;
    const int k = r.k;
    double a = 1;
    if (r.aw) {
        if (d.sum_w == 0)
            return err_msg(463);
        // Rescales analytic weights to average 1. The factor is squared because G holds squared
        // weights. With n = 4 and a weight sum of 8, each weight is halved and a is 0.25.
        a = (d.n / d.sum_w) * (d.n / d.sum_w);
        for (double& g : r.G)
            g *= a;
    }
    std::vector<double> V, T(static_cast<std::size_t>(k) * k), R(static_cast<std::size_t>(k) * k);
    if (!read_v(d, vin, V))
        return err_msg(RC_NOMEM);
    if (d.vsrs) {
        const double f0 = d.minus != 0 ? 1 : 0;
        double l = d.n, m = d.n;
        if (r.weighted)
            l = d.sum_w;
        // By default the whole sample sets the scale. With srssubpop, both the weight total l and
        // the observation count m are taken from the subpopulation instead.
        if (d.srssubpop && d.subpop_var) {
            if (r.weighted) {
                l = d.sum_wsub;
                m = r.fw ? d.sum_wsub : d.n_sub;
            } else {
                l = m = d.n_sub;
            }
        }
        // Gives 0 instead of dividing by zero when there is no weight or too few observations.
        double o = (l == 0 || m <= f0) ? 0 : l / (m - f0);
        if (d.fpc_var && o != 0)
            o *= 1 - m / l;
        if (r.aw)
            o *= a;
        for (double& s : r.S)
            s *= o;
        // rob_mul reads full matrices, and the accumulation has filled just the lower triangle.
        rob_mirror(r.S.data(), k);
        rob_mul(V.data(), r.S.data(), T.data(), k);
        rob_mul(T.data(), V.data(), R.data(), k);
        if (int rc = store_square(d.vsrs_name, MAT_NS_USER, R, k))
            return rc;
        std::vector<mat_stripe> names;
        if (d.vns == 9) {
            names = mat_stripe_read(d.vname, MAT_NS_USER, 1, k);
        } else {
            names = est_coefnames();
            names.resize(static_cast<std::size_t>(k));
        }
        if (mat_stripe_write(d.vsrs_name, MAT_NS_USER, 0, names) ||
            mat_stripe_write(d.vsrs_name, MAT_NS_USER, 1, names)) {
            // If the names cannot be written, the new matrix is removed, so that none is left
            // behind without its row and column names.
            mat_dropname(d.vsrs_name, MAT_NS_USER);
            return RC_NOMEM;
        }
    }
    rob_mirror(r.G.data(), k);
    rob_mul(V.data(), r.G.data(), T.data(), k);
    rob_mul(T.data(), V.data(), R.data(), k);
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < i; ++j) {
            // Rounding in the two products can make mirrored entries differ in their last digits.
            // Averaging them makes R exactly symmetric, which the symmetric storage below relies
            // on.
            const double x = 0.5 * (R[static_cast<std::size_t>(i) * k + j] + R[static_cast<std::size_t>(j) * k + i]);
            R[static_cast<std::size_t>(i) * k + j] = R[static_cast<std::size_t>(j) * k + i] = x;
        }
    switch (d.vns) {
    case 5: {
        mat_nsguard g(MAT_NS_EST);
        if (!mat_store("VCE", MAT_SYM, R.data(), k, 0, k - 1, 0, k - 1))
            return res_e_fail(false);
        int rc = res_e_post_vcetype("Robust");
        // Cluster results left by the earlier estimation are dropped first and posted again when
        // this run has a PSU variable, so they always describe the new variance.
        res_e_drop_clustvar();
        res_e_drop_nclust();
        if (!rc && d.psu_var) {
            rc = res_e_post_clustvar(var_name(d.psu_var));
            if (!rc)
                rc = res_e_post_nclust(static_cast<int>(d.n_psu));
        }
        return rc;
    }
    case 9: return store_square(d.vname, MAT_NS_USER, R, k);
    default:
        for (int i = 0; i < k; ++i)
            for (int j = 0; j < k; ++j)
                vin[static_cast<std::size_t>(i) * settings.matsize + j] = R[static_cast<std::size_t>(i) * k + j];
        return 0;
    }
}

// The engine: sample, variant, posting.  *none: no observations.
int run_design(rob_design& d, double* vin, bool* none)
{
    *none = false;
    design_run r(d);
    r.k = d.k;
    r.weighted = d.wtype != 0;
    r.fw = d.wtype == prs_fweight;
    r.aw = d.wtype == prs_aweight;
    // A single equation without an explicit range covers the first ncols1 columns.
    if (d.eq_ranges.empty() && d.neq == 1)
        d.eq_ranges.emplace_back(0, d.ncols1 - 1);
    try {
        r.G.assign(static_cast<std::size_t>(r.k) * r.k, 0.0);
        if (d.vsrs)
            r.S.assign(static_cast<std::size_t>(r.k) * r.k, 0.0);
        r.dv.assign(static_cast<std::size_t>(r.k), 0.0);
        r.tmp.assign(static_cast<std::size_t>(r.k), 0.0);
    } catch (const std::bad_alloc&) {
        return err_msg(RC_NOMEM_OS);
    }
    bool anyop = false;
    r.ops.resize(d.col_vars.size());
    for (std::size_t c = 0; c < d.col_ops.size(); ++c)
        if (d.col_ops[c]) {
            // Operator numbers start at 1 because 0 means none, hence the shift. The records must
            // be in place, and the time settings loaded below, before any column value is read.
            r.ops[c] = prs_cmd.tsops[d.col_ops[c] - 1];
            anyop = true;
        }
    if (anyop)
        if (int rc = prs_tsset_load())
            return rc;
    bool marker = false;
    if (d.sample_var) {
        // With a sample variable and no count, the list is built here. If there are no strata or
        // PSUs, the variant does the counting in its own pass. With a count already set, the
        // caller's list is used as it stands and just the weights are read.
        if (d.nobs == 0) {
            d.list.clear();
            for (int i = prs_cmd.in_first; i <= prs_cmd.in_last; ++i)
                if (ds_getlong(d.sample_var, i) != 0) {
                    d.list.push_back(i);
                    r.wt.push_back(d.wgt_var ? ds_getnum(d.wgt_var, i) : 1.0);
                }
            marker = !d.strata_var && !d.psu_var;
            if (!marker)
                d.nobs = static_cast<int>(d.list.size());
        } else {
            for (int i : d.list)
                r.wt.push_back(d.wgt_var ? ds_getnum(d.wgt_var, i) : 1.0);
        }
    } else if (int rc = mark_sample(r)) {
        return rc;
    }
    int rc;
    if (marker) {
        rc = variant_unstratified(r, true);
        if (rc < 0) {
            rob_noobs_note();
            *none = true;
            return 0;
        }
    } else {
        if (d.nobs == 0) {
            rob_noobs_note();
            *none = true;
            return 0;
        }
        if (!d.strata_var && !d.psu_var) {
            rc = variant_unstratified(r, false);
        } else {
            // The weights follow their observations through the sort.
            std::vector<std::pair<int, double>> lw;
            for (std::size_t t = 0; t < d.list.size(); ++t)
                lw.emplace_back(d.list[t], r.wt[t]);
            std::vector<int> order(d.list);
            rob_sortlist(order, d.strata_var, d.psu_var);
            // Indexed by observation number, which starts at 1, so one extra place is needed. Each
            // weight can then be looked up again after the list has changed order.
            std::vector<double> wmap(static_cast<std::size_t>(ds_nobs()) + 1, 0.0);
            for (const auto& [i, w] : lw)
                wmap[static_cast<std::size_t>(i)] = w;
            d.list = order;
            for (std::size_t t = 0; t < d.list.size(); ++t)
                r.wt[t] = wmap[static_cast<std::size_t>(d.list[t])];
            rc = d.strata_var ? variant_strata(r) : variant_psu(r);
        }
    }
    if (rc)
        return rc;
    return post_design(r, vin);
}

}  // namespace

// Resets the request for a single equation. The first variable of the list is skipped and the rest
// become the columns. The caller still has to supply the scores, and a constant column if it wants
// one.
void rob_initdesign(rob_design& d)
{
    d = rob_design{};
    d.neq = 1;
    d.col_vars.clear();
    for (int i = 1; i < prs_cmd.vl_count; ++i)
        d.col_vars.push_back(prs_vl_var(i));
    d.ncols1 = d.k = static_cast<int>(d.col_vars.size());
    d.minus = 1;
    d.wtype = est_hasweights() ? prs_cmd.wgt_typeeff : 0;
}

// On entry work holds V in rows of length matsize, and on success the robust variance replaces it.
// If the sample is empty, a note is printed, the result is 0 and work is unchanged.
int rob_designvce(rob_design& d, double* work)
{
    if (d.k > settings.matsize)
        return err_msg(908);
    d.vns = 19;
    bool none = false;
    return run_design(d, work, &none);
}

// ---- the _robust command -----------------------------------------------------------------------

int cmd__robust(int)
{
    prs_cmdline& c = prs_cmd;
    if (int rc = prs_standard(robust_syntax))
        return rc;
    if (c.vl_count > 200)
        return err_msg(RC_TOOMANYVARS);
    rob_design d;
    int v = 0;
    d.strata_var = prs_opt_varlist("strata", 3, &v, 1) == 1 ? v : 0;
    d.psu_var = prs_opt_varlist("psu", 3, &v, 1) == 1 ? v : 0;
    d.psu_word = 1;
    // cluster() is consulted when psu() gave no variable. Both fill the same field, and psu_word
    // decides which word the error messages use.
    if (!d.psu_var) {
        d.psu_var = prs_opt_varlist("cluster", 2, &v, 1) == 1 ? v : 0;
        if (d.psu_var)
            d.psu_word = 0;
    }
    d.fpc_var = prs_opt_varlist("fpc", 3, &v, 1) == 1 ? v : 0;
    d.subpop_var = prs_opt_varlist("subpop", 3, &v, 1) == 1 ? v : 0;
    d.minus = prs_opt_int("minus", 5, 1);
    d.zeroweight = prs_opt_find(false, 4, "zeroweight") ? 1 : 0;
    char vname[40], vsrs[40];
    prs_opt_words("variance", 1, vname, 33, 1);
    prs_opt_words("vsrs", 4, vsrs, 33, 1);
    // The option is looked up when both vsrs() and subpop() are present, the one case in which
    // post_design makes use of it.
    if (vsrs[0] && d.subpop_var)
        d.srssubpop = prs_opt_find(false, 3, "srssubpop") ? 1 : 0;
    d.fatal = prs_opt_onoff("fatal", 5, 1) ? 1 : 0;
    if (int rc = prs_opt_check())
        return rc;
    if (d.minus < 0)
        return rob_errline("minus() must be >= 0", RC_SYNTAX);
    if (vsrs[0])
        if (int rc = mat_checkname(vsrs, nullptr))
            return rc;
    est_wgtassumed(prs_pweight);
    d.wtype = est_hasweights() ? c.wgt_typeeff : 0;
    d.neq = c.vl_count;
    for (int i = 0; i < c.vl_count; ++i)
        d.score_vars.push_back(prs_vl_var(i));
    d.vsrs = vsrs[0] ? 1 : 0;
    lex_copyn(d.vsrs_name, vsrs, sizeof d.vsrs_name);
    std::vector<mat_stripe> names;
    // Without variance() the current estimation supplies V, its size and the column names, so
    // posted results with a coefficient vector must exist. Otherwise a user matrix supplies all
    // three and has to be symmetric.
    if (!vname[0]) {
        lex_copyn(d.vname, "VCE", sizeof d.vname);
        d.vns = MAT_NS_EST;
        const int cls = res_e_kind();
        if (cls != EST_CLASS_POSTED && cls != EST_CLASS_POSTEDEQ)
            return err_msg(301);
        mat_nsguard g(MAT_NS_EST);
        mat_desc b;
        if (!mat_open("_b", &b))
            return err_msg(301);
        d.k = b.cols;
        names = est_coefnames();
    } else {
        lex_copyn(d.vname, vname, sizeof d.vname);
        d.vns = MAT_NS_USER;
        mat_desc m;
        if (int rc = mat_openns(vname, MAT_NS_USER, &m))
            return rc;
        if (!mat_issym_desc(&m))
            return err_msg(505);
        d.k = m.rows;
        names = mat_stripe_read(vname, MAT_NS_USER, 1, d.k);
    }
    d.ncols1 = d.k;
    if (static_cast<int>(names.size()) < d.k)
        return err_msg(9000);
    // The columns: variables (with operators) and equation blocks.
    d.col_ops.assign(static_cast<std::size_t>(d.k), 0);
    std::string eqname;
    for (int col = 0; col < d.k; ++col) {
        const mat_stripe& s = names[static_cast<std::size_t>(col)];
        const std::string nm = s.nametext(), op = s.optext(), eq = s.eqtext();
        int var = 0;
        // A constant column keeps variable number 0, which colvalue turns into 1. Any other name
        // must match a variable in the data.
        if (nm != "_cons") {
            var = varname_lookup(nm.c_str(), 1, true);
            if (var < 0)
                return -var;
            if (!op.empty()) {
                prs_tsop rec;
                if (int rc = prs_tsop_parse(rec, op.c_str()))
                    return rc;
                prs_tspair pair;
                if (int rc = prs_tsop_intern(pair, rec))
                    return rc;
                d.col_ops[static_cast<std::size_t>(col)] = pair.op;
            }
        }
        d.col_vars.push_back(var);
        // A change of equation name closes the previous block and opens a new one. Names a, a, b
        // give the ranges 0-1 and 2-2 and need two scores. An equation name that comes back later
        // would count as another block.
        if (col == 0 || eq != eqname) {
            if (col > 0)
                d.eq_ranges.back().second = col - 1;
            if (static_cast<int>(d.eq_ranges.size()) >= d.neq)
                return rob_errline("number of scores must equal number of equations", RC_SYNTAX);
            d.eq_ranges.emplace_back(col, col);
            eqname = eq;
        }
    }
    // The last block has no successor to close it, so its end is set here.
    if (!d.eq_ranges.empty())
        d.eq_ranges.back().second = d.k - 1;
    if (static_cast<int>(d.eq_ranges.size()) != d.neq)
        return rob_errline("number of scores must equal number of equations", RC_SYNTAX);
    res_rclass_begin();
    if (d.k > settings.matsize)
        return err_msg(908);
    bool none = false;
    if (int rc = run_design(d, nullptr, &none))
        return rc;
    // An empty sample is not an error: the variance matrix is left as it was and just a count of 0
    // is returned.
    if (none) {
        res_r_scalar("N", 0);
        res_store.oldres[1] = 0;
        return 0;
    }
    const bool weighted = d.wtype != 0;
    const bool fw = d.wtype == prs_fweight;
    double* o = res_store.oldres;
    const double N = fw ? d.sum_w : d.nobs;
    res_r_scalar("N", N);
    res_r_scalar("N_strata", d.n_strata);
    // Without a PSU variable every observation is its own unit, so this holds the number of
    // observations, or the sum of the weights under frequency weights.
    res_r_scalar("N_clust", d.n_psu);
    res_r_scalar("sum_w", weighted ? d.sum_w : N);
    o[1] = N;
    o[2] = d.n_strata;
    o[3] = d.n_psu;
    o[4] = weighted ? d.sum_w : N;
    if (d.subpop_var) {
        // Frequency weights report the summed weights as the subpopulation size; other kinds
        // report the number of member observations.
        const double nsub = fw ? d.sum_wsub : d.n_sub;
        res_r_scalar("N_sub", nsub);
        res_r_scalar("sum_wsub", weighted ? d.sum_wsub : nsub);
        o[5] = nsub;
        o[6] = weighted ? d.sum_wsub : nsub;
    }
    return 0;
}
