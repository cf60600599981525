// Visual styles (none on this platform) and the small picture buttons.
#include "frontend_fixture.h"

using namespace fetest;

namespace {

// Shared by the tests below: button_owner adds one for each BN_CLICKED it receives. It outlives a
// test, so a test sets it to 0 before each gesture it measures.
int clicks = 0;
pal_lresult button_owner(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    if (msg == WM_COMMAND && pal_hiword(wp) == BN_CLICKED)
        ++clicks;
    // The buttons leave their painting to the parent, which gets the drawing details as a pointer
    // in lp; returning 1 reports the message as handled.
    if (msg == WM_DRAWITEM) {
        win_drawbmpbutton(*reinterpret_cast<const pal_drawitem*>(lp));
        return 1;
    }
    return pal_defwindowproc(h, msg, wp, lp);
}

// Dispatches queued messages for any window until none is left, so that notifications caused by
// simulated input have reached button_owner before clicks is read.
void drain()
{
    pal_msg m;
    while (pal_peekmessage(m, 0, PM_REMOVE))
        pal_dispatchmessage(m);
}

pal_hwnd make_owner()
{
    // The flag lasts for the whole process, so the class is registered on the first call only and
    // later tests reuse it.
    static bool registered = false;
    if (!registered) {
        pal_wndclass wc;
        wc.name = "ButtonOwner";
        wc.proc = button_owner;
        pal_registerclass(wc);
        registered = true;
    }
    return pal_createwindow(0, "ButtonOwner", "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 100, win_state.frame, 5);
}

TEST_F(FrontendTest, NoVisualStylesHere)
{
    EXPECT_FALSE(win_themeload());
    EXPECT_FALSE(win_themeactive());
    EXPECT_EQ(win_openthemedata(win_state.frame, L"Button"), nullptr);
    EXPECT_EQ(win_closethemedata(nullptr), 50);
    EXPECT_EQ(win_drawthemebackground(nullptr, 0, 1, 1, nullptr, nullptr), 50);
    // Starts at 7 so that a write by the failing call would show.
    std::uint32_t c = 7;
    EXPECT_EQ(win_getthemecolor(nullptr, 0, 0, 0, &c), 50);
    EXPECT_EQ(c, 7u);
}

TEST_F(FrontendTest, PictureButtonDoubleClickCountsTwice)
{
    const pal_hwnd owner = make_owner();
    const pal_hwnd find = win_makebmpbutton(owner, 3001, 7, 4, 4, 22, 22);
    ASSERT_NE(find, 0u);
    clicks = 0;
    pal_user_click(find);
    drain();
    EXPECT_EQ(clicks, 1);
    // Cleared again so that the 2 comes from the double click alone, not from the single click
    // before it.
    clicks = 0;
    pal_user_dblclick(find);
    drain();
    EXPECT_EQ(clicks, 2);
    // Drawn the classic way: the face, the frame and the picture at its offset.
    const pal_drawlist& dl = pal_canvas_draw(find);
    // Points into the pane's own list of operations, so it must be used before the button is
    // repainted.
    const pal_drawop* picture = nullptr;
    bool face = false;
    for (const auto& op : dl.ops) {
        if (op.kind == pal_drawkind::picture)
            picture = &op;
        if (op.kind == pal_drawkind::fill && op.colour == pal_getsyscolor(COLOR_BTNFACE))
            face = true;
    }
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(face);
    EXPECT_EQ(picture->text, "find");
    EXPECT_EQ(picture->x0, 3);
    EXPECT_EQ(picture->y0, 3);
    EXPECT_EQ(picture->rop, 1);
    EXPECT_NE(win_buttonglyph(7), nullptr);
    EXPECT_EQ(win_buttonglyph(6), nullptr);
}

TEST_F(FrontendTest, ButtonBitmapsByResource)
{
    // Each small button's picture, classic and themed; any other resource is none.
    const struct {
        // Two resources share each picture; 108 and 115 lie just outside the range 109 to 114 and
        // must load nothing.
        int resource;
        const char* name;
    } cases[] = {{109, "reset"}, {110, "help"},  {111, "find"},  {112, "find"},
                 {113, "help"},  {114, "reset"}, {108, nullptr}, {115, nullptr}};
    for (const auto& c : cases) {
        const pal_lparam b = win_loadbitmap(c.resource);
        if (!c.name) {
            EXPECT_EQ(b, 0) << c.resource;
            continue;
        }
        ASSERT_NE(b, 0) << c.resource;
        EXPECT_STREQ(win_bitmapname(b), c.name);
        // The name must lead to the same glyph as the button number: 112 gives "find", hence 7.
        // The std::string wrapper makes == compare characters rather than addresses.
        EXPECT_EQ(win_pictureglyph(c.name), win_buttonglyph(std::string(c.name) == "reset"  ? 4
                                                            : std::string(c.name) == "help" ? 5
                                                                                            : 7));
        win_deletebitmap(b);
        EXPECT_EQ(win_bitmapname(b), nullptr) << "deleted";
    }
    // 110 is a valid resource number but not a handle, so the name lookup must reject it.
    EXPECT_EQ(win_bitmapname(110), nullptr) << "a number that was never loaded";
    EXPECT_EQ(win_pictureglyph("nosuch"), nullptr);
}

TEST_F(FrontendTest, PictureButtonHoverAndCleanUp)
{
    const pal_hwnd owner = make_owner();
    const pal_hwnd help = win_makebmpbutton(owner, 3002, 5, 30, 4, 22, 22);
    pal_sendmessage(help, WM_MOUSEMOVE, 0, 0);
    EXPECT_EQ(pal_getprop(help, "ismouseover"), 1);
    pal_sendmessage(help, WM_MOUSELEAVE);
    EXPECT_EQ(pal_getprop(help, "ismouseover"), 0);
    // The help picture sits at 2, 2.
    pal_invalidaterect(help, nullptr, true);
    // Forces the paint now, so the drawing list read next reflects the state after the pointer
    // left.
    pal_updatewindow(help);
    bool at22 = false;
    for (const auto& op : pal_canvas_draw(help).ops)
        if (op.kind == pal_drawkind::picture)
            at22 = op.x0 == 2 && op.y0 == 2 && op.text == "help";
    EXPECT_TRUE(at22);
    pal_destroywindow(help);
    // Destroying the button must also drop its properties, including the ismouseover set above.
    EXPECT_TRUE(pal_propnames(help).empty());
}

TEST_F(FrontendTest, XpthemeChoiceIsKept)
{
    // Both values are saved in turn, so a stored text that never changes fails one of the two
    // checks.
    settings.xptheme = false;
    win_saveplacements();
    EXPECT_EQ(get("set_w", "xptheme"), "0");
    settings.xptheme = true;
    win_saveplacements();
    EXPECT_EQ(get("set_w", "xptheme"), "1");
}

}  // namespace
