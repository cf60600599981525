// Repeated measures: with repeated(varlist) the named categorical variables
// are factors measured repeatedly on the same subjects.  After the fit the
// between-subjects error term, the subjects and their groups are found, the
// pooled within-group covariance of the repeated cells is estimated, and for
// every subset of the repeated variables that is a term of the model the
// Greenhouse-Geisser, Huynh-Feldt and Box corrections of the degrees of
// freedom are computed; the tables after the ANOVA table use them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "anova_private.h"
#include "zanto/platform/break.h"
#include "zanto/matrix/matrix.h"
#include "zanto/core/matrix_state.h"
#include "zanto/core/nfmt.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/platform/settings.h"
#include "zanto/expr/specialfn.h"

namespace {

// Fifteen is 2^4 - 1, the number of non-empty subsets of four variables, the most anova_repopts
// stores. The epsilon arrays have this fixed size, and the subset with bit mask s lives in slot s
// - 1.
constexpr int kMaxSubsets = 15;

// Written as a negated less-than so that a NaN counts as missing too, along with DS_MISSING and
// anything above it.
bool missing(double v) { return !(v < DS_MISSING); }

// The rank of the hypothesis of one term (its degrees of freedom) into *df:
// 0, or the code of a failed sweep (909, or 1 on Break).
int termdf(const anova_model& m, const anova_mats& a, int ti, int* df)
{
    *df = 0;
    // A hypothesis of this single term is built with its own operators. The sum of squares and F
    // that the sweep also yields are dropped, since just the degrees of freedom are wanted.
    anova_termspec spec;
    spec.terms.push_back(m.terms[static_cast<std::size_t>(ti)].pos);
    spec.ops.push_back(m.terms[static_cast<std::size_t>(ti)].ops);
    std::vector<double> H;
    int rows = 0;
    // Break and RC_NOMEM_OS are passed up. Any other failure to build the hypothesis returns 0
    // with *df left at 0, which anova_repeated turns into a missing Box epsilon.
    if (int rc = anova_hypmat(m, a, spec, H, &rows, nullptr))
        return rc == RC_BREAK || rc == RC_NOMEM_OS ? rc : 0;
    if (rows == 0)
        return 0;
    double ss, F;
    return anova_quadform(a, H, rows, 0, &ss, &F, df);
}

// Whether term t holds every variable of in and none of out (positions).
bool involves(const anova_term& t, const std::vector<int>& in, const std::vector<int>& out)
{
    // The term may hold further variables that are in neither list. With a and b repeated, in =
    // {a} and out = {b}: a*g qualifies, a*b does not.
    for (int p : in)
        if (std::find(t.pos.begin(), t.pos.end(), p) == t.pos.end())
            return false;
    for (int p : out)
        if (std::find(t.pos.begin(), t.pos.end(), p) != t.pos.end())
            return false;
    return true;
}

// The last term consisting exactly of the positions in (as a set), -1 none.
int subsetterm(const anova_model& m, const std::vector<int>& in)
{
    // Sorted copies are compared, so the order of the variables in a term does not matter, and
    // neither do its operators. The loop does not stop at a match, which is why a later equal term
    // wins.
    std::vector<int> s(in);
    std::sort(s.begin(), s.end());
    int found = -1;
    for (std::size_t i = 0; i < m.terms.size(); ++i) {
        std::vector<int> tp(m.terms[i].pos);
        std::sort(tp.begin(), tp.end());
        if (tp == s)
            found = static_cast<int>(i);
    }
    return found;
}

// The contrast rows (m x p, row-major) of the repeated variables in vars
// from one subject's p entries.
std::vector<double> contrasts(const std::vector<int>& vars, const std::vector<int>& entries, int* mrows)
{
    // Column j belongs to entries[j], so the entries must come in the cell order used for the
    // covariance matrix. Each variable contributes one row per level above its lowest, and several
    // variables are combined by products. The order of the rows does not affect the epsilons,
    // which use a trace and a sum of squares.
    const int p = static_cast<int>(entries.size());
    std::vector<std::vector<double>> rows;
    bool firstvar = true;
    for (int v : vars) {
        std::vector<double> vals;
        for (int e : entries)
            vals.push_back(ds_getnum(v, e));
        // The values are replaced by their rank among the distinct values, 0 to K - 1, so levels
        // coded 2, 5, 9 become 0, 1, 2. The binary search always finds its value because levels
        // was built from the same numbers.
        std::vector<double> levels(vals);
        std::sort(levels.begin(), levels.end());
        levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
        const int K = static_cast<int>(levels.size());
        std::vector<int> lev(static_cast<std::size_t>(p));
        std::vector<int> count(static_cast<std::size_t>(K), 0);
        for (int j = 0; j < p; ++j) {
            lev[static_cast<std::size_t>(j)] = static_cast<int>(
                std::lower_bound(levels.begin(), levels.end(), vals[static_cast<std::size_t>(j)]) - levels.begin());
            ++count[static_cast<std::size_t>(lev[static_cast<std::size_t>(j)])];
        }
        std::vector<std::vector<double>> vr;
        // Number of entries whose level is lower than l. Row l sets level l against the levels
        // below it: -below on its own entries, count[l] on the lower ones, 0 above. The row sums
        // to zero, as count[l] * below cancels. Three levels seen once each give (1, -1, 0) and
        // (1, 1, -2), which are orthogonal. A variable with one level gives no row.
        int below = count[0];
        for (int l = 1; l < K; ++l) {
            std::vector<double> r(static_cast<std::size_t>(p), 0.0);
            for (int j = 0; j < p; ++j) {
                const int lj = lev[static_cast<std::size_t>(j)];
                if (lj == l)
                    r[static_cast<std::size_t>(j)] = -below;
                else if (lj < l)
                    r[static_cast<std::size_t>(j)] = count[static_cast<std::size_t>(l)];
            }
            vr.push_back(std::move(r));
            below += count[static_cast<std::size_t>(l)];
        }
        // The flag, not an empty rows, marks the first variable: if an earlier variable had one
        // level, rows is empty and must stay so, because the interaction then has no contrasts.
        if (firstvar) {
            rows = std::move(vr);
            firstvar = false;
        } else {
            // Interaction contrasts are the elementwise products of each row so far with each row
            // of this variable. Two levels by three levels give 1 * 2 = 2 rows over the six cells.
            std::vector<std::vector<double>> prod;
            for (const auto& a : rows)
                for (const auto& b : vr) {
                    std::vector<double> r(static_cast<std::size_t>(p));
                    for (int j = 0; j < p; ++j)
                        r[static_cast<std::size_t>(j)] =
                            a[static_cast<std::size_t>(j)] * b[static_cast<std::size_t>(j)];
                    prod.push_back(std::move(r));
                }
            rows = std::move(prod);
        }
    }
    // Rows are scaled to length 1, because the epsilon formula compares the trace with the sum of
    // squares and would change with unequal row lengths. A row of zeros stays zero instead of
    // being divided by zero.
    std::vector<double> M;
    for (auto& r : rows) {
        double s = 0;
        for (double x : r)
            s += x * x;
        s = std::sqrt(s);
        for (double x : r)
            M.push_back(s > 0 ? x / s : 0);
    }
    *mrows = static_cast<int>(rows.size());
    return M;
}

// The three stored 15-entry arrays of a saved fit; missing reads as missing.
std::vector<double> readarray(const char* name)
{
    // A block that is absent or shorter than fifteen doubles is ignored as a whole, so the caller
    // never sees a partly filled array.
    std::vector<double> v(kMaxSubsets, DS_MISSING);
    const void* p = nobj_lookup(name, NOBJ_EST);
    if (p && nobj_used(p) >= static_cast<int>(sizeof(double)) * kMaxSubsets)
        std::memcpy(v.data(), p, sizeof(double) * kMaxSubsets);
    return v;
}

// Both forms are nine characters wide for a probability, 5 + 1 + 3 or 2 + 7, which keeps the
// columns aligned.
std::string probtext(double p)
{
    if (missing(p))
        return out_blanks(5) + "." + out_blanks(3);
    return "  " + nfmt_text("%7.4f", p);
}

// Prints one table row: the term's name, its df, F, and four probabilities in the order of the
// heading (regular, H-F, G-G, Box). The callers pass DS_MISSING as F for a row that shows just the
// degrees of freedom.
int repline(const anova_model& m, const anova_term& t, int df, double F, int dfden, double hf, double gg, double box)
{
    anova_namelines(anova_termlines(m, t, 24));
    char buf[16];
    std::snprintf(buf, sizeof buf, "%6d", df);
    std::string s = buf;
    // With zero df, a missing F or an F of 99999999 or more, the row ends after the df column.
    if (df != 0 && F < DS_MISSING && F < 99999999) {
        s += " " + nfmt_text("%8.2f", F);
        // The correction multiplies both degrees of freedom by epsilon: 0.5 with 2 and 20 df takes
        // the tail of F on 1 and 10 df. An epsilon above 1 counts as 1, so a correction never
        // raises the degrees of freedom.
        auto prob = [&](double eps) {
            if (missing(eps))
                return DS_MISSING;
            const double e = eps > 1 ? 1 : eps;
            return dist_ftail(F, e * df, e * dfden);
        };
        s += probtext(dist_ftail(F, df, dfden)) + probtext(prob(hf)) + probtext(prob(gg)) + probtext(prob(box));
        // A missing last probability ends in blanks, which are cut off.
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
    }
    out_textin(OUT_RESULT, s);
    return out_textin(OUT_TEXT, "\n");
}

}  // namespace

// Reads repeated(), bse(), bseunit() and grouping() into o and returns 0 or an error code.
// Variables are stored as dataset variable numbers, while o.bse is an index into m.terms. Entries
// of o that are not given keep the values they came with; anova_repeated takes a negative one as
// not given.
int anova_repopts(const anova_model& m, anova_opts& o)
{
    const int nv = static_cast<int>(m.vars.size());
    // Room for one name more than the four allowed, so that a list that is too long can be told
    // from a full one.
    int list[5] = {};
    const int nrep = prs_opt_varlist("repeated", 3, list, 5);
    if (nrep > 4) {
        // Five or more: reported as incorrectly specified by the option check.
        if (prs_cmd.opts.last_found > 0)
            prs_cmd.opts.mark[prs_cmd.opts.last_found - 1] = 2;
    } else {
        // Each name must be a model variable of kind 0 and may appear once, since each repeated
        // variable gets its own bit in the subset masks.
        for (int i = 0; i < nrep; ++i) {
            const int p = anova_varpos(m, list[i]);
            if (p < 0)
                return err_msg(147);
            if (m.kind[static_cast<std::size_t>(p)] != 0)
                return err_msg(144);
            for (int j = 0; j < i; ++j)
                if (list[j] == list[i])
                    return err_msg(141);
            o.repvars.push_back(list[i]);
        }
        if (nrep > 0 && prs_cmd.exp_given && prs_cmd.wgt_type == prs_aweight)
            return anova_error("aweights not allowed with repeated() option\n", 406);
    }
    (void)nv;
    char bse[300] = {};
    const bool hasbse = prs_opt_words("bse", 3, bse, sizeof bse, 15) != nullptr && bse[0];
    int unit[1] = {}, grp[1] = {};
    const int nunit = prs_opt_varlist("bseunit", 7, unit, 1);
    const int ngrp = prs_opt_varlist("grouping", 5, grp, 1);
    // The other three options refine the repeated analysis and have no meaning without it, so each
    // is refused by name. Without any of them this is an ordinary fit and there is nothing more to
    // do.
    if (o.repvars.empty()) {
        if (hasbse)
            return anova_error("bse option allowed only with repeated option\n", RC_SYNTAX);
        if (nunit)
            return anova_error("bseunit option allowed only with repeated option\n", RC_SYNTAX);
        if (ngrp)
            return anova_error("grouping option allowed only with repeated option\n", RC_SYNTAX);
        return 0;
    }
    if (nunit)
        o.bseunit = unit[0];
    if (ngrp)
        o.grouping = grp[0];
    if (hasbse) {
        tok_stateguard g;
        tok_begin(bse);
        std::vector<int> varnums;
        // Names and operators must alternate, and wantvar tells which is due. It has to be false
        // at the end: a*b passes, while a* ends with a name still due and is refused.
        bool wantvar = true;
        for (const char* t = tok_next(tok_delims_std); t[0]; t = tok_next(tok_delims_std)) {
            if (wantvar) {
                // A negative result carries the error code with its sign reversed.
                const int v = varname_lookup(t, 1, false);
                if (v < 0)
                    return -v;
                if (anova_varpos(m, v) < 0)
                    return err_msg(147);
                varnums.push_back(v);
            } else if (std::strcmp(t, "*") != 0 && std::strcmp(t, "|") != 0) {
                return anova_error("bse option invalid\n", RC_SYNTAX);
            }
            wantvar = !wantvar;
        }
        if (wantvar)
            return anova_error("bse option invalid\n", RC_SYNTAX);
        // The search goes by the variables alone: the operators typed in bse() were checked but
        // not kept. The first matching term is taken.
        for (std::size_t i = 0; i < m.terms.size(); ++i)
            if (anova_findterm(m, m.terms[i], varnums)) {
                o.bse = static_cast<int>(i);
                break;
            }
        if (o.bse < 0)
            return anova_error("bse term not found in model\n", RC_SYNTAX);
    }
    return 0;
}

// obsin lists the observation numbers of the fit, and weight runs parallel to it, so both are
// indexed by position in obsin and not by observation number. The results go to the matrix Srep,
// the e() results and the named objects that anova_reptables reads. Returns 0 or an error code.
int anova_repeated(const anova_model& m, const anova_opts& o, const std::vector<int>& obsin,
                   const std::vector<double>& weight)
{
    anova_mats a;
    if (int rc = anova_loadmats(a))
        return err_msg(rc);
    const int r = static_cast<int>(o.repvars.size());
    // Model positions in the order of o.repvars; entry l of both belongs to bit l of the subset
    // masks.
    std::vector<int> reppos;
    for (int v : o.repvars)
        reppos.push_back(anova_varpos(m, v));
    // The between-subjects error term.
    int bse = o.bse;
    // Without bse() the error term is the one made up of all kind 0 variables that are not
    // repeated. In a model of subject, group and time with repeated(time) that is the term holding
    // subject and group. If the model has no such term, the result is error 421.
    if (bse < 0) {
        std::vector<int> others;
        for (std::size_t p = 0; p < m.vars.size(); ++p)
            if (m.kind[p] == 0 && std::find(o.repvars.begin(), o.repvars.end(), m.vars[p]) == o.repvars.end())
                others.push_back(m.vars[p]);
        if (static_cast<int>(others.size()) <= ANOVA_MAXTERMVARS)
            for (std::size_t i = 0; i < m.terms.size() && bse < 0; ++i)
                if (anova_findterm(m, m.terms[i], others))
                    bse = static_cast<int>(i);
        if (bse < 0)
            return err_msg(421);
    }
    const anova_term& bt = m.terms[static_cast<std::size_t>(bse)];
    int df_bse = 0;
    if (int rc = termdf(m, a, bse, &df_bse))
        return rc;
    const int N_bse = static_cast<int>(bt.levels.size());
    // The variable that identifies a subject within its group: the one from bseunit(), otherwise
    // the first variable of the error term.
    const int unit = o.bseunit >= 0 ? o.bseunit : m.vars[static_cast<std::size_t>(bt.pos[0])];

    // Observations with their weights, sorted by the repeated variables: p cells.
    const std::size_t n = obsin.size();
    // The sorts permute idx, never the data. group and subject below are indexed by the unsorted
    // position too, so they stay valid when idx is sorted again.
    std::vector<std::size_t> idx(n);
    std::iota(idx.begin(), idx.end(), 0);
    auto val = [&](int v, std::size_t i) { return ds_getnum(v, obsin[i]); };
    auto byvars = [&](const std::vector<int>& vars) {
        return [&, vars](std::size_t x, std::size_t y) {
            for (int v : vars) {
                const double a1 = val(v, x), b1 = val(v, y);
                if (a1 != b1)
                    return a1 < b1;
            }
            return false;
        };
    };
    std::stable_sort(idx.begin(), idx.end(), byvars(o.repvars));
    // p is the number of distinct combinations of the repeated variables in the whole sample;
    // times 1 1 2 2 3 3 give 3. For i = 0 differs is already true, so idx[i - 1] is not read.
    int p = 0;
    for (std::size_t i = 0; i < n; ++i) {
        bool differs = i == 0;
        for (int v : o.repvars)
            differs = differs || val(v, idx[i]) != val(v, idx[i - 1]);
        p += differs ? 1 : 0;
    }
    // Groups.
    std::vector<int> groupvars;
    // grouping() replaces the default, which is the variables of the error term other than the
    // unit. If that leaves none, all observations form one group.
    if (o.grouping >= 0) {
        groupvars.push_back(o.grouping);
    } else {
        for (int pos : bt.pos)
            if (m.vars[static_cast<std::size_t>(pos)] != unit)
                groupvars.push_back(m.vars[static_cast<std::size_t>(pos)]);
    }
    // Sorting by the group variables first makes equal groups adjacent, so a change of value
    // between neighbours is enough to start a new group number. Numbers run from 1 without gaps.
    std::vector<int> gsort(groupvars);
    gsort.push_back(unit);
    std::stable_sort(idx.begin(), idx.end(), byvars(gsort));
    std::vector<int> group(n, 1);
    for (std::size_t i = 1; i < n; ++i) {
        bool differs = false;
        for (int v : groupvars)
            differs = differs || val(v, idx[i]) != val(v, idx[i - 1]);
        group[idx[i]] = group[idx[i - 1]] + (differs ? 1 : 0);
    }
    // Subjects: sorted by group, unit and the repeated variables.
    std::stable_sort(idx.begin(), idx.end(), [&](std::size_t x, std::size_t y) {
        // The repeated variables come last so that the cells of a subject follow each other in the
        // same order for each complete subject. The rows and columns of S and the columns of the
        // contrasts depend on that.
        if (group[x] != group[y])
            return group[x] < group[y];
        if (val(unit, x) != val(unit, y))
            return val(unit, x) < val(unit, y);
        for (int v : o.repvars)
            if (val(v, x) != val(v, y))
                return val(v, x) < val(v, y);
        return false;
    });
    // A unit number used again in another group starts a new subject: unit 1 of group 1 and unit 1
    // of group 2 are two subjects.
    std::vector<int> subject(n, 1);
    for (std::size_t i = 1; i < n; ++i) {
        const std::size_t c = idx[i], b = idx[i - 1];
        const bool newsubj = group[c] != group[b] || val(unit, c) != val(unit, b);
        subject[c] = subject[b] + (newsubj ? 1 : 0);
        if (!newsubj) {
            // A subject may have one observation per cell, otherwise error 422. As there are p
            // cells in all, no subject has more than p observations, and p consecutive entries of
            // one subject are therefore a complete subject.
            bool same = true;
            for (int v : o.repvars)
                same = same && val(v, c) == val(v, b);
            if (same)
                return err_msg(422);
        }
    }
    // The pooled within-group covariance of the p repeated cells.
    if (p >= settings.matsize)
        return 9131;
    // S is filled in its lower triangle until the division by D. t holds the cell sums of the
    // current group and x the cells of the current subject.
    std::vector<double> S(static_cast<std::size_t>(p) * p, 0.0), t(static_cast<std::size_t>(p), 0.0),
        x(static_cast<std::size_t>(p));
    // W belongs to the current group and restarts with each one; D collects the divisor over the
    // groups.
    double D = 0, W = 0;
    std::size_t at = 0;
    std::vector<int> firstsubj;
    while (at < n) {
        if (n - at < static_cast<std::size_t>(p))
            break;
        const std::size_t s0 = idx[at];
        bool complete = true;
        std::size_t j = 0;
        for (; j < static_cast<std::size_t>(p); ++j)
            if (subject[idx[at + j]] != subject[s0]) {
                complete = false;
                break;
            }
        // A subject with fewer than p cells is skipped entirely. j is at least 1 here, since the
        // first entry is compared with itself, so the loop moves on: with p = 3 and two cells
        // present, at advances by 2.
        if (!complete) {
            at += j;
        } else {
            const double u = weight[s0];
            for (std::size_t e = 0; e < static_cast<std::size_t>(p); ++e) {
                const std::size_t k = idx[at + e];
                // A subject adds its weight to W once, so one value must hold for all its cells.
                // The comparison is exact.
                if (weight[k] != u)
                    return anova_error("weights not constant for same observation across repeated variables\n", 407);
                x[e] = u * ds_getnum(m.depvar, obsin[k]);
            }
            // Keeps the observation numbers of the first complete subject, from which contrasts
            // reads the level of each cell.
            if (firstsubj.empty())
                for (std::size_t e = 0; e < static_cast<std::size_t>(p); ++e)
                    firstsubj.push_back(obsin[idx[at + e]]);
            W += u;
            for (int i2 = 0; i2 < p; ++i2) {
                t[static_cast<std::size_t>(i2)] += x[static_cast<std::size_t>(i2)];
                for (int j2 = 0; j2 <= i2; ++j2)
                    S[static_cast<std::size_t>(i2) * p + j2] +=
                        x[static_cast<std::size_t>(i2)] * x[static_cast<std::size_t>(j2)];
            }
            at += static_cast<std::size_t>(p);
        }
        // The group ends when the next entry belongs to another group or there is none. This is
        // tested after skipped subjects too, as the last subject of a group may be incomplete.
        if (at >= n || group[idx[at]] != group[s0]) {
            // Turns raw cross products into products about the group's cell means. With unit
            // weights and scores 1 and 3 in a cell, 10 - 4 * 4 / 2 = 2, and D grows by 1. A group
            // without a complete subject has W = 0 and adds nothing.
            if (W > 0) {
                for (int i2 = 0; i2 < p; ++i2)
                    for (int j2 = 0; j2 <= i2; ++j2)
                        S[static_cast<std::size_t>(i2) * p + j2] -=
                            t[static_cast<std::size_t>(i2)] * t[static_cast<std::size_t>(j2)] / W;
                D += W - 1;
            }
            W = 0;
            std::fill(t.begin(), t.end(), 0.0);
        }
        if (int rc = brk_poll())
            return rc;
    }
    // D stays 0 if, for example, each group has a single subject of weight 1. There is then no
    // covariance to work with, and the Greenhouse-Geisser and Huynh-Feldt epsilons are left
    // missing; Box needs just the degrees of freedom.
    const bool computed = D > 0;
    // Divides the lower triangle and copies it to the upper one, because the products with the
    // contrasts below read full rows.
    for (int i2 = 0; i2 < p; ++i2)
        for (int j2 = 0; j2 <= i2; ++j2) {
            double& s = S[static_cast<std::size_t>(i2) * p + j2];
            if (computed)
                s /= D;
            S[static_cast<std::size_t>(j2) * p + i2] = s;
        }
    {
        mat_nsguard g(MAT_NS_E);
        if (p > 0 && !mat_store("Srep", MAT_FULL, S.data(), p, 0, p - 1, 0, p - 1))
            return RC_NOMEM;
        // Default names r1.. and c1.. (without a name object the entries
        // would read _0 _1 ...).
        if (p > 0)
            if (int rc = mat_defstripes_ns("Srep", MAT_NS_E))
                return rc;
    }
    if (firstsubj.empty() && n >= static_cast<std::size_t>(p))
        for (std::size_t e = n - static_cast<std::size_t>(p); e < n; ++e)
            firstsubj.push_back(obsin[idx[e]]);

    // The epsilons of every subset of the repeated variables.
    std::vector<double> gg(kMaxSubsets, -1.0), hf(kMaxSubsets, -1.0), box(kMaxSubsets, -1.0);
    // Numbers the e() results (repvar1, box1, ...) consecutively over the subsets analysed, while
    // the arrays are indexed by mask. Slots of subsets that are passed over keep -1, which differs
    // from missing: analysed, but without a value.
    int analysed = 0;
    // Bit l of s selects repeated variable l. With a and b, s = 1 is {a}, 2 is {b} and 3 is {a,
    // b}.
    for (int s = 1; s < (1 << r); ++s) {
        std::vector<int> in, out, invars;
        for (int l = 0; l < r; ++l)
            if (s & (1 << l)) {
                in.push_back(reppos[static_cast<std::size_t>(l)]);
                invars.push_back(o.repvars[static_cast<std::size_t>(l)]);
            } else {
                out.push_back(reppos[static_cast<std::size_t>(l)]);
            }
        // A subset is analysed if the model has a term of exactly these variables and at least one
        // term that involves them, without the other repeated variables, has a link other than -2.
        const int own = subsetterm(m, in);
        bool tested = false;
        for (const anova_term& tm : m.terms)
            tested = tested || (involves(tm, in, out) && tm.link != -2);
        if (own < 0 || !tested)
            continue;
        int df_s = 0;
        if (int rc = termdf(m, a, own, &df_s))
            return rc;
        // The lowest value epsilon can take with df_s degrees of freedom: 3 df give 0.3333.
        const double bx = df_s >= 1 ? 1.0 / df_s : DS_MISSING;
        double g = DS_MISSING, h = DS_MISSING;
        if (computed && !firstsubj.empty()) {
            int mr = 0;
            const std::vector<double> M = contrasts(invars, firstsubj, &mr);
            // A = M S M' is the covariance of the normalised contrasts, formed in two steps
            // through MS.
            std::vector<double> MS(static_cast<std::size_t>(mr) * p, 0.0), A(static_cast<std::size_t>(mr) * mr, 0.0);
            for (int i2 = 0; i2 < mr; ++i2)
                for (int j2 = 0; j2 < p; ++j2)
                    for (int l = 0; l < p; ++l)
                        MS[static_cast<std::size_t>(i2) * p + j2] +=
                            M[static_cast<std::size_t>(i2) * p + l] * S[static_cast<std::size_t>(l) * p + j2];
            // tr is the trace of A and sq the sum of its squared elements.
            double tr = 0, sq = 0;
            for (int i2 = 0; i2 < mr; ++i2)
                for (int j2 = 0; j2 < mr; ++j2) {
                    double v = 0;
                    for (int l = 0; l < p; ++l)
                        v += MS[static_cast<std::size_t>(i2) * p + l] * M[static_cast<std::size_t>(j2) * p + l];
                    A[static_cast<std::size_t>(i2) * mr + j2] = v;
                    sq += v * v;
                    if (i2 == j2)
                        tr += v;
                }
            // A zero A gives 0/0: no epsilon.
            if (mr > 0 && sq > 0) {
                // Epsilon is 1 when the contrasts have equal variances and no covariance. A =
                // diag(1, 1) gives 4 / (2 * 2) = 1, and diag(3, 1) gives 16 / (2 * 10) = 0.8.
                // Values outside the range from Box's bound to 1 are set to missing.
                g = tr * tr / (mr * sq);
                if (g > 1 || (!missing(bx) && g < bx))
                    g = DS_MISSING;
            }
            // Huynh-Feldt is derived from g and is missing whenever g is. With mr = 2, N_bse = 10,
            // df_bse = 9 and g = 0.8 it is (16 - 2) / (2 * 7.4) = 0.9459. The result may exceed 1
            // and is stored that way; repline caps it. A zero denominator or a result not above 0
            // gives missing.
            if (!missing(g)) {
                const double den = mr * (df_bse - mr * g);
                h = den != 0 ? (mr * N_bse * g - 2) / den : DS_MISSING;
                if (!missing(h) && h <= 0)
                    h = DS_MISSING;
            }
        }
        gg[static_cast<std::size_t>(s - 1)] = g;
        hf[static_cast<std::size_t>(s - 1)] = h;
        box[static_cast<std::size_t>(s - 1)] = bx;
        ++analysed;
        std::string names;
        for (int v : invars)
            names += (names.empty() ? "" : " ") + std::string(var_name(v));
        const std::string k = std::to_string(analysed);
        int rc = res_e_macro(("repvar" + k).c_str(), names.c_str());
        if (!rc)
            rc = res_e_scalar(("box" + k).c_str(), bx);
        if (!rc)
            rc = res_e_scalar(("gg" + k).c_str(), g);
        if (!rc)
            rc = res_e_scalar(("hf" + k).c_str(), h);
        if (rc)
            return rc;
    }
    // The saved objects and e() results.
    std::vector<std::int16_t> rv;
    // Variable numbers are saved as two-byte integers, the layout anova_reptables copies them
    // from.
    for (int v : o.repvars)
        rv.push_back(static_cast<std::int16_t>(v));
    const std::int32_t beto = bse;
    // The recorded length of the three arrays is the number of subsets, 3 for two variables, yet
    // all fifteen doubles are stored. The table code needs both: it loops over the length, and
    // readarray rejects a shorter block.
    if (!nobj_put("repeated", NOBJ_EST, r, rv.data(), rv.size() * sizeof(std::int16_t)) ||
        !nobj_put("gg", NOBJ_EST, (1 << r) - 1, gg.data(), sizeof(double) * kMaxSubsets) ||
        !nobj_put("hf", NOBJ_EST, (1 << r) - 1, hf.data(), sizeof(double) * kMaxSubsets) ||
        !nobj_put("box", NOBJ_EST, (1 << r) - 1, box.data(), sizeof(double) * kMaxSubsets) ||
        !nobj_put("subv", NOBJ_EST, 1, var_name(unit), std::strlen(var_name(unit)) + 1) ||
        !nobj_put("beto", NOBJ_EST, 1, &beto, sizeof beto))
        return RC_NOMEM;
    // Saved just when grouping() was given, because its presence tells anova_reptables to name
    // this variable as the one pooled over.
    if (o.grouping >= 0 && !nobj_put("gpvnm", NOBJ_EST, 1, var_name(o.grouping), std::strlen(var_name(o.grouping)) + 1))
        return RC_NOMEM;
    std::string repnames;
    for (int v : o.repvars)
        repnames += (repnames.empty() ? "" : " ") + std::string(var_name(v));
    int rc = res_e_macro("repvars", repnames.c_str());
    if (!rc)
        rc = res_e_scalar("N_bse", N_bse);
    if (!rc)
        rc = res_e_scalar("df_bse", df_bse);
    return rc;
}

// Prints from the saved objects, not from the options, so m must be the model they were saved for.
// The objects are checked before the first line of output; what is absent or does not fit together
// returns a code of its own, mostly in the 9120s.
int anova_reptables(const anova_model& m, int width)
{
    int rlen = 0;
    const void* rp = nobj_find("repeated", NOBJ_EST, &rlen);
    if (!rp || rlen <= 0)
        return 9120;
    if (rlen > 4 || nobj_used(rp) < rlen * 2)
        return 9121;
    std::vector<int> repvars;
    for (int i = 0; i < rlen; ++i) {
        // Copied bytewise, so the saved block need not be aligned for two-byte integers.
        std::int16_t v;
        std::memcpy(&v, static_cast<const char*>(rp) + 2 * i, 2);
        repvars.push_back(v);
    }
    int lg = 0, lh = 0, lb = 0;
    const bool hg = nobj_find("gg", NOBJ_EST, &lg) != nullptr, hh = nobj_find("hf", NOBJ_EST, &lh) != nullptr,
               hb = nobj_find("box", NOBJ_EST, &lb) != nullptr;
    if (hg && hh && lg != lh)
        return 9122;
    if (hb && hg && lb != lg)
        return 9123;
    // The number of subsets comes from the first array present, in the order gg, hf, box. If none
    // was saved it follows from the number of variables, 3 for two.
    const int nsub = hg ? lg : (hh ? lh : (hb ? lb : (1 << rlen) - 1));
    if (nsub > kMaxSubsets)
        return 9124;
    if (nsub <= 0)
        return 9125;
    const char* subv = static_cast<const char*>(nobj_lookup("subv", NOBJ_EST));
    if (!subv)
        return 9127;
    int blen = 0;
    const void* bp = nobj_find("beto", NOBJ_EST, &blen);
    if (!bp || nobj_used(bp) < 4)
        return 9132;
    std::int32_t bse;
    std::memcpy(&bse, bp, 4);
    // The saved index is used directly on m.terms below, so it has to lie within this model.
    if (bse < 0 || bse >= static_cast<int>(m.terms.size()))
        return 9132;
    const std::vector<double> gg = readarray("gg"), hf = readarray("hf"), box = readarray("box");
    const char* gpv = static_cast<const char*>(nobj_lookup("gpvnm", NOBJ_EST));
    // Repeated variables as model positions.
    std::vector<int> reppos;
    for (int v : repvars) {
        const int p = anova_varpos(m, v);
        if (p < 0)
            return 9121;
        reppos.push_back(p);
    }
    const std::string subvname(subv, strnlen(subv, 33));

    // The between-subjects block.
    const anova_term& bt = m.terms[static_cast<std::size_t>(bse)];
    // names is the error term as written, with * for operator code 1 and | for code 2. pooled is
    // the same without the subject variable, unless a grouping variable was saved, which then
    // replaces it.
    std::string names, pooled;
    for (int i = 0; i < bt.nvars(); ++i) {
        const std::string nm =
            prs_varname_abbrev(m.names[static_cast<std::size_t>(bt.pos[static_cast<std::size_t>(i)])].c_str(), 11);
        const std::uint8_t op = bt.ops[static_cast<std::size_t>(i)];
        const std::string sep = op == 1 ? "*" : op == 2 ? "|" : " ";
        names += nm + sep;
        if (!gpv && m.names[static_cast<std::size_t>(bt.pos[static_cast<std::size_t>(i)])] != subvname)
            pooled += nm + sep;
    }
    if (gpv)
        pooled = std::string(gpv, strnlen(gpv, 33));
    // Leaving out the subject variable can leave an operator at the end: g*s with subject s gives
    // "g*", which is cut to "g".
    while (!pooled.empty() && (pooled.back() == ' ' || pooled.back() == '*' || pooled.back() == '|'))
        pooled.pop_back();
    const double Nb = res_e_getscalar("N_bse"), dfb = res_e_getscalar("df_bse");
    while (!names.empty() && names.back() == ' ')
        names.pop_back();
    out_textin(OUT_TEXT, "\n\nBetween-subjects error term:  " + names + "\n");
    char nb[32], db[32];
    std::snprintf(nb, sizeof nb, "%d", missing(Nb) ? 0 : static_cast<int>(Nb));
    std::snprintf(db, sizeof db, "%d", missing(dfb) ? 0 : static_cast<int>(dfb));
    out_textin(OUT_TEXT, out_blanks(21) + "Levels:  ");
    out_textin(OUT_RESULT, nb);
    out_textin(OUT_TEXT, out_blanks(10 - static_cast<int>(std::strlen(nb))) + "(");
    out_textin(OUT_RESULT, db);
    out_textin(OUT_TEXT, " df)\n" + out_blanks(5) +
                             "Lowest b.s.e. variable:  " + prs_varname_abbrev(subvname.c_str(), 11) + "\n");
    if (!pooled.empty())
        out_textin(OUT_TEXT, out_blanks(5) + "Covariance pooled over:  " + pooled +
                                 out_blanks(pooled.size() >= 9 ? 2 : 10 - static_cast<int>(pooled.size())) +
                                 "(for repeated variable" + (rlen > 1 ? "s" : "") + ")\n");

    anova_mats a;
    if (int rc = anova_loadmats(a))
        return err_msg(rc);
    // One row per term, in the order of m.terms; the loop below uses the same index for both.
    std::vector<anova_termrow> rows;
    if (int rc = anova_tablerows(m, a, rows))
        return rc;
    const int df_r = a.rec.df_r;
    for (int s = 1; s <= nsub; ++s) {
        const double h = hf[static_cast<std::size_t>(s - 1)], g = gg[static_cast<std::size_t>(s - 1)],
                     b = box[static_cast<std::size_t>(s - 1)];
        // Passes over the slots left at -1. A missing epsilon is a large number and gets through,
        // to be shown as a dot.
        if (!(h > 0 && g > 0 && b > 0))
            continue;
        std::vector<int> in, out;
        for (int l = 0; l < rlen; ++l)
            ((s & (1 << l)) ? in : out).push_back(reppos[static_cast<std::size_t>(l)]);
        const int own = subsetterm(m, in);
        if (own < 0)
            continue;
        const anova_term& ot = m.terms[static_cast<std::size_t>(own)];
        out_textin(OUT_TEXT, std::string("\nRepeated variable") + (ot.nvars() > 1 ? "s" : "") + ": " +
                                 anova_termname(m, ot, true) + "\n");
        auto eps = [](double v) { return missing(v) ? out_blanks(3) + "." : nfmt_text("%7.4f", v); };
        out_textin(OUT_TEXT, out_blanks(42) + "Huynh-Feldt epsilon        = ");
        out_textin(OUT_RESULT, eps(h));
        out_textin(OUT_TEXT, "\n");
        // The epsilon is shown as computed, above 1 if so; the note says that the probabilities
        // use 1.
        if (!missing(h) && h > 1)
            out_textin(OUT_TEXT, out_blanks(42) + "*Huynh-Feldt epsilon reset to 1.0000\n");
        out_textin(OUT_TEXT, out_blanks(42) + "Greenhouse-Geisser epsilon = ");
        out_textin(OUT_RESULT, eps(g));
        out_textin(OUT_TEXT, "\n" + out_blanks(42) + "Box's conservative epsilon = ");
        out_textin(OUT_RESULT, eps(b));
        out_textin(OUT_TEXT, "\n\n" + out_blanks(44));
        out_markupin(OUT_TEXT, "{hline 12} Prob > F {hline 12}\n");
        out_textin(OUT_TEXT, out_blanks(18) + "Source ");
        out_markupin(OUT_TEXT, "{c |}");
        out_textin(OUT_TEXT, out_blanks(5) + "df" + out_blanks(6) + "F" + out_blanks(4) + "Regular" + out_blanks(4) +
                                 "H-F" + out_blanks(6) + "G-G" + out_blanks(6) + "Box\n");
        anova_rule(width);
        // A block is one or more tested rows closed by their error line and a rule. open means
        // that tested rows still wait for that line, and pending that the term before names this
        // one as its error term.
        bool open = false, pending = false;
        for (std::size_t w = 0; w < m.terms.size(); ++w) {
            const anova_term& t = m.terms[w];
            const anova_termrow& x = rows[w];
            const bool inv = involves(t, in, out);
            // Prints the current term as the error line, with its df alone, and closes the block.
            auto noF = [&] {
                repline(m, t, x.df, DS_MISSING, 0, h, g, b);
                anova_rule(width);
                open = false;
            };
            // Link -1 is tested with the residual degrees of freedom. If the term is also the
            // error term of the one before, it first appears as that error line and then, if it
            // involves the subset, again with its own F.
            if (t.link == -1) {
                if (pending && open)
                    noF();
                if (inv) {
                    repline(m, t, x.df, x.F, df_r, h, g, b);
                    open = true;
                }
                pending = false;
            } else if (t.link == -2) {
                // A term with link -2 gets no F of its own; it closes an open block whether or not
                // pending is set.
                if (open)
                    noF();
                pending = false;
            } else {
                if (pending && open)
                    noF();
                if (inv) {
                    repline(m, t, x.df, x.F, x.dfd, h, g, b);
                    open = true;
                }
                // True if the error term directly follows: term 0 with link 1 makes term 1 the
                // closing line of the block.
                pending = t.link == static_cast<int>(w) + 1;
            }
            if (break_rc)
                return break_rc;
        }
        // The last term was tested against the residual, which is not in m.terms, so its line is
        // written here to close the block.
        if (open && !m.terms.empty() && m.terms.back().link == -1) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%24s", "Residual");
            out_textin(OUT_TEXT, buf);
            out_markupin(OUT_TEXT, " {c |} ");
            char d[16];
            std::snprintf(d, sizeof d, "%6d", df_r);
            out_textin(OUT_RESULT, d);
            out_textin(OUT_TEXT, "\n");
            anova_rule(width);
        }
    }
    return break_rc;
}
