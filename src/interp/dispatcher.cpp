// The built-in command dispatcher: runs the command named by the command word
// of the current line.  Built-in commands are found by first character and
// minimum abbreviation in the one command table; other words are class-object
// commands, defined programs, or programs loaded from ado-files.
#include <array>
#include <cstring>
#include <string_view>

#include "commands.h"
#include "interp_private.h"
#include "zanto/dataset.h"
#include "zanto/expr.h"
#include "zanto/frontend_services.h"
#include "zanto/interp_state.h"
#include "zanto/parse.h"
#include "zanto/print.h"
#include "zanto/rc.h"

namespace {

struct cmd_entry {
    const char* word;
    int minabbrev;
    int vfrom;     // exists from this version x 100 (0: always)
    int vbelow;    // exists only below this version x 100 (0: always)
    cmd_handler handler;   // nullptr: not built in this system yet
    int arg;
};

const cmd_entry cmd_table[] = {
#define ZCMD(word, minabbrev, vfrom, vbelow, handler, arg, byable) \
    {#word, minabbrev, vfrom, vbelow, &handler == &unbuilt ? nullptr : &handler, arg},
#include "command_table.def"
#undef ZCMD
};

// Start and end of each first character's run of entries; the table is
// grouped by first character in dispatch order.
struct letter_range {
    int first = 0, last = 0;   // [first, last)
};

std::array<letter_range, 256> build_ranges()
{
    std::array<letter_range, 256> r{};
    const int n = static_cast<int>(std::size(cmd_table));
    for (int i = 0; i < n;) {
        const unsigned char c = static_cast<unsigned char>(cmd_table[i].word[0]);
        int j = i;
        while (j < n && static_cast<unsigned char>(cmd_table[j].word[0]) == c)
            ++j;
        r[c].first = i;
        r[c].last = j;
        i = j;
    }
    return r;
}

const std::array<letter_range, 256>& ranges()
{
    static const std::array<letter_range, 256> r = build_ranges();
    return r;
}

bool version_ok(const cmd_entry& e)
{
    const int v = interp_state.version;
    if (e.vfrom && v < e.vfrom)
        return false;
    if (e.vbelow && v >= e.vbelow)
        return false;
    return true;
}

// The words recognised while a false block is being skipped: prefixes and
// block openers, so that nesting can be tracked.
struct skip_entry {
    const char* word;
    int minabbrev;
};
const skip_entry skip_table[] = {
    {"_byobs", 6}, {"_cls", 4},     {"break", 5},   {"capture", 3}, {"class", 5},
    {"else", 4},   {"foreach", 7},  {"forvalues", 4}, {"if", 2},    {"noisily", 1},
    {"nobreak", 7}, {"quietly", 3}, {"version", 4}, {"while", 2},
};

int dispatch_skipping(const char* word)
{
    if (word[0] == '{')
        return cmd_block(0);
    for (const skip_entry& s : skip_table) {
        int min = s.minabbrev;
        if (std::strcmp(s.word, "quietly") == 0 && interp_state.version >= 800)
            min = 1;
        if (!prs_isabbrev(word, s.word, min))
            continue;
        // Find the real entry to run its handler in skip mode.
        const letter_range lr = ranges()[static_cast<unsigned char>(s.word[0])];
        for (int i = lr.first; i < lr.last; ++i) {
            const cmd_entry& e = cmd_table[i];
            if (std::strcmp(e.word, s.word) == 0)
                return e.handler ? e.handler(e.arg) : 0;
        }
        return 0;
    }
    return 0;
}

// A "!" line is the shell command's escape form: it runs the table's entry
// for `shell` (which sees "!" as its command word).
int dispatch_shell_escape()
{
    const letter_range lr = ranges()[static_cast<unsigned char>('s')];
    for (int i = lr.first; i < lr.last; ++i) {
        const cmd_entry& e = cmd_table[i];
        if (std::strcmp(e.word, "shell") == 0 && e.handler)
            return e.handler(e.arg);
    }
    return prog_dispatch_fallback(interp_state.cmdword);
}

}  // namespace

// Marks a table entry whose subsystem has not landed; never called.
int unbuilt(int)
{
    return RC_UNRECOGNIZED;
}

const cmd_tableinfo* cmd_lookup(const char* word)
{
    static cmd_tableinfo info;
    const unsigned char c = static_cast<unsigned char>(word[0]);
    if (!(c == '_' || (c >= 'a' && c <= 'z')))
        return nullptr;
    const letter_range lr = ranges()[c];
    for (int i = lr.first; i < lr.last; ++i) {
        const cmd_entry& e = cmd_table[i];
        if (!version_ok(e) || !prs_isabbrev(word, e.word, e.minabbrev))
            continue;
        info.word = e.word;
        info.built = e.handler != nullptr;
        return &info;
    }
    return nullptr;
}

int prog_dispatch()
{
    interp_state_t& st = interp_state;
    if (st.prog_exiting) {
        st.exit_while_exiting = true;
        st.stop_request = true;
        return 0;
    }
    ds_obsarea.nvar_committed = ds_obsarea.nvar;
    prs_spec_reset();
    // Each command compiles its expressions into empty constant pools.
    expr_resetpools();
    out_class = OUT_RESULT;
    st.cmd_clock = st.cmd_clock >= 2147483646 ? 1 : st.cmd_clock + 1;
    con_pollmessages();

    const char* word = st.cmdword;
    if (word[0] == '\0' || word[0] == '*')
        return 0;
    if (st.flow_skipping)
        return dispatch_skipping(word);
    if (word[0] == '!')
        return dispatch_shell_escape();
    if (word[0] == '{')
        return cmd_block(0);

    const unsigned char c = static_cast<unsigned char>(word[0]);
    if (c == '_' || (c >= 'a' && c <= 'z')) {
        const letter_range lr = ranges()[c];
        for (int i = lr.first; i < lr.last; ++i) {
            const cmd_entry& e = cmd_table[i];
            if (!version_ok(e) || !prs_isabbrev(word, e.word, e.minabbrev))
                continue;
            if (e.handler)
                return e.handler(e.arg);
            break;   // the command's subsystem is not built: treat the word as not built in
        }
    }
    return prog_dispatch_fallback(word);
}
