// Dialog windows driven headlessly in a whole program: a small dialog file
// in the working folder is shown with `_dialog show`, its edit field is set
// as a user types, and OK, Cancel, Submit, Reset, the close box and the
// Enter and Esc keys are pressed; the command built by the PROGRAM reaches
// the Command window and the interpreter.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/zdriver.h"
#include "zanto/dialogs/dialogs.h"
#include "zanto/frontend/frontend.h"
#include "zanto/lang/macros.h"
#include "zanto/frontend/menus.h"
#include "zanto/pal/pal.h"
#include "zanto/pal/pal_canvas.h"
#include "zanto/pal/pal_controls.h"
#include "zanto/platform/settings.h"

namespace {

// A dialog file: one page "main" (tab "Main") with the edit e1 labelled
// "Variable", whose PROGRAM requires it and displays it.
std::string dialog_file(const std::string& buttons, const std::string& pages = "")
{
    return "VERSION 8.2\nPOSITION 40 30 300 120\n" + buttons +
           "DIALOG main, label(\"Say it\") tabtitle(\"Main\")\nBEGIN\n"
           "EDIT e1 10 10 100 ., label(\"Variable\")\nEND\n" +
           pages + "PROGRAM command\nBEGIN\nrequire main.e1\nput \"display \" main.e1\nEND\n";
}

void write(const std::string& name, const std::string& text)
{
    std::ofstream f(name, std::ios::binary);
    f << text;
}

// The open dialog window on the desk (0 when none).
pal_hwnd dialog_window()
{
    for (const pal_hwnd c : pal_children(win_state.desk))
        if (pal_getclassname(c) == "resourceclass")
            return c;
    return 0;
}

std::vector<pal_hwnd> pages(pal_hwnd dialog)
{
    std::vector<pal_hwnd> out;
    for (const pal_hwnd c : pal_children(dialog))
        if (pal_getclassname(c) == "dialogclass")
            out.push_back(c);
    return out;
}

// The edit e1: the first control of the page titled "Say it".
pal_hwnd edit_e1(pal_hwnd dialog)
{
    for (const pal_hwnd p : pages(dialog))
        if (pal_getwindowtext(p) == "Say it")
            return pal_getdlgitem(p, 100);
    return 0;
}

void press(pal_hwnd h, unsigned vk, bool shift = false)
{
    pal_setkeystate(VK_SHIFT, shift);
    pal_sendmessage(h, WM_KEYDOWN, vk, 1);
    pal_sendmessage(h, WM_CHAR, vk, 1);
    pal_sendmessage(h, WM_KEYUP, vk, 1);
    pal_setkeystate(VK_SHIFT, false);
}

pal_hwnd child_with_text(pal_hwnd parent, const std::string& text)
{
    for (const pal_hwnd c : pal_children(parent))
        if (pal_getwindowtext(c) == text)
            return c;
    return 0;
}

}  // namespace

TEST(DialogWindows, LayoutAndStandardButtons)
{
    zdriver d;
    pal_rect one, two;
    d.step([&] {
        write("t.dlg", dialog_file("OK ok1\nCANCEL can1\nSUBMIT sub1\n"));
        write("t2.dlg", dialog_file("OK ok1\nCANCEL can1\nSUBMIT sub1\n",
                                    "DIALOG opt, label(\"Options\") tabtitle(\"More\")\nBEGIN\n"
                                    "EDIT e2 10 10 50 .\nEND\n"));
        d.submit("_dialog show t");
    });
    d.step([&] {
        const pal_hwnd w = dialog_window();
        ASSERT_NE(w, 0u);
        EXPECT_EQ(pal_getwindowtext(w), "Say it");
        EXPECT_TRUE(pal_hasprop(w, "dialog"));
        one = pal_getwindowrect(w);
        // One page: no tab control, the page at (0, 0), its edit first in the ids.
        const std::vector<pal_hwnd> ps = pages(w);
        ASSERT_EQ(ps.size(), 1u);
        const pal_rect pr = pal_getplacementrect(ps[0]);
        EXPECT_EQ(pr.left, 0);
        EXPECT_EQ(pr.top, 0);
        EXPECT_EQ(pr.width(), 300);
        EXPECT_EQ(pr.height(), 120);
        EXPECT_EQ(pal_getclassname(pal_getdlgitem(w, 96)), "");
        ASSERT_NE(edit_e1(w), 0u);
        EXPECT_EQ(pal_getclassname(edit_e1(w)), PAL_EDIT);
        // OK, Cancel and Submit on the button row at the right.
        const pal_rect cr = pal_getclientrect(w);
        const struct {
            int id, x;
            const char* label;
        } buttons[] = {
            {97, cr.right - 2 * 85 - 84, "OK"}, {98, cr.right - 85 - 84, "Cancel"}, {99, cr.right - 84, "Submit"}};
        for (const auto& b : buttons) {
            const pal_hwnd h = pal_getdlgitem(w, b.id);
            ASSERT_NE(h, 0u) << b.id;
            const pal_rect r = pal_getplacementrect(h);
            EXPECT_EQ(r.left, b.x) << b.id;
            EXPECT_EQ(r.top, cr.bottom - 30 + 4) << b.id;
            EXPECT_EQ(r.width(), 80);
            EXPECT_EQ(r.height(), 20);
            EXPECT_EQ(pal_getwindowtext(h), b.label);
        }
        EXPECT_EQ(cr.bottom, 120 + 30);
        d.submit("_dialog show t2");
    });
    d.step([&] {
        pal_hwnd w2 = 0;
        for (const pal_hwnd c : pal_children(win_state.desk))
            if (pal_getclassname(c) == "resourceclass" && pages(c).size() == 2)
                w2 = c;
        ASSERT_NE(w2, 0u);
        two = pal_getwindowrect(w2);
        EXPECT_EQ(two.width() - one.width(), 16);
        EXPECT_EQ(two.height() - one.height(), 39);
        const pal_hwnd tab = pal_getdlgitem(w2, 96);
        ASSERT_NE(tab, 0u);
        EXPECT_EQ(pal_getclassname(tab), PAL_TABCONTROL);
        EXPECT_EQ(pal_sendmessage(tab, TCM_GETITEMCOUNT), 2);
        for (const pal_hwnd p : pages(w2)) {
            const pal_rect r = pal_getplacementrect(p);
            EXPECT_EQ(r.left, 8);
            EXPECT_EQ(r.top, 29);
        }
        // A click on the second tab brings its page to the top.
        ASSERT_TRUE(pal_user_tabselect(tab, 1));
    });
    d.step([&] {
        pal_hwnd w2 = 0;
        for (const pal_hwnd c : pal_children(win_state.desk))
            if (pal_getclassname(c) == "resourceclass" && pages(c).size() == 2)
                w2 = c;
        ASSERT_NE(w2, 0u);
        pal_hwnd top = 0;
        for (const pal_hwnd c : pal_children(w2))
            if (pal_getclassname(c) == "dialogclass") {
                top = c;
                break;
            }
        EXPECT_EQ(pal_getwindowtext(top), "Options");
        pal_sendmessage(w2, WM_SYSCOMMAND, SC_CLOSE);
        pal_sendmessage(dialog_window(), WM_SYSCOMMAND, SC_CLOSE);
        EXPECT_EQ(dialog_window(), 0u);
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

TEST(DialogWindows, OkRunsTheCommandAndKeepsTheValues)
{
    zdriver d;
    d.step([&] {
        write("t.dlg", dialog_file("OK ok1\nCANCEL can1\nSUBMIT sub1\n"));
        d.submit("_dialog show t");
    });
    // An empty required field: the box names the tab and the label, and the
    // dialog stays.
    d.step([&] { ASSERT_TRUE(pal_user_clickid(dialog_window(), 97)); });
    d.step([&] {
        EXPECT_EQ(d.box_text(), "On the \"Main\" tab,\r\n\"Variable\" must be filled in");
        d.answer(IDOK);
    });
    d.step([&] {
        ASSERT_NE(dialog_window(), 0u);
        pal_user_settext(edit_e1(dialog_window()), "\"hi\"", 4, 4);
        ASSERT_TRUE(pal_user_clickid(dialog_window(), 97));
    });
    d.step([&] {
        EXPECT_EQ(dialog_window(), 0u);
        EXPECT_TRUE(d.results_contain(". display \"hi\"")) << d.results_text();
        EXPECT_EQ(d.last_line(), "hi");
        d.submit("_dialog show t");
    });
    // OK kept the value; typing and Cancel do not.
    d.step([&] {
        const pal_hwnd e = edit_e1(dialog_window());
        EXPECT_EQ(pal_getwindowtext(e), "\"hi\"");
        pal_user_settext(e, "x", 1, 1);
        ASSERT_TRUE(pal_user_clickid(dialog_window(), 98));
    });
    d.step([&] {
        EXPECT_EQ(dialog_window(), 0u);
        d.submit("_dialog show t");
    });
    d.step([&] {
        const pal_hwnd e = edit_e1(dialog_window());
        EXPECT_EQ(pal_getwindowtext(e), "\"hi\"");
        // Shift+Enter in the edit submits and the window stays; Enter is OK.
        pal_user_settext(e, "\"sub\"", 5, 5);
    });
    d.step([&] { press(edit_e1(dialog_window()), VK_RETURN, true); });
    d.step([&] {
        EXPECT_TRUE(d.results_contain(". display \"sub\"")) << d.results_text();
        ASSERT_NE(dialog_window(), 0u);
        pal_user_settext(edit_e1(dialog_window()), "\"enter\"", 7, 7);
    });
    d.step([&] { press(edit_e1(dialog_window()), VK_RETURN); });
    d.step([&] {
        EXPECT_TRUE(d.results_contain(". display \"enter\""));
        EXPECT_EQ(dialog_window(), 0u);
        d.submit("_dialog show t");
    });
    // Esc is Cancel; the close box is Cancel too.
    d.step([&] {
        const pal_hwnd e = edit_e1(dialog_window());
        EXPECT_EQ(pal_getwindowtext(e), "\"enter\"");
        pal_user_settext(e, "\"esc\"", 5, 5);
    });
    d.step([&] {
        press(edit_e1(dialog_window()), VK_ESCAPE);
        EXPECT_EQ(dialog_window(), 0u);
        d.submit("_dialog show t");
    });
    d.step([&] {
        const pal_hwnd e = edit_e1(dialog_window());
        EXPECT_EQ(pal_getwindowtext(e), "\"enter\"");
        pal_user_settext(e, "\"closed\"", 8, 8);
    });
    d.step([&] {
        pal_sendmessage(dialog_window(), WM_SYSCOMMAND, SC_CLOSE);
        EXPECT_EQ(dialog_window(), 0u);
        EXPECT_FALSE(d.results_contain("closed"));
        d.submit("_dialog show t");
    });
    d.step([&] {
        EXPECT_EQ(pal_getwindowtext(edit_e1(dialog_window())), "\"enter\"");
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

TEST(DialogWindows, TargetsAndTheGlobalMacro)
{
    zdriver d;
    d.step([&] {
        write("c.dlg", dialog_file("OK ok1, target(cmdwin)\n"));
        write("t.dlg", dialog_file("OK ok1\n"));
        d.submit("_dialog show c");
    });
    // "cmdwin" leaves the command unrun in the Command window and closes.
    d.step([&] {
        pal_user_settext(edit_e1(dialog_window()), "\"hi\"", 4, 4);
        ASSERT_TRUE(pal_user_clickid(dialog_window(), 97));
    });
    d.step([&] {
        EXPECT_EQ(dialog_window(), 0u);
        EXPECT_EQ(pal_getwindowtext(cmdw_edit()), "display \"hi\"");
        EXPECT_FALSE(d.results_contain("display \"hi\""));
        cmdw_settext("");
        d.submit("set guixeqcmd off");
    });
    d.step([&] { d.submit("_dialog show t"); });
    // With guixeqcmd off the command goes into S_GUICMD instead.
    d.step([&] {
        pal_user_settext(edit_e1(dialog_window()), "\"hi\"", 4, 4);
        ASSERT_TRUE(pal_user_clickid(dialog_window(), 97));
    });
    d.step([&] {
        EXPECT_TRUE(d.results_contain(". global S_GUICMD `\"display \"hi\"\"'")) << d.results_text();
        const char* m = mac_find("S_GUICMD");
        EXPECT_STREQ(m ? m : "", "display \"hi\"");
        // The close box presses OK when there is no Cancel: its u-action runs.
        d.submit("set guixeqcmd on");
    });
    d.step([&] { d.submit("_dialog show t"); });
    d.step([&] { pal_user_settext(edit_e1(dialog_window()), "\"bye\"", 5, 5); });
    d.step([&] { pal_sendmessage(dialog_window(), WM_SYSCOMMAND, SC_CLOSE); });
    d.step([&] {
        EXPECT_TRUE(d.results_contain(". display \"bye\""));
        EXPECT_EQ(dialog_window(), 0u);
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

TEST(DialogWindows, ResetBringsBackTheDefaults)
{
    zdriver d;
    d.step([&] {
        write("r.dlg", "VERSION 8.2\nPOSITION 40 30 300 120\nOK ok1\nRESET res1\nHELP hlp1\n"
                       "DIALOG main, label(\"Say it\")\nBEGIN\nEDIT e1 10 10 100 ., default(\"start\")\nEND\n");
        d.submit("_dialog show r");
    });
    d.step([&] {
        const pal_hwnd w = dialog_window();
        ASSERT_NE(w, 0u);
        EXPECT_EQ(pal_getwindowtext(edit_e1(w)), "start");
        pal_user_settext(edit_e1(w), "changed", 7, 7);
        // The small Help and Reset buttons at the left of the row, both id 96.
        const pal_hwnd help = child_with_text(w, "?"), reset = child_with_text(w, "R");
        ASSERT_NE(help, 0u);
        ASSERT_NE(reset, 0u);
        EXPECT_EQ(pal_getdlgctrlid(reset), 96);
        EXPECT_EQ(pal_getplacementrect(help).left, 5);
        EXPECT_EQ(pal_getplacementrect(reset).left, 30);
        EXPECT_EQ(pal_getplacementrect(reset).width(), 20);
        ASSERT_TRUE(pal_user_click(reset));
    });
    d.step([&] {
        const pal_hwnd w = dialog_window();
        ASSERT_NE(w, 0u);
        EXPECT_EQ(pal_getwindowtext(edit_e1(w)), "start");
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

TEST(DialogWindows, PicturesThemesAndTheGuiFont)
{
    zdriver d;
    pal_lparam helpbmp = 0;
    const auto font_of = [](pal_hwnd h) { return static_cast<pal_wparam>(pal_sendmessage(h, WM_GETFONT)); };
    d.step([&] {
        write("p.dlg", dialog_file("OK ok1\nCANCEL can1\nRESET res1\nHELP hlp1\n",
                                   "DIALOG opt, label(\"Options\") tabtitle(\"More\")\nBEGIN\n"
                                   "SPINNER sp 10 10 . ., min(0) max(9) default(3)\nEND\n"));
        d.submit("_dialog show p");
    });
    d.step([&] {
        const pal_hwnd w = dialog_window();
        ASSERT_NE(w, 0u);
        // Without visual styles the small buttons show the bitmaps loaded at start-up.
        const pal_hwnd help = child_with_text(w, "?"), reset = child_with_text(w, "R");
        ASSERT_NE(help, 0u);
        ASSERT_NE(reset, 0u);
        EXPECT_NE(pal_getwindowlong(help, GWL_STYLE) & BS_BITMAP, 0);
        helpbmp = pal_sendmessage(help, BM_GETIMAGE, IMAGE_BITMAP);
        EXPECT_STREQ(win_bitmapname(helpbmp), "help");
        EXPECT_STREQ(win_bitmapname(pal_sendmessage(reset, BM_GETIMAGE, IMAGE_BITMAP)), "reset");
        EXPECT_FALSE(pal_hasprop(w, "tab"));
        // The tab control, the buttons and both windows of every control take the GUI font.
        std::vector<pal_hwnd> all = {child_with_text(w, "OK"), help, reset};
        for (const pal_hwnd c : pal_children(w))
            if (pal_getclassname(c) == PAL_TABCONTROL)
                all.push_back(c);
        for (const pal_hwnd p : pages(w))
            for (const pal_hwnd c : pal_children(p))
                all.push_back(c);
        EXPECT_EQ(all.size(), 7u);  // e1, OK, Help, Reset, the tab control, the spinner's field and arrows
        for (const pal_hwnd c : all)
            EXPECT_EQ(font_of(c), PAL_DEFAULT_GUI_FONT) << pal_getclassname(c) << " " << pal_getwindowtext(c);
        pal_sendmessage(w, WM_SYSCOMMAND, SC_CLOSE, 0);
        // With visual styles in use the small buttons are drawn by the themed painter.
        win_state.themed = true;
        d.submit("_dialog show p");
    });
    d.step([&] {
        win_state.themed = false;
        const pal_hwnd w = dialog_window();
        ASSERT_NE(w, 0u);
        const pal_hwnd help = child_with_text(w, "?"), reset = child_with_text(w, "R");
        ASSERT_NE(help, 0u);
        EXPECT_EQ(pal_getwindowlong(help, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
        EXPECT_EQ(pal_getprop(help, "btnid"), 5);
        EXPECT_EQ(pal_getprop(reset, "btnid"), 4);
        for (const char* prop : {"wndproc", "ismouseover"})
            EXPECT_TRUE(pal_hasprop(help, prop)) << prop;
        EXPECT_NE(pal_getprop(w, "tab"), 0);
        // Pressed, the button is painted with its picture; released, Reset
        // brings the dialog back.
        pal_sendmessage(reset, BM_SETSTATE, 1);
        bool picture = false;
        for (const pal_drawop& op : pal_canvas_draw(reset).ops)
            picture = picture || (op.kind == pal_drawkind::picture && op.text == "reset");
        EXPECT_TRUE(picture);
        pal_sendmessage(reset, BM_SETSTATE, 0);
        ASSERT_TRUE(pal_user_click(reset));
    });
    d.step([&] {
        const pal_hwnd w = dialog_window();
        ASSERT_NE(w, 0u);
        EXPECT_NE(pal_getwindowlong(child_with_text(w, "?"), GWL_STYLE) & BS_BITMAP, 0);
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
    // Exit deleted the bitmaps.
    EXPECT_EQ(win_bitmapname(helpbmp), nullptr);
}

TEST(DialogWindows, LastPositionAndMenuInvokeError)
{
    zdriver d;
    d.step([&] {
        write("t.dlg", dialog_file("OK ok1\nCANCEL can1\n"));
        // "." places the dialog where the last dialog was moved to.
        write("l.dlg", "VERSION 8.2\nPOSITION . . 200 100\nOK ok1\nDIALOG main, label(\"Last\")\nBEGIN\nEND\n");
        d.submit("_dialog show t");
    });
    d.step([&] {
        const pal_hwnd w = dialog_window();
        ASSERT_NE(w, 0u);
        const pal_rect r = pal_getplacementrect(w);
        pal_movewindow(w, 100, 80, r.width(), r.height());
        pal_sendmessage(w, WM_SYSCOMMAND, SC_CLOSE, 0);
        d.submit("_dialog show l");
    });
    d.step([&] {
        const pal_hwnd w = dialog_window();
        ASSERT_NE(w, 0u);
        EXPECT_EQ(pal_getwindowtext(w), "Last");
        const pal_rect r = pal_getplacementrect(w);
        EXPECT_EQ(r.left, 100);
        EXPECT_EQ(r.top, 80);
        pal_sendmessage(w, WM_SYSCOMMAND, SC_CLOSE, 0);
        // A menu item naming a dialog that cannot be found.
        d.submit("wmenu append item zaUserData \"Nosuch\" \"DB nosuch\"");
    });
    d.step([&] {
        int id = -1;
        for (const auto& e : wmenu_state.table)
            if (e.action == "DB nosuch")
                id = e.id;
        ASSERT_GE(id, 0);
        EXPECT_TRUE(pal_user_menu(win_state.frame, id));
    });
    d.step([&] {
        EXPECT_EQ(d.box_text(), "Unable to invoke nosuch dialog\r\n(error 601)");
        d.answer(IDOK);
    });
    d.step([&] { d.submit("exit, clear"); });
    EXPECT_EQ(d.run(), 0);
}

// A label, a frame or a group box that comes first takes no focus: the
// dialog opens with it on its first field, as on every page that has one.
TEST(DialogWindows, TheFocusPassesOverPassiveControlsToTheFirstField)
{
    const char* firsts[] = {"TEXT t0 10 10 200 ., label(\"A label\")", "GROUPBOX g0 5 5 260 100, label(\"A group\")",
                            "FRAME f0 5 5 260 100"};
    for (const char* first : firsts) {
        SCOPED_TRACE(first);
        zdriver d;
        d.step([&] {
            write("p.dlg", std::string("VERSION 8.2\nPOSITION 40 30 300 140\nOK ok1\nCANCEL can1\n"
                                       "DIALOG main, label(\"Passive\")\nBEGIN\n") +
                               first + "\nEDIT e1 20 50 200 .\nEDIT e2 20 80 200 .\nEND\n");
            d.submit("_dialog show p");
        });
        d.step([&] {
            const pal_hwnd w = dialog_window();
            ASSERT_NE(w, 0u);
            const std::vector<pal_hwnd> ps = pages(w);
            ASSERT_EQ(ps.size(), 1u);
            const pal_hwnd e1 = pal_getdlgitem(ps[0], 101);
            ASSERT_NE(e1, 0u);
            EXPECT_EQ(pal_getfocus(), e1)
                << pal_getclassname(pal_getfocus()) << " \"" << pal_getwindowtext(pal_getfocus()) << "\"";
            pal_sendmessage(w, WM_SYSCOMMAND, SC_CLOSE, 0);
        });
        d.step([&] { d.submit("exit, clear"); });
        EXPECT_EQ(d.run(), 0);
    }
}
