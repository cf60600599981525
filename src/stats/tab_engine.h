// The computing engines behind `tabulate` and `oneway`: the measures of
// association of a two-way table of counts, Fisher's exact test, the
// statistics of one cell of a table of summary statistics, and the one-way
// analysis of variance with Bartlett's test and the adjusted significance
// levels of pairwise comparisons.  The command files (cmd/) count, print and
// save results; what is here computes and, where a statistic has a line of
// its own, prints that line.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// ---------------------------------------------------------------------------
// Statistic lines (assoc_measures.cpp)
// ---------------------------------------------------------------------------

// Modes of tab_statline: ASE after the value, "Pr" after the value, exact test.
enum : int { TAB_LINE_ASE = 0, TAB_LINE_PR = 1, TAB_LINE_EXACT = 3 };

// One line of a test statistic: the text right-aligned (with "(df)" when df
// is not negative; display length len, or its string length when len is 0,
// markup allowed), " = ", then the value with "%8.4f" and the second value
// after " Pr = " / "ASE = " (when not missing), or for the exact mode the
// second value alone with "%5.3f".  Returns the pending Break.
int tab_statline(const char* text, int len, long long df, double value, double second, int mode);

// ---------------------------------------------------------------------------
// Measures of association (assoc_measures.cpp)
// ---------------------------------------------------------------------------

// A two-way table of counts in display order: cells n(i, j) at
// cell[i * stride + j] for i < R, j < C, row totals in column C, column
// totals in row R, the grand total at (R, C).  64-bit counts.
struct tab_counts {
    std::int64_t* cell = nullptr;
    int R = 0, C = 0;
    int stride = 0;
    std::int64_t& at(int i, int j) const { return cell[std::size_t(i) * std::size_t(stride) + std::size_t(j)]; }
};

// Drops every row whose cells and total are all zero (the totals row is
// scanned too), then, when at least two rows are left, every such column.
void tab_dropempty(tab_counts& t);

struct tab_assoc {
    double chi2 = 0, p = 0;        // Pearson chi2 and its tail probability
    double chi2_lr = 0, p_lr = 0;  // likelihood-ratio chi2 ("." with a zero cell)
    double cramersV = 0;
    double gamma = 0, ase_gam = 0;
    double taub = 0, ase_taub = 0;
    long long df = 0;  // (R - 1)(C - 1)
};

// Every measure of a table with at least two rows and two columns.  Values
// that are not finite come back as ".".
tab_assoc tab_assoc_compute(const tab_counts& t);

// ---------------------------------------------------------------------------
// Fisher's exact test (fisher_exact.cpp)
// ---------------------------------------------------------------------------

struct fisher_result {
    double p = 0;   // two-sided p
    double p1 = 0;  // one-sided p (2 x 2 tables)
    bool has_p1 = false;
};

// The p-values of a table of at least 2 x 2 (layout of tab_counts; the table
// may be transposed and rewritten).  m (1..1000) bounds the work space of the
// network algorithm: each pool may hold 10 m chunks.  Returns 0; 911 after
// the "exceeded memory limits" paragraph; 1401 after "integer overflow due
// to large row margin frequencies"; 909 or 950 when memory is refused; 1 on
// Break.  All work space is freed on every path.
int fisher_compute(tab_counts& t, int m, fisher_result& out);

// fisher_compute, then the result lines ("Fisher's exact", and for 2 x 2
// tables "1-sided Fisher's exact") and r(p_exact), r(p1_exact) with their
// _result() slots 8 and 14.
int fisher_exact(tab_counts& t, int m);

// ---------------------------------------------------------------------------
// Cells of a table of summary statistics (summary_cells.cpp)
// ---------------------------------------------------------------------------

// Weighted moments of one cell, kept about the running mean so that a large
// mean against a small spread costs no digits.
struct sum_moments {
    double w = 0;     // sum of the normalised weights g
    double mean = 0;  // weighted mean
    double ss = 0;    // sum of g (x - mean)^2
    std::int64_t count = 0;
    void add(double x, double g)
    {
        ++count;
        w += g;
        const double d = x - mean;
        mean += d * (g / w);
        ss += g * d * (x - mean);
    }
    // Merges another cell's moments into these.
    void merge(const sum_moments& o);
};

// How the weights of the engine scale a cell's figures.
struct sum_weighting {
    bool weighted = false;  // weights were given
    bool analytic = false;  // analytic weights
    double W = 0;           // sum of the raw weights (the count without weights)
    double n = 0;           // number of observations used
};

// The statistics of one cell (or of a total).
struct sum_cellstat {
    double mean = 0, sd = 0;
    double freq = 0;  // sum of the raw weights (the count without weights)
    double obs = 0;   // number of observations
    double ss = 0;    // sum of squares about the mean, in frequency units
};

sum_cellstat sum_cellstats(const sum_moments& m, const sum_weighting& wt);

// ---------------------------------------------------------------------------
// One-way analysis of variance (summary_cells.cpp)
// ---------------------------------------------------------------------------

struct ow_group {
    double mean = 0, ss = 0, n = 0;  // mean, sum of squares about it, observations
};

struct ow_table {
    double N = 0;
    double ssb = 0, ssw = 0, sst = 0;
    double dfm = 0, dfr = 0, dft = 0;
    double msb = 0, msw = 0, mst = 0;  // "." where they cannot be formed
    double F = 0, pF = 0;              // "." where they cannot be formed
};

// The table from the groups and the between-group sum of squares (computed
// by the caller about the grand mean) and the totals.
ow_table ow_compute(const std::vector<ow_group>& g, double N, double ssb, double ssw);

struct ow_bartlett {
    bool possible = false;
    double chi2 = 0, df = 0, p = 0;
    int single = 0;    // groups with fewer than two observations
    int multiple = 0;  // groups of two or more with zero variance
};

ow_bartlett ow_bartlett_test(const std::vector<ow_group>& g);

// Methods of ow_adjust.
enum : int { OW_BONFERRONI = 1, OW_SCHEFFE = 2, OW_SIDAK = 3 };

// Adjusted significance level of one pair among k groups: t the pair's t
// statistic, df the residual degrees of freedom.  "." when the probability
// is missing.
double ow_adjust(int k, double t, double df, int method);
