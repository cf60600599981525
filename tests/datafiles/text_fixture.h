// Test support for the text-data and file-utility commands: scratch files
// named by process, commands run as the dispatcher runs them (switches
// reset, uncommitted variables dropped afterwards), output captured.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dta_fixture.h"
#include "zanto/expr/expr.h"
#include "zanto/lang/parse.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/platform/settings.h"

namespace textfix {

inline std::string scratch(const std::string& name) { return dtafix::scratch(name); }

inline void spit(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace textfix

class TextTest : public DtaTest {
protected:
    // The captured output of the last run.
    std::string output;

    // Runs a command handler on the argument text as the dispatcher runs it.
    int run(int (*cmd)(int), const std::string& args)
    {
        line_ = args;
        prs_spec_reset();
        expr_resetpools();
        ds_obsarea.nvar_committed = ds_obsarea.nvar;
        out_class = OUT_RESULT;
        int rc;
        {
            out_capture cap(120);
            tok_begin(line_.c_str());
            rc = cmd(0);
            output = cap.text();
        }
        ds_obsarea.nvar = ds_obsarea.nvar_committed;
        return rc;
    }
    double num(const char* var, int obs) const { return ds_getnum(var_find(var), obs); }
    std::string str(const char* var, int obs) const
    {
        char buf[DS_STRMAX + 1];
        return ds_getstr(var_find(var), obs, buf);
    }

private:
    std::string line_;
};
