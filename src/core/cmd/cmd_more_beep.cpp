// `more`, the --more-- prompt on demand, and `beep`.  (The dispatcher
// refuses both under `by`.)
#include "set_private.h"
#include "zanto/platform/break.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"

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
