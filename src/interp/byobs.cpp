// _byobs { subcommands } [if] [in]: runs a group of subcommands observation
// by observation, so that each sees the values stored before it for the same
// and for earlier observations (recursive computations).  The subcommands are
// `update` (store an expression's value) and `score` (a linear combination
// with the coefficients of a one-row matrix).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/expr/expr.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/interp/interp.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/lex.h"
#include "zanto/lang/macros.h"
#include "zanto/lang/parse.h"
#include "zanto/matrix/matrix.h"
#include "zanto/core/matrix_state.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"

constexpr prs_spec byobs_syntax{.varlist = prs_notallowed};

namespace {

constexpr int BYOBS_MAXCMDS = 128;

// One column of a `score`: its coefficient and what it multiplies (variable 0
// is the constant), read through its time-series operators when it has any.
struct byobs_term {
    double coef = 0;
    int var = 0;
    bool hasop = false;
    prs_tsop op{};
};

// One subcommand of the group, in the order written.
struct byobs_sub {
    bool score = false;
    int var = 0;
    double missval = DS_MISSING;
    std::unique_ptr<expr_code> exp;   // update: the value
    std::unique_ptr<expr_code> cond;  // null: always
    std::vector<byobs_term> terms;    // score: the equation's columns
    std::vector<double> missvec;      // score: replacements by column; empty when none
};

bool is_tok(const char* t, const char* w) { return std::strcmp(t, w) == 0; }

// The target of a subcommand: an existing variable, whose place in the sort
// list is remembered (the data are no longer known to be sorted by it).
int read_target(int* var, int* lowest)
{
    const std::string name = tok_next(tok_delims_std);
    if (name.empty())
        return err_msg(RC_SYNTAX);
    if (int rc = lex_chkname(name.c_str(), false))
        return rc;
    const int v = varname_lookup(name.c_str(), 1, !settings.varabbrev);
    if (v < 0)
        return RC_ALREADYDEFINED;
    *var = v;
    const int pos = ds_sortlist_find(v);
    if (pos >= 0 && (*lowest < 0 || pos < *lowest))
        *lowest = pos;
    if (!is_tok(tok_next(tok_delims_std), "="))
        return err_msg(RC_SYNTAX);
    return 0;
}

// [if exp] [, options]: the subcommand's own condition, then its option list
// in prs_cmd.opts, checked by the caller once it has taken what it knows.
int read_tail(byobs_sub& u)
{
    prs_options_fresh();
    const char* t = tok_next(tok_delims_std);
    if (is_tok(t, "if")) {
        u.cond = std::make_unique<expr_code>();
        if (int rc = expr_compile(u.cond.get(), EXPR_KIND_NUM, false, false))
            return rc;
        t = tok_next(tok_delims_std);
    }
    if (is_tok(t, ",")) {
        if (int rc = prs_options())
            return rc;
        t = tok_next(tok_delims_std);
    }
    if (t[0])
        return err_msg(RC_SYNTAX);
    return 0;
}

// missval(#): one number, missing allowed.
int read_missval(byobs_sub& u)
{
    double x = DS_MISSING;
    if (prs_opt_numbers("missval", 7, &x, 1, true) == 1)
        u.missval = x;
    return 0;
}

// update varname = exp [if exp] [, missval(#)]
int compile_update(byobs_sub& u, int* lowest)
{
    if (int rc = read_target(&u.var, lowest))
        return rc;
    u.exp = std::make_unique<expr_code>();
    if (int rc = expr_compile(u.exp.get(), EXPR_KIND_NUM, false, false))
        return rc;
    if (int rc = read_tail(u))
        return rc;
    read_missval(u);
    return prs_opt_check();
}

// score varname = matname [if exp] [, missval(#) equation(name) missvec(matname)]
// The coefficients of one equation of a one-row user matrix, the variables
// its column names stand for, and the replacement values for missing ones.
int compile_score(byobs_sub& u, int* lowest, bool* anyop)
{
    u.score = true;
    if (int rc = read_target(&u.var, lowest))
        return rc;
    const std::string bname = tok_next(tok_delims_std);
    if (bname.empty())
        return err_msg(RC_SYNTAX);
    if (int rc = lex_chkname(bname.c_str(), false))
        return rc;
    mat_nsguard ns;
    mat_desc bd;
    if (int rc = mat_openns(bname.c_str(), MAT_NS_USER, &bd))
        return rc;
    if (bd.rows != 1)
        return err_msg(RC_CONFORMABILITY);

    if (int rc = read_tail(u))
        return rc;
    read_missval(u);
    char eqtext[200];
    prs_opt_words("equation", 1, eqtext, sizeof eqtext, 1);
    if (!prs_cmd.opts.last_found)
        std::snprintf(eqtext, sizeof eqtext, "#1");
    char mvname[200];
    prs_opt_words("missvec", 7, mvname, sizeof mvname, 1);
    const bool hasmissvec = prs_cmd.opts.last_found != 0;
    if (int rc = prs_opt_check())
        return rc;

    // The matrix again: compiling the condition may have moved the stored
    // objects since it was first opened.
    mat_openns(bname.c_str(), MAT_NS_USER, &bd);
    const std::vector<mat_stripe> cols = mat_stripe_read(bname.c_str(), MAT_NS_USER, 1, bd.cols);
    int eqfirst = 0, eqlast = -1;
    if (int rc = mat_eqfind(&eqfirst, &eqlast, eqtext, bd.cols, cols.data()))
        return rc;
    const int ncols = eqlast - eqfirst + 1;
    std::vector<double> coefs;
    for (int j = eqfirst; j <= eqlast; ++j)
        coefs.push_back(mat_get(&bd, 0, j));

    if (hasmissvec) {
        mat_desc md;
        if (lex_chkname(mvname, false) != 0)
            return err_matnotfound(mvname);
        if (int rc = mat_openns(mvname, MAT_NS_USER, &md))
            return rc;
        if (md.rows != 1 || md.cols < ncols)
            return err_msg(RC_CONFORMABILITY);
        if (md.cols > ncols)
            out_textin(OUT_TEXT, "note:  missvec() vector has more column elements than those being scored\n");
        for (int j = 0; j < ncols; ++j)
            u.missvec.push_back(mat_get(&md, 0, j));
    }

    for (int j = eqfirst; j <= eqlast; ++j) {
        byobs_term t;
        t.coef = coefs[static_cast<std::size_t>(j - eqfirst)];
        const mat_stripe& c = cols[static_cast<std::size_t>(j)];
        const std::string name = c.nametext();
        if (name != "_cons") {
            t.var = varname_lookup(name.c_str(), 1, !settings.varabbrev);
            if (t.var < 0)
                return -t.var;
            const std::string optext = c.optext();
            if (!optext.empty()) {
                if (int rc = prs_tsop_parse(t.op, optext.c_str()))
                    return rc;
                t.hasop = !prs_tsop_iszero(t.op);
                *anyop = *anyop || t.hasop;
            }
        }
        u.terms.push_back(t);
    }
    return 0;
}

// The score at one observation: the constant's coefficient plus coefficient
// times value for each variable.  A missing value takes its missvec()
// element, else the missval value; when that is missing too, and when the
// sum is missing or not finite, the result is the missval value.
double score_at(const byobs_sub& u, int obs)
{
    double sum = 0;
    for (std::size_t k = 0; k < u.terms.size(); ++k) {
        const byobs_term& t = u.terms[k];
        if (ds_ismissing(t.coef))
            return u.missval;
        if (t.var == 0) {
            sum += t.coef;
            continue;
        }
        double x = t.hasop ? prs_ts_value(t.op, t.var, obs) : ds_getnum(t.var, obs);
        if (ds_ismissing(x)) {
            x = u.missvec.empty() ? u.missval : u.missvec[k];
            if (ds_ismissing(x))
                return u.missval;
        }
        sum += t.coef * x;
    }
    return std::isfinite(sum) && !ds_ismissing(sum) ? sum : u.missval;
}

// Reads the lines of a skipped group up to its closing brace.
int skip_group(const std::string& first)
{
    if (first.find('{') == std::string::npos)
        return err_msg(RC_SYNTAX);
    if (first.find('}') != std::string::npos)
        return 0;
    while (prog_nextline(true) == 0)
        if (std::strchr(interp_state.line, '}'))
            return 0;
    return 0;
}

}  // namespace

int cmd__byobs(int)
{
    interp_state_t& st = interp_state;
    const char* r = tok_rest();
    std::string rest = r ? r : "";
    if (st.flow_skipping)
        return skip_group(rest);

    if (!is_tok(tok_next(tok_delims_std), "{")) {
        for (const char* l : {"_byobs synax is:", "byobs {", "    byobs_subcommand ...", "    ... ", "}"})
            out_errline(std::string(l) + "\n");
        return RC_SYNTAX;
    }
    const char* after = tok_rest();
    std::string text = after ? after : "";
    expr_resetpools();

    std::vector<byobs_sub> subs;
    std::string quals;
    int lowest = -1, rc = 0, count = 0;
    bool closed = false, anyop = false;
    std::string line = text;
    for (;;) {
        std::string sub = line;
        const std::size_t brace = line.find('}');
        if (brace != std::string::npos) {
            sub = line.substr(0, brace);
            quals = line.substr(brace + 1);
            closed = true;
        }
        tok_begin(sub.c_str());
        const std::string w = tok_next(tok_delims_std);
        if (!w.empty() && w[0] != '*') {
            if (++count > BYOBS_MAXCMDS) {
                rc = out_errline("too many commands in a byobs {...} group\n", RC_SYNTAX);
            } else if (prs_isabbrev(w.c_str(), "update", 1)) {
                subs.emplace_back();
                rc = compile_update(subs.back(), &lowest);
            } else if (prs_isabbrev(w.c_str(), "score", 1)) {
                subs.emplace_back();
                rc = compile_score(subs.back(), &lowest, &anyop);
            } else {
                rc = out_errline("command not allowed in a byobs { ... } group\n", RC_SYNTAX);
            }
        }
        if (rc || closed)
            break;
        if (prog_nextline(true) != 0) {
            rc = out_errline("unexpected end of file\n", 612);
            break;
        }
        if (int e = mac_expand_line(st.line, st.line_cap)) {
            rc = e;
            break;
        }
        line = st.line;
    }
    if (rc) {
        // Consume the rest of the group after an error in its middle.
        if (!closed && rc != 612)
            while (prog_nextline(true) == 0)
                if (std::strchr(st.line, '}'))
                    break;
        return rc;
    }

    // The qualifiers after the closing brace: if and in only.
    tok_begin(quals.c_str());
    if ((rc = prs_standard(byobs_syntax)) != 0)
        return rc;

    if (anyop)
        if ((rc = prs_tsset_load()) != 0)
            return rc;
    if (lowest >= 0)
        ds_sortlist_cut(lowest);
    for (int i = prs_cmd.in_first; i <= prs_cmd.in_last; ++i) {
        if (int rc = brk_poll())
            return rc;
        if (prs_cmd.if_given && expr_evalnum(&prs_ifcode(), i) == 0)
            continue;
        for (const byobs_sub& u : subs) {
            if (u.cond && expr_evalnum(u.cond.get(), i) == 0)
                continue;
            double x = u.score ? score_at(u, i) : expr_evalnum(u.exp.get(), i);
            if (ds_ismissing(x))
                x = u.missval;
            ds_putnum(u.var, i, x);
            var_changed(u.var);
        }
    }
    return 0;
}
