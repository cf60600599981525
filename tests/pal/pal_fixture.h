// Shared set-up of the window-layer tests: a clean layer on the virtual
// clock, a recording window class, and a scripted view.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "zanto/pal/pal.h"
#include "zanto/pal/pal_canvas.h"
#include "zanto/pal/pal_controls.h"
#include "zanto/pal/pal_dialogs.h"

namespace paltest {

// Every message a "Recorder" window receives, in order.
struct seen {
    pal_hwnd hwnd;
    unsigned msg;
    pal_wparam wp;
    pal_lparam lp;
};
// One log for the whole program. It keeps wp and lp as raw values, so a pointer in lp may be stale
// by the time a test reads it.
inline std::vector<seen> seen_log;

// Logs before the default handling, so messages sent from inside that handling appear after the
// one that caused them.
inline pal_lresult recorder_proc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    seen_log.push_back({h, msg, wp, lp});
    return pal_defwindowproc(h, msg, wp, lp);
}

// Keeps log order and repeats; the order of the wanted list does not matter.
inline std::vector<unsigned> messages_of(pal_hwnd h, std::initializer_list<unsigned> only)
{
    std::vector<unsigned> r;
    for (const auto& s : seen_log) {
        if (s.hwnd != h)
            continue;
        for (unsigned m : only)
            if (s.msg == m)
                r.push_back(s.msg);
    }
    return r;
}

// Dispatches everything queued.
inline void drain()
{
    pal_msg m;
    // Messages posted during dispatch are run too. WM_QUIT is removed and ends the loop, leaving
    // what follows it queued.
    while (pal_peekmessage(m, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT)
            break;
        pal_dispatchmessage(m);
    }
}

// A view that answers each request with the next scripted function.
class script_view : public pal_view {
public:
    std::deque<std::function<int(pal_request&)>> answers;
    std::vector<std::string> shown;
    void request_opened(pal_request& req) override
    {
        shown.push_back(req.text);
        if (answers.empty())
            return;  // left open: the test answers later
        // The answer leaves the queue before it runs, so a request opened from inside it takes the
        // next answer.
        auto f = std::move(answers.front());
        answers.pop_front();
        pal_answer(req.id, f(req));
    }
};

class PalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pal_reset();
        pal_setview(nullptr);
        pal_setidlehook(nullptr);
        pal_clock_setvirtual(true);
        pal_setscreen(1024, 768);
        pal_setcell(8, 16);
        seen_log.clear();
        // Registered once per process, so the fixture relies on the class outlasting pal_reset.
        static bool registered = false;
        if (!registered) {
            pal_wndclass wc;
            wc.name = "Recorder";
            wc.proc = recorder_proc;
            wc.extra = 16;
            pal_registerclass(wc);
            registered = true;
        }
    }
    void TearDown() override
    {
        // A view local to the test body is already destroyed here, so the layer must let go of it
        // first.
        pal_setview(nullptr);
        pal_setidlehook(nullptr);
        pal_reset();
    }
    pal_hwnd top(const char* title = "top")
    {
        return pal_createwindow(0, "Recorder", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 400, 300, 0, 0);
    }
    // The id comes back in the low word of WM_COMMAND's wp, which is how tests tell controls
    // apart.
    pal_hwnd child(pal_hwnd parent, const char* cls, const char* text, unsigned style, int id, int x = 0, int y = 0,
                   int w = 100, int h = 20)
    {
        return pal_createwindow(0, cls, text, style | WS_CHILD | WS_VISIBLE, x, y, w, h, parent,
                                static_cast<std::uint32_t>(id));
    }
};

}  // namespace paltest
