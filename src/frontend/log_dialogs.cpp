// The Log submenu and the Log button: beginning a log (with the choice of
// viewing, appending to or overwriting a file that exists), closing,
// suspending and resuming it, the options dialog of an open log, and the
// translation of a qtx log into a text log.  Every action is a `log` or
// `translate` command typed into the keyboard queue; the state of the log is
// the output layer's (log_state).
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zanto/frontend/console.h"
#include "zanto/frontend/frontend.h"
#include "zanto/frontend/menus.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"

// The width the translate dialog opens with. It starts at 79, and translate_confirmed replaces it
// with the last width that passed its checks, so the next dialog in the same run offers that one.
int win_translatewidth = 79;

namespace {

constexpr int LOG_TEXT = 1101;
// These ids tie the dialog templates to the dialog procedures, which read the choice back by id.
// 1105 is Overwrite in the "Logapnd" dialog but Suspend in "Logup1".
constexpr int RADIO_1103 = 1103, RADIO_1104 = 1104, RADIO_1105 = 1105, RADIO_1106 = 1106;
constexpr int TR_INPUT = 1001, TR_OUTPUT = 1002, TR_WIDTH = 1003, TR_BROWSEOUT = 86, TR_BROWSEIN = 87;
// Both ends are allowed: 40 and 255 pass, 39 and 256 are refused. The same constants fill the
// error message, so the test and its text stay in step.
constexpr int TR_MINWIDTH = 40, TR_MAXWIDTH = 255;

// The viewer is reached through a hook. While none is installed, choosing to view a log has no
// effect.
void view_file(const char* path)
{
    if (menu_hooks.viewfile)
        menu_hooks.viewfile(path);
}

// A suspended log still counts as open, because its descriptor stays at 0 or above.
// log_state.log_on tells writing from suspended.
bool log_open() { return log_state.log_fd >= 0; }

std::string lower(std::string s)
{
    // tolower is defined for unsigned char values and EOF, so a byte above 127 in a file name must
    // pass through unsigned char first.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The extension of the name's last part ("" when it has none).
bool extension_of(const std::string& name, std::string& ext)
{
    const std::size_t slash = name.find_last_of('/');
    const std::size_t dot = name.find_last_of('.');
    // A dot before the last slash belongs to a directory: in "/a.b/run" the slash is at 4 and the
    // dot at 2, so the name has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    // A name ending in a dot counts as having an extension, an empty one. "run." therefore gets no
    // suffix added in win_logbegin.
    ext = name.substr(dot + 1);
    return true;
}

// The dialogs' background, texts and buttons on the frame's button face.
void paint_face(pal_hwnd dlg) { pal_draw_clear(dlg); }

// The checked radio button's value among ids (1, 2, 4, 8 in order), or 0.
int checked_value(pal_hwnd dlg, std::initializer_list<int> ids)
{
    int value = 1;
    for (int id : ids) {
        if (pal_isdlgbuttonchecked(dlg, id) == BST_CHECKED)
            return value;
        // The value follows the position in the list, not the id: with 1103, 1104, 1105 the second
        // button yields 2 and the third 4. Changing the order of the list changes what the
        // callers' cases mean.
        value <<= 1;
    }
    return 0;
}

// Only the first radio carries WS_GROUP. The ones after it join its group, and that is what makes
// checking one clear the others.
pal_dlgitem radio(const char* text, int id, int y, bool first)
{
    return {PAL_BUTTON, text, id, 20, y, 170, 10, BS_AUTORADIOBUTTON | WS_TABSTOP | (first ? WS_GROUP : 0u), 0};
}

// Builds the frame that the "Logapnd" and "Logup" dialogs share: a heading, the given radio
// buttons, then OK and Cancel. The order of the items matters, since it sets the tab order and the
// extent of the radio group.
pal_dlgtemplate options_dialog(const char* name, const char* text, std::vector<pal_dlgitem> radios)
{
    pal_dlgtemplate t;
    t.name = name;
    t.title = "Zanto Log Options";
    t.w = 210;
    t.h = 100;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.items.push_back({PAL_STATIC, text, LOG_TEXT, 10, 8, 190, 10, SS_LEFT, 0});
    for (pal_dlgitem& r : radios)
        t.items.push_back(std::move(r));
    // WS_GROUP on OK ends the radio group, so the buttons do not belong to it.
    t.items.push_back({PAL_BUTTON, "&OK", IDOK, 40, 78, 55, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 0});
    t.items.push_back({PAL_BUTTON, "&Cancel", IDCANCEL, 115, 78, 55, 14, BS_PUSHBUTTON | WS_TABSTOP, 0});
    return t;
}

// "Logapnd": 1 view, 2 append, 4 overwrite, -1 Cancel.
int logapnd_dialog(const std::string& name)
{
    // The radios start at y 34, lower than the 24 used in win_logupdlg, to leave room for the file
    // name line at y 18.
    pal_dlgtemplate t = options_dialog("Logapnd", "Log file already exists:",
                                       {radio("&View existing file (read-only)", RADIO_1103, 34, true),
                                        radio("&Append to existing file", RADIO_1104, 46, false),
                                        radio("&Overwrite existing file", RADIO_1105, 58, false)});
    // The file name goes in at index 1, between the heading and the first radio, so it does not
    // split the radio group.
    t.items.insert(t.items.begin() + 1, {PAL_STATIC, name, 1102, 10, 18, 190, 10, SS_LEFT, 0});
    return static_cast<int>(pal_dialogbox(t, win_state.frame, win_logapndproc, 0));
}

// The translate dialog's choosers.
bool choose_translate_file(bool output, std::string& name)
{
    pal_openfilename ofn;
    ofn.owner = win_state.desk;
    if (output) {
        ofn.filters = {{"Log (*.log)", "*.log"}, {"All Files (*.*)", "*.*"}};
        ofn.file = "*.log";
        ofn.defext = "log";
        ofn.title = "Choose Output File Name";
    } else {
        ofn.filters = {{"Formatted Log (*.qtx)", "*.qtx"}, {"All Files (*.*)", "*.*"}};
        ofn.file = "*.qtx";
        ofn.defext = "qtx";
        ofn.title = "Choose Input File Name";
    }
    // One set of flags serves both directions. Filters, default extension and title are what
    // differ between input and output.
    ofn.flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    const bool chosen = output ? win_filedialog(ofn, true) : win_filedialog(ofn, false);
    // On Cancel the caller's name is left as it was.
    if (!chosen)
        return false;
    // At most 498 characters are kept, which stays within the 499 that win_translateproc lets the
    // edit fields hold.
    name = ofn.file.substr(0, 498);
    return true;
}

// The Translate button: the checks in order, each a box that keeps the
// dialog open; on success the command is typed.
bool translate_confirmed(pal_hwnd dlg)
{
    const std::string in = pal_getdlgitemtext(dlg, TR_INPUT);
    const std::string out = pal_getdlgitemtext(dlg, TR_OUTPUT);
    if (in.empty()) {
        win_msgboxfor(0, dlg, "Must specify input file");
        return false;
    }
    if (out.empty()) {
        win_msgboxfor(0, dlg, "Must specify output file");
        return false;
    }
    const std::string w = pal_getdlgitemtext(dlg, TR_WIDTH);
    // Text that is empty, longer than three characters or not purely digits becomes 0, which the
    // range test below refuses. "80" gives 80 and "8x" gives 0. Checking the length first keeps
    // atoi far from overflow.
    const int width =
        w.empty() || w.size() > 3 || w.find_first_not_of("0123456789") != std::string::npos ? 0 : std::atoi(w.c_str());
    if (width < TR_MINWIDTH || width > TR_MAXWIDTH) {
        char msg[80];
        std::snprintf(msg, sizeof msg, "Line width must be between %d and %d", TR_MINWIDTH, TR_MAXWIDTH);
        win_msgboxfor(0, dlg, msg);
        return false;
    }
    std::string qin, qout;
    // Both names must be quotable before anything is stored or typed. If either fails, the dialog
    // stays open with its fields intact.
    if (!win_quotename(in, qin) || !win_quotename(out, qout))
        return false;
    // Stored once the checks have passed, so a refused width does not become the next default.
    win_translatewidth = width;
    // For a width of 80 the line reads translate, the two quoted names, then ", replace
    // linesize(80) translator(qtx2log)".
    win_typecommand("translate " + qin + " " + qout + ", replace linesize(" + std::to_string(width) +
                    ") translator(qtx2log)");
    return true;
}

}  // namespace

// ---- Dialog procedures ------------------------------------------------------------------------------------

pal_lresult win_logapndproc(pal_hwnd dlg, unsigned msg, pal_wparam wp, pal_lparam)
{
    switch (msg) {
    // View is checked from the start, so pressing OK at once gives 1, the choice that leaves the
    // file alone.
    case WM_INITDIALOG: pal_checkdlgbutton(dlg, RADIO_1103, BST_CHECKED); return 1;
    case WM_PAINT: paint_face(dlg); return 1;
    case WM_COMMAND:
        switch (pal_loword(wp)) {
        // The ids stand in the order of the radios in logapnd_dialog. win_logbegin's cases 1, 2
        // and 4 depend on it.
        case IDOK: pal_enddialog(dlg, checked_value(dlg, {RADIO_1103, RADIO_1104, RADIO_1105})); return 1;
        // -1 keeps Cancel apart from 0, which checked_value gives when no button is checked.
        case IDCANCEL: pal_enddialog(dlg, -1); return 1;
        default: return 0;
        }
    default: return 0;
    }
}

// Serves both forms of the log options dialog, the one for a running log and the one for a
// suspended log.
pal_lresult win_logupproc(pal_hwnd dlg, unsigned msg, pal_wparam wp, pal_lparam)
{
    switch (msg) {
    case WM_INITDIALOG: pal_checkdlgbutton(dlg, RADIO_1103, BST_CHECKED); return 1;
    case WM_PAINT: paint_face(dlg); return 1;
    case WM_COMMAND:
        switch (pal_loword(wp)) {
        // Four ids are listed although a dialog shows three radios: Suspend (1105) and Resume
        // (1106) do not appear together. Listing both keeps Suspend at 4 and Resume at 8 whichever
        // form is up.
        case IDOK: pal_enddialog(dlg, checked_value(dlg, {RADIO_1103, RADIO_1104, RADIO_1105, RADIO_1106})); return 1;
        case IDCANCEL: pal_enddialog(dlg, -1); return 1;
        default: return 0;
        }
    default: return 0;
    }
}

pal_lresult win_translateproc(pal_hwnd dlg, unsigned msg, pal_wparam wp, pal_lparam)
{
    switch (msg) {
    case WM_INITDIALOG:
        pal_senddlgitemmessage(dlg, TR_INPUT, EM_LIMITTEXT, 499);
        pal_senddlgitemmessage(dlg, TR_OUTPUT, EM_LIMITTEXT, 499);
        // Three digits are enough for the largest width, 255.
        pal_senddlgitemmessage(dlg, TR_WIDTH, EM_LIMITTEXT, 3);
        pal_setdlgitemtext(dlg, TR_WIDTH, std::to_string(win_translatewidth).c_str());
        pal_setfocus(pal_getdlgitem(dlg, TR_INPUT));
        return 0;  // the focus is set here
    case WM_PAINT: paint_face(dlg); return 1;
    case WM_COMMAND: {
        const int id = static_cast<int>(pal_loword(wp));
        std::string name;
        switch (id) {
        case TR_BROWSEIN:
        case TR_BROWSEOUT:
            // The two Browse buttons share this path; the id selects both the chooser and the
            // field it fills. Cancelling the chooser leaves the field unchanged.
            if (choose_translate_file(id == TR_BROWSEOUT, name))
                pal_setdlgitemtext(dlg, id == TR_BROWSEOUT ? TR_OUTPUT : TR_INPUT, name.c_str());
            return 1;
        case IDOK:
            // A failed check has shown its box by now, and the dialog stays up so the entry can be
            // corrected.
            if (translate_confirmed(dlg))
                pal_enddialog(dlg, IDOK);
            return 1;
        case IDCANCEL: pal_enddialog(dlg, IDCANCEL); return 1;
        default: return 0;
        }
    }
    default: return 0;
    }
}

// ---- The commands --------------------------------------------------------------------------------------------

void win_logbegin()
{
    // The steps run in a fixed order: choose a name, settle its extension and type, ask about an
    // existing file, quote, type the command. Leaving at an earlier step types nothing.
    pal_openfilename ofn;
    ofn.owner = win_state.desk;
    ofn.filters = {{"Formatted Log (*.qtx)", "*.qtx"}, {"Log (*.log)", "*.log"}, {"All Files (*.*)", "*.*"}};
    ofn.file = "*.qtx";
    // The extension a bare name gets depends on the filter (below), so the
    // dialog adds none.
    ofn.title = "Begin logging Zanto output";
    // No overwrite prompt is requested here, because logapnd_dialog asks its own question, with
    // append and view as further choices.
    ofn.flags = OFN_HIDEREADONLY;
    if (!win_filedialog(ofn, true))
        return;
    std::string name = ofn.file;
    // The index counts from 1 in the order of the filters above: 1 is qtx, 2 is log, 3 is all
    // files.
    const int filter = ofn.filterindex;
    std::string ext, type;
    if (!extension_of(name, ext)) {
        // "run" becomes "run.log" under the log filter and "run.qtx" under the other two.
        name += filter == 2 ? ".log" : ".qtx";
    } else {
        ext = lower(ext);
        // The case of the extension is ignored, so "RUN.QTX" fits filter 1. Under all files both
        // known extensions fit.
        const bool fits = filter == 1 ? ext == "qtx" : filter == 2 ? ext == "log" : ext == "qtx" || ext == "log";
        // When the extension does not match the filter, the type is spelled out in the command:
        // "run.txt" under filter 2 gets " text", and "run.log" under filter 1 gets " qtx".
        if (!fits)
            type = filter == 2 ? " text" : " qtx";
    }
    std::string options;
    // This test has to come after the extension is settled, since the completed name is the one
    // the log will use.
    if (plat_exists(name.c_str())) {
        switch (logapnd_dialog(name)) {
        // Viewing ends the action here; no log is begun.
        case 1: view_file(name.c_str()); return;
        case 2: options = ", append"; break;
        case 4: options = ", replace"; break;
        default: return;
        }
    }
    // The comma may appear once. Append with a text type gives ", append text", while a type alone
    // gives ", text".
    if (!type.empty())
        options += options.empty() ? "," + type : type;
    std::string q;
    if (!win_quotename(name, q))
        return;
    win_typecommand("log using " + q + options);
}

// Returns the command id for win_logcmd to carry out, or -1 when nothing more is to be done.
int win_logupdlg()
{
    // The state of the log decides the third radio: Suspend while it is being written, Resume
    // while it is suspended.
    const bool on = log_state.log_on;
    pal_dlgtemplate t = options_dialog(on ? "Logup1" : "Logup2", "Select action for current log:",
                                       {radio("&View snapshot of log file", RADIO_1103, 24, true),
                                        radio("&Close log file", RADIO_1104, 36, false),
                                        on ? radio("&Suspend log file", RADIO_1105, 48, false)
                                           : radio("&Resume suspended log file", RADIO_1106, 48, false)});
    switch (pal_dialogbox(t, win_state.frame, win_logupproc, 0)) {
    // The viewing is done here, so the caller gets -1 and types no command.
    case 1: view_file(log_state.log_name); return -1;
    case 2: return CMD_LOGCLOSE;
    case 4: return CMD_LOGSUSPEND;
    case 8: return CMD_LOGRESUME;
    default: return -1;
    }
}

void win_logcmd(int id)
{
    // CMD_LOG comes from the button, not the submenu. It is turned into one of the specific ids
    // first, so both routes meet the same checks below.
    if (id == CMD_LOG) {
        if (!log_open()) {
            id = CMD_LOGBEGIN;
        } else {
            id = win_logupdlg();
            if (id < 0)
                return;
        }
    }
    // Read after the dialog has closed, so the cases below test the state as it is then.
    const bool open = log_open();
    switch (id) {
    case CMD_LOGBEGIN:
        if (open)
            win_msgbox(0, "Logging already on");
        else
            win_logbegin();
        break;
    case CMD_LOGCLOSE:
        if (open)
            con_pushstr("log close\r");
        else
            win_msgbox(0, "There is no log to close");
        break;
    case CMD_LOGSUSPEND:
        // Suspending needs a log that is open and being written. The message in the other branch
        // depends on which of the two is lacking.
        if (open && log_state.log_on)
            con_pushstr("log off\r");
        else
            win_msgbox(0, open ? "Logging is already suspended" : "There is no log to suspend");
        break;
    case CMD_LOGRESUME:
        // The mirror of the case above: the log must be open and suspended.
        if (open && !log_state.log_on)
            con_pushstr("log on\r");
        else
            win_msgbox(0, open ? "Logging is not suspended" : "There is no log to resume");
        break;
    case CMD_LOGTRANSLATE: win_translatedlg(); break;
    default: break;
    }
}

// The result of the dialog is not used. translate_confirmed has typed the command by the time the
// box closes.
void win_translatedlg()
{
    pal_dlgtemplate t;
    t.name = "Translate";
    t.title = "Translate File";
    t.w = 260;
    t.h = 96;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    // The edit fields are created empty, and win_translateproc fills in the width when the dialog
    // starts. The items are listed in tab order, with each Browse button right after its field.
    t.items = {
        {PAL_STATIC, "Input File:", -1, 8, 10, 60, 10, SS_LEFT, 0},
        {PAL_EDIT, "", TR_INPUT, 70, 8, 130, 12, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0},
        {PAL_BUTTON, "&Browse...", TR_BROWSEIN, 205, 7, 48, 14, BS_PUSHBUTTON | WS_TABSTOP, 0},
        {PAL_STATIC, "Output File:", -1, 8, 30, 60, 10, SS_LEFT, 0},
        {PAL_EDIT, "", TR_OUTPUT, 70, 28, 130, 12, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0},
        {PAL_BUTTON, "&Browse...", TR_BROWSEOUT, 205, 27, 48, 14, BS_PUSHBUTTON | WS_TABSTOP, 0},
        {PAL_STATIC, "Line Width (characters):", -1, 8, 50, 90, 10, SS_LEFT, 0},
        {PAL_EDIT, "", TR_WIDTH, 100, 48, 30, 12, ES_NUMBER | WS_BORDER | WS_TABSTOP, 0},
        {PAL_BUTTON, "&Translate", IDOK, 70, 74, 55, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 0},
        {PAL_BUTTON, "Cancel", IDCANCEL, 135, 74, 55, 14, BS_PUSHBUTTON | WS_TABSTOP, 0},
    };
    pal_dialogbox(t, win_state.frame, win_translateproc, 0);
}
