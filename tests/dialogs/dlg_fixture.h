// Shared set-up of the dialog tests: the class system with the shipped
// dialog classes, and small dialog object trees built through the member
// interface (until dialog files are read, this is how a dialog exists).
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "app_private.h"
#include "zanto/classes/classes.h"
#include "zanto/data/dataset.h"
#include "zanto/dialogs/dialogs.h"
#include "zanto/core/interp_state.h"
#include "zanto/lang/macros.h"
#include "zanto/pal/pal.h"
#include "zanto/pal/pal_controls.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"
#include "zanto/lang/results.h"
#include "zanto/platform/settings.h"

// Answers every box with a set button and keeps what the boxes said.
class box_view : public pal_view {
public:
    int button = IDOK;
    std::vector<std::string> texts;
    void request_opened(pal_request& r) override
    {
        texts.push_back(r.text);
        pal_answer(r.id, button);
    }
};

class DialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static bool started = false;
        if (!started) {
            ASSERT_EQ(ds_startmem(), 0);
            app_install();
            pal_registercontrols();
            started = true;
        }
    }

    void SetUp() override
    {
        line_.assign(mac_conslen(), '\0');
        saved_line_ = interp_state.line;
        saved_cap_ = interp_state.line_cap;
        interp_state.line = line_.data();
        interp_state.line_cap = line_.size();
        std::snprintf(interp_state.sysdir_base, sizeof interp_state.sysdir_base, "%s", DLG_BASE_DIR);
        mac_set("S_ADO", "BASE");
        cls_reset();
        settings.debug = false;
        dlgprog_nest = 0;
        ASSERT_EQ(cls_newglobal(&dlg_, "tdlg", "d_resource", false), 0);
        ASSERT_EQ(cls_newmember(dlg_, "main", "d_dialog", &main_), 0);
    }

    void TearDown() override
    {
        settings.debug = false;
        cls_reset();
        interp_state.line = saved_line_;
        interp_state.line_cap = saved_cap_;
    }

    // A control on the page "main" with a text or number value.
    cls_h ctl(const char* name, const char* classname, const char* value = nullptr)
    {
        cls_h h = 0;
        EXPECT_EQ(cls_newmember(main_, name, classname, &h), 0) << name;
        if (value) {
            EXPECT_EQ(cls_setstr(cls_member(h, "value"), value), 0);
        }
        return h;
    }
    cls_h num(const char* name, const char* classname, double value)
    {
        const cls_h h = ctl(name, classname);
        EXPECT_EQ(cls_setdbl(cls_member(h, "value"), value), 0);
        return h;
    }

    // A PROGRAM or SCRIPT member of the dialog.
    cls_h lines(const char* name, const std::vector<std::string>& text)
    {
        EXPECT_EQ(cls_setmemberarray(dlg_, name), 0);
        cls_h arr = cls_member(dlg_, name);
        cls_derefkeys(&arr, nullptr, nullptr, nullptr);
        for (const std::string& l : text)
            EXPECT_EQ(cls_arrpushstr(arr, l.c_str()), 0);
        return arr;
    }

    struct outcome {
        int rc = 0;
        std::string cmd, blamed, printed;
    };
    // Runs the lines as a new PROGRAM of the dialog.
    outcome run(const std::vector<std::string>& text)
    {
        const std::string name = "prog" + std::to_string(++programs_);
        const cls_h prog = lines(name.c_str(), text);
        outcome o;
        out_capture cap(255);
        o.rc = dlgprog_run(o.cmd, DLG_CMDLEN, prog, dlg_, o.blamed);
        o.printed = cap.text();
        return o;
    }

    ctl_info dialog_info() const
    {
        ctl_info i;
        i.rck = dlg_;
        i.dck = main_;
        return i;
    }

    cls_h dlg_ = 0, main_ = 0;
    int programs_ = 0;

private:
    std::vector<char> line_;
    char* saved_line_ = nullptr;
    std::size_t saved_cap_ = 0;
};
