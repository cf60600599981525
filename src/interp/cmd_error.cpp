// The error command: `error exp` raises the return code that exp evaluates to,
// with its standard message.
#include "commands.h"
#include "zanto/expr/expr.h"
#include "zanto/lang/parse.h"
#include "zanto/core/rc.h"

constexpr prs_spec error_syntax{
    .varlist = prs_notallowed, .exp = prs_required, .if_clause = prs_notallowed, .in_range = prs_notallowed};

int cmd_error(int)
{
    prs_imply_equals();
    if (prs_standard(error_syntax) != 0)
        return RC_SYNTAX197;
    return err_errorcmd(expr_evalnum(&prs_expcode(), 1));
}
