// Text windows: the engine shared by the Results window and the Viewer.
//
// - Line stores: `resw_ring`, an in-memory ring of variable-length lines of
//   fixed total size (the Results window's scroll-back), and `view_spool`, a
//   temporary file of records that only grows (a Viewer's document).  Both
//   number lines from 1 and find a line by walking links from the nearest of
//   the oldest line, the newest line and the line found last.
// - The text-window record `view_window`: styles, the six colour schemes,
//   the font, the stored preferences.
// - The output sink, paging at --more--, resizing, scrolling, painting into
//   pal's text canvas, selection with the mouse, links and the status bar.
// - Copying the selection as text, as a table and as HTML; find and markers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "zanto/pal/pal.h"
#include "zanto/pal/pal_canvas.h"

struct qtx_line;
struct view_history;

// ---- The ring ------------------------------------------------------------------------------
// One block: a header of ten 32-bit words (byte offsets from the block's
// start; RESW_NONE marks "none"), then the data area of slots
// {back, forward, bytes}.
inline constexpr std::uint32_t RESW_NONE = 0xFFFFFFFFu;
struct resw_ring {
    std::uint32_t base;       // start of the data area
    std::uint32_t end;        // first byte past it
    std::uint32_t oldest;     // slot of the oldest line held
    std::uint32_t tail;       // the open slot behind the newest line
    std::uint32_t wrapslot;   // the slot that ended the data at the last wrap
    std::uint32_t found;      // slot of the line found last
    std::uint32_t oldestnum;  // number of the oldest line held
    std::uint32_t nextnum;    // number the next appended line gets
    std::uint32_t foundnum;   // number of the line in found
    std::uint32_t owned;      // bytes allocated by the ring itself; 0 for a caller's block
};
static_assert(sizeof(resw_ring) == 40);
// With memory: the caller's block of size bytes (at least 1000).  Without:
// size is raised to 1000 and size + 40 bytes are allocated.  NULL on failure.
resw_ring* resw_ringinit(std::size_t size, void* memory = nullptr);
void resw_ringfree(resw_ring* ring);  // frees a ring that allocated itself
int resw_ringappend(resw_ring* ring, const void* data, int length);
int resw_ringreplace(resw_ring* ring, const void* data, int length);
const unsigned char* resw_ringline(resw_ring* ring, int n, int* length);
// Links walked by the finds so far (how painting's cost is checked).
extern std::uint64_t resw_ringsteps;

// ---- The spool -----------------------------------------------------------------------------
// A temporary file of kind "i": the sentinel {-1, 0} at offset 0, then
// records {back, length, bytes} (32-bit words in machine order).  Offsets
// are 64-bit so that a document over 2 GB does not wrap.
struct view_spool {
    std::int64_t tail = 8;     // where the next record's header goes
    std::int64_t found = 0;    // offset of the record found last; 0 none
    std::int64_t filepos = 0;  // where the file stands; 0 after an error
    int fd = -1;               // -1 while closed
    int nextnum = 1;
    int foundnum = 0;
    int bufsize = 2;            // the longest record accepted
    int lastlen = 0;            // length of the newest record
    std::uint32_t filenum = 0;  // names the file
    std::uint64_t reads = 0;    // records read by the finds (cost check)
    unsigned char* buffer = nullptr;
};
inline constexpr int VIEW_SPOOLBUF = 1642;  // the largest rendered line
view_spool* view_spoolnew(int buffersize);
void view_spoolreset(view_spool* spool);
bool view_spoolclear(view_spool* spool);  // true on failure
void view_spoolclose(view_spool* spool);
bool view_spoolreopen(view_spool* spool);  // true on success
void view_spoolfree(view_spool* spool);
int view_spoolappend(view_spool* spool, const void* data, int length);
int view_spoolreplace(view_spool* spool, const void* data, int length);
const unsigned char* view_spoolline(view_spool* spool, int n, int* length);
std::string view_spoolname(const view_spool* spool);

// ---- The text-window record ------------------------------------------------------------------
struct view_style {
    int red = 0, green = 0, blue = 0;
    std::uint32_t colour = 0;  // 0x00RRGGBB
    bool bold = false, underline = false;
};
struct view_schemeentry {
    int red = 0, green = 0, blue = 0;
    bool bold = false, underline = false;
};
inline constexpr int VIEW_NSCHEMES = 6, VIEW_NSTYLES = 8;
struct view_selection {
    bool active = false, autoscroll = false;
    long anchorline = -1, endline = -1, lastrow = -1;
    int anchorcol = -1, endcol = -1, lastcol = -1;
    long linkline = -1;
    int linkindex = -1;
};
struct view_window {
    pal_hwnd pane = 0, frame = 0, statusbar = 0;
    int statusheight = 0;
    pal_logfont font;  // the font description (kept for the preferences)
    std::uintptr_t timer = 0;
    int timerid = 0;
    view_style styles[VIEW_NSTYLES];
    std::uint32_t bgbrush = 0;  // colour of the background brush
    view_schemeentry schemes[VIEW_NSCHEMES][VIEW_NSTYLES];
    int placeslot = 0;
    std::int16_t place[4] = {0, 0, 0, 0};
    std::string name;  // "Reswind" or "Lookwind"
    int kind = -1;     // 0 Results, 1 Viewer; -1 before initialisation
    int pagelines = 25;
    long newest = 0;
    long top = 0;
    int columns = 80;
    int linegap = 0;
    int lineheight = 10, charheight = 10, charwidth = 10;
    int leftmargin = 0, topmargin = 0;
    resw_ring* ring = nullptr;
    view_spool* spool = nullptr;
    int storekind = 1;  // 0 ring, 1 spool
    view_selection sel;
    int scheme = 0;
    bool follow = false;
    bool lastfinished = true;
    pal_hwnd finddlg = 0;
    // Counters of the pane's updates: contents moved by whole rows (the
    // pixels kept) and full repaints.
    std::uint64_t rowshifts = 0, repaints = 0;
    std::string status;            // the status bar's part 0
    int mousex = -1, mousey = -1;  // the pointer's last position in the pane
    // The Viewer's frame (viewer/window): its history of documents, the
    // seven toolbar buttons and their enabled flags, the toolbar font and
    // sizes, the command field with the procedure it replaced, and the
    // flags of an open context menu, an unseen creation and a pressed Ctrl.
    view_history* history = nullptr;
    pal_hwnd buttons[7] = {0, 0, 0, 0, 0, 0, 0};
    bool enabled[7] = {false, false, false, false, false, false, false};
    pal_logfont tbfont;
    int tbheight = 20, buttonwidth = 60;
    pal_hwnd cmdfield = 0, findbutton = 0;
    pal_wndproc cmdproc = nullptr;
    bool menuopen = false, creating = false, ctrldown = false;
};
extern view_window view_results;  // "Reswind"
extern view_window view_viewer;   // the main Viewer, "Lookwind"
// The Viewer-busy flag: set while a Viewer request runs; links are not
// followed and the Viewer's frame ignores keys and commands meanwhile.
extern bool viewer_busy;

void view_init(view_window* w);
void view_initwindows();
void view_schemedefault(int scheme, view_window* w);
void view_defaultscheme(view_window* w);
void view_applyscheme(view_window* w);
void view_stylecolors(view_window* w);
void view_stylecolor(view_window* w, int entry);
void view_bgbrush(view_window* w);
void view_loadprefs(view_window* w);
void view_saveprefs(view_window* w);
// One custom scheme's eight entries read from or written to a registry
// section as the lists "pen_ul", "pen_bold", "pen_red", "pen_green" and
// "pen_blue" (up to eight comma-separated numbers; absent values kept).
void view_readscheme(view_schemeentry* entries, const char* section);
void view_writescheme(const view_schemeentry* entries, const char* section);
void view_loadscrollbuf(const char* section);
void view_savescrollbuf(const char* section);
void view_defaultfont(view_window* w);
void view_loadfont(view_window* w);
void view_savefont(view_window* w);
void view_setfonts(view_window* w);
const char* view_schemename(int scheme);
// The first line index that can be shown (0 for a spool, the ring's oldest
// number - 1 for a ring) and a line of the window's store by number.
long view_firstindex(const view_window* w);
const qtx_line* view_line(view_window* w, long number);

// ---- Sink, paging, size, scrolling, painting ----------------------------------------------------
int view_sinkline(view_window* w, const qtx_line* line, int code);
// The form a qtx context takes as its sink (user: the view_window).
int view_sink(void* user, const qtx_line* line, int code);
int view_more();
void view_resize(view_window* w, int height, int width);
void view_setscroll(view_window* w);
// Scroll codes.
enum {
    VIEW_LINEUP = 0,
    VIEW_LINEDOWN = 1,
    VIEW_PAGEUP = 2,
    VIEW_PAGEDOWN = 3,
    VIEW_THUMBPOSITION = 4,
    VIEW_THUMBTRACK = 5,
    VIEW_TOP = 6,
    VIEW_BOTTOM = 7
};
void view_scroll(view_window* w, int code, long position = 0);
// Repaints the pane's text canvas from the store (the rows from top).
void view_paint(view_window* w);
bool view_insel(const view_window* w, long index);
bool view_incell(const view_window* w, int column, long index);
void view_clearsel(view_window* w);
void view_mousedown(view_window* w, int x, int y);
void view_mousemove(view_window* w, bool leftdown, int x, int y);
void view_mouseup(view_window* w, int x, int y, bool shift, bool middle);
void view_autoscroll(view_window* w);
void view_hover(view_window* w, int x, int y);
// Brings the window's frame to the front with the focus.
void view_raise(view_window* w);
// Makes pane the window's text pane (its timer and mouse messages find the record).
void view_attach(view_window* w, pal_hwnd pane);
bool view_linkcursor();  // the link cursor is showing
void view_setstatus(view_window* w, const char* text, int kind, int part);
void view_clearstatus(view_window* w);
std::string view_statustext(const char* text, int kind);

// What the text windows need of the front end and the Viewer, filled by
// their owners; an empty entry gives the answer noted.
struct view_hooks_t {
    bool (*morewaiting)() = nullptr;            // a --more-- wait is in progress (false)
    bool (*keypending)() = nullptr;             // keys are queued (false)
    bool (*minimised)() = nullptr;              // the main window is minimised (false)
    bool (*cmdlinetext)() = nullptr;            // the Command window's line holds text (false)
    int (*modalstate)() = nullptr;              // 1 while the Data Editor is open (0)
    int (*getkeymore)() = nullptr;              // the --more-- key (a blank)
    void (*morebutton)(bool enable) = nullptr;  // the toolbar's More button (nothing)
    void (*repaintvars)() = nullptr;            // the Variables window (nothing)
    // The Results window's size sets the output's line size and --more--
    // page length (true); false while no view shows the window.
    bool (*sizesoutput)() = nullptr;
    void (*pumpinput)() = nullptr;  // queued input dispatched (nothing)
    // The stored font of a section: true when none is stored (the default font).
    bool (*loadfont)(const char* section, pal_logfont& font) = nullptr;
    void (*savefont)(const char* section, const pal_logfont& font) = nullptr;
    // A followed link: its text and kind, the target (0 the window itself,
    // 1 the main Viewer, 2 the topmost Viewer or the main one).
    void (*request)(view_window* from, const char* text, int kind, int target) = nullptr;
};
extern view_hooks_t view_hooks;

// ---- Copy --------------------------------------------------------------------------------------
// 0 text, 1 table, 2 table as HTML.
void view_copysel(view_window* w, int mode);
// The table-copy mode (1 remove all bars, 2 none, 3 smart); not stored.
int view_tabcopymode();
void view_settabcopymode(int mode);
int view_tabcopydlg();  // the "Tabcopy" dialog; its result button
std::string view_htmlfragment(const std::string& text);
void view_tabmask(char* mask, const char* line, int length, int mode);
void view_tabbounds(unsigned char* map, const char* mask);
int view_tabline(char* line, const unsigned char* map, int length, int mode);
// The text of the selection, before any table conversion.
std::string view_seltext(view_window* w, bool* multiline = nullptr);

// ---- Find and markers --------------------------------------------------------------------------
// Opens (or focuses) the modeless find dialog; false when it cannot be made.
bool view_finddlg(view_window* w);
// The frame's handler of the registered "commdlg_FindReplace" message (lp:
// the dialog's record): the dialog closing, or one search.
void view_findmessage(view_window* w, pal_lparam lp);
void view_findnext(view_window* w, const char* text, bool down, bool matchcase);
bool view_findwrap(view_window* w, const char* text, bool down, bool matchcase);
void view_showmatch(view_window* w);
long view_findmarker(view_window* w, const char* name);
void view_reverse(char* text);

// ---- Capture of printed output into a Viewer (viewer_capture.cpp) -----------------
bool view_capturebegin(view_window* v, int linesize);  // true on failure
bool view_capturestart(view_window* v, int linesize);
void view_captureend();
bool view_nocapture();  // true outside a capture
