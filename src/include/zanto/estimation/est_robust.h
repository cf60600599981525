// Robust (sandwich), cluster and survey-design variance shared by the
// estimators, and the commands built on them (`_robust`, `_svy`, `_huber`).
//
// An estimator that offers `robust`, `cluster()` and `score()` hands their
// parsing to rob_parseopts, makes a score variable (rob_tmpscore), writes one
// score per sample observation after the fit (for least squares the weighted
// residual), fills a rob_req (rob_initreq, then N, has_cons and what else it
// needs) and calls rob_vce, which replaces the model variance V in its work
// array by V (c M) V.  The survey engine (rob_designvce) does the same under
// strata, PSUs, a finite population correction and a subpopulation.
//
// Work arrays are matsize x matsize doubles (row stride matsize); V sits in
// rows and columns 0 to p-1.  Routines return 0 or a return code after its
// message; a pending Break returns its code.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------
// Robust and cluster variance (rob_vce.cpp)
// ---------------------------------------------------------------------------

// One robust request.  The first six fields are the parsed options (what an
// estimator's option parsing fills, rob_opts); rob_initreq sets the rest.
struct rob_req {
    int score_var = 0;             // score variable; 0 none yet
    int clust_var = 0;             // cluster() variable; 0 not clustered
    std::uint8_t robust = 0;       // robust variance requested (also cluster(), pweights)
    std::uint8_t pweighted = 0;    // the command was given pweights
    std::uint8_t score_given = 0;  // score() named a variable that survives the command
    std::uint8_t hc2 = 0;          // regress: HC2 variance (not read here)
    int xfirst = 0;                // 0: regressors are varlist entries 1..k; else variables xfirst..xfirst+k-1
    int sample_var = 0;            // long marker: non-zero in the sample (est_state.ycode)
    int nlist = 0;                 // with a list: its entries (kept in `list` below)
    int wgt_var = 0;               // weight variable (read with frequency weights)
    int k = 0;                     // regressors without the constant
    int dfk = 1;                   // parameters of the finite-sample factor
    int tfirst = 0;                // transform form: first varlist entry of the instruments
    int tend = 0;                  // one past the last
    char tmatrix[33] = {};         // the k-row matrix A mapping instruments onto regressors
    double N = 0;                  // in: sample size; out with clustering: number of clusters
    std::uint8_t has_cons = 1;     // the observation vector gets a last element 1
    std::uint8_t transform = 0;    // use the transform form
    std::uint8_t clust_small = 0;  // clustered: also (N0-1)/(N0-dfk)
    std::uint8_t hc3 = 0;          // regress: HC3 variance (not read here)
    std::uint8_t zero_vce = 0;     // the factor is 0
    std::uint8_t no_adjust = 0;    // the factor is 1
    int df_r = 0;                  // out: residual df of the robust variance
    // The observations of the sample when nlist > 0 (observation numbers).
    std::vector<int> list;
};
using rob_opts = rob_req;

// Process-wide state of the robust options: the weight kind remembered in the
// first by-group (pweights become aweights for the rest of the command).
struct rob_state_t {
    unsigned char bywgt = 0;
};
extern rob_state_t rob_state;

// Parses robust, cluster() and (score_min > 0) the score option after the
// standard parser; score_name null means "score".
int rob_parseopts(rob_req& r, int cluster_min, int robust_min, int score_min, const char* score_name);
// A temporary double score variable when robust is set and none was named.
int rob_tmpscore(rob_req& r, bool retry);
// Defaults of the request (keeps the parsed-option fields and the transform fields).
void rob_initreq(rob_req& r);
// The observation list of the marked sample into r.list (nlist set).
int rob_obslist(rob_req& r);
// The sandwich into work (rows and columns 0..p-1); scratch is unused (kept
// for the calling convention).  Posts e(vcetype) "Robust" and, clustered,
// e(clustvar) and e(N_clust).
int rob_vce(rob_req& r, double* work, double* scratch);
// Divides a kept score variable by the weights.
int rob_unweight(const rob_req& r);
// Several score variables (multi-equation estimators).
int rob_newscores(int* first, bool temporary, int n, const char* text, int suffix0);
int rob_namescores(int first, int n, const char* text);
void rob_keepscores(int n, const char* text);
// The cluster line of a header: "Number of clusters (v) = M" padded to width.
int rob_nclustline(int width);

// ---------------------------------------------------------------------------
// Survey-design variance (rob_design.cpp)
// ---------------------------------------------------------------------------

struct rob_design {
    int neq = 1;         // equations = score variables
    int ncols1 = 0;      // column variables checked for missing values
    int k = 0;           // dimension of V
    int vns = 5;         // 5 e(V) ("VCE"), 9 a user matrix, 19 the caller's work array
    int sample_var = 0;  // 0: the engine marks the sample; else a long marker
    int nobs = 0;        // entries of the list
    int minus = 1;
    int wgt_var = 0;  // double weight per sample observation; 0 unweighted
    int strata_var = 0, psu_var = 0, fpc_var = 0, subpop_var = 0;
    int n_sub = 0;
    int n_strata = 0;
    std::vector<int> score_vars;
    std::vector<std::pair<int, int>> eq_ranges;  // first and last column per equation
    std::vector<int> col_vars;                   // per column the variable; 0 the constant
    std::vector<int> col_ops;                    // per column an operator-table index + 1 (0 none)
    double n = 0;                                // observations (fweights: rounded weight sum)
    double n_psu = 0;
    double sum_w = 0, sum_wsub = 0;
    std::uint8_t in_obs_order = 0;
    std::uint8_t fatal = 0;
    std::uint8_t srssubpop = 0;
    std::uint8_t psu_word = 0;  // 1 "PSU", 0 "cluster"
    std::uint8_t vsrs = 0;
    std::uint8_t zeroweight = 0;
    char vname[33] = {};
    char vsrs_name[33] = {};
    // Weight kind of the weights in wgt_var (prs_aweight ...), 0 unweighted.
    int wtype = 0;
    std::vector<int> list;  // the sample observations when nobs > 0
};

void rob_initdesign(rob_design& d);
// The design variance V G V into work (V in rows and columns 0..k-1).
int rob_designvce(rob_design& d, double* work);

// The commands.
int cmd__robust(int);
int cmd__svy(int);
int cmd__huber(int);
