// Command-line parsing shared by every built-in command: the tokenizer, the
// option list, the standard parser of the common command syntax
//   command [varlist] [=exp] [if exp] [in range] [weight] [using file] [, options]
// the varlist parser, time-series operators and the display abbreviation of
// variable names.
//
// Process-wide state lives in two records: `tok_st` (the one tokenizer) and
// `prs_cmd` (the switches a handler sets before `prs_standard`, and
// the results the parse leaves behind).  Nested parses save and restore the
// tokenizer with `tok_getpos`/`tok_setpos` (or the RAII guards below).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zanto/data/dataset.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/tokenize.h"

// ---------------------------------------------------------------------------
// Time-series operator record
// ---------------------------------------------------------------------------

struct prs_tsop {
    std::int32_t lag = 0;       // >0 lag (L), <0 lead (F)
    std::int32_t diff = 0;      // difference order (sum of D counts)
    std::int32_t nseas = 0;     // number of seasonal differences, 0..8
    std::int32_t seas[8] = {};  // seasonal lags, ascending, unused slots 0
    bool operator==(const prs_tsop&) const = default;
};
inline bool prs_tsop_iszero(const prs_tsop& r) { return r.lag == 0 && r.diff == 0 && r.nseas == 0; }

// Per-element operator pair of a parsed varlist.
struct prs_tspair {
    std::int32_t op = 0;       // 1 + index into the operator table; 0 when the element has no operators
    std::int32_t basevar = 0;  // base variable number
};
static_assert(sizeof(prs_tspair) == 8, "one pair is two 32-bit words");

inline constexpr int prs_maxtsops = 100;

// ---------------------------------------------------------------------------
// The option list
// ---------------------------------------------------------------------------

inline constexpr int prs_maxopts = 70;

struct prs_optlist {
    int count = 0;
    const char* start[prs_maxopts] = {};   // where each option's name token begins
    unsigned char mark[prs_maxopts] = {};  // bit 0 used, bit 1 name matched
    int last_found = 0;                    // 1 + index of the last option found, 0 none
};

// ---------------------------------------------------------------------------
// Switches and results of the standard parser
// ---------------------------------------------------------------------------

// Switch values.
inline constexpr unsigned char prs_optional = 0;
inline constexpr unsigned char prs_required = 1;
inline constexpr unsigned char prs_notallowed = 3;
inline constexpr unsigned char prs_allowed = 0;        // options, operators, the by prefix
inline constexpr unsigned char prs_in_unbounded = 2;   // `in`: optional, may pass the last observation
inline constexpr unsigned char prs_using_noname = 2;   // `using`: required, the name may be left out
inline constexpr unsigned char prs_if_syntaxonly = 4;  // `if`: its span recorded, no code generated

// Weight types (bit values of the allowed mask).
inline constexpr unsigned char prs_aweight = 1;
inline constexpr unsigned char prs_fweight = 2;
inline constexpr unsigned char prs_pweight = 4;
inline constexpr unsigned char prs_iweight = 8;

inline constexpr unsigned char prs_allweights = prs_aweight | prs_fweight | prs_pweight | prs_iweight;

// One command's syntax: which clauses of
//   [by varlist:] command [varlist] [=exp] [if exp] [in range] [weight] [using filename] [, options]
// it allows or requires.  A handler declares it once, as a constant written
// with designated initialisers, and hands it to prs_standard; the fields it
// leaves out keep the defaults the dispatcher resets the switches to.
struct prs_spec {
    unsigned char by = prs_notallowed;  // prs_allowed: may run under the by prefix
    unsigned char varlist = prs_optional;
    bool existing = true;                    // false: the varlist names new variables
    bool skip = false;                       // `_skip` placeholders in a new-variable list
    unsigned char tsops = prs_notallowed;    // prs_allowed: time-series operators in the varlist
    unsigned char exp = prs_notallowed;      // =exp
    unsigned char exp_kind = 0;              // result kind of =exp (numeric)
    unsigned char if_clause = prs_optional;  // or prs_if_syntaxonly
    unsigned char in_range = prs_optional;   // or prs_in_unbounded
    unsigned char weights = prs_notallowed;
    unsigned char wgtmask = prs_aweight | prs_fweight;
    unsigned char using_file = prs_notallowed;  // or prs_using_noname
    unsigned char options = prs_notallowed;     // prs_allowed
    bool vl_or_in = false;                      // one of varlist, `in`, `if` must be given
    bool trailing = false;                      // unrecognised text is left to the handler
};

struct prs_cmdline {
    // --- switches (set by handlers; reset before each command) ---
    int exp_varlimit = 0;             // highest variable an expression may refer to (default nvar)
    unsigned char exp_kind = 0;       // result kind requested for =exp
    unsigned char spec_varlist = 0;   // 0 optional, 1 required, 3 not allowed
    unsigned char spec_existing = 1;  // 1 existing variables, 0 new variable names
    unsigned char spec_skip = 0;      // `_skip` allowed in a new-variable list
    unsigned char spec_tsops = 3;     // 3 operators refused, else allowed
    unsigned char spec_if = 0;        // 0 optional, 3 not allowed, 4 syntax only (2 = 0)
    unsigned char spec_in = 0;        // 0 optional, 1 required, 3 not allowed, 2 unbounded
    unsigned char spec_exp = 3;       // 0 optional, 1 required, 3 not allowed
    unsigned char spec_weights = 3;   // 0 optional, 3 not allowed
    unsigned char spec_wgtmask = 3;   // allowed weight types
    unsigned char spec_using = 3;     // 0 optional, 1 required, 3 not allowed, 2 required, name may be omitted
    unsigned char spec_options = 3;   // 0 allowed, 3 not allowed
    unsigned char spec_by = 3;        // 3 not allowed under by
    unsigned char spec_vl_or_in = 0;  // 1: one of varlist, in, if required
    unsigned char spec_trailing = 0;  // nonzero: unrecognised text is left to the handler
    int coef_ns = 5;                  // namespace of coefficient references

    // --- the by prefix (set by the by-prefix loop) ---
    int by_state = 0;  // 0 outside by, 1 first group, 2 later groups, 3 a by-program's own arguments (no `in`)
    bool& by_lastgroup = interp_state.last_group;  // the current group is the last one

    // --- results: varlist ---
    // The element arrays are the per-variable tables of the dataset store,
    // sized by maxvar: ds_vartab.vl_vr (variable numbers, -1 for a `_skip`
    // placeholder) and ds_vartab.vl_rcp (one prs_tspair per element).  Read
    // them through prs_vl_var / prs_vl_pair.
    int vl_count = 0;
    unsigned char vl_given = 0;
    int vl_ngroups = 0;
    int vl_bounds[5] = {};
    int vl_nops = 0;  // operator-table count

    // --- results: operator table and time settings ---
    prs_tsop tsops[prs_maxtsops] = {};
    int ts_tvar = 0;  // time variable (0 none)
    int ts_pvar = 0;  // panel variable (0 none)

    // --- results: clauses ---
    unsigned char if_given = 0;
    unsigned char exp_given = 0;  // the =exp/weight record holds an expression
    unsigned char wgt_oldstyle = 0;
    unsigned char wgt_type = 0;     // weight type given: 0 none/untyped, else 1,2,4,8
    unsigned char wgt_typeeff = 0;  // weight type in effect
    unsigned char in_given = 0;
    int in_first = 1, in_last = 0;    // observation range the command works on
    int grp_first = 1, grp_last = 0;  // current by-group bounds
    char using_name[500] = {};
    int level = 95;  // set by prs_opt_level
    prs_optlist opts;
    bool tsop_quiet = false;  // operator texts are checked without messages
};

extern prs_cmdline prs_cmd;

// Element i (0-based) of the parsed varlist.
inline int prs_vl_var(int i) { return ds_vartab.vl_vr[i]; }
inline prs_tspair prs_vl_pair(int i)
{
    prs_tspair p;
    std::memcpy(&p, &ds_vartab.vl_rcp[i], sizeof p);
    return p;
}
inline void prs_vl_setpair(int i, const prs_tspair& p) { std::memcpy(&ds_vartab.vl_rcp[i], &p, sizeof p); }

// The two standing compiled-expression records (the `if` record and the
// =exp/weight record).  Storage is owned by the standard parser.
struct expr_code;
expr_code& prs_ifcode();
expr_code& prs_expcode();

// Saved switches for nested parses.
struct prs_specsave {
    int exp_varlimit = 0;
    unsigned char exp_kind = 0, spec_varlist = 0, spec_in = 0, spec_if = 0, spec_tsops = 0, spec_weights = 0,
                  spec_using = 0, spec_exp = 0, spec_by = 0, spec_options = 0, spec_vl_or_in = 0, spec_trailing = 0,
                  spec_skip = 0, spec_existing = 0, spec_wgtmask = 0;
    int coef_ns = 0;
    unsigned char out_class = 0;
    int by_state = 0;
};

[[nodiscard]] int prs_standard();
// Copies the declaration into the switches of prs_cmd and runs prs_standard.
[[nodiscard]] int prs_standard(const prs_spec& spec);
// Copies the declaration into the switches of prs_cmd (for parses that run
// through prs_ifin_opts or later, after more set-up).
void prs_spec_set(const prs_spec& spec);
// The standard parser with no varlist, =exp, if, in or weights allowed, and
// `using` and options as given (prs_notallowed, prs_optional, prs_required).
int prs_standard_plain(unsigned char using_spec, unsigned char options_spec);
int prs_standard_scan();
int prs_ifin_opts();
void prs_spec_reset();
void prs_spec_reset_noby();
void prs_spec_reset_bytes();
void prs_spec_save(prs_specsave& s);
void prs_spec_restore(const prs_specsave& s);
void prs_imply_equals();
bool prs_has_clearopt();
// Loading commands with a `clear` option: drops the dataset in memory first
// (value labels kept) when the rest of the line gives the option.
void prs_clear_first();
bool prs_is_stopword(const char* w);
bool prs_is_stopword_w(const char* w);
int prs_in_range();
int prs_in_obsno(const char* tok, int* obs);
int prs_using();
int prs_weight();
int prs_wgt_type(const char* word);     // type code, 0 untyped, -1 no match
const char* prs_wgt_keyword(int type);  // "aweight", "fweight", "pweight", "iweight"

// ---------------------------------------------------------------------------
// Options
// ---------------------------------------------------------------------------

bool prs_isabbrev(const char* word, const char* name, int min);
bool prs_isabbrev_nc(const char* word, const char* name, int min);
int prs_options();
// Options allowed and an empty option list, for a command that reads only an
// option list (prs_options) after text of its own.
void prs_options_fresh();
int prs_skip_parens();
int prs_opt_find(bool wantarg, int min, const char* name);
int prs_opt_find_nc(bool wantarg, int min, const char* name);
int prs_opt_onoff(const char* name, int min, int deflt);
int prs_opt_onoff_nc(const char* name, int min, int deflt);
int prs_opt_int(const char* name, int min, int deflt);
int prs_opt_level(int min);  // 0 or 198; result in prs_cmd.level
int prs_opt_numbers(const char* name, int min, double* out, int maxcount, bool case_sensitive);
int prs_opt_numlist(const char* name, int min, double* out, int maxcount, bool missing_ok);
int prs_opt_numlist_nc(const char* name, int min, double* out, int maxcount, bool missing_ok);
int prs_opt_varlist(const char* name, int min, int* out, int maxcount);
int prs_opt_using(int min, char* dst, bool saving);  // dst at least 500 bytes
char* prs_opt_words(const char* name, int min, char* buf, std::size_t size, int maxwords);
char* prs_opt_string(const char* name, int min, char* dst, std::size_t size);
void prs_opt_rawarg(char* dst, std::size_t size);
int prs_opt_check();
// The message of option i of the list (not allowed, or incorrectly specified
// when its name matched but its argument did not); 198.
int prs_opt_check_one(int i);
void prs_opt_unmark();
int prs_check_irange(const char* name, int value, int low, int high);
int prs_check_rrange(const char* name, double value, double low, double high);
int prs_wgt_default(int deftype, int min);

// ---------------------------------------------------------------------------
// Varlists
// ---------------------------------------------------------------------------

int prs_varlist();
void prs_varlist_clear();
int prs_opt_varlist_read(int* out, int* count, int capacity, char endch);
int prs_varname_find(const char* name);  // variable number or -code
int prs_namelist_all(int ns, bool empty_ok, bool keep_pos, const char* desc);
int prs_vl_save();
void prs_vl_restore();
void prs_vl_drop();
bool prs_wildmatch(const char* pat, std::size_t patlen, const char* name, std::size_t namelen);

// ---------------------------------------------------------------------------
// Time-series operators
// ---------------------------------------------------------------------------

// Set by callers that only test whether a text is an operator: no message.
inline bool& prs_tsop_quiet = prs_cmd.tsop_quiet;
// Appends one element to the parsed varlist: 0, or 103 after its message.
int prs_vl_append(int var, const prs_tsop* op);
// The operator element reader called by the varlist parser for a token that
// carries time-series operators (the tokenizer stands after the token).
int prs_ts_element(const char* tokstart);
int prs_tsop_parse(prs_tsop& rec, const char* text);
const char* prs_tsop_text(const prs_tsop* rec, bool with_period);
int prs_tsop_intern(prs_tspair& pair, const prs_tsop& rec);
int prs_vl_set_tsop(const prs_tsop& rec, int i);
int prs_vl_basevar(int i);
const prs_tsop* prs_vl_tsop(int i);
const char* prs_vl_name(int i);
const char* prs_tsvar_text(const prs_tsop* rec, int var);
int prs_tsvar_parse(prs_tsop& rec, int* var, const char* text);
int prs_tsvar_split(char* optext, std::size_t opsize, char* name, std::size_t namesize, const char* text);
int prs_tsset_load();
int prs_ts_findobs(int obs, int lag);
double prs_ts_value(const prs_tsop& rec, int var, int obs);
double prs_vl_value(int i, int obs);
int prs_vl_materialize();
int prs_vl_materialize1(int i);

// ---------------------------------------------------------------------------
// Display abbreviation of variable names
// ---------------------------------------------------------------------------

const char* prs_varname_abbrev(const char* name, int width);
const char* prs_tsvar_abbrev(const char* name, int width);
bool prs_abbrev_unique(const char* name, int p, int namelen, int s);
bool prs_abbrev_middle(const char* name, int width, int namelen);

// ---- listing the parsed varlist (clist, input, the text-output commands) ------
struct lbl_table;
// The heading line of the parsed varlist (clist, input); the Break code or 0.
int var_printheader(bool obscol);
// One observation of the parsed varlist as a line / as a block of slots;
// tables: one value-label table (or null) per varlist element.
int clist_line(int obs, const lbl_table* const* tables, bool obscol);
int clist_block(int obs, const lbl_table* const* tables, bool heading);
