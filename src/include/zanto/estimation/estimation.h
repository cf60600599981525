// The estimation results e() and what every estimator shares: the results
// kind and its classes, clearing, holding and restoring the results, posting a
// coefficient vector and variance matrix, the sample variable "(e)", sample
// marking, weights, outcome labels, the standard model statistics, and the
// header and coefficient table.  The maximizer, collinearity removal and
// constraint rows are in est_ml.h and est_tests.h.
//
// The results are one unit: the e() scalars, macros and matrices (namespaces
// 25 to 29), the estimation objects of namespace 5 ("_b", "VCE", "Cns",
// "colnames", "_bn", "_bv", "gamma", "varname", "recipes", "rules", model
// records), the S_E_ globals, the results kind `est_kind`, the time-series
// flag `est_tsflag` and the hidden byte variable "(e)".  See
// src/estimation/README.md for the calling order of an estimator.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/matrix/matrix.h"
#include "zanto/lang/results.h"

// ---------------------------------------------------------------------------
// Results kind and classes
// ---------------------------------------------------------------------------

// The results kind (0 none, else the code of the command that posted them)
// and the time-series flag live in the saved-results record.
inline int& est_kind = res_store.estate;
inline unsigned char& est_tsflag = res_store.eflag;

// Kinds set by this library; estimators set their own (1 regress, 2 anova,
// 3 probit, 4 logit, 10 mlogit, 15 _qreg, 20 robust regress, 25 manova ...).
inline constexpr int EST_KIND_POSTED = 18;    // ereturn post, one equation
inline constexpr int EST_KIND_POSTEDEQ = 19;  // ereturn post, equation names

// Classes of res_e_kind().
enum : int {
    EST_CLASS_NONE = 0,
    EST_CLASS_REGRESS = 1,  // kinds 1, 11, 12: "VCE" unscaled, "regress" record
    EST_CLASS_ANOVA = 2,
    EST_CLASS_ML = 3,     // likelihood models ("probit" record)
    EST_CLASS_MULTI = 4,  // multiple outcomes: one row of "_b" per outcome
    EST_CLASS_QREG = 5,
    EST_CLASS_POSTED = 6,
    EST_CLASS_POSTEDEQ = 7,
    EST_CLASS_ROBREG = 8,  // kind 20
    EST_CLASS_MANOVA = 9,
};

// The outcome index that stands for the base outcome of a multiple-outcome
// model (it has no coefficients of its own).
inline constexpr int EST_BASEOUTCOME = 2048;

// ---------------------------------------------------------------------------
// The estimation library's process-wide record
// ---------------------------------------------------------------------------

inline constexpr int EST_NHOLDS = 21;  // slots 0..20; 20 is for `estsystem`
inline constexpr int EST_SYSSLOT = 20;

struct est_holdslot {
    int state = 0;                // 0 free, -1 held without results, else the held est_kind
    unsigned char estimates = 0;  // made with the `estimates` option
    unsigned char tsflag = 0;     // the held est_tsflag
    char name[33] = {};           // hold name
    char varname[33] = {};        // name of the held e(sample) variable
};

struct est_state_t {
    est_holdslot holds[EST_NHOLDS];
    bool holds_ready = false;       // the table was cleared by the first hold-family command
    unsigned char autorestore = 0;  // slot + 1 of the hold restored when the level ends
    unsigned char tmpholds = 0;     // some hold name is a temporary name
    // Marking variables of the running command (est_esamplevar, est_marktouse).
    int touse = 0;  // byte: 1 in the sample
    int ycode = 0;  // long: 0 out, 1 first variable 0, 2 otherwise; 0 = none
    int wvar = 0;   // double: the weight, 0 where excluded
    // Set by callers around est_marktouse when any number of observations
    // will do (no 2000/2001 for fewer than two).
    bool waivemin = false;
    // Set by the argument parser of programs around est_wgtassumed so that
    // the weights note prints inside programs too.
    bool internalop = false;
    // A fit under the by prefix cleared its results but left "(e)" in place
    // (est_dropesample); the loop drops it at its end if no results remain.
    bool esample_kept = false;
    // Coefficient table: the text of the pending stub and whether a stub line
    // has been started.
    std::string pending_stub;
    bool stub_started = false;
};

extern est_state_t est_state;

// Registers the hooks the interpreter calls at level boundaries and for
// `discard` (est_hooks) and the compiler's coefficient lookup
// (expr_hooks.coef).  Called once at start-up.
void est_register();

// ---------------------------------------------------------------------------
// Results store and holds (est_results.cpp, est_holds.cpp)
// ---------------------------------------------------------------------------

// The variable "(e)", 0 when absent.
int est_esample();
// Drops "(e)" when it lies within the committed variables.  While a built-in
// command runs for a group of `by`, "(e)" stays where it is, marking no
// observation, and the loop's end drops it (est_hooks.by_done).
void est_dropesample();
// Clears the whole results (res_e_clear) and drops "(e)".
void est_clear();
// Clears the results; with drop_sample also "(e)".  950, or 1 when a Break is pending.
int res_e_fail(bool drop_sample);
// Moves (or, with target -1, frees) every object of namespace src whose name
// begins "S_E_".
void est_seglobals(int src, int target);
void est_dropall();
void est_droptemp(std::int32_t counter);
void est_restoreslot(int slot);
const char* est_holdname(int slot);  // "" for a free slot

// Renames variable v without the name checks (for "(e)" and held samples);
// labels and characteristics stay with the old name.
void est_renamevar(int v, const char* name);
// The hidden-variable rules: a byte variable whose every observation is 0 or 1.
bool est_isbyte01(int v);

// The ereturn, _estimates and estimates commands (mode 2, 3 and 1).
int cmd_estimates(int mode);

// ---------------------------------------------------------------------------
// Posting (est_post.cpp)
// ---------------------------------------------------------------------------

// The posting record "gamma" (count word k).
struct est_postrec {
    std::int32_t N;          // obs(), or EST_NOOBS
    std::int32_t k;          // coefficients
    std::uint8_t equations;  // coefficient names carry equations
    std::uint8_t printable;  // ereturn display prints the table
    std::uint8_t tz;         // the table shows standard errors and tests
    char depname[54];        // depname(), NUL-terminated
};
inline constexpr std::int32_t EST_NOOBS = 1000000;

int est_setesample(int v);
// Correlation-bound check and repair of an opened variance matrix: 0 or 506.
int est_vcebounds(mat_desc* v);
void est_symmetrize(mat_desc* v);
// ereturn post / repost (also matrix post / repost and estimates post / repost).
int est_cmdpost(const char* who);
int est_cmdrepost(const char* who);

// ---------------------------------------------------------------------------
// Coefficient names of the current results
// ---------------------------------------------------------------------------

// The k coefficient names of the current results: the "colnames" stripe of
// posted results, else "varname" with the operator texts of "recipes".  An
// empty vector when there is no name table.
std::vector<mat_stripe> est_coefnames();
// The equation-name list "_bn" built from the column names of b (one entry
// per run of equal equations); 0 or 950.
int est_makebn(const std::vector<mat_stripe>& names);

// ---------------------------------------------------------------------------
// Sample, weights, outcomes, model statistics (est_sample.cpp)
// ---------------------------------------------------------------------------

int est_esamplevar();
int est_marktouse(bool usee, int kind, int offset, int second, int third);

// Where the loop over the estimation sample polls Break: every observation
// of the range, every observation of the sample (an outer or an inner loop's
// step), or nowhere (a short pass whose caller polls).
enum class est_poll { range, sample, sample_inner, none };

// The loop over the estimation sample: the observations first..last whose
// long sample code (ycode, est_state.ycode by default) is not 0, in order.
// By default every observation of the range is one step of the periodic
// poll, so a pending Break ends the loop with its code.  body(i) returns
// nothing, or a code that ends the loop when nonzero.  0, the Break code or
// body's code.
template <est_poll Poll = est_poll::range, typename Body>
int est_forsample(int first, int last, int ycode, Body body)
{
    for (int i = first; i <= last; ++i) {
        if constexpr (Poll == est_poll::range)
            if (int rc = brk_poll())
                return rc;
        if (ds_getlong(ycode, i) == 0)
            continue;
        if constexpr (Poll == est_poll::sample) {
            if (int rc = brk_poll())
                return rc;
        } else if constexpr (Poll == est_poll::sample_inner) {
            if (int rc = brk_poll10())
                return rc;
        }
        if constexpr (std::is_void_v<decltype(body(i))>) {
            body(i);
        } else if (int rc = body(i)) {
            return rc;
        }
    }
    return 0;
}
// Weights were given on the command line (typed or untyped).
bool est_hasweights();
void est_wgtassumed(int kind);
const char* est_wgtname(int kind);
const char* est_wgtkindname();
int est_postwgt();
int est_postchi2(int wald, int df_m, double chi2);
int est_postmodel(int wald, int N, double ll_0, double ll, int df_m, int df_r, double stat, int offset);
void est_getmodelstats();
int est_postscorevars(int first, int n);
void est_bnfromlabels(int v);
// Outcomes: the label (at most 32 characters), the index of a name, of a
// "#k", name or value text (-1 none, -2 no name, EST_BASEOUTCOME the last).
std::string est_outcomelabel(int i);
int est_outcomefind(const char* text);
int est_outcomeparse(const char* text);
// Number of outcomes/equations: "_bn" entries for classes 6, 7, 9, else rows of "_b".
int est_noutcomes();

// ---------------------------------------------------------------------------
// Coefficient tables and headers (est_table.cpp)
// ---------------------------------------------------------------------------

struct est_coefrow {
    double coef = 0, se = 0, stat = 0, p = 0, lower = 0, upper = 0;
    double crit = 0;  // input: critical value, missing for no interval
    int df = -1;      // input: residual df; negative: z statistics
};

struct ml_state;

// A number in a display format, as text with leading and trailing blanks removed.
std::string est_fmttrim(const char* fmt, double v);

int est_tabtop();
int est_tabtopwide();
int est_tabsep(const char* eqname);
int est_tabrule();
int est_tabbottom();
int est_tabdepvar(const char* text);
int est_tabhead(int df, const char* title, const char* name, const char* prefix, bool nobar, bool beta);
int est_tabhead_dfr(const char* title);
int est_tabhead_coef(const char* title);
int est_tabhead_df(int df, const char* title);
int est_hdrnobs(const ml_state& st, const char* title);
int est_hdrstats(const ml_state& st);
int est_critline(const char* label, double value);
void est_coefstat(bool eform, double b, double v, est_coefrow& row);
// The critical value of the interval at the current level for df (< 0: normal).
double est_critval(int df);
int est_stubvar(const std::vector<mat_stripe>* names, int i, int count, int width);
int est_coefrowsx(int start, int nanc, bool eform, int df, int row, int end, int offeq, bool withvar);
int est_coefrows(bool eform, int nanc, int row);
int est_coefrows_eq(bool eform, int nanc, int row, int start, int end, int offeq, bool withvar);
int est_coefrows_df(bool eform, int nanc, int df, int row);
int est_offsetrow(int eq);
// The cluster note printed under a coefficient table.
int rob_clustnote();
// matrix mlout and ereturn display.
int cmd_matrix_mlout(int);
// _predict (predict below version 6).
int cmd__predict(int);
// The estimation subcommands of `matrix`: post, repost, makeCns, dispCns.
int cmd_matrix_post(int);
int cmd_matrix_repost(int);
int cmd_matrix_makecns(int);
int cmd_matrix_dispcns(int);

// ---------------------------------------------------------------------------
// Coefficient references (coef_refs.cpp; the compiler calls expr_svc_coef)
// ---------------------------------------------------------------------------

// The term lookup of analysis-of-variance results (classes 2 and 9), which
// the linear-models library registers: the terms as (name, level or -1), the
// equation written in front (-1 none) and the reference text for messages;
// gives the row and column of "_b", or a return code after its message.
using est_termhook_t = int (*)(int cls, int front, const std::vector<std::pair<std::string, int>>& terms,
                               const char* ref, int* row, int* col);
extern est_termhook_t est_termhook;

// The test of model terms after anova (`_test` with a term list), which the
// linear-models library registers; the text is the rest of the command line.
// It returns -1 when the text names no terms (the accumulated Wald test runs).
using est_anovatest_t = int (*)(const char* text);
extern est_anovatest_t est_anovatest_hook;

// The one-line labels of the design columns of the current anova results
// (class 2: its k coefficients, as a[2]*b[1]) or manova results (class 9:
// the columns of one equation), which the analysis-of-variance library registers
// for the rows of `_test`; empty when the saved model cannot be rebuilt.
using est_collabels_t = std::vector<std::string> (*)(int cls);
extern est_collabels_t est_collabelhook;

// ---------------------------------------------------------------------------
// The linear-model record "regress" (written by regress, anova and _qreg;
// read by predict, _test and the coefficient references).  Fields in order.
// ---------------------------------------------------------------------------

struct reg_model {
    double sum_y;  // sum of w*y
    double yy;     // centred (or raw) sum of squares of y
    double rss;    // residual sum of squares
    double tss;    // total sum of squares
    double mss;    // model sum of squares
    double s2;     // residual variance rss/df_r: the scale of "VCE"
    double r2;
    double r2_a;
    double F;
    double N;           // sum of weights (fweights, iweights), else observations
    std::int32_t df_r;  // residual degrees of freedom
    std::int32_t N1;    // "Total" degrees of freedom
    std::int32_t rank;  // coefficients kept
    std::int32_t df_m;
    std::int32_t step;  // -1; >= 0 a stepwise fit
    char depname[33];
    char depts[20];  // operator prefix of the dependent variable
    std::uint8_t cons;
    std::uint8_t hascons;
    std::uint8_t nonfreq;  // weights other than frequency weights
    std::uint8_t centred;
};

// The design rows of analysis-of-variance results (classes 2 and 9) for
// _predict, which the linear-models library registers.
struct est_designhook_t {
    // Before the observations: the selected equations (eq2 -1 unless the
    // statistic compares two); sets k and, when depvar is not null, the
    // dependent variable.  0 or a return code after its message.
    int (*prepare)(int cls, int eq1, int eq2, int* k, int* depvar) = nullptr;
    // The design row of an observation into x (k entries); false: missing.
    bool (*row)(int obs, double* x) = nullptr;
    // MANOVA's equation() text: "#k" or a dependent variable's name; -1 none.
    int (*equation)(const char* text) = nullptr;
};
extern est_designhook_t est_designhook;
