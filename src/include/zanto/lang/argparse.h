// Argument parsing for programs written in the command language: number
// lists, sample markers and if/in tests, and the syntax engine.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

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
// True when no `if` was given or the compiled `if` holds for observation obs.
// Inside a prs_ifahead scope, read from the marks it evaluated ahead.
bool prs_ifobs(int obs);
// The number of observations first..last (in the command's range) that pass
// the `if` condition: counted by blocks, on worker threads where the
// condition allows, else one observation at a time.  0 or the Break code.
int prs_ifcount(int first, int last, long* count);

// Changes at every compilation of the `if` record (the standard parser's).
extern unsigned prs_if_serial;

// While one lives, the `if` test of the observations of the command's range
// (prs_cmd.in_first..in_last) is evaluated ahead, a stretch at a time, by the
// block evaluator and on worker threads where the condition allows (as
// generate's condition is); prs_ifobs then reads the marks.  A condition
// that cannot run by blocks, or that reads one of the variables `written`
// at another observation, runs one observation at a time as before.  For a
// command that, while the scope lives, writes no other data the condition
// reads; the marks are evaluated anew when the condition is compiled again,
// the range or the by-group bounds change.  Scopes nest.
class prs_ifahead {
public:
    explicit prs_ifahead(std::initializer_list<int> written = {});
    ~prs_ifahead();
    prs_ifahead(const prs_ifahead&) = delete;
    prs_ifahead& operator=(const prs_ifahead&) = delete;
    // The marks (1 passes, 0 not) of observations first..last of the range,
    // at [obs - first], evaluated now where not yet; null without `if` or
    // when the condition runs one observation at a time.
    const unsigned char* marks(int first, int last);
    // The innermost live scope, or null.
    static prs_ifahead* current() { return current_; }
    // The test of observation obs when this scope answers it: 1 passes, 0
    // not, -1 when prs_ifobs must evaluate it itself.
    int test(int obs);
    // Off, every scope leaves each test to the one-observation loop (tests
    // compare the two).
    static bool enabled;

private:
    bool current_key() const;
    void start();
    void fill_to(int obs);
    static prs_ifahead* current_;
    prs_ifahead* outer_;
    std::vector<int> written_;
    bool started_ = false, ahead_ = false, threads_ = false;
    unsigned serial_ = 0;
    std::int64_t bounds_[4] = {};
    int first_ = 1, last_ = 0, filled_ = 0;  // marks of first_..first_ + filled_ - 1 are set
    std::vector<unsigned char> marks_;
};
// The same test for any compiled expression (true when there is none).
bool prs_condobs(expr_code* code, int obs);
// The by-index variable (local `_byindex') and the current by-group number.
int prs_byindex(int* var, int* group);

// ---- syntax and parse -----------------------------------------------------------
// Sets a local of the running level (name without "_"); 0 or 950.
int prs_syn_setlocal(const char* text, const char* name);
// Splits the text at the tokenizer position into the locals 1, 2, ...
int prs_tokenize_text(const char* parsechars);
// Drops the locals 1, 2, ... of the current level.
void prs_drop_positional();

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
