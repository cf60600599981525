// The one-way frequency table of `tabulate`: counts (or sums of weights) of
// each distinct value with percents or a bar chart, r(N) and r(r), the
// frequencies and values as matrices, and indicator and row-number variables.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tab_cmd.h"
#include "zanto/lang/argparse.h"
#include "zanto/interp/interp.h"
#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/expr/expr.h"
#include "zanto/data/labels.h"
#include "zanto/core/lex.h"
#include "zanto/core/nfmt.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/data/varlabels.h"

namespace {

// Most distinct values the table takes: it is the limit given to tab_values, and freq has one slot
// more so that the total fits behind the last value.
constexpr int max_values = 3000;

struct oneway_opts {
    bool plot = false, labels = true, missing = false, freq = true, sort = false;
    std::string gen, cgen, matcell, matrow;
    bool has_gen = false, has_cgen = false, has_matcell = false, has_matrow = false;
    // Variable number of the subpopulation variable, 0 when there is none.
    int subpop = 0;
};

int read_options(oneway_opts& o, bool string_var)
{
    o.plot = prs_opt_find(false, 1, "plot") != 0;
    o.labels = prs_opt_onoff("label", 1, 1) != 0;
    o.missing = prs_opt_find(false, 1, "missing") != 0;
    o.freq = prs_opt_onoff("freq", 1, 1) != 0;
    o.sort = prs_opt_find(false, 4, "sort") != 0;
    if (int rc = tab_nameoption("generate", 1, o.gen, o.has_gen))
        return rc;
    if (int rc = tab_nameoption("cgen", 2, o.cgen, o.has_cgen))
        return rc;
    int sub = 0;
    if (prs_opt_varlist("subpop", 3, &sub, 1) == 1)
        o.subpop = sub;
    if (int rc = tab_nameoption("matcell", 7, o.matcell, o.has_matcell))
        return rc;
    // For a string variable matrow is not asked for, so has_matrow stays false and the number
    // vector in tab_oneway, left at zeros in that case, is not stored.
    if (!string_var)
        if (int rc = tab_nameoption("matrow", 6, o.matrow, o.has_matrow))
            return rc;
    // make_variables adds its variables anew on each call, so generate and cgen are refused when a
    // by state is set.
    if ((o.has_gen || o.has_cgen) && prs_cmd.by_state != 0)
        return err_msg(RC_NOTBYABLE);
    return prs_opt_check();
}

// Holds references to the caller's vectors, so it must not outlive the call it is built for. freq
// is indexed by value index, not by printed row; order maps a row to that index.
struct oneway_table {
    const tab_values& vals;
    const std::vector<int>& order;
    const std::vector<double>& freq;
    // total is the sum of freq (weights, if given), while counted is the number of observations;
    // counted 0 makes the percents missing.
    double total, largest, counted;
    const lbl_table* labels;
    bool plot;
};

int print_table(const oneway_table& t)
{
    const int var = t.vals.var();
    const int r = t.vals.count();
    int w = 1;
    if (t.vals.is_string())
        w += var_type(var);
    else if (t.labels)
        w += lbl_maxtextlen(t.labels);
    // A longest label of 5 characters gives 6, raised to 12; one of 60 gives 61, cut to 40. The
    // lower bound also keeps the w - 6 spaces before "Total" positive.
    w = std::clamp(w, 12, 40);
    char rowfmt[NFMT_BUFLEN];
    nfmt_fitwidth("%9.0g", ds_vartab.fmt[var - 1], rowfmt);

    tab_stubheader(var, w, "", 0);
    out_spacesin(OUT_TEXT, 6);
    out_text("Freq.");
    if (!t.plot) {
        out_spaces(5);
        out_text("Percent");
        out_spaces(8);
        out_text("Cum.");
    }
    if (int rc = out_nl())
        return rc;
    // Columns left for the bars: 53 at the narrowest stub, 25 at the widest.
    const int room = 65 - w;
    auto rule = [&]() {
        out_applyclass(OUT_TEXT);
        if (t.plot)
            out_qtx("{hline " + std::to_string(w) + "}{c +}{hline 12}{c +}{hline " + std::to_string(room) + "}");
        else
            out_qtx("{hline " + std::to_string(w) + "}{c +}{hline 35}");
        return out_nl();
    };
    if (int rc = rule())
        return rc;
    double cum = 0;
    for (int p = 0; p < r; ++p) {
        const int k = t.order[std::size_t(p)];
        const double f = t.freq[std::size_t(k)];
        tab_printright(OUT_TEXT, tab_valuetext(t.vals, k, w - 1, t.labels, rowfmt), w - 1);
        out_space();
        out_vbar();
        tab_printcount(11, f);
        out_space();
        if (t.plot) {
            out_qtxin(OUT_TEXT, "{c |}");
            // While the largest frequency fits, a star stands for one unit and fractions are
            // dropped. Otherwise bars are scaled to the largest and rounded: with room 53 and
            // largest 200, a frequency of 50 gives 13.25, so 13 stars, and a frequency of 1 gives
            // none.
            const double stars = t.largest <= room ? std::floor(f) : std::floor(room * f / t.largest + 0.5);
            out_repeat('*', int(stars));
        } else {
            // Rows can exist with nothing counted, as a value met only outside the subpopulation
            // still gets an index; the test avoids dividing by a zero total.
            const double pct = t.counted > 0 ? 100 * f / t.total : DS_MISSING;
            if (t.counted > 0)
                cum += pct;
            nfmt_printin(OUT_RESULT, "%11.2f", pct);
            out_space();
            nfmt_print("%11.2f", t.counted > 0 ? cum : DS_MISSING);
        }
        if (int rc = out_nl())
            return rc;
    }
    if (int rc = rule())
        return rc;
    out_spacesin(OUT_TEXT, w - 6);
    out_text("Total");
    out_space();
    out_vbar();
    tab_printcount(11, t.total);
    out_space();
    if (!t.plot && t.counted > 0) {
        // Printed as a constant, so rounding in the accumulated percents cannot show in the total
        // row.
        nfmt_printin(OUT_RESULT, "%11.2f", 100.0);
    }
    return out_nl();
}

// The label of indicator variable i: the tabulated variable's name, "==" and
// the row's value (its label, or the number with "%11.4f").
std::string indicator_label(const tab_values& vals, int k, const lbl_table* labels)
{
    std::string s = var_name(vals.var());
    s += "==";
    if (vals.is_string()) {
        s += vals.text(k);
    } else {
        const double v = vals.number(k);
        char buf[256];
        // Tested before the labels, so this missing value shows as "." even if a label is defined
        // for it.
        if (v == DS_MISSING) {
            s += "      .";
        } else if (labels && lbl_valuetext(labels, v, buf, sizeof buf)) {
            s += buf;
        } else {
            std::string num;
            nfmt_formatto("%11.4f", v, num);
            s += num;
        }
    }
    if (s.size() > std::size_t(VAR_LABELMAX))
        s.resize(std::size_t(VAR_LABELMAX));
    return s;
}

int make_variables(const oneway_opts& o, const tab_values& vals, const std::vector<int>& order, const lbl_table* labels)
{
    const int r = vals.count();
    // Indicators take the numbers from first on, and the cgen variable is added after them, so it
    // is the last variable. The fill loop relies on this order.
    const int first = ds_nvar() + 1;
    if (o.has_gen) {
        for (int i = 1; i <= r; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "%s%d", o.gen.c_str(), i);
            if (int rc = var_add(name, DS_BYTE))
                return rc;
            var_setlabel(ds_nvar(), indicator_label(vals, order[std::size_t(i - 1)], labels).c_str());
        }
    }
    const int gens = o.has_gen ? r : 0;
    if (o.has_cgen)
        if (int rc = var_add(o.cgen.c_str(), DS_INT))
            return rc;
    const int last = ds_nvar();
    ds_obsarea.changed = true;
    // The inverse of order, from value index to printed row: order {2, 0, 1} gives row_of {1, 2,
    // 0}.
    std::vector<int> row_of(static_cast<std::size_t>(r));
    for (int p = 0; p < r; ++p)
        row_of[std::size_t(order[std::size_t(p)])] = p;
    const int nobs = ds_nobs();
    // Runs over the whole dataset, not just the in range, because observations outside the sample
    // must be set to missing in the new variables.
    for (int i = 1; i <= nobs; ++i) {
        if (int rc = brk_poll())
            return rc;
        int row = -1;
        if (i >= prs_cmd.in_first && i <= prs_cmd.in_last && prs_ifobs(i)) {
            bool used = true;
            if (prs_cmd.exp_given) {
                const double w = expr_evalnum(&prs_expcode(), i);
                // Missing, zero and negative weights leave the observation without a row.
                used = !ds_ismissing(w) && w > 0;
            }
            if (used) {
                const int v = vals.var();
                const bool miss = vals.is_string() ? *ds_celladdr(v, i) == 0 : ds_ismissing(ds_getnum(v, i));
                if (!miss || o.missing) {
                    const int k = vals.find(i);
                    if (k >= 0)
                        row = row_of[std::size_t(k)];
                }
            }
        }
        // With three rows, an observation in the second gets indicators 0, 1, 0 and cgen value 2;
        // one without a row gets missing in all of them.
        for (int g = 0; g < gens; ++g)
            ds_putnum(first + g, i, row < 0 ? DS_MISSING : (row == g ? 1 : 0));
        if (o.has_cgen)
            ds_putnum(last, i, row < 0 ? DS_MISSING : row + 1);
    }
    // Set only after the fill has finished; an early return above does not reach it.
    ds_obsarea.nvar_committed = ds_obsarea.nvar;
    prs_cmd.exp_varlimit = ds_nvar();
    return 0;
}

}  // namespace

int tab_oneway(tab_call& call)
{
    const int var = prs_vl_var(0);
    oneway_opts o;
    if (int rc = read_options(o, ds_isstrtype(var_type(var))))
        return rc;

    tab_values vals(var, max_values);
    // Indexed by the value indices the tally hands out, not by sorted position.
    std::vector<double> freq(max_values + 1, 0.0);
    // The observations counted, kept whole while the pass runs (exact, and
    // off the sums' chain of additions).
    long long tallied_obs = 0;
    tab_values* const tallied[] = {&vals};
    if (int rc = tab_tally(o.missing, o.subpop, tallied, [&](const int* k, double w, long long obs) {
            tallied_obs += obs;
            freq[std::size_t(k[0])] += w;
        }))
        return rc;
    const double counted = double(tallied_obs);

    // Reached only after the options and the tally have succeeded. N and r are set to 0 first, so
    // both are there when the no-observations error returns.
    call.take_results();
    const lbl_table* labels = tab_labels(var, o.labels);
    tab_setresult("N", 1, 0);
    tab_setresult("r", 2, 0);
    if (vals.count() == 0)
        return err_noobs();
    if (o.freq) {
        if (int rc = out_nlin(OUT_TEXT))
            return rc;
    }
    std::vector<int> order = tab_sortvalues(vals);
    const int r = vals.count();
    // Highest frequency first, ties in value order: frequencies 3, 5, 3 put the 5 on top and then
    // the two 3s by value. Rescaling analytic weights below multiplies all by one positive factor,
    // so the order still holds.
    if (o.sort)
        std::sort(order.begin(), order.begin() + r, [&](int a, int b) {
            const double fa = freq[std::size_t(a)], fb = freq[std::size_t(b)];
            return fa != fb ? fa > fb : vals.less(a, b);
        });
    double total = 0;
    for (int k = 0; k < r; ++k)
        total += freq[std::size_t(k)];
    // Analytic weights are scaled to sum to the number of observations: sums 2 and 6 over 4
    // observations become 1 and 3. total is then set to counted directly, free of rounding.
    if (prs_cmd.exp_given && prs_cmd.wgt_typeeff == prs_aweight && counted > 0) {
        for (int k = 0; k < r; ++k)
            freq[std::size_t(k)] *= counted / total;
        total = counted;
    }
    // The total sits just behind the last value, so the search for the largest must stop at r.
    freq[std::size_t(r)] = total;
    const double largest = *std::max_element(freq.begin(), freq.begin() + r);
    tab_setresult("N", 1, total);
    tab_setresult("r", 2, r);

    // Quiet running or nofreq skips only the printing; matrices and variables are still made.
    if (o.freq && out_quiet < OUT_QUIETLY)
        if (int rc = print_table({vals, order, freq, total, largest, counted, labels, o.plot}))
            return rc;

    if (o.has_matcell || o.has_matrow) {
        std::vector<double> f(static_cast<std::size_t>(r)), v(static_cast<std::size_t>(r));
        // Both matrices follow the printed row order, so sort changes them too.
        for (int p = 0; p < r; ++p) {
            f[std::size_t(p)] = freq[std::size_t(order[std::size_t(p)])];
            if (!vals.is_string())
                v[std::size_t(p)] = vals.number(order[std::size_t(p)]);
        }
        if (o.has_matcell)
            if (int rc = tab_storematrix(o.matcell, r, 1, f))
                return rc;
        if (o.has_matrow)
            if (int rc = tab_storematrix(o.matrow, r, 1, v))
                return rc;
    }
    if ((o.has_gen || o.has_cgen) && r > 0)
        return make_variables(o, vals, order, labels);
    return 0;
}
