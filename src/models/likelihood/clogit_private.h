// What the conditional-logit engines `_clogit` and `_clogit_lf` share: the
// sample in group order, the group scan, ln C(n, k), and the evaluation of
// the conditional log likelihood with its gradient, Hessian and scores.
//
// Within a group of d observations with t positives the likelihood is the
// probability of that set of positives among all sets of size t:
//   ln L_g = sum over positives of (e_i - m) - ln B_t,
//   B_t = sum over sets S of size t of prod_{i in S} u_i,
// with e_i the group-centred linear predictor, m its maximum in the group and
// u_i = exp(e_i - m).  B_t comes from the recursion of elementary symmetric
// sums, level by level; its derivatives from recursions run beside it.
#pragma once
#include <string>
#include <vector>

#include "likelihood_private.h"

// The sample of a conditional-logit call, sorted so that each group's
// entries are consecutive, negatives first.
struct clog_data {
    int nx = 0;  // regressors
    bool hasoff = false;
    std::vector<int> obs;          // entries: observation numbers
    std::vector<double> X;         // nx values per entry
    std::vector<double> off;       // offset per entry (hasoff)
    std::vector<unsigned char> y;  // 1 positive, 0 otherwise
    std::vector<double> w;         // weight per entry
    // Kept groups: entries gstart[g] .. gstart[g + 1] - 1.
    std::vector<int> gstart;
    std::vector<double> gw;  // group weight
    std::vector<int> gt;     // positives in the group
    bool several = false;    // some group has two or more positives
    const double* x(std::size_t e) const { return X.data() + e * static_cast<std::size_t>(nx); }
    int ngroups() const { return static_cast<int>(gw.size()); }
};

// Loads the entries of the marked sample (est_state.ycode nonzero), with the
// regressors of varlist elements 1..nx, and sorts them by (group, outcome,
// observation number) unless `sorted`.  0, 2000 after "insufficient
// observations", 909 or the Break code.
int clog_load(clog_data& d, int groupvar, int offsetvar, bool sorted);

// The results of the group scan.
struct clog_scan {
    double ll_0 = 0;     // -sum w ln C(d, t) over the kept groups
    double ngroups = 0;  // kept groups (weighted with fweights)
    double ndropgroups = 0;
    double ndropobs = 0;       // dropped observations (weighted with fweights)
    double nkept = 0;          // kept entries
    double wkept = 0;          // sum of w over kept entries
    std::vector<bool> varies;  // per regressor: varies within a kept group
    bool offvaries = false;
};

// The group scan: weights constant within a group (r(407)), groups with
// both outcomes kept (the others leave e(sample) when esample is set),
// ll_0, and per regressor whether it varies within some kept group.  Prints
// "outcome does not vary in any group" (r(2000)) when no group stays, and
// with `notes` the notes on several positives and dropped groups.
int clog_groupscan(clog_data& d, int groupvar, bool fweights, bool notes, bool esample, clog_scan& out);

// ln C(n, k).
double clog_lnchoose(int n, int k);

// Drops regressor j of the cached data (its column of X).
void clog_dropcol(clog_data& d, int j);

// The conditional log likelihood at b: lnL, with deriv >= 1 its gradient
// (grad, k entries) and with deriv 2 minus its Hessian (negH, stride
// `stride`, full); with scores (one per entry) y_i - P(i is positive).
// 0 or the Break code.
int clog_eval(const clog_data& d, const double* b, int deriv, double* lnL, double* grad, double* negH, int stride,
              double* scores);
