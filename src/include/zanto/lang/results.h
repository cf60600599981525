// Saved results: r() of general commands, e() of estimation commands, s() of
// argument-parsing programs, and the pending return() values of a running
// program.  The first 20 scalars of r() and e() live in fast tables; the rest
// are objects of the named-object store (namespaces below).  The results
// class of the running program (0 none, 1 r-class, 2 s-class, 3 e-class) is
// interp_state.rclass, kept per execution level.
#pragma once
#include <cstddef>
#include <string>

// Namespaces of the named-object store holding saved results.
inline constexpr int RES_NS_ESTIM = 5;     // current estimation results ("_b", "VCE", ...)
inline constexpr int RES_NS_RSCALAR = 20;  // r() scalars beyond the fast table
inline constexpr int RES_NS_RMACRO = 21;   // r() macros
inline constexpr int RES_NS_RMATRIX = 22;  // r() matrices (23, 24: row and column names)
inline constexpr int RES_NS_ESCALAR = 25;  // e() scalars beyond the fast table
inline constexpr int RES_NS_EMACRO = 26;   // e() macros
inline constexpr int RES_NS_EMATRIX = 27;  // e() matrices (28, 29: row and column names)
inline constexpr int RES_NS_SMACRO = 30;   // s() macros
// Pending return values of level L = mac_localns: L+64 scalars, L+128 macros,
// L+192 matrices, L+256 row names, L+320 column names.
inline constexpr int RES_RET_SCALAR = 64, RES_RET_MACRO = 128, RES_RET_MATRIX = 192;

// Kinds returned by the lookups (namespace codes of user objects).
inline constexpr int RES_KIND_SCALAR = 15;
inline constexpr int RES_KIND_MACRO = 258;
inline constexpr int RES_KIND_MATRIX = 9;

// Classes of res_find_class and the listing routines.
inline constexpr int RES_CLASS_R = 3, RES_CLASS_RETURN = 4, RES_CLASS_E = 5, RES_CLASS_S = 6;

inline constexpr int RES_NFAST = 20;

struct res_store_t {
    // fast r() table
    char r_names[RES_NFAST][33] = {};
    double r_values[RES_NFAST] = {};
    int local_retval_n = 0;
    unsigned char retval_flag = 0;  // bit 0: fast table in use; bit 1: r() objects stored
    // fast e() table
    char e_names[RES_NFAST][33] = {};
    double e_values[RES_NFAST] = {};
    int e_count = 0;
    // the found result of the last lookup
    int found_kind = 0;  // 0 none, 1 fast r(), 2 fast e(), 3 stored scalar, 4 macro, 5 matrix
    int found_index = 0;
    const void* found_payload = nullptr;
    // estimation-results state (set by the estimators), with its flag byte
    int estate = 0;
    unsigned char eflag = 0;
    // old-style result table read by _result()
    double oldres[21] = {};
};

extern res_store_t res_store;

// ---- r() ----
void res_rclass_begin();
void res_r_clear();
void res_r_markstored();  // a command stored r() matrices itself, in the r() matrix namespace
void res_r_scalar(const char* name, double value);
int res_r_macro(const char* name, const char* text);  // 0 or 950
int res_r_update(const char* name, double value);     // result of the lookup
int res_r_flush();                                    // 0 or 950
bool res_r_fastget(int i, const char** name, double* value);
int res_r_dump();  // Break code

// ---- e() ----
int res_e_scalar(const char* name, double value);
int res_e_macro(const char* name, const char* text);
int res_e_setscalar(const char* name, double value);
int res_e_setmacro(const char* name, const char* text);
void res_e_drop(const char* name);
int res_e_flush();
void res_e_clear();
void res_e_clear_fast();
void res_e_clear_state();
double res_e_getscalar(const char* name);
char* res_e_getmacro(const char* name, char* buf, std::size_t size);
bool res_e_fastget(int i, const char** name, double* value);
int res_e_kind();
// The coefficient column names of the current estimates and their length
// value: the "colnames" stripe for classes 6 and 7, else the "varname" object
// (33-byte names).  nullptr when there are none.
const void* res_e_colnames(int* len);
// Column i of those names: equation (33 bytes), time-series operator record
// (from ts, empty without one) and name (33 bytes).
struct prs_tsop;
void res_e_colname(const void* names, const prs_tsop* ts, int i, char* equation, prs_tsop* op, char* name);
int res_e_post_cmd(const char* command, const char* depvar);
int res_e_post_cmdvar(const char* command, int v);  // depvar: variable v's name
int res_e_vce_add(const char* text);
int res_e_post_vcetype(const char* text);
int res_e_post_clustvar(const char* name);
void res_e_drop_clustvar();
int res_e_post_nclust(int n);
void res_e_drop_nclust();
char* res_e_get_vcetype(char* buf);   // 80 bytes
char* res_e_get_clustvar(char* buf);  // 80 bytes
char* res_e_get_nclust(char* buf);    // 80 bytes

// ---- s() and pending return values ----
int res_s_macro(const char* name, const char* text);
void res_s_clear();
int res_ret_scalar(const char* name, double value);
int res_ret_macro(const char* name, const char* text);
void res_ret_drop(const char* name);
void res_ret_clear();
// `return add`: the r() results into the pending return values of the
// running program.  Returns the pending Break.
int res_ret_add();

// ---- lookups and readers ----
int res_r_find(const char* name);
int res_e_find(const char* name);
int res_s_find(const char* name);
int res_ret_find(const char* name);
int res_find_in(int scalar_ns, const char* name, int macro_ns, int matrix_ns);
int res_find_class(int cls, const char* name);
void res_found_reset();
double res_found_value();
char* res_found_text(char* buf, std::size_t size);
bool res_found_number(double* value);           // false when a number was read
char* res_fmt_number(char* buf, double value);  // buf: 32 bytes or more
int res_macro_type(int cls);
char* res_ref_text(char* buf, int cls, const char* name);  // buf: 48 bytes or more
bool res_any(int cls);
// Names of one kind of a class joined by single blanks into buf (macrolen
// bytes).  kind: 0 scalars, 1 macros, 2 matrices, 3 functions.  0 or 1000.
int res_names(int cls, int kind, char* buf);
void res_int2dbl(double* out, int n);

// The entries of expr_hooks that the stores serve (src/lang/install.cpp).
int res_svc_result(int cls, const char* name, double* value, std::string* text);
int res_svc_estate();
double res_svc_result_table(int i);

// ---- listings ----
// Lists the results of a class (RES_CLASS_R, RES_CLASS_E, RES_CLASS_S) from
// the words the tokenizer is on: the full listing when there are none or the
// single word _all, else the named entries.  0, 111, 9710 or the Break code.
int res_list(int cls);
