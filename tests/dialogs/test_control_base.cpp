// The shared control machinery: initial values from `default` (postnew),
// `withvalue` on controls and properties, the edit field's methods and keys,
// and the dialog objects' `create`, `settitle` and `settabtitle`.  Dialogs
// are built from small files and, where a window is needed, opened on pal
// without the rest of the front end.
#include <utility>

#include "dlg_window_fixture.h"

namespace {

class ControlBaseTest : public DialogWindowTest {};

TEST_F(ControlBaseTest, InitialValuesFromDefaults)
{
    set_r(5);
    mac_set("g", "from the macro");
    dlg("d", "DIALOG main\nBEGIN\n"
             "CHECKBOX cb 1 1 1 1, default(r(x))\n"
             "CHECKBOX cn 1 1 1 1, default(r(x)) nomemory\n"
             "EDIT eg 1 1 1 1, default(global g)\n"
             "EDIT el 1 1 1 1, default(literal c(x))\n"
             "EDIT ec 1 1 1 1, default(c(abcdefghijabcdefghijabcdefghijabc))\n"
             "COLOR co 1 1 1 1, default(300 0 0)\n"
             "COLOR ok 1 1 1 1, default(1 2 3)\n"
             "END\n");
    ASSERT_EQ(dialog("create d").rc, 0);
    EXPECT_EQ(dbl("d_dlg.main.cb.value"), 5);
    EXPECT_EQ(dbl("d_dlg.main.cb.defaultval"), 5);
    EXPECT_EQ(dbl("d_dlg.main.cn.value"), 5);
    EXPECT_EQ(str("d_dlg.main.eg.value"), "from the macro");
    EXPECT_EQ(str("d_dlg.main.el.value"), "c(x)");
    // A name longer than 32 characters between the parentheses gives "".
    EXPECT_EQ(str("d_dlg.main.ec.value"), "");
    EXPECT_EQ(str("d_dlg.main.co.value"), "255 255 255 ");
    EXPECT_EQ(str("d_dlg.main.ok.value"), "1 2 3");
    // Built again after r(x) changed: the remembered value stays, the value
    // without memory is computed again.
    set_r(7);
    ASSERT_EQ(dialog("create d").rc, 0);
    EXPECT_EQ(dbl("d_dlg.main.cb.value"), 5);
    EXPECT_EQ(dbl("d_dlg.main.cb.defaultval"), 7);
    EXPECT_EQ(dbl("d_dlg.main.cn.value"), 7);
    mac_drop("g");
}

TEST_F(ControlBaseTest, WithValue)
{
    dlg("w", "DIALOG main\nBEGIN\nEDIT e1 1 1 100 ., default(abc)\nEDIT e2 1 30 100 .\nEND\n"
             "DIALOG other\nBEGIN\nCHECKBOX cb 1 1 1 1\nRADIO rm 1 20 1 1\nEND\n");
    ASSERT_EQ(dialog("create w").rc, 0);
    // Never shown: nothing happens.
    EXPECT_EQ(call("w_dlg", "main.e1.withvalue main.e2.setvalue \"@\""), 0);
    EXPECT_EQ(str("w_dlg.main.e2.value"), "");
    settings.debug = true;
    EXPECT_EQ(call("w_dlg", "other.cb.withvalue main.e2.setvalue \"@\""), 109);
    EXPECT_NE(printed_.find("type mismatch (1) in control_withvalue"), std::string::npos) << printed_;
    settings.debug = false;
    EXPECT_EQ(call("w_dlg", "main.e1.withvalue main.e2.setvalue x"), 111);
    // A control that cannot be made (a middle radio button with no group
    // open) makes the page, and the dialog, fail: the box says so.
    view_.texts.clear();
    EXPECT_EQ(open("w_dlg"), 0u);
    ASSERT_EQ(view_.texts.size(), 1u);
    EXPECT_EQ(view_.texts[0], "Insufficient memory to load dialog");
    EXPECT_EQ(dlg_window(obj("w_dlg")), 0u);
    ASSERT_EQ(cls_clearmember(obj("w_dlg"), "other"), 0);
    // Shown: the value takes the place of the "@", quotes kept.
    ASSERT_NE(open("w_dlg"), 0u);
    EXPECT_EQ(call("w_dlg", "main.e1.withvalue main.e2.setvalue \"@\""), 0);
    EXPECT_EQ(str("w_dlg.main.e2.value"), "abc");
    EXPECT_EQ(pal_getwindowtext(field("w_dlg.main.e2")), "abc");

    // A property names a control of its dialog by page.control.
    ASSERT_EQ(call("w_dlg", "create STRING s"), 0);
    EXPECT_EQ(str("w_dlg.s.pname"), "w_dlg");
    cls_h prop = CLS_NULL;
    ASSERT_EQ(cls_newmember(obj("w_dlg"), "p", "d_property", &prop), 0);
    prop = dlg_deref(prop);
    ASSERT_EQ(dlg_setmemberstr(prop, "pname", "w_dlg"), 0);
    EXPECT_EQ(call("w_dlg", "p.setstring \"xyz\""), 0);
    EXPECT_EQ(str("w_dlg.p.value"), "xyz");
    EXPECT_EQ(call("w_dlg", "p.withvalue main.e2.setvalue \"@\""), 0);
    EXPECT_EQ(str("w_dlg.main.e2.value"), "xyz");
    EXPECT_EQ(call("w_dlg", "p.withvalue maine2.setvalue \"@\""), 198);
    ASSERT_EQ(dlg_setmemberstr(prop, "pname", "a_dialog_name_long_enough_to_pass"), 0);
    EXPECT_EQ(call("w_dlg", "p.withvalue main.e2.setvalue \"@\""), 198);
}

TEST_F(ControlBaseTest, EditFields)
{
    dlg("e", "DIALOG main, label(First) tabtitle(One)\nBEGIN\n"
             "EDIT e3 1 1 100 ., default(abcdef) max(3)\n"
             "EDIT en 1 30 100 ., numonly\n"
             "EDIT ev 1 60 100 ., onchange(gaction main.cnt.append x)\n"
             "EDIT cnt 1 90 100 .\n"
             "END\n"
             "DIALOG two, tabtitle(Two)\nBEGIN\nEND\n");
    ASSERT_EQ(dialog("create e").rc, 0);
    ASSERT_NE(open("e_dlg"), 0u);
    // max(3): three letters held and typing stops there.
    const pal_hwnd e3 = field("e_dlg.main.e3");
    EXPECT_EQ(pal_getwindowtext(e3), "abc");
    EXPECT_EQ(str("e_dlg.main.e3.value"), "abc");
    pal_user_settext(e3, "abc", 3, 3);
    pal_user_type(e3, "d");
    pal_msg m;
    while (pal_peekmessage(m, 0, PM_REMOVE))
        pal_dispatchmessage(m);
    EXPECT_EQ(pal_getwindowtext(e3), "abc");
    // numonly: a letter beeps and goes nowhere; a negative decimal types.
    const pal_hwnd en = field("e_dlg.main.en");
    const auto beeps = pal_beepcount();
    for (char c : std::string("-1.5x"))
        pal_sendmessage(en, WM_CHAR, static_cast<unsigned char>(c), 1);
    EXPECT_EQ(pal_getwindowtext(en), "-1.5");
    EXPECT_EQ(str("e_dlg.main.en.value"), "-1.5");
    EXPECT_EQ(pal_beepcount(), beeps + 1);
    // setvalue runs onchange once; append runs nothing.
    EXPECT_EQ(call("e_dlg", "main.ev.setvalue \"one\""), 0);
    EXPECT_EQ(str("e_dlg.main.cnt.value"), "x");
    EXPECT_EQ(call("e_dlg", "main.ev.append \" two\""), 0);
    EXPECT_EQ(str("e_dlg.main.ev.value"), "one two");
    EXPECT_EQ(pal_getwindowtext(field("e_dlg.main.ev")), "one two");
    EXPECT_EQ(str("e_dlg.main.cnt.value"), "x");
    // The selection saved at focus loss is where insert puts text.
    const pal_hwnd ev = field("e_dlg.main.ev");
    pal_setfocus(ev);
    pal_sendmessage(ev, EM_SETSEL, 3, 3);
    pal_setfocus(en);
    EXPECT_EQ(dbl("e_dlg.main.ev.iStart"), 3);
    EXPECT_EQ(call("e_dlg", "main.ev.insert \"!\""), 0);
    EXPECT_EQ(str("e_dlg.main.ev.value"), "one! two");
    // Titles of the window and the tabs.
    EXPECT_EQ(call("e_dlg", "main.settitle \"New title\""), 0);
    EXPECT_EQ(pal_getwindowtext(window_), "New title");
    EXPECT_EQ(call("e_dlg", "two.settabtitle \"Second\""), 0);
    pal_tcitem item;
    pal_sendmessage(pal_getdlgitem(window_, 96), TCM_GETITEM, 1, reinterpret_cast<pal_lparam>(&item));
    EXPECT_EQ(item.text, "Second");
    EXPECT_EQ(call("e_dlg", "create WHAT x"), 198);
    EXPECT_EQ(call("e_dlg", "create STRING"), 198);
}

TEST_F(ControlBaseTest, Spinners)
{
    dlg("s", "DIALOG main\nBEGIN\n"
             "SPINNER s4 1 1 . ., min(1) max(30) default(4)\n"
             "SPINNER s25 1 30 60 ., min(1) max(30) default(25)\n"
             "END\n");
    ASSERT_EQ(dialog("create s").rc, 0);
    ASSERT_NE(open("s_dlg"), 0u);
    const pal_hwnd s4 = field("s_dlg.main.s4");
    EXPECT_EQ(pal_getwindowtext(s4), "4");
    // The default width, 60, holds the field and the arrows at its right edge.
    const pal_rect fr = pal_getplacementrect(s4);
    const pal_rect ar = pal_getplacementrect(field("s_dlg.main.s4", "cwnd2"));
    EXPECT_EQ(fr.width() + ar.width(), 60);
    EXPECT_EQ(ar.left, fr.right);
    EXPECT_EQ(ar.height(), 20);
    // A digit then a letter typed: the value 4 comes back.
    pal_sendmessage(s4, EM_SETSEL, 1, 1);
    pal_sendmessage(s4, WM_CHAR, '5', 1);
    EXPECT_EQ(dbl("s_dlg.main.s4.value"), 4);  // 45 is out of range
    pal_sendmessage(s4, WM_CHAR, 'a', 1);
    EXPECT_EQ(pal_getwindowtext(s4), "4");
    EXPECT_EQ(dbl("s_dlg.main.s4.value"), 4);
    pal_user_settext(s4, "12", 2, 2);
    pal_msg m;
    while (pal_peekmessage(m, 0, PM_REMOVE))
        pal_dispatchmessage(m);
    EXPECT_EQ(dbl("s_dlg.main.s4.value"), 12);
    // setrange moves a value outside the new range to the new minimum.
    EXPECT_EQ(call("s_dlg", "main.s25.setrange 10 20"), 0);
    EXPECT_EQ(dbl("s_dlg.main.s25.value"), 10);
    EXPECT_EQ(pal_getwindowtext(field("s_dlg.main.s25")), "10");
    EXPECT_EQ(call("s_dlg", "main.s25.setrange . 5"), 198);
    EXPECT_EQ(dbl("s_dlg.main.s25.min"), 10);
    EXPECT_EQ(call("s_dlg", "main.s25.setrange x 5"), 109);
    // setdefault changes only defaultval; setvalue keeps to the range.
    EXPECT_EQ(call("s_dlg", "main.s25.setdefault 15"), 0);
    EXPECT_EQ(dbl("s_dlg.main.s25.defaultval"), 15);
    EXPECT_EQ(dbl("s_dlg.main.s25.value"), 10);
    EXPECT_EQ(call("s_dlg", "main.s25.setdefault 25"), 198);
    EXPECT_EQ(call("s_dlg", "main.s25.setvalue 17"), 0);
    EXPECT_EQ(pal_getwindowtext(field("s_dlg.main.s25")), "17");
    EXPECT_EQ(call("s_dlg", "main.s25.setvalue 21"), 198);
    EXPECT_EQ(dbl("s_dlg.main.s25.value"), 17);
    // The arrows step the value through the field.
    const void* b = dlg_memberblob(obj("s_dlg.main.s25"), "cwnd2");
    pal_hwnd arrows = 0;
    ASSERT_TRUE(b);
    std::memcpy(&arrows, b, sizeof arrows);
    ASSERT_TRUE(pal_user_updown(arrows, 1));
    while (pal_peekmessage(m, 0, PM_REMOVE))
        pal_dispatchmessage(m);
    EXPECT_EQ(dbl("s_dlg.main.s25.value"), 18);
    // disable keeps the member current.
    EXPECT_EQ(call("s_dlg", "main.s25.disable"), 0);
    EXPECT_FALSE(pal_iswindowenabled(arrows));
    EXPECT_EQ(dbl("s_dlg.main.s25.disabled"), 1);
}

// A quoted number is the number: setvalue "4", and so the value of another
// control handed on by withvalue.
TEST_F(ControlBaseTest, SpinnerTakesAQuotedNumber)
{
    dlg("q", "DIALOG main\nBEGIN\n"
             "SPINNER sp 1 1 60 ., min(1) max(30) default(2)\n"
             "EDIT e 1 30 100 ., default(7)\n"
             "END\n");
    ASSERT_EQ(dialog("create q").rc, 0);
    ASSERT_NE(open("q_dlg"), 0u);
    EXPECT_EQ(call("q_dlg", "main.sp.setvalue \"4\""), 0);
    EXPECT_EQ(dbl("q_dlg.main.sp.value"), 4);
    EXPECT_EQ(pal_getwindowtext(field("q_dlg.main.sp")), "4");
    EXPECT_EQ(call("q_dlg", "main.e.withvalue main.sp.setvalue \"@\""), 0);
    EXPECT_EQ(dbl("q_dlg.main.sp.value"), 7);
    // Still a number, and still inside the range.
    EXPECT_EQ(call("q_dlg", "main.sp.setvalue \"x7\""), 109);
    EXPECT_EQ(call("q_dlg", "main.sp.setvalue \"40\""), 198);
    EXPECT_EQ(call("q_dlg", "main.sp.setvalue \"\""), 109);
    EXPECT_EQ(dbl("q_dlg.main.sp.value"), 7);
}

// Every kind of control is disabled, enabled, hidden and shown by its
// methods, which keep its members current for D() and H() of a PROGRAM.
TEST_F(ControlBaseTest, EveryControlDisablesAndHides)
{
    const std::vector<std::pair<std::string, std::string>> controls = {
        {"CHECKBOX", "c"}, {"BUTTON", "b"},  {"TEXT", "t"},      {"RADIO", "r"},  {"GROUPBOX", "g"},
        {"EDIT", "e"},     {"LISTBOX", "l"}, {"COMBOBOX", "cb"}, {"COLOR", "co"}, {"VARLIST", "v"},
        {"SPINNER", "sp"}, {"FILE", "f"},    {"EXP", "x"},       {"FRAME", "fr"}};
    std::string body = "DIALOG main\nBEGIN\n";
    int y = 1;
    for (const auto& [keyword, name] : controls) {
        body += keyword + " " + name + " 1 " + std::to_string(y) + " 100 .";
        if (keyword == "RADIO")
            body += ", first";
        body += "\n";
        y += 25;
    }
    body += "RADIO r2 1 " + std::to_string(y) + " 100 ., last\nEND\n";
    dlg("h", body);
    ASSERT_EQ(dialog("create h").rc, 0);
    ASSERT_NE(open("h_dlg"), 0u);
    // What D() and H() say of a control, as a PROGRAM puts it.
    auto flags = [&](const std::string& name) {
        const cls_h dlgobj = obj("h_dlg");
        const std::string prog = "p_" + name;
        EXPECT_EQ(cls_setmemberarray(dlgobj, prog.c_str()), 0);
        cls_h arr = cls_member(dlgobj, prog.c_str());
        cls_derefkeys(&arr, nullptr, nullptr, nullptr);
        const std::vector<std::string> text = {
            "if D(main." + name + ") {", "put \"D\"", "}", "if H(main." + name + ") {", "put \"H\"", "}", "put \"-\""};
        for (const std::string& l : text)
            EXPECT_EQ(cls_arrpushstr(arr, l.c_str()), 0);
        std::string out, blamed;
        out_capture cap(255);
        EXPECT_EQ(dlgprog_run(out, DLG_CMDLEN, arr, dlgobj, blamed), 0) << name << " " << cap.text();
        EXPECT_EQ(cls_clearmember(dlgobj, prog.c_str()), 0);
        return out;
    };
    for (const auto& [keyword, name] : controls) {
        SCOPED_TRACE(keyword);
        const std::string ref = "h_dlg.main." + name;
        const pal_hwnd w = field(ref);
        ASSERT_NE(w, 0u);
        EXPECT_EQ(flags(name), "-");
        EXPECT_EQ(call("h_dlg", "main." + name + ".disable"), 0);
        EXPECT_EQ(dbl(ref + ".disabled"), 1);
        EXPECT_FALSE(pal_iswindowenabled(w));
        EXPECT_EQ(flags(name), "DH-");
        EXPECT_EQ(call("h_dlg", "main." + name + ".enable"), 0);
        EXPECT_EQ(dbl(ref + ".disabled"), 0);
        EXPECT_TRUE(pal_iswindowenabled(w));
        EXPECT_EQ(call("h_dlg", "main." + name + ".hide"), 0);
        EXPECT_EQ(dbl(ref + ".hidden"), 1);
        EXPECT_FALSE(pal_iswindowvisible(w));
        EXPECT_EQ(flags(name), "H-");
        EXPECT_EQ(call("h_dlg", "main." + name + ".show"), 0);
        EXPECT_EQ(dbl(ref + ".hidden"), 0);
        EXPECT_TRUE(pal_iswindowvisible(w));
        EXPECT_EQ(flags(name), "-");
    }
}

}  // namespace
