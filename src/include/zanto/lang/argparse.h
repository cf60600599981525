// Argument parsing for programs written in the command language: number
// lists, sample markers and if/in tests, and the syntax engine.
#pragma once
#include <cstddef>

struct expr_code;

// ---- Number lists -------------------------------------------------------------
// Flags of the number-list parsers.
enum : int {
    NUMLIST_ASCENDING = 1,       // each item above the last element, no downward range
    NUMLIST_DESCENDING = 2,      // the mirror image
    NUMLIST_LOWER = 8,           // values below the lower bound are out of range
    NUMLIST_UPPER = 16,          // values above the upper bound are out of range
    NUMLIST_SORT = 32,           // sort the result ascending
    NUMLIST_MISSINGOK = 64,      // (doubles) missing values allowed as single elements
    NUMLIST_LOWER_STRICT = 128,  // (doubles) values at or below the lower bound refused
    NUMLIST_UPPER_STRICT = 256,  // (doubles) values at or above the upper bound refused
    NUMLIST_INTEGER = 512,       // (doubles) every element must be an integer
};

// Read a number list from the tokenizer position up to the end of the text or
// a token holding one of endchars (given back).  out holds maxcount elements.
// The count, or minus a code 121..127 (no message: report it with err_msg).
[[nodiscard]] int prs_numlist_int(int* out, int mincount, int maxcount, int flags, int lower, int upper,
                                  const char* endchars);
[[nodiscard]] int prs_numlist_int_at(const char* text, int* out, int mincount, int maxcount, int flags, int lower,
                                     int upper, const char* endchars);
[[nodiscard]] int prs_numlist_real(double* out, int mincount, int maxcount, int flags, double lower, double upper,
                                   const char* endchars);
[[nodiscard]] int prs_numlist_real_at(const char* text, double* out, int mincount, int maxcount, int flags,
                                      double lower, double upper, const char* endchars);
// Parses text with the double parser and stores the elements ("%15.0g",
// period, joined by blanks) into the macro of that stored name, or into
// r(numlist) when macname is null or empty.  0 or a code (121..127 without a
// message; 909).
int prs_numlist_result(const char* text, const char* macname, int mincount, int maxcount, int flags, double lower,
                       double upper);
// The integer range list ("1-5 7") or, without "-", a number list of 1..2000.
// out holds 2000 elements.  0 or a return code after its message.
[[nodiscard]] int prs_intlist(const char* text, int* count, int* out);

// ---- Sample markers and if/in tests ---------------------------------------------
// Changes at every compilation of the `if` record (the standard parser's).
extern unsigned prs_if_serial;

// ---- syntax and parse -----------------------------------------------------------

// State of the syntax engine: set by `syntax` for the duration of the engine.
struct prs_syn_state_t {
    bool syntax_mode = false;  // the engine runs for `syntax` (reads the first element, builds typlist)
    // The first element when it is `anything`, `name` or `namelist` (syntax mode):
    // 0 none, 1 anything, 2 name, 3 namelist.
    int first_kind = 0;
    bool first_required = false;
    bool first_equalok = false;
    bool first_local = false;
    int first_min = 0, first_max = 0;
    char first_local_name[40] = {};  // local to fill
    char first_id[40] = {};          // name shown in messages
};
extern prs_syn_state_t prs_syn_state;

// Empties the dataset; with labels also every value label.
void ds_clear(bool labels);
