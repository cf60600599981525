// The Do-file Editor: one top-level window "ZaDoedit" holding one document
// in a rich edit control (id 202), with its own menu bar, toolbar, status bar
// and accelerator table "EdAccel".  It never runs anything itself: Do and Run
// write the text to a temporary do-file and type `do "file"` or `run "file"`
// into the keyboard queue.  The text is limited to doed_maxtext bytes, and
// every way of adding text checks that number.
//
// Positions count bytes of the control's text, where a line break is one
// byte ("\r"); files hold CR LF line ends.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "zanto/pal/pal.h"
#include "zanto/pal/pal_dialogs.h"

inline constexpr long doed_maxtext = 30000;
inline constexpr int DOED_TEXT_ID = 202;
inline constexpr int DOED_TOOLBAR_ID = 0x303A;
inline constexpr int DOED_TOOLBAR_HEIGHT = 32;
inline constexpr const char* DOED_TITLE = "Zanto Do-file Editor";

// The editor's commands (menu items, toolbar buttons, "EdAccel", the context menu).
enum doed_cmd : int {
    DOED_TRANSPOSE_RIGHT = 98,
    DOED_TRANSPOSE_LEFT = 99,
    DOED_MOVE_UP = 100,
    DOED_MOVE_DOWN = 101,
    DOED_FINDNEXT = 90,
    DOED_INSERTFILE = 91,
    DOED_REPLACE = 92,
    DOED_SHIFTRIGHT = 93,
    DOED_SHIFTLEFT = 94,
    DOED_DELETELINE = 95,
    DOED_SELECTLINE = 96,
    DOED_CHANGECASE = 97,
    DOED_SELECTALL = 102,
    DOED_CLEAR = 103,
    DOED_BALANCE = 104,
    DOED_GOTOLINE = 105,
    DOED_PREFERENCES = 106,
    DOED_MATCH = 107,
    DOED_DOSELECTION = 108,
    DOED_DOTOBOTTOM = 109,
    DOED_CLOSE = 141,
    DOED_DO = 142,
    DOED_COPY = 146,
    DOED_PASTE = 147,
    DOED_PRINT = 150,
    DOED_OPEN = 160,
    DOED_SAVEAS = 161,
    DOED_UNDO = 165,
    DOED_CUT = 166,
    DOED_NEW = 167,
    DOED_FIND = 168,
    DOED_RUN = 169,
    DOED_SAVE = 46
};

// The find dialog's state; it outlives the window, so that Find Next keeps
// working in a new one.
struct doed_findstate {
    pal_hwnd dialog = 0;     // the open Find or Replace dialog, or none
    bool opened = false;     // the dialog was opened at least once
    pal_findreplace record;  // flags and the two texts (at most 256 characters each)
    unsigned lastflags = 0;  // the flags of the last request
    long start = 0;          // where the search started
    bool wrapped = false, finished = false;
    bool running = false;  // a request is being carried out
};

struct doed_state {
    pal_hwnd window = 0;  // doed_window
    pal_hwnd text = 0;    // doed_text
    pal_hwnd toolbar = 0, status = 0;
    std::string path;                    // the document's full path (empty when untitled)
    std::string name;                    // its file name without directory
    int format = 0;                      // 0 none, 1 text, 2 RTF
    int shown = 0;                       // the "shown" flag of placement entry 8
    unsigned findmsg = 0;                // the registered "commdlg_FindReplace" message
    int lastchar = '\n';                 // the last byte the most recent write wrote
    pal_hmenu menubar = 0;               // built once, reused by every window
    pal_haccel accel = 0;                // "EdAccel"
    std::vector<std::string> tempfiles;  // one per Do or Run, erased at exit
    std::uint32_t tempcount = 0;
    doed_findstate find;
};
extern doed_state doed_st;

// ---- Window and documents ----------------------------------------------------------------
// Creates or shows the editor (force, or placement entry 8 says shown) and
// optionally loads a file.
void doed_open(int force, const char* file);
void doed_front();
void doed_settitle(const std::string& path);
void doed_new();
bool doed_openfile(bool insert);
bool doed_save();
bool doed_saveas();
void doed_print();
void doed_applyfont(bool face);
void doed_prefsdialog();
// Reads a file into the text (the selection for insert, else everything):
// false after its box.  rtf: the file is RTF.
bool doed_readfile(pal_hwnd window, bool insert, bool rtf, const std::string& path);
// Writes the text (or the selection) as text or RTF, with CR LF added after a
// last byte that is not a line feed; false after its box.
bool doed_writefile(const std::string& path, pal_hwnd window, bool selection, bool rtf);
// Erases every temporary do-file the editor wrote (at exit).
void doed_deltemp();
// The rich edit's text in its own form ("\r" line breaks).
std::string doed_gettext();
long doed_textlength();
void doed_getsel(long& a, long& b);
void doed_setsel(long a, long b);

// RTF: plain text in minimal RTF, and its reading back (control words other
// than \par, \tab, \line and \'hh are dropped, as are groups of the header).
std::string doed_rtfencode(const std::string& text);
std::string doed_rtfdecode(const std::string& rtf);
// A path typed into the keyboard queue in double quotes, or in compound
// quotes when it holds a double quote; false (nothing typed) when it holds a
// control character, which would end the command line early.
bool doed_quotepath(const std::string& path, std::string& quoted);

// ---- Commands ---------------------------------------------------------------------------------
void doed_command(int id);
void doed_updatetools(bool focus);
void doed_initmenupopup(pal_hmenu menu);
pal_hmenu doed_makemenubar();
void doed_defineaccelerators();
// kind 0 Do (run: Run), 1 Do to Bottom, 2 Do Selection.
void doed_do(bool run, int kind);
void doed_gotoline();
void doed_shiftlines(bool right);
void doed_selectline();
void doed_deleteline();
void doed_movelines(bool up);
void doed_changecase();
void doed_transposeleft();
void doed_transposeright();
void doed_matchbracket();
void doed_balance();
void doed_showstatus();
// The partner of the bracket at pos in text (all kinds one kind), or -1.
long doed_bracketpartner(const std::string& text, long pos);

// ---- Find and replace ----------------------------------------------------------------------------
void doed_find(bool replace);
void doed_findnext();
void doed_onfindmsg(const pal_findreplace& fr);
void doed_closefind();

// The boxes of the limit.
void doed_maxbox();
