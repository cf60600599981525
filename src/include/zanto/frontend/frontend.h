// The window front end: its process-wide record (the main window, the modal
// state, the window placements, the preferences it keeps), message boxes,
// the preference store's layout, visual styles, start-up and exit, and the
// hook records through which the windows built elsewhere (Results, Command,
// Review, Variables, Viewer, Graph, the editors, the graph and translator
// preference sets) join in when they exist.
//
// The front end runs on the window layer pal (zanto/pal/pal.h).  Console and
// batch runs have no view: the windows exist headlessly and message boxes
// go to the terminal.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "zanto/pal/pal.h"
#include "zanto/pal/pal_canvas.h"
#include "zanto/pal/pal_controls.h"

// ---- Window placements ---------------------------------------------------------------
// Entries of the placement table.
enum win_placement_id : int {
    WPL_RESULTS = 0,
    WPL_COMMAND = 1,
    WPL_REVIEW = 2,
    WPL_VARIABLES = 3,
    WPL_LOG = 4,
    WPL_GRAPH = 5,
    WPL_VIEWER = 6,
    WPL_DATAEDITOR = 7,
    WPL_DOEDITOR = 8,
    WPL_UNUSED = 9,
    WPL_REVIEW_DOCKED = 10,
    WPL_VARIABLES_DOCKED = 11,
    WPL_COUNT = 12
};
struct win_placement {
    std::int16_t shown = 0, x = 0, y = 0, width = 0, height = 0;
};
// The stored name of each entry ("TextWin", ...); entry 9 has none.
const char* win_placementname(int i);
void win_setplacement(int i, int shown, int x, int y, int width, int height);
void win_getplacement(int i, int* shown, int* x, int* y, int* width, int* height);

// ---- The front end's record -------------------------------------------------------------
struct win_state_t {
    pal_hwnd frame = 0, desk = 0, statusbar = 0, toolbar = 0;
    std::string title;  // the frame's normal title (at most 500 bytes)
    std::string title_copy;
    int oskind = 1;                             // the family of the operating system: always 1 here
    int modalstate = 0;                         // 0 none, 1 Data Editor or Browser, 2 programmable dialog
    bool largescreen = false;                   // the screen is wider than 801 and taller than 601 pixels
    bool started = false;                       // start-up has finished; the frame may be restored
    std::int16_t frameplace[4] = {0, 0, 0, 0};  // x, y, width, height ("ZantoWin")
    win_placement placements[WPL_COUNT];
    // Layout metrics, measured once and after a theme change.
    bool measured = false;
    int hborder = 0;      // window width less client width, 0 to 100 (else 8)
    int vextra = 0;       // caption and borders
    int scrollwidth = 0;  // vertical scroll bar
    int statusheight = 0;
    int status_h = 0, status_w = 0;  // the status bar's size as last laid out
    std::uint32_t brushes[6] = {};   // face, shadow, highlight, highlight text, window, window text
    // Visual styles.
    bool isxp = false;    // the system counts as the version with visual styles: never here
    bool xpok = false;    // the visual-styles library may be used
    bool themed = false;  // visual styles are in use
    // A view shows the windows (the web page): the Results window's size
    // then sets the output's line size and page length, and the window is
    // the output's one display (the terminal repeats nothing; --more-- is
    // its own wait).  Not in the console, in batch runs or under the test
    // driver.
    bool viewshows = false;
    // A batch run: the frame stays minimised and the Results window stores
    // no output (the log and the terminal have it).
    bool batch = false;
    // Floating flags of the Review and Variables windows chosen at start-up.
    bool revfloat = false, varfloat = false;
    // Window options kept in the preferences for the windows that read them.
    bool cmd_hastitle = true;
    bool edit_preserve = true, edit_labels = true, edit_vnames = true;
    int table_barflag = 1;  // 1 "RmAll", 2 "RmNone", 3 "RmSel"
    bool doedit_autoindent = false, doedit_autosave = false;
    // Window fonts.
    pal_logfont font_var, font_rev, font_edit, font_cmd;
    bool font_var_set = false, font_rev_set = false;
    // The Do-file Editor's character format, size and tab count.
    std::uint32_t doed_mask = 0, doed_effects = 0, doed_colour = 0;
    long doed_height = 195, doed_offset = 0;
    int doed_charset = 0, doed_pitch = 49;
    std::string doed_face = "Courier New";
    int doed_size = 10, doed_ntabs = 6;
    bool doed_loaded = false;
    // The wparam of the last message fetched (the entry point's result).
    int last_wparam = 0;
};
extern win_state_t win_state;
inline int& win_modalstate = win_state.modalstate;

// ---- Message boxes -------------------------------------------------------------------------
// Kinds: 0 and 4 stop (result 1), 1 and 2 information (0 after OK, else 1),
// 3 and 5 OK/Cancel question (0 OK, 1 Cancel); any other kind shows nothing
// and gives 2.  Up to four lines, joined while each is not empty, titled "Zanto".
int win_msgbox(unsigned kind, const char* l1, const char* l2 = "", const char* l3 = "", const char* l4 = "");
int win_msgboxfor(unsigned kind, pal_hwnd owner, const char* l1, const char* l2 = "", const char* l3 = "",
                  const char* l4 = "");
// The joined text of a box (lines separated by "\r\n").
std::string win_msgboxtext(const char* l1, const char* l2, const char* l3, const char* l4);
int win_stopbox(int report);
int cmd_window(int);
// The programmable dialogs: `window control` (`wdctl`), `window dialog`
// (`wdlg`), `window dialog update` (`wdupdate`, quiet 0; quiet 1 is the
// refresh after a button's command), and the file choosers `window fopen`
// (save 0) and `window fsave` (save 1).
int cmd_wdctl(int);
int cmd_wdlg(int);
int cmd_wdupdate(int quiet);
int dlg_filechooser(int save);
// The programmable dialog's window while it is on the screen, else 0; and
// the focus given to it (the other windows hand it on while it runs).
pal_hwnd wdlg_window();
void wdlg_focus();
// `pwd`, and `cd` (also `chdir`): the current directory shown or changed.
int cmd_pwd(int);
int cmd_cd(int);

// The console's view: boxes printed on the terminal; questions read Enter
// (the default button) or Escape (Cancel) when the input is a terminal, else
// they take the default.  Installed for console and batch runs.
void con_installview(bool batch);
// The console's own view is the one in force: no window can be shown, and
// keys come from the terminal alone.
bool con_consoleview();

// ---- Preferences ------------------------------------------------------------------------------
void win_readvalues(std::int16_t* values, int count, const char* name);
void win_writevalues(const char* name, const std::int16_t* values, int count);
void win_saveplacements();
void win_loadsettings();
bool win_loadfont(const char* section, pal_logfont& font);  // true when nothing is stored
void win_savefont(const char* section, const pal_logfont& font);
bool win_loadcharfmt();  // "DoEdwind"; true when nothing is stored
void win_savecharfmt();
void win_savefonts();
void win_loadfonts();
void win_factoryfont_editor();
void win_factoryfont_command();
void win_factoryfont_doedit();
void cmdw_loadfont();
void doed_loadfont();
void win_prefdefaults();
void win_prefreset();
void win_prefload();
void win_prefsavesets();
void win_loadproxy();
void win_prefsave();
void win_fileassoc(bool force);  // file associations are not kept here: nothing

// The stored form of the proxy password: lower-case hex of AES-256-GCM
// (nonce, ciphertext, tag) under a random key in the file "key" beside the
// settings (owner-only).  Reading also accepts the older scrambled form.
// protect: false when the text cannot be protected (no key file).
bool win_protectpw(const std::string& password, std::string& stored);
std::string win_unprotectpw(const std::string& stored);  // empty when neither form reads
// The older scrambled form (for tests of the reader).
std::string win_scramblepw(const std::string& password, const unsigned char filler[4]);

// Preference sets of the graph windows and the translators, filled by their
// owners; a set without hooks is skipped.  The section is the set's own
// name in the store ("gprinter", "trqtx2ps", ...).
enum win_prefset_id : int {
    PSET_SCHEMES,
    PSET_GRAPHWIN,
    PSET_GPRINTER,
    PSET_EXPORT,
    PSET_PS,
    PSET_EPS,
    PSET_TRANSMAP,
    PSET_QTX2PS,
    PSET_LOG2PS,
    PSET_TXT2PS,
    PSET_QTX2LOG,
    PSET_QTX2TXT,
    PSET_VIEWER2TXT,
    PSET_RESULTS2TXT,
    PSET_VIEWER2PS,
    PSET_RESULTS2PS,
    PSET_QTX2PRN,
    PSET_LOG2PRN,
    PSET_TXT2PRN,
    PSET_VIEWER2PRN,
    PSET_RESULTS2PRN,
    PSET_COUNT
};
struct win_prefset_hooks {
    void (*defaults)() = nullptr;
    void (*load)(const char* section) = nullptr;
    void (*save)(const char* section) = nullptr;
};
extern win_prefset_hooks win_prefsets[PSET_COUNT];
const char* win_prefset_section(int id);

// ---- Visual styles ------------------------------------------------------------------------------
bool win_themeload();
void win_themefree();
void* win_openthemedata(pal_hwnd hwnd, const wchar_t* classes);
long win_closethemedata(void* theme);
long win_drawthemebackground(void* theme, pal_hwnd canvas, int part, int state, const pal_rect* rect,
                             const pal_rect* clip);
long win_getthemecolor(void* theme, int part, int state, int property, std::uint32_t* colour);
void win_setthemeappprops(unsigned flags);
bool win_themeactive();
void win_drawbmpbutton(const pal_drawitem& item);
pal_lresult win_bmpbuttonproc(pal_hwnd hwnd, unsigned msg, pal_wparam wp, pal_lparam lp);
// Makes a small picture button (btnid 4 Reset, 5 Help, 7 Find) of a window.
pal_hwnd win_makebmpbutton(pal_hwnd parent, int id, int btnid, int x, int y, int w, int h);
// The 16 x 16 glyph of a picture (rows of 0/1, 1 for ink): used by views.
const char* const* win_buttonglyph(int btnid);
// The same by the picture's name ("reset", "help", "find"); null for another.
const char* const* win_pictureglyph(const char* name);
// The small buttons' pictures as bitmap resources (109 Reset, 110 Help,
// 111 Find for classic drawing; 112 Find, 113 Help, 114 Reset themed): a
// loaded bitmap is a handle for BM_SETIMAGE, 0 for another resource; the
// name of the picture a loaded bitmap shows, null for a deleted or unknown one.
pal_lparam win_loadbitmap(int resource);
void win_deletebitmap(pal_lparam bitmap);
const char* win_bitmapname(pal_lparam bitmap);

// ---- Main window, start-up and exit ----------------------------------------------------------------
// The front end's part of the program: its start-up, the interpreter's main
// routine (which the program hands over), its clean-up.  Returns the exit
// status.
int win_main(int argc, char** argv, int (*interp_main)(int argc, char** argv));
pal_lresult win_frameproc(pal_hwnd hwnd, unsigned msg, pal_wparam wp, pal_lparam lp);
pal_lresult win_deskproc(pal_hwnd hwnd, unsigned msg, pal_wparam wp, pal_lparam lp);
void win_makebrushes();
void win_freebrushes();
void win_defaultlayout();
void win_measure(int* reswidth, int* resheight, int* viewwidth, int* statusheight);
int win_fontmetrics(pal_textmetric* tm, int kind);
void win_showonscreen(pal_hwnd hwnd, int show);
// Places a side window (Review, Variables) by its placement slot: when the
// slot says shown (or force is set) a missing window is created on the desk,
// docked as its child or floating, and an existing one is moved (a floating
// one along with the main window while Ctrl is held); when the slot says
// hidden an existing window is closed. Returns the window created, or a null
// handle when none was.
pal_hwnd win_placeside(int slot, pal_hwnd frame, bool floating, const char* wclass, const char* title, int force);
// A side window's destruction: its slot keeps the place and says hidden; one
// the user closed by itself (alone) brings the main window and the Command
// window forward.
void win_sidedestroyed(int slot, bool alone);
bool win_exedir(std::string& dir);
bool win_exefile(std::string& name);
bool win_isxp();
int win_exitsavedlg(pal_hwnd owner, const char* message, const char* caption);
bool win_exitnow(bool save);
void win_closeviewers();
void win_exitfree();
// The frame's title from the titles of this user's running copies.
std::string win_choosetitle(const std::vector<std::string>& others);
// Titles of the other running copies (their published title files).
std::vector<std::string> win_runningtitles();
void win_publishtitle(const std::string& title);
void win_unpublishtitle();
// Creates the frame, desk and status bar and loads the preferences (the
// start-up steps before the interpreter runs); false when the frame could
// not be made.  win_shutdown undoes it after the interpreter returns.
bool win_startup(bool batch);
void win_shutdown();
// ---- The dialog boxes of the File, Log and Help menus ---------------------------------------
// Each types a command into the keyboard queue (win_filename: a name into the
// Command window); true when it typed one.  Cancelling types nothing.
// A chosen name as it is typed: in double quotes, or in compound quotes when
// it holds a double quote; false after a stop box when it holds a control
// character (it would end or edit the command line).
bool win_quotename(const std::string& name, std::string& quoted);
// Types a command line and a carriage return into the keyboard queue.
void win_typecommand(const std::string& line);
bool win_filename();      // 130: " name " at the Command window's caret
bool win_opendata();      // 160: use "name", clear (asking first when the data changed)
bool win_opengraph();     // 48: graph use "name"
bool win_dodialog();      // 142: do "name"
bool win_saveas();        // 161 and the exit's save: save or saveold "name"[, replace]
void win_savedata();      // 46: save "S_FN", replace, or win_saveas without a name
void win_logbegin();      // 110: log using "name"[, append|replace][ qtx|text]
void win_logcmd(int id);  // 79, 110-113, 115
// "Logup1"/"Logup2": 111 close, 112 suspend, 113 resume, or -1 (nothing, or
// the log shown in the Viewer).
int win_logupdlg();
void win_translatedlg();  // "Translate": translate "in" "out", replace linesize(#) translator(qtx2log)
void win_aboutbox(pal_hwnd owner);
// The dialog procedures of "Logapnd", "Logup1"/"Logup2", "Translate" and "AboutBox".
pal_lresult win_logapndproc(pal_hwnd dlg, unsigned msg, pal_wparam wp, pal_lparam lp);
pal_lresult win_logupproc(pal_hwnd dlg, unsigned msg, pal_wparam wp, pal_lparam lp);
pal_lresult win_translateproc(pal_hwnd dlg, unsigned msg, pal_wparam wp, pal_lparam lp);
pal_lresult win_aboutproc(pal_hwnd dlg, unsigned msg, pal_wparam wp, pal_lparam lp);
// The last line width of the translate dialog (79 at first).
extern int win_translatewidth;
// The status bar's text.
void win_setstatus(const char* text);

// Windows of the libraries above the front end that its layout, preferences
// and exit reach, grouped by the library that fills them in its install
// routine; an empty entry means there is no such window.
struct win_hooks_t {
    // viewer/window: the Viewer's class (chained after graphwin's), its
    // placement, and the topmost Viewer at exit (0 when none).
    void (*register_classes)() = nullptr;  // also graphwin: the Graph window's class
    void (*viewer_move)() = nullptr;
    pal_hwnd (*topviewer)() = nullptr;
    // graphwin: the Graph window re-placed.
    void (*graph_resize)() = nullptr;
    // doeditor: its placement and font, the open editor, its temporary
    // do-files erased at exit.
    void (*doedit_resize)() = nullptr;
    void (*doedit_applyfont)() = nullptr;
    pal_hwnd (*doedit_window)() = nullptr;
    void (*doedit_exit)() = nullptr;
    // dataeditor: its placement and font.
    void (*dataeditor_move)() = nullptr;
    void (*dataeditor_applyfont)() = nullptr;
    // dialogs: the button bitmaps, loaded at start-up and deleted at exit.
    void (*dialogs_loadbitmaps)() = nullptr;
    void (*dialogs_freebitmaps)() = nullptr;
};
extern win_hooks_t win_hooks;

// ---- The session windows -------------------------------------------------------------------------
// System commands the windows add to their system menus.
inline constexpr unsigned SC_FONT = 0xF200, SC_REVSAVE = 0xF300, SC_REVCOPY = 0xF700;

// The Command window (class "ZaCommand", rich edit 201).  The entry points
// work whether or not the window exists; without it they type into the
// keyboard queue (settext: byte 24 first, so the text arrives as typed).
inline constexpr int CMDW_EDIT_ID = 201;
void cmdw_register();
void cmdw_place(int force);
void cmdw_show();
void cmdw_settext(const char* text);
void cmdw_insert(const char* text);
void cmdw_submit();
int cmdw_linelength();
void cmdw_settitlebar(int flag);  // `set cmdtitle`
void cmdw_setfont();              // win_state.font_cmd onto the edit control
bool cmdw_fontdialog();           // true when a font was chosen
void cmdw_complete();             // Tab: the rest of a variable name at the caret
pal_hwnd cmdw_frame();
pal_hwnd cmdw_edit();
int cmdw_recallindex();
// True once after a line was submitted from the window (the line reader
// then places the window again, which also resets the recall index).
bool cmdw_takesubmitted();

// The Review window (class "ZaReview"): a list of the latest commands,
// docked in the desk (slot 10) or floating (slot 2).
void revw_register();
void revw_place(int force);
void revw_show();
void revw_setfloat(int flag);
void revw_additem(const char* text);
void revw_copyall();
void revw_saveas();
// Writes the rows to path, whole or not at all: "" or the first line of the
// box that says why it could not.
const char* revw_writerows(const std::string& path);
void revw_restoreproc();
void revw_trim();  // rows beyond `reventries` go, oldest first
pal_hwnd revw_frame();
pal_hwnd revw_list();
bool revw_floating();

// The variable target: where the Variables window and the drop-down
// variable list send names (" name").  At start-up the Command window
// ("Command Window", cmdw_insert), which sets itself again on its focus.
struct varw_target {
    char label[81] = "";
    void (*callback)(const char* text, pal_hwnd window) = nullptr;
    pal_hwnd window = 0;
};
void varw_settarget(const varw_target* t);  // null clears it; the header is repainted
void varw_gettarget(varw_target* t);
void varw_cleartarget(varw_target* t);
void varw_sendtarget(const char* text);  // the callback, then the focus to the target window
pal_lresult varw_totarget(unsigned msg, pal_wparam wp, pal_lparam lp);  // keys typed elsewhere
void varw_commandtarget(pal_hwnd edit);                                 // the Command window as the target
// The Variables window (frame "ZaVars", pane "ZaVarsCl"), docked (slot 11)
// or floating (slot 3); varw_repaint runs before every prompt.
void varw_register();
void varw_place(int force);
void varw_show();
void varw_setfloat(int flag);
void varw_repaint();
void varw_setfont();
pal_hwnd varw_frame();
pal_hwnd varw_pane();
int varw_top();
bool varw_floating();
// The drop-down variable list of a dialog's variable field.  The field's
// frame (class VARW_FIELD_CLASS) is made with a varw_dropcontrol as its
// creation parameter and carries the property "edit" (its text field) and
// "height" (the designed height less 20).  varname 1: a field for one
// variable, whose list closes after a choice.
inline constexpr const char* VARW_FIELD_CLASS = "varlisthwnd";
struct varw_dropcontrol {
    int varname = 0;
    void (*settarget)(varw_dropcontrol* self) = nullptr;  // the field becomes the variable target
};
void varw_dropcreate();             // classes, and the popup made hidden
int varw_dropdown(pal_hwnd field);  // 1 when the list opened
int varw_closedropdown();           // the open list tracks the pointer; 1 when posted
pal_hwnd varw_droppopup();
pal_hwnd varw_droplist();
int varw_dropselected();  // 1-based, -1 none
// The Results window (frame "ZantoSTextDarea", pane "ZantoSText") around
// the text engine's record view_results.
void resw_register();
void resw_place(int create);
// Joins the Results window to the main output context once it exists (not in
// batch runs); start-up calls it when the context is made.
void resw_joinoutput();
void resw_setlinegap(int gap);
int resw_linegap();
void resw_command(int id);
pal_hwnd resw_frame();
pal_hwnd resw_pane();
// Scrolls a pane one line per 40 units of wheel delta (up for a positive delta).
void win_wheel(pal_hwnd pane, int delta);

// The commands on windows: `winexec`, `subwin` (also `window manage`),
// `notify`, `sysmenu`, `printgr`, `doedit`.
int cmd_winexec(int);
int cmd_subwin(int);
int cmd_notify(int);
int cmd_sysmenu(int);
int cmd_printgr(int);
int cmd_doedit(int);
// Window utilities.
void win_focus(pal_hwnd h);      // top and focus, when it is still a window
void win_focusnext(pal_hwnd h);  // the next visible desk window below the topmost one
// A system key (WM_SYSKEYDOWN, WM_SYSKEYUP, WM_SYSCHAR) of a window with a
// frame of its own (the Viewer, the Data Editor): Alt+F4 closes it, any
// other goes to the main window, where Alt and a letter open its menus.
pal_lresult win_framesyskey(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp);
// Moves a window; x = y = -1 keeps its position, w = h = -1 its size.
void win_movewindow(pal_hwnd h, int x, int y, int w, int hh);
bool win_hasnondigit(const char* text);  // "" gives false
int win_editend(pal_hwnd edit);          // the position after the last character
bool win_pastetext(pal_hwnd edit);       // the clipboard's text over the selection, within the limit
void win_removeprops(pal_hwnd h);        // every property of a window removed
// The two directory slots: 0 the program's current directory, 1 the one the
// file dialogs last ended in; both hold the current directory at start-up.
// win_savecwd stores the current directory in a slot (an empty text when it
// cannot be read); win_restorecwd changes to a slot's directory (false when
// the slot is empty or the change fails).
void win_savecwd(int slot);
bool win_restorecwd(int slot);
const std::string& win_cwdslot(int slot);
// A file dialog run between the slots: it opens in slot 1's directory
// (unless the caller named one) and the program's directory is the same
// after it; slot 1 then holds the folder of the chosen file, which comes
// back as a full path.  True when a file was chosen.
struct pal_openfilename;
bool win_filedialog(pal_openfilename& ofn, bool save);
// The General Preferences sheet, opened at page 0 to 4.
void genpref_open(int page);
// The sixteen custom colours of the colour dialog (0x00BBGGRR).
extern std::uint32_t genpref_customcolours[16];

// Fills the front end's hooks for the session windows (install.cpp).
void win_installsessionwindows();
// The session windows' classes, registered at start-up before the other
// libraries' (session_windows.cpp); the Results and Viewer windows'
// preferences, fonts and default schemes.
void win_registersessionclasses();
void win_textwinloadprefs();
void win_textwinsaveprefs();
void win_textwinloadfonts();
void win_textwinsavefonts();
void win_textwindefaultschemes();

// ---- The keyboard queue's waits over the window layer ----------------------------------------------
// Routes one fetched message: the find dialogs, then the accelerator tables
// "EdAccel" (while the Do-file Editor's text has the focus) or "GlAccel", then
// dispatch.
int con_dispatchmsg(const pal_msg& msg);
// The windows and tables the routing consults, published by their owners.
struct con_routing_t {
    pal_hwnd doedit_find = 0;  // the Do-file Editor's Find/Replace dialog
    pal_hwnd viewer_find = 0;  // the Viewer's Find dialog
    pal_hwnd doedit_text = 0;  // the Do-file Editor's text control
    pal_hwnd doedit_window = 0;
    pal_haccel edaccel = 0, glaccel = 0;
};
extern con_routing_t con_routing;
// Installs the pumps, the sleep and the refused-Break box of the window
// layer in place of the console stand-ins.
void con_installpumps();
// 1 while a wait for a key is blocked in the message loop.
extern bool con_waiting;
extern bool con_restored;
int con_getkeyflash(const char* title);
int con_attention(const char* title);
