// Dialog files inside the dialog library: the parse records one file (with
// its included files) is read into, the reader, the control statements, the
// list contents of list and combo boxes, the debug listing, the open-dialog
// table and the build of the dialog object.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dlg_private.h"

struct prog_stream;

// Limits of one dialog file.
inline constexpr int DLGF_MAXDIALOGS = 15;
inline constexpr int DLGF_MAXCONTROLS = 200;
inline constexpr int DLGF_MAXSCRIPTS = 600;
inline constexpr int DLGF_MAXLISTS = 300;
inline constexpr int DLGF_MAXPGMS = 600;
inline constexpr int DLGF_MAXSCRIPTLINES = 100;
inline constexpr int DLGF_MAXLISTITEMS = 150;
inline constexpr int DLGF_MAXPGMLINES = 200;
inline constexpr std::size_t DLGF_SCRIPTLINE = 150;
inline constexpr std::size_t DLGF_LISTITEM = 80;
inline constexpr std::size_t DLGF_PGMLINE = 600;
inline constexpr int DLGF_MAXSTREAMS = 10;
// The position marker for "." (the run time's default placement or size).
inline constexpr int DLGF_DEFAULTPOS = 40000;

// One control statement.  Every kind keeps its fields here; a kind uses
// those of the options its statement takes.
struct dlgf_control {
    int kind = 0;         // 1 to 14 (DLG_CHECKBOX ... DLG_FRAME)
    bool single = false;  // VARNAME: one variable name
    std::string name;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::string label, error, deflt, option;
    bool nomemory = false;
    std::string onclickon, onclickoff, onchange, onpush, onclick, onreturnkey, ondblclick;
    std::string contents, values, onselchange, onselchangelist;
    std::string dialogtitle, filter, defext;
    bool groupbox = false, numonly = false, password = false;
    bool dropdown = false, dropdownlist = false, append = false;
    bool allowts = false, allowcat = false, save = false;
    int align = 0;         // TEXT: 0 left, 1 center, 2 right
    int loc = 2;           // RADIO: 1 first, 2 middle, 3 last
    int max = -1;          // EDIT: -1 none; SPINNER: the maximum
    int min = 0;           // SPINNER
    int buttonwidth = 75;  // BROWSE, EXP
};

struct dlgf_page {
    std::string name, title, tabtitle;
    std::vector<dlgf_control> controls;
};

// A SCRIPT, LIST or PROGRAM block.
struct dlgf_block {
    std::string name;
    std::vector<std::string> lines;
};

struct dlgf_button {
    std::string name, label, uaction, target;
};

enum { DLGF_OK, DLGF_CANCEL, DLGF_SUBMIT, DLGF_RESET, DLGF_HELP, DLGF_NBUTTONS };

struct dlg_parse {
    std::string fname;                  // base name of the file; after the search, the name found
    std::string iname;                  // instance name of the object to build
    std::vector<char> line;             // the line buffer (command-buffer size)
    std::vector<prog_stream*> streams;  // the include stack, the current stream last
    int state = 1;
    int version = 0;
    std::vector<dlgf_page> dialogs;
    std::vector<dlgf_block> scripts, lists, pgms;
    // The block being read (counted into its table at END).
    dlgf_page openpage;
    dlgf_block openblock;
    std::array<int, 4> pos{};
    bool has_pos = false;
    std::array<bool, DLGF_NBUTTONS> has_button{};
    std::array<dlgf_button, DLGF_NBUTTONS> buttons;
    cls_h defck = CLS_NULL;  // the parse-time resource holding DEFINE'd texts

    dlg_parse() = default;
    dlg_parse(const dlg_parse&) = delete;
    dlg_parse& operator=(const dlg_parse&) = delete;
    ~dlg_parse();
};

// ---- Building --------------------------------------------------------------------------------
// Reads the file named in p and builds the object under p.iname; debug lists
// the records first, boxes chooses message boxes for the maxdb refusal.
int dlg_load(dlg_parse& p, bool debug, bool boxes);
// Builds the dialog object from the records.
int dlgb_resource(dlg_parse& p, bool boxes);

// ---- The reader ----------------------------------------------------------------------------
// Reads the file named in p.fname (p.iname set by the caller): 0 or the first
// return code; on failure the records are already freed.
int dlgf_parse(dlg_parse& p);
// Frees every record, empties both names, counts 0, state 1.
void dlgf_free(dlg_parse& p);
// Reads the four position words at the tokenizer: 0 or 198.
int dlgf_position(dlg_parse& p, int& x, int& y, int& cx, int& cy);
// The last position read, kept for as long as the program runs.
std::array<int, 4>& dlgf_lastpos();

// ---- Control statements ---------------------------------------------------------------------
// The kind code of a control keyword (exact, upper case); 0 for another word.
int dlgf_controlkind(const std::string& keyword, bool* single);
// Parses the rest of a control statement (the keyword read) into c.
int dlgf_parsecontrol(dlg_parse& p, const std::string& keyword, dlgf_control& c);
// Builds the control's instance in the page object; out receives it.
int dlgb_control(dlgf_control& c, cls_h page, cls_h dialog, cls_h* out);

// ---- List contents --------------------------------------------------------------------------
// Builds the arrays a contents() source names on the dialog object and
// rewrites contents and values to their names.
int cr_lists(std::string& contents, cls_h dialog, std::string& values);

// ---- Debug listing --------------------------------------------------------------------------
void dlgf_list(const dlg_parse& p);

// ---- The open-dialog table ------------------------------------------------------------------
void dlgtab_reset();
void dlgtab_destroyall();
bool dlgtab_has(const char* name);
int dlgtab_count();
int dlgtab_countshown();
int dlgtab_findhidden();
void dlgtab_remove(int i);
void dlgtab_removename(const char* name);
// Records a name after a build: 0, or 1000 when the table is full of dialogs
// with windows (the caller releases the new dialog).
int dlgtab_add(const char* name);
// The window handle of a dialog object ("hwnd" blob), 0 without one.
pal_hwnd dlg_window(cls_h dialog);
// The predict dialog of the last estimates; false when there is none.
bool dlg_predictname(std::string& out);
