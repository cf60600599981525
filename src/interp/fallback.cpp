// What the dispatcher does with a word that is not a built-in command.
#include <string>

#include "commands.h"
#include "interp_private.h"
#include "zanto/interp_state.h"
#include "zanto/lex.h"
#include "zanto/parse.h"
#include "zanto/print.h"
#include "zanto/rc.h"

namespace {

int unrecognized(const char* word)
{
    std::string msg = "unrecognized command:  ";
    msg += word;
    if (lex_chkname(word, false) != 0)
        msg += " invalid command name";
    msg += "\n";
    out_err(msg);
    return RC_UNRECOGNIZED;
}

}  // namespace

// Without programs or an ado path to search, a word that is not built in is
// unrecognised.
int prog_dispatch_fallback(const char* word)
{
    return unrecognized(word);
}

// A "{" line opens a block of the control statements; "!" runs the shell.
// Neither is available in this system yet.
int cmd_block(int)
{
    return unrecognized("{");
}

int cmd_shell_line(int)
{
    return unrecognized(interp_state.cmdword);
}
