// Remembered graph arguments: the version-7 graph command keeps what
// followed its command word as a named object (type NOBJ_LASTGRAPH), and a
// `graph` typed with nothing behind it runs again with that text, as if it
// had been typed after the word `graph`.
#include <cstring>
#include <string>

#include "zanto/graph7/graph7.h"
#include "zanto/interp/interp.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/nobj.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"
#include "zanto/platform/settings.h"

int gr7_lastargs(const char* name)
{
    const char* rest = tok_rest();
    bool has_args;
    {
        // Anything but blanks behind the word counts, a lone comma too.
        tok_stateguard keep;
        has_args = *tok_next(tok_delims_std) != '\0';
    }
    if (has_args) {
        if (void* old = nobj_lookup(name, NOBJ_LASTGRAPH))
            nobj_free(old);
        while (*rest == ' ')
            ++rest;
        const int len = static_cast<int>(std::strlen(rest)) + 1;
        nobj_put(name, NOBJ_LASTGRAPH, len, rest, static_cast<std::size_t>(len));
        return 0;
    }
    const char* text = static_cast<const char*>(nobj_lookup(name, NOBJ_LASTGRAPH));
    if (!text)
        return 0;
    // The rebuilt line replaces the command line; one that would not fit is
    // refused rather than cut (a cut line would draw another graph).
    const std::string line = std::string(name) + " " + text;
    if (!interp_state.line || line.size() + 1 > interp_state.line_cap) {
        out_err("command too long\n");
        return 1004;
    }
    std::memcpy(interp_state.line, line.c_str(), line.size() + 1);
    if (interp_state.depth == 0 && prog_hooks.histadd)
        prog_hooks.histadd(interp_state.line);
    tok_begin(interp_state.line + std::strlen(name) + 1);
    return 0;
}

int gr7_entry(int flag, bool& handled)
{
    handled = false;
    if (flag == 1 && prs_cmd.by_state != 2)
        if (int rc = gr7_lastargs("graph"))
            return rc;
    if (flag == 0 && settings.plot)
        return 0;
    tok_pos at;
    tok_getpos(at);
    if (!std::strcmp(tok_next(tok_delims_std), "using")) {
        handled = true;
        return gr7_graphusing();
    }
    tok_setpos(at);
    return 0;
}
