// What the dispatcher does with a word that is not a built-in command: a
// command on a class object, a defined program, or a program loaded from an
// ado-file along the ado path.
#include <string>

#include "commands.h"
#include "zanto/core/class_hooks.h"
#include "interp_private.h"
#include "zanto/interp/interp.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/lex.h"
#include "zanto/core/nobj.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"
#include "zanto/interp/programs.h"
#include "zanto/core/rc.h"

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

// A defined program runs as a program level; a plug-in runs its library's
// entry for calls by name.
int run_found(void* p, const char* word)
{
    if (nobj_typeof(p) == NOBJ_PROGRAM)
        return cmd_do(3);
    if (prog_hooks.plugin_run)
        return prog_hooks.plugin_run(p);
    return unrecognized(word);
}

}  // namespace

int prog_dispatch_fallback(const char* word)
{
    interp_state_t& st = interp_state;
    if (word[0] == '.')
        return cls_hooks.objcommand ? cls_hooks.objcommand() : unrecognized(word);
    if (void* p = prog_find(word, st.prog_owner, 3))
        return run_found(p, word);
    const std::string w = word;
    if (int rc = prog_autoload("ado", true))
        return rc;
    if (void* p = prog_find(w.c_str(), st.prog_owner, 3))
        return run_found(p, w.c_str());
    return unrecognized(w.c_str());
}
