// Helpers shared by the files of the statistics library: printing in an
// output class, numbers as text, compensated sums, a column reader for the
// inner loops over observations and the by-group filter of sample-size codes.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "zanto/lang/argparse.h"
#include "zanto/interp/interp.h"
#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/models_linear/linear.h"
#include "zanto/expr/column_condition.h"
#include "zanto/expr/mathfn.h"
#include "zanto/core/nfmt.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/platform/settings.h"
#include "zanto/stats/stats.h"

// "." and every other missing value; NaN counts as missing too, so that no
// such bit pattern reaches a sort or a sum.
inline bool stat_missing(double x) { return !(x < DS_MISSING); }

// x, or "." when it is missing or not finite.
inline double stat_finite(double x) { return std::isfinite(x) && x < DS_MISSING ? x : DS_MISSING; }

// Weights were given on the command line.
inline bool stat_weighted() { return prs_cmd.exp_given != 0 && prs_cmd.spec_weights != prs_notallowed; }

// Saves r(name) and, for a slot from 1 to 20, the old-style result read by
// _result(slot).
inline void stat_setresult(const char* name, int slot, double value)
{
    res_r_scalar(name, value);
    if (slot > 0)
        res_store.oldres[slot] = value;
}

// Clears r() and saves the results that summarize and its detailed block
// share at their head, in their order: N, sum_w, mean, Var and sd (slots 1
// to 4; sd has none).
inline void stat_setmoments(double N, double W, double mean, double var, double sd)
{
    res_rclass_begin();
    stat_setresult("N", 1, N);
    stat_setresult("sum_w", 2, stat_finite(W));
    stat_setresult("mean", 3, mean);
    stat_setresult("Var", 4, var);
    stat_setresult("sd", 0, sd);
}

// A running sum with its compensation term: the one of the linear models
// (zanto/models_linear/linear.h).
using stat_ksum = reg_ksum;

// Reads one numeric column of the dataset by observation number without the
// table look-ups of ds_getnum.  Valid until the data area changes (a variable
// or observation is added), so loops make it after their scratch variables.
struct stat_column {
    const unsigned char* base;
    const std::uint32_t* index;
    std::size_t stride;
    int type;
    explicit stat_column(int v)
        : base(ds_obsarea.xtraptr + std::size_t(std::uint32_t(ds_vartab.mapi[v - 1]))), index(ds_obsarea.index),
          stride(std::size_t(std::uint32_t(ds_obsarea.stride))), type(ds_vartab.typ[v - 1])
    {}
    double operator()(int obs) const { return ds_loadnum(type, base + std::size_t(index[obs - 1]) * stride); }
};

// body(x) for the values of col at observations first..last in order, as
// a plain stride over the records wherever a run of them lies in order in
// the data area (no sort has moved them), read by a loop made for the
// column's storage type; through the index elsewhere.  0 or the Break code.
//
// body(load(j)) for j = 0..n-1 in order.  A body with its own loop
// (run(n, load), as the accumulators of summarize have) runs that instead:
// it holds its sums in plain locals for the whole run, where a body reached
// through a reference would store them at every value (a store may alias
// the records read through byte pointers).
template <typename Body, typename Load>
inline void stat_run(Body& body, int n, Load load)
{
    if constexpr (requires { body.run(n, load); }) {
        body.run(n, load);
    } else {
        for (int j = 0; j < n; ++j)
            body(load(j));
    }
}
template <int Type, typename Body>
inline void stat_strided(const unsigned char* p, std::size_t stride, int n, Body& body)
{
    stat_run(body, n, [&](int j) { return ds_loadnum(Type, p + std::size_t(j) * stride); });
}
template <typename Body>
int stat_values(const stat_column& col, int first, int last, Body&& body)
{
    return brk_runs(first, last, [&](int i, int end) {
        const int n = end - i + 1;
        if (ds_records_in_order(i, n)) {
            const unsigned char* p = col.base + std::size_t(col.index[i - 1]) * col.stride;
            switch (col.type) {
            case DS_DOUBLE: return stat_strided<DS_DOUBLE>(p, col.stride, n, body);
            case DS_FLOAT: return stat_strided<DS_FLOAT>(p, col.stride, n, body);
            case DS_LONG: return stat_strided<DS_LONG>(p, col.stride, n, body);
            case DS_INT: return stat_strided<DS_INT>(p, col.stride, n, body);
            case DS_BYTE: return stat_strided<DS_BYTE>(p, col.stride, n, body);
            default: break;
            }
        }
        stat_run(body, n, [&](int j) { return col(i + j); });
    });
}

// The same for the observations first..last whose mark (marks[i - first])
// is set: the `if` test evaluated ahead.  The values are gathered a chunk
// at a time without a branch on each mark (marks that pass at random would
// make every other branch a wrong guess), then handed on in their order.
constexpr int stat_gather_chunk = 512;
// Chunks gathered so far (a count for the tests).
inline long stat_gathered_chunks = 0;
// body(load(j)) for the j in 0..n-1 with m[j] set, in order.
template <typename Load, typename Body>
inline void stat_gather_marked(const unsigned char* m, int n, Load load, Body& body)
{
    double buf[stat_gather_chunk];
    for (int j0 = 0; j0 < n; j0 += stat_gather_chunk) {
        const int c = std::min(stat_gather_chunk, n - j0);
        int k = 0;
        for (int j = j0; j < j0 + c; ++j) {
            buf[k] = load(j);
            k += m[j] != 0;
        }
        ++stat_gathered_chunks;
        stat_run(body, k, [&](int j) { return buf[j]; });
    }
}
template <int Type, typename Body>
inline void stat_strided_marked(const unsigned char* p, std::size_t stride, const unsigned char* m, int n, Body& body)
{
    stat_gather_marked(
        m, n, [&](int j) { return ds_loadnum(Type, p + std::size_t(j) * stride); }, body);
}
// body(x) for the values of col at observations i..i+n-1 whose mark m[j]
// (j = obs - i) is set, in order.
template <typename Body>
void stat_marked_run(const stat_column& col, int i, int n, const unsigned char* m, Body& body)
{
    if (ds_records_in_order(i, n)) {
        const unsigned char* p = col.base + std::size_t(col.index[i - 1]) * col.stride;
        switch (col.type) {
        case DS_DOUBLE: return stat_strided_marked<DS_DOUBLE>(p, col.stride, m, n, body);
        case DS_FLOAT: return stat_strided_marked<DS_FLOAT>(p, col.stride, m, n, body);
        case DS_LONG: return stat_strided_marked<DS_LONG>(p, col.stride, m, n, body);
        case DS_INT: return stat_strided_marked<DS_INT>(p, col.stride, m, n, body);
        case DS_BYTE: return stat_strided_marked<DS_BYTE>(p, col.stride, m, n, body);
        default: break;
        }
    }
    stat_gather_marked(
        m, n, [&](int j) { return col(i + j); }, body);
}
template <typename Body>
int stat_values_marked(const stat_column& col, int first, int last, const unsigned char* marks, Body&& body)
{
    return brk_runs(first, last,
                    [&](int i, int end) { stat_marked_run(col, i, end - i + 1, marks + (i - first), body); });
}
// The same for the observations first..last whose variable r.var passes
// the interval r (a variable against a constant), the condition read inline
// (expr_column_inline): each record read once by the loop kit, its value
// gathered and its test made as it is read.
template <int Type, typename Body>
void stat_ranged_run(std::size_t voff, std::size_t coff, int ctype, const expr_column_range& range, int at, int n,
                     Body& body)
{
    // The interval in a local: the stores to the buffer would otherwise
    // make it read again at every record.
    const expr_column_range r = range;
    double buf[stat_gather_chunk];
    int k = 0;
    expr_each_record(at, n, [&](int, const unsigned char* rec) {
        buf[k] = ds_loadnum(Type, rec + voff);
        k += r.passes(expr_cell(ctype, rec + coff));
    });
    ++stat_gathered_chunks;
    stat_run(body, k, [&](int j) { return buf[j]; });
}
template <typename Body>
int stat_values_ranged(const stat_column& col, int first, int last, const expr_column_range& r, Body&& body)
{
    ++expr_column_inline_runs;
    const std::size_t voff = std::size_t(col.base - ds_obsarea.xtraptr);
    const std::size_t coff = std::size_t(std::uint32_t(ds_vartab.mapi[r.var - 1]));
    const int ctype = ds_vartab.typ[r.var - 1];
    return brk_runs(first, last, [&](int i, int end) {
        for (int at = i; at <= end; at += stat_gather_chunk) {
            const int n = std::min(stat_gather_chunk, end - at + 1);
            switch (col.type) {
            case DS_DOUBLE: stat_ranged_run<DS_DOUBLE>(voff, coff, ctype, r, at, n, body); break;
            case DS_FLOAT: stat_ranged_run<DS_FLOAT>(voff, coff, ctype, r, at, n, body); break;
            case DS_LONG: stat_ranged_run<DS_LONG>(voff, coff, ctype, r, at, n, body); break;
            case DS_INT: stat_ranged_run<DS_INT>(voff, coff, ctype, r, at, n, body); break;
            default: stat_ranged_run<DS_BYTE>(voff, coff, ctype, r, at, n, body); break;
            }
        }
    });
}

// The observations a pass used where its `if` test or its weights ran one
// observation at a time (a test such as sum(1) > 300 or uniform() < .5
// gives another answer when it runs again): a later pass over the same
// sample reads them instead of testing again.
struct stat_sample {
    bool kept = false;                 // a pass recorded them
    std::vector<unsigned char> marks;  // [obs - in_first]: 1 when used
    std::vector<double> w;             // the weights of the used ones, in order (weighted)
};

// An accumulator's value of one used observation for stat_values: the
// missing ones are left out.  An accumulator with run_present(n, load)
// (acc.add(x) for the non-missing x among load(0..n-1), in order, its sums
// in locals) runs whole runs through it.
template <typename Acc>
struct stat_present {
    Acc acc;
    void operator()(double x)
    {
        if (!stat_missing(x))
            acc.add(x);
    }
    template <typename Load>
    void run(int n, Load load) requires requires(Acc& a)
    {
        a.run_present(n, load);
    }
    {
        acc.run_present(n, load);
    }
};

// One pass over the sample of variable v, shared by summarize, its detailed
// block and _pctile: for every observation of the range that passes the
// `if` test, has a usable weight and a non-missing value, in order,
// acc.add(x) without weights and acc.add(x, w) with them.  Acc is a small
// value (copied into each run's loop, so that its sums stay in registers).
// The weight is tested even where the value is missing, so that a negative
// weight stops the command wherever it stands.  Where the test or the
// weight runs one observation at a time and `keep` is given, the used
// observations are recorded there; a pass handed a `keep` that holds them
// reads those instead.  passes: how many passes the command makes over
// the same observations (it decides how the test is read).  0, the Break
// code or the error of the weight test.
template <typename Acc>
int stat_pass(int v, Acc& acc, stat_sample* keep = nullptr, int passes = 1)
{
    const bool weighted = stat_weighted(), hasif = prs_cmd.if_given != 0;
    const int first = prs_cmd.in_first, last = prs_cmd.in_last;
    const stat_column col(v);
    stat_present<Acc> present{acc};
    const auto done = [&](int rc) {
        acc = present.acc;
        return rc;
    };
    if (keep && keep->kept) {
        if (!weighted)
            return done(stat_values_marked(col, first, last, keep->marks.data(), present));
        // Weighted: the recorded weights in the order of the marks.
        const unsigned char* m = keep->marks.data();
        const double* w = keep->w.data();
        std::size_t k = 0;
        return brk_runs(first, last, [&](int i, int end) {
            Acc a = acc;
            for (; i <= end; ++i)
                if (m[i - first])
                    a.add(col(i), w[k++]);
            acc = a;
        });
    }
    if (!weighted && !hasif)
        return done(stat_values(col, first, last, present));
    if (!weighted && prs_ifahead::current()) {
        // The `if` test answered by the command's scope: a variable
        // compared with a constant is read from the records inline where
        // the one rule says so (expr_column_inline), else the marks the
        // scope made once for every pass and variable are read; the same
        // observations in the same order, without a call per observation.
        prs_ifahead* ahead = prs_ifahead::current();
        expr_column_range r;
        if (const expr_column_test* t = ahead->reads_columns(); t && expr_column_range_of(*t, &r)) {
            expr_column_reading how;
            how.tested = r.var;
            how.variables = std::max(prs_cmd.vl_count, 1);
            how.first_variable = v;
            how.passes = passes;
            how.stride = col.stride;
            if (expr_column_inline(how))
                return done(stat_values_ranged(col, first, last, r, present));
        }
        if (const unsigned char* m = ahead->marks(first, last))
            return done(stat_values_marked(col, first, last, m, present));
    }
    if (keep) {
        keep->marks.assign(std::size_t(std::max(last - first + 1, 0)), 0);
        keep->w.clear();
    }
    Acc a = acc;
    for (int i = first; i <= last; ++i) {
        if (int rc = brk_poll()) {
            acc = a;
            return rc;
        }
        if (hasif && !prs_ifobs(i))
            continue;
        double w = 1;
        if (weighted) {
            const int rc = sum_wgtobs(&w, i);
            if (rc > 0) {
                acc = a;
                return rc;
            }
            if (rc < 0)
                continue;
        }
        const double x = col(i);
        if (stat_missing(x))
            continue;
        if (weighted)
            a.add(x, w);
        else
            a.add(x);
        if (keep) {
            keep->marks[std::size_t(i - first)] = 1;
            if (weighted)
                keep->w.push_back(w);
        }
    }
    acc = a;
    if (keep)
        keep->kept = true;
    return 0;
}

// stat_pass with use(x, w) for every used observation (w = 1 without
// weights), for a pass that collects values rather than sums.
template <typename Use>
int stat_firstpass(int v, Use use)
{
    struct calls {
        Use* use;
        void add(double x) { (*use)(x, 1.0); }
        void add(double x, double w) { (*use)(x, w); }
    } acc{&use};
    return stat_pass(v, acc);
}

// The display format of the statistics of summarize for variable v:
// "%9.0g", or under `format` the variable's own format at width 9 (a date
// format whole).
std::string sum_statformat(bool format, int v);

// "'name' found where numeric variable expected", r(7).
inline int stat_notnumeric(const char* name)
{
    out_classguard keep;
    out_textin(OUT_ERROR, std::string("'") + name + "' found where numeric variable expected");
    out_nl();
    return 7;
}

// The one variable named in an option such as at(varname): its number when
// exactly one numeric variable is given, else 0.
inline int stat_optnumvar(const char* name, int min)
{
    int v[2] = {0, 0};
    const int n = prs_opt_varlist(name, min, v, 2);
    return n == 1 && ds_isnumtype(var_type(v[0])) ? v[0] : 0;
}

// The kernels of the density engines, K(z); "." for a missing z, 0 outside
// the support (kde.cpp).
double kde_epan(double z);
double kde_biweight(double z);
double kde_cosine(double z);
double kde_gauss(double z);
double kde_parzen(double z);
double kde_rectangle(double z);
double kde_triangle(double z);
double kde_epan2(double z);
// The tricube weight of the lowess smoother, 70/81 (1 - |u|^3)^3 inside
// |u| < 1 (lowess.cpp).
double low_tricube(double u);
