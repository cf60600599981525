// Shared pieces of the cluster engines behind `_cluster`: the measure codes
// and their formulas (measures.cpp), the selected observations, the values
// of the varlist copied out of the dataset, polling, and the option and
// message helpers every engine uses.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zanto/lang/argparse.h"
#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/data/command_record.h"

// ---------------------------------------------------------------------------
// Measures
// ---------------------------------------------------------------------------

// The measure codes.  1-14 binary similarities, 15-16 continuous
// similarities, 17-23 continuous dissimilarities; the engines test the ranges.
enum clus_measure : int {
    CLUS_KULCZYNSKI = 1,
    CLUS_ANDERBERG = 2,
    CLUS_HAMANN = 3,
    CLUS_MATCHING = 4,
    CLUS_JACCARD = 5,
    CLUS_RUSSELL = 6,
    CLUS_DICE = 7,
    CLUS_ANTIDICE = 8,
    CLUS_ROGERS = 9,
    CLUS_SNEATH = 10,
    CLUS_OCHIAI = 11,
    CLUS_YULE = 12,
    CLUS_GOWER2 = 13,
    CLUS_PEARSON = 14,
    CLUS_CORRELATION = 15,
    CLUS_ANGLE = 16,
    CLUS_LPOW = 17,    // L(p): (sum |x-y|^p)^(1/p)
    CLUS_LPOWER = 18,  // Lpower(p): sum |x-y|^p
    CLUS_L1 = 19,
    CLUS_L2 = 20,
    CLUS_L2SQUARED = 21,
    CLUS_LINF = 22,
    CLUS_CANBERRA = 23,
};

inline bool clus_isbinary(int code) { return code >= 1 && code <= 14; }
inline bool clus_issimilarity(int code) { return code >= 1 && code <= 16; }

// Reads the one measure option of the command line: the code and the power
// (0 unless L(#) or Lpower(#) gave one).  0, 198 after its message, or the
// pending Break.
int clus_parsemeasure(int* code, double* power);

// The 2 x 2 table of two observations over p variables.  A value counts as
// present (1) when not zero; with the proportion flag of its side, the value
// itself (between 0 and 1) is used instead.
struct clus_table {
    double a = 0, b = 0, c = 0, d = 0;
};
clus_table clus_maketable(const double* x, const double* y, int p, bool xprop, bool yprop);

// The similarity S of a binary code (1-14) from its table, special cases
// included; Hamann is 2 * matching - 1.
double clus_binsim(int code, const clus_table& t, double pv);

// The measure between two observations exactly as defined: S for 1-16
// (binary codes in the binary view), D for 17-23.  Correlation takes the
// deviations from each observation's mean.  `power` is the p of L(p) and
// Lpower(p).
double clus_measure_value(int code, const double* x, const double* y, int p, double power);

// The dissimilarity the single-linkage engine works with: 2(1-S) Kulczynski,
// 4(1-S) Anderberg, 1 - matching for Hamann and matching, 1 - S for the other
// similarities (correlation from one-pass sums); for L2 the squared sum and
// for L(p) the sum of powers, the root taken later.  -1 for an unknown code.
double clus_slinkdiss(int code, const double* x, const double* y, int p, double power);

// The dissimilarity of the partition engine between an observation x and a
// centre c (the centre's values as proportions for binary codes): 2(1-S)
// Kulczynski, 4(1-S) Anderberg, 1 - S for the other similarities
// (correlation from one-pass sums, 1 when either side has no variance; angle
// 1 when either side is all zeros); L2 and L2squared the squared sum, L(p)
// and Lpower(p) the sum of powers.  -1 for an unknown code.
double clus_kdist(int code, const double* x, const double* c, int p, double power);

// ---------------------------------------------------------------------------
// Observations, values, polling, options
// ---------------------------------------------------------------------------

// The selected observations: those of the `in` range that pass the `if`
// condition, in observation order.  Position p (1-based) is obs[p - 1].
int clus_selected(std::vector<int>& obs);

// The values of the varlist at a list of observations, row by row (row r
// holds the p values of obs[r], in varlist order), read as doubles: missing
// values stay the large numbers that encode them.
struct clus_values {
    int p = 0;
    std::vector<double> x;
    const double* row(std::size_t r) const { return x.data() + r * std::size_t(p); }
};
int clus_loadvalues(const std::vector<int>& obs, clus_values& out);

// The variables of the parsed varlist, in order.
std::vector<int> clus_varlist();

// A name option: one word of at most 32 characters, else "" (the engine
// then reports the option as required).
std::string clus_nameopt(const char* name, int min);

// The name options of a linkage engine, each required and typed in full, in
// order; then any other option is reported.  0, or 198 after the message.
int clus_nameopts(const char* const* options, int count, std::string* names);

// "<name>() option required", r(198).
int clus_required(const char* name);

// A message line in the error style; 198.
int clus_error(const char* text);

// Creates a result variable; 0 or the code of var_add (after its message).
int clus_newvar(const std::string& name, int type, int* var);

// "." written into variable v at every observation.
void clus_setmissing(int v);

// Engines, each called by cmd__cluster after the measure was read.
int clus_compmeasures(int resvar, int j0, int code, double power, bool propcompares, bool propvars);
int clus_kmeans(int k, int code, double power);
int clus_hier(int code, double power, int method);
int clus_slink(int code, double power);

// The hierarchical method codes of the stored-matrix engine.
enum clus_method : int {
    CLUS_AVERAGE = 1,
    CLUS_COMPLETE = 2,
    CLUS_SINGLE = 3,
    CLUS_MEDIAN = 4,
    CLUS_WAVERAGE = 5,
    CLUS_CENTROID = 6,
    CLUS_WARDS = 7,
};
