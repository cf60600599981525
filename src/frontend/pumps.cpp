// The pumps of the keyboard queue over the window layer: the periodic pump
// that long loops call, the input pump, the routing of one fetched message,
// the sleep, the refused-Break box, and the attention wait.  Every wait ends
// in pal_pump.
#include <algorithm>

#include "command_line.h"
#include "zanto/platform/break.h"
#include "zanto/platform/clipboard.h"
#include "zanto/frontend/console.h"
#include "zanto/frontend/frontend.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/core/interp_state.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/platform/settings.h"

bool con_waiting = false;
bool con_restored = false;
con_routing_t con_routing;

namespace {

std::uint32_t poll_last = 0;  // tick count of the last periodic dispatch

// Takes and routes every queued message, while a command runs.  Keys typed
// for the focus meanwhile wait (PM_NOINPUT) until the program waits for input
// again: they then go where the command left the focus (the Data Editor that
// `edit` opened, or the Command line, whose line runs after the command).
// The waits for input (a line, a key, --more--, a dialog) take them.
void route_all()
{
    pal_msg m;
    while (pal_peekmessage(m, 0, PM_REMOVE | PM_NOINPUT)) {
        win_state.last_wparam = static_cast<int>(m.wparam);
        if (m.message == WM_QUIT)
            continue;
        con_dispatchmsg(m);
    }
}

void pollmessages()
{
    if (win_modalstate != 0)
        return;  // the modal window runs its own loop
    out_pollcount = 0;
    // Called before every command: the cheap clock decides whether the
    // poll interval has passed (it lags the precise one by a tick at most).
    const std::uint32_t now = pal_ticks_coarse();
    if (static_cast<std::int32_t>(now - poll_last) < settings.polltime)
        return;
    poll_last = now;
    // One look at the descriptors without waiting, then the messages.
    pal_pump(0);
    route_all();
}

void pumpinput()
{
    if (win_modalstate != 0)
        return;
    if ((pal_getqueuestatus(QS_ALLINPUT) & 0xFF) == 0) {
        pollmessages();
        return;
    }
    route_all();
}

int sleep_ms(unsigned ms)
{
    const std::uint32_t start = pal_ticks();
    for (;;) {
        if (break_rc != 0)
            return break_rc;
        const std::uint32_t passed = pal_ticks() - start;  // unsigned: survives the wrap
        if (passed >= ms)
            break;
        pumpinput();
        if (break_rc != 0)
            return break_rc;
        // Wait for the rest, or until something arrives.
        const std::uint32_t left = ms - (pal_ticks() - start);
        if (static_cast<std::int32_t>(left) > 0 && left <= ms)
            pal_pump(static_cast<int>(std::min<std::uint32_t>(left, 0x7FFFFFFF)));
    }
    return break_rc;
}

// The wait on one descriptor (a socket of a download): the descriptor joins
// the pump's poll set, and the windows stay alive meanwhile.  1 ready, 0 not
// yet (the time ran out, or a Break is pending), -1 failed.
int waitfd(int fd, int events, int ms)
{
    const short want = static_cast<short>(((events & PLAT_WAIT_READ) ? PAL_POLLIN : 0) |
                                          ((events & PLAT_WAIT_WRITE) ? PAL_POLLOUT : 0));
    int result = 0;
    bool done = false;
    const int watch = pal_watchfd(fd, want, [&](int, short revents) {
        done = true;
        result = (revents & PAL_POLLNVAL) ? -1 : 1;  // an error or hang-up shows at the next read
    });
    const std::uint32_t start = pal_ticks();
    const std::uint32_t limit = ms < 0 ? 0 : static_cast<std::uint32_t>(ms);
    for (;;) {
        if (done || break_rc != 0)
            break;
        const std::uint32_t passed = pal_ticks() - start;
        if (passed >= limit) {
            pal_pump(0);  // one look even when the time is up
            break;
        }
        pumpinput();
        if (done || break_rc != 0)
            break;
        pal_pump(static_cast<int>(limit - passed));
    }
    pal_unwatchfd(watch);
    return result;
}

// The shell escape's wait for its child: the windows stay alive until the
// child's pidfd reports its end; the terminal is the child's.  A Break does not end it: the child took the
// interrupt itself.  Waits are timed, so that a test's virtual clock moves.
void childwait(int pidfd)
{
    // The child reads the terminal meanwhile: none of its input is taken.
    con_pauseterminal(true);
    // The Command window's edit is hidden while the child runs; shown again
    // it has the focus again when it had it and nothing took it meanwhile:
    // a command that waits outside the program leaves the focus where it was.
    const pal_hwnd edit = cmdw_edit();
    const bool was_visible = edit && pal_iswindowvisible(edit);
    const bool had_focus = edit && pal_getfocus() == edit;
    if (was_visible)
        pal_showwindow(edit, SW_HIDE);
    bool ended = false;
    const int watch = pal_watchfd(pidfd, PAL_POLLIN, [&](int, short) { ended = true; });
    while (!ended) {
        pumpinput();
        if (ended)
            break;
        pal_pump(100);
    }
    pal_unwatchfd(watch);
    if (was_visible && pal_iswindow(edit))
        pal_showwindow(edit, SW_SHOW);
    if (had_focus && pal_iswindow(edit) && pal_getfocus() == 0)
        pal_setfocus(edit);
    con_pauseterminal(false);
}

void break_refused() { win_msgbox(0, "Break disallowed at this time"); }

// The clipboard's text for the lower layers: the window layer's "text" format.
bool clip_get(std::string& text)
{
    if (!pal_openclipboard(0))
        return false;
    const bool have = pal_getclipboarddata(PAL_CF_TEXT, text);
    pal_closeclipboard();
    return have;
}

void clip_set(const char* text, std::size_t n)
{
    if (!pal_openclipboard(0))
        return;
    pal_emptyclipboard();
    pal_setclipboarddata(PAL_CF_TEXT, std::string(text, n));
    pal_closeclipboard();
}

void clip_empty()
{
    if (!pal_openclipboard(0))
        return;
    pal_emptyclipboard();
    pal_closeclipboard();
}

void beep()
{
    pal_messagebeep(0xFFFFFFFFu);
    // Without a view the terminal rings.
    if (pal_getview() == nullptr)
        plat_stderr_write("\a", 1);
}

}  // namespace

void con_installpumps()
{
    frontend_hooks.pollmessages = pollmessages;
    frontend_hooks.pumpinput = pumpinput;
    frontend_hooks.sleep = sleep_ms;
    frontend_hooks.break_refused = break_refused;
    frontend_hooks.beep = beep;
    frontend_hooks.morekey = term_morekey;
    con_waitfd_hook = waitfd;
    plat_childwait_hook = childwait;
    clip_hooks = {clip_get, clip_set, clip_empty};
    poll_last = pal_ticks();
}

int con_dispatchmsg(const pal_msg& msg)
{
    // The modeless find dialogs take their keys first.
    if (con_routing.doedit_find && pal_iswindow(con_routing.doedit_find) &&
        pal_isdialogmessage(con_routing.doedit_find, msg))
        return 1;
    if (con_routing.viewer_find && pal_iswindow(con_routing.viewer_find) &&
        pal_isdialogmessage(con_routing.viewer_find, msg))
        return 1;
    if (con_routing.doedit_text && pal_getfocus() == con_routing.doedit_text) {
        // The Do-file Editor's table alone: the global one is not tried.
        if (con_routing.edaccel && pal_translateaccelerator(con_routing.doedit_window, con_routing.edaccel, msg))
            return 1;
    } else if (con_routing.glaccel && pal_translateaccelerator(win_state.frame, con_routing.glaccel, msg)) {
        return 1;
    }
    pal_translatemessage(msg);
    return static_cast<int>(pal_dispatchmessage(msg));
}

// ---- The attention wait ------------------------------------------------------------------------------

namespace {

constexpr const char* ICON_PROGRAM = "IDI_ICO1";
constexpr const char* ICON_INFORMATION = "IDI_INFORMATION";

}  // namespace

int con_getkeyflash(const char* title)
{
    if (!con_keypending()) {
        const bool was_waiting = con_waiting;
        con_waiting = true;
        std::uint32_t mark = pal_ticks();
        const pal_hwnd frame = win_state.frame;
        if (frame) {
            pal_setclassicon(frame, ICON_INFORMATION);
            pal_setwindowtext(frame, title);
        }
        con_restored = false;
        if (frame)
            pal_settimer(frame, 5, 510);
        int step = 0;  // 0: information icon and title text shown
        int result = -1;
        while (!con_keypending()) {
            // Nobody can answer: a batch run, or a console whose input has
            // ended.  The wait ends as the line reader's would.
            if (interp_state.batch || brk_terminate || (con_consoleview() && con_terminalended())) {
                result = 10;
                break;
            }
            con_watchterminal();
            if (pal_ticks() - mark > 500 && frame) {
                mark = pal_ticks();
                // The icon alternates every step, the title every second step.
                ++step;
                const bool info = step % 2 == 0;
                pal_setclassicon(frame, info ? ICON_INFORMATION : ICON_PROGRAM);
                if (info)
                    pal_setwindowtext(frame, (step / 2) % 2 == 0 ? title : win_state.title.c_str());
            }
            pal_msg m;
            if (pal_peekmessage(m, 0, PM_REMOVE)) {
                win_state.last_wparam = static_cast<int>(m.wparam);
                if (m.message != WM_QUIT)
                    con_dispatchmsg(m);
            } else {
                pal_pump(term_waitms());
            }
            term_tick();
            if (break_rc != 0) {
                result = 7;
                break;
            }
            if (con_restored) {
                con_restored = false;
                result = 32;
                break;
            }
            if (con_input_ended()) {
                result = 10;
                break;
            }
        }
        if (frame)
            pal_killtimer(frame, 5);
        con_waiting = was_waiting;
        if (result >= 0)
            return result;
    }
    con_pumpinput();
    if (con_restored) {
        con_restored = false;
        return 32;
    }
    return con_getkey();
}

int con_attention(const char* title)
{
    con_setmorewait(true);
    // At the terminal the line editor hands the next key straight to the
    // queue, as the Command window does during this wait.
    const int r = con_consoleview() && term_editor_usable() ? term_onekey([title] { return con_getkeyflash(title); })
                                                            : con_getkeyflash(title);
    con_setmorewait(false);
    if (win_state.frame) {
        pal_setclassicon(win_state.frame, ICON_PROGRAM);
        pal_setwindowtext(win_state.frame, win_state.title.c_str());
    }
    return r;
}
