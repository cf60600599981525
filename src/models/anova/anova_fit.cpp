// The anova fit: the passes over the estimation sample that discover the
// cells of every term and accumulate the weighted cross products of the
// dependent variable, the constant and one column per cell (the design
// matrix itself is never formed), the level codes and the final column
// order, the sweep in column order that drops the later of each set of
// dependent columns, and the stored objects every later step reads: "vn",
// "anova", "regress", "mns", "xTy", "VCE" (unscaled), "L" (the estimable
// functions) and, when posted, "_b".
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <numbers>

#include "anova_private.h"
#include "zanto/platform/break.h"
#include "zanto/expr/expr.h"
#include "zanto/lang/argparse.h"
#include "zanto/interp/interp.h"
#include "zanto/core/lex.h"
#include "zanto/models_linear/linear.h"
#include "zanto/expr/mathfn.h"
#include "zanto/matrix/matrix.h"
#include "zanto/core/matrix_state.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/platform/settings.h"

namespace {

using ksum = reg_ksum;

// The work matrix W, ms by ms and stored by rows, with its layout: dependent variables first, then
// the constant, then one index per cell. With p = 1 and three cells, 0 is the dependent variable,
// 1 the constant and 2..4 the cells. The model and W are held by reference and must outlive this
// object.
struct fitwork {
    fitwork(anova_model& model, int matsize, std::vector<double>& work) : m(model), ms(matsize), W(work) {}
    anova_model& m;
    int ms;
    std::vector<double>& W;
    int p = 1;  // dependent variables: indices 0..p-1; p is the constant
    bool weighted = false;
    int wtype = 0;
    double wbar = 1;
    std::vector<int>* obs = nullptr;  // repeated measures: the sample's observations and weights
    std::vector<double>* obsw = nullptr;
    double& at(int i, int j) { return W[static_cast<std::size_t>(i) * ms + j]; }
};

// The observation test: the centred dependent values and the weight; false
// when unusable.
bool usable(const anova_model& m, int i, bool weighted, double* y, double* w)
{
    if (!prs_ifobs(i))
        return false;
    const std::size_t p = m.deps.size();
    for (std::size_t d = 0; d < p; ++d) {
        y[d] = ds_getnum(m.deps[d], i);
        if (ds_ismissing(y[d]))
            return false;
    }
    for (int v : m.vars)
        if (ds_ismissing(ds_getnum(v, i)))
            return false;
    double wv = 1;
    if (weighted) {
        // The weight expression is evaluated only for observations that passed the other tests; a
        // zero, negative or missing weight excludes the observation.
        wv = expr_evalnum(&prs_expcode(), i);
        if (ds_ismissing(wv) || wv <= 0)
            return false;
    }
    // The means are zero until the centring pass of passes() has filled them, so the same function
    // yields raw values before that point and centred ones after it.
    for (std::size_t d = 0; d < p; ++d)
        y[d] -= m.means[d];
    *w = wv;
    return true;
}

// The cell key of observation i under term t and the entry value; the
// level index that matches, or -1.
int findcell(const anova_model& m, const anova_term& t, int i, float* key, double* value)
{
    double x = 1;
    for (int v = 0; v < t.nvars(); ++v) {
        const int p = t.pos[static_cast<std::size_t>(v)];
        const double d = ds_getnum(m.vars[static_cast<std::size_t>(p)], i);
        // A variable of kind 1 enters through its value, not its level. Its key slot holds one
        // fixed marker, so it does not split cells, and its value is multiplied into the entry. A
        // level 2 crossed with a value 3.5 gives the key (2, marker) and the entry 3.5; a purely
        // categorical term has entry 1.
        if (m.kind[static_cast<std::size_t>(p)] == 1) {
            key[v] = ANOVA_FMISSING;
            x *= d;
        } else {
            // Levels are compared as floats, so doubles that round to the same float share a cell.
            key[v] = static_cast<float>(d);
        }
    }
    *value = x;
    const int n = t.nvars();
    for (std::size_t l = 0; l < t.levels.size(); ++l) {
        const anova_level& lv = t.levels[l];
        bool same = true;
        for (int v = 0; v < n && same; ++v)
            same = lv.val[static_cast<std::size_t>(v)] == key[v];
        if (same)
            return static_cast<int>(l);
    }
    return -1;
}

// Appends a cell to the term and returns its matrix column, or the negated error code, which
// passes() tests by sign and turns back.
int addlevel(fitwork& fw, anova_term& t, const float* key)
{
    anova_model& m = fw.m;
    // Columns are numbered in order of discovery across all terms, so the cells of one term need
    // not be adjacent until reorder() has run. With p = 1 the first cell gets column 2.
    const int col = m.ncols + fw.p + 1;
    if (m.chainsize() + 6 * t.nvars() + 2 + 4 > std::max(ANOVA_CHAINCAP, 88 * fw.ms) || col >= fw.ms)
        return -err_msg(146);
    anova_level lv;
    lv.col = col;
    lv.val.assign(key, key + t.nvars());
    lv.code.assign(static_cast<std::size_t>(t.nvars()), 0);
    ++m.ncols;
    // Clears the new row and column up to the diagonal; the part beyond it is cleared when later
    // columns are added.
    for (int j = 0; j <= lv.col; ++j)
        fw.at(lv.col, j) = fw.at(j, lv.col) = 0;
    t.levels.push_back(std::move(lv));
    return t.levels.back().col;
}

// Up to three runs over the sample: the mean of analytic weights, the means of the dependent
// variables, then the cells and cross products. The order matters, since the second run uses the
// mean weight and the third uses both. Finding no usable observation or just one returns a bare
// code, without a message; anova_fitfailed prints it.
int passes(fitwork& fw)
{
    anova_model& m = fw.m;
    const int p = fw.p;
    const int first = prs_cmd.in_first, last = prs_cmd.in_last;
    std::vector<double> y(static_cast<std::size_t>(p));
    double w = 1;
    m.means.assign(static_cast<std::size_t>(p), 0.0);
    // The `if` test evaluated ahead, once for every pass: the passes write
    // only the estimation-sample marker, at the observation just tested and
    // outside the range, so a condition that reads the marker (e(sample))
    // at another observation runs one observation at a time.
    prs_ifahead ahead{est_state.touse};
    // Analytic weights are rescaled to mean 1.
    if (fw.weighted && fw.wtype == prs_aweight) {
        ksum s;
        long n = 0;
        for (int i = first; i <= last; ++i) {
            if (int rc = brk_poll())
                return rc;
            if (usable(m, i, true, y.data(), &w)) {
                s.add(w);
                ++n;
            }
        }
        char buf[48];
        std::snprintf(buf, sizeof buf, "(sum of wgt is %12.4e)", s.value());
        out_textin(OUT_TEXT, buf);
        out_nl();
        if (s.value() == 0 || n == 0)
            return RC_NOOBS;
        // Dividing by this mean makes the weights sum to the number of observations: 1, 2 and 3
        // have mean 2 and are used as 0.5, 1 and 1.5.
        fw.wbar = s.value() / n;
    }
    auto uw = [&](double wv) {
        if (!fw.weighted)
            return 1.0;
        return fw.wtype == prs_aweight ? wv / fw.wbar : wv;
    };
    // Centring shifts the dependent variable by a constant, which only a model with a constant can
    // absorb, so it is switched off without one.
    if (!m.constant)
        m.dev = false;
    if (m.dev) {
        std::vector<ksum> num(static_cast<std::size_t>(p));
        ksum den;
        for (int i = first; i <= last; ++i) {
            if (int rc = brk_poll())
                return rc;
            if (!usable(m, i, fw.weighted, y.data(), &w))
                continue;
            const double u = uw(w);
            for (int d = 0; d < p; ++d)
                num[static_cast<std::size_t>(d)].add(u * y[static_cast<std::size_t>(d)]);
            // Counting 1 per observation is the right divisor for analytic weights because the
            // rescaled weights sum to that count: 1 and 3 become 0.5 and 1.5, whose sum is 2.
            // Frequency weights stand for repeated observations and are summed themselves.
            den.add(fw.weighted && fw.wtype == prs_fweight ? w : 1.0);
        }
        if (den.value() == 0)
            return RC_NOOBS;
        for (int d = 0; d < p; ++d)
            m.means[static_cast<std::size_t>(d)] = num[static_cast<std::size_t>(d)].value() / den.value();
    }
    for (int i = 0; i <= p; ++i)
        for (int j = 0; j <= p; ++j)
            fw.at(i, j) = 0;
    const int esamp = est_state.touse;
    if (esamp)
        for (int i = 1; i <= ds_nobs(); ++i)
            if (i < first || i > last)
                ds_putbyte(esamp, i, 0);
    if (static_cast<int>(m.vars.size()) + p >= fw.ms - 1)
        return err_msg(146);
    const std::size_t nt = m.terms.size();
    std::vector<int> col(nt);
    std::vector<double> val(nt);
    std::vector<int> lastlevel(nt, 0);
    float key[ANOVA_MAXTERMVARS];
    ksum n1;
    for (int i = first; i <= last; ++i) {
        if (int rc = brk_poll())
            return rc;
        if (!usable(m, i, fw.weighted, y.data(), &w)) {
            if (esamp)
                ds_putbyte(esamp, i, 0);
            continue;
        }
        if (esamp)
            ds_putbyte(esamp, i, 1);
        for (std::size_t t = 0; t < nt; ++t) {
            anova_term& term = m.terms[t];
            // Sorted data repeat the cell of the observation before: try it first.
            double x = 1;
            int l = -1;
            findcell(m, term, i, key, &x);
            if (!term.levels.empty()) {
                const anova_level& g = term.levels[static_cast<std::size_t>(lastlevel[t])];
                bool same = true;
                for (int v = 0; v < term.nvars() && same; ++v)
                    same = g.val[static_cast<std::size_t>(v)] == key[v];
                l = same ? lastlevel[t] : findcell(m, term, i, key, &x);
            }
            if (l < 0) {
                const int c = addlevel(fw, term, key);
                if (c < 0)
                    return -c;
                l = static_cast<int>(term.levels.size()) - 1;
            }
            lastlevel[t] = l;
            // The column is taken from the level, not derived from its index, because columns of
            // different terms interleave.
            col[t] = term.levels[static_cast<std::size_t>(l)].col;
            val[t] = x;
        }
        const double u = uw(w);
        if (fw.obs) {
            fw.obs->push_back(i);
            fw.obsw->push_back(u);
        }
        // The observation count that ends up at (p, p): a frequency weight counts w times, any
        // other observation once.
        const double mw = fw.weighted && fw.wtype == prs_fweight ? w : 1.0;
        n1.add(mw);
        for (int d = 0; d < p; ++d) {
            const double ty = u * y[static_cast<std::size_t>(d)];
            fw.at(d, p) += ty;
            double* row = &fw.at(d, 0);
            for (int e = d; e < p; ++e)
                row[e] += ty * y[static_cast<std::size_t>(e)];
        }
        for (std::size_t a = 0; a < nt; ++a) {
            const double v = u * val[a];
            const int ca = col[a];
            fw.at(p, ca) += v;
            for (int d = 0; d < p; ++d)
                fw.at(d, ca) += v * y[static_cast<std::size_t>(d)];
            double* row = &fw.at(ca, 0);
            // Each pair of terms is added once, at (column of a, column of b). As columns follow
            // discovery, that place may lie on either side of the diagonal: if term a owns columns
            // 2 and 4 and term b owns 3, the products go to (2, 3) and (4, 3).
            for (std::size_t b = a; b < nt; ++b)
                row[col[b]] += v * val[b];
        }
    }
    fw.at(p, p) = n1.value();
    const int top = m.ncols + p + 1;
    for (int i = 0; i < top; ++i)
        for (int f = 0; f < i; ++f) {
            // Only one of the two mirrored elements has received products and the other is still
            // zero, so their sum is the full value. The diagonal is left out because adding it to
            // itself would double it.
            const double s = fw.at(f, i) + fw.at(i, f);
            fw.at(f, i) = fw.at(i, f) = s;
        }
    m.wsum = fw.at(p, p);
    if (fw.at(p, p) == 0)
        return RC_NOOBS;
    if (fw.at(p, p) == 1)
        return RC_INSUFFOBS;
    return 0;
}

// Level codes of the categorical variables and the order of each term's cells.
void ordercells(anova_model& m)
{
    // Gathers the distinct values of each categorical variable over all terms that contain it, so
    // that a level has the same code in every term.
    for (std::size_t p = 0; p < m.vars.size(); ++p) {
        const bool cat = m.kind[p] == 0;
        std::vector<float> vals;
        if (cat) {
            for (const anova_term& t : m.terms)
                for (int v = 0; v < t.nvars(); ++v)
                    if (t.pos[static_cast<std::size_t>(v)] == static_cast<int>(p))
                        for (const anova_level& l : t.levels)
                            vals.push_back(l.val[static_cast<std::size_t>(v)]);
            std::sort(vals.begin(), vals.end());
            vals.erase(std::unique(vals.begin(), vals.end()), vals.end());
        }
        // Whole values from 1 to 99 serve as their own codes; a single value outside that turns
        // the whole variable to ranks. Values 1, 2, 5 keep the codes 1, 2, 5, while 0.5, 2, 7
        // become 1, 2, 3. Variables that are not categorical get code 0.
        bool small = true;
        for (float x : vals)
            small = small && x == std::floor(x) && x > 0 && x <= 99;
        for (anova_term& t : m.terms)
            for (int v = 0; v < t.nvars(); ++v) {
                if (t.pos[static_cast<std::size_t>(v)] != static_cast<int>(p))
                    continue;
                for (anova_level& l : t.levels) {
                    std::int16_t code = 0;
                    if (cat) {
                        const float x = l.val[static_cast<std::size_t>(v)];
                        code = small ? static_cast<std::int16_t>(x)
                                     : static_cast<std::int16_t>(std::lower_bound(vals.begin(), vals.end(), x) -
                                                                 vals.begin() + 1);
                    }
                    l.code[static_cast<std::size_t>(v)] = code;
                }
            }
    }
    for (anova_term& t : m.terms) {
        const int n = t.nvars();
        // Only the list of levels moves. Each level keeps the column its products were gathered
        // in, which reorder() needs to find them.
        std::stable_sort(t.levels.begin(), t.levels.end(),
                         [n](const anova_level& a, const anova_level& b) { return anova_cmplevels(a, b, n) == 1; });
    }
}

// The final column order: the terms by key, each term's cells in order.
void reorder(fitwork& fw)
{
    anova_model& m = fw.m;
    const int top = m.ncols + fw.p + 1;
    std::vector<int> newof(static_cast<std::size_t>(top));
    // The dependent variables and the constant stay in place; only cell columns are renumbered.
    for (int i = 0; i <= fw.p; ++i)
        newof[static_cast<std::size_t>(i)] = i;
    int next = fw.p + 1;
    for (int key = 0; key < static_cast<int>(m.terms.size()); ++key) {
        const int ti = m.termbykey(key);
        if (ti < 0)
            continue;
        for (anova_level& l : m.terms[static_cast<std::size_t>(ti)].levels) {
            newof[static_cast<std::size_t>(l.col)] = next;
            l.col = next++;
        }
    }
    // The permutation is applied from a copy, since moving elements within the matrix would
    // overwrite ones not yet moved. If a first term holds columns 2 and 4 and a second holds 3,
    // old column 4 becomes 3 and old 3 becomes 4, in rows and columns alike.
    std::vector<double> old(static_cast<std::size_t>(top) * top);
    for (int i = 0; i < top; ++i)
        for (int j = 0; j < top; ++j)
            old[static_cast<std::size_t>(i) * top + j] = fw.at(i, j);
    for (int i = 0; i < top; ++i)
        for (int j = 0; j < top; ++j)
            fw.at(newof[static_cast<std::size_t>(i)], newof[static_cast<std::size_t>(j)]) =
                old[static_cast<std::size_t>(i) * top + j];
}

}  // namespace

// Replaces elements by the nearest integer when they differ from it by less than 1e-7, relative to
// that integer or absolute near zero. Thus 0.99999999 becomes 1, 3e-9 becomes 0, and 0.5 stays.
// Magnitudes of 32000 and above are left alone.
void anova_snapints(std::vector<double>& a)
{
    for (double& x : a) {
        const double ax = std::fabs(x);
        if (x == 0 || ax >= 32000)
            continue;
        const double mi = std::trunc(ax + 0.5);
        const double d = std::fabs(ax - mi);
        if ((mi == 0 ? d : d / mi) < 1e-7)
            x = mi == 0 ? 0 : std::copysign(mi, x);
    }
}

namespace {

// Works on the layout of one dependent variable: index 0 is that variable, 1 the constant, 2
// onwards the cells. The block c0..c1 starts at 2 without a constant, and its width has to agree
// with m.k(), which sizes the local matrices.
int store_objects(fitwork& fw)
{
    anova_model& m = fw.m;
    const int k = m.k();
    const int c0 = m.constant ? 1 : 2, c1 = m.ncols + 1;
    res_e_clear();
    mat_nsguard g(MAT_NS_EST);
    if (anova_savemodel(m, k))
        return res_e_fail(false);
    reg_model rec{};
    rec.sum_y = fw.at(1, 0);
    rec.yy = fw.at(0, 0);
    rec.N = fw.at(1, 1);
    // Provisional: anova_post replaces it by k less the number of dropped columns.
    rec.rank = k;
    rec.step = -1;
    lex_copyn(rec.depname, m.depname.c_str(), sizeof rec.depname);
    rec.cons = m.constant ? 1 : 0;
    rec.nonfreq = fw.weighted && fw.wtype != prs_fweight ? 1 : 0;
    if (reg_storerecord(rec, k))
        return res_e_fail(false);
    if (k > 0) {
        // Must precede the sweep: "mns" is the constant's row, which lies inside the swept block
        // when the model has a constant. It holds sums, not averages.
        if (!mat_storerow("mns", &fw.at(1, 0), c0, c1) || !mat_storerow("xTy", &fw.at(0, 0), c0, c1))
            return res_e_fail(false);
    }
    // The cross products as they were before the sweep, needed for L below.
    std::vector<double> L0(static_cast<std::size_t>(k) * k);
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j)
            L0[static_cast<std::size_t>(i) * k + j] = fw.at(c0 + i, c0 + j);
    if (k > 0) {
        anova_sweepsettings s;
        // Inverts the block in place, leaving zero rows and columns for dropped pivots. Take a
        // constant and two cells of 2 and 3 observations, swept in column order: after the
        // constant both cells have remaining diagonal 1.2 and cross element -1.2, so after the
        // first cell the second is left with 1.2 - 1.44 / 1.2 = 0 and is dropped.
        if (int rc = mat_sweepinv(fw.W.data(), c0, c1, -1))
            return rc;
    }
    if (k > 0 && !mat_storesym("VCE", fw.W.data(), c0, c1))
        return res_e_fail(false);
    // L is the swept inverse times the original cross products: the identity at full rank. In the
    // example of two cells it has the rows (1, 0, 1), (0, 1, -1) and (0, 0, 0), so the constant
    // estimates itself plus the second cell. Snapping then clears rounding noise from such
    // entries.
    std::vector<double> L(static_cast<std::size_t>(k) * k, 0.0);
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) {
            ksum s;
            for (int l = 0; l < k; ++l)
                s.add(fw.at(c0 + i, c0 + l) * L0[static_cast<std::size_t>(l) * k + j]);
            L[static_cast<std::size_t>(i) * k + j] = s.value();
        }
    anova_snapints(L);
    if (k > 0 && !mat_store("L", MAT_FULL, L.data(), k, 0, k - 1, 0, k - 1))
        return res_e_fail(false);
    return 0;
}

}  // namespace

// Fills W with the cross products in final column order and the model with its cells. obs and obsw
// may be null; otherwise they receive the sample's observation numbers and the weights as used.
int anova_accumulate(anova_model& m, const anova_opts& o, std::vector<double>& W, std::vector<int>* obs,
                     std::vector<double>* obsw)
{
    const int ms = settings.matsize;
    const int p = static_cast<int>(m.deps.size());
    if (static_cast<int>(m.terms.size()) + p + 1 >= ms || static_cast<int>(m.vars.size()) + p + 1 >= ms)
        return err_msg(146);
    try {
        W.assign(static_cast<std::size_t>(ms) * ms, 0.0);
    } catch (const std::bad_alloc&) {
        return err_msg(909);
    }
    fitwork fw(m, ms, W);
    fw.p = p;
    fw.weighted = est_hasweights();
    fw.wtype = prs_cmd.wgt_typeeff;
    fw.obs = obs;
    fw.obsw = obsw;
    m.matsize0 = ms;
    if (int rc = passes(fw))
        return rc;
    // The sequence is fixed: the detail listing prints the codes set here, and reorder() numbers
    // columns by the sorted order of the cells.
    ordercells(m);
    if (o.detail)
        if (int rc = o.manova ? manova_detail(m) : anova_detail(m))
            return rc;
    reorder(fw);
    return 0;
}

int anova_fitsteps(anova_model& m, const anova_opts& o)
{
    m.deps = {m.depvar};
    m.depnames = {m.depname};
    std::vector<double> W;
    std::vector<int> obs;
    std::vector<double> obsw;
    const bool rep = !o.repvars.empty();
    if (int rc = anova_accumulate(m, o, W, rep ? &obs : nullptr, rep ? &obsw : nullptr))
        return rc;
    // The fit ran on the centred variable; anova_post takes this value to restore the constant.
    m.centre = m.means[0];
    fitwork fw(m, settings.matsize, W);
    // The regression record marks weights other than frequency weights.
    fw.weighted = est_hasweights();
    fw.wtype = prs_cmd.wgt_typeeff;
    if (int rc = store_objects(fw))
        return rc;
    if (rep)
        return anova_repeated(m, o, obs, obsw);
    return 0;
}

int anova_obscell(const anova_model& m, const anova_term& t, int obs, double* value)
{
    float key[ANOVA_MAXTERMVARS];
    const int l = findcell(m, t, obs, key, value);
    // 0 can stand for "no such cell" because index 0 belongs to a dependent variable.
    return l < 0 ? 0 : t.levels[static_cast<std::size_t>(l)].col;
}

// Only these two codes come out of passes() without a message, so only they are printed here; the
// size and memory errors have already been reported.
int anova_fitfailed(int fit)
{
    est_clear();
    if (fit == RC_NOOBS || fit == RC_INSUFFOBS)
        err_msg(fit);
    return reg_byrc(fit);
}

// A failure, passed in or met while posting, clears the estimates so that no half-posted result
// stays behind. The kind is set only after success.
int anova_postdone(int rc, const char* cmd, const char* depvar, int kind)
{
    if (!rc)
        rc = res_e_post_cmd(cmd, depvar);
    if (rc) {
        est_clear();
        return rc;
    }
    est_kind = kind;
    est_tsflag = 0;
    return 0;
}

std::string anova_joinnames(const std::vector<std::string>& names, std::size_t n)
{
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += (i ? " " : "") + names[i];
    return s;
}

// Solves for the coefficients from the stored objects alone, so store_objects must have run first.
// The count word of "regress" gives k, and the shapes are checked against it before anything is
// copied into buffers of that size.
int anova_post(double centre)
{
    mat_nsguard g(MAT_NS_EST);
    const void* p = nobj_lookup("regress", NOBJ_EST);
    if (!p || nobj_used(p) < static_cast<int>(sizeof(reg_model)))
        return res_e_fail(false);
    reg_model rec;
    std::memcpy(&rec, p, sizeof rec);
    const int k = nobj_len(p);
    std::vector<double> xty(static_cast<std::size_t>(k)), V(static_cast<std::size_t>(k) * k),
        b(static_cast<std::size_t>(k));
    mat_desc xd, vd;
    if (k > 0) {
        if (!mat_open("xTy", &xd) || !mat_open("VCE", &vd) || xd.cols != k || vd.rows != k)
            return res_e_fail(false);
        mat_copyout(&xd, xty.data());
        for (int i = 0; i < k; ++i)
            for (int j = 0; j < k; ++j)
                V[static_cast<std::size_t>(i) * k + j] = mat_get(&vd, i, j);
    }
    int zeros = 0;
    for (int i = 0; i < k; ++i) {
        ksum s;
        for (int j = 0; j < k; ++j)
            s.add(V[static_cast<std::size_t>(i) * k + j] * xty[static_cast<std::size_t>(j)]);
        b[static_cast<std::size_t>(i)] = s.value();
        // A zero diagonal marks a column dropped by the sweep; its whole row is zero, so its
        // coefficient is 0 as well.
        if (V[static_cast<std::size_t>(i) * k + i] == 0)
            ++zeros;
    }
    const int rank = k - zeros;
    ksum gs;
    for (int i = 0; i < k; ++i)
        gs.add(b[static_cast<std::size_t>(i)] * xty[static_cast<std::size_t>(i)]);
    const double gv = gs.value();
    const double N = rec.N;
    // Clamped first, because converting a double beyond the range of int is undefined.
    const int Nint = static_cast<int>(std::clamp(N, -2147483647.0, 2147483647.0));
    const int cons = rec.cons ? 1 : 0;
    const int df_r = Nint - rank;
    const int df_m = rank - cons;
    double tss, rss, mss;
    if (!cons) {
        tss = rec.yy;
        rss = rec.yy - gv;
        mss = gv;
    } else {
        // The correction for the mean; it is close to zero when the dependent variable was
        // centred.
        const double c = rec.sum_y * rec.sum_y / N;
        tss = rec.yy - c;
        rss = rec.yy - gv;
        mss = gv - c;
    }
    // In a near-perfect fit rounding can push the residual sum below zero; the model then takes
    // the whole total.
    if (rss < 0) {
        rss = 0;
        mss = tss;
    }
    if (mss < 0)
        mss = 0;
    const double s2 = df_r > 0 ? rss / df_r : 0;
    // Has to come after the sums of squares above, which pair b with cross products of the centred
    // variable. Element 0 is the constant when there is one.
    if (cons && k > 0)
        b[0] += centre;
    double r2 = tss > 0 ? 1 - rss / tss : DS_MISSING;
    if (r2 < 0)
        r2 = DS_MISSING;
    const double F = s2 > 0 && df_m > 0 ? mss / df_m / s2 : DS_MISSING;
    // For example r2 = 0.5 with 11 observations, a constant and 8 residual degrees of freedom
    // gives 1 - 0.5 * 10 / 8 = 0.375.
    const double r2a = !ds_ismissing(r2) && df_r > 0 ? 1 - (1 - r2) * (Nint - cons) / df_r : DS_MISSING;
    if (k > 0 && !mat_storerow("_b", b.data(), 0, k - 1))
        return res_e_fail(false);
    rec.rss = rss;
    rec.tss = tss;
    rec.mss = mss;
    rec.s2 = s2;
    rec.r2 = r2;
    rec.r2_a = r2a;
    rec.F = F;
    rec.df_r = df_r;
    rec.N1 = Nint - cons;
    rec.rank = rank;
    rec.df_m = df_m;
    if (reg_storerecord(rec, k))
        return res_e_fail(false);
    reg_setresult(rec);
    if (int rc = est_postwgt())
        return rc;
    const double Nt = std::trunc(N);
    // From here the first failure skips the remaining results and ends in res_e_fail.
    int rc = res_e_scalar("N", Nt);
    if (!rc)
        rc = res_e_scalar("df_m", df_m);
    if (!rc)
        rc = res_e_scalar("df_r", df_r);
    if (!rc)
        rc = res_e_scalar("F", F);
    if (!rc)
        rc = res_e_scalar("r2", r2);
    if (!rc)
        rc = res_e_scalar("rmse", std::sqrt(s2));
    if (!rc)
        rc = res_e_scalar("mss", mss);
    if (!rc)
        rc = res_e_scalar("rss", rss);
    if (!rc)
        rc = res_e_scalar("r2_a", r2a);
    if (!rc)
        rc = res_e_macro("model", "ols");
    if (!rc)
        rc = res_e_macro("predict", "regres_p");
    const double l2pi = std::log(2 * std::numbers::pi);
    // Skipped for a zero residual sum, whose logarithm does not exist. With Nt = 10 and rss = 10
    // the inner logarithm is 0 and the value is -5 * (1.8379 + 1) = -14.19.
    if (!rc && rss > 0 && !ds_ismissing(rss))
        rc = res_e_scalar("ll", -0.5 * Nt * (l2pi + std::log(rss / Nt) + 1));
    if (!rc && cons && rss + mss > 0)
        rc = res_e_scalar("ll_0", -0.5 * Nt * (l2pi + std::log((rss + mss) / Nt) + 1));
    return rc ? res_e_fail(false) : 0;
}

namespace {

// The heading of the factor listing, up to its rule (the line stays open).
int detail_head()
{
    out_textin(OUT_TEXT, "\n  Factor" + out_blanks(8) + "Value" + out_blanks(10) + "Value" + out_blanks(10) + "Value" +
                             out_blanks(10) + "Value\n  ");
    return out_markupin(OUT_TEXT, "{hline 72}");
}

// One categorical variable (model position p) on a new line: its name and
// its levels, code and value, four to a line; the last line stays open.
int detail_factor(const anova_model& m, std::size_t p)
{
    std::vector<std::pair<int, float>> lv;
    for (const anova_term& t : m.terms)
        for (int v = 0; v < t.nvars(); ++v)
            if (t.pos[static_cast<std::size_t>(v)] == static_cast<int>(p))
                for (const anova_level& l : t.levels)
                    lv.emplace_back(l.code[static_cast<std::size_t>(v)], l.val[static_cast<std::size_t>(v)]);
    // A level turns up once for each cell containing it, in each term with the variable; sorting
    // and removing equal pairs lists it once, in code order.
    std::sort(lv.begin(), lv.end());
    lv.erase(std::unique(lv.begin(), lv.end()), lv.end());
    std::string nm = prs_varname_abbrev(m.names[p].c_str(), 11);
    nm.resize(13, ' ');
    out_textin(OUT_TEXT, "\n  " + nm);
    int n = 0;
    for (const auto& [code, val] : lv) {
        if (n && n % 4 == 0)
            out_textin(OUT_TEXT, "\n" + out_blanks(15));
        char buf[8];
        std::snprintf(buf, sizeof buf, "%2d ", code);
        std::string v = est_fmttrim("%9.0g", val);
        // Three characters of code and at least 12 of value make the 15 columns of a heading
        // entry; a longer value is not cut.
        v.resize(std::max<std::size_t>(v.size(), 12), ' ');
        out_textin(OUT_TEXT, buf);
        if (int rc = out_textin(OUT_RESULT, v))
            return rc;
        ++n;
    }
    return 0;
}

}  // namespace

namespace {

// The factor blocks of the detail listing under their heading (printed before
// the first factor); `any` tells whether there was a factor.  Under `apart`
// each block ends its own line, so consecutive factors stand apart by an
// empty line.
int detail_factors(const anova_model& m, bool apart, bool& any)
{
    any = false;
    for (std::size_t p = 0; p < m.vars.size(); ++p) {
        if (m.kind[p] != 0)
            continue;
        if (!any) {
            any = true;
            detail_head();
        }
        if (int rc = detail_factor(m, p))
            return rc;
        if (apart)
            if (int rc = out_textin(OUT_TEXT, "\n"))
                return rc;
    }
    // Hands on a pending Break even when no factor was printed.
    return break_rc;
}

}  // namespace

int anova_detail(const anova_model& m)
{
    bool any = false;
    if (int rc = detail_factors(m, false, any))
        return rc;
    // Closes the line that the last factor left open.
    return any ? out_textin(OUT_TEXT, "\n") : break_rc;
}

int manova_detail(const anova_model& m)
{
    // The closing rule comes even without any factor.
    bool any = false;
    if (int rc = detail_factors(m, true, any))
        return rc;
    if (int rc = out_textin(OUT_TEXT, "  "))
        return rc;
    if (int rc = out_markupin(OUT_TEXT, "{hline 72}"))
        return rc;
    return out_textin(OUT_TEXT, "\n");
}
