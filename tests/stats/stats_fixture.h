// Shared setup of the statistics tests: an empty named-object store, a small
// dataset, the standard parser's switches reset as the dispatcher resets
// them, r() cleared and the output captured as plain text.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "zanto/dataset.h"
#include "zanto/expr.h"
#include "zanto/nobj.h"
#include "zanto/parse.h"
#include "zanto/print.h"
#include "zanto/results.h"
#include "zanto/settings.h"

class StatsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static bool started = false;
        if (!started) {
            ASSERT_EQ(ds_startmem(), 0);
            started = true;
        }
    }

    void SetUp() override
    {
        nobj_freeall();
        nobj_init();
        ds_freearea();
        ASSERT_EQ(ds_layout(ds_memsettings.memory), 0);
        res_rclass_begin();
        prs_spec_reset_noby();
        prs_cmd.vl_count = 0;
        prs_cmd.vl_nops = 0;
        expr_resetpools();
        out_quiet = 0;
        out_class = OUT_RESULT;
        cap_ = std::make_unique<out_capture>(79);
    }

    void TearDown() override
    {
        cap_.reset();
        res_rclass_begin();
        nobj_freeall();
    }

    // Numeric double variables: data[v][i] is observation i + 1.
    void make_data(const std::vector<std::string>& names, const std::vector<std::vector<double>>& data)
    {
        const int n = data.empty() ? 0 : static_cast<int>(data[0].size());
        const int first = ds_nvar() + 1;
        for (const std::string& nm : names)
            ASSERT_EQ(var_add(nm.c_str(), DS_DOUBLE), 0) << nm;
        ASSERT_LE(n, ds_obsarea.mobs);
        ds_obsarea.nobs = n;
        for (std::size_t v = 0; v < names.size(); ++v)
            for (int i = 0; i < n; ++i)
                ds_putnum(first + static_cast<int>(v), i + 1, data[v][static_cast<std::size_t>(i)]);
        ds_obsarea.nvar_committed = ds_nvar();
        prs_cmd.exp_varlimit = ds_nvar();
    }

    // Runs a handler on the rest of a command line, as the dispatcher does.
    int run(int (*handler)(int), const std::string& rest)
    {
        prs_spec_reset_noby();
        expr_resetpools();
        line_ = rest;
        tok_begin(line_.c_str());
        const int nvar = ds_nvar();
        const int rc = handler(0);
        ds_obsarea.nvar = nvar;   // the command's scratch variables go
        return rc;
    }

    // The parser's state left by a standard parse of a line.
    int parse(const std::string& line, unsigned char wgtmask)
    {
        prs_spec_reset_noby();
        expr_resetpools();
        prs_cmd.spec_varlist = prs_optional;
        prs_cmd.spec_weights = prs_optional;
        prs_cmd.spec_wgtmask = wgtmask;
        prs_cmd.spec_options = prs_optional;
        line_ = line;
        tok_begin(line_.c_str());
        return prs_standard();
    }

    // r(name), or "." when absent.
    static double r(const char* name)
    {
        if (res_r_find(name) != RES_KIND_SCALAR)
            return DS_MISSING;
        return res_found_value();
    }

    std::string output() { return cap_->text(); }
    void clear_output() { cap_->clear(); }

private:
    std::string line_;
    std::unique_ptr<out_capture> cap_;
};
