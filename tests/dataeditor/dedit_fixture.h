// Test support for the Data Editor: a fresh dataset per test, the editor
// opened on all variables, the echo and the message boxes captured.
#pragma once
#include <string>
#include <vector>

#include "datafiles/text_fixture.h"
#include "zanto/dataeditor/dedit.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/output/print.h"
#include "zanto/data/varlabels.h"

class DeditTest : public TextTest {
protected:
    void SetUp() override
    {
        TextTest::SetUp();
        pal_transcript_clear();
    }
    void TearDown() override
    {
        dedit_end();
        dedit_columns().clear();
        TextTest::TearDown();
    }
    // The editor opened on every variable with the mode of the Data Editor.
    void open(int mode = DEDIT_MODE_ECHO | DEDIT_MODE_CHANGE | DEDIT_MODE_DROP | DEDIT_MODE_SORT)
    {
        ds_obsarea.nvar_committed = ds_nvar();
        auto& cols = dedit_columns();
        cols.clear();
        for (int v = 1; v <= ds_nvar(); ++v)
            cols.push_back(v);
        dedit_begin(mode);
    }
    // A numeric variable holding the values (missing for NAN-free tests: use DS_MISSING).
    void numvar(const char* name, int type, const std::vector<double>& values)
    {
        ASSERT_EQ(var_add(name, type), 0);
        if (int(values.size()) > ds_nobs())
            set_obs(int(values.size()));
        const int v = ds_nvar();
        for (int i = 1; i <= ds_nobs(); ++i)
            ds_putnum(v, i, i <= int(values.size()) ? values[std::size_t(i - 1)] : DS_MISSING);
    }
    void strvar(const char* name, int width, const std::vector<std::string>& values)
    {
        ASSERT_EQ(var_add(name, width), 0);
        if (int(values.size()) > ds_nobs())
            set_obs(int(values.size()));
        const int v = ds_nvar();
        for (int i = 1; i <= ds_nobs(); ++i)
            ds_putstrz(v, i, i <= int(values.size()) ? values[std::size_t(i - 1)].c_str() : "");
    }
    // Runs an operation with the Results output captured into `echo` and
    // the boxes it showed into `boxes`; returns its mask.
    template <class F>
    int op(F f)
    {
        pal_transcript_clear();
        int mask;
        {
            out_capture cap(255);
            mask = f();
            echo = cap.text();
        }
        boxes.clear();
        for (const auto& e : pal_transcript())
            boxes.push_back(e.text);
        return mask;
    }
    int edit(int col, int obs, const std::string& text)
    {
        const std::string old = dedit_celltext(dedit_colvar(col), obs);
        return op([&] { return dedit_editcell(col, obs, old.c_str(), text.c_str()); });
    }
    std::string type(const char* var) const { return var_typename(var_type(var_find(var))); }
    std::string label(const char* var) const
    {
        char buf[VAR_LABELMAX + 2];
        return var_getlabel(var_find(var), buf);
    }

    std::string echo;
    std::vector<std::string> boxes;
};
