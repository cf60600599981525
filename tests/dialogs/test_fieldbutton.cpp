// The field-with-button controls in a whole program: a browse control's
// button opens the scripted open or save dialog in the folder and with the
// name its value holds, offers the filter's types, puts the chosen path in
// the field and keeps the program's directory; an expression field takes
// the Variables window's names at its caret.  Both remember the selection
// at focus loss, cut their texts at their own lengths and place their
// button by `buttonwidth`.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "dlg_driver_util.h"
#include "support/zdriver.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/pal/pal_dialogs.h"

using namespace dlgt;

namespace {

const char* const kFile =
    "VERSION 8.2\nPOSITION 40 30 400 200\nOK ok1\nCANCEL can1\n"
    "DIALOG main, label(\"Files\")\nBEGIN\n"
    "FILE f1 10 10 300 ., label(\"Browse...\")\n"
    "FILE f2 10 40 300 ., label(\"Save as\") save filter(\"Data|*.dta|Logs|*.log\") dialogtitle(\"Where\")\n"
    "FILE f3 10 70 300 ., filter(\"Odd|*.o|Lone\") defext(\".o\")\n"
    "FILE f4 10 100 300 ., filter(\"A||B|*.b\")\n"
    "EXP x1 10 130 300 ., label(\"Create...\")\n"
    "EDIT cnt 10 160 100 .\n"
    "END\nPROGRAM command\nBEGIN\nput \"display 1\"\nEND\n";

std::string cwd()
{
    std::string s;
    win_getcwd(s);
    return s;
}

}  // namespace

TEST(FieldButtons, BrowseOpensTheFileDialog)
{
    zdriver d;
    std::string before, sub;
    d.step([&] {
        write("t.dlg", kFile);
        sub = d.work_dir() + "/sub";
        ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
        d.submit("_dialog show t");
    });
    d.step([&] {
        ASSERT_NE(dialog_window(), 0u);
        set_action("t_dlg.main.f1", "onchange", "gaction main.cnt.append x");
        ASSERT_EQ(call("t_dlg", "main.f1.setvalue \"" + sub + "/data.dta\""), 0);
        EXPECT_EQ(str("t_dlg.main.cnt.value"), "");  // setvalue runs no action
        before = cwd();
        ASSERT_TRUE(pal_user_click(window("t_dlg.main.f1", "cwnd")));
    });
    d.step([&] {
        pal_request* r = d.box();
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->kind, pal_reqkind::open);
        EXPECT_EQ(r->file->initialdir, sub);
        EXPECT_EQ(r->file->file, "data.dta");
        ASSERT_EQ(r->file->filters.size(), 5u);
        EXPECT_EQ(r->file->filters[0], (std::pair<std::string, std::string>{"All Files (*.*)", "*.*"}));
        EXPECT_EQ(r->file->filters[4], (std::pair<std::string, std::string>{"Text Files (*.txt)", "*.txt"}));
        EXPECT_EQ(r->file->filterindex, 1);
        EXPECT_EQ(r->file->defext, ".txt");
        EXPECT_EQ(r->file->flags, OFN_HIDEREADONLY);
        EXPECT_EQ(r->file->maxfile, 499u);
        r->file->file = sub + "/new.dta";
        d.answer(1);
    });
    // Choosing: the field changed (one onchange) and the click's own onchange.
    d.step([&] {
        EXPECT_EQ(str("t_dlg.main.f1.value"), sub + "/new.dta");
        EXPECT_EQ(pal_getwindowtext(window("t_dlg.main.f1", "cwnd2")), sub + "/new.dta");
        EXPECT_EQ(str("t_dlg.main.cnt.value"), "xx");
        EXPECT_EQ(cwd(), before);
        EXPECT_EQ(win_cwdslot(1), sub);
        ASSERT_TRUE(pal_user_click(window("t_dlg.main.f1", "cwnd")));
    });
    d.step([&] {
        ASSERT_NE(d.box(), nullptr);
        d.answer(0);
    });
    // Cancelling: the click's onchange only, the value kept.
    d.step([&] {
        EXPECT_EQ(str("t_dlg.main.cnt.value"), "xxx");
        EXPECT_EQ(str("t_dlg.main.f1.value"), sub + "/new.dta");
        EXPECT_EQ(cwd(), before);
        ASSERT_TRUE(pal_user_click(window("t_dlg.main.f2", "cwnd")));
    });
    // save, two pairs in the filter, the title.
    d.step([&] {
        pal_request* r = d.box();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->kind, pal_reqkind::save);
        const std::vector<std::pair<std::string, std::string>> two{{"Data", "*.dta"}, {"Logs", "*.log"}};
        EXPECT_EQ(r->file->filters, two);
        EXPECT_EQ(r->file->title, "Where");
        // An empty value: no name, and the dialog starts where the last one ended.
        EXPECT_EQ(r->file->file, "");
        EXPECT_EQ(r->file->initialdir, sub);
        d.answer(0);
    });
    d.step([&] { ASSERT_TRUE(pal_user_click(window("t_dlg.main.f3", "cwnd"))); });
    // A description without its pattern is left out.
    d.step([&] {
        pal_request* r = d.box();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->file->filters, (std::vector<std::pair<std::string, std::string>>{{"Odd", "*.o"}}));
        EXPECT_EQ(r->file->defext, ".o");
        d.answer(0);
    });
    d.step([&] { ASSERT_TRUE(pal_user_click(window("t_dlg.main.f4", "cwnd"))); });
    // An empty part ends the list.
    d.step([&] {
        pal_request* r = d.box();
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(r->file->filters.empty());
        d.answer(0);
    });
    d.step([&] {
        EXPECT_EQ(cwd(), before);
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

TEST(FieldButtons, LengthsSelectionAndPlacement)
{
    zdriver d;
    d.step([&] {
        write("t.dlg", kFile);
        d.submit("_dialog show t");
    });
    d.step([&] {
        ASSERT_NE(dialog_window(), 0u);
        // setvalue keeps 499 characters in a browse field and 600 in an expression.
        const std::string long_text(600, 'a');
        EXPECT_EQ(call("t_dlg", "main.f1.setvalue \"" + long_text + "\""), 0);
        EXPECT_EQ(str("t_dlg.main.f1.value").size(), 499u);
        EXPECT_EQ(pal_getwindowtext(window("t_dlg.main.f1", "cwnd2")).size(), 499u);
        EXPECT_EQ(call("t_dlg", "main.x1.setvalue \"" + long_text + "\""), 0);
        EXPECT_EQ(str("t_dlg.main.x1.value").size(), 600u);
        // append and prepend stop at the same lengths.
        EXPECT_EQ(call("t_dlg", "main.f1.append \"bbb\""), 0);
        EXPECT_EQ(str("t_dlg.main.f1.value").size(), 499u);

        // The selection at focus loss is where insert puts its text.
        const pal_hwnd x1 = window("t_dlg.main.x1", "cwnd2");
        EXPECT_EQ(call("t_dlg", "main.x1.setvalue \"abc\""), 0);
        pal_setfocus(x1);
        pal_sendmessage(x1, EM_SETSEL, 1, 2);
        pal_setfocus(window("t_dlg.main.cnt", "cwnd"));
        EXPECT_EQ(dbl("t_dlg.main.x1.iStart"), 1);
        EXPECT_EQ(dbl("t_dlg.main.x1.iEnd"), 2);
        EXPECT_EQ(call("t_dlg", "main.x1.insert \"Z\""), 0);
        EXPECT_EQ(str("t_dlg.main.x1.value"), "aZc");
        EXPECT_EQ(pal_getwindowtext(x1), "aZc");

        // The button at the right end, as wide as buttonwidth (75 by default).
        const pal_rect b = pal_getplacementrect(window("t_dlg.main.x1", "cwnd"));
        const pal_rect f = pal_getplacementrect(x1);
        EXPECT_EQ(b.left, 10 + 300 - 75);
        EXPECT_EQ(b.width(), 75);
        EXPECT_EQ(f.width(), 300 - 75 - 1);
        EXPECT_EQ(pal_getwindowtext(window("t_dlg.main.x1", "cwnd")), "Create...");
        // setposition without buttonwidth takes 80.
        ASSERT_EQ(cls_clearmember(obj("t_dlg.main.x1"), "buttonwidth"), 0);
        EXPECT_EQ(call("t_dlg", "main.x1.setposition 20 130 200 24"), 0);
        const pal_rect b2 = pal_getplacementrect(window("t_dlg.main.x1", "cwnd"));
        const pal_rect f2 = pal_getplacementrect(x1);
        EXPECT_EQ(b2.left, 20 + 200 - 80);
        EXPECT_EQ(b2.width(), 80);
        EXPECT_EQ(b2.height(), 24);
        EXPECT_EQ(f2.left, 20);
        EXPECT_EQ(f2.width(), 200 - 80 - 1);
        // setlabel names the button; hide and disable reach both windows.
        EXPECT_EQ(call("t_dlg", "main.x1.setlabel \"More\""), 0);
        EXPECT_EQ(pal_getwindowtext(window("t_dlg.main.x1", "cwnd")), "More");
        // disable and hide keep the members they need current.
        ASSERT_EQ(dlg_setmemberdbl(obj("t_dlg.main.f2"), "disabled", 0), 0);
        ASSERT_EQ(dlg_setmemberdbl(obj("t_dlg.main.f2"), "hidden", 0), 0);
        EXPECT_EQ(call("t_dlg", "main.f2.disable"), 0);
        EXPECT_FALSE(pal_iswindowenabled(window("t_dlg.main.f2", "cwnd")));
        EXPECT_FALSE(pal_iswindowenabled(window("t_dlg.main.f2", "cwnd2")));
        EXPECT_EQ(dbl("t_dlg.main.f2.disabled"), 1);
        EXPECT_EQ(call("t_dlg", "main.f2.hide"), 0);
        EXPECT_FALSE(pal_iswindowvisible(window("t_dlg.main.f2", "cwnd")));
        EXPECT_FALSE(pal_iswindowvisible(window("t_dlg.main.f2", "cwnd2")));
        // A bad position is refused.
        EXPECT_EQ(call("t_dlg", "main.x1.setposition 20 x"), 198);
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

TEST(FieldButtons, VariablesGoToTheExpressionField)
{
    zdriver d;
    d.step([&] { d.submit("set obs 2"); });
    d.step([&] { d.submit("generate mpg = 1"); });
    d.step([&] {
        write("t.dlg", kFile);
        d.submit("_dialog show t");
    });
    d.step([&] {
        ASSERT_NE(dialog_window(), 0u);
        set_action("t_dlg.main.x1", "onchange", "gaction main.cnt.append x");
        const pal_hwnd x1 = window("t_dlg.main.x1", "cwnd2");
        EXPECT_EQ(call("t_dlg", "main.x1.setvalue \"a+b\""), 0);
        pal_setfocus(x1);
        pal_sendmessage(x1, EM_SETSEL, 1, 1);
        varw_target t;
        varw_gettarget(&t);
        EXPECT_STREQ(t.label, "Create...");
        // The name goes in at the caret, as typing would.
        click_variable(0);
        EXPECT_EQ(pal_getwindowtext(x1), "a mpg+b");
        EXPECT_EQ(str("t_dlg.main.x1.value"), "a mpg+b");
        EXPECT_EQ(str("t_dlg.main.cnt.value"), "x");
        EXPECT_EQ(pal_getfocus(), x1);
        // A browse field does not take the names.
        const pal_hwnd f1 = window("t_dlg.main.f1", "cwnd2");
        pal_setfocus(f1);
        varw_gettarget(&t);
        EXPECT_NE(t.window, f1);
        click_variable(0);
        EXPECT_EQ(pal_getwindowtext(f1), "");
        EXPECT_EQ(str("t_dlg.main.f1.value"), "");
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}
