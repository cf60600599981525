// Shared between the files of the linear-models library: the parsed options
// of regress, the least-squares core and its two-stage form, and small
// helpers for the loops over the estimation sample.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zanto/data/dataset.h"
#include "zanto/estimation/est_robust.h"
#include "zanto/estimation/estimation.h"
#include "zanto/core/lex.h"
#include "zanto/models_linear/linear.h"
#include "zanto/expr/mathfn.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"
#include "zanto/platform/settings.h"

// The parsed estimation options of one regress call.
struct reg_opts {
    int dof = -1;  // dof(), -1 when not given
    std::uint8_t means = 0;
    std::uint8_t cons = 1;  // a constant is in the model
    std::uint8_t hascons = 0;
    std::uint8_t bmat = 0;    // coefficients as inverse x X'y
    std::uint8_t rssmat = 0;  // sums of squares from the matrices
    std::uint8_t format = 1;  // the means table uses the display formats
    std::uint8_t mse1 = 0;
    std::uint8_t tsscons = 0;
    std::uint8_t checkorder = 1;
    char depname[274] = {};
};

// The least-squares fit (reg_ols.cpp) and the two-stage fit (reg_iv.cpp).
int reg_ols(reg_opts& o, rob_req& rob);
int reg_iv(reg_opts& o, rob_req& rob);

// Shared steps of both fits (reg_ols.cpp).
// "s2": per variable of indices 1..last its weighted variance (divisor N).
int reg_s2(const double* W, int last, bool centred, bool zero_last);
// The record's depname and depts from depname() or varlist element 0.
void reg_depnames(const reg_opts& o, reg_model& rec);
// The record's fields from the accumulated W (sums, N, flags, names).
void reg_initrecord(const reg_opts& o, const double* W, bool centred, reg_model& rec);
// "varname" (k entries: element i + 1 of the varlist, "_cons" last) and,
// with operators, "recipes".  0 or 950.
int reg_storenames(int k, bool cons);
// Residual sum of squares from the data with b (k coefficients, the constant last).
int reg_rss(double* rss, const double* b, int k, bool cons);
// Weighted residual scores into variable v.
int reg_resid(int v, const double* b, int k, bool cons);
// The robust step of a fit: scores, the sandwich into W (rows 0..k-1, which
// hold the unscaled VCE on entry), the variance type, df_r, "VCE".
// transform: the IV form (rob's tfirst, tend and tmatrix set).
int reg_robust(rob_req& rob, const double* b, int k, bool cons, int rank, double N, double* W, int* df_r,
               bool transform);
// Zeroes rows and columns 0..n of a work array.
void reg_zeroblock(double* W, int n);
// Completes and posts a fit: "_b", the robust F, the record, _result(), the
// weights and the e() scalars.  model: "ols" or "iv".
int reg_finish(reg_model& rec, const std::vector<double>& b, int k, double* W, bool robust, const rob_req& rob,
               const char* model, const char* predict);

// Discards the results when a fit fails after it has begun to store them.
struct reg_failguard {
    bool armed = true;
    ~reg_failguard()
    {
        if (armed)
            est_clear();
    }
};

// The value of varlist element j at observation i.  The commands materialize
// operated elements first (prs_vl_materialize), so the element's variable
// holds the operated values over the range.
inline double reg_cell(int j, int i) { return ds_getnum(prs_vl_var(j), i); }

// The base variable of varlist element j.
inline int reg_basevar(int j)
{
    const prs_tspair p = prs_vl_pair(j);
    return p.op ? p.basevar : prs_vl_var(j);
}

// Whether some element of the parsed varlist carries operators.
inline bool reg_hasops()
{
    for (int j = 0; j < prs_cmd.vl_count; ++j)
        if (prs_vl_pair(j).op)
            return true;
    return false;
}

inline bool reg_missing(double v) { return !(v < DS_MISSING); }
