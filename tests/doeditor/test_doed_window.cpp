// The Do-file Editor driven headlessly: opening, the size limit on every way
// in, writing with a final line end, auto-indent, the paste limit, closing
// with the save question, RTF.  Each zdriver run is a whole Zanto in a child
// process with its own working directory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/other_user.h"
#include "support/zdriver.h"
#include "zanto/doeditor/doedit.h"
#include "zanto/frontend/frontend.h"
#include "zanto/pal/pal_canvas.h"
#include "zanto/pal/pal_controls.h"

namespace {

// Binary mode keeps the size exact, which the tests at the 30000 byte limit depend on. The file is
// closed when f goes out of scope.
void write_file(const std::string& path, const std::string& data)
{
    std::ofstream f(path, std::ios::binary);
    f << data;
}

// A file that cannot be read gives an empty string, just like an empty file; that is why the tests
// assert the write before they compare.
std::string read_file(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void set_text(const std::string& t) { pal_setwindowtext(doed_st.text, t.c_str()); }

// The control fills the string through the pointer passed as the last parameter.
std::string status_text()
{
    std::string s;
    pal_sendmessage(doed_st.status, SB_GETTEXT, SB_SIMPLEID, reinterpret_cast<pal_lparam>(&s));
    return s;
}

// The clipboard has to be opened, emptied, filled and closed in this order. A failed ASSERT leaves
// this helper only, not the step that called it.
void set_clipboard(const std::string& s)
{
    ASSERT_TRUE(pal_openclipboard(0));
    pal_emptyclipboard();
    pal_setclipboarddata(PAL_CF_TEXT, s);
    pal_closeclipboard();
}

}  // namespace

TEST(DoEditorWindow, OpensWithItsToolbarStatusAndMenus)
{
    zdriver d;
    d.step([&] { d.submit("doedit"); });
    d.step([&] {
        ASSERT_NE(doed_st.window, 0u);
        EXPECT_EQ(pal_getclassname(doed_st.window), "ZaDoedit");
        EXPECT_EQ(pal_getwindowtext(doed_st.window), "Zanto Do-file Editor");
        EXPECT_EQ(pal_getdlgctrlid(doed_st.text), 202);
        EXPECT_EQ(pal_sendmessage(doed_st.text, EM_GETLIMITTEXT), 30000);
        EXPECT_EQ(pal_sendmessage(doed_st.toolbar, TB_BUTTONCOUNT), 18);
        EXPECT_EQ(status_text(), "Line number: 1");
        const pal_hmenu bar = pal_getmenu(doed_st.window);
        ASSERT_EQ(pal_getmenuitemcount(bar), 4);
        EXPECT_EQ(pal_getmenustring(bar, 3, MF_BYPOSITION), "&Tools");
        set_text("a\rb\rc");
        doed_setsel(4, 4);
        EXPECT_EQ(status_text(), "Line number: 3");
        // The placement says shown while the window is open.
        int shown = 0, x, y, w, h;
        // The values come back through the pointers; only the first, whether the window is shown,
        // matters here.
        win_getplacement(WPL_DOEDITOR, &shown, &x, &y, &w, &h);
        EXPECT_EQ(shown, 1);
        // Do and Run are grey while the Data Editor is open.
        win_modalstate = 1;
        const pal_hmenu tools = pal_getsubmenu(bar, 3);
        // The items are made grey or not when the menu is about to open, so this is called again
        // after each change of state.
        doed_initmenupopup(tools);
        EXPECT_TRUE(pal_getmenustate(tools, DOED_DO, MF_BYCOMMAND) & MF_GRAYED);
        EXPECT_TRUE(pal_getmenustate(tools, DOED_RUN, MF_BYCOMMAND) & MF_GRAYED);
        win_modalstate = 0;
        doed_initmenupopup(tools);
        EXPECT_FALSE(pal_getmenustate(tools, DOED_DO, MF_BYCOMMAND) & MF_GRAYED);
        // Do needs no selection, but Do Selection does, and there is only a caret.
        EXPECT_TRUE(pal_getmenustate(tools, DOED_DOSELECTION, MF_BYCOMMAND) & MF_GRAYED);
        // Without the modified flag the close asks nothing. The message is sent, so the window is
        // gone when the next line looks.
        pal_sendmessage(doed_st.text, EM_SETMODIFY, 0);
        pal_sendmessage(doed_st.window, WM_CLOSE);
        EXPECT_EQ(doed_st.window, 0u);
        d.submit("exit, clear");
    });
    d.run();
}

TEST(DoEditorWindow, OpeningAFileOverTheLimitIsRefused)
{
    zdriver d;
    d.step([&] {
        // One byte over the limit, and below it exactly the limit. The command names the files
        // without a folder, since Zanto runs in work_dir.
        write_file(d.work_dir() + "/big.do", std::string(30001, 'x'));
        write_file(d.work_dir() + "/ok.do", std::string(30000, 'y'));
        d.submit("doedit big.do");
    });
    d.step([&] {
        EXPECT_EQ(d.box_text(), "Could not open file\r\nbig.do\r\nbecause it is larger than 30000 bytes");
        d.answer(IDOK);
    });
    d.step([&] {
        // The editor window is there all the same, but empty and without a file name in its title.
        EXPECT_EQ(doed_textlength(), 0);
        EXPECT_EQ(pal_getwindowtext(doed_st.window), "Zanto Do-file Editor");
        d.submit("doedit ok.do");
    });
    d.step([&] {
        EXPECT_EQ(doed_textlength(), 30000);
        EXPECT_EQ(pal_getwindowtext(doed_st.window), "ok.do - Zanto Do-file Editor");
        // Format 1 is plain text; an RTF file has format 2.
        EXPECT_EQ(doed_st.format, 1);
        // Loading a file does not count as a change.
        EXPECT_EQ(pal_sendmessage(doed_st.text, EM_GETMODIFY), 0);
        d.submit("exit, clear");
    });
    d.run();
}

TEST(DoEditorWindow, InsertCountsWhatTheSelectionFrees)
{
    zdriver d;
    d.step([&] { d.submit("doedit"); });
    d.step([&] {
        const std::string dir = d.work_dir();
        write_file(dir + "/ins.do", std::string(100, 'i'));
        set_text(std::string(29950, 't'));
        doed_setsel(10, 90);  // 80 selected: 29870 + 100 fits
        EXPECT_TRUE(doed_readfile(doed_st.window, true, false, dir + "/ins.do"));
        // The inserted text takes the place of the selection: 29950 - 80 + 100 = 29970.
        EXPECT_EQ(doed_textlength(), 29970);
        EXPECT_EQ(doed_gettext().substr(10, 100), std::string(100, 'i'));
        // With 20 selected it does not fit: the box (answered by the next
        // step, which runs while it waits), and the text stays as it was.
        doed_setsel(0, 20);
        // 29970 - 20 + 100 would be 30050, over the limit. The call returns only after the box is
        // answered, so the lines below run after the next step.
        EXPECT_FALSE(doed_readfile(doed_st.window, true, false, dir + "/ins.do"));
        EXPECT_EQ(doed_textlength(), 29970);
        pal_sendmessage(doed_st.text, EM_SETMODIFY, 0);
        d.submit("exit, clear");
    });
    d.step([&] {
        EXPECT_EQ(d.box_text(), "Could not insert file\r\n" + d.work_dir() +
                                    "/ins.do\r\nbecause the Do-file Editor may only contain 30000 bytes");
        d.answer(IDOK);
    });
    d.run();
}

TEST(DoEditorWindow, WritingAddsTheFinalLineEnd)
{
    zdriver d;
    d.step([&] { d.submit("doedit"); });
    d.step([&] {
        const std::string dir = d.work_dir();
        // Each "\r" of the editor becomes "\r\n" in the file, and one more is added when the last
        // line has none. An empty text stays an empty file.
        struct {
            std::string text, file;
        } cases[] = {
            {"display 1", "display 1\r\n"},
            {"a\rb", "a\r\nb\r\n"},
            {"a\r", "a\r\n"},  // already ends in a line end: written as it is
            {"", ""},
        };
        for (const auto& c : cases) {
            set_text(c.text);
            ASSERT_TRUE(doed_writefile(dir + "/w.do", doed_st.window, false, false));
            EXPECT_EQ(read_file(dir + "/w.do"), c.file) << c.text;
        }
        // The selection alone.
        set_text("one\rtwo\rthree");
        // Positions 4 to 7 are "two" without its "\r"; the line end in the file is the added one.
        doed_setsel(4, 7);
        ASSERT_TRUE(doed_writefile(dir + "/s.do", doed_st.window, true, false));
        EXPECT_EQ(read_file(dir + "/s.do"), "two\r\n");
        // RTF: a saved file reopens with the same text.
        const std::string text = "x {a} \\b\tc\xe9\rline 2";
        set_text(text);
        ASSERT_TRUE(doed_writefile(dir + "/r.rtf", doed_st.window, false, true));
        EXPECT_EQ(read_file(dir + "/r.rtf").rfind("{\\rtf1", 0), 0u);
        // Emptied first, so that the text compared below can only come from the file.
        set_text("");
        ASSERT_TRUE(doed_readfile(doed_st.window, false, true, dir + "/r.rtf"));
        EXPECT_EQ(doed_gettext(), text);
        pal_sendmessage(doed_st.text, EM_SETMODIFY, 0);
        d.submit("exit, clear");
    });
    d.run();
}

TEST(DoEditorWindow, SaveReplacesTheFileWholeOrNotAtAll)
{
    zdriver d;
    d.step([&] { d.submit("doedit"); });
    d.step([&] {
        const std::string dir = d.work_dir();
        write_file(dir + "/keep.do", "old\r\n");
        set_text("new");
        // With a path and a format in place, Save has no need to ask for a name.
        doed_settitle(dir + "/keep.do");
        doed_st.format = 1;
        EXPECT_TRUE(doed_save());
        EXPECT_EQ(read_file(dir + "/keep.do"), "new\r\n");
        EXPECT_EQ(pal_sendmessage(doed_st.text, EM_GETMODIFY), 0);
        // Through a link: the link stays, its file gets the text and keeps its mode.
        std::filesystem::permissions(dir + "/keep.do", std::filesystem::perms(0640));
        std::filesystem::create_symlink(dir + "/keep.do", dir + "/link.do");
        set_text("linked");
        // The write follows the link to keep.do; replacing the link itself by a new file would
        // fail the two checks that follow.
        EXPECT_TRUE(doed_writefile(dir + "/link.do", doed_st.window, false, false));
        EXPECT_TRUE(std::filesystem::is_symlink(dir + "/link.do"));
        EXPECT_EQ(read_file(dir + "/keep.do"), "linked\r\n");
        // Masked to the permission bits, so that only the mode set above is compared.
        EXPECT_EQ(std::filesystem::status(dir + "/keep.do").permissions() & std::filesystem::perms::all,
                  std::filesystem::perms(0640));
        // A folder that does not exist: the box, and nothing is written.
        doed_settitle(dir + "/missing/keep.do");
        // Set by hand, so that the last step can see whether the failed save has left it alone.
        pal_sendmessage(doed_st.text, EM_SETMODIFY, 1);
        pal_postmessage(doed_st.window, WM_COMMAND, DOED_SAVE, 0);
    });
    d.step([&] {
        EXPECT_EQ(d.box_text(), "Could not open\r\n" + d.work_dir() + "/missing/keep.do\r\nfor writing.");
        d.answer(IDOK);
    });
    d.step([&] {
        // A save that failed must not mark the text as saved, or closing would drop it without a
        // question.
        EXPECT_EQ(pal_sendmessage(doed_st.text, EM_GETMODIFY), 1);
        pal_sendmessage(doed_st.text, EM_SETMODIFY, 0);
        d.submit("exit, clear");
    });
    d.run();
}

// In a folder open to all with the sticky bit, another user's FIFO and
// their link to a FIFO of the user's (each with a reader waiting) are not
// written: the box, and nothing reaches the reader.  Needs root (to make the
// entries another user's).
TEST(DoEditorWindow, AnotherUsersFifoOrLinkInASharedFolderIsNotWritten)
{
    // Asked before the driver is made, so that a skipped test starts no Zanto.
    const auto nobody = ztest::other_user_as_root();
    if (!nobody)
        GTEST_SKIP() << "needs root and the user nobody";
    zdriver d;
    // Kept as locals of the test: the names are needed by the steps, which run later.
    const std::string dir = d.work_dir();
    const std::string shared = dir + "/shared";
    const std::string names[] = {shared + "/theirs.do", shared + "/link.do"};
    int readers[2] = {-1, -1};
    d.step([&] {
        ASSERT_TRUE(ztest::make_shared_folder(shared));
        ASSERT_EQ(::mkfifo(names[0].c_str(), 0666), 0);
        ASSERT_TRUE(nobody->owns(names[0]));
        ASSERT_EQ(::mkfifo((dir + "/mine").c_str(), 0600), 0);
        ASSERT_EQ(::symlink((dir + "/mine").c_str(), names[1].c_str()), 0);
        // The link belongs to the other user, while the FIFO it leads to does not. The two names
        // thus test the owner of the entry and the owner of the link apart.
        ASSERT_TRUE(nobody->owns(names[1]));
        // With O_NONBLOCK the open does not wait for a writer. The readers must be there before
        // the save, because a FIFO without one could refuse the write for that reason alone.
        readers[0] = ::open(names[0].c_str(), O_RDONLY | O_NONBLOCK);
        readers[1] = ::open((dir + "/mine").c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(readers[0], 0);
        ASSERT_GE(readers[1], 0);
        d.submit("doedit");
    });
    // Each name gets a step that saves and a step that answers the box. The steps refer to the
    // elements of names, which must therefore live until d.run() is over.
    for (const std::string& name : names) {
        d.step([&] {
            set_text("written");
            doed_settitle(name);
            doed_st.format = 1;
            pal_sendmessage(doed_st.text, EM_SETMODIFY, 1);
            pal_postmessage(doed_st.window, WM_COMMAND, DOED_SAVE, 0);
        });
        d.step([&] {
            EXPECT_EQ(d.box_text(), "Could not open\r\n" + name + "\r\nfor writing.");
            d.answer(IDOK);
        });
    }
    d.step([&] {
        for (const int fd : readers) {
            char buf[64];
            // A read gives 0 when there is no writer and -1 when nothing is waiting. More than 0
            // would mean that some of the text got through.
            EXPECT_LE(::read(fd, buf, sizeof buf), 0);
            ::close(fd);
        }
        pal_sendmessage(doed_st.text, EM_SETMODIFY, 0);
        d.submit("exit, clear");
    });
    d.run();
}

TEST(DoEditorWindow, AutoIndentRepeatsTheLeadingBlanks)
{
    zdriver d;
    d.step([&] { d.submit("doedit"); });
    d.step([&] {
        win_state.doedit_autoindent = true;
        set_text("\t\t x");
        // The end of the line, after two tabs, a space and "x". Enter must repeat the three blanks
        // but not the "x".
        doed_setsel(4, 4);
        pal_setfocus(doed_st.text);
        pal_user_key(doed_st.text, VK_RETURN);
    });
    d.step([&] {
        EXPECT_EQ(doed_gettext(), "\t\t x\r\t\t ");
        win_state.doedit_autoindent = false;
        pal_user_key(doed_st.text, VK_RETURN);
    });
    d.step([&] {
        // With auto-indent off, Enter adds the bare line end.
        EXPECT_EQ(doed_gettext(), "\t\t x\r\t\t \r");
        // As the page sends it: the field's text, then Enter.
        win_state.doedit_autoindent = true;
        // The page divides lines by "\n", the control by "\r"; the caret is put at 5, the end. The
        // blanks repeated are those of the second line, not of the first.
        pal_user_settext(doed_st.text, "a\n  b", 5, 5);
        pal_user_key(doed_st.text, VK_RETURN);
    });
    d.step([&] {
        EXPECT_EQ(doed_gettext(), "a\r  b\r  ");
        win_state.doedit_autoindent = false;
        pal_sendmessage(doed_st.text, EM_SETMODIFY, 0);
        d.submit("exit, clear");
    });
    d.run();
}

TEST(DoEditorWindow, APastePastTheLimitInsertsNothing)
{
    zdriver d;
    d.step([&] { d.submit("doedit"); });
    d.step([&] {
        set_text(std::string(29950, 'a'));
        doed_setsel(0, 0);
        // 29950 + 51 is 30001, one over the limit. The paste is refused as a whole and not cut to
        // the 50 that would fit.
        set_clipboard(std::string(51, 'p'));
        pal_postmessage(doed_st.window, WM_COMMAND, DOED_PASTE, 0);
    });
    d.step([&] {
        EXPECT_EQ(d.box_text(), "You will exceed the maximum number of characters\r\n"
                                "that the Do-file Editor can hold (30000 bytes) if text is pasted.");
        d.answer(IDOK);
    });
    d.step([&] {
        EXPECT_EQ(doed_textlength(), 29950);
        // Exactly to the limit is accepted.
        set_clipboard(std::string(50, 'p'));
        // Sent to the text control itself this time, not through the menu command, and 29950 + 50
        // just fits.
        pal_sendmessage(doed_st.text, WM_PASTE);
        EXPECT_EQ(doed_textlength(), 30000);
        // Typing at the limit shows the limit box.
        pal_setfocus(doed_st.text);
        // One character more, typed: this way in has its own message, which differs from the one
        // for a paste.
        pal_user_char(doed_st.text, 'z');
    });
    d.step([&] {
        EXPECT_EQ(d.box_text(), "You have reached the maximum number of characters\r\n"
                                "that the Do-file Editor can hold (30000 bytes).  No more\r\n"
                                "text may be inserted.");
        d.answer(IDOK);
    });
    d.step([&] {
        EXPECT_EQ(doed_textlength(), 30000);
        pal_sendmessage(doed_st.text, EM_SETMODIFY, 0);
        d.submit("exit, clear");
    });
    d.run();
}

TEST(DoEditorWindow, ClosingWithSaveThenCancelKeepsTheEditor)
{
    zdriver d;
    d.step([&] {
        write_file(d.work_dir() + "/t.do", "display 1\r\n");
        d.submit("doedit t.do");
    });
    d.step([&] {
        pal_setfocus(doed_st.text);
        // Typed as a user would, so that the editor itself marks the text as changed.
        pal_user_type(doed_st.text, "x");
    });
    d.step([&] {
        EXPECT_EQ(pal_sendmessage(doed_st.text, EM_GETMODIFY), 1);
        pal_postmessage(doed_st.window, WM_CLOSE);
    });
    d.step([&] {
        ASSERT_NE(d.dialog(), 0u);
        EXPECT_EQ(pal_getwindowtext(d.dialog()), "Save changes");
        EXPECT_EQ(pal_getdlgitemtext(d.dialog(), 1101), "Save changes to Do-file Editor before exiting?");
        // Yes leads on to the file box, though the text has a file already; its name is offered
        // there.
        d.click(IDYES);
    });
    d.step([&] {
        ASSERT_NE(d.box(), nullptr);
        ASSERT_NE(d.box()->file, nullptr);
        EXPECT_EQ(d.box()->file->title, "Save do-file");
        EXPECT_EQ(d.box()->file->file, "t.do");
        d.answer(0);  // Cancel
    });
    d.step([&] {
        // The Cancel in the second box also calls off the close that started it, and the window
        // stays.
        EXPECT_NE(doed_st.window, 0u);
        EXPECT_TRUE(pal_iswindow(doed_st.window));
        // Don't Save closes it.
        pal_postmessage(doed_st.window, WM_CLOSE);
    });
    // No closes the window without writing and without a file box.
    d.step([&] { d.click(IDNO); });
    d.step([&] {
        EXPECT_EQ(doed_st.window, 0u);
        d.submit("exit, clear");
    });
    d.run();
}

TEST(DoEditorWindow, SaveAsWritesTheChosenFormat)
{
    zdriver d;
    d.step([&] { d.submit("doedit"); });
    d.step([&] {
        set_text("display 3");
        // Posted, so that this step ends before the file box opens.
        pal_postmessage(doed_st.window, WM_COMMAND, DOED_SAVEAS, 0);
    });
    d.step([&] {
        ASSERT_NE(d.box(), nullptr);
        ASSERT_NE(d.box()->file, nullptr);
        EXPECT_EQ(d.box()->file->file, "untitled.do");
        ASSERT_EQ(d.box()->file->filters.size(), 6u);
        // The list counts from 0 but filterindex from 1, so entry 4 here is the filter chosen as 5
        // below.
        EXPECT_EQ(d.box()->file->filters[4].first, "Rich Text Format (*.rtf)");
        // The request is changed in place, as if the user had typed a name and picked a type, and
        // then accepted.
        d.box()->file->file = d.work_dir() + "/saved.rtf";
        d.box()->file->filterindex = 5;
        d.answer(IDOK);
    });
    d.step([&] {
        EXPECT_EQ(doed_st.format, 2);
        // Only the name without its folder is kept here, and it is this name that the title shows.
        EXPECT_EQ(doed_st.name, "saved.rtf");
        EXPECT_EQ(pal_getwindowtext(doed_st.window), "saved.rtf - Zanto Do-file Editor");
        EXPECT_EQ(read_file(d.work_dir() + "/saved.rtf").rfind("{\\rtf1", 0), 0u);
        // The modified flag need not be cleared, as the text has just been saved.
        d.submit("exit, clear");
    });
    d.run();
}
