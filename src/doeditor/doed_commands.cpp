// The Do-file Editor's commands: the menu bar, the accelerator table
// "EdAccel", the toolbar's and the menus' states, Do and Run through a
// temporary do-file typed into the keyboard queue, Go to Line, and the
// commands on lines, case, transposition and brackets.
//
// Every command works on the control's own text, where a line break is one
// byte ("\r").
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "zanto/frontend/console.h"
#include "zanto/doeditor/doedit.h"
#include "zanto/frontend/frontend.h"
#include "zanto/frontend/menus.h"
#include "zanto/core/paths.h"

namespace {

// Accepts both break characters, although the control's own text uses "\r".
bool is_break(char c) { return c == '\r' || c == '\n'; }

// Steps back until the character before pos is a break. In "ab\rcd", position 4 gives 3, and
// position 2, the break itself, gives 0. Positions outside the text are clamped first.
long line_start(const std::string& t, long pos)
{
    pos = std::clamp(pos, 0L, static_cast<long>(t.size()));
    while (pos > 0 && !is_break(t[static_cast<std::size_t>(pos - 1)]))
        --pos;
    return pos;
}

// The end of the line holding pos, without its break.
long line_end(const std::string& t, long pos)
{
    // In "ab\rcd", position 0 gives 2, where the break stands, and position 4 gives 5, the end of
    // the text.
    const long n = static_cast<long>(t.size());
    pos = std::clamp(pos, 0L, n);
    while (pos < n && !is_break(t[static_cast<std::size_t>(pos)]))
        ++pos;
    return pos;
}

// The same, with its break.
long line_next(const std::string& t, long pos)
{
    // In "ab\rcd", position 0 gives 3. The last line has no break to include, so position 4 gives
    // 5.
    const long e = line_end(t, pos);
    return e < static_cast<long>(t.size()) ? e + 1 : e;
}

// The whole lines of a selection: from the start of its first line to the end
// of its last with the break; a selection that ends at the very start of a
// line leaves that line out.
void whole_lines(const std::string& t, long a, long b, long& from, long& to)
{
    from = line_start(t, a);
    // The test b > a matters: a bare caret at the start of a line still means that line. In
    // "ab\rcd\r", the selection 1 to 3 gives 0 to 3, while a caret at 3 gives 3 to 6.
    if (b > a && line_start(t, b) == b)
        to = b;
    else
        to = line_next(t, b);
}

void beep() { pal_messagebeep(0xFFFFFFFFu); }

// Selects the range and replaces the selection; the 1 lets the control undo it. Equal ends insert,
// and an empty text deletes. Callers set the selection they want afterwards.
void replace_range(long a, long b, const std::string& with)
{
    doed_setsel(a, b);
    pal_sendmessage(doed_st.text, EM_REPLACESEL, 1, reinterpret_cast<pal_lparam>(with.c_str()));
}

bool is_open(char c) { return c == '(' || c == '[' || c == '{'; }
bool is_close(char c) { return c == ')' || c == ']' || c == '}'; }

// Does nothing while there is no toolbar.
void enable_tool(int id, bool on)
{
    if (doed_st.toolbar)
        pal_sendmessage(doed_st.toolbar, TB_ENABLEBUTTON, static_cast<pal_wparam>(id), on ? 1 : 0);
}

bool can_paste() { return pal_isclipboardformatavailable(PAL_CF_TEXT); }

}  // namespace

// ---- The menu bar and the accelerators ---------------------------------------------------------------

pal_hmenu doed_makemenubar()
{
    // doed_initmenupopup finds menus by position, with Edit at 1 and Tools at 3, so the order of
    // the popups below must match it. The key names after the tabs are only shown;
    // doed_defineaccelerators makes keys work.
    const pal_hmenu bar = pal_createmenu();
    struct item {
        int id;
        const char* text;
    };
    auto popup = [&](const char* title, std::initializer_list<item> items) {
        const pal_hmenu m = pal_createpopupmenu();
        for (const item& it : items) {
            // An id of 0 stands for a separator, and its text is ignored.
            if (it.id == 0)
                pal_appendmenu(m, MF_SEPARATOR, 0, nullptr);
            else
                pal_appendmenu(m, MF_STRING, static_cast<std::uintptr_t>(it.id), it.text);
        }
        pal_appendmenu(bar, MF_POPUP, m, title);
    };
    popup("&File", {{DOED_NEW, "&New\tCtrl+N"},
                    {DOED_OPEN, "&Open...\tCtrl+O"},
                    {DOED_SAVE, "&Save\tCtrl+S"},
                    {DOED_SAVEAS, "Save &As...\tShift+Ctrl+S"},
                    {0, ""},
                    {DOED_INSERTFILE, "&Insert File..."},
                    {0, ""},
                    {DOED_PRINT, "&Print...\tCtrl+P"},
                    {0, ""},
                    {DOED_CLOSE, "&Close\tAlt+F4"}});
    popup("&Edit", {{DOED_UNDO, "&Undo\tCtrl+Z"},
                    {0, ""},
                    {DOED_CUT, "Cu&t\tCtrl+X"},
                    {DOED_COPY, "&Copy\tCtrl+C"},
                    {DOED_PASTE, "&Paste\tCtrl+V"},
                    {DOED_CLEAR, "Cle&ar\tDel"},
                    {0, ""},
                    {DOED_SELECTALL, "Select A&ll\tCtrl+A"},
                    {DOED_SELECTLINE, "Select Line\tCtrl+Shift+Y"},
                    {DOED_DELETELINE, "Delete Line\tCtrl+Y"},
                    {DOED_CHANGECASE, "Change Case\tCtrl+U"},
                    {0, ""},
                    {DOED_SHIFTLEFT, "Shift Left\tCtrl+Shift+I"},
                    {DOED_SHIFTRIGHT, "Shift Right\tCtrl+I"},
                    {0, ""},
                    {DOED_PREFERENCES, "Pre&ferences..."}});
    popup("&Search", {{DOED_FIND, "&Find...\tCtrl+F"},
                      {DOED_FINDNEXT, "Find &Next\tF3"},
                      {DOED_REPLACE, "Replace...\tCtrl+H"},
                      {0, ""},
                      {DOED_GOTOLINE, "Go to Line...\tCtrl+L"},
                      {DOED_BALANCE, "Balance\tCtrl+B"},
                      {DOED_MATCH, "Match\tCtrl+5"}});
    popup("&Tools", {{DOED_DO, "&Do\tCtrl+D"},
                     {DOED_RUN, "&Run\tCtrl+R"},
                     {0, ""},
                     {DOED_DOSELECTION, "Do &Selection"},
                     {DOED_DOTOBOTTOM, "Do to &Bottom\tCtrl+Shift+D"}});
    return bar;
}

void doed_defineaccelerators()
{
    constexpr auto k = pal_virtkey;
    constexpr unsigned VK_F3 = 0x72;
    // A letter with and without Shift needs two entries, as Ctrl+S and Shift+Ctrl+S show. Find
    // Next has two keys, F3 and Ctrl+G, and the Alt+arrow commands appear in no menu. Ctrl+Z,
    // Ctrl+X, Ctrl+C and Ctrl+A are named in the menu but not listed here, so this table does not
    // turn them into commands.
    pal_defineaccelerators("EdAccel", {k(FCONTROL, 'N', DOED_NEW),
                                       k(FCONTROL, 'O', DOED_OPEN),
                                       k(FCONTROL, 'S', DOED_SAVE),
                                       k(FCONTROL | FSHIFT, 'S', DOED_SAVEAS),
                                       k(FCONTROL, 'P', DOED_PRINT),
                                       k(FCONTROL, 'V', DOED_PASTE),
                                       k(FCONTROL | FSHIFT, 'Y', DOED_SELECTLINE),
                                       k(FCONTROL, 'Y', DOED_DELETELINE),
                                       k(FCONTROL, 'U', DOED_CHANGECASE),
                                       k(FCONTROL | FSHIFT, 'I', DOED_SHIFTLEFT),
                                       k(FCONTROL, 'I', DOED_SHIFTRIGHT),
                                       k(FCONTROL, 'F', DOED_FIND),
                                       k(0, VK_F3, DOED_FINDNEXT),
                                       k(FCONTROL, 'G', DOED_FINDNEXT),
                                       k(FCONTROL, 'H', DOED_REPLACE),
                                       k(FCONTROL, 'L', DOED_GOTOLINE),
                                       k(FCONTROL, 'B', DOED_BALANCE),
                                       k(FCONTROL, '5', DOED_MATCH),
                                       k(FCONTROL, 'D', DOED_DO),
                                       k(FCONTROL, 'R', DOED_RUN),
                                       k(FCONTROL | FSHIFT, 'D', DOED_DOTOBOTTOM),
                                       k(FALT, VK_RIGHT, DOED_TRANSPOSE_RIGHT),
                                       k(FALT, VK_LEFT, DOED_TRANSPOSE_LEFT),
                                       k(FALT, VK_UP, DOED_MOVE_UP),
                                       k(FALT, VK_DOWN, DOED_MOVE_DOWN)});
}

// ---- States of the toolbar and the menus ------------------------------------------------------------------

void doed_updatetools(bool focus)
{
    // With focus false, every button handled here is disabled. Otherwise Cut and Copy need a
    // selection, and Undo and Paste ask the control and the clipboard.
    doed_state& s = doed_st;
    if (!s.toolbar || !s.text)
        return;
    long a = 0, b = 0;
    doed_getsel(a, b);
    for (int id : {DOED_NEW, DOED_OPEN, DOED_SAVE, DOED_PRINT, DOED_FIND})
        enable_tool(id, focus);
    enable_tool(DOED_CUT, focus && a != b);
    enable_tool(DOED_COPY, focus && a != b);
    enable_tool(DOED_UNDO, focus && pal_sendmessage(s.text, EM_CANUNDO) != 0);
    enable_tool(DOED_PASTE, focus && can_paste());
    // Uses the same condition that doed_do tests, so the buttons are off whenever it would refuse
    // to start.
    enable_tool(DOED_DO, focus && win_modalstate == 0);
    enable_tool(DOED_RUN, focus && win_modalstate == 0);
}

void doed_initmenupopup(pal_hmenu menu)
{
    doed_state& s = doed_st;
    if (!s.menubar || !s.text)
        return;
    long a = 0, b = 0;
    doed_getsel(a, b);
    auto set = [&](int id, bool on) {
        pal_enablemenuitem(menu, static_cast<unsigned>(id), on ? MF_ENABLED : MF_GRAYED);
    };
    // Only Edit and Tools have items that depend on the state; the other popups are left as they
    // are.
    if (menu == pal_getsubmenu(s.menubar, 1)) {
        set(DOED_UNDO, pal_sendmessage(s.text, EM_CANUNDO) != 0);
        set(DOED_CUT, a != b);
        set(DOED_COPY, a != b);
        set(DOED_PASTE, can_paste());
    } else if (menu == pal_getsubmenu(s.menubar, 3)) {
        // Do Selection needs a selection as well, matching the beep in doed_do when there is none.
        const bool free = win_modalstate == 0;
        set(DOED_DO, free);
        set(DOED_RUN, free);
        set(DOED_DOTOBOTTOM, free);
        set(DOED_DOSELECTION, free && a != b);
    }
}

// ---- Do and Run ----------------------------------------------------------------------------------------

void doed_do(bool run, int kind)
{
    // kind 0 takes the selection, or the whole text when nothing is selected; 1 takes everything
    // from the start of the selection to the end of the text; 2 takes the selection and refuses an
    // empty one. run chooses only which command word is typed.
    doed_state& s = doed_st;
    if (!s.text || win_modalstate != 0)
        return;
    // With autosave on, a save that does not succeed stops the command before anything is written
    // or typed.
    if (win_state.doedit_autosave && !doed_save())
        return;
    long a = 0, b = 0;
    doed_getsel(a, b);
    const bool empty = a == b;
    const std::string t = doed_gettext();
    bool selection = true;
    if (kind == 1) {
        // Moving b to the end makes the rest of the text the selection, even when only a caret was
        // set.
        b = static_cast<long>(t.size());
    } else if (kind == 2 && empty) {
        beep();
        return;
    } else if (kind == 0 && empty) {
        selection = false;
    }
    if (selection) {
        long from = 0, to = 0;
        // Part of a line would be no complete command, so the range grows to whole lines. It is
        // also selected in the control, because doed_writefile is told to write the selection and
        // gets no range.
        whole_lines(t, a, b, from, to);
        doed_setsel(from, to);
    }
    // Each Do writes its own file: a queued `do` still finds its own text.
    char name[PATH_BUFSIZE];
    tmp_filename(name, sizeof name, 'D', s.tempcount);
    std::string quoted;
    // The path will be typed as part of a command line, so a name that cannot be quoted ends the
    // command before the file is written.
    if (!doed_quotepath(name, quoted)) {
        win_msgboxfor(0, s.window, "Could not run the text: the temporary file's name", name,
                      "holds a control character.");
        return;
    }
    if (!doed_writefile(name, s.window, selection, false))
        return;
    // The number goes up only after the file was written, so a failed attempt uses the same number
    // next time.
    ++s.tempcount;
    s.tempfiles.emplace_back(name);
    // The command line is put into the keyboard queue, and key 13, Enter, submits it. It therefore
    // runs when the queue is read, not inside this call.
    con_pushstr((std::string(run ? "run " : "do ") + quoted).c_str());
    con_pushkey(13);
    // Do to Bottom selected the text from the caret's line to the end; when there was only a
    // caret, it is put back where it was.
    if (kind == 1 && empty)
        doed_setsel(a, a);
    doed_showstatus();
}

// ---- Go to Line ------------------------------------------------------------------------------------------

namespace {

constexpr int GOTO_FIELD = 1030, GOTO_OF = 1101;

pal_lresult goto_proc(pal_hwnd dlg, unsigned msg, pal_wparam wp, pal_lparam)
{
    // The dialog's result is the line number typed, counted from 1, or 0 after Cancel. The number
    // is not held to the length of the text here; doed_gotoline does that.
    doed_state& s = doed_st;
    switch (msg) {
    case WM_INITDIALOG: {
        long a = 0, b = 0;
        doed_getsel(a, b);
        // The control counts lines from 0, so the field is given one more than this.
        const long line = static_cast<long>(pal_sendmessage(s.text, EM_LINEFROMCHAR, static_cast<pal_wparam>(a)));
        const long count = static_cast<long>(pal_sendmessage(s.text, EM_GETLINECOUNT));
        pal_senddlgitemmessage(dlg, GOTO_FIELD, EM_LIMITTEXT, 5);
        pal_setdlgitemtext(dlg, GOTO_FIELD, std::to_string(line + 1).c_str());
        char of[40];
        std::snprintf(of, sizeof of, "of %ld\n", count);
        pal_setdlgitemtext(dlg, GOTO_OF, of);
        return 1;
    }
    case WM_COMMAND:
        if (pal_loword(wp) == IDOK) {
            const std::string t = pal_getdlgitemtext(dlg, GOTO_FIELD);
            // Only one to five digits are accepted, so a sign or a blank is refused, and the
            // largest value, 99999, fits a long.
            const bool digits = !t.empty() && t.size() <= 5 && std::all_of(t.begin(), t.end(), [](char c) {
                // isdigit is undefined for negative values, which a plain char may hold.
                return std::isdigit(static_cast<unsigned char>(c));
            });
            const long n = digits ? std::strtol(t.c_str(), nullptr, 10) : 0;
            // Covers both an unreadable entry and a typed 0. The box stays open for another try.
            if (n < 1) {
                beep();
                return 1;
            }
            pal_enddialog(dlg, n);
            return 1;
        }
        if (pal_loword(wp) == IDCANCEL) {
            pal_enddialog(dlg, 0);
            return 1;
        }
        return 0;
    default: return 0;
    }
}

}  // namespace

void doed_gotoline()
{
    doed_state& s = doed_st;
    if (!s.text)
        return;
    pal_dlgtemplate t;
    t.name = "Gotoline";
    t.title = "Go to Line";
    t.w = 140;
    t.h = 50;
    t.items = {{PAL_STATIC, "&Line:", 0, 8, 10, 24, 10, SS_LEFT, 0},
               {PAL_EDIT, "", GOTO_FIELD, 34, 8, 40, 12, ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER, 0},
               {PAL_STATIC, "", GOTO_OF, 80, 10, 54, 10, SS_LEFT, 0},
               {PAL_BUTTON, "OK", IDOK, 20, 30, 45, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
               {PAL_BUTTON, "Cancel", IDCANCEL, 75, 30, 45, 14, BS_PUSHBUTTON | WS_TABSTOP, 0}};
    const pal_lresult n = pal_dialogbox(t, s.window, goto_proc);
    // s refers to the live state, so this second test also sees a window that was closed while the
    // box was up.
    if (n <= 0 || !s.text)
        return;
    const long count = static_cast<long>(pal_sendmessage(s.text, EM_GETLINECOUNT));
    // A number past the end goes to the last line: 500 in a text of 120 lines gives index 119.
    const long line = std::min(static_cast<long>(n), count) - 1;
    // Turns the line index into the position of its first character, where the caret goes.
    const long at = static_cast<long>(pal_sendmessage(s.text, EM_LINEINDEX, static_cast<pal_wparam>(line)));
    doed_setsel(at, at);
    pal_sendmessage(s.text, EM_SCROLLCARET);
    doed_showstatus();
    pal_setfocus(s.text);
}

// ---- Lines ---------------------------------------------------------------------------------------------

void doed_shiftlines(bool right)
{
    // Builds the shifted lines in a separate string and puts them back in one replacement. To the
    // right each line gets a tab, empty lines included; to the left each line loses at most one
    // leading tab, and spaces are left alone.
    doed_state& s = doed_st;
    long a = 0, b = 0;
    doed_getsel(a, b);
    const std::string t = doed_gettext();
    long from = 0, to = 0;
    whole_lines(t, a, b, from, to);
    const std::string block = t.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    std::string out;
    int changed = 0;
    bool at_start = true;
    for (char c : block) {
        // True for the first character of each line. For "a\r\tb", a right shift gives
        // "\ta\r\t\tb" with two changes, and a left shift gives "a\rb" with one.
        if (at_start) {
            at_start = false;
            if (right) {
                out += '\t';
                ++changed;
            } else if (c == '\t') {
                ++changed;
                // Skipping the append is what removes the tab.
                continue;
            }
        }
        out += c;
        if (is_break(c))
            at_start = true;
    }
    // An empty last line holding the caret gets its tab too.
    if (block.empty() && right) {
        out = "\t";
        changed = 1;
    }
    // A left shift with no leading tabs to remove ends here, leaving the text and its undo as they
    // were.
    if (changed == 0)
        return;
    // The new length is the old one minus the old block plus the new one. It is tested before
    // anything is replaced, so a refusal leaves the text whole.
    if (static_cast<long>(t.size()) - static_cast<long>(block.size()) + static_cast<long>(out.size()) > doed_maxtext) {
        doed_maxbox();
        return;
    }
    replace_range(from, to, out);
    // The result is selected again, so that the command can be repeated on the same lines.
    doed_setsel(from, from + static_cast<long>(out.size()));
    // A shift that changed several lines cannot be undone: the undo buffer is emptied and the
    // button goes off. A change to a single line keeps its undo.
    if (changed > 1) {
        pal_sendmessage(s.text, EM_EMPTYUNDOBUFFER);
        enable_tool(DOED_UNDO, false);
    }
}

void doed_selectline()
{
    long a = 0, b = 0;
    doed_getsel(a, b);
    long from = 0, to = 0;
    // Using the command again keeps the same lines, because a selection that ends at a line's
    // start does not take in the next one.
    whole_lines(doed_gettext(), a, b, from, to);
    doed_setsel(from, to);
}

void doed_deleteline()
{
    long a = 0, b = 0;
    doed_getsel(a, b);
    const std::string t = doed_gettext();
    // The selection must begin and end on one line. One that takes in the line's break already
    // ends on the next line, so it gets the beep.
    if (line_start(t, a) != line_start(t, b)) {
        beep();
        return;
    }
    doed_setsel(line_start(t, a), line_next(t, a));
    // Cutting rather than clearing puts the line on the clipboard.
    pal_sendmessage(doed_st.text, WM_CUT);
}

void doed_movelines(bool up)
{
    // Works from a copy of the text taken before the first change, so positions after the cut have
    // to be worked out from the old ones. The lines are cut and then inserted from block, which
    // also leaves them on the clipboard.
    long a = 0, b = 0;
    doed_getsel(a, b);
    std::string t = doed_gettext();
    const long n = static_cast<long>(t.size());
    long from = 0, to = 0;
    whole_lines(t, a, b, from, to);
    std::string block = t.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    if (up) {
        if (from == 0) {
            beep();
            return;
        }
        // from - 1 is the break that ends the line above, so this finds where that line starts.
        // The cut lies behind it and does not move it.
        const long prev = line_start(t, from - 1);
        doed_setsel(from, to);
        pal_sendmessage(doed_st.text, WM_CUT);
        // In "ab\rcd", moving "cd" up first leaves "ab\r". The break at 2 is then deleted, the
        // block becomes "cd\r", and the text ends as "cd\rab". The length does not change, so no
        // limit is tested on the way up.
        if (block.empty() || !is_break(block.back())) {
            // The last line has no break: it takes the one of the line above.
            replace_range(from - 1, from, "");
            block += '\r';
        }
        replace_range(prev, prev, block);
        doed_setsel(prev, prev + static_cast<long>(block.size()));
    } else {
        // Nothing follows the selected lines, so they cannot go further down.
        if (to >= n) {
            beep();
            return;
        }
        const long after_end = line_end(t, to);
        // The line below is the last one and has no break, so one must be added before the block
        // can follow it. This makes the text one character longer, hence the test against the
        // limit before the cut.
        const bool needs_break = after_end == n;
        if (needs_break && n + 1 > doed_maxtext) {
            doed_maxbox();
            return;
        }
        doed_setsel(from, to);
        pal_sendmessage(doed_st.text, WM_CUT);
        // The line that now follows starts at from.
        long ins = from + (after_end - to);
        if (needs_break)
            replace_range(ins, ins, "\r");
        // Steps over the break, whether it was there before or has just been added.
        ++ins;
        replace_range(ins, ins, block);
        doed_setsel(ins, ins + static_cast<long>(block.size()));
    }
    pal_sendmessage(doed_st.text, EM_SCROLLCARET);
}

// ---- Case and transposition ------------------------------------------------------------------------------

void doed_changecase()
{
    // With a selection, all its letters get one case; without one, the letter after the caret is
    // flipped and the caret moves on. Only the unaccented letters a to z and A to Z change.
    doed_state& s = doed_st;
    long a = 0, b = 0;
    doed_getsel(a, b);
    const std::string t = doed_gettext();
    if (a != b) {
        std::string part = t.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
        int lower = 0, upper = 0;
        for (char c : part) {
            if (c >= 'a' && c <= 'z')
                ++lower;
            else if (c >= 'A' && c <= 'Z')
                ++upper;
        }
        // The less frequent case wins, and a tie gives lower case. "Hello" has four lower-case
        // letters and one capital, so it becomes "HELLO", and the next use gives "hello".
        const bool to_upper = lower > upper;
        for (char& c : part) {
            if (to_upper && c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            else if (!to_upper && c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        // Emptied before the replacement, so that earlier edits can no longer be undone while this
        // one still can.
        pal_sendmessage(s.text, EM_EMPTYUNDOBUFFER);
        replace_range(a, b, part);
        // Changing case keeps the length, so the old positions select the same text.
        doed_setsel(a, b);
        return;
    }
    if (a >= static_cast<long>(t.size())) {
        beep();
        return;
    }
    const char c = t[static_cast<std::size_t>(a)];
    if (is_break(c)) {
        // The caret steps over a break, so repeated use runs on into the next line.
        doed_setsel(a + 1, a + 1);
        return;
    }
    char d = c;
    if (c >= 'a' && c <= 'z')
        d = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z')
        d = static_cast<char>(c - 'A' + 'a');
    // A character without another case is not replaced, which leaves the text untouched.
    if (d != c)
        replace_range(a, a + 1, std::string(1, d));
    doed_setsel(a + 1, a + 1);
}

void doed_transposeleft()
{
    // Moves the character after the caret one place left, and the caret with it: in "abc" with the
    // caret at 1, the result is "bac" with the caret at 0. Repeating carries the same character
    // on.
    long a = 0, b = 0;
    doed_getsel(a, b);
    if (a != b)
        return;
    const std::string t = doed_gettext();
    const long n = static_cast<long>(t.size());
    // There must be a character on both sides of the caret.
    if (a == 0 || a >= n) {
        beep();
        return;
    }
    const char x = t[static_cast<std::size_t>(a - 1)], y = t[static_cast<std::size_t>(a)];
    // Characters are not swapped across a break; the caret only moves back.
    if (is_break(x) || is_break(y)) {
        doed_setsel(a - 1, a - 1);
        return;
    }
    // The braces build a string of these two characters; with parentheses the first would be taken
    // as a repeat count.
    replace_range(a - 1, a + 1, std::string{y, x});
    doed_setsel(a - 1, a - 1);
}

void doed_transposeright()
{
    // The mirror of doed_transposeleft: in "abc" with the caret at 0, the result is "bac" with the
    // caret at 1, still in front of the "a".
    long a = 0, b = 0;
    doed_getsel(a, b);
    if (a != b)
        return;
    const std::string t = doed_gettext();
    const long n = static_cast<long>(t.size());
    if (a >= n) {
        beep();
        return;
    }
    const char x = t[static_cast<std::size_t>(a)];
    if (is_break(x)) {
        doed_setsel(a + 1, a + 1);
        return;
    }
    // The last character of a line has nothing to its right to change places with.
    if (a + 1 >= n || is_break(t[static_cast<std::size_t>(a + 1)])) {
        beep();
        return;
    }
    replace_range(a, a + 2, std::string{t[static_cast<std::size_t>(a + 1)], x});
    doed_setsel(a + 1, a + 1);
}

// ---- Brackets -------------------------------------------------------------------------------------------

long doed_bracketpartner(const std::string& t, long pos)
{
    // Returns the position of the bracket that pairs with the one at pos, or -1 if there is no
    // bracket there or no partner. The three kinds share one depth count, so "(" can be closed by
    // "]". Brackets inside quoted text and comments count too.
    const long n = static_cast<long>(t.size());
    // Callers may pass the end of the text, where no character stands.
    if (pos < 0 || pos >= n)
        return -1;
    const char c = t[static_cast<std::size_t>(pos)];
    int depth = 0;
    if (is_open(c)) {
        // The scan starts at the bracket itself, which brings the depth to 1. In "(a[b])" from 0,
        // the depth goes 1, 2, 1, 0 and the answer is 5.
        for (long i = pos; i < n; ++i) {
            const char d = t[static_cast<std::size_t>(i)];
            if (is_open(d))
                ++depth;
            else if (is_close(d) && --depth == 0)
                return i;
        }
    } else if (is_close(c)) {
        // The same count running backwards, with closing brackets raising the depth.
        for (long i = pos; i >= 0; --i) {
            const char d = t[static_cast<std::size_t>(i)];
            if (is_close(d))
                ++depth;
            else if (is_open(d) && --depth == 0)
                return i;
        }
    }
    return -1;
}

void doed_matchbracket()
{
    long a = 0, b = 0;
    doed_getsel(a, b);
    // The bracket looked at is the one right after the end of the selection.
    const long p = doed_bracketpartner(doed_gettext(), b);
    if (p < 0) {
        beep();
        return;
    }
    // The caret lands in front of the partner, so using the command again leads back to the first
    // bracket.
    doed_setsel(p, p);
    pal_sendmessage(doed_st.text, EM_SCROLLCARET);
}

void doed_balance()
{
    long a = 0, b = 0;
    doed_getsel(a, b);
    const std::string t = doed_gettext();
    const long n = static_cast<long>(t.size());
    // Looks outwards from both ends of the selection, one step at a time, for a pair that encloses
    // it. One side may run out of text while the other goes on, so each is tested before it is
    // used.
    for (long l = a - 1, r = b; l >= 0 || r < n; --l, ++r) {
        long open = -1, close = -1;
        if (r < n && is_close(t[static_cast<std::size_t>(r)])) {
            const long p = doed_bracketpartner(t, r);
            // A partner at a or later would start inside the selection or after it, so such a pair
            // does not enclose it.
            if (p >= 0 && p < a)
                open = p, close = r;
        }
        // Tried only when the right side found nothing in this step.
        if (open < 0 && l >= 0 && is_open(t[static_cast<std::size_t>(l)])) {
            const long q = doed_bracketpartner(t, l);
            if (q >= b)
                open = l, close = q;
        }
        if (open >= 0) {
            // Both brackets are included, so using the command again finds the next pair outwards.
            // In "(a(b)c)" with the caret at 3, the first use selects 2 to 5 and the second 0 to
            // 7.
            doed_setsel(open, close + 1);
            pal_sendmessage(doed_st.text, EM_SCROLLCARET);
            return;
        }
    }
    beep();
}

// ---- The command handler ----------------------------------------------------------------------------------

void doed_command(int id)
{
    // Menu, toolbar and key commands are told apart by id alone. Commands that break out of the
    // switch share the refresh of the status line and toolbar at the end, while those that return
    // skip it.
    doed_state& s = doed_st;
    if (!s.window || !s.text)
        return;
    switch (id) {
    case DOED_NEW: doed_new(); break;
    case DOED_OPEN: doed_openfile(false); break;
    case DOED_SAVE: doed_save(); break;
    case DOED_SAVEAS: doed_saveas(); break;
    case DOED_INSERTFILE: doed_openfile(true); break;
    case DOED_PRINT: doed_print(); break;
    // Returns at once, since the window may be gone once the message has been handled.
    case DOED_CLOSE: pal_sendmessage(s.window, WM_CLOSE); return;
    case DOED_UNDO: pal_sendmessage(s.text, EM_UNDO); break;
    case DOED_CUT: pal_sendmessage(s.text, WM_CUT); break;
    case DOED_COPY: pal_sendmessage(s.text, WM_COPY); break;
    case DOED_PASTE: pal_sendmessage(s.text, WM_PASTE); break;
    case DOED_CLEAR: pal_sendmessage(s.text, WM_CLEAR); break;
    // An end of -1 stands for the end of the text.
    case DOED_SELECTALL: doed_setsel(0, -1); break;
    case DOED_SELECTLINE: doed_selectline(); break;
    case DOED_DELETELINE: doed_deleteline(); break;
    case DOED_CHANGECASE: doed_changecase(); break;
    case DOED_SHIFTLEFT: doed_shiftlines(false); break;
    case DOED_SHIFTRIGHT: doed_shiftlines(true); break;
    case DOED_PREFERENCES: doed_prefsdialog(); break;
    case DOED_FIND: doed_find(false); return;
    case DOED_FINDNEXT: doed_findnext(); break;
    case DOED_REPLACE: doed_find(true); return;
    // doed_gotoline updates the status line and sets the focus itself.
    case DOED_GOTOLINE: doed_gotoline(); return;
    case DOED_BALANCE: doed_balance(); break;
    case DOED_MATCH: doed_matchbracket(); break;
    // The first argument chooses run over do, and the second is the kind of range that doed_do
    // describes.
    case DOED_DO: doed_do(false, 0); break;
    case DOED_RUN: doed_do(true, 0); break;
    case DOED_DOSELECTION: doed_do(false, 2); break;
    case DOED_DOTOBOTTOM: doed_do(false, 1); break;
    case DOED_TRANSPOSE_RIGHT: doed_transposeright(); break;
    case DOED_TRANSPOSE_LEFT: doed_transposeleft(); break;
    case DOED_MOVE_UP: doed_movelines(true); break;
    case DOED_MOVE_DOWN: doed_movelines(false); break;
    default: return;
    }
    if (!s.text)
        return;  // the window closed meanwhile
    doed_showstatus();
    // Read after the command, because a dialog may have left the focus somewhere else.
    doed_updatetools(pal_getfocus() == s.text);
}
