/* zanto_plugin.h: the interface between Zanto and a plug-in.
 *
 * A plug-in is a shared library whose file name ends in ".plugin".  It is
 * bound to a program name with
 *     program define NAME, plugin [using(FILE)]
 * and then run by that name as a command, with `plugin call NAME [varlist]
 * [if] [in] [, arguments]`, or with `plugin xeq NAME ENTRY`.  It exports:
 *
 *   int32_t pginit(zanto_callbacks* table);
 *       called once when the library is loaded; keeps the address of the
 *       table and returns the interface version it was built for:
 *       ZANTO_PLUGIN_VERSION (major in the low 16 bits, minor in the high 16).
 *   int32_t zanto_entry(void);
 *       called when the program name is typed as a command.
 *   int32_t zanto_call(int32_t argc, char* argv[]);
 *       called by `plugin call`; the arguments are the option texts after
 *       the comma, without their outer quotes.
 *   int32_t ENTRY(void);
 *       any other entry named by `plugin xeq`.
 *
 * Every entry returns a return code (0 for success).  The table below is
 * refilled before every call.  It has 54 slots of 8 bytes each; slots 18, 24
 * and 25 hold values, slot 23 is empty, every other slot a routine.
 * Variable numbers and observation numbers start at 1; "var i" is the i-th
 * variable of the varlist given to `plugin call`.  Slots with a bounds test
 * return 498 for an index or observation out of range.
 */
#ifndef ZANTO_PLUGIN_H
#define ZANTO_PLUGIN_H

#include <stdint.h>

#define ZANTO_PLUGIN_MAJOR 1
#define ZANTO_PLUGIN_MINOR 0
#define ZANTO_PLUGIN_VERSION ((int32_t)((ZANTO_PLUGIN_MINOR << 16) | ZANTO_PLUGIN_MAJOR))
#define ZANTO_PLUGIN_SLOTS 54

#ifdef __cplusplus
extern "C" {
#endif

/* What slot 16 tells of a matrix: kind 0 full, 1 symmetric, -1 other or
 * absent; the count of sparse entries; rows and columns. */
typedef struct zanto_matinfo {
    int32_t kind;
    int32_t nsparse;
    int32_t rows;
    int32_t cols;
} zanto_matinfo;

typedef struct zanto_callbacks {
    /* 0  display markup text; returns the pending Break (1) or 0 */
    int32_t (*display)(const char* markup);
    /* 1  display plain text without applying the class style */
    int32_t (*display_plain)(const char* text);
    /* 2  flush the output */
    void (*flush)(void);
    /* 3  set the output class (0 result, 1 or 2 text, 3 error, 4 command) */
    void (*set_class)(int32_t cls);
    /* 4  read the next input line (do-file, else console) of at most maxlen
     *    characters into buf (maxlen + 1 bytes); 1 when the line is empty */
    int32_t (*read_line)(char* buf, int32_t maxlen);
    /* 5  count toward the poll rate, pumping when it is reached; the Break */
    int32_t (*poll)(void);
    /* 6  pump queued input now; the Break */
    int32_t (*pump)(void);
    /* 7  value in a display format into buf (at least 512 bytes); buf */
    char* (*format)(char* buf, const char* fmt, double value);
    /* 8  as 7, a value with a label in the value-label table shown as it */
    char* (*format_label)(char* buf, const char* fmt, double value, const void* labels);
    /* 9  next token of the command line into buf (at least 504 bytes);
     *    delimiters 1 standard, 2 file name, 3 standard without - and + */
    char* (*next_token)(char* buf, int32_t delimiters);
    /* 10 define a macro ("_name" is a local); an empty text drops it */
    int32_t (*macro_set)(const char* name, const char* text);
    /* 11 a macro's text, at most size - 1 characters (empty when absent) */
    int32_t (*macro_get)(const char* name, char* buf, int32_t size);
    /* 12 a numeric scalar: 0, 109 (a string scalar) or 111 (absent) */
    int32_t (*scalar_get)(const char* name, double* value);
    /* 13 define a numeric scalar from the double at that address */
    int32_t (*scalar_set)(const char* name, const double* value);
    /* 14 a new matrix from rows r0..r1 and columns c0..c1 (0-based) of an
     *    array with row stride `stride`; kind 0 full, 1 symmetric */
    int32_t (*matrix_make)(const char* name, int32_t kind, const double* data, int32_t stride, int32_t r0, int32_t r1,
                           int32_t c0, int32_t c1);
    /* 15 a whole matrix into an array of row stride `stride` */
    int32_t (*matrix_fetch)(const char* name, double* data, int32_t stride);
    /* 16 describe a matrix */
    void (*matrix_describe)(const char* name, zanto_matinfo* info);
    /* 17 element (0-based) of a full or symmetric matrix; 9999 otherwise */
    int32_t (*matrix_elem0)(const char* name, int32_t row, int32_t col, double* value);
    /* 18 the current matsize */
    int64_t matsize;
    /* 19 cell value of variable var, observation obs (no bounds test) */
    double (*cell)(int32_t var, int32_t obs);
    /* 20 cell value; the missing value "." when out of range */
    double (*cell_checked)(int32_t var, int32_t obs);
    /* 21 observations; 22 variables */
    int32_t (*nobs)(void);
    int32_t (*nvar)(void);
    /* 23 not filled */
    void* unused23;
    /* 24, 25 the missing value "." */
    double missing;
    double missing2;
    /* 26 true when the value is missing */
    int32_t (*is_missing)(double value);
    /* 27 the varlist element at the position of the named variable's number
     *    (name of len characters); 0 for an unknown name or one beyond the list */
    int32_t (*var_element)(const char* name, int32_t len);
    /* 28 true for a string variable */
    int32_t (*is_string)(int32_t var);
    /* 29 shorten a variable name in place (buffer of 33 bytes) to width */
    void (*abbreviate)(char* name, int32_t width);
    /* 30 the pending-Break word */
    volatile int32_t* break_word;
    /* 31 rounding to a unit; 32 square root; 33 power; 34 natural log;
     * 35 exponential; 36 the next uniform pseudo-random number */
    double (*round_to)(double value, double unit);
    double (*sqrt_)(double value);
    double (*pow_)(double value, double power);
    double (*ln)(double value);
    double (*exp_)(double value);
    double (*uniform)(void);
    /* 37 store a cell (no bounds test) */
    int32_t (*store_cell)(int32_t var, int32_t obs, double value);
    /* 38 store a cell of var i, with bounds test */
    int32_t (*store_vcell)(int32_t i, int32_t obs, double value);
    /* 39 store a string cell of var i (at most 80 characters) */
    int32_t (*store_vstr)(int32_t i, int32_t obs, const char* text);
    /* 40 the observation satisfies the if of `plugin call` (true without one) */
    int32_t (*selected)(int32_t obs);
    /* 41, 42 first and last observation of the in range (1 and the number
     * of observations without one) */
    int32_t (*in_first)(void);
    int32_t (*in_last)(void);
    /* 43 variables in the varlist (0 without one) */
    int32_t (*nvarlist)(void);
    /* 44 display text in the error class */
    int32_t (*display_error)(const char* text);
    /* 45 matrix element (1-based) with bounds test: the name check's code,
     *    111 absent, 498 not full or symmetric, 503 out of range, else 0 */
    int32_t (*matrix_elem)(const char* name, int32_t row, int32_t col, double* value);
    /* 46 store a matrix element, tested as 45 */
    int32_t (*matrix_store)(const char* name, int32_t row, int32_t col, double value);
    /* 47, 48 the same without tests (out-of-range indices do nothing) */
    int32_t (*matrix_elem_raw)(const char* name, int32_t row, int32_t col, double* value);
    int32_t (*matrix_store_raw)(const char* name, int32_t row, int32_t col, double value);
    /* 49 cell of var i, with bounds test; 50 without */
    int32_t (*vcell)(int32_t i, int32_t obs, double* value);
    int32_t (*vcell_raw)(int32_t i, int32_t obs, double* value);
    /* 51 columns, 52 rows of a full or symmetric matrix (0 otherwise) */
    int32_t (*matrix_cols)(const char* name);
    int32_t (*matrix_rows)(const char* name);
    /* 53 define a numeric scalar from a double passed by value */
    int32_t (*scalar_define)(const char* name, double value);
} zanto_callbacks;

#ifdef __cplusplus
static_assert(sizeof(zanto_callbacks) == 8 * ZANTO_PLUGIN_SLOTS, "54 slots of 8 bytes");
}
#else
_Static_assert(sizeof(zanto_callbacks) == 8 * ZANTO_PLUGIN_SLOTS, "54 slots of 8 bytes");
#endif

#endif
