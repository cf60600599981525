// The window tree, the queue, timers, the pump, properties and subclassing.
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstring>

#include "pal_fixture.h"

using namespace paltest;

namespace {

TEST_F(PalTest, SentAndPostedMessagesKeepTheirOrder)
{
    const pal_hwnd w = top();
    seen_log.clear();
    const unsigned A = WM_USER + 1, B = WM_USER + 2, C = WM_USER + 3;
    ASSERT_TRUE(pal_postmessage(w, A, 1, 0));
    pal_sendmessage(w, B, 2, 0);  // a sent message runs at once
    ASSERT_TRUE(pal_postmessage(w, C, 3, 0));
    EXPECT_EQ(messages_of(w, {A, B, C}), (std::vector<unsigned>{B}));
    drain();
    EXPECT_EQ(messages_of(w, {A, B, C}), (std::vector<unsigned>{B, A, C}));
    // Thread messages (no window) and a window that does not exist.
    EXPECT_TRUE(pal_postmessage(0, A, 0, 0));
    EXPECT_FALSE(pal_postmessage(0xDEAD, A, 0, 0));
    pal_msg m;
    ASSERT_TRUE(pal_peekmessage(m, 0, PM_REMOVE));
    EXPECT_EQ(m.hwnd, 0u);
    EXPECT_EQ(m.message, A);
}

TEST_F(PalTest, QuitComesAfterEverythingQueued)
{
    const pal_hwnd w = top();
    pal_postquitmessage(7);
    pal_postmessage(w, WM_USER, 0, 0);
    pal_msg m;
    ASSERT_EQ(pal_getmessage(m), 1);
    EXPECT_EQ(m.message, static_cast<unsigned>(WM_USER));
    ASSERT_EQ(pal_getmessage(m), 0);
    EXPECT_EQ(m.wparam, 7u);
    EXPECT_EQ(pal_lastmessage().wparam, 7u);
}

// Input for the focus is taken only when nothing posted waits, so each key
// goes where the keys before it left the focus: here a Tab whose handling
// posts the move of the focus (as a dialog's does), with the letters after it
// already waiting.  Each row: the keys (a character, or '\t'), and the text
// each field ends with.
pal_wndproc tab_edit_proc = nullptr;
pal_hwnd tab_next = 0;
pal_lresult tab_moves_focus(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    if (msg == WM_KEYDOWN && wp == VK_TAB) {
        pal_postmessage(h, WM_USER + 40, 0, 0);
        return 0;
    }
    if (msg == WM_USER + 40) {
        pal_setfocus(tab_next);
        return 0;
    }
    if (msg == WM_CHAR && wp == '\t')
        return 0;
    return pal_callwindowproc(tab_edit_proc, h, msg, wp, lp);
}

TEST_F(PalTest, InputForTheFocusGoesWhereTheInputBeforeLeftIt)
{
    struct row {
        const char* keys;
        const char* first;
        const char* second;
    };
    const row rows[] = {
        {"a8\tb8", "a8", "b8"},
        {"\tbc", "", "bc"},
        {"x\t", "x", ""},
        {"ab", "ab", ""},
    };
    const pal_hwnd t = top();
    for (const row& r : rows) {
        SCOPED_TRACE(r.keys);
        const pal_hwnd e1 = child(t, PAL_EDIT, "", ES_AUTOHSCROLL, 40);
        const pal_hwnd e2 = child(t, PAL_EDIT, "", ES_AUTOHSCROLL, 41, 0, 30);
        tab_next = e2;
        tab_edit_proc = pal_subclass(e1, tab_moves_focus);
        pal_setfocus(e1);
        for (const char* k = r.keys; *k; ++k) {
            const bool tab = *k == '\t';
            pal_user_focuskey(tab ? VK_TAB : static_cast<unsigned>(std::toupper(*k)), false, false, false,
                              static_cast<unsigned char>(*k));
        }
        // Waiting input is something queued, of the keyboard's kind.
        EXPECT_FALSE(pal_queueempty());
        EXPECT_NE(pal_getqueuestatus(QS_KEY) >> 16, 0u);
        drain();
        EXPECT_TRUE(pal_queueempty());
        EXPECT_EQ(pal_getwindowtext(e1), r.first);
        EXPECT_EQ(pal_getwindowtext(e2), r.second);
        pal_destroywindow(e1);
        pal_destroywindow(e2);
    }
}

// A key for the focus goes to the window that has the focus when the key is
// taken, not when it came.
TEST_F(PalTest, InputForTheFocusFindsItWhenTaken)
{
    const pal_hwnd t = top();
    const pal_hwnd e = child(t, PAL_EDIT, "", ES_AUTOHSCROLL, 42);
    pal_setfocus(0);
    pal_user_focuskey('Q', true, false, false, 'Q');
    pal_setfocus(e);
    drain();
    EXPECT_EQ(pal_getwindowtext(e), "Q");
}

// A running command's pump (PM_NOINPUT) takes no input for the focus: the
// keys wait, in order, for the next wait for input and go where the command
// left the focus; posted messages still go.  Nor does that input alone cut a
// pump's wait short.
TEST_F(PalTest, InputForTheFocusWaitsOutARunningCommand)
{
    const pal_hwnd t = top();
    const pal_hwnd line = child(t, PAL_EDIT, "", ES_AUTOHSCROLL, 43);
    const pal_hwnd opened = child(t, PAL_EDIT, "", ES_AUTOHSCROLL, 44, 0, 30);
    pal_setfocus(line);
    pal_user_focuskey('5', false, false, false, '5');
    pal_postmessage(t, WM_USER + 7, 0, 0);
    pal_msg m;
    int posted = 0, others = 0;
    while (pal_peekmessage(m, 0, PM_REMOVE | PM_NOINPUT))
        (m.message == WM_USER + 7 ? posted : others) += 1;
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(others, 0);
    EXPECT_TRUE(pal_inputwaiting());
    EXPECT_EQ(pal_pump(0), 0) << "only held input waits: nothing is ready";
    // The command opened a window and gave it the focus; the key goes there.
    pal_setfocus(opened);
    drain();
    EXPECT_EQ(pal_getwindowtext(opened), "5");
    EXPECT_EQ(pal_getwindowtext(line), "");
}

TEST_F(PalTest, TimerFiresOncePerElapseOnTheVirtualClock)
{
    const pal_hwnd w = top();
    const std::uint32_t t0 = pal_ticks();
    ASSERT_NE(pal_settimer(w, 5, 25), 0u);
    std::vector<std::uint32_t> fired;
    auto collect = [&] {
        pal_msg m;
        while (pal_peekmessage(m, 0, PM_REMOVE))
            if (m.message == WM_TIMER && m.wparam == 5)
                fired.push_back(m.time - t0);
    };
    pal_clock_advance(24);
    collect();
    EXPECT_TRUE(fired.empty());
    pal_clock_advance(1);
    collect();
    pal_clock_advance(25);
    collect();
    EXPECT_EQ(fired, (std::vector<std::uint32_t>{25, 50}));
    // Elapses not taken are not queued twice.
    pal_clock_advance(100);
    pal_msg m;
    int timers = 0;
    while (pal_peekmessage(m, 0, PM_REMOVE))
        timers += m.message == WM_TIMER;
    EXPECT_EQ(timers, 1);
    // A killed timer stops, and its queued elapse goes with it.
    pal_clock_advance(25);
    EXPECT_TRUE(pal_killtimer(w, 5));
    EXPECT_TRUE(pal_queueempty());
    EXPECT_FALSE(pal_killtimer(w, 5));
}

TEST_F(PalTest, PumpJumpsTheVirtualClockToTheNextTimer)
{
    const pal_hwnd w = top();
    const std::uint32_t t0 = pal_ticks();
    pal_settimer(w, 1, 250);
    // A wait with a limit longer than the timer ends at the timer.
    EXPECT_EQ(pal_pump(1000), 1);
    EXPECT_EQ(pal_ticks() - t0, 250u);
    drain();
    pal_killtimer(w, 1);
    // A wait without a timer runs to its limit and reports the time-out.
    EXPECT_EQ(pal_pump(40), 0);
    EXPECT_EQ(pal_ticks() - t0, 290u);
}

TEST_F(PalTest, TimerProcRunsWhenItsMessageIsDispatched)
{
    static int calls = 0;
    calls = 0;
    const auto id = pal_settimer(0, 0, 10, [](pal_hwnd, unsigned msg, std::uintptr_t, std::uint32_t) {
        if (msg == WM_TIMER)
            ++calls;
    });
    ASSERT_NE(id, 0u);
    pal_clock_advance(10);
    drain();
    EXPECT_EQ(calls, 1);
    pal_killtimer(0, id);
}

TEST_F(PalTest, IdlePointCallsTheHookOnlyForUnlimitedWaits)
{
    int idles = 0;
    const pal_hwnd w = top();
    pal_setidlehook([&] {
        ++idles;
        pal_postmessage(w, WM_USER, 0, 0);
        return true;
    });
    EXPECT_EQ(pal_pump(0), 0);  // a timed wait is not an idle point
    EXPECT_EQ(idles, 0);
    pal_msg m;
    ASSERT_EQ(pal_getmessage(m), 1);  // the queue was empty: one idle call fills it
    EXPECT_EQ(idles, 1);
    EXPECT_EQ(m.message, static_cast<unsigned>(WM_USER));
}

TEST_F(PalTest, PumpServesReadyDescriptors)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::string got;
    const int watch = pal_watchfd(fds[0], PAL_POLLIN, [&](int fd, short ev) {
        char buf[16];
        if (ev & PAL_POLLIN) {
            const auto n = ::read(fd, buf, sizeof buf);
            if (n > 0)
                got.append(buf, static_cast<std::size_t>(n));
        }
    });
    ASSERT_EQ(::write(fds[1], "key", 3), 3);
    EXPECT_EQ(pal_pump(-1), 1);
    EXPECT_EQ(got, "key");
    pal_unwatchfd(watch);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST_F(PalTest, QueueStatusReportsKindsArrivedSinceLastAsked)
{
    const pal_hwnd w = top();
    pal_getqueuestatus(QS_ALLINPUT);
    EXPECT_EQ(pal_getqueuestatus(QS_ALLINPUT) & 0xFF, 0u);
    pal_postmessage(w, WM_KEYDOWN, 'A', 0);
    pal_postmessage(w, WM_USER, 0, 0);
    const unsigned s = pal_getqueuestatus(QS_ALLINPUT);
    EXPECT_EQ(s & 0xFF, static_cast<unsigned>(QS_KEY | QS_POSTMESSAGE));
    EXPECT_EQ(pal_getqueuestatus(QS_ALLINPUT) & 0xFF, 0u);  // nothing new
    EXPECT_NE(pal_getqueuestatus(QS_ALLINPUT) >> 16, 0u);   // still queued
}

// Properties left by the window procedure are removed at WM_NCDESTROY.
pal_lresult prop_keeper(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    if (msg == WM_CREATE) {
        pal_setprop(h, "wndproc", 1);
        pal_setprop(h, "ismouseover", 1);
    }
    if (msg == WM_DESTROY) {
        // Still there while WM_DESTROY runs.
        EXPECT_TRUE(pal_hasprop(h, "wndproc"));
        pal_removeprop(h, "ismouseover");
    }
    if (msg == WM_NCDESTROY) {
        EXPECT_EQ(pal_propnames(h), (std::vector<std::string>{"wndproc"}));
    }
    return pal_defwindowproc(h, msg, wp, lp);
}

TEST_F(PalTest, PropertiesAreGoneAfterNcDestroy)
{
    pal_wndclass wc;
    wc.name = "PropKeeper";
    wc.proc = prop_keeper;
    pal_registerclass(wc);
    const pal_hwnd w = pal_createwindow(0, "PropKeeper", "", WS_OVERLAPPED, 0, 0, 10, 10, 0, 0);
    ASSERT_NE(w, 0u);
    EXPECT_EQ(pal_getprop(w, "wndproc"), 1);
    EXPECT_EQ(pal_getprop(w, "absent"), 0);
    ASSERT_TRUE(pal_destroywindow(w));
    EXPECT_FALSE(pal_iswindow(w));
    EXPECT_TRUE(pal_propnames(w).empty());
    EXPECT_EQ(pal_getprop(w, "wndproc"), 0);
}

TEST_F(PalTest, DestroyOrderAndCleanUp)
{
    const pal_hwnd t = top();
    const pal_hwnd c = pal_createwindow(0, "Recorder", "c", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, t, 3);
    const pal_hwnd owned = pal_createwindow(0, "Recorder", "o", WS_OVERLAPPED, 0, 0, 10, 10, t, 0);
    pal_settimer(c, 1, 10);
    pal_postmessage(c, WM_USER, 0, 0);
    pal_setfocus(c);
    seen_log.clear();
    ASSERT_TRUE(pal_destroywindow(t));
    std::vector<std::pair<pal_hwnd, unsigned>> order;
    for (const auto& s : seen_log)
        if (s.msg == WM_DESTROY || s.msg == WM_NCDESTROY)
            order.emplace_back(s.hwnd, s.msg);
    const std::vector<std::pair<pal_hwnd, unsigned>> expected{{owned, WM_DESTROY}, {owned, WM_NCDESTROY},
                                                              {t, WM_DESTROY},     {c, WM_DESTROY},
                                                              {c, WM_NCDESTROY},   {t, WM_NCDESTROY}};
    EXPECT_EQ(order, expected);
    EXPECT_TRUE(pal_queueempty());
    EXPECT_EQ(pal_nexttimer(), -1);
    EXPECT_EQ(pal_getfocus(), 0u);
    EXPECT_FALSE(pal_iswindow(owned));
}

// A subclass procedure that counts and hands every message to the one it replaced.
pal_wndproc saved_proc = nullptr;
int subclass_calls = 0;
pal_lresult counting_subclass(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    if (msg == WM_USER + 9) {
        ++subclass_calls;
        return 100 + pal_callwindowproc(saved_proc, h, msg, wp, lp);
    }
    return pal_callwindowproc(saved_proc, h, msg, wp, lp);
}
pal_lresult answering_proc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    if (msg == WM_USER + 9)
        return 5;
    return pal_defwindowproc(h, msg, wp, lp);
}

TEST_F(PalTest, SubclassChainCallsTheSavedProcedure)
{
    pal_wndclass wc;
    wc.name = "Answering";
    wc.proc = answering_proc;
    pal_registerclass(wc);
    const pal_hwnd w = pal_createwindow(0, "Answering", "", WS_OVERLAPPED, 0, 0, 10, 10, 0, 0);
    subclass_calls = 0;
    saved_proc = pal_subclass(w, counting_subclass);
    EXPECT_EQ(saved_proc, &answering_proc);
    EXPECT_EQ(pal_sendmessage(w, WM_USER + 9), 105);
    EXPECT_EQ(subclass_calls, 1);
    // Text still reaches the class procedure's default handling.
    pal_setwindowtext(w, "title");
    EXPECT_EQ(pal_getwindowtext(w), "title");
    // Restoring the saved procedure ends the chain.
    pal_setwindowlong(w, GWL_WNDPROC, reinterpret_cast<pal_lparam>(saved_proc));
    EXPECT_EQ(pal_sendmessage(w, WM_USER + 9), 5);
    EXPECT_EQ(subclass_calls, 1);
}

TEST_F(PalTest, WindowDataAndExtraBytes)
{
    const pal_hwnd w = top();
    EXPECT_EQ(pal_setwindowlong(w, GWL_USERDATA, 42), 0);
    EXPECT_EQ(pal_getwindowlong(w, GWL_USERDATA), 42);
    pal_setwindowlong(w, 8, 77);  // extra bytes of the class
    EXPECT_EQ(pal_getwindowlong(w, 8), 77);
    EXPECT_EQ(pal_getwindowlong(w, 12), 0);  // beyond the 16 bytes: nothing
    EXPECT_NE(pal_getwindowlong(w, GWL_STYLE) & WS_VISIBLE, 0);
}

TEST_F(PalTest, GeometryOfFramesAndClients)
{
    const pal_hwnd t = top();
    // 400 x 300 with the sizing frame (4) and caption (18).
    const pal_rect c = pal_getclientrect(t);
    EXPECT_EQ(c.right, 392);
    EXPECT_EQ(c.bottom, 274);
    const pal_hwnd k = pal_createwindow(0, "Recorder", "", WS_CHILD | WS_VISIBLE, 5, 6, 50, 40, t, 9);
    const pal_rect kr = pal_getwindowrect(k);
    EXPECT_EQ(kr.left, 10 + 4 + 5);
    EXPECT_EQ(kr.top, 10 + 22 + 6);
    EXPECT_EQ(pal_getdlgitem(t, 9), k);
    EXPECT_EQ(pal_getdlgctrlid(k), 9);
    seen_log.clear();
    pal_movewindow(k, 5, 6, 60, 40);
    EXPECT_EQ(messages_of(k, {WM_SIZE, WM_MOVE}), (std::vector<unsigned>{WM_SIZE}));
    // Minimise and restore: WM_SIZE with the kinds, WM_QUERYOPEN on restoring.
    seen_log.clear();
    pal_showwindow(t, SW_MINIMIZE);
    EXPECT_TRUE(pal_isiconic(t));
    pal_showwindow(t, SW_RESTORE);
    EXPECT_FALSE(pal_isiconic(t));
    EXPECT_EQ(messages_of(t, {WM_SIZE, WM_QUERYOPEN}), (std::vector<unsigned>{WM_SIZE, WM_QUERYOPEN, WM_SIZE}));
    EXPECT_EQ(pal_getwindowrect(t).width(), 400);
}

TEST_F(PalTest, FocusMovesWithKillAndSetFocus)
{
    const pal_hwnd t = top();
    const pal_hwnd a = child(t, "Recorder", "a", 0, 1);
    const pal_hwnd b = child(t, "Recorder", "b", 0, 2);
    pal_setfocus(a);
    seen_log.clear();
    EXPECT_EQ(pal_setfocus(b), a);
    EXPECT_EQ(pal_getfocus(), b);
    ASSERT_EQ(seen_log.size(), 2u);
    EXPECT_EQ(seen_log[0].hwnd, a);
    EXPECT_EQ(seen_log[0].msg, static_cast<unsigned>(WM_KILLFOCUS));
    EXPECT_EQ(seen_log[1].hwnd, b);
    EXPECT_EQ(seen_log[1].msg, static_cast<unsigned>(WM_SETFOCUS));
    // A disabled window takes no focus; hiding the focus window drops it.
    pal_enablewindow(a, false);
    EXPECT_EQ(pal_setfocus(a), 0u);
    pal_showwindow(b, SW_HIDE);
    EXPECT_EQ(pal_getfocus(), 0u);
}

TEST_F(PalTest, ZOrderOfChildren)
{
    const pal_hwnd t = top();
    const pal_hwnd a = child(t, "Recorder", "a", 0, 1);
    const pal_hwnd b = child(t, "Recorder", "b", 0, 2);
    // A new child goes below its siblings.
    EXPECT_EQ(pal_gettopwindow(t), a);
    EXPECT_EQ(pal_getwindow(a, GW_HWNDNEXT), b);
    pal_bringwindowtotop(b);
    EXPECT_EQ(pal_gettopwindow(t), b);
    EXPECT_EQ(pal_getwindow(b, GW_HWNDNEXT), a);
}

TEST_F(PalTest, AcceleratorsSendCommands)
{
    const pal_hwnd t = top();
    pal_defineaccelerators("GlAccel", {{FVIRTKEY | FCONTROL, 'K', 89}, {FVIRTKEY, VK_F1, 5}});
    const pal_haccel acc = pal_loadaccelerators("GlAccel");
    ASSERT_NE(acc, 0u);
    EXPECT_EQ(pal_loadaccelerators("Missing"), 0u);
    pal_msg key{t, WM_KEYDOWN, 'K', 0, 0};
    EXPECT_FALSE(pal_translateaccelerator(t, acc, key));  // without Ctrl
    pal_setkeystate(VK_CONTROL, true);
    seen_log.clear();
    EXPECT_TRUE(pal_translateaccelerator(t, acc, key));
    ASSERT_EQ(seen_log.size(), 1u);
    EXPECT_EQ(seen_log[0].msg, static_cast<unsigned>(WM_COMMAND));
    EXPECT_EQ(seen_log[0].wp, pal_makewparam(89, 1));
    pal_setkeystate(VK_CONTROL, false);
    // Key states follow posted key messages as they are taken.
    pal_user_key(t, 'K', false, true);
    pal_msg m;
    ASSERT_TRUE(pal_peekmessage(m, 0, PM_REMOVE));
    EXPECT_LT(pal_getkeystate(VK_CONTROL), 0);
    drain();
    EXPECT_EQ(pal_getkeystate(VK_CONTROL), 0);
}

TEST_F(PalTest, MenusStatesAndUserChoice)
{
    const pal_hwnd t = top();
    const pal_hmenu bar = pal_createmenu();
    const pal_hmenu edit = pal_createpopupmenu();
    pal_appendmenu(edit, MF_STRING, 146, "&Copy");
    pal_appendmenu(edit, MF_STRING | MF_GRAYED, 147, "&Paste");
    pal_appendmenu(bar, MF_POPUP, edit, "&Edit");
    ASSERT_TRUE(pal_setmenu(t, bar));
    EXPECT_EQ(pal_getmenustate(bar, 147, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    EXPECT_EQ(pal_enablemenuitem(bar, 147, MF_ENABLED), static_cast<int>(MF_GRAYED));
    EXPECT_EQ(pal_getmenustring(bar, 146, MF_BYCOMMAND), "&Copy");
    seen_log.clear();
    ASSERT_TRUE(pal_user_menu(t, 146));
    drain();
    EXPECT_EQ(messages_of(t, {WM_INITMENU, WM_INITMENUPOPUP, WM_COMMAND}),
              (std::vector<unsigned>{WM_INITMENU, WM_INITMENUPOPUP, WM_COMMAND}));
    pal_enablemenuitem(bar, 146, MF_GRAYED);
    seen_log.clear();
    pal_user_menu(t, 146);
    drain();
    EXPECT_TRUE(messages_of(t, {WM_COMMAND}).empty());  // a grey item does nothing
    // The menu goes with its window.
    pal_destroywindow(t);
    EXPECT_FALSE(pal_ismenu(bar));
    EXPECT_FALSE(pal_ismenu(edit));
}

// Alt and a letter open the bar's menu it underlines; while it is open the
// keys are the menu's: a letter picks the item it underlines (a submenu
// opens, a command is chosen and the menu closes), a letter nothing
// underlines and any other key reach no window, Escape closes the menu.
TEST_F(PalTest, AltLetterOpensTheBarsMenuAndALetterPicksItsItem)
{
    const pal_hwnd t = top();
    const pal_hwnd e = child(t, PAL_EDIT, "", ES_AUTOHSCROLL, 10);
    const pal_hmenu bar = pal_createmenu();
    const pal_hmenu file = pal_createpopupmenu();
    const pal_hmenu log = pal_createpopupmenu();
    pal_appendmenu(log, MF_STRING, 21, "&Begin...");
    pal_appendmenu(file, MF_STRING, 20, "&Open...\tCtrl+O");
    pal_appendmenu(file, MF_STRING | MF_GRAYED, 22, "&Print...");
    pal_appendmenu(file, MF_POPUP, log, "&Log");
    pal_appendmenu(bar, MF_POPUP, file, "&File");
    ASSERT_TRUE(pal_setmenu(t, bar));
    pal_setfocus(e);
    // The edit passes nothing on: the window with the bar gets the system key.
    const auto keys = [&](std::initializer_list<std::array<unsigned, 3>> ks) {
        for (const auto& [vk, alt, ch] : ks)
            pal_user_focuskey(vk, false, false, alt != 0, ch);
        drain();
    };
    seen_log.clear();
    pal_user_key(t, 'X', false, false, true);
    drain();
    EXPECT_EQ(pal_menuowner(), 0u);  // no menu underlines X
    pal_user_key(t, 'F', false, false, true);
    drain();
    EXPECT_EQ(pal_menuowner(), t);
    EXPECT_EQ(pal_openmenus(), std::vector<pal_hmenu>{file});
    EXPECT_EQ(messages_of(t, {WM_INITMENU, WM_INITMENUPOPUP}), (std::vector<unsigned>{WM_INITMENU, WM_INITMENUPOPUP}));
    // A letter no item underlines, a grey item's and another key: nothing
    // reaches the edit, the menu stays open.
    keys({{{'Q', 0, 'q'}}, {{'P', 0, 'p'}}, {{VK_LEFT, 0, 0}}});
    EXPECT_EQ(pal_getwindowtext(e), "");
    EXPECT_EQ(pal_openmenus(), std::vector<pal_hmenu>{file});
    EXPECT_TRUE(messages_of(t, {WM_COMMAND}).empty());
    // A submenu's letter opens it; its item's letter chooses the command.
    keys({{{'L', 0, 'l'}}});
    EXPECT_EQ(pal_openmenus(), (std::vector<pal_hmenu>{file, log}));
    keys({{{'B', 0, 'b'}}});
    EXPECT_EQ(pal_menuowner(), 0u);
    ASSERT_EQ(messages_of(t, {WM_COMMAND}).size(), 1u);
    EXPECT_EQ(pal_loword(seen_log.back().wp), 21u);
    // Keys reach the focus again.
    keys({{{'A', 0, 'a'}}});
    EXPECT_EQ(pal_getwindowtext(e), "a");
    // Escape closes the menu and does nothing else.
    pal_user_key(t, 'F', false, false, true);
    drain();
    EXPECT_EQ(pal_menuowner(), t);
    seen_log.clear();
    keys({{{VK_ESCAPE, 0, 27}}});
    EXPECT_EQ(pal_menuowner(), 0u);
    EXPECT_TRUE(messages_of(t, {WM_COMMAND}).empty());
    EXPECT_EQ(pal_getwindowtext(e), "a");
    // A view's popups: opened with the mouse they take the keys too; closed, not.
    pal_menuopened(t, file);
    keys({{{'O', 0, 'o'}}});
    EXPECT_EQ(pal_menuowner(), 0u);
    EXPECT_EQ(messages_of(t, {WM_COMMAND}).size(), 1u);
    pal_menuopened(t, file);
    pal_menuclosed();
    keys({{{'O', 0, 'o'}}});
    EXPECT_EQ(pal_getwindowtext(e), "ao");
}

TEST_F(PalTest, ClipboardFormatsStayApart)
{
    ASSERT_TRUE(pal_openclipboard(0));
    EXPECT_FALSE(pal_openclipboard(0));  // one opener at a time
    pal_emptyclipboard();
    pal_setclipboarddata(PAL_CF_TEXT, "a\tb\r\n");
    pal_setclipboarddata("HTML Format", "<b>a</b>");
    pal_closeclipboard();
    EXPECT_TRUE(pal_isclipboardformatavailable("HTML Format"));
    std::string s;
    EXPECT_FALSE(pal_getclipboarddata(PAL_CF_TEXT, s));  // closed
    pal_openclipboard(0);
    ASSERT_TRUE(pal_getclipboarddata(PAL_CF_TEXT, s));
    EXPECT_EQ(s, "a\tb\r\n");
    ASSERT_TRUE(pal_getclipboarddata("HTML Format", s));
    EXPECT_EQ(s, "<b>a</b>");
    EXPECT_FALSE(pal_getclipboarddata("html format", s));  // names are exact
    // Emptying clears every format.
    pal_emptyclipboard();
    pal_closeclipboard();
    EXPECT_TRUE(pal_clipboardformats().empty());
}

TEST_F(PalTest, CanvasesAreKeptPerWindow)
{
    const pal_hwnd t = top();
    pal_textcanvas& tc = pal_canvas_text(t);
    tc.rows.push_back({"hello", {{0, 5, 1, true, false, false, false}}, {}});
    pal_canvas_textchanged(t);
    EXPECT_EQ(pal_canvas_text(t).rows.size(), 1u);
    EXPECT_EQ(pal_canvas_text(t).serial, 1u);
    pal_draw_fill(t, {0, 0, 5, 5}, 0xFF0000);
    pal_draw_text(t, 1, 2, "x", 0);
    EXPECT_EQ(pal_canvas_draw(t).ops.size(), 2u);
    pal_canvas_bitmap(t).resize(3, 2, 0x123456);
    EXPECT_EQ(pal_canvas_bitmap(t).pixels.size(), 6u);
    EXPECT_EQ(pal_canvas_bitmap(t).pixels[5], 0x123456u);
    // Metrics: a fixed face scales the cell; a proportional face is half as wide.
    pal_logfont f;
    f.face = "Courier New";
    f.height = -32;
    EXPECT_EQ(pal_fontmetrics(f).avecharwidth, 16);
    f.face = "MS Sans Serif";
    f.pitchandfamily = 0x22;
    f.height = -12;
    EXPECT_EQ(pal_fontmetrics(f).avecharwidth, 6);
    // A bitmap face is drawn no smaller nor narrower than its smallest size
    // (the letters of dialog text); a scalable face is drawn as asked.
    f.height = -8;
    f.width = 4;
    EXPECT_EQ(pal_fontmetrics(f).height, 11);
    EXPECT_EQ(pal_fontmetrics(f).avecharwidth, 6);
    EXPECT_EQ(pal_textwidth(f, "Command:"), 48);
    f.face = "Arial";
    EXPECT_EQ(pal_fontmetrics(f).height, 8);
    EXPECT_EQ(pal_fontmetrics(f).avecharwidth, 4);
}

}  // namespace
