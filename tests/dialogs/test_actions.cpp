// Event actions, the re-entry guard, the text and list routines of the
// controls, member access and the window utilities of the dialog run time.
#include <cstdio>
#include <string>
#include <vector>

#include "dlg_fixture.h"
#include "zanto/frontend/menus.h"
#include "zanto/pal/pal_canvas.h"
#include "zanto/pal/pal_dialogs.h"

namespace {

// Copy of the fixture's dialog handle. The member programs below are plain functions reached
// through a routine pointer, so they have no access to the fixture's own dlg_.
cls_h g_dialog = 0;
int g_fires = 0;

// Reads the handle as raw bytes from the current object's cwnd member, matching the form
// set_window stores. An object without that member gives 0, which is how the tests exercise a
// control that has no window.
pal_hwnd cur_window()
{
    const void* b = dlg_curblob("cwnd");
    pal_hwnd h = 0;
    if (b)
        std::memcpy(&h, b, sizeof h);
    return h;
}

// Member programs of the test's controls, standing in for the methods of the
// control classes: each calls the shared routine under test.
int m_settext() { return ctl_setvaluetext(cur_window(), 100); }
// The small limit makes the cut visible: appending "defg" to "abc" leaves "abcde", and prepending
// "xyzw" to it leaves "xyzwa", so in both cases the end of the joined text is lost.
int m_append() { return ctl_appendtext(cur_window(), 5); }
int m_prepend() { return ctl_prependtext(cur_window(), 5); }
int m_insert() { return ctl_inserttext(cur_window(), 100); }
int m_smart() { return ctl_smartinserttext(cur_window(), 100); }
int m_setpos() { return ctl_setposition(); }
// Sends the action that started it through the guard again, so nothing but dlg_msgguard ends the
// recursion. The counter goes up before that call, so it counts entries even when the inner call
// is refused. The guard's result is dropped and the method itself reports success.
int m_fire()
{
    ++g_fires;
    ctl_info i;
    i.cck = cls_current();
    i.rck = g_dialog;
    dlg_msgguard(i, "action fire", "chk_msg_clickon");
    return 0;
}

// Lookup handed to cls_native_register. The name is copied into a std::string so that == compares
// characters rather than addresses. An unknown name gives nullptr; the nosuchmethod row of
// ActionForms depends on that.
cls_native_routine edit_methods(const char* m)
{
    const std::string s = m;
    return s == "settext"   ? m_settext
           : s == "append"  ? m_append
           : s == "prepend" ? m_prepend
           : s == "insert"  ? m_insert
           : s == "smart"   ? m_smart
           : s == "setpos"  ? m_setpos
                            : nullptr;
}
// settext is offered here too, although the tests give this control a numeric value:
// TextRoutinesAtTheCaret uses it to reach the type error.
cls_native_routine checkbox_methods(const char* m)
{
    const std::string s = m;
    return s == "fire" ? m_fire : s == "settext" ? m_settext : nullptr;
}

class ActionTest : public DialogTest {
protected:
    void SetUp() override
    {
        // The base part runs first because dlg_, copied below, belongs to it.
        DialogTest::SetUp();
        cls_native_register("d_edit", edit_methods);
        cls_native_register("d_checkbox", checkbox_methods);
        g_dialog = dlg_;
        // Globals outlive a test, so the count must start afresh for each one.
        g_fires = 0;
        e1_ = ctl("e1", "d_edit", "");
        e2_ = ctl("e2", "d_edit", "");
        // The view is a member of the fixture while the window layer keeps a pointer to it, so
        // TearDown has to detach it before the fixture goes away.
        pal_setview(&view_);
    }
    void TearDown() override
    {
        pal_setview(nullptr);
        for (pal_hwnd w : windows_)
            pal_destroywindow(w);
        DialogTest::TearDown();
    }

    // Creates a window 100 by 20. A parent adds WS_CHILD to the style. Only windows without a
    // parent are recorded for TearDown; a child is expected to go when its parent is destroyed, so
    // it must not be destroyed there a second time.
    pal_hwnd window(const char* cls, unsigned style, pal_hwnd parent = 0, int id = 0)
    {
        const pal_hwnd h = pal_createwindow(0, cls, "", style | (parent ? WS_CHILD : 0u), 0, 0, 100, 20, parent,
                                            static_cast<std::uint32_t>(id));
        if (!parent)
            windows_.push_back(h);
        return h;
    }
    // Stores the bytes of the handle itself, so a reader must copy back exactly sizeof(pal_hwnd)
    // bytes.
    static void set_window(cls_h obj, const char* member, pal_hwnd h)
    {
        EXPECT_EQ(cls_setmemberblob(obj, member, &h, sizeof h), 0);
    }
    std::string value(cls_h h) { return cls_getmemberstr(h, "value"); }

    cls_h e1_ = 0, e2_ = 0;
    box_view view_;
    std::vector<pal_hwnd> windows_;
};

TEST_F(ActionTest, ActionForms)
{
    ctl_info info = dialog_info();
    info.cck = e1_;
    struct action_case {
        const char* text;
        bool result;
        const char* e1;
    };
    // The rows share e1_ and run in order. A failing row therefore expects the text left by the
    // last successful one, which is why the last three all say "four". Moving or adding a row
    // changes what the rows after it must expect.
    const action_case cases[] = {
        {"   ", false, ""},
        {".", false, ""},
        {"action settext one", true, "one"},
        {"action ..settext two", true, "two"},
        {"gaction main.e1.settext three", true, "three"},
        {"main.e1.settext four", true, "four"},
        {"action nosuchmethod", false, "four"},
        {"program nosuch", false, "four"},
        {"script nosuch", false, "four"},
    };
    for (const action_case& c : cases) {
        SCOPED_TRACE(c.text);
        out_capture cap;
        EXPECT_EQ(handle_message(info, c.text), c.result);
        EXPECT_EQ(value(e1_), c.e1);
    }
    // Without a control, `action` has no object to work on.
    EXPECT_FALSE(handle_message(dialog_info(), "action settext five"));
    // A text longer than the working copy is refused, never cut.
    const std::string text = "gaction main.e1.settext " + std::string(140, 'x');
    EXPECT_FALSE(handle_message(info, text.c_str()));
    EXPECT_EQ(value(e1_), "four");
    // Switched on only after the table, so the exact trace below covers a single action.
    settings.debug = true;
    out_capture cap(255);
    EXPECT_TRUE(handle_message(info, "action settext six"));
    EXPECT_EQ(cap.text(), "handle_message { : action settext six\n} end handle_message\n");
}

TEST_F(ActionTest, ScriptsProgramsAndHelp)
{
    // Each line of a script is itself an action, so it needs no leading call. The PROGRAM named
    // good further down holds commands and has to write "call gaction".
    lines("s1", {"gaction main.e1.settext hello", "gaction main.e2.settext world"});
    outcome o = run({"call script s1"});
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(value(e1_), "hello");
    EXPECT_EQ(value(e2_), "world");
    // A script takes no arguments: the extra word makes the command fail with 9997.
    o = run({"call script s1 extra"});
    EXPECT_EQ(o.rc, 9997);
    // A PROGRAM run by an action matters only through what it does; its
    // failure still counts as a run.
    lines("bad", {"gaction main.e1.settext ran", "nonsense"});
    lines("good", {"call gaction main.e2.settext fromprog"});
    EXPECT_TRUE(handle_message(dialog_info(), "program bad"));
    EXPECT_TRUE(handle_message(dialog_info(), "program good"));
    EXPECT_EQ(value(e2_), "fromprog");
    // An extra word stops the action before the PROGRAM runs, and that does give false, unlike a
    // failure inside the PROGRAM.
    EXPECT_FALSE(handle_message(dialog_info(), "program good more"));
    // The depth must be back at zero after failed and refused runs as well; a leftover count would
    // make later runs meet the nesting limit too early.
    EXPECT_EQ(dlgprog_nest, 0);
    // A script that runs itself stops at the nesting limit.
    lines("loop", {"script loop", "gaction main.e1.append x"});
    EXPECT_EQ(cls_setstr(cls_member(e1_, "value"), ""), 0);
    EXPECT_TRUE(handle_message(dialog_info(), "script loop"));
    // The five-character limit of m_append hides the exact depth; the check proves only that at
    // least five levels got as far as appending.
    EXPECT_EQ(value(e1_), "xxxxx");  // appended at each level, held at 5 characters
    EXPECT_EQ(dlgprog_nest, 0);
    // view: the help topic goes to the Viewer's hook.
    static std::string topic;
    // The hook is a plain function pointer, so the lambda cannot capture anything; that is why
    // topic is static.
    dlg_hooks.help = [](const char* t) {
        topic = t;
        return 0;
    };
    EXPECT_TRUE(handle_message(dialog_info(), "view regress"));
    EXPECT_EQ(topic, "regress");
    // Clearing the hook keeps it out of later tests and sets up the next check: with no hook, the
    // action reports false.
    dlg_hooks.help = nullptr;
    EXPECT_FALSE(handle_message(dialog_info(), "view regress"));
}

TEST_F(ActionTest, ReenteringActionRunsTwice)
{
    const cls_h ck = num("ck", "d_checkbox", 0);
    // The guard keeps its count in this member of the control. Here it starts as missing rather
    // than zero, and the guard has to cope with that.
    ASSERT_EQ(cls_setmemberdbl(ck, "msgcount", DS_MISSING), 0);
    ctl_info info = dialog_info();
    info.cck = ck;
    settings.debug = true;
    out_capture cap(255);
    EXPECT_TRUE(dlg_msgguard(info, "action fire", "chk_msg_clickon"));
    // The call above runs fire once, the guard inside m_fire lets it run a second time, and the
    // guard reached from that second run refuses and prints the message. That makes two entries.
    EXPECT_EQ(g_fires, 2);
    EXPECT_NE(cap.text().find("possible endless loop prevented in chk_msg_clickon\n"), std::string::npos);
    // The count returns to zero once the outer call ends; otherwise the next click on the control
    // would be taken for a loop.
    EXPECT_EQ(dlg_memberdbl(ck, "msgcount"), 0);
}

TEST_F(ActionTest, TextRoutinesAtTheCaret)
{
    const pal_hwnd w = window(PAL_EDIT, WS_VISIBLE);
    // Linking a real edit window lets each row check both copies of the text, the value member and
    // what the window shows.
    set_window(e1_, "cwnd", w);
    struct text_case {
        const char* method;
        const char* before;
        double start, end;
        const char* text;
        const char* after;
        double start2, end2;
    };
    const double M = DS_MISSING;
    // Both positions move by the number of characters really inserted. Replacing 1 to 3 of "abcd"
    // with "XY" moves them by two, to 3 and 5. In "ac" at 1, smart inserts " b ", so 1 becomes 4;
    // where a space is already there or the text ends, it adds none on that side, so "a c" at 2
    // takes only "b " and also ends at 4.
    const text_case cases[] = {
        {"insert", "ac", 1, 1, "b", "abc", 2, 2},
        {"insert", "abcd", 1, 3, "XY", "aXYd", 3, 5},
        {"insert", "ac", 9, 9, "b", "abc", 2, 2},  // beyond the text: the last character
        {"insert", "ac", M, M, "b", "abc", 2, 2},  // unset positions are invalid
        {"insert", "ac", 2, 2, "b", "acb", 3, 3},  // at the end: appended
        {"insert", "", 0, 0, "b", "b", 1, 1},
        {"smart", "ac", 1, 1, "b", "a b c", 4, 4},
        {"smart", "c", 0, 0, "b", "b c", 2, 2},
        {"smart", "a ", 2, 2, "b", "a b", 3, 3},
        {"smart", "a c", 2, 2, "b", "a b c", 4, 4},
        {"append", "abc", M, M, "defg", "abcde", M, M},
        {"prepend", "abc", M, M, "xyzw", "xyzwa", M, M},
        {"settext", "abc", M, M, "\"q r\"", "q r", M, M},
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.before);
        // The row sets only the member, not the window, so the window check below shows that the
        // routine writes the whole new text there.
        ASSERT_EQ(cls_setstr(cls_member(e1_, "value"), c.before), 0);
        ASSERT_EQ(dlg_setmemberdbl(e1_, "iStart", c.start), 0);
        ASSERT_EQ(dlg_setmemberdbl(e1_, "iEnd", c.end), 0);
        // Cleared for each row so that the later check proves this very call set it. The flag
        // marks a change of text as made by the program rather than typed.
        dlg_changefromprogram = false;
        const std::string call = std::string(c.method) + " " + c.text;
        ASSERT_EQ(cls_evalin(call.c_str(), e1_), 0);
        EXPECT_EQ(value(e1_), c.after);
        EXPECT_EQ(pal_getwindowtext(w), c.after);
        EXPECT_TRUE(dlg_changefromprogram);
        // An exact comparison also serves the rows with M: append, prepend and settext must leave
        // unset positions unset.
        EXPECT_EQ(dlg_memberdbl(e1_, "iStart"), c.start2);
        EXPECT_EQ(dlg_memberdbl(e1_, "iEnd"), c.end2);
    }
    // Without a window the text goes at the end.
    cls_h e3 = ctl("e3", "d_edit", "ab");
    ASSERT_EQ(cls_evalin("smart c", e3), 0);
    EXPECT_EQ(value(e3), "ab c");
    // A control whose value is a number, and one without a value.
    const cls_h ck = num("ck", "d_checkbox", 1);
    out_capture cap;
    // The refused text must not disturb the number already held, as the next check confirms.
    EXPECT_EQ(cls_evalin("settext x", ck), 4010);
    EXPECT_EQ(dlg_memberdbl(ck, "value"), 1);
}

TEST_F(ActionTest, ListsBehindListControls)
{
    lines("c1", {"One", "Two", "Three"});
    // One entry shorter than the contents on purpose: index 2 has a shown text but no value, which
    // the later checks need.
    lines("v1", {"1", "2"});
    const cls_h lb = ctl("lb", "d_listbox", "");
    cls_setmemberstr(lb, "contents", "c1");
    cls_setmemberstr(lb, "values", "v1");
    ctl_info info = dialog_info();
    info.cck = lb;
    std::string out = "keep";
    out_capture cap;
    // A failing lookup returns 1 and leaves the output text alone, so a caller's earlier value
    // survives.
    EXPECT_EQ(index2value(info, -1, out, false), 1);
    EXPECT_EQ(out, "keep");
    // Indexes count from zero. The last argument picks the list: false reads values, giving "2" at
    // index 1, and true reads the shown texts, giving "Two".
    EXPECT_EQ(index2value(info, 1, out, false), 0);
    EXPECT_EQ(out, "2");
    EXPECT_EQ(index2value(info, 1, out, true), 0);
    EXPECT_EQ(out, "Two");
    EXPECT_EQ(index2value(info, 2, out, false), 1);
    std::string t = "Two";
    // Works in place: "Two" is found at index 1 of the contents and replaced by the value at index
    // 1.
    ctl_contents2value(info, t);
    EXPECT_EQ(t, "2");
    t = "Three";  // no value at that index: unchanged
    ctl_contents2value(info, t);
    EXPECT_EQ(t, "Three");
    t = "1";
    // The return value is the index of the entry, not an error code, so 0 here means the first
    // entry was found.
    EXPECT_EQ(ctl_value2contents(info, t), 0);
    EXPECT_EQ(t, "One");
    t = "Three";
    // "Three" is not among the values but is the shown text at index 2, and that position is
    // returned. Only a text found in neither list gives -1.
    EXPECT_EQ(ctl_value2contents(info, t), 2);
    t = "none";
    EXPECT_EQ(ctl_value2contents(info, t), -1);
    // Without a values list the shown texts are the values.
    cls_setmemberstr(lb, "values", "");
    EXPECT_EQ(index2value(info, 2, out, false), 0);
    EXPECT_EQ(out, "Three");
}

TEST_F(ActionTest, MemberAccess)
{
    // The order is part of the test: the expected type codes count up along this array, from 1 for
    // d_checkbox to 16 for d_string. A class put in the middle shifts the codes of those after it.
    const char* classes[] = {"d_checkbox", "d_button",   "d_text",    "d_radio",   "d_groupbox", "d_edit",
                             "d_listbox",  "d_combobox", "d_color",   "d_varlist", "d_spinner",  "d_browse",
                             "d_exp",      "d_frame",    "d_boolean", "d_string"};
    int code = 0;
    for (const char* c : classes) {
        SCOPED_TRACE(c);
        cls_h h = 0;
        ASSERT_EQ(cls_newinstance(c, &h), 0);
        EXPECT_EQ(dlg_ctltype(h), ++code);
        EXPECT_FALSE(dlg_isdialog(h));
        cls_unlink(h);
    }
    EXPECT_TRUE(dlg_isdialog(main_));
    EXPECT_EQ(dlg_ctltype(main_), 0);
    // A class derived from d_edit is not recognised.
    {
        std::FILE* f = std::fopen("myedit.class", "w");
        ASSERT_NE(f, nullptr);
        std::fputs("version 8\nclass myedit {\n} , inherit(d_edit)\n", f);
        std::fclose(f);
        // Adds the current directory to the search path so that the class file just written can be
        // found.
        mac_set("S_ADO", "BASE;.");
        cls_h h = 0;
        const int rc = cls_newinstance("myedit", &h);
        // Removed before the result is asserted, because a failing ASSERT leaves the test at once
        // and would leave the file behind.
        std::remove("myedit.class");
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(dlg_ctltype(h), 0);
        cls_unlink(h);
    }
    // dlg_newmember: an existing member must be an instance of that class.
    ASSERT_EQ(cls_setstr(cls_member(e1_, "value"), "kept"), 0);
    // Starts from a value that is not CLS_NULL, so the check after the failures proves that
    // dlg_newmember clears the handle itself.
    cls_h out = 99;
    {
        out_capture cap;
        EXPECT_EQ(dlg_newmember(main_, "e1", "d_checkbox", &out), 4015);
        EXPECT_EQ(dlg_setmemberstr(main_, "words", "text"), 0);
        // The two refusals have their own codes: 4015 above for an instance of another class, 4018
        // here for a member that is plain text and no instance.
        EXPECT_EQ(dlg_newmember(main_, "words", "d_edit", &out), 4018);
    }
    EXPECT_EQ(out, CLS_NULL);
    EXPECT_EQ(value(e1_), "kept");
    // With the class matching, the existing object is handed back and not replaced, so its handle
    // equals the one cls_member finds.
    EXPECT_EQ(dlg_newmember(main_, "e1", "d_edit", &out), 0);
    EXPECT_EQ(out, cls_member(main_, "e1"));
    EXPECT_EQ(dlg_newmember(main_, "fresh", "d_radio", &out), 0);
    EXPECT_EQ(dlg_ctltype(out), DLG_RADIO);
    // The writers replace a member or add it.
    EXPECT_EQ(dlg_setmemberdbl(e1_, "disabled", 1), 0);
    EXPECT_EQ(dlg_setmemberdbl(e1_, "disabled", 0), 0);
    EXPECT_EQ(dlg_memberdbl(e1_, "disabled"), 0);
    // An absent member is no error for the readers: a number reads as missing, a blob as a null
    // pointer, and a text, checked further down, as an empty string.
    EXPECT_TRUE(ds_ismissing(dlg_memberdbl(e1_, "nosuch")));
    EXPECT_EQ(dlg_memberblob(e1_, "nosuch"), nullptr);
    // The current-control updates.
    cls_setcurrent(e1_);
    EXPECT_EQ(disable_curcontrol(), 0);
    EXPECT_EQ(dlg_curdbl("disabled"), 1);
    EXPECT_EQ(enable_curcontrol(), 0);
    EXPECT_EQ(dlg_curdbl("disabled"), 0);
    settings.debug = true;
    cls_setcurrent(main_);  // a page, which has no such member
    {
        out_capture cap;
        EXPECT_EQ(hide_curcontrol(), 111);
        EXPECT_EQ(cap.text(), "hide_curcontrol hidden not found\n");
    }
    // A control's own member holds a number only; another object's member
    // of that name may hold a text, which the update cannot set.
    EXPECT_EQ(dlg_setmemberstr(e2_, "disabled", "yes"), 4005);
    EXPECT_EQ(dlg_setmemberstr(main_, "disabled", "yes"), 0);
    {
        out_capture cap;
        EXPECT_EQ(enable_curcontrol(), 111);
        EXPECT_EQ(cap.text(), "enable_curcontrol set_num failure\n");
    }
    EXPECT_STREQ(dlg_curstr("disabled"), "yes");
    EXPECT_STREQ(dlg_curstr("nosuch"), "");
    // The current object is state outside the fixture; it is cleared so that nothing after this
    // test works on e1_ or main_ by accident.
    cls_clearcurrent();
}

TEST_F(ActionTest, ErrorLabels)
{
    cls_setmemberstr(main_, "tabtitle", "Model");
    cls_setmemberstr(e1_, "label", "Dependent variable:");
    std::string tab;
    // The label comes from the control, while tab receives the tabtitle of the page the path goes
    // through.
    EXPECT_EQ(dlg_errlabel(dlg_, "main.e1", tab), "Dependent variable:");
    EXPECT_EQ(tab, "Model");
    cls_setmemberstr(e1_, "error", "Dependent");
    // A control's error text takes precedence over its label when both are set.
    EXPECT_EQ(dlg_errlabel(dlg_, "main.e1", tab), "Dependent");
    EXPECT_EQ(dlg_errlabel(dlg_, "main.e2", tab), "");
    // A path that leads nowhere also empties tab, so a title from an earlier call cannot be shown
    // with it.
    EXPECT_EQ(dlg_errlabel(dlg_, "main.nosuch", tab), "");
    EXPECT_EQ(tab, "");
    // Starting at the page itself, the path passes through no page, so the label is found but tab
    // stays empty.
    EXPECT_EQ(dlg_errlabel(main_, "e1", tab), "Dependent");
    EXPECT_EQ(tab, "");
}

TEST_F(ActionTest, TabSkipsHiddenAndDisabledAndWraps)
{
    const pal_hwnd page = window(PAL_STATIC, WS_VISIBLE);
    pal_hwnd c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = window(PAL_EDIT, WS_VISIBLE | WS_TABSTOP, page, 10 + i);
    // With the second field hidden and the third disabled, only the first and last can take the
    // focus. Tab from the first must land on the last, and Tab from there wraps round to the
    // first.
    pal_showwindow(c[1], SW_HIDE);
    pal_enablewindow(c[2], false);
    pal_setfocus(c[0]);
    EXPECT_TRUE(dlg_tabkey(c[0], VK_TAB));
    EXPECT_EQ(pal_getfocus(), c[3]);
    EXPECT_TRUE(dlg_tabkey(c[3], VK_TAB));
    EXPECT_EQ(pal_getfocus(), c[0]);
    // The key state is global to the window layer and stays down until released, so it is reset
    // right after the call. Going backwards from the first field wraps to the last.
    pal_setkeystate(VK_SHIFT, true);
    EXPECT_TRUE(dlg_tabkey(c[0], VK_TAB));
    pal_setkeystate(VK_SHIFT, false);
    EXPECT_EQ(pal_getfocus(), c[3]);
    EXPECT_FALSE(dlg_tabkey(c[3], VK_RETURN));
    // A page with one tab stop has nowhere to go.
    pal_enablewindow(c[3], false);
    EXPECT_FALSE(dlg_tabkey(c[0], VK_TAB));
}

pal_wparam g_command = 0;
pal_lparam g_from = 0;
// Notes the two parameters of a WM_COMMAND and stops there; other messages get the default
// handling. The test can thus see which button a key stood for without a real dialog procedure.
pal_lresult record_proc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    if (msg == WM_COMMAND) {
        g_command = wp;
        g_from = lp;
        return 0;
    }
    return pal_defwindowproc(h, msg, wp, lp);
}

TEST_F(ActionTest, EnterAndEscapePressTheStandardButtons)
{
    pal_wndclass wc;
    wc.name = "dlgtest_resource";
    wc.proc = record_proc;
    pal_registerclass(wc);
    const pal_hwnd hr = window("dlgtest_resource", WS_VISIBLE);
    // Each window carries its object in GWL_USERDATA: the outer window the dialog, the inner one
    // the page, the field its control. dlg_enteresc and ctrlinfo start from a window and need
    // these links to find the objects.
    pal_setwindowlong(hr, GWL_USERDATA, static_cast<pal_lparam>(dlg_));
    const pal_hwnd hp = window(PAL_STATIC, WS_VISIBLE, hr, 1);
    pal_setwindowlong(hp, GWL_USERDATA, static_cast<pal_lparam>(main_));
    const pal_hwnd field = window(PAL_EDIT, WS_VISIBLE, hp, 2);
    pal_setwindowlong(field, GWL_USERDATA, static_cast<pal_lparam>(e1_));
    pal_hwnd buttons[3];
    const char* names[] = {"ok", "submit", "cancel"};
    for (int i = 0; i < 3; ++i) {
        buttons[i] = window(PAL_BUTTON, WS_VISIBLE, hr, 50 + i);
        cls_h b = 0;
        ASSERT_EQ(dlg_newmember(dlg_, names[i], "d_rsrcbtn", &b), 0);
        set_window(b, "cwnd", buttons[i]);
    }
    // These members hold the names of the buttons, not handles; the window is found through the
    // cwnd of the member so named.
    cls_setmemberstr(dlg_, "btnok", "ok");
    cls_setmemberstr(dlg_, "btnsubmit", "submit");
    cls_setmemberstr(dlg_, "btncancel", "cancel");
    struct key_case {
        int key;
        bool shift;
        unsigned id;
        int button;
    };
    // Keys 13 and 27 are Enter and Escape, and Shift turns Enter into submit. The command carries
    // 97, 99 or 98 instead of the button's own window id, which would be 50, 51 or 52; the button
    // itself is identified by the handle in the other parameter.
    const key_case cases[] = {{13, false, 97, 0}, {13, true, 99, 1}, {27, false, 98, 2}};
    for (const key_case& k : cases) {
        // Reset in each round, so a key that sends nothing cannot pass on the command of the round
        // before.
        g_command = 0;
        pal_setkeystate(VK_SHIFT, k.shift);
        EXPECT_TRUE(dlg_enteresc(field, 0, k.key));
        EXPECT_EQ(pal_loword(g_command), k.id);
        EXPECT_EQ(g_from, static_cast<pal_lparam>(buttons[k.button]));
    }
    pal_setkeystate(VK_SHIFT, false);
    // The outer window alone is enough when there is no field to start from.
    EXPECT_TRUE(dlg_enteresc(0, hr, 13));
    EXPECT_FALSE(dlg_enteresc(field, 0, 'a'));
    cls_setmemberstr(dlg_, "btnok", "");
    EXPECT_FALSE(dlg_enteresc(field, 0, 13));
    // The link record from the field's window.
    ctl_info info;
    // Only the field's window is given; the parent windows, the three objects, the type and the id
    // must all be worked out from it.
    info.hc = field;
    EXPECT_EQ(ctrlinfo(info, true), e1_);
    EXPECT_EQ(info.dck, main_);
    EXPECT_EQ(info.rck, dlg_);
    EXPECT_EQ(info.hp, hp);
    EXPECT_EQ(info.hr, hr);
    EXPECT_EQ(info.type, DLG_EDIT);
    EXPECT_EQ(info.id, 2);
    // Focus memory on the page object.
    dlg_rememberfocus(field);
    pal_hwnd last = 0;
    std::memcpy(&last, dlg_memberblob(main_, "lastfocused"), sizeof last);
    EXPECT_EQ(last, field);
    // An unresolved record shows the stop box.
    ctl_info lone;
    // e2_ has no window here, so the parents cannot be reached from it.
    lone.cck = e2_;
    view_.texts.clear();
    ctrlinfo(lone, false);
    ASSERT_EQ(view_.texts.size(), 1u);
    EXPECT_NE(view_.texts[0].find("ctrlinfo couldn't fully resolve!!"), std::string::npos);
    // Edit-menu states for the field: Copy with a selection, Paste with text
    // on the clipboard.
    const pal_hmenu saved = wmenu_state.edit;
    wmenu_state.edit = pal_createpopupmenu();
    pal_appendmenu(wmenu_state.edit, MF_STRING, 146, "Copy");
    pal_appendmenu(wmenu_state.edit, MF_STRING, 147, "Paste");
    pal_setwindowtext(field, "abc");
    // Equal start and end place a caret without selecting anything, so there is nothing to copy.
    // The later 0 to 2 selects "ab".
    pal_sendmessage(field, EM_SETSEL, 1, 1);
    pal_openclipboard(0);
    // Text left on the clipboard from before would enable Paste and break the first half of the
    // check.
    pal_emptyclipboard();
    pal_closeclipboard();
    dlg_editmenu(field, wmenu_state.edit);
    EXPECT_TRUE(pal_getmenustate(wmenu_state.edit, 146, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_TRUE(pal_getmenustate(wmenu_state.edit, 147, MF_BYCOMMAND) & MF_GRAYED);
    pal_sendmessage(field, EM_SETSEL, 0, 2);
    pal_openclipboard(0);
    pal_setclipboarddata(PAL_CF_TEXT, "x");
    pal_closeclipboard();
    dlg_editmenu(field, wmenu_state.edit);
    EXPECT_FALSE(pal_getmenustate(wmenu_state.edit, 146, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_FALSE(pal_getmenustate(wmenu_state.edit, 147, MF_BYCOMMAND) & MF_GRAYED);
    pal_destroymenu(wmenu_state.edit);
    wmenu_state.edit = saved;
    pal_unregisterclass("dlgtest_resource");
}

TEST_F(ActionTest, SetPosition)
{
    const dlg_pos start{10, 20, 30, 40};
    ASSERT_EQ(cls_setmemberblob(e1_, "pos", &start, sizeof start), 0);
    struct pos_case {
        const char* args;
        int rc;
        dlg_pos after;
    };
    // The rows build on each other. A dot keeps a coordinate, and two arguments change x and y
    // only, so 50 and 60 stay from the first row. One argument, three arguments or a word give
    // 198, and the whole position must then stay as it was.
    const pos_case cases[] = {
        {". . 50 60", 0, {10, 20, 50, 60}}, {"-5 +7", 0, {-5, 7, 50, 60}}, {"1 2 3", 198, {-5, 7, 50, 60}},
        {"x 2", 198, {-5, 7, 50, 60}},      {"1", 198, {-5, 7, 50, 60}},
    };
    for (const pos_case& c : cases) {
        SCOPED_TRACE(c.args);
        out_capture cap;
        EXPECT_EQ(cls_evalin((std::string("setpos ") + c.args).c_str(), e1_), c.rc);
        dlg_pos p;
        std::memcpy(&p, dlg_memberblob(e1_, "pos"), sizeof p);
        EXPECT_EQ(p.x, c.after.x);
        EXPECT_EQ(p.y, c.after.y);
        EXPECT_EQ(p.w, c.after.w);
        EXPECT_EQ(p.h, c.after.h);
    }
    out_capture cap;
    // e2_ was given no pos member, and that is a different failure from bad arguments.
    EXPECT_EQ(cls_evalin("setpos 1 2", e2_), 111);
}

TEST_F(ActionTest, DefaultValueTexts)
{
    mac_set("G1", "12");
    mac_set("G2", "twelve");
    res_r_clear();
    res_r_scalar("k", 5);
    // indicated tells whether the indicator text comes back non-empty. It is separate from the
    // value: "r(nosuch)" is missing but indicated, since it names a place to look, while "abc" is
    // missing and not indicated.
    struct spec_case {
        const char* spec;
        double value;
        bool indicated;
    };
    const spec_case cases[] = {
        {"", DS_MISSING, false},
        {"literal 5", 5, true},
        {"-3.5", -3.5, true},
        {"abc", DS_MISSING, false},
        {"literal c(N)", DS_MISSING, false},
        {"global G1", 12, true},
        {"global G2", DS_MISSING, false},
        {"r(k)", 5, true},
        {"r(nosuch)", DS_MISSING, true},
        {"q(k)", DS_MISSING, true},
        {"r()", DS_MISSING, false},
    };
    for (const spec_case& c : cases) {
        SCOPED_TRACE(c.spec);
        std::string ind;
        const double v = dlg_valuespec(c.spec, ind);
        // Missing values are tested with ds_ismissing, so a result that is any kind of missing
        // passes.
        if (ds_ismissing(c.value))
            EXPECT_TRUE(ds_ismissing(v));
        else
            EXPECT_EQ(v, c.value);
        EXPECT_EQ(!ind.empty(), c.indicated);
    }
}

}  // namespace
