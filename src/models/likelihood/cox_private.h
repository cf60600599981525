// What the files of Cox regression share: the state of one `cox` command,
// the estimation sample copied into memory, the sorted records of entries
// and exits, the risk set, and the routines of the likelihood sweep, the
// baseline functions and the residuals.
//
// Every sample observation s (0..N-1) gives an entry record (kind 2, at its
// entry time) and an exit record (kind 1 failure, 3 censored, at its exit
// time).  The records are sorted once by stratum, time, kind and observation
// number, so that at a failure time t the risk set is made of the
// observations that entered before t and have not left before t; every
// later computation is one forward sweep over them.
#pragma once
#include <string>
#include <vector>

#include "likelihood_private.h"

// Ties methods.
enum : int { COX_BRESLOW = 1, COX_EFRON = 2, COX_EXACTM = 3, COX_EXACTP = 4 };

struct cox_state {
    // Variables (0 none).
    std::vector<int> strata;  // at most 5
    std::vector<int> tvc;     // at most 10
    int timevar = 0, t0var = 0, deadvar = 0, idvar = 0, offsetvar = 0, clustvar = 0;
    int mgalevar = 0, basesurv = 0, basehc = 0, basechazard = 0;
    int esrvar = 0, schvar = 0, sclvar = 0;  // first of m consecutive variables
    int gampenvar = 0;
    int method = COX_BRESLOW;
    double theta = 0;
    std::string texp;
    std::string matfrom;
    bool matfrom_given = false, id_given = false, fastsums = false, refine = true, testb = false;
    bool esr_given = false, adjust = true, ties_seen = false;
    bool robust = false;
    // The sample (filled by cox_marksample and cox_records).
    int N = 0;   // sample observations
    int nx = 0;  // covariates after the collinearity pass
    int ntvc = 0;
    int G = 0;  // frailty groups
    int k = 0;  // coefficients: nx + ntvc + G
    int m = 0;  // coefficients with residuals: nx + ntvc
    double wsum = 0;
    bool weighted = false;
    std::vector<int> obs;             // observation number
    std::vector<double> t, t0;        // exit and entry times
    std::vector<unsigned char> fail;  // 1 failure, 0 censored
    std::vector<double> w, off, tau;  // weight, offset, texp value (failures)
    std::vector<int> stratum;         // rank of the strata values
    std::vector<int> grp;             // frailty group 1..G
    std::vector<double> X;            // nx covariates per observation
    std::vector<double> V;            // ntvc tvc values per observation
    // The records in sorted order: 2 s for the entry of s, 2 s + 1 for its exit.
    std::vector<int> rec;
};

inline int cox_recobs(int r) { return r >> 1; }
inline bool cox_isexit(int r) { return (r & 1) != 0; }
inline int cox_reckind(const cox_state& c, int r)
{
    return cox_isexit(r) ? (c.fail[static_cast<std::size_t>(r >> 1)] ? 1 : 3) : 2;
}
inline double cox_rectime(const cox_state& c, int r)
{
    const std::size_t s = static_cast<std::size_t>(r >> 1);
    return cox_isexit(r) ? c.t[s] : c.t0[s];
}
// The texp value of a failure record (the record time without texp()).
inline double cox_rectau(const cox_state& c, int r)
{
    const std::size_t s = static_cast<std::size_t>(r >> 1);
    return c.texp.empty() ? cox_rectime(c, r) : c.tau[s];
}
// Record j starts a stratum.
inline bool cox_newstratum(const cox_state& c, std::size_t j)
{
    return j == 0 ||
           c.stratum[static_cast<std::size_t>(c.rec[j] >> 1)] != c.stratum[static_cast<std::size_t>(c.rec[j - 1] >> 1)];
}

// The coefficient-aligned covariate vector of observation s at tau (z, k
// entries) and its linear predictor.
double cox_xb(const cox_state& c, std::size_t s, const double* b, double tau, double* z);
// The linear predictor alone.
double cox_xbonly(const cox_state& c, std::size_t s, const double* b, double tau);

// The risk set of a sweep: members with O(1) removal.
struct cox_riskset {
    std::vector<int> members;
    std::vector<int> pos;  // position + 1 in members, 0 when out
    void reset(int n)
    {
        members.clear();
        pos.assign(static_cast<std::size_t>(n), 0);
    }
    void add(int s)
    {
        members.push_back(s);
        pos[static_cast<std::size_t>(s)] = static_cast<int>(members.size());
    }
    void del(int s)
    {
        const int p = pos[static_cast<std::size_t>(s)] - 1;
        if (p < 0)
            return;
        const int last = members.back();
        members[static_cast<std::size_t>(p)] = last;
        pos[static_cast<std::size_t>(last)] = p + 1;
        members.pop_back();
        pos[static_cast<std::size_t>(s)] = 0;
    }
    void clear()
    {
        for (int s : members)
            pos[static_cast<std::size_t>(s)] = 0;
        members.clear();
    }
};

// Sample, records, sorting, texp() (cox_records.cpp).
int cox_marksample(cox_state& c);
int cox_loadsample(cox_state& c);
int cox_texp(cox_state& c);
int cox_records(cox_state& c);

// The partial likelihood (cox_lf.cpp): minus the log partial likelihood
// into *crit; with deriv its gradient into g and the information into H
// (stride matsize).
int cox_lf(cox_state& c, const double* b, double* crit, double* g, double* H, int deriv);

// The 15-point Gauss-Laguerre rule of the exact marginal likelihood.
extern const double cox_glnodes[15];
extern const double cox_glweights[15];

// Post-estimation variables (cox_resid.cpp).
int cox_baseline(const cox_state& c, const double* b);
int cox_mgale(const cox_state& c, const double* b);
// Schoenfeld residuals into sch (m per observation; NaN where none) and
// efficient score residuals into esr (m per observation, weighted).
int cox_scoreres(const cox_state& c, const double* b, std::vector<double>* sch, std::vector<double>* esr);
