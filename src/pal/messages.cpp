// The message queue, timers, the clock and the one wait, pal_pump.
//
// Sent messages call the window procedure at once; posted messages wait in
// one queue in the order posted.  A timer posts one WM_TIMER per elapse and
// never queues a second before the first is taken, as the system does.
// The clock is the platform's tick count, or in tests a virtual clock that
// moves only when the pump would wait for a timer or the test advances it.
#include <algorithm>

#include "pal_internal.h"
#include "zanto/platform/platform.h"

namespace {

unsigned kind_of(unsigned msg)
{
    if (msg >= WM_KEYDOWN && msg <= 0x0109)
        return QS_KEY;
    if (msg == WM_MOUSEMOVE)
        return QS_MOUSEMOVE;
    if (msg >= WM_LBUTTONDOWN && msg <= 0x020D)
        return QS_MOUSEBUTTON;
    if (msg == WM_TIMER)
        return QS_TIMER;
    if (msg == WM_PAINT)
        return QS_PAINT;
    return QS_POSTMESSAGE;
}

void enqueue(pal_hwnd hwnd, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    pal_st.queue.push_back({hwnd, msg, wp, lp, pal_ticks()});
    pal_st.qs_new |= kind_of(msg);
}

bool matches(const pal_msg& m, pal_hwnd filter)
{
    return filter == 0 || m.hwnd == filter || pal_ischild(filter, m.hwnd);
}

// Serves the ready descriptors; returns the number ready, -1 when a signal
// ended the wait.
int poll_descriptors(int timeout_ms)
{
    std::vector<plat_pollfd> set;
    std::vector<int> ids;
    for (const pal_fdwatch& w : pal_st.watches) {
        if (w.fd < 0 || w.events == 0)
            continue;
        set.push_back({w.fd, w.events, 0});
        ids.push_back(w.id);
    }
    const int r = plat_poll(set.data(), set.size(), timeout_ms);
    if (r <= 0)
        return r;
    for (std::size_t i = 0; i < set.size(); ++i) {
        if (set[i].revents == 0)
            continue;
        // A handler may remove other watches: look each one up again.
        auto it = std::find_if(pal_st.watches.begin(), pal_st.watches.end(),
                               [&](const pal_fdwatch& w) { return w.id == ids[i]; });
        if (it == pal_st.watches.end())
            continue;
        pal_fdhandler h = it->handler;  // a copy: the handler may unwatch itself
        if (h)
            h(set[i].fd, set[i].revents);
    }
    return r;
}

bool posted_waiting() { return !pal_st.queue.empty() || pal_st.quit_posted; }
bool something_queued() { return posted_waiting() || !pal_st.input.empty(); }

// With nothing posted waiting, the next input for the focus makes its
// messages; false when none waits.
bool take_input()
{
    if (pal_st.input.empty())
        return false;
    std::function<void()> deliver = std::move(pal_st.input.front());
    pal_st.input.pop_front();
    pal_st.inputtags.pop_front();
    ++pal_st.inputs_taken;
    if (deliver)
        deliver();
    return true;
}

}  // namespace

// ---- Sending and posting ------------------------------------------------------------------------

pal_lresult pal_sendmessage(pal_hwnd hwnd, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    pal_window* w = pal_win(hwnd);
    if (!w || !w->proc)
        return 0;
    return w->proc(hwnd, msg, wp, lp);
}

bool pal_postmessage(pal_hwnd hwnd, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    if (hwnd != 0 && !pal_win(hwnd))
        return false;
    enqueue(hwnd, msg, wp, lp);
    return true;
}

void pal_postquitmessage(int code)
{
    pal_st.quit_posted = true;
    pal_st.quit_code = code;
    pal_st.qs_new |= QS_POSTMESSAGE;
}

void pal_broadcast(unsigned msg, pal_wparam wp, pal_lparam lp)
{
    const std::vector<pal_hwnd> tops = pal_st.toplevel;
    for (pal_hwnd t : tops)
        pal_sendmessage(t, msg, wp, lp);
}

bool pal_peekmessage(pal_msg& msg, pal_hwnd filter, unsigned remove)
{
    // Input for the focus is taken once everything posted before has been
    // handled, so that it goes where that left the focus.
    if (filter == 0)
        pal_st.input_left = (remove & PM_NOINPUT) != 0;
    while (filter == 0 && !(remove & PM_NOINPUT) && pal_st.queue.empty() && take_input()) {}
    for (auto it = pal_st.queue.begin(); it != pal_st.queue.end(); ++it) {
        if (!matches(*it, filter))
            continue;
        msg = *it;
        if (remove & PM_REMOVE) {
            pal_st.queue.erase(it);
            if (msg.message == WM_TIMER) {
                for (pal_timer& t : pal_st.timers)
                    if (t.hwnd == msg.hwnd && t.id == msg.wparam)
                        t.queued = false;
            }
            pal_st.lastmsg = msg;
            // Key states follow the messages as they are taken.
            if ((msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) && msg.wparam < 256)
                pal_st.keys[msg.wparam] = 1;
            else if ((msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP) && msg.wparam < 256)
                pal_st.keys[msg.wparam] = 0;
        }
        pal_st.qs_new = 0;
        return true;
    }
    // WM_QUIT comes only when nothing else waits.
    if (filter == 0 && pal_st.quit_posted && pal_st.queue.empty() && pal_st.input.empty()) {
        msg = {0, WM_QUIT, static_cast<pal_wparam>(pal_st.quit_code), 0, pal_ticks()};
        if (remove & PM_REMOVE) {
            pal_st.quit_posted = false;
            pal_st.lastmsg = msg;
        }
        return true;
    }
    return false;
}

int pal_getmessage(pal_msg& msg)
{
    for (;;) {
        if (pal_peekmessage(msg, 0, PM_REMOVE))
            return msg.message == WM_QUIT ? 0 : 1;
        pal_pump(-1);
    }
}

pal_lresult pal_dispatchmessage(const pal_msg& msg)
{
    if (msg.message == PAL_WM_ACTION) {
        auto it = pal_st.actions.find(msg.lparam);
        if (it == pal_st.actions.end())
            return 0;
        std::function<void()> action = std::move(it->second);
        pal_st.actions.erase(it);
        if (msg.hwnd == 0 || pal_iswindow(msg.hwnd))
            action();
        return 0;
    }
    if (msg.message == WM_TIMER && msg.lparam != 0) {
        auto proc = reinterpret_cast<pal_timerproc>(msg.lparam);
        proc(msg.hwnd, WM_TIMER, msg.wparam, msg.time);
        return 0;
    }
    if (msg.hwnd == 0)
        return 0;
    return pal_sendmessage(msg.hwnd, msg.message, msg.wparam, msg.lparam);
}

bool pal_translatemessage(const pal_msg&) { return false; }

unsigned pal_getqueuestatus(unsigned flags)
{
    unsigned all = 0;
    for (const pal_msg& m : pal_st.queue)
        all |= kind_of(m.message);
    if (pal_st.quit_posted)
        all |= QS_POSTMESSAGE;
    if (!pal_st.input.empty())
        all |= QS_KEY;
    const unsigned fresh = pal_st.qs_new & flags;
    pal_st.qs_new = 0;
    return ((all & flags) << 16) | fresh;
}

bool pal_queueempty() { return !something_queued(); }

void pal_postinput(std::function<void()> deliver, std::uint64_t tag)
{
    pal_st.input.push_back(std::move(deliver));
    pal_st.inputtags.push_back(tag);
    pal_st.qs_new |= QS_KEY;
}

bool pal_inputwaiting() { return !pal_st.input.empty(); }

std::uint64_t pal_firstinputtag()
{
    return posted_waiting() || pal_st.inputtags.empty() ? 0 : pal_st.inputtags.front();
}

bool pal_caughtup() { return !posted_waiting() && (pal_st.input.empty() || pal_st.input_left); }

unsigned pal_registerwindowmessage(const char* name)
{
    if (!name || !*name)
        return 0;
    auto it = pal_st.registered.find(name);
    if (it != pal_st.registered.end())
        return it->second;
    const unsigned n = PAL_REGISTERED_FIRST + static_cast<unsigned>(pal_st.registered.size());
    pal_st.registered[name] = n;
    return n;
}

const pal_msg& pal_lastmessage() { return pal_st.lastmsg; }

// ---- Timers and the clock --------------------------------------------------------------------------

std::uintptr_t pal_settimer(pal_hwnd hwnd, std::uintptr_t id, unsigned ms, pal_timerproc proc)
{
    if (hwnd != 0 && !pal_win(hwnd))
        return 0;
    if (hwnd == 0)
        id = pal_st.next_timer_id++;
    const std::uint32_t due = pal_ticks() + ms;
    for (pal_timer& t : pal_st.timers) {
        if (t.hwnd == hwnd && t.id == id) {
            t.period = ms;
            t.due = due;
            t.proc = proc;
            return id ? id : 1;
        }
    }
    pal_st.timers.push_back({hwnd, id, ms, due, proc, false});
    return id ? id : 1;
}

bool pal_killtimer(pal_hwnd hwnd, std::uintptr_t id)
{
    const auto before = pal_st.timers.size();
    pal_st.timers.erase(std::remove_if(pal_st.timers.begin(), pal_st.timers.end(),
                                       [&](const pal_timer& t) { return t.hwnd == hwnd && t.id == id; }),
                        pal_st.timers.end());
    // An elapse already queued is dropped with the timer.
    pal_st.queue.erase(
        std::remove_if(pal_st.queue.begin(), pal_st.queue.end(),
                       [&](const pal_msg& m) { return m.message == WM_TIMER && m.hwnd == hwnd && m.wparam == id; }),
        pal_st.queue.end());
    return pal_st.timers.size() != before;
}

void pal_firetimers()
{
    const std::uint32_t now = pal_ticks();
    for (pal_timer& t : pal_st.timers) {
        if (static_cast<std::int32_t>(now - t.due) < 0)
            continue;
        if (!t.queued) {
            t.queued = true;
            pal_st.queue.push_back({t.hwnd, WM_TIMER, t.id, reinterpret_cast<pal_lparam>(t.proc), now});
            pal_st.qs_new |= QS_TIMER;
        }
        const unsigned period = t.period == 0 ? 1 : t.period;
        t.due += period;
        if (static_cast<std::int32_t>(now - t.due) >= 0)
            t.due = now + period;
    }
}

int pal_nexttimer()
{
    if (pal_st.timers.empty())
        return -1;
    const std::uint32_t now = pal_ticks();
    std::int64_t best = -1;
    for (const pal_timer& t : pal_st.timers) {
        const std::int32_t left = static_cast<std::int32_t>(t.due - now);
        const std::int64_t l = left < 0 ? 0 : left;
        if (best < 0 || l < best)
            best = l;
    }
    return static_cast<int>(best);
}

std::uint32_t pal_ticks() { return pal_st.clock_virtual ? pal_st.clock_now : plat_ticks(); }

std::uint32_t pal_ticks_coarse() { return pal_st.clock_virtual ? pal_st.clock_now : plat_ticks_coarse(); }

void pal_clock_setvirtual(bool on)
{
    if (on == pal_st.clock_virtual)
        return;
    // The clock keeps its reading across the switch, so timers stay in step.
    pal_st.clock_now = plat_ticks();
    pal_st.clock_virtual = on;
}

bool pal_clock_isvirtual() { return pal_st.clock_virtual; }

void pal_clock_advance(std::uint32_t ms)
{
    if (!pal_st.clock_virtual)
        return;
    const std::uint32_t target = pal_st.clock_now + ms;
    // Step from one due time to the next so that each elapse is posted at
    // its own time.  After pal_firetimers every timer is due later than now,
    // so each step moves on.
    for (;;) {
        const int next = pal_nexttimer();
        if (next < 0 || static_cast<std::uint32_t>(next) > target - pal_st.clock_now)
            break;
        pal_st.clock_now += static_cast<std::uint32_t>(next);
        pal_firetimers();
    }
    pal_st.clock_now = target;
    pal_firetimers();
}

// ---- Descriptors and the pump -------------------------------------------------------------------------

int pal_watchfd(int fd, short events, pal_fdhandler handler)
{
    const int id = pal_st.next_watch++;
    pal_st.watches.push_back({id, fd, events, std::move(handler)});
    return id;
}

void pal_setfdevents(int watch, short events)
{
    for (pal_fdwatch& w : pal_st.watches)
        if (w.id == watch)
            w.events = events;
}

void pal_unwatchfd(int watch)
{
    pal_st.watches.erase(std::remove_if(pal_st.watches.begin(), pal_st.watches.end(),
                                        [&](const pal_fdwatch& w) { return w.id == watch; }),
                         pal_st.watches.end());
}

void pal_setidlehook(pal_idlehook hook) { pal_st.idle = std::move(hook); }

void pal_setprepoll(std::function<void(bool idle)> hook) { pal_st.prepoll = std::move(hook); }

int pal_pump(int timeout_ms)
{
    if (pal_st.prepoll)
        pal_st.prepoll(timeout_ms < 0 && !something_queued());
    pal_firetimers();
    // (Input for the focus alone does not cut the wait short: a pump that
    // finds it still queued is one that leaves it queued, a running command's.)
    if (posted_waiting()) {
        // Messages wait already: serve ready descriptors without waiting.
        return poll_descriptors(0) < 0 ? -1 : 1;
    }
    if (timeout_ms < 0 && pal_st.idle) {
        // An idle point: what is ready now comes first, then the hook.
        const int r = poll_descriptors(0);
        if (r != 0)
            return r < 0 ? -1 : 1;
        if (pal_st.idle())
            return 1;
        pal_firetimers();
        if (posted_waiting())
            return 1;
    }
    int wait = timeout_ms;
    const int next = pal_nexttimer();
    if (next >= 0 && (wait < 0 || next < wait))
        wait = next;

    if (pal_st.clock_virtual && wait != 0) {
        // Virtual time: time jumps to the end of the wait (the next timer or
        // the timeout).  Descriptors have real peers (a server, a child), so
        // they are waited for in real time first, when there are any.
        bool peers = false;
        for (const pal_fdwatch& w : pal_st.watches)
            peers |= w.fd >= 0 && w.events != 0;
        const int r = poll_descriptors(peers && wait > 0 ? wait : 0);
        if (r != 0)
            return r < 0 ? -1 : 1;
        if (wait > 0) {
            pal_clock_advance(static_cast<std::uint32_t>(wait));
            return posted_waiting() ? 1 : 0;
        }
        // No time limit and no timer: only a descriptor or a signal can end it.
    }
    const int r = poll_descriptors(wait);
    pal_firetimers();
    if (r < 0)
        return -1;
    return r > 0 || posted_waiting() ? 1 : 0;
}

// ---- Nested message loops ---------------------------------------------------------------------------------

bool pal_modalstep(pal_hwnd dialog)
{
    pal_msg m;
    const std::uint64_t taken = pal_st.inputs_taken;
    if (pal_peekmessage(m, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            // The outer loop must see the quit too.
            pal_postquitmessage(static_cast<int>(m.wparam));
            return false;
        }
        if (dialog && pal_isdialogmessage(dialog, m))
            return true;
        pal_translatemessage(m);
        pal_dispatchmessage(m);
        return true;
    }
    // Input taken meanwhile may have ended the loop (Escape in a popup
    // menu): its end is looked at again before any wait.
    if (pal_st.inputs_taken != taken)
        return true;
    pal_pump(-1);
    return true;
}
