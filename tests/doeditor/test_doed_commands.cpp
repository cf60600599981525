// The Do-file Editor's commands: Do and Run (what runs, what stays
// selected, what is typed), Autosave, Ctrl+D through "EdAccel", Change
// Case, brackets, lines, transposition, Find Next, Replace All at the limit,
// and the quoting of typed paths.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/zdriver.h"
#include "zanto/frontend/console.h"
#include "zanto/doeditor/doedit.h"
#include "zanto/frontend/frontend.h"
#include "zanto/pal/pal_controls.h"

namespace {

// Read in binary mode, so that a "\r\n" in the file is compared as it was written.
std::string read_file(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Replaces the whole text of the control. Lines are divided by a lone "\r" there, and by "\r\n" in
// the files written from it.
void set_text(const std::string& t) { pal_setwindowtext(doed_st.text, t.c_str()); }

// The position of column col of line (both from 1) in the control's text.
long at(int line, int col)
{
    return static_cast<long>(pal_sendmessage(doed_st.text, EM_LINEINDEX, static_cast<pal_wparam>(line - 1))) + col - 1;
}

// Both ends as one pair, so that one EXPECT_EQ checks them together. Equal ends mean a caret
// without a selection.
std::pair<long, long> sel()
{
    long a = 0, b = 0;
    doed_getsel(a, b);
    return {a, b};
}

// Twelve lines "display k".
std::string twelve()
{
    // The last line gets no "\r", as that would start a thirteenth, empty line.
    std::string t;
    for (int k = 1; k <= 12; ++k)
        t += "display " + std::to_string(k) + (k < 12 ? "\r" : "");
    return t;
}

std::string lines_file(int from, int to)
{
    std::string f;
    for (int k = from; k <= to; ++k)
        f += "display " + std::to_string(k) + "\r\n";
    return f;
}

}  // namespace

TEST(DoEditorCommands, DoRunsWholeLinesAndLeavesThemSelected)
{
    // The steps share the test's locals by reference and are run by d.run() at the end. An ASSERT
    // that fails in a step leaves only that lambda.
    zdriver d;
    d.step([&] { d.submit("doedit"); });
    d.step([&] {
        struct {
            const char* what;
            int kind;
            bool run;
            int l0, c0, l1, c1;  // the selection before
            int from, to;        // the lines written
            long s0, s1;         // the selection after (-1: the whole lines written)
        } cases[] = {
            {"caret in a line: the whole text", 0, false, 2, 3, 2, 3, 1, 12, -2, -2},
            {"middle of 3 to middle of 5", 0, false, 3, 4, 5, 4, 3, 5, -1, -1},
            {"ending at the start of 6", 0, false, 3, 4, 6, 1, 3, 5, -1, -1},
            {"Do to Bottom from line 10", 1, false, 10, 5, 10, 5, 10, 12, -2, -2},
            {"Run of a selection", 0, true, 4, 1, 4, 3, 4, 4, -1, -1},
            {"Do Selection", 2, false, 7, 2, 8, 2, 7, 8, -1, -1},
        };
        for (const auto& c : cases) {
            set_text(twelve());
            // Worked out after set_text, because at() asks the control where its lines begin.
            const long a = at(c.l0, c.c0), b = at(c.l1, c.c1);
            doed_setsel(a, b);
            // Drops what the previous case typed, so that keyio() below holds one command only.
            con_keyclear();
            // The list grows by one with each case; the count taken here proves that back() is the
            // file of this case.
            const std::size_t files = doed_st.tempfiles.size();
            doed_do(c.run, c.kind);
            ASSERT_EQ(doed_st.tempfiles.size(), files + 1) << c.what;
            const std::string file = doed_st.tempfiles.back();
            EXPECT_EQ(read_file(file), lines_file(c.from, c.to)) << c.what;
            // What is typed is the word do or run, the file name in quotes and a "\r" that enters
            // it.
            EXPECT_EQ(d.keyio(), std::string(c.run ? "run" : "do") + " \"" + file + "\"\r") << c.what;
            if (c.s0 == -1) {
                EXPECT_EQ(sel(), std::make_pair(at(c.from, 1), at(c.to + 1, 1))) << c.what;
            } else {
                EXPECT_EQ(sel(), std::make_pair(a, b)) << c.what;  // the caret stays or comes back
            }
        }
        // Each Do has a file of its own.
        EXPECT_NE(doed_st.tempfiles[0], doed_st.tempfiles[1]);
        // Do Selection without a selection beeps and types nothing.
        con_keyclear();
        doed_setsel(3, 3);
        const auto beeps = pal_beepcount();
        doed_do(false, 2);
        EXPECT_EQ(pal_beepcount(), beeps + 1);
        EXPECT_EQ(d.keyio(), "");
        // The text counts as changed after the edits; clearing the flag keeps a question about
        // saving from holding up the exit.
        pal_sendmessage(doed_st.text, EM_SETMODIFY, 0);
        d.submit("exit, clear");
    });
    d.run();
}

TEST(DoEditorCommands, CtrlDRunsTheTypedLines)
{
    zdriver d;
    // Declared outside the steps, because one step fills it and the check after the exit reads it.
    std::string first;
    d.step([&] { d.submit("doedit"); });
    d.step([&] {
        // The typed keys and the shortcut are meant for the text control, so it gets the focus
        // first.
        pal_setfocus(doed_st.text);
        pal_user_type(doed_st.text, "display 40+2\r");
        pal_user_type(doed_st.text, "display \"two lines\"");
    });
    d.step([&] {
        // Checked in a step of its own, after the typed keys have been handled. The typed "\r" has
        // become a line end between two commands.
        EXPECT_EQ(doed_gettext(), "display 40+2\rdisplay \"two lines\"");
        pal_user_key(doed_st.text, 'D', false, true);
    });
    d.step([&] {
        // The typed text has 40+2 but nowhere 42, so this can only come from running it.
        EXPECT_TRUE(d.results_contain("42"));
        EXPECT_TRUE(d.results_contain("two lines")) << d.results_text();
        ASSERT_EQ(doed_st.tempfiles.size(), 1u);
        first = doed_st.tempfiles[0];
        pal_sendmessage(doed_st.text, EM_SETMODIFY, 0);
        d.submit("exit, clear");
    });
    // Every temporary do-file is erased at exit.
    d.finally([&] { EXPECT_FALSE(std::ifstream(first).good()) << first; });
    d.run();
}

TEST(DoEditorCommands, AutosaveOnAnUntitledTextAsksForAName)
{
    zdriver d;
    d.step([&] { d.submit("doedit"); });
    d.step([&] {
        win_state.doedit_autosave = true;
        set_text("display 1");
        // Posted, not sent: this step is over before the file box opens, and the next one can
        // answer it.
        pal_postmessage(doed_st.window, WM_COMMAND, DOED_DO, 0);
    });
    d.step([&] {
        ASSERT_NE(d.box(), nullptr);
        // A request for a file name is a box whose file member is set, so both pointers are
        // checked before the title is read.
        ASSERT_NE(d.box()->file, nullptr);
        EXPECT_EQ(d.box()->file->title, "Save do-file");
        d.answer(0);  // Cancel
    });
    d.step([&] {
        // Cancelling the name gives up the whole Do: no command is typed and no temporary file is
        // made.
        EXPECT_EQ(d.keyio(), "");
        EXPECT_TRUE(doed_st.tempfiles.empty());
        // Switched off again before the exit, so that autosave plays no part in the closing.
        win_state.doedit_autosave = false;
        pal_sendmessage(doed_st.text, EM_SETMODIFY, 0);
        d.submit("exit, clear");
    });
    d.run();
}

TEST(DoEditorCommands, TextCommands)
{
    zdriver d;
    d.step([&] { d.submit("doedit"); });
    d.step([&] {
        // Change Case: more lower than upper makes upper, else lower.
        struct {
            const char* in;
            const char* out;
        } cases[] = {{"aBc", "ABC"}, {"ABc", "abc"}, {"a1B", "a1b"}, {"x9", "X9"}};
        for (const auto& c : cases) {
            set_text(c.in);
            // An end of -1 stands for the end of the text, so this selects everything.
            doed_setsel(0, -1);
            doed_changecase();
            EXPECT_EQ(doed_gettext(), c.out) << c.in;
        }
        // Without a selection: the character at the caret, and on.
        set_text("ab\rC");
        doed_setsel(1, 1);
        // From position 1 the three calls turn "b" into "B", step over the "\r" unchanged, and
        // turn "C" into "c". Each call moves the caret on by one, so it ends at 4.
        doed_changecase();
        doed_changecase();
        doed_changecase();
        EXPECT_EQ(doed_gettext(), "aB\rc");
        EXPECT_EQ(sel(), std::make_pair(4L, 4L));

        // Match: all bracket kinds are one kind.
        EXPECT_EQ(doed_bracketpartner("(a[b)c]", 0), 6);
        // Position 4 is the ")". Going back from it, the nearest open bracket is the "[" at 2, and
        // the different shape does not matter.
        EXPECT_EQ(doed_bracketpartner("(a[b)c]", 4), 2);
        // The inner pair closes, but the first "(" is still open at the end of the text: no
        // partner, so -1.
        EXPECT_EQ(doed_bracketpartner("((x)", 0), -1);
        set_text("(a[b)c]");
        doed_setsel(0, 0);
        doed_matchbracket();
        EXPECT_EQ(sel(), std::make_pair(6L, 6L));
        const auto beeps = pal_beepcount();
        // The caret stands between "(" and "a". Only the character after the caret is looked at,
        // so the bracket before it does not help and there is a beep.
        doed_setsel(1, 1);
        doed_matchbracket();
        EXPECT_EQ(pal_beepcount(), beeps + 1);
        // Balance: the enclosing pair.
        set_text("f(a, {b}, c)");
        // The caret is before "b". The first call selects "{b}", from 5 to 8. The second starts
        // from that selection and goes out to the next pair, from 1 to 12, brackets included.
        doed_setsel(6, 6);
        doed_balance();
        EXPECT_EQ(sel(), std::make_pair(5L, 8L));
        doed_balance();
        EXPECT_EQ(sel(), std::make_pair(1L, 12L));

        // Shift Right and Left, Select Line, Delete Line.
        set_text("a\r\tb\rc");
        doed_setsel(0, 3);
        doed_shiftlines(true);
        EXPECT_EQ(doed_gettext(), "\ta\r\t\tb\rc");
        // The selection now covers both lines with their line ends: 3 characters for the first and
        // 4 for the second.
        EXPECT_EQ(sel(), std::make_pair(0L, 7L));
        // A shift leaves nothing to undo.
        EXPECT_EQ(pal_sendmessage(doed_st.text, EM_CANUNDO), 0);
        // The first call takes one tab from each line. The second finds none on "a", leaves that
        // line alone and takes the last one from "b".
        doed_shiftlines(false);
        doed_shiftlines(false);
        EXPECT_EQ(doed_gettext(), "a\rb\rc");
        // A caret is enough to choose the line; it goes together with its "\r", so no empty line
        // is left.
        doed_setsel(2, 2);
        doed_deleteline();
        EXPECT_EQ(doed_gettext(), "a\rc");
        doed_setsel(0, 3);
        const auto b2 = pal_beepcount();
        doed_deleteline();  // across lines: a beep
        EXPECT_EQ(pal_beepcount(), b2 + 1);
        EXPECT_EQ(doed_gettext(), "a\rc");

        // Moving lines.
        set_text("one\rtwo\rthree");
        // Position 5 is inside "two". Moved up, the line is selected with its line end, from 0 to
        // 4.
        doed_setsel(5, 5);
        doed_movelines(true);
        EXPECT_EQ(doed_gettext(), "two\rone\rthree");
        EXPECT_EQ(sel(), std::make_pair(0L, 4L));
        doed_setsel(0, 0);
        // Moves "two" down from the top, back to the middle; the next call moves it below "three".
        // That line had no line end and gets one, while "two" keeps its own, so the text now ends
        // in "\r".
        doed_movelines(false);
        doed_setsel(4, 4);
        doed_movelines(false);
        EXPECT_EQ(doed_gettext(), "one\rthree\rtwo\r");
        // The caret is in the first line, which cannot go higher: a beep.
        doed_setsel(0, 0);
        const auto b3 = pal_beepcount();
        doed_movelines(true);
        EXPECT_EQ(pal_beepcount(), b3 + 1);

        // Transposition.
        set_text("abc");
        // The character after the caret moves and the caret goes with it. "b" passes "c", giving
        // "acb" with the caret at 2; transposing left brings it back to 1.
        doed_setsel(1, 1);
        doed_transposeright();
        EXPECT_EQ(doed_gettext(), "acb");
        EXPECT_EQ(sel(), std::make_pair(2L, 2L));
        doed_transposeleft();
        EXPECT_EQ(doed_gettext(), "abc");
        EXPECT_EQ(sel(), std::make_pair(1L, 1L));

        // Find Next before any Find beeps.
        const auto b4 = pal_beepcount();
        doed_findnext();
        EXPECT_EQ(pal_beepcount(), b4 + 1);
        pal_sendmessage(doed_st.text, EM_SETMODIFY, 0);
    });
    d.step([&] {
        // Replace All of a by bb in 29999 bytes holding two a: one change,
        // then the limit box (answered by the next step while it waits).
        set_text("a" + std::string(29997, 'x') + "a");
        doed_setsel(0, 0);
        // Opens the search first, as the texts to find and to replace are then set in its record.
        doed_find(false);
        doed_st.find.record.find = "a";
        doed_st.find.record.replace = "bb";
        // A copy, so that the Replace All flags are not left in the stored record.
        pal_findreplace fr = doed_st.find.record;
        fr.flags = FR_DOWN | FR_REPLACEALL;
        doed_onfindmsg(fr);
        const std::string t = doed_gettext();
        // The first change makes 29999 + 1 = 30000 bytes, exactly the limit. The second would make
        // 30001, so the last "a" stays.
        EXPECT_EQ(t.size(), 30000u);
        EXPECT_EQ(t.substr(0, 2), "bb");
        EXPECT_EQ(t.back(), 'a');
    });
    d.step([&] {
        EXPECT_EQ(d.box_text(), "You have reached the maximum number of characters\r\n"
                                "that the Do-file Editor can hold (30000 bytes).  No more\r\n"
                                "text may be inserted.");
        d.answer(IDOK);
    });
    d.step([&] {
        // Find with the wrap: from the end, the search starts again at the top.
        set_text("xa ya za");
        doed_setsel(7, 7);
        // Sets the state by hand to that of a new search begun at 7. The first hit is the "a" at 7
        // itself; the next search finds nothing behind it, wraps and stops at 1, which is still
        // before the start.
        doed_st.find.start = 7;
        doed_st.find.wrapped = doed_st.find.finished = false;
        doed_st.find.record.find = "a";
        doed_st.find.lastflags = FR_DOWN;
        doed_findnext();
        EXPECT_EQ(sel(), std::make_pair(7L, 8L));
        doed_findnext();
        EXPECT_EQ(sel(), std::make_pair(1L, 2L));
        // The Find dialog was opened in an earlier step and is closed before the exit.
        doed_closefind();
        pal_sendmessage(doed_st.text, EM_SETMODIFY, 0);
        d.submit("exit, clear");
    });
    d.run();
}

TEST(DoEditorCommands, TypedPathsAreQuotedOrRefused)
{
    // A path goes into a typed command line, where "\r" or "\n" would end the command and make the
    // rest another one; such paths are refused. A path with a quote in it gets the compound quotes
    // instead of the plain ones.
    struct {
        const char* path;
        bool ok;
        const char* quoted;
    } cases[] = {
        {"/tmp/a b.do", true, "\"/tmp/a b.do\""},
        {"/tmp/a\"b.do", true, "`\"/tmp/a\"b.do\"'"},
        {"/tmp/a\rb.do", false, ""},
        {"/tmp/a\nexit.do", false, ""},
        // Escaped against macro expansion: the command gets the path itself.
        {"/tmp/k$HOME`x'\\y.do", true, "\"/tmp/k\\$HOME\\`x'\\\\y.do\""},
    };
    for (const auto& c : cases) {
        std::string q;
        // For a refused path only the result is checked; what q holds then is left open.
        EXPECT_EQ(doed_quotepath(c.path, q), c.ok) << c.path;
        if (c.ok) {
            EXPECT_EQ(q, c.quoted);
        }
    }
}

TEST(DoEditorCommands, RtfKeepsTheTextAndDropsTheRest)
{
    // Braces, the backslash, the tab, line ends and a byte above 127 all need an escape in RTF, so
    // this text shows whether encoding and decoding agree.
    const std::string text = "if x {\r\n\tdisplay \"\\\"\r\n}\xe9";
    EXPECT_EQ(doed_rtfdecode(doed_rtfencode(text)), text);
    // The font table and the group marked with \* vanish with their contents. Both \par and \line
    // become "\r\n", and \'41 is the byte with hexadecimal value 41, an "A". The space after a
    // control word belongs to the word and is not text.
    EXPECT_EQ(doed_rtfdecode("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\*\\generator x;}\\b bold\\b0\\par "
                             "a\\tab b\\line c\\'41}"),
              "bold\r\na\tb\r\ncA");
}

TEST(DoEditorCommands, GoToLineTakesANumberWithinTheText)
{
    zdriver d;
    d.step([&] { d.submit("doedit"); });
    d.step([&] {
        set_text(twelve());
        doed_setsel(at(3, 2), at(3, 2));
        pal_user_key(doed_st.text, 'L', false, true);
    });
    d.step([&] {
        ASSERT_NE(d.dialog(), 0u);
        EXPECT_EQ(pal_dialogname(d.dialog()), "Gotoline");
        EXPECT_EQ(pal_getwindowtext(d.dialog()), "Go to Line");
        // The field starts with the line of the caret, and the label beside it gives the number of
        // lines in the text.
        EXPECT_EQ(pal_getdlgitemtext(d.dialog(), 1030), "3");
        EXPECT_EQ(pal_getdlgitemtext(d.dialog(), 1101), "of 12\n");
        // Not a number: a beep, and the dialog stays.
        pal_setdlgitemtext(d.dialog(), 1030, "x1");
        const auto beeps = pal_beepcount();
        // Sent, not posted: the dialog has dealt with OK when the call returns, so the beep can be
        // counted at once.
        pal_sendmessage(d.dialog(), WM_COMMAND, IDOK, 0);
        EXPECT_EQ(pal_beepcount(), beeps + 1);
        EXPECT_NE(d.dialog(), 0u);
        pal_setdlgitemtext(d.dialog(), 1030, "99");
        d.click(IDOK);
    });
    d.step([&] {
        // Beyond the last line: the last line.
        EXPECT_EQ(sel(), std::make_pair(at(12, 1), at(12, 1)));
        std::string s;
        // The text is written into the string whose address is passed as the last parameter.
        pal_sendmessage(doed_st.status, SB_GETTEXT, SB_SIMPLEID, reinterpret_cast<pal_lparam>(&s));
        EXPECT_EQ(s, "Line number: 12");
        pal_postmessage(doed_st.window, WM_COMMAND, DOED_GOTOLINE, 0);
    });
    // The dialog is opened a second time only to be cancelled; the next step sees that the caret
    // has not moved.
    d.step([&] { d.click(IDCANCEL); });
    d.step([&] {
        EXPECT_EQ(sel(), std::make_pair(at(12, 1), at(12, 1)));
        pal_sendmessage(doed_st.text, EM_SETMODIFY, 0);
        d.submit("exit, clear");
    });
    d.run();
}

TEST(DoEditorCommands, FindDialogWrapsAndReplaces)
{
    zdriver d;
    d.step([&] { d.submit("doedit"); });
    d.step([&] {
        set_text("one two one");
        doed_setsel(0, 0);
        pal_user_key(doed_st.text, 'H', false, true);  // Replace...
    });
    d.step([&] {
        const pal_hwnd f = doed_st.find.dialog;
        ASSERT_NE(f, 0u);
        // The routing record holds the dialog's handle while it is open, and 0 again after it is
        // closed.
        EXPECT_EQ(con_routing.doedit_find, f);
        pal_setdlgitemtext(f, PAL_FIND_WHAT, "one");
        pal_setdlgitemtext(f, PAL_FIND_REPLACEWITH, "1");
        // The search begins at the caret, so the "one" at 0 counts as the first hit.
        pal_sendmessage(f, WM_COMMAND, IDOK, 0);  // Find Next
        EXPECT_EQ(sel(), std::make_pair(0L, 3L));
        pal_sendmessage(f, WM_COMMAND, PAL_FIND_REPLACE, 0);  // replaces it, finds the next
        EXPECT_EQ(doed_gettext(), "1 two one");
        // With "one" shortened to "1" the second "one" has moved from 8 to 6.
        EXPECT_EQ(sel(), std::make_pair(6L, 9L));
        // The next search wraps to the top and reaches where it began: the box.
        pal_postmessage(f, WM_COMMAND, IDOK, 0);
    });
    d.step([&] {
        EXPECT_EQ(d.box_text(), "Zanto has finished searching the document");
        d.answer(IDOK);
    });
    d.step([&] {
        // The handle is read afresh in each step, as the f of an earlier step was local to it.
        const pal_hwnd f = doed_st.find.dialog;
        pal_setdlgitemtext(f, PAL_FIND_WHAT, "zzz");
        pal_postmessage(f, WM_COMMAND, IDOK, 0);
    });
    d.step([&] {
        // A search without a single hit has its own message, unlike the one that came round to its
        // start.
        EXPECT_EQ(d.box_text(), "Text not found.");
        d.answer(IDOK);
    });
    d.step([&] {
        const pal_hwnd f = doed_st.find.dialog;
        pal_setdlgitemtext(f, PAL_FIND_WHAT, "o");
        pal_setdlgitemtext(f, PAL_FIND_REPLACEWITH, "0");
        pal_postmessage(f, WM_COMMAND, PAL_FIND_REPLACEALL, 0);
    });
    d.step([&] {
        // The text is "1 two one" by now. The "o" at 4 and the one at 6 are replaced, giving "1
        // tw0 0ne".
        EXPECT_EQ(d.box_text(), "2 changes made.");
        d.answer(IDOK);
    });
    d.step([&] {
        EXPECT_EQ(doed_gettext(), "1 tw0 0ne");
        // Closing the dialog keeps its texts for Find Next.
        pal_sendmessage(doed_st.find.dialog, WM_COMMAND, IDCANCEL, 0);
        EXPECT_EQ(doed_st.find.dialog, 0u);
        EXPECT_EQ(con_routing.doedit_find, 0u);
        doed_setsel(0, 0);
        // The command works without the dialog, from the search text kept when it was closed.
        pal_postmessage(doed_st.window, WM_COMMAND, DOED_FINDNEXT, 0);
    });
    d.step([&] {
        EXPECT_EQ(d.box_text(), "Text not found.");  // no "o" is left
        d.answer(IDOK);
    });
    d.step([&] {
        pal_sendmessage(doed_st.text, EM_SETMODIFY, 0);
        d.submit("exit, clear");
    });
    d.run();
}

TEST(DoEditorCommands, ContextMenuAndPreferences)
{
    zdriver d;
    d.step([&] { d.submit("doedit"); });
    d.step([&] {
        set_text("abc");
        doed_setsel(1, 1);
        pal_postmessage(doed_st.text, WM_RBUTTONUP, 0, pal_makelparam(5, 5));
    });
    d.step([&] {
        // The context menu is a request to the driver too, with its menu in place of a file or
        // text.
        ASSERT_NE(d.box(), nullptr);
        ASSERT_EQ(d.box()->kind, pal_reqkind::menu);
        const pal_hmenu m = d.box()->menu;
        EXPECT_EQ(pal_getmenuitemcount(m), 10);
        EXPECT_TRUE(pal_getmenustate(m, DOED_CUT, MF_BYCOMMAND) & MF_GRAYED);  // nothing selected
        EXPECT_FALSE(pal_getmenustate(m, DOED_SELECTALL, MF_BYCOMMAND) & MF_GRAYED);
        // Answering with a command's number is choosing that item; the selection in the next step
        // shows that it was carried out.
        d.answer(DOED_SELECTALL);
    });
    d.step([&] {
        EXPECT_EQ(sel(), std::make_pair(0L, 3L));
        pal_postmessage(doed_st.window, WM_COMMAND, DOED_PREFERENCES, 0);
    });
    d.step([&] {
        ASSERT_NE(d.dialog(), 0u);
        EXPECT_EQ(pal_dialogname(d.dialog()), "Doedpref");
        EXPECT_EQ(pal_getwindowtext(d.dialog()), "Do-file Editor Preferences");
        EXPECT_EQ(pal_getdlgitemtext(d.dialog(), 1001), "10");
        EXPECT_EQ(pal_getdlgitemtext(d.dialog(), 1002), "6");
        pal_setdlgitemtext(d.dialog(), 1001, "12");
        pal_setdlgitemtext(d.dialog(), 1002, "4");
        d.click(1101);  // Auto-indent, at once
        // This step leaves the dialog open for the next one, so the driver is told to keep it.
        d.keep_box();
    });
    d.step([&] {
        EXPECT_TRUE(win_state.doedit_autoindent);
        d.click(6);  // Apply
        d.keep_box();
    });
    d.step([&] {
        // The size and the tab width take effect only with Apply, the auto-indent already with its
        // click.
        EXPECT_EQ(win_state.doed_size, 12);
        EXPECT_EQ(win_state.doed_ntabs, 4);
        pal_charformat cf;
        pal_sendmessage(doed_st.text, EM_GETCHARFORMAT, 1, reinterpret_cast<pal_lparam>(&cf));
        // A point is 20 twips, so size 12 gives a height of 240.
        EXPECT_EQ(cf.height, 240);  // twips
        EXPECT_EQ(pal_getprop(doed_st.text, "ntabs"), 4);
        // Cancel puts back what was in force when the dialog opened.
        d.click(IDCANCEL);
    });
    d.step([&] {
        // Cancel takes back even what Apply had put in force, and the auto-indent that was set at
        // once.
        EXPECT_EQ(win_state.doed_size, 10);
        EXPECT_EQ(win_state.doed_ntabs, 6);
        EXPECT_FALSE(win_state.doedit_autoindent);
        pal_sendmessage(doed_st.text, EM_SETMODIFY, 0);
        d.submit("exit, clear");
    });
    d.run();
}

TEST(DoEditorCommands, PrintGoesToThePrintersFile)
{
    zdriver d;
    d.step([&] { d.submit("doedit"); });
    d.step([&] {
        set_text("display 1\rdisplay 2");
        pal_postmessage(doed_st.window, WM_COMMAND, DOED_PRINT, 0);
    });
    d.step([&] {
        ASSERT_NE(d.box(), nullptr);
        ASSERT_EQ(d.box()->kind, pal_reqkind::print);
        // Nothing is selected, so the dialog must not offer to print a selection.
        EXPECT_TRUE(d.box()->print->flags & PD_NOSELECTION);
        // Sends the output to a file in the test's own folder.
        d.box()->print->file = d.work_dir() + "/out.ps";
        d.answer(1);
    });
    d.step([&] {
        const std::string ps = read_file(d.work_dir() + "/out.ps");
        // With a start of 0, rfind can match only at the beginning, so 0 means that the file
        // begins with "%!PS".
        EXPECT_EQ(ps.rfind("%!PS", 0), 0u);
        pal_sendmessage(doed_st.text, EM_SETMODIFY, 0);
        d.submit("exit, clear");
    });
    d.run();
}
