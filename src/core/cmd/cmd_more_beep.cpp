// `more`, the --more-- prompt on demand, and `beep`.  (The dispatcher
// refuses both under `by`.)
#include "set_private.h"
#include "zanto/break.h"
#include "zanto/frontend_services.h"
#include "zanto/parse.h"
#include "zanto/print.h"
#include "zanto/rc.h"

int cmd_more(int)
{
    if (*tok_next(tok_delims_std))
        return err_msg(RC_SYNTAX);
    out_waitmore();
    return break_rc;
}

int cmd_beep(int)
{
    if (*tok_next(tok_delims_std))
        return err_msg(RC_SYNTAX);
    con_beep();
    return 0;
}
