// The Newton-Raphson maximizer of the built-in likelihood estimators, its
// state record and evaluator protocol, and the preparation of an estimator's
// varlist: perfect-prediction rules and collinearity removal.
//
// An estimator creates a zeroed ml_state, sets `model` and `cons`, calls
// ml_parseopts, marks its sample with outcome codes (est_marktouse kind 3),
// calls est_rmcoll (mode 1), ml_pseudoll, sets starting values and calls
// ml_maximize with its evaluator.  The criterion handled internally is minus
// the log likelihood; H comes back as the variance matrix.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

// The maximizer's record (stored whole as the estimation object "probit" by
// logit and probit, count word = number of parameters).
struct ml_state {
    double ll;                       // result: log likelihood, "." when the criterion was missing
    double ll_0;                     // constant-only log likelihood (estimator)
    double tol;                      // parameter tolerance, default 1e-4
    double ltol;                     // log-likelihood tolerance, default 0
    double ymean;                    // mean of the dependent variable (est_rmcoll)
    double ysd;                      // its standard deviation, divisor N
    double npos;                     // weighted count of positive outcomes
    double nneg;                     // weighted count of the others
    double w_by_outcome_sign[2][2];  // weight sums seen by ml_obsxb [outcome][sign]
    double w_determined[2];          // weight sums of determined observations by sign
    std::int32_t n_by_outcome_sign[2][2];
    std::int32_t n_determined[2];  // 0 predicted failures, 1 predicted successes
    std::int32_t nobs;             // N (sum of weights rounded)
    std::int32_t offsetvar;        // variable of offset(), 0 none
    std::int32_t nregress;         // parameters less the constant
    std::int32_t k;                // parameters
    std::int32_t est_word1;        // estimator-owned
    std::int32_t est_word2;        // estimator-owned (cut points of ordered models)
    std::int32_t maxiter;          // iterate(), default 16000
    std::int32_t iterations;       // result: last iteration (from 0)
    std::int32_t model;            // 3 probit, 4 logit; 21, 22 without the rules
    std::uint8_t cons;             // the last parameter is a constant
    std::uint8_t trace;
    std::uint8_t weighted;
    std::uint8_t est_flag;  // estimator-owned
    std::uint8_t tol_given;
    std::uint8_t ltol_given;
    std::uint8_t log;             // print the iteration log
    std::uint8_t zero_converges;  // a criterion of exactly 0 converges
    std::uint8_t code;            // result: convergence code 1 to 4 (0 none)
    char depname[33];
    char est_name[33];
    char crittitle[33];  // "log likelihood" unless crittype() was given
    std::uint8_t crit_given;
    void* est_ptr;  // estimator-owned
};

// Convergence codes.
enum : std::uint8_t {
    ML_CONV_PARAM = 1,    // every parameter change within tol
    ML_CONV_CRIT = 2,     // the criterion converged (or 50 halvings)
    ML_CONV_MAXITER = 3,  // iteration limit reached
    ML_CONV_RIDGE = 4,    // ridge mode: the last inversion inflated the diagonal
};

// An evaluator: computes at b the criterion (minus the log likelihood) into
// *crit, its gradient into g and the upper triangle of its Hessian into H
// (stride matsize), through ml_zeroderiv first and ml_symhess last.
using ml_evaluator = std::function<int(ml_state& st, const double* b, double* crit, double* g, double* H, int deriv)>;

// A zeroed state with the defaults a run starts from (tol 1e-4, maxiter 16000,
// log on, "log likelihood").
ml_state ml_newstate();
int ml_parseopts(ml_state& st, int ab_iterate, int ab_tolerance, int ab_ltolerance, int ab_trace, int ab_log,
                 int ab_offset);
// The tolerance option of that name: 0 or 198 after its message.
int ml_tolopt(const char* name, int min, double deflt, double* value, std::uint8_t* given);
void ml_pseudoll(char* title, bool robust, bool crit_given);
// mode nonzero: sweep inverse; 0: ridge mode.  b, g: at least matsize
// doubles; H: matsize x matsize.
int ml_maximize(int mode, ml_state& st, const ml_evaluator& eval, double* b, double* g, double* H);
void ml_zeroderiv(ml_state& st, double* crit, double* g, double* H, int deriv);
int ml_symhess(ml_state& st, double* H, int deriv);
// The observation step of two-outcome evaluators: 1 use it, 0 skip it.
int ml_obsxb(ml_state& st, const double* b, int obs, double limit, int* y, double* x, double* xb, double* w);

// ---------------------------------------------------------------------------
// Collinearity removal and perfect prediction
// ---------------------------------------------------------------------------

// One note of est_rmcoll (also the "rules" objects of the results).
struct est_rule {
    double value;
    std::int32_t ndropped;
    char name[33];
    char tsprefix[20];
    std::uint8_t kind;     // 1 "!=", 2 ">", 3 "<", 4 dropped for collinearity
    std::uint8_t success;  // kind 1: predicts success
};

// Returns 0, a positive code, or -2 after a printed failure (callers report
// 2000).  mode 1: estimators (rules, stored objects); 0: _rmcoll.
int est_rmcoll(int mode, ml_state& st, bool blankline);
int est_listrules();
int est_printrule(const est_rule& r);
int cmd__rmcoll(int);

// The support commands of likelihood programs (ml_commands.cpp).
int cmd_mleval(int);
int cmd_mlsum(int);
int cmd_mlvecsum(int);
int cmd_mlmatsum(int);
int cmd_mlmatbysum(int);
int cmd__mlmatbysum(int);
