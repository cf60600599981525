// Private declarations shared by the compiler, the interpreter and the
// function tables of the expression library.
#pragma once
#include <cstdint>
#include <string_view>

#include "zanto/expr.h"

// Kinds on the compiler's kind stack.
enum : int { EK_NUM = 0, EK_STR = 1, EK_MAT = 2, EK_NONE = 128 };

// One entry of the main function table (function_table.def).
struct expr_fn {
    const char* name;
    int op, nargs, argkind, reskind;
};
extern const expr_fn expr_functab[];
extern const int expr_nfunctab;

// Functions of older versions: applies while the version setting is at most vlimit.
struct expr_oldfn {
    const char* name;
    int op, nargs, argkind, reskind, vlimit;
};
extern const expr_oldfn expr_oldfuncs[];
extern const int expr_noldfuncs;

// Functions with a variable argument count (the count follows the opcode).
struct expr_varfn {
    const char* name;
    int op, minargs, maxargs, argkind, reskind;
};
extern const expr_varfn expr_varfuncs[];
extern const int expr_nvarfuncs;

// Functions of one matrix giving a number.
struct expr_matscalfn {
    const char* name;
    int op;
};
extern const expr_matscalfn expr_matscalfuncs[];
extern const int expr_nmatscalfuncs;

// Matrix-valued functions (matrix context only).
struct expr_matfn {
    const char* name;
    int op, nargs, argkind;
};
extern const expr_matfn expr_matfuncs[];
extern const int expr_nmatfuncs;

// Whether the run time carries the routine behind an opcode.  A function whose
// routine is not yet in the library is refused by the compiler as an unknown
// function (133) instead of compiling to code that cannot run.
bool expr_opready(int op);

// Compiler error: the message has been printed; unwinds to the entry point.
struct expr_abort {
    int rc;
};

// Messages.  Each prints in the error class (restoring the class after) and
// returns the code given.
int expr_errtext(std::string_view text, int rc);   // text, then a newline
int expr_errstd(int rc);                           // the standard message of rc
void expr_notetext(std::string_view text);         // text class, then a newline

// Dataset access used by the compiler and the run time.
int expr_ds_committed();                                // variables that belong to the dataset
int64_t expr_ds_nobs();
// Look a name up as a variable (abbreviations as the dataset allows):
// returns the 1-based number, 0 when there is no such variable, or minus the
// return code after printing its message (ambiguous abbreviation, ...).
int expr_ds_lookup(const char* name);
bool expr_ds_isstr(int var);
const char* expr_ds_name(int var);
double expr_ds_getnum(int var, int64_t obs);
void expr_ds_getstr(int var, int64_t obs, char* buf);   // buf of EXPR_STRBUF bytes
