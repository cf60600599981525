// The `return` and `sreturn` commands: pending r-class results of a running
// program and the s() results (the stores are in zanto/lang/results.h).
#include <string>

#include "commands.h"
#include "zanto/expr/expr.h"
#include "zanto/interp/interp.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/lex.h"
#include "zanto/data/scratch_arena.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/matrix/matrix.h"

// Dispatches the subcommands of `return` and `sreturn` by their first word, which may be
// abbreviated. Subcommands that change results first pass need_class, which compares the class of
// the running program with the one required; listing and clearing are open to any caller. The work
// itself is then handed to the macro, matrix or result store, and its code is returned unchanged.
constexpr prs_spec return_scalar_syntax{.varlist = prs_notallowed, .exp = prs_required};

namespace {

// The words after a subcommand that takes none: "<word> not allowed", 101.
int no_more_words(int code)
{
    const char* t = tok_next(tok_delims_std);
    if (!*t)
        return 0;
    // Code 101 produces a message that names the surplus word; another code gives its standard
    // message.
    if (code == 101)
        return err_notallowed(t);
    return err_msg(code);
}

int need_class(int cls)
{
    // Class 1 stands for r-class and 2 for s-class; on a mismatch the message is printed in the
    // error class and a nonzero code stops the caller.
    if (interp_state.rclass == cls)
        return 0;
    out_classguard guard(OUT_ERROR);
    if (cls == 1) {
        out_text("non r-class program may not set r()\n");
        return 151;
    }
    out_text("non s-class program may not set s()\n");
    return 153;
}

int return_scalar()
{
    // The name is taken off the line before the standard parser runs, which then finds only the `=
    // exp` part that its syntax requires.
    const std::string name = tok_next(tok_delims_std);
    if (int rc = lex_chkname(name.c_str(), true))
        return rc;
    // The parser's settings are shared, so they are saved here and restored on the one exit below,
    // whether parsing succeeded or failed. An early return in between would leave the caller with
    // this command's syntax.
    prs_specsave saved;
    prs_spec_save(saved);
    prs_spec_reset_bytes();
    int rc = prs_standard(return_scalar_syntax);
    // Evaluated only after a successful parse, for the first observation of the parsed range.
    if (rc == 0)
        rc = res_ret_scalar(name.c_str(), expr_evalnum(&prs_expcode(), prs_cmd.in_first));
    prs_spec_restore(saved);
    return rc;
}

}  // namespace

int cmd_return(int)
{
    const std::string word = tok_next(tok_delims_std);
    const char* w = word.c_str();
    if (prs_isabbrev(w, "local", 3)) {
        if (int rc = need_class(1))
            return rc;
        return mac_define(4);
    }
    if (prs_isabbrev(w, "scalar", 3)) {
        if (int rc = need_class(1))
            return rc;
        return return_scalar();
    }
    if (prs_isabbrev(w, "matrix", 3)) {
        if (int rc = need_class(1))
            return rc;
        return mat_return(1);
    }
    if (prs_isabbrev(w, "dir", 3)) {
        if (int rc = no_more_words(101))
            return rc;
        return 9999;
    }
    // No class test: looking at results changes nothing, so it also works outside an r-class
    // program.
    if (prs_isabbrev(w, "list", 2))
        return res_list(RES_CLASS_R);
    if (prs_isabbrev(w, "drop", 4)) {
        if (int rc = need_class(1))
            return rc;
        return 9999;
    }
    if (prs_isabbrev(w, "clear", 5)) {
        if (int rc = no_more_words(101))
            return rc;
        // Empties the pending results, not the r() results a caller already sees.
        res_ret_clear();
        return 0;
    }
    if (prs_isabbrev(w, "add", 3)) {
        if (int rc = need_class(1))
            return rc;
        // Checked before the store is touched, so a line with surplus words adds nothing.
        if (int rc = no_more_words(198))
            return rc;
        return res_ret_add();
    }
    return err_msg(198);
}

// Follows the pattern of cmd_return for s-class programs, but its clear acts directly on the s()
// results, as there is no pending set in between.
int cmd_sreturn(int)
{
    const std::string word = tok_next(tok_delims_std);
    const char* w = word.c_str();
    if (prs_isabbrev(w, "local", 3)) {
        if (int rc = need_class(2))
            return rc;
        return mac_define(6);
    }
    if (prs_isabbrev(w, "drop", 4)) {
        if (int rc = need_class(2))
            return rc;
        return 9999;
    }
    if (prs_isabbrev(w, "list", 2))
        return res_list(RES_CLASS_S);
    if (prs_isabbrev(w, "clear", 5)) {
        if (int rc = no_more_words(101))
            return rc;
        res_s_clear();
        return 0;
    }
    // Reached by an empty line as well as by an unknown word.
    return err_msg(198);
}
