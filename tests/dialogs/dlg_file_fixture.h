// Shared set-up of the dialog-file tests: a scratch folder on the ado path
// holding small .dlg/.idlg files written by the test, the `_dialog` command
// and command lines run through the interpreter, the open-dialog table and
// the window hook reset around every test.
#pragma once
#include <fstream>
#include <string>

#include "dlg_file.h"
#include "dlg_fixture.h"
#include "support/quoting.h"
#include "support/scratch_dir.h"
#include "zanto/interp/interp.h"
#include "zanto/interp/programs.h"
#include "zanto/lang/macros.h"

int cmd__dialog(int);

class DialogFileTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        ASSERT_FALSE(dir_.path().empty());
        mac_set("S_ADO", ("BASE;" + ztest::cmd_quote(dir_.path() + "/")).c_str());
        dlgtab_reset();
        dlgf_lastpos() = {};
        saved_maxdb_ = settings.maxdb;
        saved_hooks_ = dlg_hooks;
        pal_setview(&view_);
    }
    void TearDown() override
    {
        pal_setview(nullptr);
        dlg_hooks = saved_hooks_;
        settings.maxdb = saved_maxdb_;
        dlgtab_reset();
        mac_set("S_ADO", "BASE");
        DialogTest::TearDown();
    }

    void write(const std::string& name, const std::string& text)
    {
        std::ofstream f(dir_.path() + "/" + name, std::ios::binary);
        f << text;
    }

    // A dialog file with the header lines, then body.
    void dlg(const std::string& name, const std::string& body,
             const std::string& head = "VERSION 8.2\nPOSITION 10 20 300 200\n")
    {
        write(name + ".dlg", head + body);
    }

    struct result {
        int rc = 0;
        std::string printed;
    };
    // `_dialog` with the rest of the line.
    result dialog(const std::string& args)
    {
        result r;
        out_capture cap(255);
        std::snprintf(interp_state.line, interp_state.line_cap, "%s", args.c_str());
        tok_begin(interp_state.line);
        r.rc = cmd__dialog(0);
        r.printed = cap.text();
        return r;
    }
    // A command line through the interpreter.
    int exec(const std::string& text)
    {
        out_capture cap(255);
        prog_setline(text.c_str());
        prog_execline();
        return interp_state.line_rc;
    }
    // Parses a file into p: the reader's code.
    int parse(dlg_parse& p, const std::string& name)
    {
        p.fname = name;
        p.iname = name + "_dlg";
        out_capture cap(255);
        const int rc = dlgf_parse(p);
        printed_ = cap.text();
        return rc;
    }

    cls_h obj(const std::string& ref) { return dlg_deref(cls_objbyname(ref.c_str())); }
    std::string str(const std::string& ref)
    {
        const cls_h h = obj(ref);
        const char* s = h ? cls_getstr(h) : nullptr;
        return s ? s : "<none>";
    }
    double dbl(const std::string& ref) { return cls_getdbl(obj(ref)); }

    ztest::scratch_dir dir_{ztest::temp_root(), "dlg"};
    box_view view_;
    std::string printed_;
    int saved_maxdb_ = 50;
    dlg_hooks_t saved_hooks_;
};
