// The standard parser of built-in commands:
//   [by varlist:] command [varlist] [=exp] [if exp] [in range] [weight]
//                 [using filename] [, options]
// A handler sets the switches of prs_cmd for the clauses it allows or
// requires and calls prs_standard; the parser fills the result fields,
// compiles `if` and =exp/weight expressions into the two standing records and
// records the option list.  The first error prints its message and its code is
// returned.
#include <cstring>
#include <string>

#include "zanto/lang/argparse.h"
#include "zanto/platform/break.h"
#include "zanto/data/chars.h"
#include "zanto/data/datamgmt.h"
#include "zanto/lang/argparse.h"
#include "zanto/data/dataset.h"
#include "zanto/expr/expr.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/lex.h"
#include "zanto/lang/macros.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"


// Changes with each `if` compile, a failed one included, because compile_if bumps it before
// compiling. Being unsigned it wraps to 0 instead of overflowing, so compare it for equality, not
// for order.
unsigned prs_if_serial = 0;

namespace {

// Storage of the two standing compiled-expression records.
expr_code standing_if_rec;
expr_code standing_exp_rec;

bool is_tok(const char* t, const char* s) { return std::strcmp(t, s) == 0; }

// prs_standard does this on each call, which undoes a redirection to another record; prs_ifcode
// and prs_expcode do it only when their pointer is null. Either way both pointers are set.
void standing_attach()
{
    expr_state.standing_if = &standing_if_rec;
    expr_state.standing_exp = &standing_exp_rec;
}

// Observation bounds the expression run time reads: the group range.
void set_expr_bounds()
{
    expr_bounds.sumfirst = prs_cmd.grp_first;
    expr_bounds.sumlast = prs_cmd.grp_last;
    expr_bounds.subfirst = prs_cmd.grp_first;
    expr_bounds.sublast = prs_cmd.grp_last;
}

// Compiles the expression at the tokenizer position into rec, with the
// expression variable limit in force.
int compile_into(expr_code& rec, int kind, bool stop_at_bracket, bool extent_only)
{
    return expr_compile(&rec, kind, stop_at_bracket, extent_only);
}

int compile_if()
{
    // prs_in_unbounded sets the variable limit to the whole dataset for this one compile. The
    // saved limit goes back whatever rc is, so a failed condition does not leave the other limit
    // in force.
    int saved_limit = prs_cmd.exp_varlimit;
    if (prs_cmd.spec_in == prs_in_unbounded)
        prs_cmd.exp_varlimit = ds_nvar();
    ++prs_if_serial;  // marks evaluated ahead for the old condition no longer hold
    int rc = compile_into(prs_ifcode(), EXPR_KIND_NUM, false, prs_cmd.spec_if == prs_if_syntaxonly);
    prs_cmd.exp_varlimit = saved_limit;
    return rc;
}

// "invalid 'token' " for a token left over.
int invalid_leftover(const char* t)
{
    std::string msg = "invalid '";
    msg += t;
    msg += "' ";
    err_print(msg.c_str());
    return 198;
}

}  // namespace

expr_code& prs_ifcode()
{
    if (!expr_state.standing_if)
        standing_attach();
    return *expr_state.standing_if;
}

expr_code& prs_expcode()
{
    if (!expr_state.standing_exp)
        standing_attach();
    return *expr_state.standing_exp;
}

// ---------------------------------------------------------------------------
// Switch reset, save and restore
// ---------------------------------------------------------------------------

void prs_spec_reset_bytes() { prs_spec_set(prs_spec{}); }

// prs_spec_set leaves exp_varlimit and coef_ns alone, so they get their starting values here; a
// handler that wants others sets them after this call. by_state is kept, and with it the by-group
// pass in progress.
void prs_spec_reset()
{
    prs_spec_reset_bytes();
    prs_cmd.exp_varlimit = ds_nvar();
    prs_cmd.coef_ns = 5;
    out_class = OUT_RESULT;  // kept on purpose: a command's prints start in the result class
}

void prs_spec_reset_noby()
{
    prs_spec_reset();
    prs_cmd.by_state = 0;
}

// Lets a nested parse set its own switches. Result fields such as vl_count, in_first, using_name
// and the options are not kept, so a caller must copy what it still needs of them. A switch added
// to prs_cmdline has to be added here and in prs_spec_restore.
void prs_spec_save(prs_specsave& s)
{
    const prs_cmdline& c = prs_cmd;
    s.exp_varlimit = c.exp_varlimit;
    s.exp_kind = c.exp_kind;
    s.spec_varlist = c.spec_varlist;
    s.spec_in = c.spec_in;
    s.spec_if = c.spec_if;
    s.spec_tsops = c.spec_tsops;
    s.spec_weights = c.spec_weights;
    s.spec_using = c.spec_using;
    s.spec_exp = c.spec_exp;
    s.spec_by = c.spec_by;
    s.spec_options = c.spec_options;
    s.spec_vl_or_in = c.spec_vl_or_in;
    s.spec_trailing = c.spec_trailing;
    s.spec_skip = c.spec_skip;
    s.spec_existing = c.spec_existing;
    s.spec_wgtmask = c.spec_wgtmask;
    s.coef_ns = c.coef_ns;
    s.out_class = out_class;
    s.by_state = c.by_state;
}

void prs_spec_restore(const prs_specsave& s)
{
    prs_cmdline& c = prs_cmd;
    c.exp_varlimit = s.exp_varlimit;
    c.exp_kind = s.exp_kind;
    c.spec_varlist = s.spec_varlist;
    c.spec_in = s.spec_in;
    c.spec_if = s.spec_if;
    c.spec_tsops = s.spec_tsops;
    c.spec_weights = s.spec_weights;
    c.spec_using = s.spec_using;
    c.spec_exp = s.spec_exp;
    c.spec_by = s.spec_by;
    c.spec_options = s.spec_options;
    c.spec_vl_or_in = s.spec_vl_or_in;
    c.spec_trailing = s.spec_trailing;
    c.spec_skip = s.spec_skip;
    c.spec_existing = s.spec_existing;
    c.spec_wgtmask = s.spec_wgtmask;
    c.coef_ns = s.coef_ns;
    out_class = s.out_class;  // kept on purpose: the class belongs to the parse state put back
    c.by_state = s.by_state;
}

// ---------------------------------------------------------------------------
// Small clause helpers
// ---------------------------------------------------------------------------

bool prs_is_stopword(const char* w)
{
    return w[0] == '\0' || is_tok(w, "with") || is_tok(w, "using") || is_tok(w, "if") || is_tok(w, "in") ||
           is_tok(w, "%") || is_tok(w, "=") || is_tok(w, ",");
}

bool prs_is_stopword_w(const char* w) { return w[0] == '[' || prs_is_stopword(w); }

// Lets a command take a bare expression: `x+1` is then scanned as `=x+1`. Nothing is added before
// the end of the text, a comma or an equals sign already there. The word is put back before "=" is
// pushed, so that "=" comes out first.
void prs_imply_equals()
{
    const char* t = tok_next(tok_delims_std);
    bool push = !(t[0] == '\0' || is_tok(t, ",") || is_tok(t, "="));
    tok_unget();
    if (push)
        tok_push("=");
}

// Looks ahead without using up text, since keep restores the tokenizer position on return. A comma
// outside parentheses and brackets toggles the option part: in `using a, clear` the option is
// found, while in `x, replace, clear` the second comma has ended the options again. A closing sign
// without its opening one ends the search.
bool prs_has_clearopt()
{
    tok_posguard keep;
    int paren = 0, bracket = 0;
    bool in_options = false;
    for (;;) {
        const char* t = tok_next(tok_delims_std);
        if (t[0] == '\0')
            return false;
        if (is_tok(t, "("))
            ++paren;
        else if (is_tok(t, ")")) {
            if (--paren < 0)
                return false;
        } else if (is_tok(t, "["))
            ++bracket;
        else if (is_tok(t, "]")) {
            if (--bracket < 0)
                return false;
        } else if (paren == 0 && bracket == 0 && is_tok(t, ","))
            in_options = !in_options;
        else if (in_options && is_tok(t, "clear"))
            return true;
    }
}

// Empties the dataset (ds_empty); the globals naming the dataset's file go
// with it.
void ds_clear(bool labels)
{
    ds_empty(labels);
    mac_drop("S_FN");
    mac_drop("S_FNDATE");
}

void prs_clear_first()
{
    if (ds_nvar() == 0 && ds_nobs() == 0)
        return;
    if (prs_has_clearopt())
        ds_clear(false);
}

// Turns one end of an in range into an observation number. With 100 observations `f` is 1, `l` is
// 100, `-1` is 100 and `-5` is 100 - 5 + 1 = 96, while `-101` becomes 0 and is refused. A number
// past the last observation is not caught here but in prs_in_range. On error *obs is left alone.
int prs_in_obsno(const char* t, int* obs)
{
    const int nobs = ds_nobs();
    const bool unbounded = prs_cmd.spec_in == prs_in_unbounded;
    int v = 0;
    if (is_tok(t, "f")) {
        v = 1;
    } else if (is_tok(t, "l")) {
        v = unbounded ? 2147483646 : nobs;
    } else if (lex_atoi(t, &v) == 0) {
        if (v < 0 && !unbounded)
            v = (v == -2147483647 - 1) ? 0 : nobs + v + 1;
    } else {
        v = 0;
    }
    if (v < 1) {
        std::string msg = "'";
        msg += t;
        msg += "' invalid obs no";
        err_print(msg.c_str());
        return 198;
    }
    *obs = v;
    return 0;
}

int prs_in_range()
{
    prs_cmdline& c = prs_cmd;
    if (c.spec_in == prs_notallowed)
        return err_notallowed("in range");
    // Under the by prefix, and (state 3) while the syntax engine reads the
    // arguments of a program that runs under by.
    if (c.by_state != 0) {
        err_print("'in' may not be combined with 'by'");
        return 190;
    }
    // The by test has to come first: under by_state 1 the scan has already set in_given to 1 for
    // the group's range, and a typed `in` would otherwise get the general syntax error 198 instead
    // of 190.
    if (c.in_given)
        return err_msg(198);
    int first = 0, last = 0;
    int rc = prs_in_obsno(tok_next(tok_delims_nominus), &first);
    if (rc)
        return rc;
    last = first;
    const char* t = tok_next(tok_delims_std);
    if (is_tok(t, "/")) {
        rc = prs_in_obsno(tok_next(tok_delims_nominus), &last);
        if (rc)
            return rc;
    } else {
        tok_unget();
    }
    // Tested before anything is stored, so a refused range leaves in_first and in_last as they
    // were. Only the unbounded mode lets the range run past the last observation.
    if (last < first || first < 1 || (c.spec_in != prs_in_unbounded && last > ds_nobs())) {
        err_print("Obs. nos. out of range");
        return 198;
    }
    c.in_first = first;
    c.in_last = last;
    c.in_given = 1;
    return 0;
}

int prs_using()
{
    prs_cmdline& c = prs_cmd;
    if (c.spec_using == prs_notallowed)
        return err_notallowed("using");
    if (tok_filespec(c.using_name) == 0)
        return 0;
    // The word that was no file name goes back, so a comma still reaches the option clause. Under
    // prs_using_noname, `using` alone or straight before a comma stands for the pattern "*.*".
    tok_unget();
    const char* t = tok_st.token;
    if (c.spec_using == prs_using_noname && (t[0] == '\0' || is_tok(t, ","))) {
        std::strcpy(c.using_name, "*.*");
        return 0;
    }
    c.using_name[0] = '\0';
    return err_msg(7197);
}

const char* prs_wgt_keyword(int type)
{
    switch (type) {
    case prs_aweight: return "aweight";
    case prs_fweight: return "fweight";
    case prs_pweight: return "pweight";
    case prs_iweight: return "iweight";
    default: return "";
    }
}

// Returns a mask bit for a named kind, 0 for the general word and -1 for an unknown one. One
// letter is enough for `weight`, two for the four kinds, four for the synonyms: `w` gives 0, `fw`
// gives prs_fweight, and `freq` is first changed to `fw` and then found the same way.
int prs_wgt_type(const char* word)
{
    if (prs_isabbrev(word, "weight", 1))
        return 0;
    if (prs_isabbrev(word, "cellsize", 4))
        word = "aw";
    else if (prs_isabbrev(word, "frequency", 4))
        word = "fw";
    static const int order[] = {prs_fweight, prs_aweight, prs_pweight, prs_iweight};
    for (int type : order)
        if (prs_isabbrev(word, prs_wgt_keyword(type), 2))
            return type;
    return -1;
}

int prs_weight()
{
    prs_cmdline& c = prs_cmd;
    const char* t = tok_next(tok_delims_std);
    if (is_tok(t, "]"))
        return 0;
    if (c.spec_weights == prs_notallowed)
        return err_notallowed("weights");
    // A weight and =exp share the standing expression record and exp_given, so a command line can
    // hold only one of the two.
    if (c.exp_given) {
        err_print("too many weights");
        return 198;
    }
    int type = prs_wgt_type(t);
    if (type < 0) {
        std::string msg = t;
        msg += " unknown weight type";
        err_print(msg.c_str());
        return 198;
    }
    // The general word names no kind, so there is no bit to test against the mask; type 0 is
    // passed on and the handler has to settle what it means.
    if (type != 0) {
        if (!(c.spec_wgtmask & type))
            return err_notallowed(prs_wgt_keyword(type));
    }
    c.wgt_type = static_cast<unsigned char>(type);
    c.wgt_typeeff = static_cast<unsigned char>(type);
    int rc = tok_expect('=');
    if (rc)
        return rc;
    c.exp_given = 1;
    rc = compile_into(prs_expcode(), EXPR_KIND_NUM, true, false);
    if (rc)
        return rc;
    if (!is_tok(tok_next(tok_delims_std), "]"))
        return err_msg(198);
    return 0;
}

// ---------------------------------------------------------------------------
// The parse
// ---------------------------------------------------------------------------

int prs_standard()
{
    prs_cmdline& c = prs_cmd;
    standing_attach();
    expr_resetsums();
    // In state 2, a later group of a by run, the text is not read again: switches, options and
    // compiled expressions stand as the first group's parse left them, and only the varlist is put
    // back from the object saved in state 1. The last group then frees that object.
    if (c.by_state == 2) {
        prs_vl_restore();
        if (interp_state.last_group)
            prs_vl_drop();
        return 0;
    }
    int rc = prs_standard_scan();
    if (rc == 0 && c.by_state == 1)
        rc = prs_vl_save();
    return rc;
}

void prs_spec_set(const prs_spec& spec)
{
    prs_cmdline& c = prs_cmd;
    c.spec_by = spec.by;
    c.spec_varlist = spec.varlist;
    c.spec_existing = spec.existing ? 1 : 0;
    c.spec_skip = spec.skip ? 1 : 0;
    c.spec_tsops = spec.tsops;
    c.spec_exp = spec.exp;
    c.exp_kind = spec.exp_kind;
    c.spec_if = spec.if_clause;
    c.spec_in = spec.in_range;
    c.spec_weights = spec.weights;
    c.spec_wgtmask = spec.wgtmask;
    c.spec_using = spec.using_file;
    c.spec_options = spec.options;
    c.spec_vl_or_in = spec.vl_or_in ? 1 : 0;
    c.spec_trailing = spec.trailing ? 1 : 0;
}

int prs_standard(const prs_spec& spec)
{
    prs_spec_set(spec);
    return prs_standard();
}

// Reads the varlist first and then the clauses, which may come in any order. Each clause handler
// leaves the tokenizer behind its own text, and a non-zero code ends the parse at once. Whether a
// required clause is there can be judged only after the loop.
int prs_standard_scan()
{
    prs_cmdline& c = prs_cmd;
    const unsigned char saved_class = out_class;
    const int saved_limit = c.exp_varlimit;
    // Kept on purpose: an error return leaves the error class for the caller's message.
    out_class = OUT_ERROR;
    c.exp_given = 0;
    c.wgt_oldstyle = 0;
    c.wgt_type = 0;
    c.wgt_typeeff = 0;
    if (c.spec_if == 2)
        c.spec_if = 0;

    if (c.by_state == 1 || c.by_state == 2) {
        if (c.spec_by == prs_notallowed)
            return err_msg(190);
        // The group's range counts as a given in range: in_first and in_last stay as they are, and
        // a command that requires `in` is satisfied by it.
        c.in_given = 1;
    } else {
        c.in_first = c.grp_first = 1;
        c.in_last = c.grp_last = ds_nobs();
        c.in_given = 0;
    }
    set_expr_bounds();

    c.if_given = 0;
    c.vl_given = 0;
    c.using_name[0] = '\0';
    c.opts.count = 0;
    c.opts.last_found = 0;
    if (c.spec_in == prs_in_unbounded)
        c.in_last = c.grp_last = 2147483646;

    int rc = prs_varlist();
    if (rc)
        return rc;

    const char* t = tok_next(tok_delims_std);
    while (t[0] != '\0') {
        if (t[0] == '=') {
            if (c.spec_exp == prs_notallowed && c.spec_weights == prs_notallowed)
                return err_notallowed("=exp");
            if (c.exp_given)
                return err_msg(198);
            int kind = c.exp_kind;
            // Where weights are allowed, =exp is read as a weight without a kind, even if the
            // command allows =exp as well. The kind of expression asked for is then replaced by
            // numeric.
            if (c.spec_weights != prs_notallowed) {
                c.wgt_type = 0;
                c.wgt_typeeff = 0;
                c.wgt_oldstyle = 1;
                kind = EXPR_KIND_NUM;
            }
            c.exp_given = 1;
            rc = compile_into(prs_expcode(), kind, false, false);
        } else if (is_tok(t, "if")) {
            if (c.spec_if == prs_notallowed)
                return err_notallowed("if");
            if (c.if_given) {
                // A handler that takes trailing text gets a second `if` as the start of that text;
                // for others it is a syntax error.
                if (c.spec_trailing)
                    break;
                return err_msg(198);
            }
            c.if_given = 1;
            rc = compile_if();
        } else if (is_tok(t, "in")) {
            rc = prs_in_range();
        } else if (is_tok(t, "using")) {
            rc = prs_using();
        } else if (t[0] == ',') {
            rc = prs_options();
        } else if (t[0] == '[') {
            rc = prs_weight();
        } else {
            tok_unget();
            t = tok_next(tok_delims_std);
            break;
        }
        if (rc)
            return rc;
        t = tok_next(tok_delims_std);
    }

    // These two modes matter only while the text is read. Afterwards they become ordinary values,
    // so that the checks below still demand `using` where a missing name was allowed. A second
    // parse in the same mode has to set the switch again.
    if (c.spec_in == prs_in_unbounded)
        c.spec_in = prs_optional;
    if (c.spec_using == prs_using_noname)
        c.spec_using = prs_required;

    if (c.spec_in == prs_required && !c.in_given)
        return err_required("in range");
    // An `if` satisfies this too, and so does the group range under by, since in_given is then 1.
    if (c.spec_vl_or_in == 1 && !c.in_given && !c.vl_given && !c.if_given)
        return err_required("varlist or in range");
    if (c.spec_using == prs_required && c.using_name[0] == '\0')
        return err_required("using");
    if (c.spec_exp == prs_required && !c.exp_given)
        return err_required("=exp");
    if (!c.spec_trailing && t[0] != '\0')
        return invalid_leftover(t);

    if (c.wgt_oldstyle) {
        if (interp_state.version >= 300)
            return err_msg(198);
        if (!interp_state.running_program) {
            out_textin(OUT_TEXT, "(please avoid =exp old-style weight syntax)");
            out_nl();
        }
    }

    out_class = saved_class;  // put back on success only (see above)
    c.exp_varlimit = saved_limit;
    return 0;
}

// A shorter scan for text that holds only `if`, `in` and options. A varlist, =exp, a weight or
// `using` ends it as a leftover word, and no required clause is checked. The range starts as the
// whole dataset whatever by_state is, though prs_in_range still refuses a typed `in` under by.
// vl_given is cleared while vl_count and the list itself are left alone.
int prs_ifin_opts()
{
    prs_cmdline& c = prs_cmd;
    const unsigned char saved_class = out_class;
    c.in_first = c.grp_first = 1;
    c.in_last = c.grp_last = ds_nobs();
    set_expr_bounds();
    c.if_given = 0;
    c.in_given = 0;
    c.exp_given = 0;
    c.vl_given = 0;
    c.using_name[0] = '\0';
    c.opts.count = 0;
    c.opts.last_found = 0;
    int rc = 0;
    const char* t = tok_next(tok_delims_std);
    while (t[0] != '\0') {
        if (is_tok(t, "if")) {
            if (c.spec_if == prs_notallowed)
                return err_notallowed("if");
            if (c.if_given)
                return err_msg(198);
            c.if_given = 1;
            rc = compile_if();
        } else if (is_tok(t, "in")) {
            rc = prs_in_range();
        } else if (is_tok(t, ",")) {
            rc = prs_options();
        } else {
            tok_unget();
            t = tok_next(tok_delims_std);
            break;
        }
        if (rc)
            return rc;
        t = tok_next(tok_delims_std);
    }
    if (t[0] != '\0' && !c.spec_trailing)
        return invalid_leftover(t);
    out_class = saved_class;  // put back on success only, as above
    return 0;
}

// ---------------------------------------------------------------------------
// The parsed varlist kept for later by-groups, as the object "symbol":
// len = element count; payload = group count, boundaries 0 .. groups-1,
// variable numbers, operator pairs.
// ---------------------------------------------------------------------------

int prs_vl_save()
{
    const prs_cmdline& c = prs_cmd;
    const int n = c.vl_count;
    const int ng = c.vl_ngroups;
    // One group and three variables take 4 * (1 + 1 + 3) + 8 * 3 = 44 bytes. The operator pairs
    // hold numbers into prs_cmd.tsops, and those records are not stored, so they and vl_nops must
    // stay untouched until the last group has run.
    std::size_t size = sizeof(std::int32_t) * (1 + static_cast<std::size_t>(ng) + static_cast<std::size_t>(n)) +
                       sizeof(prs_tspair) * static_cast<std::size_t>(n);
    std::string buf(size, '\0');
    char* p = buf.data();
    std::int32_t g = ng;
    std::memcpy(p, &g, 4);
    p += 4;
    for (int k = 0; k < ng; ++k) {
        std::int32_t b = c.vl_bounds[k];
        std::memcpy(p, &b, 4);
        p += 4;
    }
    if (n > 0) {
        std::memcpy(p, ds_vartab.vl_vr, 4 * static_cast<std::size_t>(n));
        p += 4 * static_cast<std::size_t>(n);
        std::memcpy(p, ds_vartab.vl_rcp, 8 * static_cast<std::size_t>(n));
    }
    if (!nobj_put("symbol", NOBJ_VARLIST, n, buf.data(), size))
        return err_msg(950);
    return 0;
}

// Leaves vl_count at 0 and returns without a message when the object is absent or does not fit, so
// an empty list is the only sign of failure.
void prs_vl_restore()
{
    prs_cmdline& c = prs_cmd;
    int n = 0;
    void* obj = nobj_find("symbol", NOBJ_VARLIST, &n);
    c.vl_count = 0;
    if (!obj || n < 0 || !ds_vartab.vl_vr || n >= ds_vartab.maxmaxvar)
        return;
    const char* p = static_cast<const char*>(obj);
    std::int32_t ng = 0;
    std::memcpy(&ng, p, 4);
    if (ng < 0 || ng > 4)
        return;  // at most four groups exist
    const std::size_t need =
        4 * (1 + static_cast<std::size_t>(ng) + static_cast<std::size_t>(n)) + 8 * static_cast<std::size_t>(n);
    if (static_cast<std::size_t>(nobj_used(obj)) < need)
        return;
    p += 4;
    c.vl_ngroups = ng;
    for (int k = 0; k < 5; ++k)
        c.vl_bounds[k] = 0;
    for (int k = 0; k < ng && k < 4; ++k) {
        std::int32_t b = 0;
        std::memcpy(&b, p, 4);
        c.vl_bounds[k] = b;
        p += 4;
    }
    c.vl_bounds[ng] = n;  // the last boundary is the element count
    c.vl_count = n;
    if (n > 0) {
        std::memcpy(ds_vartab.vl_vr, p, 4 * static_cast<std::size_t>(n));
        p += 4 * static_cast<std::size_t>(n);
        std::memcpy(ds_vartab.vl_rcp, p, 8 * static_cast<std::size_t>(n));
    }
    c.vl_given = 1;
}

void prs_vl_drop()
{
    if (void* obj = nobj_find("symbol", NOBJ_VARLIST, nullptr))
        nobj_free(obj);
}

int prs_standard_plain(unsigned char using_spec, unsigned char options_spec)
{
    prs_spec_reset();
    return prs_standard({.varlist = prs_notallowed,
                         .if_clause = prs_notallowed,
                         .in_range = prs_notallowed,
                         .using_file = using_spec,
                         .options = options_spec});
}
