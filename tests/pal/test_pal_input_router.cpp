// Where a key goes: the one router (pal_routekey) that the page's bridge and
// pal_user_focuskey both call.  An open popup menu first, then an open menu
// of a bar (its keys move the highlight, choose, go along the bar), then the
// window typed into, the focus, the active window, the fallback, nothing.
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "pal_fixture.h"

using namespace paltest;

namespace {

// A bar: File (Open, Print grey, a separator, Log with Begin and Close, an
// empty Import, Exit), Edit (Copy), an empty Blank, Window (Results).
struct bar_fixture {
    pal_hmenu bar = 0, file = 0, log = 0, import = 0, edit = 0, blank = 0, window = 0;
    explicit bar_fixture(pal_hwnd t)
    {
        bar = pal_createmenu();
        file = pal_createpopupmenu();
        log = pal_createpopupmenu();
        import = pal_createpopupmenu();
        edit = pal_createpopupmenu();
        blank = pal_createpopupmenu();
        window = pal_createpopupmenu();
        pal_appendmenu(log, MF_STRING, 21, "&Begin...");
        pal_appendmenu(log, MF_STRING, 22, "&Close");
        pal_appendmenu(file, MF_STRING, 20, "&Open...\tCtrl+O");
        pal_appendmenu(file, MF_STRING | MF_GRAYED, 23, "&Print...");
        pal_appendmenu(file, MF_SEPARATOR, 0, nullptr);
        pal_appendmenu(file, MF_POPUP, log, "&Log");
        pal_appendmenu(file, MF_POPUP, import, "&Import");
        pal_appendmenu(file, MF_STRING, 24, "E&xit");
        pal_appendmenu(edit, MF_STRING, 30, "&Copy");
        pal_appendmenu(window, MF_STRING, 40, "&Results");
        pal_appendmenu(bar, MF_POPUP, file, "&File");
        pal_appendmenu(bar, MF_POPUP, edit, "&Edit");
        pal_appendmenu(bar, MF_POPUP, blank, "&Blank");
        pal_appendmenu(bar, MF_POPUP, window, "&Window");
        pal_setmenu(t, bar);
    }
};

struct key_of_row {
    unsigned vk;
    bool alt;
    unsigned ch;
};
constexpr key_of_row k(unsigned vk, unsigned ch = 0) { return {vk, false, ch}; }
constexpr key_of_row altk(unsigned vk) { return {vk, true, 0}; }

void press(std::initializer_list<key_of_row> keys)
{
    for (const key_of_row& r : keys)
        pal_user_focuskey(r.vk, false, false, r.alt, r.ch);
    drain();
}

// Keys in an open menu of the bar.  Each row: the keys, then the popups open
// and the highlighted position in each.
TEST_F(PalTest, AnOpenMenuAnswersTheArrowsEnterAndEscape)
{
    const pal_hwnd t = top();
    const pal_hwnd e = child(t, PAL_EDIT, "", ES_AUTOHSCROLL, 10);
    bar_fixture b(t);
    // The window with the bar has the keys: its Alt and a letter open the menu.
    pal_setfocus(t);
    struct row {
        const char* what;
        std::vector<key_of_row> keys;
        std::vector<pal_hmenu> open;
        std::vector<int> hl;
    };
    const std::vector<row> rows = {
        {"Alt+F opens File on its first item", {altk('F')}, {b.file}, {0}},
        {"Down moves on, to a grey item too", {k(VK_DOWN)}, {b.file}, {1}},
        {"Down passes the separator", {k(VK_DOWN)}, {b.file}, {3}},
        {"Up goes back over it", {k(VK_UP)}, {b.file}, {1}},
        {"Up from the first wraps to the last", {k(VK_UP), k(VK_UP)}, {b.file}, {5}},
        {"Down from the last wraps to the first", {k(VK_DOWN)}, {b.file}, {0}},
        {"Enter on a grey item does nothing", {k(VK_DOWN), k(VK_RETURN)}, {b.file}, {1}},
        {"Right on a plain item: the next menu", {k(VK_RIGHT)}, {b.edit}, {0}},
        {"Right passes an empty menu", {k(VK_RIGHT)}, {b.window}, {0}},
        {"Right from the last wraps round", {k(VK_RIGHT)}, {b.file}, {0}},
        {"Left from the first wraps round", {k(VK_LEFT)}, {b.window}, {0}},
        {"Left goes back", {k(VK_LEFT), k(VK_LEFT)}, {b.file}, {0}},
        {"Right on a submenu opens it", {k(VK_DOWN), k(VK_DOWN), k(VK_RIGHT)}, {b.file, b.log}, {3, 0}},
        {"Left closes the submenu only", {k(VK_LEFT)}, {b.file}, {3}},
        {"Enter on a submenu opens it", {k(VK_RETURN)}, {b.file, b.log}, {3, 0}},
        {"an empty submenu never opens", {k(VK_LEFT), k(VK_DOWN), k(VK_RETURN), k(VK_RIGHT)}, {b.edit}, {0}},
        {"a letter opens its submenu", {k(VK_LEFT), k('L', 'l')}, {b.file, b.log}, {3, 0}},
        {"Escape closes everything", {k(VK_ESCAPE)}, {}, {}},
        {"Alt and an empty menu's letter open nothing", {altk('B')}, {}, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        for (const key_of_row& kr : r.keys)
            pal_user_focuskey(kr.vk, false, false, kr.alt, kr.ch);
        drain();
        EXPECT_EQ(pal_openmenus(), r.open);
        EXPECT_EQ(pal_menuhighlights(), r.hl);
    }
    EXPECT_EQ(pal_getwindowtext(e), "") << "no key reached the edit";
    // Enter chooses the highlighted command and closes the menu.
    seen_log.clear();
    press({altk('F'), k(VK_DOWN), k(VK_DOWN), k(VK_DOWN), k(VK_DOWN), k(VK_RETURN)});
    EXPECT_EQ(pal_menuowner(), 0u);
    ASSERT_EQ(messages_of(t, {WM_COMMAND}).size(), 1u);
    for (const seen& m : seen_log)
        if (m.hwnd == t && m.msg == WM_COMMAND) {
            EXPECT_EQ(pal_loword(m.wp), 24u) << "Exit chosen";
        }
    // A view's popup opened with the mouse has no highlight; the item of the
    // popup that holds a submenu it opens rests on that submenu.  An empty
    // one does not open.
    pal_menuopened(t, b.file);
    EXPECT_EQ(pal_menuhighlights(), std::vector<int>{-1});
    pal_menuopened(t, b.log);
    EXPECT_EQ(pal_menuhighlights(), (std::vector<int>{3, -1}));
    pal_menuopened(t, b.log);
    EXPECT_EQ(pal_openmenus(), (std::vector<pal_hmenu>{b.file, b.log})) << "opened again, it stays";
    pal_menuopened(t, b.import);
    EXPECT_EQ(pal_openmenus(), (std::vector<pal_hmenu>{b.file, b.log}));
    pal_menuclosed();
    pal_menuopened(t, b.blank);
    EXPECT_EQ(pal_menuowner(), 0u);
}

// A view that leaves popup menus open for the keys, and shows only the bar
// of the window it names.
class popup_view : public pal_view {
public:
    pal_hwnd shown_bar = 0;
    std::vector<std::pair<unsigned, unsigned>> keys;  // typed while a popup is open
    void request_opened(pal_request& req) override
    {
        if (req.kind != pal_reqkind::menu)
            return;
        for (const auto& [vk, ch] : keys)
            pal_user_focuskey(vk, false, false, false, ch);
    }
    bool shows_menubar(pal_hwnd owner) override { return owner == shown_bar; }
};

pal_hwnd fallback_window = 0;
int fallback_calls = 0;

// The router's places, in order.
TEST_F(PalTest, TheRouterSendsAKeyToTheFirstPlaceThatTakesIt)
{
    const pal_hwnd t = top();
    const pal_hwnd e1 = child(t, PAL_EDIT, "", ES_AUTOHSCROLL, 10);
    const pal_hwnd e2 = child(t, PAL_EDIT, "", ES_AUTOHSCROLL, 11, 0, 30);
    const pal_hwnd other = top("other");
    const pal_hwnd e3 = child(other, PAL_EDIT, "", ES_AUTOHSCROLL, 12);
    bar_fixture b(t);
    popup_view view;
    view.shown_bar = t;
    pal_setview(&view);
    fallback_window = e3;
    pal_setkeyfallback([] {
        ++fallback_calls;
        return fallback_window;
    });
    const auto type = [](const char* text, pal_hwnd into = 0) {
        std::vector<pal_route> r;
        for (const char* c = text; *c; ++c)
            r.push_back(pal_routekey(
                pal_key{
                    static_cast<unsigned>(std::toupper(*c)), false, false, false, static_cast<unsigned char>(*c), {}},
                into));
        drain();
        return r;
    };
    // The focus.
    pal_setfocus(e1);
    EXPECT_EQ(type("a").front().place, pal_inputplace::focus);
    EXPECT_EQ(pal_getwindowtext(e1), "a");
    // The window typed into takes the focus.
    const pal_route into = type("b", e2).front();
    EXPECT_EQ(into.place, pal_inputplace::typedinto);
    EXPECT_EQ(into.window, e2);
    EXPECT_EQ(pal_getfocus(), e2);
    EXPECT_EQ(pal_getwindowtext(e2), "b");
    // Text goes as characters.
    pal_routekey(pal_key{0, false, false, false, 0, "cd"});
    drain();
    EXPECT_EQ(pal_getwindowtext(e2), "bcd");
    // An open menu of the bar comes before the focus and the window typed
    // into, and takes no text.
    ASSERT_TRUE(pal_menumnemonic(t, 'f'));
    EXPECT_TRUE(pal_menutakeskeys());
    EXPECT_EQ(type("q", e1).front().place, pal_inputplace::menu);
    pal_routekey(pal_key{0, false, false, false, 0, "zz"});
    drain();
    EXPECT_EQ(pal_getwindowtext(e1), "a");
    EXPECT_EQ(pal_getwindowtext(e2), "bcd");
    EXPECT_EQ(pal_getfocus(), e2);
    pal_routekey(pal_key{VK_ESCAPE, false, false, false, 27, {}});
    EXPECT_FALSE(pal_menutakeskeys());
    // The active window when nothing has the focus; the fallback when no
    // window is active either; nothing without one.
    pal_setfocus(0);
    pal_setactivewindow(other);
    const pal_route active = type("x").front();
    EXPECT_EQ(active.place, pal_inputplace::focus);
    EXPECT_EQ(active.window, other);
    pal_setactivewindow(0);
    pal_setfocus(0);
    fallback_calls = 0;
    const pal_route fb = type("y").front();
    EXPECT_EQ(fb.place, pal_inputplace::fallback);
    EXPECT_EQ(fb.window, e3);
    EXPECT_EQ(fallback_calls, 1);
    EXPECT_EQ(pal_getwindowtext(e3), "y");
    pal_setkeyfallback(nullptr);
    EXPECT_EQ(type("z").front().place, pal_inputplace::none);
    pal_setview(nullptr);
}

// A popup menu the program tracks takes the keys typed while it is open:
// Escape closes it without a choice, a letter chooses the command it
// underlines, other keys reach no window.  Afterwards the keys go where
// they went before it.
TEST_F(PalTest, AnOpenPopupMenuTakesTheKeysAndTheFocusComesBack)
{
    const pal_hwnd t = top();
    const pal_hwnd e = child(t, PAL_EDIT, "", ES_AUTOHSCROLL, 10);
    const pal_hmenu menu = pal_createpopupmenu();
    pal_appendmenu(menu, MF_STRING, 50, "&Copy");
    pal_appendmenu(menu, MF_STRING | MF_GRAYED, 51, "&Save...");
    pal_appendmenu(menu, MF_STRING, 52, "&Font...");
    popup_view view;
    pal_setview(&view);
    struct row {
        const char* what;
        std::vector<std::pair<unsigned, unsigned>> keys;
        int chosen;
    };
    const std::vector<row> rows = {
        {"Escape closes it", {{'Q', 'q'}, {VK_DOWN, 0}, {VK_ESCAPE, 27}}, 0},
        {"a letter chooses", {{'F', 'f'}}, 52},
        {"a grey item's letter does nothing", {{'S', 's'}, {VK_ESCAPE, 27}}, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        pal_setfocus(e);
        view.keys = r.keys;
        EXPECT_EQ(pal_trackpopupmenu(menu, TPM_RETURNCMD, 5, 5, t), r.chosen);
        EXPECT_FALSE(pal_popupopen());
        EXPECT_EQ(pal_getfocus(), e) << "the focus given back";
        EXPECT_EQ(pal_getwindowtext(e), "") << "no key of the menu's reached the edit";
    }
    view.keys.clear();
    pal_user_focuskey('A', false, false, false, 'a');
    drain();
    EXPECT_EQ(pal_getwindowtext(e), "a");
    pal_setview(nullptr);
}

// A bar the view does not show opens no menu for Alt and a letter, and
// asking whether a menu takes keys changes nothing.
TEST_F(PalTest, ABarTheViewDoesNotShowOpensNoMenu)
{
    const pal_hwnd t = top();
    const pal_hwnd e = child(t, PAL_EDIT, "", ES_AUTOHSCROLL, 10);
    const pal_hwnd other = top("other");
    bar_fixture b(t);
    bar_fixture ob(other);
    popup_view view;
    view.shown_bar = t;
    pal_setview(&view);
    EXPECT_FALSE(pal_menumnemonic(other, 'f'));
    EXPECT_FALSE(pal_menutakeskeys());
    pal_setfocus(e);
    press({k('A', 'a')});
    EXPECT_EQ(pal_getwindowtext(e), "a");
    // One the view opened itself stays open however often it is asked about.
    pal_menuopened(other, ob.file);
    EXPECT_TRUE(pal_menutakeskeys());
    EXPECT_TRUE(pal_menutakeskeys());
    EXPECT_EQ(pal_menuowner(), other);
    pal_setview(nullptr);
}

}  // namespace
