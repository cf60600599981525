// Dialogs built from small files and opened on pal without the rest of the
// front end: a plain window stands in for the desk, the control classes'
// method tables are the real ones, and member calls run with the dialog
// object current.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "dlg_controls.h"
#include "dlg_file_fixture.h"
#include "dlg_window.h"
#include "zanto/frontend/frontend.h"
#include "zanto/lang/results.h"

class DialogWindowTest : public DialogFileTest {
protected:
    void SetUp() override
    {
        DialogFileTest::SetUp();
        // Other tests put stand-ins for some control methods: the real
        // tables come back.
        dlgc_install();
        dlg_spinner_install();
        dlgc_install_controls();
        saved_desk_ = win_state.desk;
        saved_themed_ = win_state.themed;
        desk_ = pal_createwindow(0, PAL_STATIC, "desk", WS_VISIBLE, 0, 0, 800, 600, 0, 0);
        win_state.desk = desk_;
    }
    void TearDown() override
    {
        for (const pal_hwnd w : windows_)
            if (pal_iswindow(w))
                pal_destroywindow(w);
        pal_destroywindow(desk_);
        win_state.desk = saved_desk_;
        win_state.themed = saved_themed_;
        DialogFileTest::TearDown();
    }
    // Evaluates a member call with the dialog object current.
    int call(const std::string& dialog, const std::string& text)
    {
        out_capture cap(255);
        const int rc = cls_evalin(text.c_str(), obj(dialog));
        printed_ = cap.text();
        return rc;
    }
    pal_hwnd open(const std::string& dialog)
    {
        window_ = dlg_openwindow(obj(dialog));
        if (window_)
            windows_.push_back(window_);
        return window_;
    }
    // A window member of a control ("cwnd", "cwnd2").
    pal_hwnd field(const std::string& ref, const char* member = "cwnd")
    {
        const void* b = dlg_memberblob(obj(ref), member);
        pal_hwnd h = 0;
        if (b)
            std::memcpy(&h, b, sizeof h);
        return h;
    }
    // Runs what a user's action posted.
    static void pump()
    {
        pal_msg m;
        while (pal_peekmessage(m, 0, PM_REMOVE))
            pal_dispatchmessage(m);
    }
    void set_r(double x)
    {
        res_r_clear();
        res_rclass_begin();
        res_r_scalar("x", x);
        res_r_flush();
    }
    pal_hwnd desk_ = 0, saved_desk_ = 0, window_ = 0;
    bool saved_themed_ = false;
    std::vector<pal_hwnd> windows_;
};
