// The Viewer window: requests, history, its dialogs and frame (src/viewer/window).
#pragma once

#include <string>

#include "zanto/pal/pal.h"

struct view_window;
struct view_spool;

// ---- Viewer requests, history and link commands (viewer/window) -----------------------
inline constexpr int VIEW_HISTMAX = 20;
// One document of a Viewer's history.
struct view_histentry {
    long top = 0;                 // the top line index when the entry was left
    long newest = 0;              // the newest line number of its document
    int netstate = 0;             // kind 15: what the dispatcher returned
    view_spool* spool = nullptr;  // the document
    int kind = 0;
    std::string argument;  // at most 254 characters
    std::string marker;    // the "##" marker, at most 32 characters
};
struct view_history {
    // Oldest first; one slot more than the history keeps, for the new
    // document of a Refresh before the old one leaves.
    view_histentry entries[VIEW_HISTMAX + 1];
    int current = -1;  // -1 when empty
};

// Carries out a request; a kind below 0 parses the text as a link command
// (-1: an unknown first word is help on the whole text, -2: view it).  True
// when a document was loaded.
bool view_request(view_window* v, const char* text, int kind);
bool view_load(view_window* v, const char* text, int kind);
void view_back(view_window* v);
void view_refresh(view_window* v);
void view_restoreentry(int index, view_window* v);
void view_showentry(view_window* v, pal_hwnd cmdfield);
void view_settitle(pal_hwnd frame, view_window* v);
void view_setcmdtext(view_window* v, pal_hwnd cmdfield);
// The title and command-field text of the current entry.
std::string view_titletext(const view_window* v);
std::string view_cmdtext(const view_window* v);
void view_endrequest(view_window* v);
view_window* view_mainviewer();
view_window* view_topviewer();  // null when no Viewer frame exists
bool view_isviewer(pal_hwnd window);
view_window* view_fromwindow(pal_hwnd window);
// Opens an http or https address in the user's browser.
void view_browse(const char* text);
int cmd_view(int flag);  // view (1), whelp (0)
// The help request of a dialog's help button or help action (text as typed
// in the Viewer's command field, kind -2).  Nothing in batch runs; a box
// while the help system is busy.
void view_dlghelp(const char* text);
void view_helpviewer();
void view_helpmenu(int id);
void view_weblink(int id);
// The dialogs of request kinds 1-7: true on OK with the request's text
// (and, for the keyword dialog, the choice 1 documentation, 2 net, 3 all).
bool view_keyworddlg(bool net, std::string& text);
bool view_cmddlg(std::string& text);
bool view_adosrchdlg(std::string& text);
bool view_netfromdlg(std::string& text);
bool view_viewdlg(std::string& text);
bool view_updfromdlg(std::string& text);
// Runs dialog kind 1-7: false on Cancel, else the new kind and text.
bool view_kinddlg(int& kind, std::string& text);

// ---- The Viewer frame window (viewer/window) --------------------------------------------
void view_register();
// 0: an existing frame moved to its placement; 1: the frame made when missing.
void view_open(int flag, view_window* v);
void view_createunseen(view_window* v);
void view_moveto();
void view_build(view_window* v);
void view_layout(view_window* v);
void view_toolbarfont(view_window* v);
void view_close(view_window* v);
void view_destroy(view_window* v);
void view_command(int id, view_window* v);
void view_popupmenu(view_window* v);
void view_editmenu(pal_hwnd cmdfield, view_window* v);
void view_enablebutton(view_window* v, int button, bool enable);
