// The expression compiler and interpreter.
//
// An expression is compiled once per command into an expr_code record (a flat
// postfix program of 16-bit words) and then run once per observation.
// Constants and string literals live in process-wide pools that are emptied
// when the next command starts compiling, so a compiled record is valid only
// within the command that compiled it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int EXPR_MAXCODE = 1500;  // code words per record
inline constexpr int EXPR_MAXSUMS = 5;     // sum() accumulators per record
inline constexpr int EXPR_MAXCONST = 150;  // numeric-constant pool
inline constexpr int EXPR_LITSIZE = 512;   // string-literal pool, bytes
inline constexpr int EXPR_STRMAX = 80;     // longest string value
inline constexpr int EXPR_STRBUF = 82;     // a string slot: 80 characters, NUL, spare

// Result kinds requested of the compiler.
enum : int {
    EXPR_KIND_NUM = 0,     // numeric
    EXPR_KIND_STR = 1,     // string
    EXPR_KIND_ANY = 3,     // numeric or string
    EXPR_KIND_MAT = 4,     // matrix (matrix context)
    EXPR_KIND_NUMMAT = 5,  // numeric or matrix (matrix context)
};

// One compiled expression.
struct expr_code {
    double sums[EXPR_MAXSUMS] = {0, 0, 0, 0, 0};  // running accumulators of sum()
    int16_t code[EXPR_MAXCODE] = {};              // opcodes and operand words
    int32_t lastcode = -1;                        // index of the last word; -1 when empty
    int32_t lastsum = -1;                         // index of the last accumulator in use
    const char* srcbeg = nullptr;                 // expression text in the command line
    const char* srcend = nullptr;                 // parse position after it
    uint8_t kind = 0;                             // 0 numeric, 1 string, 4 matrix
    uint8_t tmpmat = 0;                           // program builds temporary matrices
};

// Observation bounds read by the run time.  The standard parser and the by
// prefix set them before evaluating: the sum-reset pair (restart of sum(),
// group()) and the subscript pair (_n, _N, explicit subscripts); both are the
// current by-group, or 1 and nobs outside by.  Observations are 1-based.
struct expr_bounds_t {
    int64_t sumfirst = 1, sumlast = 0;
    int64_t subfirst = 1, sublast = 0;
};
extern expr_bounds_t expr_bounds;

// Process-wide state of the compiler and run time.
struct expr_state_t {
    double consts[EXPR_MAXCONST] = {};  // numeric-constant pool
    int nconst = 0;
    char lits[EXPR_LITSIZE] = {};  // string-literal pool
    int litused = 0;
    double lastresult = 0;                     // value of the most recent numeric run
    expr_code* standing_exp = nullptr;         // the standard parser's =exp/weight record
    expr_code* standing_if = nullptr;          // the standard parser's if record
    int compiling = 0;                         // compilations in progress
    int maxdepth = 1000;                       // deepest nesting of the descent the compiler accepts
    struct expr_cstate* cstate = nullptr;      // the innermost compilation in progress (compiler.cpp)
    struct expr_shapecache* shapes = nullptr;  // compiled numbers-only shapes (shape_cache.cpp)
    bool cnsmode = false;                      // constraint mode: coefficient references compile to 0
};
extern expr_state_t expr_state;

// Compile the expression at the tokenizer's position into rec.  Returns 0 or
// the return code after printing its message; the tokenizer is left after the
// expression.  stop_at_bracket: an unbalanced "]" ends the expression.
// extent_only: only find the extent (srcbeg, srcend) and move past it.
[[nodiscard]] int expr_compile(expr_code* rec, int kind, bool stop_at_bracket, bool extent_only);
// The same with the matrix join operators "," and "\" when join is set.
[[nodiscard]] int expr_compilemat(expr_code* rec, int kind, bool stop_at_bracket, bool extent_only, bool join);
// The same in constraint mode (coefficient references compile to 0).
[[nodiscard]] int expr_compilecns(expr_code* rec, int kind, bool stop_at_bracket, bool extent_only);
// Compile a text buffer directly, without the tokenizer (fuzz-friendly entry).
// *end receives the offset in text where the expression ended.
[[nodiscard]] int expr_compile_text(expr_code* rec, std::string_view text, int kind, bool stop_at_bracket = false,
                                    bool join = false, size_t* end = nullptr);

// Run a compiled record for observation obs (1-based).  buf receives a string
// result (at least 81 bytes) or a tagged matrix name; it may be null for a
// numeric record.
void expr_run(expr_code* rec, int64_t obs, char* buf);
// Numeric value for one observation; a non-finite result becomes ".".
double expr_evalnum(expr_code* rec, int64_t obs);
// String value for one observation into buf (at least 81 bytes); returns buf.
char* expr_evalstr(expr_code* rec, int64_t obs, char* buf);

// Block evaluation.  A numeric program whose value for an observation
// depends on that observation alone (no sum(), no generator, no strings,
// matrices, time-series operators or by-group functions, no subscripted read
// of variable `target`, 0 for none) can be run over EXPR_BLOCK observations at
// once; the values are those expr_evalnum gives, observation by observation.
inline constexpr int EXPR_BLOCK = 512;
bool expr_blockable(const expr_code* rec, int target);
// The values of observations first..first+n-1 (n <= EXPR_BLOCK) into out.
// A program that cannot run by blocks runs once per observation.
void expr_evalblock(expr_code* rec, int64_t first, int n, double* out);
// Worker threads (zanto/platform/workers.h).  A block program that also reads nothing
// another thread may change (no _rc, no function whose search pumps the
// front end's messages or reads the Break word) may run on several threads
// over disjoint runs of observations at once.
bool expr_blockable_mt(const expr_code* rec, int target);
// expr_evalblock for such a program on any thread: the same values, but the
// last result (expr_state.lastresult) is left for the calling thread to set.
void expr_evalblock_mt(const expr_code* rec, int64_t first, int n, double* out);
// For a loop that evaluates and stores block by block on worker threads: the
// stack depth of such a program (0 when it cannot run there), found once, and
// the block run that leaves the n values in this thread's own row instead of
// copying them out.  The row holds the values before a non-finite one becomes
// "." (the caller does that as it stores) and lasts until this thread's next
// block evaluation.  in_order: ds_records_in_order(first, n), as the caller
// has found it.
int expr_blockdepth_mt(const expr_code* rec);
const double* expr_evalblock_row_mt(const expr_code* rec, int depth, int64_t first, int n, bool in_order);
// Observations per piece when a command runs a block program on worker
// threads; commands use threads only for at least two pieces (tests lower it
// to run the pieces on small data).
extern int expr_threadgrain;

void expr_resetpools();  // empty the constant and literal pools
void expr_resetall();    // pools and the accumulators of both standing records
void expr_resetsums();   // the accumulators of both standing records

// Pool entries: the 1-based constant index / the literal's offset.  When the
// pool is full the message is printed and, during a compilation, the
// compilation ends with 130; outside one the result is -130.
int expr_addconst(double v);
int expr_addlit(std::string_view text);

// Value of a date literal such as d(1jan2000) (letter d, h, m, q, w, y;
// anything else reads a plain number).  "." when invalid.
double expr_datelit(char letter, const char* b, const char* e);

// The opcodes of compiled records: the rows of zanto/expr/opcodes.def.
enum expr_op : int {
#define EXPR_OP(code, name, words, ready) EXPR_OP_##name = code,
#include "zanto/expr/opcodes.def"
#undef EXPR_OP
};
// Number of operand words that follow opcode op (0, 1 or 2).
int expr_opwords(int op);
// The name of opcode op as traces and tests show it ("add", "numvar", ...);
// "?" for a number that is no opcode.
const char* expr_opname(int op);

// ---------------------------------------------------------------------------
// What expressions read from the layers above the expression library.  The
// owning library fills its entries of expr_hooks at start-up (its
// zanto_install_<library>() routine); an empty entry gives the least answer
// (nothing found, no by-group, no matrices).  The expression library and the
// commands call the expr_svc_* routines, never the hooks directly.
// The run's value stacks, handed to the matrix library for the opcodes that
// read or build matrices.
struct expr_stacks {
    double* num;
    int& sp;
    char (*str)[EXPR_STRBUF];
    int& ssp;
    char (*mat)[34];
    int& msp;
};

// A coefficient reference: see expr_svc_coef.
using expr_coef_hook_t = int (*)(int kind, const char* eq, const char* text, double* value, int* pos);

// (cls() and scls() read the class system through cls_hooks, zanto/core/class_hooks.h.)
struct expr_hooks_t {
    int (*result)(int cls, const char* name, double* value, std::string* text) = nullptr;  // saved results
    int (*estate)() = nullptr;                                                             // results state of e()
    double (*result_table)(int i) = nullptr;                                               // _result(i)
    int (*rc)() = nullptr;                                                                 // _rc
    bool (*replay)() = nullptr;                                                            // replay()
    int (*by_active)() = nullptr;                                                          // _by()
    int (*by_lastcall)() = nullptr;                                                        // _bylastcall()
    int (*by_index)() = nullptr;                                                           // _byindex()
    int (*caller_version)() = nullptr;                                            // version of the calling level
    int (*scalar)(const char* name, double* value, std::string* text) = nullptr;  // scalars
    bool (*matexists)(const char* name) = nullptr;                                // matrices
    void (*matop)(int op, int operand, expr_stacks& st) = nullptr;                // matrix opcodes
    expr_coef_hook_t coef = nullptr;                       // coefficient references (expr_svc_coef)
    double (*servalue)(double var, double obs) = nullptr;  // graph series
    void (*serstr)(double var, double obs, char* buf, size_t size) = nullptr;
    // c(name) (the settings commands): 0 none, 1 a number, 2 a text; and the
    // value as text (size: the room of dst).  Empty: no c() names.
    int (*cval)(const char* name, std::string* text, double* value) = nullptr;
    void (*cvaltext)(const char* name, char* dst, size_t size) = nullptr;
};
extern expr_hooks_t expr_hooks;

// c(name): 0 when name is no c() value, 1 with *value, 2 with the text in *text.
int expr_svc_cval(const char* name, std::string* text, double* value);
// c(name) as text into dst (size bytes; size = macrolen keeps it whole);
// empty when name is no c() value.
void expr_svc_cvaltext(const char* name, char* dst, size_t size);
// Saved results: cls 3 r(), 4 return(), 5 e(), 6 s().  Returns the kind found
// (0 none, 9 matrix, 15 number, 258 text) with the number or the text.
int expr_svc_result(int cls, const char* name, double* value, std::string* text);
int expr_svc_estate();                // results-state code of e(); 0 when there are none
double expr_svc_result_table(int i);  // _result(i) for i in 0..20
int expr_svc_rc();                    // _rc, set by capture
bool expr_svc_replay();               // replay(): local 0 undefined, blank or starting with a comma
int expr_svc_by_active();             // _by()
int expr_svc_by_lastcall();           // _bylastcall()
int expr_svc_by_index();              // _byindex()
int expr_svc_caller_version();        // version x 100 of the calling program level
// Scalars: 1 numeric (with *value), 2 string (with *text), 0 none.
int expr_svc_scalar(const char* name, double* value, std::string* text);
bool expr_svc_matexists(const char* name);
// A coefficient reference: kind 1 _b or _coef, 2 _se; eq the equation written
// in front ([eq]_b[x]), null when none; text the bracketed part with its
// brackets.  0 with the value and, for kind 1, the coefficient's position
// (-1 for kind 2), or a return code after its message; -1 without the
// estimation library's lookup (then every reference is "last estimates not
// found", r(301)).
int expr_svc_coef(int kind, const char* eq, const char* text, double* value, int* pos);
// Runs one matrix opcode (operand: its operand word, or -1) on the stacks.
// A failing operation leaves by the matrix evaluator's error return (an
// exception that expr_evalmat catches); outside a matrix evaluation it
// leaves "." or an empty name instead.
void expr_svc_matop(int op, int operand, expr_stacks& st);
// Value label lbl applied to a text: its value, "." when the label does not hold it.
double expr_svc_labelvalue(const char* lbl, const char* text);
// Graph series and class-system values.
double expr_svc_servalue(double var, double obs);
void expr_svc_serstr(double var, double obs, char* buf, size_t size);
double expr_svc_clsnum(const char* ref);
void expr_svc_clsstr(const char* ref, char* buf, size_t size);
