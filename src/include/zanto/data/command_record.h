// The parsed-command record and what the dataset store knows of it: the
// switches a handler sets before the standard parser runs and the results
// the parse leaves behind (`prs_cmd`), the elements of the parsed varlist,
// time-series operator records and their values, variable names and their
// display abbreviation.  The parser itself (options, varlists, the standard
// parser of the common command syntax) is the command language's:
// zanto/lang/parse.h.
//
// Process-wide state lives in two records: `tok_st` (the one tokenizer,
// zanto/core/tokenize.h) and `prs_cmd`.  Nested parses save and restore the
// tokenizer with `tok_getpos`/`tok_setpos` (or the RAII guards there).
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

// ---------------------------------------------------------------------------
// Variable names
// ---------------------------------------------------------------------------

int prs_varname_find(const char* name);  // variable number or -code
bool prs_wildmatch(const char* pat, std::size_t patlen, const char* name, std::size_t namelen);

// ---------------------------------------------------------------------------
// Time-series operators
// ---------------------------------------------------------------------------

// Set by callers that only test whether a text is an operator: no message.
inline bool& prs_tsop_quiet = prs_cmd.tsop_quiet;
int prs_tsop_parse(prs_tsop& rec, const char* text);
const char* prs_tsop_text(const prs_tsop* rec, bool with_period);
const char* prs_tsvar_text(const prs_tsop* rec, int var);
int prs_tsvar_parse(prs_tsop& rec, int* var, const char* text);
int prs_tsvar_split(char* optext, std::size_t opsize, char* name, std::size_t namesize, const char* text);
int prs_tsset_load();
int prs_ts_findobs(int obs, int lag);
double prs_ts_value(const prs_tsop& rec, int var, int obs);

// ---------------------------------------------------------------------------
// Display abbreviation of variable names
// ---------------------------------------------------------------------------

const char* prs_varname_abbrev(const char* name, int width);
const char* prs_tsvar_abbrev(const char* name, int width);
bool prs_abbrev_unique(const char* name, int p, int namelen, int s);
bool prs_abbrev_middle(const char* name, int width, int namelen);
