// Linear models: regress (least squares, two-stage least squares, robust and
// cluster variance), quantile regression (_qreg) and censored-normal
// regression (tobit, cnreg), with the services other estimators call.
#pragma once
#include <string>
#include <vector>

#include "zanto/expr/mathfn.h"

// Kahan sum: s + c is the compensated total.
struct reg_ksum {
    double s = 0, c = 0;
    void add(double x)
    {
        const double old = s;
        s = old + x;
        sum_kahan(&c, &s, &old, x);
    }
    double value() const { return s + c; }
};

// The start of the estimation commands: r() and _result() cleared, the
// sample variable made, the standard parse of an optional varlist with if,
// in, the weight kinds of wgtmask and options (time-series operators when
// tsops); byable commands refuse a replay under by (r(190)) and clear the
// option marks for every group.  *given: a varlist was typed.
int reg_startcmd(unsigned char wgtmask, bool byable, bool tsops, bool* given);

// Turns "no observations" (2000) and "insufficient observations" (2001) into
// success inside a by-group; a negative code becomes 2000.
int reg_byrc(int rc);

// The Wald statistic b'V^-b that the coefficients not in `excluded` (indices
// ended by -1) are all zero.  V is a matsize-stride work array holding the
// matrix the caller stored as "VCE" (it is reloaded from there); b and V are
// modified.  chi2 is "." when the rank falls short of expected_df (or, with
// expected_df -1, when a coefficient had to be set aside as collinear).
// 0, or the code of a sweep that failed (909 out of memory, 1 on Break), df
// and chi2 then unchanged.
[[nodiscard]] int reg_wald(int* df, double* chi2, int expected_df, int k, const int* excluded, double* b, double* V);
// reg_wald of every coefficient but the constant (the last when cons is set).
[[nodiscard]] int reg_waldmodel(int* df, double* chi2, int expected_df, int k, bool cons, double* b, double* V);

// Redisplays the current regression (or analysis-of-variance) results as a
// regression: header and coefficient table.  eform: a column title or "".
int reg_replay(bool beta, bool header, const char* eform, bool plus);

// Fills _result() from the record "regress".
struct reg_model;
void reg_setresult(const reg_model& rec);
// Writes the record into "regress" (count word k).  0 or 950.
int reg_storerecord(const reg_model& rec, int k);

// What the analysis-of-variance fit gives the regression display of its
// results: the model description rebuilt when needed (nonzero: it failed)
// and the label lines (at most three) of a design column.
struct reg_anova_hooks_t {
    int (*describe)() = nullptr;
    std::vector<std::string> (*label)(int coef) = nullptr;
};
extern reg_anova_hooks_t reg_anova_hooks;

// The command handlers.
int cmd_regress(int);
int cmd__qreg(int);
int cmd_cnreg(int tobit);
