// Cox regression: marking the estimation sample, copying it into memory,
// the texp() values of the failures, entry times implied by subject
// identifiers, and the sorted records of entries and exits.
#include <algorithm>
#include <cstdio>
#include <new>
#include <numeric>

#include "cox_private.h"
#include "zanto/lang/argparse.h"
#include "zanto/interp/interp.h"
#include "zanto/platform/break.h"
#include "zanto/expr/expr.h"
#include "zanto/core/rc.h"
#include "zanto/data/sort.h"
#include "zanto/lang/parse.h"

namespace {

// A string cell counts as missing when it is empty; a numeric one is left to lik_missing.
bool missing_cell(int v, int i)
{
    if (ds_isstrtype(var_type(v))) {
        char buf[DS_STRMAX + 1];
        return !ds_getstr(v, i, buf)[0];
    }
    return lik_missing(ds_getnum(v, i));
}

// Decides whether observation i is in the sample: 0, an error code, or the
// pending Break.
int cox_markobs(cox_state& c, int i, expr_code* wexp, bool* in, double* w)
{
    const int e = est_state.touse;
    *in = false;
    // The sample mark and the stored weight are zeroed before the first test, so each early return
    // below leaves the observation out with weight 0.
    ds_putlong(est_state.ycode, i, 0);
    if (c.weighted)
        ds_putnum(est_state.wvar, i, 0);
    if (!prs_ifobs(i)) {
        ds_putbyte(e, i, 0);
        return 0;
    }
    ds_putbyte(e, i, 0);
    for (int j = 0; j < prs_cmd.vl_count; ++j)
        if (lik_missing(ds_getnum(prs_vl_var(j), i)))
            return 0;
    for (int v : c.tvc)
        if (lik_missing(ds_getnum(v, i)))
            return 0;
    for (int v : c.strata)
        if (missing_cell(v, i))
            return 0;
    for (int v : {c.offsetvar, c.clustvar, c.deadvar, c.idvar, c.t0var})
        if (v && missing_cell(v, i))
            return 0;
    // An empty interval, for example entry 5 and exit 5, stops the command instead of dropping the
    // observation. The test comes before the weight is read, so an observation with weight 0 can
    // still raise the error. With an identifier it is skipped, because cox_records derives the
    // entry times itself.
    if (c.t0var && !c.id_given && ds_getnum(c.t0var, i) >= ds_getnum(c.timevar, i)) {
        return out_errline(std::string("t0(") + var_name(c.t0var) + ") >= " + var_name(c.timevar) + " in some obs.\n",
                           498);
    }
    *w = 1;
    // A missing or zero weight silently drops the observation, while a negative weight (402) or a
    // fractional fweight such as 2.5 (401) ends the command. Weights of type prs_iweight bypass
    // both errors and may be negative.
    if (c.weighted) {
        const double x = expr_evalnum(wexp, i);
        if (lik_missing(x) || x == 0)
            return 0;
        const int wt = prs_cmd.wgt_typeeff;
        if (wt != prs_iweight) {
            if (x < 0)
                return err_msg(402);
            if (wt == prs_fweight && std::trunc(x) != x)
                return err_msg(401);
        }
        *w = x;
        // The evaluated weight is kept in the dataset, and cox_loadsample reads it back from there
        // instead of evaluating the expression again.
        ds_putnum(est_state.wvar, i, x);
    }
    // Both marks are set only after the last test has passed.
    ds_putbyte(e, i, 1);
    ds_putlong(est_state.ycode, i, 1);
    *in = true;
    return 0;
}

}  // namespace

// Marks the sample in the dataset and counts it in N and wsum; nothing is copied into memory yet.
// It reads c.m, so the number of coefficients with residuals must be set before the call. An empty
// sample still returns 0, with N left at 0.
int cox_marksample(cox_state& c)
{
    c.N = 0;
    c.wsum = 0;
    if (c.mgalevar)
        for (int i = 1; i <= ds_nobs(); ++i)
            ds_putnum(c.mgalevar, i, DS_MISSING);
    expr_code* wexp = c.weighted ? &prs_expcode() : nullptr;
    const int e = est_state.touse;
    // The marking loop below visits only the in range, so observations outside it have to be
    // cleared here or they would keep old marks.
    for (int i = 1; i <= ds_nobs(); ++i)
        if (i < prs_cmd.in_first || i > prs_cmd.in_last) {
            ds_putbyte(e, i, 0);
            ds_putlong(est_state.ycode, i, 0);
            if (c.weighted)
                ds_putnum(est_state.wvar, i, 0);
        }
    const int m = c.m;
    for (int i = prs_cmd.in_first; i <= prs_cmd.in_last; ++i) {
        if (int rc = brk_poll())
            return rc;
        bool in = false;
        double w = 1;
        if (int rc = cox_markobs(c, i, wexp, &in, &w))
            return rc;
        if (!in)
            continue;
        ++c.N;
        c.wsum += w;
        if (c.mgalevar)
            ds_putnum(c.mgalevar, i, 0);
        // Each residual option owns m consecutive variables: with first = 10 and m = 3, variables
        // 10, 11 and 12 are set to 0. Only sample observations are touched.
        for (int first : {c.esrvar, c.schvar, c.sclvar})
            if (first)
                for (int j = 0; j < m; ++j)
                    ds_putnum(first + j, i, 0);
    }
    return 0;
}

// Appends one entry per marked observation to each vector, so index s means the same observation
// in all of them and obs[s] leads back to the dataset. It relies on the marks of cox_marksample
// and on vectors that are still empty, since nothing is cleared first.
int cox_loadsample(cox_state& c)
{
    // Position 0 of the variable list is not a covariate. A list of 4 gives nx = 3, and
    // observation s then fills X[3s] to X[3s + 2].
    const int nx = prs_cmd.vl_count - 1;
    c.nx = nx;
    c.ntvc = static_cast<int>(c.tvc.size());
    try {
        const int rc = est_forsample<est_poll::sample>(prs_cmd.in_first, prs_cmd.in_last, est_state.ycode, [&](int i) {
            c.obs.push_back(i);
            c.t.push_back(ds_getnum(c.timevar, i));
            // With an identifier the 0 is a placeholder that cox_records overwrites.
            c.t0.push_back(c.t0var && !c.id_given ? ds_getnum(c.t0var, i) : 0.0);
            // Any nonzero value is a failure, and without a failure variable every observation is
            // one.
            c.fail.push_back(c.deadvar ? (ds_getnum(c.deadvar, i) != 0) : 1);
            c.w.push_back(c.weighted ? ds_getnum(est_state.wvar, i) : 1.0);
            c.off.push_back(c.offsetvar ? ds_getnum(c.offsetvar, i) : 0.0);
            for (int j = 1; j <= nx; ++j)
                c.X.push_back(ds_getnum(prs_vl_var(j), i));
            for (int v : c.tvc)
                c.V.push_back(ds_getnum(v, i));
            c.grp.push_back(c.gampenvar ? static_cast<int>(ds_getnum(c.gampenvar, i)) : 0);
        });
        if (rc)
            return rc;
        c.N = static_cast<int>(c.obs.size());
        c.tau.assign(static_cast<std::size_t>(c.N), 0.0);
        // The strata as ranks of their value combinations, in sort order.
        c.stratum.assign(static_cast<std::size_t>(c.N), 0);
        if (!c.strata.empty()) {
            std::vector<int> idx(static_cast<std::size_t>(c.N));
            std::iota(idx.begin(), idx.end(), 0);
            char ba[DS_STRMAX + 1], bb[DS_STRMAX + 1];
            // Compares the strata variables in turn until one differs. Two buffers are needed
            // because both strings must be alive during strcmp.
            auto cmp = [&](int a, int b) {
                const int oa = c.obs[static_cast<std::size_t>(a)], ob = c.obs[static_cast<std::size_t>(b)];
                for (int v : c.strata) {
                    if (ds_isstrtype(var_type(v))) {
                        const int r = std::strcmp(ds_getstr(v, oa, ba), ds_getstr(v, ob, bb));
                        if (r)
                            return r;
                    } else {
                        const double x = ds_getnum(v, oa), y = ds_getnum(v, ob);
                        if (x != y)
                            return x < y ? -1 : 1;
                    }
                }
                return 0;
            };
            std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) { return cmp(a, b) < 0; });
            int rank = 0;
            // The rank rises by one wherever the combination changes: values 3, 1, 3 sort to 1, 3,
            // 3 and give the observations ranks 1, 0, 1.
            for (std::size_t q = 0; q < idx.size(); ++q) {
                if (q > 0 && cmp(idx[q - 1], idx[q]) != 0)
                    ++rank;
                c.stratum[static_cast<std::size_t>(idx[q])] = rank;
            }
        }
    } catch (const std::bad_alloc&) {
        return err_msg(RC_NOMEM_OS);
    }
    return 0;
}

// Needs the loaded sample, because it evaluates the expression at obs[s] for those s that fail.
int cox_texp(cox_state& c)
{
    if (c.texp.empty())
        return 0;
    expr_code code;
    if (int rc = expr_compile_text(&code, c.texp, EXPR_KIND_NUM))
        return out_errline("texp() contains invalid expression\n", rc);
    for (std::size_t s = 0; s < static_cast<std::size_t>(c.N); ++s) {
        if (int rc = brk_poll())
            return rc;
        // Censored observations are never evaluated, so an expression that is missing there does
        // no harm.
        if (!c.fail[s]) {
            c.tau[s] = DS_MISSING;
            continue;
        }
        const double v = expr_evalnum(&code, c.obs[s]);
        if (lik_missing(v))
            return out_errline("texp() evaluates to missing at one or more failure times\n", 459);
        c.tau[s] = v;
    }
    return 0;
}

namespace {

// Consumes the draws of the shuffle that precedes each sort of records.
void shuffle_draws(int first, int last)
{
    // The drawn values are discarded; only their number counts, two for each pair of positions. A
    // range of 1 to 5 has two pairs and takes four draws.
    sortseed_range(first, last);
    for (int q = 0; q < (last - first + 1) / 2; ++q) {
        sortseed_next();
        sortseed_next();
    }
}

}  // namespace

int cox_records(cox_state& c)
{
    const int N = c.N;
    // Entry times implied by the identifier: the previous record of the
    // same subject (within the stratum), 0 for its first.
    if (c.id_given) {
        std::vector<int> idx(static_cast<std::size_t>(N));
        std::iota(idx.begin(), idx.end(), 0);
        const bool strid = ds_isstrtype(var_type(c.idvar));
        std::vector<std::string> ids(static_cast<std::size_t>(N));
        std::vector<double> idn(static_cast<std::size_t>(N));
        char buf[DS_STRMAX + 1];
        for (int s = 0; s < N; ++s) {
            if (strid)
                ids[static_cast<std::size_t>(s)] = ds_getstr(c.idvar, c.obs[static_cast<std::size_t>(s)], buf);
            else
                idn[static_cast<std::size_t>(s)] = ds_getnum(c.idvar, c.obs[static_cast<std::size_t>(s)]);
        }
        // The stratum is part of the identity, so one identifier found in two strata is treated as
        // two subjects, each starting at 0.
        auto sameid = [&](int a, int b) {
            return c.stratum[static_cast<std::size_t>(a)] == c.stratum[static_cast<std::size_t>(b)] &&
                   (strid ? ids[static_cast<std::size_t>(a)] == ids[static_cast<std::size_t>(b)]
                          : idn[static_cast<std::size_t>(a)] == idn[static_cast<std::size_t>(b)]);
        };
        shuffle_draws(1, N);
        std::sort(idx.begin(), idx.end(), [&](int a, int b) {
            const std::size_t ia = static_cast<std::size_t>(a), ib = static_cast<std::size_t>(b);
            if (c.stratum[ia] != c.stratum[ib])
                return c.stratum[ia] < c.stratum[ib];
            if (strid) {
                if (ids[ia] != ids[ib])
                    return ids[ia] < ids[ib];
            } else if (idn[ia] != idn[ib]) {
                return idn[ia] < idn[ib];
            }
            if (c.t[ia] != c.t[ib])
                return c.t[ia] < c.t[ib];
            return c.obs[ia] < c.obs[ib];
        });
        // A subject with exit times 3, 5 and 9 gets entry times 0, 3 and 5.
        for (int q = 0; q < N; ++q) {
            const int s = idx[static_cast<std::size_t>(q)];
            double x = 0;
            if (q > 0 && sameid(idx[static_cast<std::size_t>(q) - 1], s))
                x = c.t[static_cast<std::size_t>(idx[static_cast<std::size_t>(q) - 1])];
            // Catches two records of one subject with the same exit time, and also a first record
            // whose time is 0 or negative.
            if (!(c.t[static_cast<std::size_t>(s)] > x))
                return out_errline(std::string("implied t0() >= ") + var_name(c.timevar) + "\n", 498);
            c.t0[static_cast<std::size_t>(s)] = x;
            if (c.t0var)
                ds_putnum(c.t0var, c.obs[static_cast<std::size_t>(s)], x);
        }
    }
    try {
        c.rec.resize(static_cast<std::size_t>(2) * N);
    } catch (const std::bad_alloc&) {
        return err_msg(RC_NOMEM_OS);
    }
    // Entries fill the first half and exits the second, which is what lets the sort below leave
    // the entries alone when it can.
    for (int s = 0; s < N; ++s) {
        c.rec[static_cast<std::size_t>(s)] = 2 * s;
        c.rec[static_cast<std::size_t>(N + s)] = 2 * s + 1;
    }
    // By stratum, time, kind (failures, entries, censorings), observation.
    auto less = [&](int a, int b) {
        const std::size_t sa = static_cast<std::size_t>(a >> 1), sb = static_cast<std::size_t>(b >> 1);
        if (c.stratum[sa] != c.stratum[sb])
            return c.stratum[sa] < c.stratum[sb];
        const double ta = cox_rectime(c, a), tb = cox_rectime(c, b);
        if (ta != tb)
            return ta < tb;
        // The kind settles ties in time. At time 5 failures come first, so an observation entering
        // at 5 is not yet at risk for them, and one censored at 5 comes last and still is.
        const int ka = cox_reckind(c, a), kb = cox_reckind(c, b);
        if (ka != kb)
            return ka < kb;
        // Observation numbers are unique and the two records of one observation differ in kind, so
        // no two records tie and the result does not depend on the sort being stable.
        return c.obs[sa] < c.obs[sb];
    };
    // Without entry times, identifier or strata, all entries share time 0 and stratum 0 and need
    // no sorting. With N = 4, first is 5 and only the four exits in rec[4] to rec[7] are sorted.
    const bool all = c.t0var || c.id_given || !c.strata.empty();
    const int first = all ? 1 : N + 1;
    // The draws cover the same range as the sort, here counted from 1.
    shuffle_draws(first, 2 * N);
    std::sort(c.rec.begin() + (first - 1), c.rec.end(), less);
    return break_rc;
}
