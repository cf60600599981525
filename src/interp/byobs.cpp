// _byobs { subcommands } [if] [in]: runs a group of subcommands observation
// by observation, so that each sees the values stored before it for the same
// and for earlier observations (recursive computations).  The subcommands are
// `update` (store an expression's value) and `score` (a linear combination
// with the coefficients of a one-row matrix).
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
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"

constexpr prs_spec byobs_syntax{.varlist = prs_notallowed};

namespace {

constexpr int BYOBS_MAXCMDS = 128;

struct byobs_update {
    int var = 0;
    double missval = DS_MISSING;
    std::unique_ptr<expr_code> exp;
    std::unique_ptr<expr_code> cond;  // null: always
};

bool is_tok(const char* t, const char* w) { return std::strcmp(t, w) == 0; }

// update varname = exp [if exp] [, missval(#)]
int compile_update(byobs_update& u, int* lowest)
{
    const std::string name = tok_next(tok_delims_std);
    if (name.empty())
        return err_msg(RC_SYNTAX);
    if (int rc = lex_chkname(name.c_str(), false))
        return rc;
    const int v = varname_lookup(name.c_str(), 1, !settings.varabbrev);
    if (v < 0)
        return RC_ALREADYDEFINED;
    u.var = v;
    const int pos = ds_sortlist_find(v);
    if (pos >= 0 && (*lowest < 0 || pos < *lowest))
        *lowest = pos;
    if (!is_tok(tok_next(tok_delims_std), "="))
        return err_msg(RC_SYNTAX);
    u.exp = std::make_unique<expr_code>();
    if (int rc = expr_compile(u.exp.get(), EXPR_KIND_NUM, false, false))
        return rc;
    const char* t = tok_next(tok_delims_std);
    if (is_tok(t, "if")) {
        u.cond = std::make_unique<expr_code>();
        if (int rc = expr_compile(u.cond.get(), EXPR_KIND_NUM, false, false))
            return rc;
        t = tok_next(tok_delims_std);
    }
    if (is_tok(t, ",")) {
        t = tok_next(tok_delims_nominus);
        if (t[0]) {
            if (!prs_isabbrev(t, "missval", 7))
                return err_notallowed(t);
            if (!is_tok(tok_next(tok_delims_nominus), "("))
                return err_msg(RC_SYNTAX);
            const std::string num = tok_next(tok_delims_nominus);
            double x = 0;
            if (lex_atod(num.c_str(), &x, true) != 0)
                return err_msg(RC_SYNTAX);
            if (!is_tok(tok_next(tok_delims_nominus), ")"))
                return err_msg(RC_SYNTAX);
            u.missval = x;
            t = tok_next(tok_delims_std);
        }
    }
    if (t[0])
        return err_msg(RC_SYNTAX);
    return 0;
}

// score varname = matname ...: the matrix must exist among the user matrices.
int compile_score()
{
    const std::string name = tok_next(tok_delims_std);
    if (name.empty())
        return err_msg(RC_SYNTAX);
    const int v = varname_lookup(name.c_str(), 1, !settings.varabbrev);
    if (v < 0)
        return RC_ALREADYDEFINED;
    if (!is_tok(tok_next(tok_delims_std), "="))
        return err_msg(RC_SYNTAX);
    const std::string mat = tok_next(tok_delims_std);
    if (mat.empty())
        return err_msg(RC_SYNTAX);
    return err_matnotfound(mat.c_str());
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

    std::vector<byobs_update> updates;
    std::string quals;
    int lowest = -1, rc = 0, count = 0;
    bool closed = false;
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
                updates.emplace_back();
                rc = compile_update(updates.back(), &lowest);
            } else if (prs_isabbrev(w.c_str(), "score", 1)) {
                rc = compile_score();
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

    if (lowest >= 0)
        ds_sortlist_cut(lowest);
    for (int i = prs_cmd.in_first; i <= prs_cmd.in_last; ++i) {
        if (int rc = brk_poll())
            return rc;
        if (prs_cmd.if_given && expr_evalnum(&prs_ifcode(), i) == 0)
            continue;
        for (byobs_update& u : updates) {
            if (u.cond && expr_evalnum(u.cond.get(), i) == 0)
                continue;
            double x = expr_evalnum(u.exp.get(), i);
            if (x >= DS_MISSING)
                x = u.missval;
            ds_putnum(u.var, i, x);
            var_changed(u.var);
        }
    }
    return 0;
}
