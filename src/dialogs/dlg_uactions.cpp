// The u-action of the standard buttons OK, Cancel and Submit: the button's
// PROGRAM builds a command that goes to the Command window and is submitted
// through the keyboard queue ("zanto"), is only put there ("cmdwin"), or,
// with `set guixeqcmd off`, is stored in the global macro S_GUICMD.  A
// required field left empty is explained in a stop box.
#include <string>

#include "dlg_file.h"
#include "dlg_private.h"
#include "dlg_window.h"
#include "zanto/frontend/frontend.h"
#include "zanto/core/lex.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"
#include "zanto/platform/settings.h"

namespace {

constexpr const char* kButtonOf[] = {"", "btnok", "btncancel", "btnsubmit"};

// The first word of the target when it stands alone: "zanto", "cmdwin" or "".
std::string target_word(const char* target)
{
    tok_stateguard tokens;
    tok_begin(target);
    const std::string word = tok_next(tok_delims_std);
    if (*tok_peek_nonblank() != '\0')
        return {};
    return word == "zanto" || word == "cmdwin" ? word : std::string();
}

void required_box(cls_h dialog, const std::string& blamed)
{
    std::string tab;
    const std::string text = dlg_errlabel(dialog, blamed.c_str(), tab);
    const std::string first = tab.empty() ? std::string() : "On the \"" + tab + "\" tab,";
    if (!text.empty()) {
        const std::string second = "\"" + text + "\" must be filled in";
        win_msgbox(0, first.c_str(), second.c_str());
    } else if (!tab.empty()) {
        win_msgbox(0, first.c_str(), "a required field is not filled in");
    } else {
        win_msgbox(0, "A required field is not filled in", "");
    }
}

}  // namespace

int dlg_uaction(cls_h dialog, int kind)
{
    if (kind < 1 || kind > 3)
        return 0;
    const char* bname = cls_getmemberstr(dialog, kButtonOf[kind]);
    const cls_h button = bname && *bname ? dlg_deref(cls_member(dialog, bname)) : CLS_NULL;
    const char* uaction = button ? cls_getmemberstr(button, "uaction") : nullptr;
    if (!uaction || lex_chkname(uaction, false) != 0)
        return 0;
    const char* target = cls_getmemberstr(button, "target");
    if (!target)
        return 0;
    std::string dest = target_word(target);
    if (dest.empty())
        return 0;
    if (!settings.guixeqcmd)
        dest = "global";
    std::string cmd, blamed;
    const cls_h program = dlg_deref(cls_member(dialog, uaction));
    int rc = 0;
    if (program)
        rc = dlgprog_run(cmd, DLG_CMDLEN, program, dialog, blamed);
    if (rc == 0) {
        if (dest == "zanto") {
            cmdw_settext(cmd.c_str());
            cmdw_submit();
        } else if (dest == "cmdwin") {
            cmdw_settext(cmd.c_str());
        } else {
            cmdw_settext("global S_GUICMD `\"");
            cmdw_insert(cmd.c_str());
            cmdw_insert("\"'");
            cmdw_submit();
        }
        return 0;
    }
    if (rc == 101) {
        required_box(dialog, blamed);
        return 101;
    }
    if (settings.debug) {
        out_classkeep keep;
        out_textin(OUT_ERROR, ("error " + std::to_string(rc) + "\n").c_str());
        out_text(("cmd was |" + cmd + "|\n").c_str());
    }
    return rc;
}
