// The older extended macro functions that give settings as text: `:set` and
// `:log` (the latter only under version control before version 7).
#include <cstdio>
#include <cstring>
#include <string>

#include "args_internal.h"
#include "zanto/data/dataset.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/lex.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/expr/rng.h"
#include "zanto/platform/settings.h"

namespace {

// Answers queries for single settings by turning the current value into text in the caller's
// buffer. Both entry points read a word from the tokenizer, choose a value by exact comparison and
// mostly end in finish, which rejects trailing words before it writes. The interpreter version
// decides whether the old display and log forms work: from 700 on, log gives an explanatory
// message and a syntax error. Nothing here changes a setting.
std::string onoff(bool v) { return v ? "on" : "off"; }

// The result, after checking that no further argument follows.
int finish(const std::string& value, char* out, std::size_t size)
{
    // Checked before the copy, so a query with an extra word fails and leaves the buffer as it
    // was.
    if (*tok_next(tok_delims_std))
        return err_msg(RC_SYNTAX);
    if (size)
        lex_copyn(out, value.c_str(), size);
    return 0;
}

// The old `display` and `log` forms (version below 7): linesize or pagesize.
int old_display(char* out, std::size_t size)
{
    // Under version 600, "display linesize" and "log linesize" both give the same text as plain
    // "linesize".
    const std::string w = tok_next(tok_delims_std);
    if (w == "linesize")
        return finish(std::to_string(settings.linesize), out, size);
    if (w == "pagesize")
        return finish(std::to_string(settings.pagesize), out, size);
    return err_msg(RC_SYNTAX);
}

int log_removed()
{
    // The guard puts back the output class that was in force before the error text.
    out_classguard guard;
    out_markupin(OUT_ERROR, "{p}The :log extended macro function works under version\n"
                            "control but has been removed from Zanto 7.  Modern\n"
                            "programs obtain information about the current log using\n"
                            "the returned values from the\n"
                            "{help log} and {help cmdlog} commands.\n"
                            "{p_end}\n");
    return RC_SYNTAX;
}

}  // namespace

int mac_xfn_set(char* out, std::size_t size)
{
    const std::string w = tok_next(tok_delims_std);
    if (w.empty())
        return err_msg(RC_SYNTAX);
    // The tables hold addresses rather than values, so a setting is read only once its name has
    // matched.
    struct number_setting {
        const char* name;
        const int* value;
    };
    struct flag_setting {
        const char* name;
        const bool* value;
    };
    // In the order the names are tested.
    if (w == "adosize")
        return finish(std::to_string(settings.adosize), out, size);
    // Flags are answered as "on" or "off", numbers in decimal, which is why the names are split
    // over separate tables.
    const flag_setting flags1[] = {{"beep", &settings.beep}, {"graphics", &settings.graphics}};
    for (const flag_setting& f : flags1)
        if (w == f.name)
            return finish(onoff(*f.value), out, size);
    const number_setting numbers[] = {
        {"level", &settings.level}, {"matsize", &settings.matsize}, {"more", &settings.more}};
    for (const number_setting& n : numbers)
        if (w == n.name)
            return finish(std::to_string(*n.value), out, size);
    const flag_setting flags2[] = {{"profiling", &settings.profiling}, {"rmsg", &settings.rmsg}};
    for (const flag_setting& f : flags2)
        if (w == f.name)
            return finish(onoff(*f.value), out, size);
    if (w == "textsize")
        return finish(std::to_string(settings.textsize), out, size);
    const flag_setting flags3[] = {{"trace", &settings.trace}, {"virtual", &settings.virtual_}};
    for (const flag_setting& f : flags3)
        if (w == f.name)
            return finish(onoff(*f.value), out, size);
    if (w == "linesize")
        return finish(std::to_string(settings.linesize), out, size);
    if (w == "pagesize")
        return finish(std::to_string(settings.pagesize), out, size);
    if (w == "type")
        return finish(var_typename(settings.type), out, size);
    // From version 700 on this test fails, no later name equals "display", and the query ends in
    // the syntax error at the bottom.
    if (w == "display" && interp_state.version < 700)
        return old_display(out, size);
    // Unlike display, log is recognised under every version, so that newer programs get the
    // explanation and not a bare syntax error.
    if (w == "log")
        return interp_state.version >= 700 ? log_removed() : old_display(out, size);
    // Any value other than 1 is reported as "qtx".
    if (w == "logtype")
        return finish(settings.logtype == 1 ? "text" : "qtx", out, size);
    if (w == "dp")
        return finish(settings.dp_comma ? "comma" : "period", out, size);
    if (w == "seed")
        return finish(rng_statetext(), out, size);
    return err_msg(RC_SYNTAX);
}

int mac_xfn_log(char* out, std::size_t size)
{
    // Tested before any word is read, so the version alone decides and the arguments do not
    // matter.
    if (interp_state.version >= 700)
        return log_removed();
    const std::string w = tok_next(tok_delims_std);
    if (w.empty()) {
        // Without an argument the answer is the name of the log, or an empty string when the
        // descriptor is negative; both cases return 0.
        if (size)
            lex_copyn(out, log_state.log_fd >= 0 ? log_state.log_name : "", size);
        return 0;
    }
    if (w != "on")
        return err_msg(RC_SYNTAX);
    return finish(onoff(log_state.log_on), out, size);
}
