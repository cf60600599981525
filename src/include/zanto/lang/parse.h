// The standard parser of the common command syntax
//   command [varlist] [=exp] [if exp] [in range] [weight] [using file] [, options]
// shared by every built-in command: the option list, the varlist parser, the
// time-series elements of a parsed varlist and the listing of a parsed
// varlist.  What it reads and leaves behind is the parsed-command record
// `prs_cmd` of the dataset store (zanto/data/command_record.h).
#pragma once
#include <cstddef>

#include "zanto/data/command_record.h"

// ---------------------------------------------------------------------------
// The standard parser
// ---------------------------------------------------------------------------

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
int prs_namelist_all(int ns, bool empty_ok, bool keep_pos, const char* desc);
int prs_vl_save();
void prs_vl_restore();
void prs_vl_drop();

// ---------------------------------------------------------------------------
// Time-series elements of the parsed varlist
// ---------------------------------------------------------------------------

// Appends one element to the parsed varlist: 0, or 103 after its message.
int prs_vl_append(int var, const prs_tsop* op);
// The operator element reader called by the varlist parser for a token that
// carries time-series operators (the tokenizer stands after the token).
int prs_ts_element(const char* tokstart);
int prs_tsop_intern(prs_tspair& pair, const prs_tsop& rec);
int prs_vl_set_tsop(const prs_tsop& rec, int i);
int prs_vl_basevar(int i);
const prs_tsop* prs_vl_tsop(int i);
const char* prs_vl_name(int i);
double prs_vl_value(int i, int obs);
int prs_vl_materialize();
int prs_vl_materialize1(int i);

// ---- listing the parsed varlist (clist, input, the text-output commands) ------
struct lbl_table;
// The heading line of the parsed varlist (clist, input); the Break code or 0.
int var_printheader(bool obscol);
// One observation of the parsed varlist as a line / as a block of slots;
// tables: one value-label table (or null) per varlist element.
int clist_line(int obs, const lbl_table* const* tables, bool obscol);
int clist_block(int obs, const lbl_table* const* tables, bool heading);
