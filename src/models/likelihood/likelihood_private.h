// Shared between the files of the likelihood-models library: the start of
// the commands, the poll of observation loops, printing helpers, the saved
// maximizer record, and the cached sample of the two-outcome fits.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "zanto/data/dataset.h"
#include "zanto/estimation/est_ml.h"
#include "zanto/estimation/est_robust.h"
#include "zanto/estimation/estimation.h"
#include "zanto/core/lex.h"
#include "zanto/models_likelihood/likelihood.h"
#include "zanto/models_linear/linear.h"
#include "zanto/expr/mathfn.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"
#include "zanto/platform/settings.h"

inline bool lik_missing(double v) { return !(v < DS_MISSING); }

// robust and cluster() of the models whose robust variance comes from the
// design engine: pweights become aweights and switch robust variance on
// (a typed norobust does not stop it); under by the later groups keep the
// weight kind of the first.
void lik_robustopts(int robust_min, bool* robust, int* clustvar);

// Posts e(vcetype) "Robust" and, with a cluster variable, e(clustvar) and
// e(N_clust) = nclust; 0 or a code.
int lik_postrobust(int clustvar, int nclust);

// Stores the maximizer record (followed by `extra` bytes) as the estimation
// object "probit" with count word len.  0 or 950.
int lik_storestate(const ml_state& st, int len, const void* extra = nullptr, std::size_t nextra = 0);
// Reads the record back; false when absent or too short.
bool lik_loadstate(ml_state* st, int* len, void* extra = nullptr, std::size_t nextra = 0);

// Discards the results when a fit fails after it has begun to store them.
struct lik_failguard {
    bool armed = true;
    ~lik_failguard()
    {
        if (armed)
            est_clear();
    }
};

// The estimation sample of a varlist model, copied once from the dataset so
// that the evaluators run over contiguous memory: the observations with a
// nonzero outcome code, their regressors (varlist elements 1..nx), outcome
// code, weight and offset.
struct lik_sample {
    int nx = 0;               // regressors (the constant is not stored)
    std::vector<int> obs;     // observation numbers
    std::vector<double> X;    // nx values per observation
    std::vector<double> y;    // the dependent variable's value
    std::vector<double> w;    // weight (1 unweighted)
    std::vector<double> off;  // offset (empty without one)
    std::size_t n() const { return obs.size(); }
    const double* x(std::size_t o) const { return X.data() + o * static_cast<std::size_t>(nx); }
};

// The Wald statistic that the k coefficients of b not listed in `excluded`
// are zero, with the variance V (stride matsize) that was stored as "VCE";
// b and V are left unchanged.  mode: -1 a coefficient with zero variance
// makes chi2 missing, -2 it does not.  0, 909, or 1 on Break.
int lik_waldtest(int* df, double* chi2, int mode, int k, const std::vector<int>& excluded, const double* b,
                 const double* V);

// Fills the cache from the marked sample (est_state.ycode nonzero).
// 0, 909 or the Break code.
int lik_loadsample(lik_sample& s, int offsetvar, bool weighted);

// The upper triangle of H (stride matsize) += f * x x', over the first k entries.
inline void lik_rank1(double* H, int ms, int k, double f, const double* x)
{
    for (int i = 0; i < k; ++i) {
        const double fi = f * x[i];
        double* Hi = H + static_cast<std::size_t>(i) * ms;
        for (int j = i; j < k; ++j)
            Hi[j] += fi * x[j];
    }
}
