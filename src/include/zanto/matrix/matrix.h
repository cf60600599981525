// The matrix store and its linear algebra: named matrices of three storage
// kinds in the named-object store, their row and column names (stripes), the
// dense work arrays of stride `matsize`, the symmetric sweep inverse, the LU
// inverse, the operators and functions of matrix expressions, the
// estimation-results fetch, and the evaluator of matrix expressions.
//
// Indices are 0-based in every routine here; the command language is 1-based.
// Routines that return an int return 0 or a return code after printing its
// message (950 after the store printed its out-of-memory message).  See
// src/matrix/README.md for the conventions callers rely on.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "zanto/core/matrix_state.h"

// ---------------------------------------------------------------------------
// Stored matrices
// ---------------------------------------------------------------------------

// Storage kinds (kept in the object's count word).
enum : int {
    MAT_FULL = 1,    // rows x cols doubles, row by row
    MAT_SYM = 2,     // lower triangle row by row: (i, j), i >= j, at i(i+1)/2 + j
    MAT_SPARSE = 3,  // nsparse entries of 12 bytes: double, int16 row, int16 col (row-major)
};

// Namespaces of the named-object store.
inline constexpr int MAT_NS_EST = 5;       // estimation results ("_b", "VCE", ...)
inline constexpr int MAT_NS_USER = 9;      // user matrices; 10 row names, 11 column names
inline constexpr int MAT_NS_SCALAR = 15;   // user scalars
inline constexpr int MAT_NS_R = 22;        // r() matrices; 23, 24
inline constexpr int MAT_NS_E = 27;        // e() matrices; 28, 29
inline constexpr int MAT_MAXDIM = 800;     // largest matsize
inline constexpr int MAT_OPENEND = 32767;  // "up to the last row or column" in subscripts

// The 8-byte header in front of the data.
struct mat_hdr {
    std::int32_t nsparse;
    std::int16_t rows;
    std::int16_t cols;
};
static_assert(sizeof(mat_hdr) == 8, "the stored header is 8 bytes");
inline constexpr int MAT_SPARSE_ENTRY = 12;  // bytes of one sparse entry

// An opened matrix.  It points into the store: valid until that matrix is
// dropped, moved to another name or re-created; it never owns memory.
struct mat_desc {
    double* data = nullptr;   // first data byte (payload + 8); null when absent
    void* payload = nullptr;  // the stored object; null when absent
    int kind = MAT_FULL;
    int nsparse = 0;
    int rows = 0;
    int cols = 0;
};

// Opening and reading (current namespace unless stated).
double* mat_open(const char* name, mat_desc* d);
// Sets the current namespace and opens; 111 with "matrix <name> not found"
// when the matrix is absent or has no rows or columns.
int mat_openns(const char* name, int ns, mat_desc* d);
void* mat_find(const char* name, int* kind);
void mat_nameat(const char* names33, int index, char* buf);  // buf: 33 bytes
double mat_get(const mat_desc* d, int i, int j);
void mat_set(mat_desc* d, int i, int j, double v);  // sparse: unchanged
// Creates (kind 3 is created full) or reuses an object of the same shape and
// kind, keeping its contents; a new object starts zeroed.  Null after the
// store's message (callers return 950).
void* mat_create(mat_desc* d, const char* name, int kind, int rows, int cols);
// Stores rows r0..r1 and columns c0..c1 of src (row stride `stride`) as a
// matrix of the current namespace; sparse only when strictly smaller.
void* mat_store(const char* name, int kind, const double* src, int stride, int r0, int r1, int c0, int c1);
void* mat_storerow(const char* name, const double* v, int c0, int c1);
void* mat_storesym(const char* name, const double* work, int i0, int i1);
void* mat_storeblock(const char* name, int kind, const double* work, int r0, int r1, int c0, int c1);
void* mat_storefull(const char* name, const double* work, int rows, int cols);
// Expands the matrix into a work array of stride matsize (or `stride`).
// true (failure, nothing written) when a dimension exceeds matsize; an absent
// matrix writes nothing and succeeds.  Callers report 908.
bool mat_load(const char* name, double* work);
bool mat_load_stride(const char* name, double* work, int stride);
bool mat_getvec(const char* name, double* buf);
void mat_copyout(const mat_desc* d, double* buf);  // rows x cols, stride cols
void mat_copyout_stride(const mat_desc* d, double* buf, int stride);
bool mat_swapsym(const char* name, double* work, int stride, int b, int c, double* scratch);
void mat_sym1x1full(mat_desc* d);
bool mat_rename(const char* oldname, const char* newname);
void mat_replace(const char* target, const char* source);
void mat_drop(const char* name);
void mat_dropname(const char* name, int ns);
[[nodiscard]] int mat_move(const char* newtag, const char* oldtag, bool replace);
[[nodiscard]] int mat_new(mat_desc* d, const char* name, int kind, int rows, int cols);
int mat_nomissing(const mat_desc* d, bool lower, const char* text);
bool mat_issym(const char* name, int ns);
bool mat_issym_desc(const mat_desc* d);
bool mat_isdefined_eb(int ns, char letter);
bool mat_exists(const char* name);  // a valid name and a user matrix of that name

// Namespaces by tagged name ("m" user, "r", "e", any other letter return())
// and by values namespace.
int mat_ns(const char* tag);
int mat_rowns(const char* tag);
int mat_colns(const char* tag);
int mat_rowns_of(int ns);
int mat_colns_of(int ns);
int mat_scalarns_of(int ns);
char* mat_tagname(char* buf, const char* name, char letter);  // buf: 34 bytes
inline const char* mat_tagbase(const char* tag) { return tag + 1; }
// A tagged name as the user writes it: "r(A)", "e(A)", "return(A)" or "A".
std::string mat_refname(const char* tag);
// "matrix <ref> not found", 111.
int mat_refnotfound(const char* tag);

// Names of matrices in commands.
int mat_checkname(const char* name, mat_desc* d);
int mat_parsename(char* buf, mat_desc* d);  // buf: 33 bytes

// The standard message of code preceded by "<prefix>: " on the same line.
int mat_errprefix(const char* prefix, int code);

// Work arrays.  A temporary work array holds matsize x matsize doubles (row
// stride matsize); a refused allocation prints "op. sys. refuses to provide
// memory" and gives 909.
class mat_work {
public:
    mat_work() = default;
    ~mat_work();
    mat_work(const mat_work&) = delete;
    mat_work& operator=(const mat_work&) = delete;
    int alloc();               // matsize x matsize
    int alloc(std::size_t n);  // n doubles
    void release();
    double* get() const { return p_; }
    double& operator[](std::size_t i) const { return p_[i]; }

private:
    double* p_ = nullptr;
};

// ---------------------------------------------------------------------------
// Row and column names (stripes)
// ---------------------------------------------------------------------------

// One entry of 83 bytes: equation, name, operator text (each NUL-terminated
// when shorter than its field).
struct mat_stripe {
    char eq[32];
    char name[32];
    char op[19];
    // The parts as strings (a field is NUL-terminated only when shorter).
    std::string eqtext() const { return std::string(eq, strnlen(eq, sizeof eq)); }
    std::string nametext() const { return std::string(name, strnlen(name, sizeof name)); }
    std::string optext() const { return std::string(op, strnlen(op, sizeof op)); }
};
static_assert(sizeof(mat_stripe) == 83, "one stripe entry is 83 bytes");

// Parts of one entry as strings.
struct mat_name3 {
    std::string eq, op, name;
};

mat_stripe* mat_stripealloc(const char* name, int ns, int dim, int count);
void mat_stripeset(mat_stripe* s, int index, const char* eq, const char* op, const char* name);
void mat_stripeget(const mat_stripe* s, int index, char* eq, char* op, char* name);
int mat_defstripe(const char* name, int dim, const char* prefix);
int mat_defstripes(const char* name);
int mat_defstripe_ns(const char* name, int ns, int dim, const char* prefix);
int mat_defstripes_ns(const char* name, int ns);
int mat_copystripe(const char* target, int tdim, const char* source, int sdim);
int mat_fillstripes(const char* tag);
void mat_fullname(const mat_stripe* s, int index, char* eq, char* op, char* name, std::string* full);
void mat_stripewidths(const mat_stripe* s, int count, int* weq, int* wop, int* wname, int* wfull);
int expr_splitstripe(const char* text, char* eq, char* op, char* name, bool validate);
int expr_stripecmp(const char* given, const char* stored);
bool expr_sameeq(const mat_stripe* s, int a, int b, int count);
bool expr_eqrange(int k, int* first, int* end);
int mat_eqfind(int* first, int* last, const char* text, int count, const mat_stripe* s);
int mat_stripefind(const char* name, int* first, int* last, int ns, const char* text);
int mat_stripeindex(const char* tag, int dim, const char* text, double* first, double* last);
int mat_subscript(const char* name, int ns, int* first, int* last);
// The extended macro functions rownames ... colfullnames: dim 0 rows, 1
// columns; part 0 equations, 1 names, 2 full names.  Reads the reference from
// the tokenizer; out holds size bytes.
int mat_macnames(char* out, std::size_t size, int dim, int part);

// Whole stripes as vectors of entries (an absent stripe reads "_0", "_1"...).
std::vector<mat_stripe> mat_stripe_read(const char* name, int values_ns, int dim, int count);
// Replaces the stripe of a dimension (dim 0 rows, 1 columns); 0 or 950.
int mat_stripe_write(const char* name, int values_ns, int dim, const std::vector<mat_stripe>& entries);
mat_stripe mat_stripe_make(const char* eq, const char* op, const char* name);
std::string mat_stripe_full(const mat_stripe& e);

// ---------------------------------------------------------------------------
// Symmetric sweep inverse and LU inverse
// ---------------------------------------------------------------------------

// Inverts the symmetric block i0..i1 of a work array (stride matsize) in
// place; pivots found negligible come back as zero rows and columns.  last is
// -1 or the absolute index to sweep at the final step; order is a list of
// absolute indices ended by -1, swept first.  0, 1 (Break), or 909.
[[nodiscard]] int mat_sweepinv(double* a, int i0, int i1, int last);
[[nodiscard]] int mat_sweepinv_ord(double* a, int i0, int i1, const int* order, int last);
[[nodiscard]] int mat_sweepinv_ridge(double* a, int i0, int i1, int last);
// The same engine with an explicit row stride.
[[nodiscard]] int mat_sweepinv_stride(double* a, int stride, int i0, int i1, const int* order, int last);

int mat_luinv(const char* result, int rns, const char* operand, int ons, double* work);
int mat_ludcmp(double* a, int stride, int n, int* pivot, double* scale);
void mat_lubksb(double* b, const double* a, int stride, int n, const int* pivot);

// ---------------------------------------------------------------------------
// Named-matrix operation library (mat_named_ops.cpp).  Every routine works on
// matrices of the current namespace (mat_copyns: explicit namespaces), stores
// its result full with no row or column names, and returns the Break word
// after success.  No conformability or missing-value checks unless stated:
// callers pass matrices that fit.  The _tmp forms allocate their own work
// array (909 when refused).
// ---------------------------------------------------------------------------

// flags: bit 0 transposes B, bit 1 transposes A, bits 2-3 the operation:
// 0 op(A)*op(B) (inner length the smaller of the two), 1 op(A) with its
// columns scaled by B's first row, 2 op(B) with its rows scaled by A's first
// row, 3 op(A) scaled on both sides by B's first row.
inline constexpr int MAT_XP_TB = 1, MAT_XP_TA = 2, MAT_XP_COLSCALE = 4, MAT_XP_ROWSCALE = 8, MAT_XP_BOTHSCALE = 12;
[[nodiscard]] int mat_xprod(const char* res, const char* a, const char* b, int flags, double* work);
[[nodiscard]] int mat_xprod_tmp(const char* res, const char* a, const char* b, int flags);
int mat_xident(const char* name, int n, double x);
int mat_diag(const char* vec, const char* res, double* buf);
int mat_diag_tmp(const char* res, const char* vec);
[[nodiscard]] int mat_syminv(const char* res, const char* src, double* work);
[[nodiscard]] int mat_syminv_tmp(const char* res, const char* src);
// The matrix is replaced by its eigenvectors (by columns), the eigenvalues
// go to a 1 x n row vector; 9802 (no message) when the decomposition fails.
[[nodiscard]] int mat_symeig(const char* name, const char* evname, double* work, double* vec);
int mat_symeig_tmp(const char* name, const char* evname);
int mat_apply(const char* res, const char* src, double (*f)(double));
int mat_apply2(const char* res, const char* a, const char* b, double (*f)(double, double));
[[nodiscard]] int mat_copyns(const char* dst, int dns, const char* src, int sns, bool diagonly);
int mat_submat(const char* res, int nrows, int ncols, const char* src, int r0, int c0, double* work);
int mat_submat_tmp(const char* res, int nrows, int ncols, const char* src, int r0, int c0);
double mat_trace(const char* name, int ns);
double mat_elem(const char* name, int i, int j);
// Modified Gram-Schmidt on the rows of A, the same row operations applied to
// B: 9999 when the row counts differ, i + 2 when row i of A becomes zero.
int mat_orthorows(const char* a, const char* b);

// ---------------------------------------------------------------------------
// Decompositions (lin_symeig.cpp, lin_svd.cpp)
// ---------------------------------------------------------------------------

// Eigenvalues and eigenvectors of the symmetric matrix in the top-left n x n
// corner of a work array (stride matsize; lower triangle read).  The array
// receives the eigenvectors as columns, eig the eigenvalues in descending
// order; each vector sums to a non-negative number.  0, 1 (no convergence
// within 30 iterations, or a Break), 909.
[[nodiscard]] int lin_symeig(int n, double* a, double* eig);
// The two steps, on a column-major array z (element (i, j) at z[j * ld + i])
// whose lower triangle holds the matrix: the tridiagonal reduction (d the
// diagonal, e the subdiagonal with e[0] = 0, z the orthogonal reduction) and
// the QL iteration (0, or 1 after 30 iterations for one eigenvalue or a Break).
void lin_householder(int n, double* z, int ld, double* d, double* e);
int lin_ql(int n, double* d, double* e, double* z, int ld);
// Singular value decomposition A = U diag(w) V' of an m x n matrix, m >= n,
// by Golub-Reinsch.  a (m x n, row by row) becomes U, v (n x n, row by row)
// receives V, w the singular values in the order found; rv1 holds n doubles.
// 0, 430 after "convergence not achieved", 909, or the Break code.
[[nodiscard]] int lin_svd(int m, int n, double* a, double* w, double* v, double* rv1);
// The discrete Fourier transform of x (+ i y when y is given) of length
// N >= 1: R_j + i I_j = sum over m of (x_m + i y_m) exp(i sigma 2 pi m j / N)
// for j = 0 .. count - 1 (sigma -1 forward, +1 inverse, no 1/N factor).
// 0 or the Break code.
int lin_fft(const double* x, const double* y, int N, int count, double sigma, double* R, double* I);

// ---------------------------------------------------------------------------
// The glue around LAPACK (cmd_matrix_eigenvalues.cpp).  The library's
// argument-error routine xerbla_ is replaced: it prints "(** On entry to
// NAME parameter K had an illegal value)" and returns.  lapack_call runs a
// library call with the stop/fatal path armed: lapack_jump throws
// lapack_fatal, lapack_call prints "lapack error N" (not for a STOP, code
// -9999) and returns 9506; otherwise the error word (0, or what lapack_warn
// stored).
// ---------------------------------------------------------------------------

struct lapack_fatal {
    int code;
};
struct lapack_glue_t {
    int error = 0;  // the error word of the call in progress
};
extern lapack_glue_t lapack_glue;
// The library's message writer: "lapack: " and the text, in the error class.
void lapack_print(const char* text);
void lapack_warn(int code, const char* text);
[[noreturn]] void lapack_jump(int code);
int lapack_call(const std::function<void()>& call);

// ---------------------------------------------------------------------------
// Operators and functions of matrix expressions (tagged names; work is a
// matsize x matsize array owned by the caller)
// ---------------------------------------------------------------------------

int mat_add(const char* res, const char* a, const char* b, double* work);
int mat_mul(const char* res, const char* a, const char* b, double* work);
int mat_scalemul(const char* res, const char* a, double s, double* work);
int mat_transpose(const char* res, const char* a, double* work);
int mat_kron(const char* res, const char* a, const char* b, double* work);
int mat_hjoin(const char* res, const char* a, const char* b, double* work);
int mat_vjoin(const char* res, const char* a, const char* b, double* work);
int mat_fn_hadamard(const char* res, const char* a, const char* b, double* work);
int mat_fn_I(const char* res, double n, double* work);
int mat_fn_J(const char* res, double r, double c, double z, double* work);
int mat_fn_matuniform(const char* res, double r, double c, double* work);
int mat_fn_vec(const char* res, const char* a, double* work);
int mat_fn_diag(const char* res, const char* a, double* work);
int mat_fn_vecdiag(const char* res, const char* a, double* work);
int mat_fn_inv(const char* res, const char* a, double* work);
int mat_fn_syminv(const char* res, const char* a, double* work);
int mat_fn_cholesky(const char* res, const char* a, double* work);
int mat_fn_corr(const char* res, const char* a, double* work);
int mat_fn_sweep(const char* res, const char* a, double k, double* work);

// Numbers from matrices (the matrix functions of numeric expressions,
// mat_numbers.cpp): each takes tagged names and gives "." when the matrix
// does not exist or has no such value.  dim: 0 rows, 1 columns.
double mat_fn_dimof(const char* a, int dim);
double mat_fn_el(const char* a, double i, double j);
double mat_fn_trace(const char* a);
double mat_fn_det(const char* a);
double mat_fn_diag0cnt(const char* a);
double mat_fn_matmissing(const char* a);
double mat_fn_issym(const char* a);
double mat_fn_mreldif(const char* a, const char* b);
double mat_fn_namenumb(const char* a, const char* text, int dim);

// Companions.
int mat_from_scalar(const char* tag, double value, bool unnamed, bool replace);
int mat_newtag(mat_desc* d, const char* tag, int kind, int rows, int cols);
int mat_copytag(const char* dest, const char* src);
int mat_copyname(const char* dest, const char* src, bool replace);
int mat_copynames(const char* src, const char* dest);
int mat_copynames_t(const char* src, const char* dest);
int mat_copyname1(const char* src, int sdim, const char* dest, int ddim);
int mat_setkind(int kind, const char* name, int ns, double* work);
int mat_renametemp(const char* target, const char* temp, bool replace);
int mat_defaultnames(const char* tag);
void mat_droptag(const char* tag);

// ---------------------------------------------------------------------------
// Estimation results, submatrices, input
// ---------------------------------------------------------------------------

int mat_fn_get(const char* res, const char* requested, double* work);
int mat_getest(const char* requested, double* work);
int mat_submat_expr(const char* res, const char* a, double r0, double r1, double c0, double c1, double* work);
int mat_submat_tag(const char* a, double* work, const char* res, int r0, int c0, int r1, int c1);
// Gives the user matrix name the coefficient names of the current results
// (k entries) on its rows and/or columns; multi: the multiple-outcome layout
// (outcome labels as equations).  0 when the names came from the results,
// -1 when default names were given, 950 when the store failed.
int mat_getest_names(const char* name, bool rows, bool cols, int k, bool multi);
// The names of the current estimation results' coefficients (k entries), as
// get(), the listing of e(b) and the macro functions give them.  rowname
// receives the row name of e(b).
int mat_est_colstripe(std::vector<mat_stripe>& out, int k, bool flatten, std::string* rowname);

// ---------------------------------------------------------------------------
// Matrix-expression evaluation
// ---------------------------------------------------------------------------

struct expr_code;
// Evaluates a compiled matrix or numeric expression at observation 1: a
// matrix result is stored under the target (name, class letter), a numeric
// result goes to *value.  *is_matrix tells which.
int expr_evalmat(expr_code* rec, const char* name, char letter, double* value, bool* is_matrix);
// expr_evalmat; a numeric result becomes a 1 x 1 matrix of the target with
// default names (under version 7 and below a missing one is 504).
int expr_matassign(expr_code* rec, const char* name, char letter);
void expr_droptemps();
int expr_scalartomat(const char* name, double value, char letter);

// ---------------------------------------------------------------------------
// The matrix command family
// ---------------------------------------------------------------------------

// `return matrix` (tag 1) and `ereturn matrix` (tag 2).
int mat_return(int tag);
// Runs one matrix opcode of an expression on its stacks (expr_hooks.matop).
struct expr_stacks;
void mat_exprop(int op, int operand, expr_stacks& st);
// Copies a user matrix into the estimation object objname ("Rr", "Cns").
int mat_put_estobj(const char* objname, const char* source);

// ---------------------------------------------------------------------------
// Scalars (namespace 15; count word 0 numeric, n > 0 a string of n bytes)
// ---------------------------------------------------------------------------

int sca_get(const char* name, double* value, bool report);
// What expressions read of scalars: 1 numeric (with *value), 2 string (with
// *text), 0 none (expr_hooks.scalar).
int sca_exprvalue(const char* name, double* value, std::string* text);
int sca_getstr(const char* name, std::string* text, bool report);
[[nodiscard]] int sca_set(const char* name, const double* value);
[[nodiscard]] int sca_setstr(const char* name, const char* text);
int sca_display(const char* name);
