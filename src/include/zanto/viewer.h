// The Viewer's documents: help files and the help command, keyword search,
// the capture of printed output into a Viewer and the Viewer request
// dispatcher (src/viewer).
#pragma once

#include <cstddef>
#include <string>

#include "zanto/pal.h"

struct view_window;
struct view_spool;

// ---- Help files (help_cmd.cpp) ----------------------------------------------------
// Topic text to file name (lower case, "_" for runs of blanks and colons, "f_"
// for a function topic "name()"); the result has at most size - 1 characters
// kept, so a topic whose name reaches size - 1 (99 with the standard 99) has
// no help.
void help_topicname(char* dst, const char* topic, std::size_t size);
std::string help_topicname(const std::string& topic);
// 0 help printed (or found when checking), -1 no help (the message printed
// unless checking), or the Break code.
int help_show(const char* topic, bool checkonly);
// Looks `topic` up in an alias file: true with the target (made a file name).
bool help_findalias(std::string& target, const char* aliaspath, const char* topic);

// An open help file: its bytes, where reading stands and the last line end.
struct help_file {
    std::string bytes;
    std::size_t pos = 0;
    char lastend = 0;    // CR or LF when the previous byte ended a line
};
// Reads the whole file; a return code (601 and friends) when it cannot.
int help_open(help_file& f, const char* path);
// The next line (at most 254 characters) into `line`; false at the end of
// the file.  A byte 26 inside the file is text.
bool help_readline(help_file& f, std::string& line);
int help_printfile(help_file& f, int depth);
int help_include(const char* text, int depth);

int cmd_help(int checkonly);          // help, man (0), HELPCHK (1)
int cmd__findhlpalias(int);

// ---- Capture of printed output into a Viewer (viewer_capture.cpp) -----------------
bool view_capturebegin(view_window* v, int linesize);   // true on failure
bool view_capturestart(view_window* v, int linesize);
void view_captureend();
bool view_nocapture();                                  // true outside a capture

// ---- Keyword search (search_cmd.cpp) ----------------------------------------------
int cmd_lookup(int);
int srch_command();
// The heading of a search: the keywords and the sources searched.
void srch_header(const std::string& keywords, bool local, bool web);
// The standard index files searched in keyword mode with detail and
// separation: the number of entries printed, or a negated return code.
long srch_standard(const std::string& keywords);
// The Viewer's search (kind 14): "words[, net|all]"; the number of entries
// printed, or the web part's result (at least 1).
int srch_viewsearch(const char* request);

// ---- The Viewer request dispatcher and link commands (viewer_dispatch.cpp) ----------
// Request kinds as the link kinds of rendered lines (zanto/qtx.h QTX_LK_*).
// Rewrites text to the argument and returns the kind; an unknown first word
// makes the whole text the argument of kind 19 (defaultview) or 12.
int view_parselink(std::string& text, bool defaultview);
// Produces one document of the kind into the viewer, its printing captured:
// 1 when a document was made (help found, a file shown, ...), 0 when not,
// or the search's count for kind 14 (the page's net state for kind 15, whose
// request text, rewritten by a net cd or link, goes to *rewritten).
int view_dispatch(view_window* v, int kind, const char* argument, bool continued,
                  std::string* rewritten = nullptr);
// Shows a file or URL: "name[, asis|qtx|help]".  0, a return code or Break.
int view_file(const char* argument);

// What the dispatcher needs of the front end, filled by its owner; an empty
// entry does nothing.
struct view_reqhooks_t {
    void (*toolbar)(bool busy) = nullptr;   // the toolbar's busy (Log button off) and idle states
};
extern view_reqhooks_t view_reqhooks;

// ---- Viewer requests, history and link commands (viewer/window) -----------------------
inline constexpr int VIEW_HISTMAX = 20;
// One document of a Viewer's history.
struct view_histentry {
    long top = 0;                  // the top line index when the entry was left
    long newest = 0;               // the newest line number of its document
    int netstate = 0;              // kind 15: what the dispatcher returned
    view_spool* spool = nullptr;   // the document
    int kind = 0;
    std::string argument;          // at most 254 characters
    std::string marker;            // the "##" marker, at most 32 characters
};
struct view_history {
    // Oldest first; one slot more than the history keeps, for the new
    // document of a Refresh before the old one leaves.
    view_histentry entries[VIEW_HISTMAX + 1];
    int current = -1;                       // -1 when empty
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
view_window* view_topviewer();        // null when no Viewer frame exists
bool view_isviewer(pal_hwnd window);
view_window* view_fromwindow(pal_hwnd window);
// Opens an http or https address in the user's browser.
void view_browse(const char* text);
int cmd_view(int flag);               // view (1), whelp (0)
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
