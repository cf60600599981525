// The main window's commands, toolbar and menus: the command handler of
// every menu item, toolbar button and "GlAccel" key (ids below 200 are the
// standard commands, ids from 200 the items of user menus), the toolbar and
// its button states, the state of a menu about to open, the standard menu
// bar, the menu table with the menu-definition file "zanto8.mnu", and the
// `wmenu` command.
#pragma once
#include <string>
#include <vector>

#include "zanto/pal/pal.h"
#include "zanto/pal/pal_controls.h"

// ---- Command ids of the standard commands ---------------------------------------------------
enum win_cmd_id : int {
    CMD_GRAPHPREFS = 40,
    CMD_SAVE = 46,
    CMD_SAVEGRAPH = 47,
    CMD_OPENGRAPH = 48,
    CMD_VIEWERHELP = 59,
    CMD_GENPREFS = 72,
    CMD_LOG = 79,
    CMD_VIEWER = 80,
    CMD_RESULTS = 82,
    CMD_GRAPH = 83,
    CMD_DOEDIT = 85,
    CMD_DATAEDITOR = 86,
    CMD_DATABROWSER = 87,
    CMD_CLEARMORE = 88,
    CMD_BREAK = 89,
    CMD_LOGBEGIN = 110,
    CMD_LOGCLOSE = 111,
    CMD_LOGSUSPEND = 112,
    CMD_LOGRESUME = 113,
    CMD_LOGVIEW = 114,
    CMD_LOGTRANSLATE = 115,
    CMD_FILEVIEW = 118,
    CMD_HELPCONTENTS = 120,
    CMD_HELPSEARCH = 121,
    CMD_HELPCOMMAND = 122,
    CMD_HELPNEW = 123,
    CMD_HELPUPDATES = 124,
    CMD_HELPPROGRAMS = 125,
    CMD_WEBMAIN = 126,
    CMD_WEBSUPPORT = 127,
    CMD_WEBFAQ = 128,
    CMD_FILENAME = 130,
    CMD_COPYTABLE = 131,
    CMD_HELPNEWS = 132,
    CMD_TABLEOPTIONS = 133,
    CMD_EXIT = 141,
    CMD_DO = 142,
    CMD_ABOUT = 144,
    CMD_COPY = 146,
    CMD_PASTE = 147,
    CMD_PRINTGRAPH = 148,
    CMD_PRINTTEXT = 149,
    CMD_PRINT = 150,
    CMD_WINRESULTS = 151,
    CMD_WINGRAPH = 152,
    CMD_WINCOMMAND = 154,
    CMD_WINREVIEW = 155,
    CMD_WINVARIABLES = 156,
    CMD_PREFSAVE = 157,
    CMD_PREFLOAD = 158,
    CMD_DEFAULTWINDOWS = 159,
    CMD_OPEN = 160,
    CMD_SAVEAS = 161,
    CMD_VIEWEROPEN = 163,
    CMD_FILEASSOC = 170,
    CMD_COPYHTML = 171,
    CMD_TOGGLEREVVAR = 172,
    CMD_MANUALDATA = 173,
    CMD_NEXTWINDOW = 175,
    CMD_PREVWINDOW = 176,
    CMD_SELECTALL = 102,
    CMD_CLEAR = 103,
    CMD_CUT = 166,  // the Edit commands of the edit windows
    CMD_USERFIRST = 200
};
inline constexpr int WIN_TOOLBAR_ID = 12345;

// ---- The window classes the commands look for among the desk windows -------------------------
inline constexpr const char* WCLASS_RESULTS = "ZantoSTextDarea";
inline constexpr const char* WCLASS_VIEWER = "ZantoLkParent";
inline constexpr const char* WCLASS_COMMAND = "ZaCommand";
inline constexpr const char* WCLASS_REVIEW = "ZaReview";
inline constexpr const char* WCLASS_VARIABLES = "ZaVars";
inline constexpr const char* WCLASS_VARIABLES_LIST = "ZaVarsCl";
inline constexpr const char* WCLASS_DOEDIT = "ZaDoedit";
inline constexpr const char* WCLASS_DATAEDITOR = "ZantoEd";
inline constexpr const char* WCLASS_GRAPH = "ZaGph";
inline constexpr const char* WCLASS_DIALOG = "resourceclass";

// Services of windows and dialogs of the libraries above the front end that
// the commands call, grouped by the library that fills them in its install
// routine.  An empty entry means there is no such window or dialog: the
// command does nothing.
struct menu_hooks_t {
    // viewer/window: a file shown in the Viewer (the log dialogs' View); help
    // menus and web links by command id, raise-or-open, opening at its
    // placement, printing one Viewer or the Results window.
    void (*viewfile)(const char* path) = nullptr;
    void (*helpmenu)(int id) = nullptr;
    void (*weblink)(int id) = nullptr;
    void (*viewer_open)() = nullptr;
    void (*viewer_print)(pal_hwnd viewer) = nullptr;
    void (*results_print)() = nullptr;
    void (*viewer_move)() = nullptr;
    // graphwin: the Graph window of the current graph, whether a window holds
    // a drawn graph, saving it, the graph preferences.
    void (*graph_show)() = nullptr;
    bool (*graph_drawn)(pal_hwnd graph) = nullptr;
    void (*savegraph)() = nullptr;
    void (*graphprefs_open)() = nullptr;
    // doeditor: a new Do-file Editor, or one on a file.
    void (*doedit_open)() = nullptr;
    void (*doedit_openfile)(const char* path) = nullptr;
    // dataeditor: in modal state 1, true while it browses.
    bool (*dataeditor_browsing)() = nullptr;
    // dialogs: a dialog of the dialog system by name (a user item "DB name"):
    // 0 or an error code, which the second entry reports; a built-in dialog
    // by its command word (about_dlg ... labeldefine_dlg): 0 or the dialog's
    // reported code, 1 when the name is none of them.
    int (*dlg_invoke)(const char* name) = nullptr;
    void (*dlg_invokeerror)(int rc, const char* name) = nullptr;
    int (*dlg_builtin)(const char* word) = nullptr;
    // Filled by no library: a test stands in here for the front end's own
    // file dialog (win_opendata), Results, Review and Variables windows,
    // which the commands call when the entry is empty.
    bool (*opendata)() = nullptr;
    void (*results_raise)() = nullptr;
    void (*review_show)() = nullptr;
    void (*variables_show)() = nullptr;
};
extern menu_hooks_t menu_hooks;

// ---- Commands and the toolbar -------------------------------------------------------------
void win_command(pal_hwnd frame, int id, pal_hwnd control);
pal_hwnd win_tbcreate(pal_hwnd frame);
// Index 0 to 11 of the button table: 160, 46, 150, 79, 80, 82, 83, 85, 86, 87, 88, 89.
void win_tbenable(int index, bool enable);
void win_tbbusy();
void win_tbidle();
// The picture of toolbar image 0 to 19 (0 to 11 the main toolbar's, 12 to 19
// the Do-file Editor's own): 18 rows of 19 characters, '#' for ink (null for
// another number).
const char* const* win_toolbarglyph(int image);
// The tooltip text of a toolbar button ("" for none).
const char* win_tooltip(int id);
// The states of a menu about to open.
void win_initmenupopup(pal_hmenu menu);
void win_enablemenus(bool enable);
void win_enablemenuitems(pal_hmenu menu, bool enable);
void win_printgraph();
void win_printtext(bool skipgraph, pal_hwnd start);
void win_nextwindow(bool forward);
void win_defaultwindows();
// The desk window of a class that lies highest (0 when none).
pal_hwnd win_deskwindow(const char* classname);
// Fills the front end's hooks for the toolbar, the commands and the menus.
void win_installmenus();

// ---- The menu bar and the menu table ------------------------------------------------------------
struct wmenu_entry {
    pal_hmenu menu = 0;  // a menu entry: the menu; an item entry: the menu holding it
    int id = 0;
    int reserved = 0;
    std::string action;  // "PoPoUt", "PoPuP" or the item's action (at most 503)
    std::string name;    // a menu's name, a file item's description (at most 79)
};
inline constexpr int WMENU_MAX = 1000;
struct wmenu_state_t {
    std::vector<wmenu_entry> table;  // the used entries
    std::size_t mark = 0;            // entries below it come from the bar and the menu file
    pal_hmenu bar = 0;
    pal_hmenu file = 0, log = 0, edit = 0, prefs = 0, data = 0, graphics = 0, statistics = 0, user = 0, userdata = 0,
              usergraphics = 0, userstatistics = 0, window = 0, help = 0, web = 0, import = 0, exportm = 0;
};
extern wmenu_state_t wmenu_state;

pal_hmenu win_menubar(pal_hwnd window);
void win_addstdmenu(const char* name, pal_hmenu parent, pal_hmenu* out, const char* label);
void win_menubuild();
void win_menufree();
bool mnu_load();
int cmd_wmenu(int);
pal_hmenu wmenu_parent(pal_hmenu menu, const char* name);
bool wmenu_isstandard(const char* name);
// A user item chosen (command id 200 + entry index, or a standard id through its entry).
void wmenu_choose(int index);
void wmenu_xeq(const char* action);
void wmenu_check(int index, const char* action);
std::string win_striplabel(const char* text, bool dropamp, std::size_t maximum);
