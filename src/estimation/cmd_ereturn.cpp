// The `ereturn` (mode 2), `_estimates` (mode 3) and, before version 8,
// `estimates` (mode 1) commands: the results subcommands local, scalar,
// matrix, list, clear, display, post and repost, and the hold family (in
// est_holds.cpp).
#include <string>

#include "est_private.h"
#include "zanto/platform/break.h"
#include "zanto/expr/expr.h"
#include "zanto/core/interp_state.h"
#include "zanto/data/scratch_arena.h"
#include "zanto/interp/macro_commands.h"
#include "zanto/lang/parse.h"
#include "zanto/core/rc.h"

constexpr prs_spec eret_scalar_syntax{.varlist = prs_notallowed, .exp = prs_required, .if_clause = prs_notallowed};

namespace {

// local, scalar and matrix store e() results: only an e-class program may.
int need_eclass() { return interp_state.rclass == 3 ? 0 : err_msg(152); }

int eret_scalar()
{
    const std::string name = tok_next(tok_delims_std);
    if (name.empty())
        return err_msg(RC_SYNTAX);
    if (int rc = lex_chkname(name.c_str(), true))
        return rc;
    if (int rc = prs_standard(eret_scalar_syntax))
        return rc;
    const double v = expr_evalnum(&prs_expcode(), prs_cmd.in_first);
    return res_e_setscalar(name.c_str(), v);
}

int eret_clear()
{
    if (!est_restblank())
        return err_msg(RC_SYNTAX);
    est_clear();
    return break_rc;
}

// The results subcommands; -1 when the word is none of them.
int results_subcommand(const char* w)
{
    if (prs_isabbrev(w, "local", 3)) {
        if (int rc = need_eclass())
            return rc;
        return mac_define(5);
    }
    if (prs_isabbrev(w, "scalar", 3)) {
        if (int rc = need_eclass())
            return rc;
        return eret_scalar();
    }
    if (prs_isabbrev(w, "matrix", 3)) {
        if (int rc = need_eclass())
            return rc;
        return mat_return(2);
    }
    if (prs_isabbrev(w, "list", 2))
        return res_list(RES_CLASS_E);
    if (prs_isabbrev(w, "clear", 5))
        return eret_clear();
    if (prs_isabbrev(w, "display", 2))
        return cmd_matrix_mlout(1);
    if (prs_isabbrev(w, "post", 4))
        return est_cmdpost(interp_state.version < 800 ? "estimates post" : "ereturn post");
    if (prs_isabbrev(w, "repost", 6))
        return est_cmdrepost(interp_state.version < 800 ? "estimates repost" : "ereturn repost");
    return -1;
}

}  // namespace

int cmd_estimates(int mode)
{
    const std::string word = tok_next(tok_delims_std);
    const char* w = word.c_str();
    if (mode != 3) {
        const int rc = results_subcommand(w);
        if (rc >= 0)
            return rc;
        if (mode == 2)
            return err_msg(RC_SYNTAX);
    }
    return est_holdcmd(w, mode == 3);
}
