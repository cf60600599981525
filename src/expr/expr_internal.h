// Private declarations shared by the compiler, the interpreter and the
// function tables of the expression library.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "zanto/expr/expr.h"

// Kinds on the compiler's kind stack.
enum : int { EK_NUM = 0, EK_STR = 1, EK_MAT = 2, EK_NONE = 128 };

// How a function's arguments are compiled (function_table.def).
enum class expr_fnform {
    ONE,           // one argument compiled as a single expression
    PLAIN,         // a fixed count, each argument compiled in turn
    COUNT,         // a count in [fewest, most]; the count follows the opcode
    MATSCALAR,     // one matrix (or a string naming one) gives a number
    MATRIX,        // matrix-valued, in matrix context only
    NAMEARG,       // one matrix name taken as text (matrix context only); the
                   // opcode, when it is not MATBYSTR, then runs on that matrix
    MATARGS,       // a fixed count compiled last first; matrix arguments as MATSCALAR's
    RESERVED,      // kept for a routine the library does not carry yet
    RESERVED_MAT,  // the same, in matrix context only
};

// One row of the function table (function_table.def).
struct expr_fn {
    const char* name;
    int op;
    int fewest, most;   // argument counts
    const char* kinds;  // per argument, first first, the last repeating: n, s, m
    char result;        // n, s, m
    int vfrom, vbelow;  // version bounds x 100, 0 none
    expr_fnform form;
};
extern const expr_fn expr_functab[];
extern const int expr_nfunctab;

// Whether the run time carries the routine behind an opcode.  A function whose
// routine is not yet in the library is refused by the compiler as an unknown
// function (133) instead of compiling to code that cannot run.
bool expr_opready(int op);

// Compiler error: the message has been printed; unwinds to the entry point.
struct expr_abort {
    int rc;
};

// The compiler's cache of numbers-only shapes: forgetting it makes the next
// compilation of every such text take the full path; the count of texts
// compiled from the cache lets tests see that it was used.
void expr_shapes_forget();
long expr_shapes_hits();

// The two extent scans, for the test that holds them together: the full scan
// (0 or a code after its message) and the one-pass scan of plain texts
// (false when it leaves the text to the full scan), of a text of known
// length or, as the compiler reads the tokenizer's text, up to its NUL.
// shape, when given, receives the numbers-only shape the one-pass scan cut:
// its key after the settings, then each run's place and, for a run read on
// the way, its value.
int expr_extent_full(std::string_view text, bool join, bool stop_at_bracket, std::string& out, size_t* endpos);
bool expr_extent_plain(std::string_view text, std::string& out, size_t* endpos, std::string* shape = nullptr);
bool expr_extent_plain_text(const char* text, std::string& out, size_t* endpos, std::string* shape = nullptr);

// Messages.  The standard message prints in the error class (restoring the
// class after) and returns the code given.
int expr_errstd(int rc);                    // the standard message of rc
void expr_notetext(std::string_view text);  // text class, then a newline

// Dataset access used by the compiler and the run time.
int expr_ds_committed();  // variables that belong to the dataset
int64_t expr_ds_nobs();
// Look a name up as a variable (abbreviations as the dataset allows):
// returns the 1-based number, 0 when there is no such variable, or minus the
// return code after printing its message (ambiguous abbreviation, ...).
int expr_ds_lookup(const char* name);
bool expr_ds_isstr(int var);
const char* expr_ds_name(int var);
double expr_ds_getnum(int var, int64_t obs);
// Blocks whose subscript [_n+k] the block evaluator read as one run of
// observations (a count for the tests).
extern std::atomic<long> expr_subscript_runs;
void expr_ds_getstr(int var, int64_t obs, char* buf);  // buf of EXPR_STRBUF bytes
