// The `window` command: one table of subcommands, and `window stopbox`.
#include <cstring>
#include <string>

#include "zanto/frontend/frontend.h"
#include "zanto/core/interp_state.h"
#include "zanto/frontend/menus.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"

// Reads the word after the command, finds it in a table of abbreviations and passes control to the
// handler, which takes the remaining tokens from the same token stream. The stopbox handler reads
// a kind and up to four lines of text from it and shows them in a message box. Because the stream
// is shared, each step must read its tokens in order.
int cmd_push(int);

namespace {

int stopbox(int) { return win_stopbox(1); }
int fopen_chooser(int) { return dlg_filechooser(0); }
int fsave_chooser(int) { return dlg_filechooser(1); }

struct window_subcommand {
    const char* word;
    // The fewest letters that select the word: fo is enough for fopen, while f alone selects
    // nothing.
    int minimum;
    int (*handler)(int);
};

// Tried in this order; the first word the typed one abbreviates wins.
constexpr window_subcommand subcommands[] = {
    {"stopbox", 4, stopbox},     {"control", 1, cmd_wdctl},  // the programmable dialog's controls
    {"dialog", 1, cmd_wdlg},                                 // the programmable dialog
    {"menu", 1, cmd_wmenu},                                  // user menus
    {"fopen", 2, fopen_chooser},                             // the open-file chooser
    {"fsave", 2, fsave_chooser},                             // the save-file chooser
    {"manage", 3, cmd_subwin},                               // window management: `subwin`
    {"push", 4, cmd_push},                                   // a line into the command history
};

constexpr std::size_t WINDOW_LINE_MAX = 501;

}  // namespace

int cmd_window(int)
{
    const std::string word = tok_next(tok_delims_std);
    if (word.empty())
        return err_msg(198);
    for (const auto& s : subcommands) {
        if (!prs_isabbrev(word.c_str(), s.word, s.minimum))
            continue;
        const int rc = s.handler(0);
        // A negative result means the handler did not accept the command. No later entry is tried,
        // and the word is reported as not allowed.
        if (rc >= 0)
            return rc;
        break;
    }
    return err_notallowed(word.c_str());
}

// With report 0, a missing or unknown kind gives just the code 198 or 101, without going through
// the error routines.
int win_stopbox(int report)
{
    if (interp_state.batch)
        return err_msg(8002);
    const std::string word = tok_next(tok_delims_std);
    if (word.empty())
        return report ? err_msg(198) : 198;
    struct kind_word {
        const char* word;
        int minimum;
        unsigned kind;
    };
    // abort and again need two letters because they share the first; rusure and again ask for the
    // same kind of box.
    static constexpr kind_word kinds[] = {{"cont", 1, 1},  {"note", 1, 1}, {"rusure", 1, 3},
                                          {"abort", 2, 4}, {"stop", 2, 0}, {"again", 2, 3}};
    const kind_word* found = nullptr;
    for (const auto& k : kinds) {
        if (prs_isabbrev(word.c_str(), k.word, k.minimum)) {
            found = &k;
            break;
        }
    }
    if (!found)
        return report ? err_notallowed(word.c_str()) : 101;
    std::string lines[4];
    // Reads four tokens every time; those not given leave their lines empty.
    for (auto& line : lines) {
        const char* t = tok_next(tok_delims_std);
        if (*t == '"')
            ++t;  // a quoted text is one line
        line = t;
        // A text that is too long is cut with a warning, and the box still appears.
        if (line.size() > WINDOW_LINE_MAX) {
            line.resize(WINDOW_LINE_MAX);
            out_err("Warning: Message text exceeded maximum length\n");
        }
    }
    return win_msgbox(found->kind, lines[0].c_str(), lines[1].c_str(), lines[2].c_str(), lines[3].c_str());
}
