// The built-in dialog commands and the value-label editor, driven in a whole
// program: the menu commands the six words send to the main window, the
// editor's Define, Add, Modify and Drop with their boxes and printed records,
// and the Viewer's dialog links that try the built-in dialogs first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/zdriver.h"
#include "zanto/frontend/frontend.h"
#include "zanto/core/interp_state.h"
#include "zanto/data/labels.h"
#include "zanto/core/nobj.h"
#include "zanto/pal/pal.h"
#include "zanto/pal/pal_controls.h"
#include "zanto/pal/pal_dialogs.h"

namespace {

// The menu commands the main window received, and whether the interpreter
// was busy when each arrived.  The commands are taken here, so that what
// they would open does not matter.
struct received {
    // Low word of the message's wParam, which is the command identifier.
    int id;
    // Sampled from interp_state as the message arrives. Read later, from a step, it would tell
    // nothing about the moment of sending.
    bool busy;
};
// Lives at namespace scope and so outlasts a single test. It must be cleared before the recording
// starts.
std::vector<received> commands;
// The window procedure that pal_subclass replaced. It has to be set before recording_proc forwards
// its first message, and it is what the test puts back at the end.
pal_wndproc frame_proc = nullptr;

// Stands in front of the main window's own procedure. A WM_COMMAND is noted and answered with 0
// without being passed on, so no menu action runs; other messages go through unchanged, which
// keeps the window working.
pal_lresult recording_proc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    if (msg == WM_COMMAND) {
        commands.push_back({static_cast<int>(pal_loword(wp)), interp_state.busy});
        return 0;
    }
    return pal_callwindowproc(frame_proc, h, msg, wp, lp);
}

// Reads a list box from top to bottom. LB_GETTEXT is given the address of a std::string here, not
// of a character buffer. A count of zero gives an empty vector.
std::vector<std::string> list_items(pal_hwnd list)
{
    std::vector<std::string> out;
    const auto n = pal_sendmessage(list, LB_GETCOUNT);
    for (int i = 0; i < n; ++i) {
        std::string s;
        pal_sendmessage(list, LB_GETTEXT, static_cast<pal_wparam>(i), reinterpret_cast<pal_lparam>(&s));
        out.push_back(s);
    }
    return out;
}

// The value rows of the editor as "value|text".
std::vector<std::string> value_rows(pal_hwnd editor)
{
    const pal_hwnd lv = pal_getdlgitem(editor, 1042);
    std::vector<std::string> out;
    const auto n = pal_sendmessage(lv, LVM_GETITEMCOUNT);
    for (int i = 0; i < n; ++i) {
        std::string row;
        // Only subitems 1 and 2 are read, and subitem 0 is left out. With "1" in the first and
        // "yes" in the second, the row becomes "1|yes".
        for (int c = 1; c <= 2; ++c) {
            pal_lvitem it;
            it.subitem = c;
            pal_sendmessage(lv, LVM_GETITEMTEXT, static_cast<pal_wparam>(i), reinterpret_cast<pal_lparam>(&it));
            row += (c == 1 ? "" : "|") + it.text;
        }
        out.push_back(row);
    }
    return out;
}

bool enabled(pal_hwnd dlg, int id) { return pal_iswindowenabled(pal_getdlgitem(dlg, id)); }

// Fills a field as user input. The length is passed for both position arguments, so "yes" gives 3
// and 3.
void type_into(pal_hwnd dlg, int id, const std::string& text)
{
    pal_user_settext(pal_getdlgitem(dlg, id), text, static_cast<long>(text.size()), static_cast<long>(text.size()));
}

// Counts the value labels in the store itself, independently of what the editor lists. The walk
// starts from null, hands each object back to get the next, and ends at null; the names and
// lengths it fills in are not used.
int label_count()
{
    int n = 0;
    char name[64];
    int len = 0;
    for (void* p = nobj_next(nullptr, name, NOBJ_VALLABEL, &len); p; p = nobj_next(p, name, NOBJ_VALLABEL, &len))
        ++n;
    return n;
}

}  // namespace

TEST(BuiltinDialogs, WordsSendTheirMenuCommandsAndRefuseExtraText)
{
    zdriver d;
    d.step([&] {
        // Hooked before the first submit, so that no command can slip past the recording.
        frame_proc = pal_subclass(win_state.frame, recording_proc);
        commands.clear();
        d.submit("about_dlg x");
    });
    // Extra text: r(198) and nothing is sent.
    d.step([&] {
        EXPECT_EQ(d.last_line(), "r(198);");
        EXPECT_TRUE(commands.empty());
        d.submit("about_dlg");
        d.submit("do_dlg");
        d.submit("search_dlg");
        d.submit("save_dlg");
        d.submit("use_dlg");
        d.submit("log_dlg");
    });
    d.step([&] {
        // In the order of the submits in the step before, since the commands are compared by
        // position.
        const struct {
            int id;
            bool busy;
        } want[] = {{144, true}, {142, true}, {121, true}, {161, true}, {160, true}, {79, false}};
        // The sizes must agree before the loop indexes commands. A failed ASSERT leaves only this
        // lambda, not the whole test.
        ASSERT_EQ(commands.size(), std::size(want)) << d.results_text();
        for (std::size_t i = 0; i < std::size(want); ++i) {
            EXPECT_EQ(commands[i].id, want[i].id) << i;
            // The Log command arrives with the busy flag cleared.
            EXPECT_EQ(commands[i].busy, want[i].busy) << want[i].id;
        }
        // Each word must be given in full.
        d.submit("capture use_dl");
        // The shortened word fails under capture, so its code has to be read back through _rc. The
        // next step expects 199.
        d.submit("display _rc");
    });
    d.step([&] {
        EXPECT_EQ(d.last_line(), "199");
        // Still the six from before: the shortened word sent nothing.
        EXPECT_EQ(commands.size(), 6u);
        // The window gets its own procedure back before the program is told to exit.
        pal_subclass(win_state.frame, frame_proc);
        d.submit("exit, clear");
    });
    // The steps above are only queued; they run in order inside this call. They capture locals by
    // reference, which is sound because those locals outlive it.
    EXPECT_EQ(d.run(), 0);
}

TEST(BuiltinDialogs, ValueLabelEditorDefinesAddsModifiesAndDrops)
{
    zdriver d;
    // Shared by the steps, so the editor can be inspected while another box is in front of it. It
    // must be fetched again whenever the editor is reopened.
    pal_hwnd editor = 0;
    d.step([&] { d.submit("labeldefine_dlg"); });
    d.step([&] {
        editor = d.dialog();
        ASSERT_NE(editor, 0u);
        EXPECT_EQ(pal_dialogname(editor), "LABELDLG");
        EXPECT_EQ(pal_getwindowtext(editor), "Define value labels");
        EXPECT_TRUE(list_items(pal_getdlgitem(editor, 1041)).empty());
        // With no label selected there is nothing for these buttons to act on. Of them, 1044 is
        // clicked below to drop and 1046 to modify.
        for (const int id : {1044, 1045, 1046})
            EXPECT_FALSE(enabled(editor, id)) << id;
        d.click(1043);
    });
    // A new label's name: OK only for a valid name not in use.
    d.step([&] {
        const pal_hwnd box = d.dialog();
        ASSERT_EQ(pal_dialogname(box), "DEFINENEWLAB");
        EXPECT_FALSE(enabled(box, IDOK));
        type_into(box, 1062, "1bad");
        d.keep_box();
    });
    d.step([&] {
        EXPECT_FALSE(enabled(d.dialog(), IDOK));
        // The effect on OK is checked one step later, after the program has had a chance to handle
        // the typed text.
        type_into(d.dialog(), 1062, "yesno");
        d.keep_box();
    });
    d.step([&] {
        EXPECT_TRUE(enabled(d.dialog(), IDOK));
        d.click(IDOK);
    });
    // The first value: 1.5 may not be labelled; OK stays disabled.
    d.step([&] {
        const pal_hwnd box = d.dialog();
        ASSERT_EQ(pal_dialogname(box), "ADDVALUE");
        EXPECT_EQ(pal_getwindowtext(box), "Add value");
        type_into(box, 1058, "yes");
        // The text is typed first, so with both fields filled it is the value alone that keeps OK
        // disabled.
        type_into(box, 1057, "1.5");
        d.keep_box();
    });
    d.step([&] {
        EXPECT_FALSE(enabled(d.dialog(), IDOK));
        EXPECT_TRUE(d.results_contain("may not label 1.5"));
        // Giving a name creates nothing yet. The label enters the store together with its first
        // accepted value.
        EXPECT_EQ(lbl_find("yesno"), nullptr);
        type_into(d.dialog(), 1057, "1");
        d.keep_box();
    });
    d.step([&] {
        EXPECT_TRUE(enabled(d.dialog(), IDOK));
        d.click(IDOK);
    });
    // Defined: the record, the label selected with one row, and Add again.
    d.step([&] {
        EXPECT_TRUE(d.results_contain("- label define yesno 1 \"yes\"")) << d.results_text();
        const lbl_table* t = lbl_find("yesno");
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->n, 1);
        EXPECT_EQ(list_items(pal_getdlgitem(editor, 1041)), std::vector<std::string>{"yesno"});
        EXPECT_EQ(pal_sendmessage(pal_getdlgitem(editor, 1041), LB_GETCURSEL), 0);
        EXPECT_EQ(value_rows(editor), std::vector<std::string>{"1|yes"});
        const pal_hwnd box = d.dialog();
        ASSERT_EQ(pal_dialogname(box), "ADDVALUE");
        // A duplicate on purpose. Unlike 1.5, it does not disable OK, and the refusal comes only
        // after the click.
        type_into(box, 1057, "1");
        type_into(box, 1058, "again");
        d.keep_box();
    });
    d.step([&] { d.click(IDOK); });
    d.step([&] {
        EXPECT_EQ(d.box_text(), "Value 1 already exists!\r\nChoose Modify to change an existing value");
        d.answer(IDOK);
    });
    // Asked again with the value emptied; a second value is added in order.
    d.step([&] {
        const pal_hwnd box = d.dialog();
        ASSERT_EQ(pal_dialogname(box), "ADDVALUE");
        EXPECT_EQ(pal_getdlgitemtext(box, 1057), "");
        // Smaller than the existing value, to show that rows are ordered by value and not by time
        // of adding: 0 is added second but listed first.
        type_into(box, 1057, "0");
        type_into(box, 1058, "no");
        d.keep_box();
    });
    d.step([&] { d.click(IDOK); });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("- label define yesno 0 \"no\", add")) << d.results_text();
        EXPECT_EQ(value_rows(editor), (std::vector<std::string>{"0|no", "1|yes"}));
        // The Add box comes back after each accepted value, so Cancel is the way out to the
        // editor.
        d.click(IDCANCEL);
    });
    // Modify the row of 1: its value is fixed, the text changes.
    d.step([&] {
        ASSERT_EQ(d.dialog(), editor);
        EXPECT_FALSE(enabled(editor, 1046));
        // Row indexes start at 0, so index 1 is the row "1|yes" below "0|no".
        ASSERT_TRUE(pal_user_lvselect(pal_getdlgitem(editor, 1042), 1));
        d.keep_box();
    });
    d.step([&] {
        EXPECT_TRUE(enabled(editor, 1046));
        d.click(1046);
    });
    d.step([&] {
        const pal_hwnd box = d.dialog();
        ASSERT_EQ(pal_dialogname(box), "ADDVALUE");
        EXPECT_EQ(pal_getwindowtext(box), "Modify value label");
        EXPECT_EQ(pal_getdlgitemtext(box, 1057), "1");
        EXPECT_EQ(pal_getdlgitemtext(box, 1058), "yes");
        EXPECT_FALSE(enabled(box, 1057));
        type_into(box, 1058, "oui");
        d.keep_box();
    });
    d.step([&] { d.click(IDOK); });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("- label define yesno 1 \"oui\", modify")) << d.results_text();
        EXPECT_EQ(value_rows(editor), (std::vector<std::string>{"0|no", "1|oui"}));
        char text[16] = {};
        // Looks the value up in the store, so the new text is proved there and not just in the
        // list.
        EXPECT_GE(lbl_search(lbl_find("yesno"), 1, text, sizeof text), 0);
        EXPECT_STREQ(text, "oui");
        // A click on the selected row deselects it.
        ASSERT_TRUE(pal_user_lvselect(pal_getdlgitem(editor, 1042), 0));
        d.keep_box();
    });
    d.step([&] {
        // The same row a second time, which takes the selection away; the next step sees Modify
        // disabled and then selects the row again for the drop.
        ASSERT_TRUE(pal_user_lvselect(pal_getdlgitem(editor, 1042), 0));
        d.keep_box();
    });
    d.step([&] {
        EXPECT_FALSE(enabled(editor, 1046));
        ASSERT_TRUE(pal_user_lvselect(pal_getdlgitem(editor, 1042), 0));
        d.keep_box();
    });
    // Drop the two values one by one: the label goes with the last.
    d.step([&] { d.click(1044); });
    d.step([&] {
        const pal_hwnd box = d.dialog();
        ASSERT_EQ(pal_dialogname(box), "DROPLAB");
        EXPECT_EQ(pal_getdlgitemtext(box, 1063), "Drop label name \"yesno\"");
        EXPECT_EQ(pal_getdlgitemtext(box, 1064), "Drop value  0");
        EXPECT_TRUE(enabled(box, 1064));
        EXPECT_EQ(pal_isdlgbuttonchecked(box, 1063), BST_CHECKED);
        // The box starts with the whole label chosen (1063). Without this click, OK would drop
        // yesno with both its values.
        d.click(1064);
    });
    d.step([&] { d.click(IDOK); });
    d.step([&] {
        // Dropping one value is recorded as a modify with an empty text, not as a label drop.
        EXPECT_TRUE(d.results_contain("- label define yesno 0 \"\", modify")) << d.results_text();
        EXPECT_EQ(value_rows(editor), std::vector<std::string>{"1|oui"});
        // Index 0 now means the value 1, since the row of 0 is gone.
        ASSERT_TRUE(pal_user_lvselect(pal_getdlgitem(editor, 1042), 0));
        d.keep_box();
    });
    d.step([&] { d.click(1044); });
    d.step([&] { d.click(1064); });
    d.step([&] { d.click(IDOK); });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("- label define yesno 1 \"\", modify")) << d.results_text();
        EXPECT_EQ(lbl_find("yesno"), nullptr);
        EXPECT_TRUE(list_items(pal_getdlgitem(editor, 1041)).empty());
        EXPECT_TRUE(value_rows(editor).empty());
        // No command was run or typed.
        EXPECT_EQ(d.keyio(), "");
        d.click(IDCANCEL);
    });
    d.step([&] {
        EXPECT_EQ(d.dialog(), 0u);
        d.submit("label define a 1 \"x\"");
        d.submit("label define b 2 \"y\"");
        d.submit("label define c 3 \"z\"");
        d.submit("labeldefine_dlg");
    });
    // A label name dropped, then all of them.
    d.step([&] {
        editor = d.dialog();
        // The store's order: the newest first.
        EXPECT_EQ(list_items(pal_getdlgitem(editor, 1041)), (std::vector<std::string>{"c", "b", "a"}));
        // Index 1 in the order c, b, a is the label b.
        ASSERT_TRUE(pal_user_listselect(pal_getdlgitem(editor, 1041), 1));
        d.keep_box();
    });
    d.step([&] {
        EXPECT_EQ(value_rows(editor), std::vector<std::string>{"2|y"});
        d.click(1044);
    });
    d.step([&] {
        // No value row is selected, so only the choices for whole labels are open, and OK takes
        // the preset one, the label name.
        EXPECT_FALSE(enabled(d.dialog(), 1064));
        d.click(IDOK);
    });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("- label drop b")) << d.results_text();
        EXPECT_EQ(lbl_find("b"), nullptr);
        EXPECT_EQ(list_items(pal_getdlgitem(editor, 1041)), (std::vector<std::string>{"c", "a"}));
        // The drop leaves no label selected, so one has to be selected again before Drop can be
        // clicked.
        EXPECT_FALSE(enabled(editor, 1044));
        ASSERT_TRUE(pal_user_listselect(pal_getdlgitem(editor, 1041), 0));
        d.keep_box();
    });
    d.step([&] { d.click(1044); });
    // The third choice drops every label, not just the selected c; the record reads _all.
    d.step([&] { d.click(1065); });
    d.step([&] { d.click(IDOK); });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("- label drop _all")) << d.results_text();
        EXPECT_EQ(label_count(), 0);
        EXPECT_TRUE(list_items(pal_getdlgitem(editor, 1041)).empty());
        d.click(IDCANCEL);
    });
    d.step([&] {
        EXPECT_EQ(d.dialog(), 0u);
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

TEST(BuiltinDialogs, ValuesThatCannotBeShownCloseTheEditorWith1001)
{
    zdriver d;
    d.step([&] {
        // A label with no values (as a damaged file could leave one).
        ASSERT_NE(lbl_alloc("empty", 0, 0), nullptr);
        d.submit("labeldefine_dlg");
    });
    d.step([&] {
        // The editor opens normally with such a label in its list. The failure comes when the
        // label is selected and its values are to be shown.
        ASSERT_TRUE(pal_user_listselect(pal_getdlgitem(d.dialog(), 1041), 0));
        d.keep_box();
    });
    d.step([&] {
        EXPECT_EQ(d.box_text(), "Unable to display all the values!\r\nUse label define from the command line");
        d.answer(IDOK);
    });
    d.step([&] {
        // Answering the message closes the editor as well, and the command that opened it ends
        // with the error 1001.
        EXPECT_EQ(d.dialog(), 0u);
        EXPECT_EQ(d.last_line(), "r(1001);");
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

TEST(BuiltinDialogs, ViewerDialogLinksTryTheBuiltInDialogsFirst)
{
    zdriver d;
    d.step([&] { d.submit("view dialog labeldefine_dlg"); });
    d.step([&] {
        // The link opens the same dialog as the typed word does.
        EXPECT_EQ(pal_dialogname(d.dialog()), "LABELDLG");
        d.click(IDCANCEL);
    });
    // Any other name is a dialog file.
    d.step([&] { d.submit("view dialog nosuchdialog"); });
    d.step([&] {
        // Only part of the message is compared, so other text around it does not matter.
        EXPECT_NE(d.box_text().find("Unable to invoke nosuchdialog dialog"), std::string::npos) << d.box_text();
        d.answer(IDOK);
    });
    d.step([&] { d.submit("exit, clear"); });
    EXPECT_EQ(d.run(), 0);
}
