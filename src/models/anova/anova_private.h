// Shared between the files of the analysis-of-variance library: the model
// description with its terms and cells, the saved form of a model, the fit,
// the sums of squares and the tests of terms.
//
// A model lives for one command.  Terms keep their chain order (the order
// written); each term's key is its rank when the terms are ordered by their
// number of variables, which fixes the order of the terms' blocks of design
// columns.  Column 0 of the cross-product matrix is the dependent variable,
// column 1 the constant, columns 2.. the cells; the coefficient of column c
// is c - 1 with a constant (coefficient 0 is "_cons") and c - 2 without.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zanto/estimation/estimation.h"
#include "zanto/output/print.h"

inline constexpr int ANOVA_MAXTERMVARS = 8;
inline constexpr int ANOVA_CHAINCAP = 40000;             // bytes of a new model's packed chain
inline constexpr float ANOVA_FMISSING = 1.70141183e38f;  // 2^127: the value slot of a continuous variable

// One cell of a term: a combination of values seen in the data.
struct anova_level {
    int col = 0;                     // design column (2 or more)
    std::vector<std::int16_t> code;  // level code of each of the term's variables (0 continuous)
    std::vector<float> val;          // value of each variable, single precision
};

struct anova_term {
    int link = -1;                  // -1 residual; -2 error term only; k >= 0 error term at chain position k
    int key = 0;                    // rank by number of variables
    std::vector<int> pos;           // positions of its variables in the model's vars, as written
    std::vector<std::uint8_t> ops;  // operator after each variable: 1 "*", 2 "|", 0 after the last
    bool cont = false;              // holds a continuous variable
    std::vector<anova_level> levels;
    int nvars() const { return static_cast<int>(pos.size()); }
};

struct anova_model {
    double centre = 0;
    int depvar = 0;
    std::string depname;
    // The dependent variables of a MANOVA model (anova: depvar alone) and the
    // means they are centred at.
    std::vector<int> deps;
    std::vector<std::string> depnames;  // their names (a rebuilt model: the names saved with the fit)
    std::vector<double> means;
    double wsum = 0;  // manova: the number of observations
    int rank = 0;     // manova: rank of the design
    // Variable numbers, in order of first appearance.  A rebuilt model keeps
    // the numbers of the fit, which later commands may have changed:
    // whatever reads the data binds them to the names first (anova_bindvars).
    std::vector<int> vars;
    std::vector<std::uint8_t> kind;  // 0 categorical, 1 continuous, 2 not yet classified
    std::vector<std::string> names;  // the variables' names (dataset at fit time, "vn" afterwards)
    int capacity = 0;
    int ncols = 0;  // cell columns made (not counting columns 0 and 1)
    bool constant = true;
    bool dev = true;
    int sstype = 1;  // 1 partial, 2 sequential
    bool normwgt = true;
    int matsize0 = 0;
    std::vector<anova_term> terms;

    int ndep() const { return deps.empty() ? 1 : static_cast<int>(deps.size()); }
    int k() const { return ncols + (constant ? 1 : 0); }
    int coefofcol(int col) const { return col - ndep() - (constant ? 0 : 1); }
    int colofcoef(int coef) const { return coef + ndep() + (constant ? 0 : 1); }
    // Index of the term whose key is key, -1 when none.
    int termbykey(int key) const;
    // Bytes of the packed chain, including its closing zero.
    int chainsize() const;
};

// Display and repeated-measures options of one command.
struct anova_opts {
    bool table = true;
    bool regress = false;
    bool output = true;
    bool detail = false;
    bool manova = false;       // the command is manova (its own factor listing)
    std::vector<int> repvars;  // repeated(): variable numbers, at most 4
    int bse = -1;              // bse(): chain position of the between-subjects error term
    int bseunit = -1;          // bseunit(): variable number
    int grouping = -1;         // grouping(): variable number
};

// The terms named in a test: a run of model variable positions per term.
struct anova_termspec {
    std::vector<std::vector<int>> terms;         // positions as written
    std::vector<std::vector<std::uint8_t>> ops;  // operator after each
    std::vector<std::vector<int>> sorted() const;
    std::vector<int> distinct() const;
    bool empty() const { return terms.empty(); }
};

// ---- anova_model.cpp: the model language, the saved form, the terms ----

// Parses the model text (dependent variable and terms) into m; the tokens
// come from the tokenizer.  0 or a return code after its message.
int anova_parsemodel(anova_model& m);
// The terms after the dependent variables, up to a stop word.
int anova_parseterms(anova_model& m);
// The options category()/class()/continuous() and the term flags.
int anova_classify(anova_model& m);
// Keys of the terms by their number of variables.
void anova_keyterms(anova_model& m);
// Writes "anova" (len word ncoef) and "vn"; with manova set "manova" and
// "mvn" (the dependent variables and means follow the chain).  0 or 950.
int anova_savemodel(const anova_model& m, int ncoef, bool manova = false);
// Rebuilds the model of the current results from "anova" and "vn" (or
// "manova" and "mvn"); every length is checked against the object.  0, 301
// (no such results) or 909 (a damaged object), without a message.  The
// dependent variables' names come from the results ("_bn" after manova).
int anova_loadmodel(anova_model& m, bool manova = false);
// Finds the variables of a rebuilt model in the dataset by their saved
// names and puts their numbers into m.vars: 0, or the code of the first name
// that is not a variable, after its message ("variable g not found").
int anova_bindvars(anova_model& m);
// Whether the term has exactly the given variable numbers, as a multiset.
bool anova_findterm(const anova_model& m, const anova_term& t, const std::vector<int>& varnums);
// The term whose sorted variable positions equal sorted, -1 when none.
int anova_matchterm(const anova_model& m, const std::vector<int>& sorted);
// The name of a term: variable names (shortened to 11 when short) joined by
// its operators.
std::string anova_termname(const anova_model& m, const anova_term& t, bool shorten);
// Term names broken into at most four lines of the given width.
std::vector<std::string> anova_termlines(const anova_model& m, const anova_term& t, int width);
// Position of variable number v in vars, -1 when absent.
int anova_varpos(const anova_model& m, int v);
// 0 when the level codes are all equal, 1 when a's first different code is
// the smaller, -1 otherwise.
int anova_cmplevels(const anova_level& a, const anova_level& b, int n);
// The term and level that hold design column col; false when none.
bool anova_colterm(const anova_model& m, int col, int* term, int* level);
// Heading lines (up to three) and one-line label of coefficient coef.
std::vector<std::string> anova_colname(const anova_model& m, int coef);
std::string anova_collabel(const anova_model& m, int coef);

// ---- anova_fit.cpp: the design, the passes, the sweep, the objects ----

// The fit from a parsed model: 0, 2000, 2001 or a return code.
int anova_fitsteps(anova_model& m, const anova_opts& o);
// The passes over the data for the dependent variables m.deps (centred at
// m.means when m.dev), the cell codes and the design order: W (stride
// matsize) holds the cross products, indices 0..p-1 the dependent
// variables, p the constant, p+1.. the cells.  0, 2000, 2001 or a code.
int anova_accumulate(anova_model& m, const anova_opts& o, std::vector<double>& W, std::vector<int>* obs,
                     std::vector<double>* obsw);
// Snaps the elements within 1e-7 (relative) of an integer to it.
void anova_snapints(std::vector<double>& a);
// Coefficients and statistics from the stored objects, posted; 0 or a code.
int anova_post(double centre);
// The end of a fit of anova or manova that failed (fit, its code, not 0):
// the estimation results are cleared, too few observations say so, and the
// code is the one a fit under by goes on after where it may.
int anova_fitfailed(int fit);
// The end of posting a fit's results: unless rc (the posting's code so far)
// is not 0, e(cmd) and e(depvar) are posted; then a failure clears them and
// returns its code, and else they are the estimation results of kind `kind`
// (not of time-series data), and 0.
int anova_postdone(int rc, const char* cmd, const char* depvar, int kind);
// The first n names joined by blanks.
std::string anova_joinnames(const std::vector<std::string>& names, std::size_t n);
// The detail table of the categorical variables' values and codes.
int anova_detail(const anova_model& m);
// The factor listing of manova: each factor followed by an empty line and
// a closing rule, also when there is no categorical variable.
int manova_detail(const anova_model& m);
// The value used for design entry of observation i under term t (1 for a
// term of categorical variables), and its cell column (0 when the cell was
// not seen in the fit).
int anova_obscell(const anova_model& m, const anova_term& t, int obs, double* value);

// ---- anova_repeated.cpp: repeated measures ----

// The options repeated(), bse(), bseunit() and grouping(); 0 or a code.
int anova_repopts(const anova_model& m, anova_opts& o);
// After the sweep: the between-subjects error term, subjects and groups, the
// pooled covariance and the epsilons of every subset; 0 or a code.
int anova_repeated(const anova_model& m, const anova_opts& o, const std::vector<int>& obs,
                   const std::vector<double>& weight);
// The tables that follow the ANOVA table; 0 or a code (9120.. for damaged
// objects, without a message).
int anova_reptables(const anova_model& m, int width);

// ---- anova_ss.cpp: hypotheses, sums of squares, the table, term tests ----

// The stored objects every sum of squares is computed from.
struct anova_mats {
    int k = 0;
    std::vector<double> b, V, L;  // 1 x k, k x k, k x k
    reg_model rec{};
    double s2() const { return rec.df_r > 0 ? rec.rss / rec.df_r : 0; }
    double Vat(int i, int j) const { return V[static_cast<std::size_t>(i) * k + j]; }
    double Lat(int i, int j) const { return L[static_cast<std::size_t>(i) * k + j]; }
};
// Loads "_b", "VCE", "L" and "regress"; 0, 301 or 908.
int anova_loadmats(anova_mats& a);

// The hypothesis rows (r x k, row-major) of the terms of spec.
int anova_hypmat(const anova_model& m, const anova_mats& a, const anova_termspec& spec, std::vector<double>& H,
                 int* rows, std::vector<int>* freecoefs);
// SS, F (scale x) and df of a hypothesis: 0, or the code of a failed sweep
// (909, or 1 on Break).
[[nodiscard]] int anova_quadform(const anova_mats& a, const std::vector<double>& H, int rows, double x, double* ss,
                                 double* F, int* df);
// Posts e(sstype), e(term_#), e(ss_#) ... for the model's type.
int anova_saveresults(const anova_model& m);
// The values of the table's term lines: the saved ones when the type is the
// saved type, else recomputed.
struct anova_termrow {
    double ss = 0x1p1023, F = 0x1p1023, ssd = 0x1p1023;
    int df = 0, dfd = 0;
};
[[nodiscard]] int anova_tablerows(const anova_model& m, const anova_mats& a, std::vector<anova_termrow>& rows);
// One line of a table: name lines, SS, df, MS and, with F, the F test; the
// df column is 6 + dfextra wide (out_colextra of the table's largest df).
int anova_tableline(const std::vector<std::string>& names, double ss, int df, bool withF, double F, int dfden,
                    int dfextra);
// Prints the ANOVA table (saved, or recomputed for another SS type).
int anova_table(const anova_model& m);
// The test of terms after anova; prints its table and sets r().
int anova_termtest(const anova_model& m, const anova_termspec& spec, const anova_termspec& errspec);
// The rule of the table with Source column width a.
int anova_rule(int a);

// ---- cmd_anova.cpp: the command, the hooks of the lower layers ----

// The handler of the command table (declared here for the unit tests).
int cmd_anova(int);

// The generalised inverse of the symmetric n x n matrix A (row-major) by the
// sweep with the default settings, and its rank (nonzero diagonal): 0, or the
// code of a failed sweep (909 out of memory, 1 on Break), A then unusable.
[[nodiscard]] int anova_ginv(std::vector<double>& A, int n, int* rank);

// The sweep settings of a fit: pivots in column order (tol_r 0) with the
// tolerance of tol_2; the user's settings come back on every path.
struct anova_sweepsettings {
    double tol1;
    int tolr;
    anova_sweepsettings();
    ~anova_sweepsettings();
    anova_sweepsettings(const anova_sweepsettings&) = delete;
    anova_sweepsettings& operator=(const anova_sweepsettings&) = delete;
};

// A message (markup text) in the error class; returns rc.
int anova_error(std::string_view text, int rc);
// The name lines of a table row, each "%24s {c |} ", on separate lines.
void anova_namelines(const std::vector<std::string>& names);
// Names of a list of terms in at most four lines of width 25 ("etc." in the
// fourth when more are needed).
std::vector<std::string> anova_speclines(const anova_model& m, const anova_termspec& spec);
// A list of model terms from the tokenizer, up to a stop word or "/"; names
// are the model's variables (exact, else a unique abbreviation); who names
// them in the not-found message ("anova" or "manova").
int anova_termlist(const anova_model& m, anova_termspec& spec, const char* who);
// Frequency weights must be integers: 401 after its message.
int anova_checkfweights();
