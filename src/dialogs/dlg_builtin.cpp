// The built-in dialog commands: eight words that open dialogs built into the
// program rather than written in dialog files.  Six send the main window the
// menu command of the same dialog; odbcload_dlg and labeldefine_dlg run the
// ODBC load dialog and the value-label editor.  dlg_builtin is shared with
// the Viewer's dialog links, which open a dialog file when the name is none
// of the eight.
#include <cstring>

#include "dlg_builtin.h"
#include "zanto/dialogs/dialogs.h"
#include "zanto/frontend/frontend.h"
#include "zanto/core/interp_state.h"
#include "zanto/frontend/menus.h"
#include "zanto/pal/pal.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/data/command_record.h"

namespace {

struct builtin_word {
    const char* word;
    int command;  // the menu command sent to the main window; 0 for the modal dialogs
};
constexpr builtin_word kWords[] = {
    {"about_dlg", CMD_ABOUT}, {"do_dlg", CMD_DO},       {"search_dlg", CMD_HELPSEARCH},
    {"log_dlg", CMD_LOG},     {"save_dlg", CMD_SAVEAS}, {"use_dlg", CMD_OPEN},
    {"odbcload_dlg", 0},      {"labeldefine_dlg", 0},
};

const builtin_word* find_word(const char* word)
{
    for (const builtin_word& w : kWords)
        if (word && std::strcmp(word, w.word) == 0)
            return &w;
    return nullptr;
}

void send_menu_command(int id)
{
    if (win_state.frame)
        pal_sendmessage(win_state.frame, WM_COMMAND, pal_makewparam(static_cast<unsigned>(id), 0), 0);
}

// The Log command with the busy flag cleared, so that it is not refused as
// if a command were running.
void log_command()
{
    const bool was_busy = interp_state.busy;
    interp_state.busy = false;
    send_menu_command(CMD_LOG);
    interp_state.busy = was_busy;
    if (!was_busy)
        win_tbidle();
}

}  // namespace

int dlg_builtin(const char* word)
{
    const builtin_word* w = find_word(word);
    if (!w)
        return 1;
    int rc = 0;
    if (w->command == CMD_LOG) {
        log_command();
    } else if (w->command) {
        send_menu_command(w->command);
    } else {
        rc = std::strcmp(w->word, "odbcload_dlg") == 0 ? odbcdlg_run() : vle_run();
        if (rc)
            rc = err_msg(rc);
    }
    return rc;
}

int cmd_builtin_dlg(int)
{
    if (interp_state.batch)
        return err_msg(RC_BATCHIGNORED);
    if (*tok_peek_nonblank() != '\0')
        return err_msg(RC_SYNTAX);
    if (!pal_getview() || con_consoleview()) {
        // The terminal cannot show the dialog.
        err_msg(RC_BATCHIGNORED);
        out_classguard keep;
        out_textin(OUT_TEXT, "(the dialog shows in the browser page of zanto --web)\n");
        return 0;
    }
    return dlg_builtin(interp_state.cmdword);
}
