// The built-in command dispatcher: runs the command named by the command word
// of the current line.  Built-in commands are found by first character and
// minimum abbreviation in the one command table, which the program hands over
// at start-up (prog_setcommands); other words are class-object commands,
// defined programs, or programs loaded from ado-files.
#include <array>
#include <new>
#include <span>
#include <cstring>
#include <string_view>

#include "commands.h"
#include "interp_private.h"
#include "zanto/data/dataset.h"
#include "zanto/expr/expr.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/interp/interp.h"
#include "zanto/core/interp_state.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"

namespace {


// Start and end of each first character's run of entries; the table is
// grouped by first character in dispatch order.
struct letter_range {
    int first = 0, last = 0;  // [first, last)
};

// The dispatcher's record: the table the program handed over, the run of
// rows of each first character, and what cmd_lookup found last.
struct dispatch_state {
    std::span<const cmd_def> table;
    std::array<letter_range, 256> ranges{};
    cmd_tableinfo found;
    // The word the dispatcher ran last, at which version, and its row: a
    // loop's body runs the same words pass after pass.  The row depends on
    // nothing else while the table stays.
    char last_word[40] = {};
    int last_version = -1;
    int last_row = -1;
};
dispatch_state dispatch;

void build_ranges()
{
    std::array<letter_range, 256>& r = dispatch.ranges;
    r = {};
    const int n = static_cast<int>(std::size(dispatch.table));
    for (int i = 0; i < n;) {
        const unsigned char c = static_cast<unsigned char>(dispatch.table[i].word[0]);
        int j = i;
        while (j < n && static_cast<unsigned char>(dispatch.table[j].word[0]) == c)
            ++j;
        r[c].first = i;
        r[c].last = j;
        i = j;
    }
}

const std::array<letter_range, 256>& ranges() { return dispatch.ranges; }

bool version_ok(const cmd_def& e)
{
    const int v = interp_state.version;
    if (e.vfrom && v < e.vfrom)
        return false;
    if (e.vbelow && v >= e.vbelow)
        return false;
    return true;
}

// An allocation the system refuses (std::bad_alloc) ends the command with the
// insufficient-memory message and code; the variables and observations the
// command had added are taken back, so the dataset is as it was.
int run_handler(const cmd_def& e)
{
    const int nvar = ds_obsarea.nvar, nobs = ds_obsarea.nobs;
    try {
        return e.handler(e.arg);
    } catch (const std::bad_alloc&) {
        if (ds_obsarea.nvar > nvar)
            ds_obsarea.nvar = nvar;
        ds_obsarea.nvar_committed = ds_obsarea.nvar;
        if (ds_obsarea.nobs > nobs)
            ds_obsarea.nobs = nobs;
        return err_nomem();
    }
}

// While the lines of a false block are skipped, only the commands marked
// CMD_FLOW run (to track nesting); `quietly` may then be abbreviated to one
// letter from version 8 on.
int dispatch_skipping(const char* word)
{
    if (word[0] == '{')
        return cmd_block(0);
    for (const cmd_def& e : dispatch.table) {
        if (!(e.flags & CMD_FLOW))
            continue;
        int min = e.minabbrev;
        if (std::strcmp(e.word, "quietly") == 0 && interp_state.version >= 800)
            min = 1;
        if (!prs_isabbrev(word, e.word, min))
            continue;
        return e.handler ? run_handler(e) : 0;
    }
    return 0;
}

// A "!" line is the shell command's escape form: it runs the table's entry
// for `shell` (which sees "!" as its command word).
int dispatch_shell_escape()
{
    const letter_range lr = ranges()[static_cast<unsigned char>('s')];
    for (int i = lr.first; i < lr.last; ++i) {
        const cmd_def& e = dispatch.table[i];
        if (std::strcmp(e.word, "shell") == 0 && e.handler)
            return run_handler(e);
    }
    return prog_dispatch_fallback(interp_state.cmdword);
}

}  // namespace

void prog_setcommands(std::span<const cmd_def> table)
{
    dispatch.table = table;
    dispatch.last_row = -1;
    build_ranges();
}

const char* cmdtab_byok(const char* word)
{
    for (const cmd_def& e : dispatch.table) {
        if (!(e.flags & CMD_BYABLE) || e.word[0] != word[0] || !version_ok(e))
            continue;
        if (prs_isabbrev(word, e.word, e.minabbrev))
            return e.word;
    }
    return nullptr;
}

const char* cmdtab_unab(const char* word)
{
    const unsigned char c = static_cast<unsigned char>(word[0]);
    if (c == '\0')
        return nullptr;
    const letter_range lr = ranges()[c];
    for (int i = lr.first; i < lr.last; ++i) {
        const cmd_def& e = dispatch.table[i];
        if (!(e.flags & CMD_UNABALL) && !version_ok(e))
            continue;
        if (prs_isabbrev(word, e.word, e.minabbrev))
            return e.word;
    }
    return nullptr;
}

const cmd_tableinfo* cmd_lookup(const char* word)
{
    cmd_tableinfo& info = dispatch.found;
    const unsigned char c = static_cast<unsigned char>(word[0]);
    if (!(c == '_' || (c >= 'a' && c <= 'z')))
        return nullptr;
    const letter_range lr = ranges()[c];
    for (int i = lr.first; i < lr.last; ++i) {
        const cmd_def& e = dispatch.table[i];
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
    out_class = OUT_RESULT;  // kept on purpose: every command starts in the result class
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
    // Capitals start only the few internal words such as HELPCHK.
    if (c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        int row = -1;
        if (dispatch.last_row >= 0 && dispatch.last_version == st.version &&
            std::strcmp(word, dispatch.last_word) == 0) {
            row = dispatch.last_row;
        } else {
            const letter_range lr = ranges()[c];
            for (int i = lr.first; i < lr.last; ++i) {
                const cmd_def& e = dispatch.table[i];
                if (!version_ok(e) || !prs_isabbrev(word, e.word, e.minabbrev))
                    continue;
                if (!e.handler)
                    break;  // the command's subsystem is not built: treat the word as not built in
                row = i;
                const std::size_t n = std::strlen(word);
                if (n < sizeof dispatch.last_word) {
                    std::memcpy(dispatch.last_word, word, n + 1);
                    dispatch.last_version = st.version;
                    dispatch.last_row = i;
                }
                break;
            }
        }
        if (row >= 0) {
            const cmd_def& e = dispatch.table[row];
            // Under `by` only the commands the table allows run.
            if (prs_cmd.by_state != 0 && !(e.flags & CMD_BYABLE))
                return err_msg(RC_NOTBYABLE);
            return run_handler(e);
        }
    }
    return prog_dispatch_fallback(word);
}
