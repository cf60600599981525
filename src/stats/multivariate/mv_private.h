// Helpers shared by correlate, factor, rotate and score: small dense
// matrices with their transfer to and from the named matrices of the
// estimation results, the symmetric eigen decomposition and sweep inverse on
// them, and the factor record with the tables every command of the family
// prints.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../stats_private.h"
#include "zanto/estimation/est_ml.h"
#include "zanto/estimation/estimation.h"
#include "zanto/matrix/matrix.h"
#include "zanto/core/matrix_state.h"
#include "zanto/multivariate/multivariate.h"

// A dense rows x cols matrix, row by row.
struct mv_mat {
    int rows = 0, cols = 0;
    std::vector<double> a;
    mv_mat() = default;
    mv_mat(int r, int c, double v = 0) : rows(r), cols(c), a(static_cast<std::size_t>(r) * c, v) {}
    double& operator()(int i, int j) { return a[static_cast<std::size_t>(i) * cols + j]; }
    double operator()(int i, int j) const { return a[static_cast<std::size_t>(i) * cols + j]; }
};

mv_mat mv_mul(const mv_mat& A, const mv_mat& B);   // A B
mv_mat mv_tmul(const mv_mat& A, const mv_mat& B);  // A' B
mv_mat mv_transpose(const mv_mat& A);
mv_mat mv_identity(int n);
// The first c columns of A.
mv_mat mv_leftcols(const mv_mat& A, int c);

// Named matrices of the estimation results (namespace 5).  mv_store: 0, or
// 950 after the store's message; mv_load: false when absent.
int mv_store(const char* name, const mv_mat& A);
bool mv_load(const char* name, mv_mat& A);
// A row vector.
int mv_storerow(const char* name, const std::vector<double>& v);
bool mv_loadrow(const char* name, std::vector<double>& v);

// Eigenvalues (descending) and eigenvectors of the symmetric n x n matrix A,
// which is replaced by the vectors (columns, each with a non-negative sum).
// 0, 909, or 1 (no convergence, Break).
int mv_symeig(mv_mat& A, std::vector<double>& ev);
// The symmetric sweep inverse in place; negligible pivots give zero rows
// and columns.  0, 1 (Break), 909.
int mv_sweepinv(mv_mat& A);

// Pumps input and returns the pending Break.
int mv_pump();

// ---------------------------------------------------------------------------
// The factor record, stored whole as "factor" in the estimation results
// (count word k).
// ---------------------------------------------------------------------------

enum : std::uint32_t {
    FAC_PC = 0,   // principal components
    FAC_PCF = 1,  // principal-component factors
    FAC_PF = 2,   // principal factors
    FAC_ML = 3,   // maximum likelihood
    FAC_IPF = 4,  // iterated principal factors
};

inline constexpr int FAC_RESULTS_KIND = 7;  // est_kind of factor results

struct fac_record {
    double mineigen;
    double ltolerance;     // of rotate
    double crit_best;      // best ML discrepancy of the run; after rotate the promax power
    double half_n_logdet;  // (N/2) ln det Co (maximum likelihood)
    std::int32_t N;
    std::int32_t k;  // variables kept
    std::int32_t nfactors;
    std::int32_t nrotated;
    std::uint32_t method;
    std::int32_t rotmethod;  // 0 none, 1 varimax, 2 promax
    std::int32_t bartlett;
    std::int32_t nscores;
    std::int32_t score_rotated;  // -1 not said
    std::int32_t evalcount;      // evaluations of the current ML run
    std::int32_t citerate;       // -1 not given
    std::int32_t protect;        // -1 random
    std::uint8_t covariance;
    std::uint8_t aweights;
    std::uint8_t format;
    std::uint8_t constant;
    std::uint8_t means;
    std::uint8_t co_inverted;
    std::uint8_t rotated;
    std::uint8_t scorevars;
    std::uint8_t bound_active;
    std::uint8_t trace;
    std::uint8_t factors_not_given;
    std::uint8_t horst;
};

// 0 or 950.
int fac_saverecord(const fac_record& rec);
// false when absent.
bool fac_loadrecord(fac_record& rec);
// The estimation state holds factor results and the record; else 301 after
// "last estimates not found".
int fac_require(fac_record& rec);
// The names of the analysed variables ("Nam").
bool fac_loadnames(std::vector<std::string>& names);

// Printing (factor_tables.cpp).  fac_evtable: the title line and the table
// of eigenvalues (or variances) with r(lambda#).  fac_tables: kind 0
// loadings ("Ld"), 1 rotated loadings ("L"), 2 scoring coefficients ("B").
int fac_evtable(const fac_record& rec);
int fac_tables(const fac_record& rec, int kind);

// Maximum likelihood (factor_ml.cpp).  fac_mlfit runs after fac_prepare
// with the reduced matrix in hand; fac_lrtests prints (unless notableout)
// and saves the two likelihood-ratio tests from the stored maximizer state.
int fac_mlfit(fac_record& rec, ml_state& st, bool notableout, int in_range);
int fac_lrtests(const fac_record& rec, bool notableout);
