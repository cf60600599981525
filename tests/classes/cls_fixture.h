// Shared set-up of the class-system tests: the data area sized (macro and
// command-line lengths), a command-line buffer, the class system's hooks
// installed and an empty class store before each test.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cls_private.h"
#include "zanto/data/dataset.h"
#include "zanto/core/interp_state.h"
#include "zanto/data/scratch_arena.h"
#include "zanto/core/nobj.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"
#include "zanto/lang/results.h"

class ClassTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static bool started = false;
        if (!started) {
            ASSERT_EQ(ds_startmem(), 0);
            cls_install();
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
        cls_reset();
        res_r_clear();
    }

    void TearDown() override
    {
        cls_reset();
        interp_state.line = saved_line_;
        interp_state.line_cap = saved_cap_;
    }

    // Runs an object command line (the text from its reference on); the
    // printed text goes to printed_.
    int cmd(const std::string& text)
    {
        text_ = text;
        out_capture cap;
        tok_begin(text_.c_str());
        const int rc = cls_objcmd_text(text_.c_str());
        printed_ = cap.text();
        return rc;
    }

    // The text of a macro reference `.ref'.
    std::string expand(const std::string& ref)
    {
        out_capture cap;
        std::string out = cls_macroexpand(ref.c_str());
        cls_dropresult();
        printed_ = cap.text();
        return out;
    }

    // Records alive in the store, the list sentinel included.
    static int live_records()
    {
        int n = 0;
        for (cls_hdr* r : cls_st.slots)
            n += r != nullptr;
        return n;
    }

    std::string printed_, text_;

private:
    std::vector<char> line_;
    char* saved_line_ = nullptr;
    std::size_t saved_cap_ = 0;
};
