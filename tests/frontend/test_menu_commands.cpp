// The main window's commands, toolbar and menu states, through the driver.
// Windows not built yet are stood in for by plain windows of their classes.
#include <gtest/gtest.h>

#include <string>

#include "support/zdriver.h"
#include "zanto/frontend/console.h"
#include "zanto/frontend/frontend.h"
#include "zanto/render/grwin.h"
#include "zanto/core/interp_state.h"
#include "zanto/frontend/menus.h"
#include "zanto/textwin/textwin.h"

namespace {

pal_lresult plain_proc(pal_hwnd h, unsigned m, pal_wparam w, pal_lparam l) { return pal_defwindowproc(h, m, w, l); }

// A visible desk window of the class, on top.
pal_hwnd desk_window(const char* cls, bool visible = true)
{
    if (!pal_classexists(cls)) {
        pal_wndclass wc;
        wc.name = cls;
        wc.proc = plain_proc;
        pal_registerclass(wc);
    }
    const pal_hwnd h = pal_createwindow(0, cls, cls, WS_CHILD | WS_CAPTION | (visible ? WS_VISIBLE : 0u), 10, 10, 200,
                                        100, win_state.desk, 0);
    pal_setwindowpos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return h;
}

bool enabled(pal_hmenu m, int item, unsigned by = MF_BYCOMMAND)
{
    const int st = pal_getmenustate(m, static_cast<unsigned>(item), by);
    return st >= 0 && !(st & (MF_GRAYED | MF_DISABLED));
}

bool button_enabled(int id)
{
    return pal_sendmessage(win_state.toolbar, TB_ISBUTTONENABLED, static_cast<pal_wparam>(id)) != 0;
}

std::string label(pal_hmenu m, int id) { return pal_getmenustring(m, static_cast<unsigned>(id), MF_BYCOMMAND); }

// A key with modifiers as the message router sees it.
void key(unsigned vk, bool ctrl, bool shift)
{
    pal_setkeystate(VK_CONTROL, ctrl);
    pal_setkeystate(VK_SHIFT, shift);
    pal_msg msg;
    msg.hwnd = win_state.frame;
    msg.message = WM_KEYDOWN;
    msg.wparam = vk;
    con_dispatchmsg(msg);
    pal_setkeystate(VK_CONTROL, false);
    pal_setkeystate(VK_SHIFT, false);
}

int calls = 0;
void count_call() { ++calls; }

TEST(MenuStates, FileMenuOverBusyModalDataAndWindows)
{
    zdriver d;
    const wmenu_state_t& m = wmenu_state;
    d.step([&] {
        // At the prompt with no data: Save and Save As grey, the rest usable.
        pal_sendmessage(win_state.frame, WM_INITMENUPOPUP, m.file, 0);
        EXPECT_TRUE(enabled(m.file, CMD_OPEN));
        EXPECT_FALSE(enabled(m.file, CMD_SAVE));
        EXPECT_FALSE(enabled(m.file, CMD_SAVEAS));
        EXPECT_TRUE(enabled(m.file, 7, MF_BYPOSITION));
        EXPECT_FALSE(enabled(m.file, CMD_PRINTGRAPH));
        EXPECT_TRUE(enabled(m.file, CMD_EXIT));
        EXPECT_EQ(label(m.file, CMD_PRINTTEXT), "P&rint Results...");
        // Open types its command through the file dialog; stood in here.
        menu_hooks.opendata = [] {
            con_pushstr("display \"opened\"\r");
            return true;
        };
        d.submit("window stopbox note \"running\"");
    });
    d.step([&] {
        // A command runs: the Log submenu greys, Open stays and queues its line.
        ASSERT_TRUE(interp_state.busy);
        pal_sendmessage(win_state.frame, WM_INITMENUPOPUP, m.file, 0);
        EXPECT_FALSE(enabled(m.file, 7, MF_BYPOSITION));
        EXPECT_TRUE(enabled(m.file, CMD_OPEN));
        EXPECT_TRUE(pal_user_menu(win_state.frame, CMD_OPEN));
        d.keep_box();
    });
    d.step([&] {
        EXPECT_EQ(d.keyio(), "display \"opened\"\r");
        EXPECT_FALSE(d.results_contain("opened"));
        d.answer(IDOK);
    });
    d.step([&] {
        EXPECT_EQ(d.last_line(), "opened");
        d.submit("set obs 3");
    });
    d.step([&] {
        pal_sendmessage(win_state.frame, WM_INITMENUPOPUP, m.file, 0);
        EXPECT_TRUE(enabled(m.file, CMD_SAVE));
        EXPECT_TRUE(enabled(m.file, CMD_SAVEAS));
        // A Viewer above the Results window prints the Viewer.
        desk_window(WCLASS_RESULTS);
        const pal_hwnd v = desk_window(WCLASS_VIEWER);
        pal_sendmessage(win_state.frame, WM_INITMENUPOPUP, m.file, 0);
        EXPECT_EQ(label(m.file, CMD_PRINTTEXT), "P&rint Viewer...");
        EXPECT_TRUE(enabled(m.file, CMD_PRINTTEXT));
        pal_setwindowpos(v, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        pal_sendmessage(win_state.frame, WM_INITMENUPOPUP, m.file, 0);
        EXPECT_EQ(label(m.file, CMD_PRINTTEXT), "P&rint Results...");
        // A Graph window holding a drawn graph makes Save Graph and Print
        // Graph usable.
        desk_window(WCLASS_GRAPH);
        grwin_current->complete = 1;
        pal_sendmessage(win_state.frame, WM_INITMENUPOPUP, m.file, 0);
        EXPECT_TRUE(enabled(m.file, CMD_SAVEGRAPH));
        EXPECT_TRUE(enabled(m.file, CMD_PRINTGRAPH));
        // In modal state everything but Exit greys.
        win_modalstate = 2;
        pal_sendmessage(win_state.frame, WM_INITMENUPOPUP, m.file, 0);
        EXPECT_FALSE(enabled(m.file, CMD_OPEN));
        EXPECT_FALSE(enabled(m.file, CMD_SAVE));
        EXPECT_FALSE(enabled(m.file, CMD_DO));
        EXPECT_FALSE(enabled(m.file, 7, MF_BYPOSITION));
        EXPECT_TRUE(enabled(m.file, CMD_EXIT));
        win_modalstate = 0;
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

TEST(MenuStates, LogEditPrefsWindowAndUserMenus)
{
    zdriver d;
    const wmenu_state_t& m = wmenu_state;
    struct log_case {
        const char* line;  // run before the menu opens
        bool begin, close, suspend, resume;
    };
    const std::vector<log_case> cases = {
        {"display 1", true, false, false, false}, {"log using l1.log, text", false, true, true, false},
        {"log off", false, true, false, true},    {"log on", false, true, true, false},
        {"log close", true, false, false, false},
    };
    for (const auto& c : cases) {
        d.step([&d, c] { d.submit(c.line); });
        d.step([&m, c] {
            SCOPED_TRACE(c.line);
            pal_sendmessage(win_state.frame, WM_INITMENUPOPUP, m.log, 0);
            EXPECT_EQ(enabled(m.log, CMD_LOGBEGIN), c.begin);
            EXPECT_EQ(enabled(m.log, CMD_LOGCLOSE), c.close);
            EXPECT_EQ(enabled(m.log, CMD_LOGSUSPEND), c.suspend);
            EXPECT_EQ(enabled(m.log, CMD_LOGRESUME), c.resume);
            EXPECT_TRUE(enabled(m.log, CMD_LOGVIEW));
        });
    }
    d.step([&] {
        // Edit: Copy and Paste grey until the topmost window enables them;
        // the frame forwards the opening to it.
        static int forwarded = 0;
        pal_wndclass wc;
        wc.name = "ZaTopProbe";
        wc.proc = [](pal_hwnd h, unsigned msg, pal_wparam w, pal_lparam l) -> pal_lresult {
            if (msg == WM_INITMENUPOPUP) {
                ++forwarded;
                pal_enablemenuitem(static_cast<pal_hmenu>(w), CMD_COPY, MF_BYCOMMAND | MF_ENABLED);
                return 0;
            }
            return pal_defwindowproc(h, msg, w, l);
        };
        pal_registerclass(wc);
        desk_window("ZaTopProbe");
        pal_sendmessage(win_state.frame, WM_INITMENUPOPUP, m.edit, 0);
        EXPECT_EQ(forwarded, 1);
        EXPECT_TRUE(enabled(m.edit, CMD_COPY));
        EXPECT_FALSE(enabled(m.edit, CMD_PASTE));
        EXPECT_FALSE(enabled(m.edit, CMD_COPYTABLE));
        // Prefs: Load Windowing Preferences needs a saved set.
        pal_sendmessage(win_state.frame, WM_INITMENUPOPUP, m.prefs, 0);
        EXPECT_FALSE(enabled(m.prefs, CMD_PREFLOAD));
        // Window: Graph greys without a Graph window; the Data Editor item
        // follows the modal Data Editor's mode.
        pal_sendmessage(win_state.frame, WM_INITMENUPOPUP, m.window, 0);
        EXPECT_FALSE(enabled(m.window, CMD_WINGRAPH));
        EXPECT_EQ(label(m.window, CMD_DATAEDITOR), "D&ata Editor\tCtrl+7");
        EXPECT_TRUE(enabled(m.window, CMD_DATAEDITOR));
        win_modalstate = 1;
        menu_hooks.dataeditor_browsing = [] { return true; };
        pal_sendmessage(win_state.frame, WM_INITMENUPOPUP, m.window, 0);
        EXPECT_EQ(label(m.window, CMD_DATAEDITOR), "Data &Browser\tCtrl+7");
        EXPECT_FALSE(enabled(m.window, CMD_DATAEDITOR));  // no Data Editor window
        EXPECT_FALSE(enabled(m.window, CMD_WINCOMMAND));
        desk_window(WCLASS_DATAEDITOR);
        pal_sendmessage(win_state.frame, WM_INITMENUPOPUP, m.window, 0);
        EXPECT_TRUE(enabled(m.window, CMD_DATAEDITOR));
        menu_hooks.dataeditor_browsing = [] { return false; };
        pal_sendmessage(win_state.frame, WM_INITMENUPOPUP, m.window, 0);
        EXPECT_EQ(label(m.window, CMD_DATAEDITOR), "D&ata Editor\tCtrl+7");
        win_modalstate = 0;
        // User: the submenus are usable only with items.
        pal_sendmessage(win_state.frame, WM_INITMENUPOPUP, m.user, 0);
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(enabled(m.user, i, MF_BYPOSITION)) << i;
        d.submit("wmenu append item zaUserGraphics \"G\" \"describe\"");
    });
    d.step([&] {
        pal_sendmessage(win_state.frame, WM_INITMENUPOPUP, m.user, 0);
        EXPECT_FALSE(enabled(m.user, 0, MF_BYPOSITION));
        EXPECT_TRUE(enabled(m.user, 1, MF_BYPOSITION));
        EXPECT_FALSE(enabled(m.user, 2, MF_BYPOSITION));
        // Around a modal loop: the bar's menus grey but File, Edit, Prefs,
        // Window and Help; a menu's items grey but Exit.
        win_enablemenus(false);
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(enabled(m.bar, i, MF_BYPOSITION), i < 3 || i > 6) << i;
        win_enablemenus(true);
        for (int i = 0; i < 9; ++i)
            EXPECT_TRUE(enabled(m.bar, i, MF_BYPOSITION)) << i;
        win_enablemenuitems(m.file, false);
        EXPECT_FALSE(enabled(m.file, CMD_OPEN));
        EXPECT_FALSE(enabled(m.file, 7, MF_BYPOSITION));
        EXPECT_TRUE(enabled(m.file, CMD_EXIT));
        win_enablemenuitems(m.file, true);
        EXPECT_TRUE(enabled(m.file, CMD_OPEN));
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

TEST(Toolbar, ButtonsStatesAndLogTooltip)
{
    zdriver d;
    auto tip = [] {
        pal_nmttdispinfo info;
        info.hdr.id = CMD_LOG;
        info.hdr.code = TTN_GETDISPINFO;
        pal_sendmessage(win_state.frame, WM_NOTIFY, WIN_TOOLBAR_ID, reinterpret_cast<pal_lparam>(&info));
        return info.text;
    };
    d.step([&] {
        ASSERT_TRUE(pal_iswindow(win_state.toolbar));
        EXPECT_EQ(pal_getdlgctrlid(win_state.toolbar), WIN_TOOLBAR_ID);
        EXPECT_EQ(pal_sendmessage(win_state.toolbar, TB_BUTTONCOUNT), 19);
        // The slots left to right (0 a separator) and each button's picture.
        const int slots[19] = {0, 160, 46, 0, 150, 0, 79, 0, 80, 82, 83, 0, 85, 0, 86, 87, 0, 88, 89};
        int image = 0;
        for (int i = 0; i < 19; ++i) {
            pal_tbbutton b;
            pal_sendmessage(win_state.toolbar, TB_GETBUTTON, static_cast<pal_wparam>(i),
                            reinterpret_cast<pal_lparam>(&b));
            EXPECT_EQ(b.command, slots[i]) << i;
            EXPECT_EQ(b.style == TBSTYLE_SEP, slots[i] == 0) << i;
            if (slots[i] == 0)
                continue;
            EXPECT_EQ(b.bitmap, image++);
            const char* const* glyph = win_toolbarglyph(b.bitmap);
            ASSERT_NE(glyph, nullptr);
            for (int r = 0; r < 18; ++r)
                EXPECT_EQ(std::string(glyph[r]).size(), 19u);
        }
        EXPECT_FALSE(button_enabled(CMD_GRAPH));
        EXPECT_FALSE(button_enabled(CMD_CLEARMORE));
        EXPECT_TRUE(button_enabled(CMD_BREAK));
        EXPECT_TRUE(button_enabled(CMD_LOG));
        EXPECT_EQ(tip(), "Begin Log");
        EXPECT_EQ(win_tooltip(CMD_OPEN), std::string("Open (use)"));
        EXPECT_EQ(win_tooltip(CMD_VIEWER), std::string("Start Viewer"));
        win_tbenable(6, true);
        EXPECT_TRUE(button_enabled(CMD_GRAPH));
        // The text windows' --more-- wait works the Clear --more-- button.
        view_hooks.morebutton(true);
        EXPECT_TRUE(button_enabled(CMD_CLEARMORE));
        view_hooks.morebutton(false);
        EXPECT_FALSE(button_enabled(CMD_CLEARMORE));
        d.submit("log using t.log, text");
    });
    d.step([&] {
        EXPECT_EQ(tip(), "Close/Suspend Log");
        d.submit("log off");
    });
    d.step([&] {
        EXPECT_EQ(tip(), "Close/Resume Log");
        d.submit("window stopbox note \"busy\"");
    });
    d.step([&] {
        // While a command runs: no Log tooltip, and the Log button is off.
        EXPECT_EQ(tip(), "");
        EXPECT_FALSE(button_enabled(CMD_LOG));
        d.answer(IDOK);
    });
    d.step([&] {
        EXPECT_TRUE(button_enabled(CMD_LOG));
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

TEST(MenuCommands, DataEditorTypesEditUnlessModal)
{
    zdriver d;
    d.step([&] {
        win_command(win_state.frame, CMD_DATAEDITOR, 0);
        EXPECT_EQ(d.keyio(), "edit\r");
        con_keyclear();
        win_command(win_state.frame, CMD_DATABROWSER, 0);
        EXPECT_EQ(d.keyio(), "browse\r");
        con_keyclear();
        // In modal state 1 the open Data Editor only comes to the top.
        const pal_hwnd ed = desk_window(WCLASS_DATAEDITOR);
        const pal_hwnd other = desk_window(WCLASS_VIEWER);
        EXPECT_EQ(pal_gettopwindow(win_state.desk), other);
        win_modalstate = 1;
        win_command(win_state.frame, CMD_DATAEDITOR, 0);
        win_modalstate = 0;
        EXPECT_EQ(d.keyio(), "");
        EXPECT_EQ(pal_gettopwindow(win_state.desk), ed);
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

TEST(MenuCommands, ExitClosesTheViewerAboveResultsThenTheProgram)
{
    zdriver d;
    pal_hwnd viewer = 0;
    d.step([&] {
        desk_window(WCLASS_RESULTS);
        viewer = desk_window(WCLASS_VIEWER);
        d.post_frame(WM_COMMAND, CMD_EXIT);
    });
    d.step([&] {
        EXPECT_FALSE(pal_iswindow(viewer));
        d.submit("display \"still here\"");
    });
    d.step([&] {
        EXPECT_EQ(d.last_line(), "still here");
        // Nothing else above the Results window: now the program closes.
        d.post_frame(WM_COMMAND, CMD_EXIT);
    });
    EXPECT_EQ(d.run(), 0);
}

TEST(MenuCommands, NextWindowAndReviewVariablesToggle)
{
    zdriver d;
    d.step([&] {
        // The session windows go: the desk holds only the windows made here.
        for (pal_hwnd c : pal_children(win_state.desk))
            pal_destroywindow(c);
        // Ctrl+Tab with one visible desk window does nothing.
        desk_window("ZaHidden", false);
        const pal_hwnd a = desk_window(WCLASS_RESULTS);
        pal_setfocus(a);
        key(VK_TAB, true, false);  // Ctrl+Tab through "GlAccel"
        EXPECT_EQ(pal_gettopwindow(win_state.desk), a);
        // With two, the next visible one comes up and the top one goes to the bottom.
        const pal_hwnd b = desk_window(WCLASS_VIEWER);
        win_command(win_state.frame, CMD_NEXTWINDOW, 0);
        EXPECT_EQ(pal_gettopwindow(win_state.desk), a);
        EXPECT_EQ(pal_getfocus(), a);
        EXPECT_EQ(pal_getwindow(b, GW_HWNDNEXT), 0u);  // b is last now
        key(VK_TAB, true, true);                       // Ctrl+Shift+Tab
        EXPECT_EQ(pal_gettopwindow(win_state.desk), b);
        // Ctrl+9: the open Review window closes and the closed Variables window opens.
        const pal_hwnd review = desk_window(WCLASS_REVIEW);
        calls = 0;
        menu_hooks.review_show = count_call;
        menu_hooks.variables_show = [] {
            ++calls;
            desk_window(WCLASS_VARIABLES);
        };
        key('9', true, false);
        EXPECT_FALSE(pal_iswindow(review));
        EXPECT_NE(win_deskwindow(WCLASS_VARIABLES), 0u);
        EXPECT_EQ(calls, 1);
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

TEST(MenuCommands, EditCommandsGoToTheTopmostWindow)
{
    zdriver d;
    static std::vector<std::pair<unsigned, int>> seen;
    d.step([&] {
        pal_wndclass wc;
        wc.name = "ZaEditProbe";
        wc.proc = [](pal_hwnd h, unsigned msg, pal_wparam w, pal_lparam l) -> pal_lresult {
            if (msg == WM_COMMAND)
                seen.emplace_back(msg, static_cast<int>(pal_loword(w)));
            if (msg == WM_PASTE)
                seen.emplace_back(msg, 0);
            return pal_defwindowproc(h, msg, w, l);
        };
        pal_registerclass(wc);
        desk_window(WCLASS_RESULTS);
        desk_window("ZaEditProbe");
        for (int id : {CMD_COPY, CMD_COPYTABLE, CMD_COPYHTML, CMD_PASTE})
            win_command(win_state.frame, id, 0);
        const std::vector<std::pair<unsigned, int>> want = {
            {WM_COMMAND, CMD_COPY}, {WM_COMMAND, CMD_COPYTABLE}, {WM_COMMAND, CMD_COPYHTML}, {WM_PASTE, 0}};
        EXPECT_EQ(seen, want);
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

TEST(MenuCommands, DefaultWindowingPutsTheLayoutBack)
{
    zdriver d;
    d.step([&] {
        desk_window(WCLASS_RESULTS);
        const pal_hwnd top = desk_window(WCLASS_VIEWER);
        pal_movewindow(win_state.frame, 3, 4, 500, 300, true);
        win_setplacement(WPL_RESULTS, 1, 1, 1, 10, 10);
        win_state.revfloat = true;
        win_command(win_state.frame, CMD_DEFAULTWINDOWS, 0);
        const pal_rect r = pal_getwindowrect(win_state.frame);
        EXPECT_EQ(r.width(), 820);
        EXPECT_EQ(r.left, 144);
        int w = 0;
        win_getplacement(WPL_RESULTS, nullptr, nullptr, nullptr, &w, nullptr);
        EXPECT_GT(w, 10);
        EXPECT_FALSE(win_state.revfloat);
        // The Results window was raised, and the window that was on top is on top again.
        EXPECT_EQ(pal_gettopwindow(win_state.desk), top);
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

TEST(MenuCommands, WindowingPreferences)
{
    zdriver d;
    d.step([&] {
        // Load does nothing while no preferences were saved.
        calls = 0;
        menu_hooks.results_raise = count_call;
        win_command(win_state.frame, CMD_PREFLOAD, 0);
        EXPECT_EQ(calls, 0);
        d.post_frame(WM_COMMAND, CMD_PREFSAVE);
    });
    d.step([&] {
        EXPECT_EQ(d.box_text(), "Save current Zanto window settings?");
        EXPECT_EQ(d.box()->type & 0xF, static_cast<unsigned>(MB_OKCANCEL));
        d.answer(IDOK);
    });
    d.step([&] {
        EXPECT_EQ(d.setting("Overall", "Prefsave"), "yes");
        win_command(win_state.frame, CMD_PREFLOAD, 0);
        EXPECT_EQ(calls, 1);
        pal_sendmessage(win_state.frame, WM_INITMENUPOPUP, wmenu_state.prefs, 0);
        EXPECT_TRUE(enabled(wmenu_state.prefs, CMD_PREFLOAD));
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

}  // namespace
