// Shared fixture of the parsing tests: a small dataset in memory, the
// tokenizer set on a command line, and the switches reset as the dispatcher
// resets them before each command.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "zanto/data/dataset.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/platform/settings.h"
#include "support/data_memory.h"

struct VarSpec {
    const char* name;
    int type;
};

class ParseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ztest::start_data_memory(); }

    void SetUp() override
    {
        ds_freearea();
        ASSERT_EQ(ds_layout(ds_memsettings.memory), 0);
        prs_spec_reset_noby();
        prs_cmd.vl_count = 0;
        prs_cmd.vl_nops = 0;
        settings.varabbrev = true;
    }

    // Variables named in order; "(e)" becomes the hidden estimation-sample
    // marker.  nobs observations, all cells 0.
    void make_data(const std::vector<VarSpec>& vars, int nobs = 0)
    {
        for (const VarSpec& v : vars) {
            std::string name = v.name;
            bool hidden = name == "(e)";
            ASSERT_EQ(var_add(hidden ? "hidden_e_marker" : v.name, v.type), 0) << v.name;
            if (hidden)
                std::snprintf(ds_vartab.varlist[ds_nvar() - 1], 33, "(e)");
        }
        ASSERT_LE(nobs, ds_obsarea.mobs);
        ds_obsarea.nobs = nobs;
        for (int i = 1; i <= nobs; ++i)
            for (int v = 1; v <= ds_nvar(); ++v)
                if (ds_isnumtype(var_type(v)))
                    ds_putnum(v, i, 0);
        ds_obsarea.nvar_committed = ds_nvar();
        prs_cmd.exp_varlimit = ds_nvar();
    }

    // Parses `line` with the standard parser under the current spec.
    int parse(const std::string& line)
    {
        line_ = line;
        tok_begin(line_.c_str());
        return prs_standard();
    }

    // Names of the parsed varlist elements.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < prs_cmd.vl_count; ++i) {
            int v = prs_vl_var(i);
            out.emplace_back(v > 0 ? var_name(v) : "_skip");
        }
        return out;
    }

    std::string line_;
};

// Joins strings with single blanks.
inline std::string join(const std::vector<std::string>& v)
{
    std::string s;
    for (const auto& x : v) {
        if (!s.empty())
            s += ' ';
        s += x;
    }
    return s;
}
