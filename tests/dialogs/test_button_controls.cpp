// The button-like and passive controls on open dialogs: radio groups built
// in creation order, check boxes (with a group box), the colour button with
// its chooser, static text, frames and group boxes (with the separate title
// window of themed tabbed dialogs).  Each test's actions append a word to an
// edit field "log", so that what ran, and in which order, can be read back.
#include "dlg_window_fixture.h"
#include "zanto/pal/pal_canvas.h"

namespace {

class ButtonControlsTest : public DialogWindowTest {
protected:
    std::string log(const std::string& dialog) { return str(dialog + ".main.log.value"); }
    // The log starts empty after what the creation ran.
    void clear_log(const std::string& dialog) { ASSERT_EQ(call(dialog, "main.log.setvalue \"\""), 0); }
    static bool checked(pal_hwnd h) { return pal_sendmessage(h, BM_GETCHECK) == BST_CHECKED; }
};

// The colour chooser answered as a user would: a colour picked (or Cancel),
// with what the chooser was shown kept.
class colour_view : public pal_view {
public:
    bool ok = true;
    std::uint32_t pick = 0;  // 0x00BBGGRR
    std::uint32_t custom0 = 0;
    int opened = 0;
    std::uint32_t shown = 0, shown_custom0 = 0;
    void request_opened(pal_request& r) override
    {
        if (r.kind != pal_reqkind::colour) {
            pal_answer(r.id, IDOK);
            return;
        }
        ++opened;
        shown = r.colour->rgb;
        shown_custom0 = r.colour->custom[0];
        if (ok) {
            r.colour->rgb = pick;
            r.colour->custom[0] = custom0;
        }
        pal_answer(r.id, ok ? 1 : 0);
    }
};

const std::string kLog = "EDIT log 200 150 90 .\n";

TEST_F(ButtonControlsTest, RadioGroups)
{
    // Two groups: in the first only the third member has value 1; the
    // second has none.  Each member logs its on and off actions.
    std::string body = "DIALOG main\nBEGIN\n" + kLog;
    for (int i = 1; i <= 3; ++i) {
        const std::string n = std::to_string(i);
        body += "RADIO r" + n + " 10 " + std::to_string(10 * i) + " 80 ., label(R" + n + ")" +
                (i == 1   ? " first"
                 : i == 3 ? " last"
                          : "") +
                (i == 3 ? " default(1)" : "") + " onclickon(gaction main.log.append on" + n +
                ") onclickoff(gaction main.log.append off" + n + ")\n";
    }
    body += "RADIO s1 100 10 80 ., first\nRADIO s2 100 30 80 .\nRADIO s3 100 50 80 ., last\nEND\n";
    dlg("r", body);
    ASSERT_EQ(dialog("create r").rc, 0);
    ASSERT_NE(open("r_dlg"), 0u);
    const pal_hwnd r1 = field("r_dlg.main.r1"), r2 = field("r_dlg.main.r2"), r3 = field("r_dlg.main.r3");
    EXPECT_FALSE(checked(r1));
    EXPECT_FALSE(checked(r2));
    EXPECT_TRUE(checked(r3));
    EXPECT_EQ(dbl("r_dlg.main.r3.value"), 1);
    EXPECT_EQ(dbl("r_dlg.main.r1.value"), 0);
    EXPECT_TRUE(checked(field("r_dlg.main.s1")));
    EXPECT_FALSE(checked(field("r_dlg.main.s3")));
    EXPECT_EQ(dbl("r_dlg.main.s1.value"), 1);
    // The group's range is kept on its first member.
    EXPECT_EQ(dbl("r_dlg.main.r1.first"), pal_getdlgctrlid(r1));
    EXPECT_EQ(dbl("r_dlg.main.r1.last"), pal_getdlgctrlid(r3));

    // A click on the second: the others run their off actions, it its on
    // action, and only it keeps value 1.
    clear_log("r_dlg");
    ASSERT_TRUE(pal_user_click(r2));
    pump();
    EXPECT_EQ(log("r_dlg"), "off1on2off3");
    EXPECT_TRUE(checked(r2));
    EXPECT_FALSE(checked(r3));
    EXPECT_EQ(dbl("r_dlg.main.r1.value"), 0);
    EXPECT_EQ(dbl("r_dlg.main.r2.value"), 1);
    EXPECT_EQ(dbl("r_dlg.main.r3.value"), 0);

    // Up and Down move the focus among the radio buttons only; the choice
    // stays.  Above the first there is no radio button: the key is swallowed.
    pal_setfocus(r2);
    pal_sendmessage(r2, WM_KEYDOWN, VK_DOWN, 1);
    EXPECT_EQ(pal_getfocus(), r3);
    pal_sendmessage(r3, WM_KEYDOWN, VK_UP, 1);
    pal_sendmessage(r2, WM_KEYDOWN, VK_UP, 1);
    pal_sendmessage(r1, WM_KEYDOWN, VK_UP, 1);
    EXPECT_EQ(pal_getfocus(), r1);
    EXPECT_TRUE(checked(r2));
    EXPECT_EQ(dbl("r_dlg.main.r2.value"), 1);

    // seton from a script: the same chain of actions.
    clear_log("r_dlg");
    EXPECT_EQ(call("r_dlg", "main.r3.seton"), 0);
    EXPECT_EQ(log("r_dlg"), "off1off2on3");
    EXPECT_EQ(dbl("r_dlg.main.r2.value"), 0);
    // A blank typed on a member selects it.
    clear_log("r_dlg");
    pal_sendmessage(r1, WM_CHAR, ' ', 1);
    EXPECT_EQ(log("r_dlg"), "on1off2off3");
    EXPECT_TRUE(checked(r1));
}

TEST_F(ButtonControlsTest, RadioGroupsOutOfOrderFailThePage)
{
    const struct {
        const char* what;
        const char* body;
    } cases[] = {
        {"middle member first", "RADIO a 1 1 50 .\nRADIO b 1 20 50 ., last\n"},
        {"a second first member", "RADIO a 1 1 50 ., first\nRADIO b 1 20 50 ., first\nRADIO c 1 40 50 ., last\n"},
        {"last member alone", "RADIO a 1 1 50 ., last\n"},
    };
    for (const auto& c : cases) {
        dlg("q", std::string("DIALOG main\nBEGIN\n") + c.body + "END\n");
        ASSERT_EQ(dialog("create q").rc, 0) << c.what;
        view_.texts.clear();
        EXPECT_EQ(open("q_dlg"), 0u) << c.what;
        ASSERT_EQ(view_.texts.size(), 1u) << c.what;
        EXPECT_EQ(view_.texts[0], "Insufficient memory to load dialog");
    }
    // A group left open by the failed page does not spoil the next dialog.
    dlg("ok", "DIALOG main\nBEGIN\nRADIO a 1 1 50 ., first\nRADIO b 1 20 50 ., last\nEND\n");
    ASSERT_EQ(dialog("create ok").rc, 0);
    EXPECT_NE(open("ok_dlg"), 0u);
}

TEST_F(ButtonControlsTest, CheckBoxes)
{
    dlg("c", "DIALOG main\nBEGIN\n" + kLog +
                 "CHECKBOX cb 10 10 200 ., label(Plain) default(1) onclickon(gaction main.log.append on) "
                 "onclickoff(gaction main.log.append off)\n"
                 "CHECKBOX gb 10 40 150 80, label(Options) groupbox\n"
                 "END\n");
    ASSERT_EQ(dialog("create c").rc, 0);
    ASSERT_NE(open("c_dlg"), 0u);
    // Creation ran the click action once.
    EXPECT_EQ(log("c_dlg"), "on");
    const pal_hwnd cb = field("c_dlg.main.cb");
    EXPECT_TRUE(checked(cb));
    EXPECT_EQ(pal_getwindowlong(cb, GWL_STYLE) & BS_TYPEMASK, BS_3STATE);
    const pal_rect r = pal_getplacementrect(cb);
    EXPECT_EQ(r.top, 12);
    EXPECT_EQ(r.height(), 16);
    // A click turns it off, and another on.
    ASSERT_TRUE(pal_user_click(cb));
    pump();
    EXPECT_EQ(log("c_dlg"), "onoff");
    EXPECT_EQ(dbl("c_dlg.main.cb.value"), 0);
    EXPECT_FALSE(checked(cb));
    ASSERT_TRUE(pal_user_click(cb));
    pump();
    EXPECT_EQ(log("c_dlg"), "onoffon");
    EXPECT_EQ(call("c_dlg", "main.cb.setoff"), 0);
    EXPECT_EQ(log("c_dlg"), "onoffonoff");
    EXPECT_EQ(dbl("c_dlg.main.cb.value"), 0);

    // setlabel: the box keeps its place, sized to the label and its box.
    EXPECT_EQ(call("c_dlg", "main.cb.setlabel \"A longer label\""), 0);
    const pal_rect nr = pal_getplacementrect(cb);
    EXPECT_EQ(nr.left, r.left);
    EXPECT_EQ(nr.top, r.top);
    EXPECT_EQ(nr.width(), 14 * pal_cellwidth() + 22);
    EXPECT_EQ(nr.height(), 20);
    EXPECT_EQ(pal_getwindowtext(cb), "A longer label");

    // The heading of a group box: the group box (id 555) at pos, the check
    // box on its top edge, as wide as its label.
    const pal_hwnd gb = field("c_dlg.main.gb"), box = field("c_dlg.main.gb", "cwnd2");
    ASSERT_NE(box, 0u);
    EXPECT_EQ(pal_getdlgctrlid(box), 555);
    EXPECT_EQ(pal_getwindowlong(box, GWL_STYLE) & BS_TYPEMASK, BS_GROUPBOX);
    const pal_rect br = pal_getplacementrect(box), gr = pal_getplacementrect(gb);
    EXPECT_EQ(br.left, 10);
    EXPECT_EQ(br.top, 40);
    EXPECT_EQ(br.height(), 80);
    EXPECT_EQ(gr.left, 20);
    EXPECT_EQ(gr.top, 37);
    EXPECT_EQ(gr.width(), 7 * pal_cellwidth() + 22);
    // show and hide take the group box along; disable leaves it enabled.
    for (const char* m : {"hidden", "disabled"})
        ASSERT_EQ(dlg_setmemberdbl(obj("c_dlg.main.gb"), m, 0), 0);
    EXPECT_EQ(call("c_dlg", "main.gb.hide"), 0);
    EXPECT_FALSE(pal_iswindowvisible(gb));
    EXPECT_FALSE(pal_iswindowvisible(box));
    EXPECT_EQ(dbl("c_dlg.main.gb.hidden"), 1);
    EXPECT_EQ(call("c_dlg", "main.gb.show"), 0);
    EXPECT_TRUE(pal_iswindowvisible(gb));
    EXPECT_TRUE(pal_iswindowvisible(box));
    EXPECT_EQ(call("c_dlg", "main.gb.disable"), 0);
    EXPECT_FALSE(pal_iswindowenabled(gb));
    EXPECT_TRUE(pal_iswindowenabled(box));
    // setposition moves the group box, and the check box along its edge.
    EXPECT_EQ(call("c_dlg", "main.gb.setposition 30 60 100 50"), 0);
    EXPECT_EQ(pal_getplacementrect(box).left, 30);
    EXPECT_EQ(pal_getplacementrect(box).width(), 100);
    EXPECT_EQ(pal_getplacementrect(gb).left, 40);
    EXPECT_EQ(pal_getplacementrect(gb).top, 57);
    EXPECT_EQ(call("c_dlg", "main.gb.setposition 30 x"), 198);
}

TEST_F(ButtonControlsTest, ColourButton)
{
    colour_view view;
    pal_setview(&view);
    std::fill(std::begin(dlg_customcolours), std::end(dlg_customcolours), 0u);
    dlg("k", "DIALOG main\nBEGIN\n" + kLog +
                 "COLOR co 10 10 40 ., default(255 0 0) onchange(gaction main.log.append changed)\n"
                 "BUTTON b 10 40 . ., label(Push) onpush(gaction main.log.append pushed)\n"
                 "END\n");
    ASSERT_EQ(dialog("create k").rc, 0);
    ASSERT_NE(open("k_dlg"), 0u);
    const pal_hwnd co = field("k_dlg.main.co");
    EXPECT_EQ(pal_getwindowlong(co, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
    EXPECT_EQ(pal_getplacementrect(co).height(), 20);
    // The swatch shows the colour inside the border.
    const auto swatch = [&] {
        std::uint32_t fill = 0xFFFFFFFF;
        for (const pal_drawop& op : pal_canvas_draw(co).ops)
            if (op.kind == pal_drawkind::fill)
                fill = op.colour;
        return fill;
    };
    EXPECT_EQ(swatch(), 0xFF0000u);

    // setvalue stores the three numbers and repaints.
    EXPECT_EQ(call("k_dlg", "main.co.setvalue 10 20 30"), 0);
    EXPECT_EQ(str("k_dlg.main.co.value"), "10 20 30");
    EXPECT_EQ(swatch(), 0x0A141Eu);
    EXPECT_EQ(log("k_dlg"), "");

    // Cancel in the chooser changes nothing and runs nothing.
    view.ok = false;
    ASSERT_TRUE(pal_user_click(co));
    pump();
    EXPECT_EQ(view.opened, 1);
    EXPECT_EQ(view.shown, 0x1E140Au);  // the chooser started from the colour
    EXPECT_EQ(str("k_dlg.main.co.value"), "10 20 30");
    EXPECT_EQ(log("k_dlg"), "");
    // A colour chosen: the value, the swatch and one onchange; a custom
    // colour made there is offered the next time.
    view.ok = true;
    view.pick = 0x00030201;
    view.custom0 = 0x00ABCDEF;
    ASSERT_TRUE(pal_user_click(co));
    pump();
    EXPECT_EQ(str("k_dlg.main.co.value"), "1 2 3");
    EXPECT_EQ(swatch(), 0x010203u);
    EXPECT_EQ(log("k_dlg"), "changed");
    ASSERT_TRUE(pal_user_click(co));
    pump();
    EXPECT_EQ(view.shown_custom0, 0x00ABCDEFu);

    // A component that is no number is stored as 0, one out of range as it
    // is; both are reported under debug, and the swatch shows no colour.
    settings.debug = true;
    EXPECT_EQ(call("k_dlg", "main.co.setvalue x 20 300"), 0);
    EXPECT_EQ(str("k_dlg.main.co.value"), "0 20 300");
    EXPECT_NE(printed_.find("cpic_setrgb red value invalid"), std::string::npos) << printed_;
    EXPECT_NE(printed_.find("cpic_setrgb blue value invalid"), std::string::npos) << printed_;
    EXPECT_EQ(printed_.find("green"), std::string::npos) << printed_;
    EXPECT_EQ(swatch(), 0xFFFFFFFFu);
    settings.debug = false;
    // Not a colour: a click opens nothing.
    const int before = view.opened;
    ASSERT_TRUE(pal_user_click(co));
    pump();
    EXPECT_EQ(view.opened, before);

    // The push button runs its action; its default size is 80 by 20.
    const pal_hwnd b = field("k_dlg.main.b");
    EXPECT_EQ(pal_getplacementrect(b).width(), 80);
    EXPECT_EQ(pal_getplacementrect(b).height(), 20);
    ASSERT_EQ(call("k_dlg", "main.log.setvalue \"\""), 0);
    ASSERT_TRUE(pal_user_click(b));
    pump();
    EXPECT_EQ(log("k_dlg"), "pushed");
    EXPECT_EQ(call("k_dlg", "main.b.setlabel \"Again\""), 0);
    EXPECT_EQ(pal_getwindowtext(b), "Again");
    pal_setview(&view_);
}

TEST_F(ButtonControlsTest, TextFramesAndGroupBoxes)
{
    dlg("t", "DIALOG main\nBEGIN\n"
             "TEXT tl 10 10 100 ., label(Left)\n"
             "TEXT tc 10 30 100 ., label(Centre) center\n"
             "TEXT tr 10 50 100 ., label(Right) right\n"
             "FRAME f 10 80 100 .\n"
             "GROUPBOX g 120 10 150 100, label(Group)\n"
             "END\n");
    ASSERT_EQ(dialog("create t").rc, 0);
    ASSERT_NE(open("t_dlg"), 0u);
    const struct {
        const char* name;
        unsigned align;
    } texts[] = {{"tl", SS_LEFT}, {"tc", SS_CENTER}, {"tr", SS_RIGHT}};
    for (const auto& t : texts) {
        const pal_hwnd h = field(std::string("t_dlg.main.") + t.name);
        ASSERT_NE(h, 0u) << t.name;
        EXPECT_EQ(pal_getwindowlong(h, GWL_STYLE) & 0x3, t.align) << t.name;
        EXPECT_EQ(pal_getplacementrect(h).height(), 15) << t.name;
    }
    EXPECT_EQ(pal_getplacementrect(field("t_dlg.main.tl")).top, 13);
    // The text's default height is written back into pos; a frame keeps
    // its position words as they are.
    std::int32_t pos[4];
    ASSERT_TRUE(dlgc_readpos(obj("t_dlg.main.tl"), pos));
    EXPECT_EQ(pos[3], 20);
    ASSERT_TRUE(dlgc_readpos(obj("t_dlg.main.f"), pos));
    EXPECT_EQ(pos[3], 40000);
    EXPECT_EQ(pal_getplacementrect(field("t_dlg.main.f")).height(), 40000);
    EXPECT_EQ(call("t_dlg", "main.tl.setlabel \"Other\""), 0);
    EXPECT_EQ(pal_getwindowtext(field("t_dlg.main.tl")), "Other");
    EXPECT_EQ(call("t_dlg", "main.tl.setposition 5 5 60 15"), 0);
    EXPECT_EQ(pal_getplacementrect(field("t_dlg.main.tl")).top, 8);

    // One page: the group box carries its own title and no title window.
    const pal_hwnd g = field("t_dlg.main.g");
    EXPECT_EQ(pal_getwindowtext(g), "Group");
    EXPECT_FALSE(pal_hasprop(g, "cwnd2"));
    // A click in the group box raises its dialog and goes no further.
    dlg("o", "DIALOG main\nBEGIN\nEDIT e 1 1 50 .\nEND\n");
    ASSERT_EQ(dialog("create o").rc, 0);
    const pal_hwnd first = window_;
    const pal_hwnd other = open("o_dlg");
    ASSERT_NE(other, 0u);
    EXPECT_EQ(pal_gettopwindow(desk_), other);
    pal_sendmessage(g, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    EXPECT_EQ(pal_gettopwindow(desk_), first);
    EXPECT_NE(pal_getcapture(), g);
}

TEST_F(ButtonControlsTest, GroupBoxTitleWindowWithVisualStyles)
{
    // Visual styles are never in use on this platform: the switch is forced.
    win_state.themed = true;
    dlg("g", "DIALOG main, tabtitle(One)\nBEGIN\nGROUPBOX g 20 30 150 100, label(Title)\nEND\n"
             "DIALOG two, tabtitle(Two)\nBEGIN\nGROUPBOX g 20 30 150 100, label(Title)\nEND\n");
    dlg("s", "DIALOG main\nBEGIN\nGROUPBOX g 20 30 150 100, label(Title)\nEND\n");
    ASSERT_EQ(dialog("create g").rc, 0);
    ASSERT_EQ(dialog("create s").rc, 0);
    ASSERT_NE(open("s_dlg"), 0u);
    // A single page keeps the title on the group box.
    EXPECT_FALSE(pal_hasprop(field("s_dlg.main.g"), "cwnd2"));
    ASSERT_NE(open("g_dlg"), 0u);
    const pal_hwnd g = field("g_dlg.main.g");
    const auto title = static_cast<pal_hwnd>(pal_getprop(g, "cwnd2"));
    ASSERT_NE(title, 0u);
    EXPECT_EQ(pal_getwindowtext(g), "");
    EXPECT_EQ(pal_getwindowtext(title), "Title");
    EXPECT_EQ(pal_getprop(title, "groupbox"), 1);
    EXPECT_TRUE(pal_hasprop(title, "wndproc"));
    const pal_rect tr = pal_getplacementrect(title);
    EXPECT_EQ(tr.left, 27);
    EXPECT_EQ(tr.top, 30);
    EXPECT_EQ(tr.width(), 5 * pal_cellwidth() + 4);
    EXPECT_EQ(tr.height(), pal_cellheight());
    // The title follows the group box.
    for (const char* m : {"hidden", "disabled"})
        ASSERT_EQ(dlg_setmemberdbl(obj("g_dlg.main.g"), m, 0), 0);
    EXPECT_EQ(call("g_dlg", "main.g.hide"), 0);
    EXPECT_FALSE(pal_getwindowlong(title, GWL_STYLE) & WS_VISIBLE);
    EXPECT_EQ(call("g_dlg", "main.g.show"), 0);
    EXPECT_TRUE(pal_getwindowlong(title, GWL_STYLE) & WS_VISIBLE);
    EXPECT_EQ(call("g_dlg", "main.g.disable"), 0);
    EXPECT_FALSE(pal_iswindowenabled(title));
    EXPECT_EQ(call("g_dlg", "main.g.enable"), 0);
    EXPECT_TRUE(pal_iswindowenabled(title));
    EXPECT_EQ(call("g_dlg", "main.g.setposition 40 50 100 60"), 0);
    EXPECT_EQ(pal_getplacementrect(title).left, 47);
    EXPECT_EQ(pal_getplacementrect(title).top, 50);
    EXPECT_EQ(call("g_dlg", "main.g.setlabel \"Longer title\""), 0);
    EXPECT_EQ(pal_getwindowtext(title), "Longer title");
    EXPECT_EQ(pal_getplacementrect(title).width(), 12 * pal_cellwidth() + 4);
    EXPECT_EQ(pal_getplacementrect(title).left, 47);
    EXPECT_EQ(pal_getwindowtext(g), "");
}

}  // namespace
