// The ODBC load dialog: the user picks a data source, a table and the
// columns to load, or types an SQL statement, adds `if` and `in`
// restrictions and options; OK or Submit builds an `odbc load` command and
// submits it through the Command window.  The resource ODBCLOADDLG holds the
// Main page; the controls of the "if/in" and "Options" pages are made when
// the dialog opens.  Data sources, tables and columns are listed through the
// ODBC layer of the data files (zanto/datafiles/odbc.h).
//
// A password never reaches the Command window, the history or the logs: a
// command with one is submitted behind the marker byte 255 and shown with
// the password as stars.
#include <algorithm>
#include <string>
#include <vector>

#include "dlg_builtin.h"
#include "zanto/frontend/console.h"
#include "zanto/dialogs/dialogs.h"
#include "zanto/frontend/frontend.h"
#include "zanto/datafiles/odbc.h"
#include "zanto/pal/pal.h"
#include "zanto/pal/pal_controls.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/data/command_record.h"
#include "zanto/core/rc.h"

namespace {

enum : int {
    ID_SUBMIT = 1200,
    ID_TAB = 1201,
    ID_SOURCES = 1203,
    ID_SOURCES_TEXT = 1204,
    ID_TABLES = 1205,
    ID_TABLES_TEXT = 1206,
    ID_COLUMNS = 1207,
    ID_COLUMNS_TEXT = 1208,
    ID_SELECTALL = 1209,
    ID_UNSELECTALL = 1210,
    ID_SQL = 1211,
    ID_USESQL = 1212,
    ID_RANGE = 1213,
    ID_TO_TEXT = 1214,
    ID_IF_TEXT = 1215,
    ID_RESTRICT = 1216,
    ID_NONE = 1217,
    ID_FIRST = 1218,
    ID_LAST = 1219,
    ID_IF = 1220,
    ID_REFRESH = 1221,
    ID_HELP = 1222,
    ID_USER = 1223,
    ID_PASSWORD = 1224,
    ID_USER_TEXT = 1225,
    ID_PASSWORD_TEXT = 1226,
    ID_LOWERCASE = 1227,
    ID_CLEAR = 1228,
    ID_NOQUOTE = 1229,
};

// The controls of each tab page, in the order the pages list them (1217
// names no control).
const std::vector<int> kPages[] = {
    {ID_SOURCES, ID_SOURCES_TEXT, ID_TABLES, ID_TABLES_TEXT, ID_COLUMNS, ID_COLUMNS_TEXT, ID_SELECTALL, ID_UNSELECTALL},
    {ID_RANGE, ID_IF_TEXT, ID_TO_TEXT, ID_IF, ID_FIRST, ID_LAST, ID_RESTRICT, ID_NONE},
    {ID_USESQL, ID_SQL, ID_USER, ID_PASSWORD, ID_USER_TEXT, ID_PASSWORD_TEXT, ID_CLEAR, ID_LOWERCASE, ID_NOQUOTE},
};

// While column names are added the command stays within this many characters.
constexpr std::size_t COLUMNS_LIMIT = 4981;
// At most this many selected columns are named.
constexpr std::size_t COLUMNS_MAX = 100;

// The dialog's state, valid while it is open.
struct odbc_dialog {
    pal_hwnd dlg = 0, sources = 0, tables = 0, columns = 0;
};
odbc_dialog od;

// The controls made at opening: pixels of the dialog's client area.
struct made_control {
    int id;
    const char* cls;
    const char* text;
    unsigned style;
    unsigned exstyle;
    int x, y, w, h;
};
constexpr unsigned EDIT_STYLE = WS_TABSTOP | ES_AUTOHSCROLL, CHECK_STYLE = BS_AUTOCHECKBOX | WS_TABSTOP;
const made_control kMade[] = {
    {ID_RESTRICT, PAL_BUTTON, "Restrict to observations:", BS_GROUPBOX | 0x10, 0, 20, 50, 575, 80},
    {ID_IF_TEXT, PAL_STATIC, "if:", SS_LEFT, 0, 35, 75, 20, 20},
    {ID_IF, PAL_EDIT, "", EDIT_STYLE, WS_EX_CLIENTEDGE, 50, 70, 535, 20},
    {ID_RANGE, PAL_BUTTON, "Obs. in range:", CHECK_STYLE, 0, 35, 100, 90, 20},
    {ID_FIRST, PAL_EDIT, "", EDIT_STYLE | ES_NUMBER | WS_DISABLED, WS_EX_CLIENTEDGE, 130, 100, 60, 20},
    {ID_TO_TEXT, PAL_STATIC, "to:", SS_LEFT, 0, 200, 105, 20, 20},
    {ID_LAST, PAL_EDIT, "", EDIT_STYLE | ES_NUMBER | WS_DISABLED, WS_EX_CLIENTEDGE, 225, 100, 60, 20},
    {ID_USESQL, PAL_BUTTON, "Use SQL selection statement to import data:", CHECK_STYLE, 0, 20, 45, 575, 20},
    {ID_SQL, PAL_EDIT, "", EDIT_STYLE | WS_DISABLED, WS_EX_CLIENTEDGE, 30, 65, 565, 20},
    {ID_LOWERCASE, PAL_BUTTON, "Read in variable names as lowercase", CHECK_STYLE, 0, 20, 95, 575, 20},
    {ID_CLEAR, PAL_BUTTON, "Clear current Zanto dataset prior to loading from ODBC source", CHECK_STYLE, 0, 20, 115,
     575, 20},
    {ID_NOQUOTE, PAL_BUTTON, "Don't use quoted names internally (useful for DB2 drivers)", CHECK_STYLE, 0, 20, 135, 575,
     20},
    {ID_USER_TEXT, PAL_STATIC, "Default username:", SS_LEFT, 0, 20, 175, 200, 20},
    {ID_USER, PAL_EDIT, "", EDIT_STYLE, WS_EX_CLIENTEDGE, 20, 192, 200, 20},
    {ID_PASSWORD_TEXT, PAL_STATIC, "Default password:", SS_LEFT, 0, 240, 175, 200, 20},
    {ID_PASSWORD, PAL_EDIT, "", EDIT_STYLE | ES_PASSWORD, WS_EX_CLIENTEDGE, 240, 192, 200, 20},
};

pal_dlgtemplate odbc_template()
{
    constexpr unsigned LIST = LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP;
    pal_dlgtemplate t;
    t.name = "ODBCLOADDLG";
    t.title = "odbc load - Load data from ODBC data sources";
    t.w = 408;
    t.h = 260;
    t.items = {{PAL_TABCONTROL, "", ID_TAB, 5, 5, 398, 235, WS_TABSTOP, 0},
               {PAL_BUTTON, "OK", IDOK, 233, 243, 54, 13, BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
               {PAL_BUTTON, "Cancel", IDCANCEL, 291, 243, 54, 13, BS_PUSHBUTTON | WS_TABSTOP, 0},
               {PAL_BUTTON, "Submit", ID_SUBMIT, 349, 243, 54, 13, BS_PUSHBUTTON | WS_TABSTOP, 0},
               {PAL_LISTBOX, "", ID_SOURCES, 10, 40, 120, 176, LIST, 0},
               {PAL_STATIC, "Data Source Name:", ID_SOURCES_TEXT, 15, 30, 117, 8, SS_LEFT, 0},
               {PAL_LISTBOX, "", ID_TABLES, 145, 40, 117, 176, LIST, 0},
               {PAL_STATIC, "Table:", ID_TABLES_TEXT, 145, 30, 117, 8, SS_LEFT, 0},
               {PAL_LISTBOX, "", ID_COLUMNS, 275, 40, 120, 176, LIST | LBS_MULTIPLESEL, 0},
               {PAL_STATIC, "Variables to load:", ID_COLUMNS_TEXT, 275, 30, 117, 8, SS_LEFT, 0},
               {PAL_BUTTON, "Select All", ID_SELECTALL, 275, 220, 55, 14, BS_PUSHBUTTON | WS_TABSTOP, 0},
               {PAL_BUTTON, "Unselect All", ID_UNSELECTALL, 340, 220, 55, 14, BS_PUSHBUTTON | WS_TABSTOP, 0},
               // The help and refresh pictures: the signs "?" and "R" (no bitmaps here).
               {PAL_BUTTON, "?", ID_HELP, 5, 243, 14, 13, BS_PUSHBUTTON, 0},
               {PAL_BUTTON, "R", ID_REFRESH, 23, 243, 14, 13, BS_PUSHBUTTON, 0}};
    return t;
}

pal_hwnd item(int id) { return pal_getdlgitem(od.dlg, id); }

std::string text_of(int id) { return pal_getdlgitemtext(od.dlg, id); }

bool checked(int id) { return pal_isdlgbuttonchecked(od.dlg, id) == BST_CHECKED; }

void show_page(int page, bool show)
{
    if (page < 0 || page > 2)
        return;
    for (const int id : kPages[page])
        if (const pal_hwnd h = item(id))
            pal_showwindow(h, show ? SW_SHOW : SW_HIDE);
}

// The text of the selected item of a single-choice list, "" when none.
std::string selected(pal_hwnd list)
{
    const auto at = pal_sendmessage(list, LB_GETCURSEL);
    if (at < 0)
        return {};
    std::string s;
    pal_sendmessage(list, LB_GETTEXT, static_cast<pal_wparam>(at), reinterpret_cast<pal_lparam>(&s));
    return s;
}

void add_names(pal_hwnd list, const std::vector<std::string>& names)
{
    for (const std::string& n : names)
        if (pal_sendmessage(list, LB_ADDSTRING, 0, reinterpret_cast<pal_lparam>(n.c_str())) < 0)
            return;
}

// ---- Listing ----------------------------------------------------------------------------------

void list_sources()
{
    std::vector<std::string> names;
    odbc_listnames(ODBC_LIST_SOURCES, "", "", text_of(ID_USER), text_of(ID_PASSWORD), names);
    add_names(od.sources, names);
}

void list_tables()
{
    pal_sendmessage(od.tables, LB_RESETCONTENT);
    pal_sendmessage(od.columns, LB_RESETCONTENT);
    const std::string dsn = selected(od.sources);
    if (dsn.empty())
        return;
    std::vector<std::string> names;
    odbc_listnames(ODBC_LIST_TABLES, dsn, "", text_of(ID_USER), text_of(ID_PASSWORD), names);
    add_names(od.tables, names);
}

void list_columns()
{
    pal_sendmessage(od.columns, LB_RESETCONTENT);
    const std::string dsn = selected(od.sources), table = selected(od.tables);
    if (dsn.empty() || table.empty())
        return;
    std::vector<std::string> names;
    odbc_listnames(ODBC_LIST_COLUMNS, dsn, table, text_of(ID_USER), text_of(ID_PASSWORD), names);
    add_names(od.columns, names);
}

// ---- Building the command ------------------------------------------------------------------------

// word("text") : a text holding a double quote goes in compound double
// quotes, so that `odbc load` receives it exactly.
std::string quoted_option(const char* word, const std::string& text)
{
    const bool compound = text.find('"') != std::string::npos;
    return std::string(word) + (compound ? "(`\"" : "(\"") + text + (compound ? "\"') " : "\") ");
}

// word(text) for a user name or password; one that the option parser
// would misread (parentheses, quotes, commas, outer blanks) goes in
// compound double quotes, so that no part of it is taken as another
// option, and so shown in an error message.
std::string plain_option(const char* word, const std::string& text)
{
    const bool compound =
        text.find_first_of("()\"'`,") != std::string::npos || text.front() == ' ' || text.back() == ' ';
    return std::string(word) + (compound ? "(`\"" : "(") + text + (compound ? "\"') " : ") ");
}

bool refuse(const char* line1, const char* line2 = "")
{
    win_msgboxfor(0, od.dlg, line1, line2);
    return false;
}

// Builds the command into cmd, and into shown with the password as stars;
// false after the message box that says why not.
bool build_command(std::string& cmd, std::string& shown)
{
    cmd = "odbc load ";
    const bool sql = checked(ID_USESQL);
    if (!sql) {
        std::vector<int> chosen;
        pal_sendmessage(od.columns, LB_GETSELITEMS, 0, reinterpret_cast<pal_lparam>(&chosen));
        if (chosen.size() > COLUMNS_MAX)
            chosen.resize(COLUMNS_MAX);
        for (const int i : chosen) {
            std::string name;
            pal_sendmessage(od.columns, LB_GETTEXT, static_cast<pal_wparam>(i), reinterpret_cast<pal_lparam>(&name));
            cmd += name + " ";
            if (cmd.size() > COLUMNS_LIMIT) {
                win_msgboxfor(1, od.dlg, "Too many variables explicitly selected!",
                              "Loading ALL variables implicitly.");
                cmd = "odbc load ";
                break;
            }
        }
    }
    if (const std::string cond = text_of(ID_IF); !cond.empty())
        cmd += "if " + cond + " ";
    if (checked(ID_RANGE)) {
        const std::string first = text_of(ID_FIRST), last = text_of(ID_LAST);
        if (first.empty())
            return refuse("Must specify lower obs range!");
        if (last.empty())
            return refuse("Must specify upper obs range!");
        cmd += "in " + first + "/" + last;
    }
    cmd += ", ";
    if (sql) {
        const std::string statement = text_of(ID_SQL);
        if (statement.empty())
            return refuse("Must enter sql command!");
        cmd += quoted_option("exec", statement);
    } else {
        const std::string table = selected(od.tables);
        if (table.empty())
            return refuse("Must specify table to load!");
        cmd += quoted_option("table", table);
    }
    const std::string dsn = selected(od.sources);
    if (dsn.empty())
        return refuse("Must specify DSN to use!");
    cmd += quoted_option("dsn", dsn);
    shown = cmd;
    if (const std::string user = text_of(ID_USER); !user.empty()) {
        cmd += plain_option("user", user);
        shown += plain_option("user", user);
    }
    if (const std::string password = text_of(ID_PASSWORD); !password.empty()) {
        cmd += plain_option("password", password);
        shown += "password(" + std::string(password.size(), '*') + ") ";
    }
    std::string tail;
    if (checked(ID_CLEAR))
        tail += "clear ";
    if (checked(ID_LOWERCASE))
        tail += "lowercase ";
    if (checked(ID_NOQUOTE))
        tail += "noquote ";
    cmd += tail;
    shown += tail;
    // The condition, names and options may make the line longer than the
    // command buffer holds: refused whole rather than cut.
    if (cmd.size() >= static_cast<std::size_t>(DLG_CMDLEN))
        return refuse(err_msgtext(1004));
    return true;
}

void submit(const std::string& cmd, const std::string& shown)
{
    if (cmd == shown) {
        cmdw_settext(cmd.c_str());
        cmdw_submit();
        return;
    }
    con_pushsecret(cmd.c_str(), shown.c_str());
}

// ---- The dialog procedure ---------------------------------------------------------------------------

void open_dialog(pal_hwnd dlg)
{
    od = odbc_dialog{};
    od.dlg = dlg;
    const pal_hwnd tab = item(ID_TAB);
    const char* tabs[] = {"Main", "if/in", "Options"};
    for (int i = 0; i < 3; ++i) {
        pal_tcitem t;
        t.text = tabs[i];
        pal_sendmessage(tab, TCM_INSERTITEM, static_cast<pal_wparam>(i), reinterpret_cast<pal_lparam>(&t));
    }
    od.sources = item(ID_SOURCES);
    od.tables = item(ID_TABLES);
    od.columns = item(ID_COLUMNS);
    for (const made_control& c : kMade)
        pal_createwindow(c.exstyle, c.cls, c.text, WS_CHILD | WS_VISIBLE | c.style, c.x, c.y, c.w, c.h, dlg,
                         static_cast<std::uint32_t>(c.id));
    show_page(2, false);
    show_page(1, false);
    show_page(0, true);
    list_sources();
}

void use_sql(bool on)
{
    pal_enablewindow(item(ID_SQL), on);
    for (const int id : {ID_TABLES, ID_COLUMNS, ID_SELECTALL, ID_UNSELECTALL})
        pal_enablewindow(item(id), !on);
}

void command(int id)
{
    switch (id) {
    case IDOK:
    case ID_SUBMIT: {
        std::string cmd, shown;
        if (!build_command(cmd, shown))
            return;
        submit(cmd, shown);
        pal_enddialog(od.dlg, 0);
        return;
    }
    case IDCANCEL: pal_enddialog(od.dlg, 0); return;
    case ID_SELECTALL:
    case ID_UNSELECTALL: pal_sendmessage(od.columns, LB_SETSEL, id == ID_SELECTALL ? 1 : 0, -1); return;
    case ID_USESQL: use_sql(checked(ID_USESQL)); return;
    case ID_RANGE:
        pal_enablewindow(item(ID_FIRST), checked(ID_RANGE));
        pal_enablewindow(item(ID_LAST), checked(ID_RANGE));
        return;
    case ID_REFRESH:
        for (const pal_hwnd l : {od.sources, od.tables, od.columns})
            pal_sendmessage(l, LB_RESETCONTENT);
        list_sources();
        return;
    case ID_HELP:
        if (dlg_hooks.help) {
            tok_stateguard tokens;
            dlg_hooks.help("help odbc");
        }
        return;
    default: return;
    }
}

pal_lresult odbc_proc(pal_hwnd dlg, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    switch (msg) {
    case WM_INITDIALOG: open_dialog(dlg); return 1;
    case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const pal_nmhdr*>(lp);
        if (!hdr || hdr->from != item(ID_TAB))
            return 0;
        const int page = static_cast<int>(pal_sendmessage(hdr->from, TCM_GETCURSEL));
        if (hdr->code == TCN_SELCHANGING)
            show_page(page, false);
        if (hdr->code == TCN_SELCHANGE)
            show_page(page, true);
        return 0;
    }
    case WM_COMMAND: {
        const int id = static_cast<int>(pal_loword(wp));
        const unsigned code = pal_hiword(wp);
        if (id == ID_SOURCES || id == ID_TABLES) {
            if (code == LBN_SELCHANGE)
                id == ID_SOURCES ? list_tables() : list_columns();
            return 1;
        }
        if (code != 0)
            return 0;
        command(id);
        return 1;
    }
    default: return 0;
    }
}

}  // namespace

int odbcdlg_run()
{
    const pal_dlgtemplate t = odbc_template();
    pal_dialogbox(t, win_state.frame, odbc_proc);
    od = odbc_dialog{};
    return 0;
}
