// Shared setup of the tests of tabulate and oneway: a fresh dataset store and
// named-object store, variables filled from vectors, a command line run
// through the handler as the dispatcher runs it, the output captured as plain
// text and the saved results read back.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "zanto/data/dataset.h"
#include "zanto/expr/expr.h"
#include "zanto/matrix/matrix.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/lang/results.h"
#include "zanto/platform/settings.h"
#include "support/data_memory.h"

int cmd_tabulate(int oneway);

class StatsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ztest::start_data_memory(); }

    void SetUp() override
    {
        nobj_freeall();
        nobj_init();
        ds_freearea();
        ASSERT_EQ(ds_layout(std::size_t(16) << 20), 0);
        res_rclass_begin();
        out_quiet = 0;
        out_class = OUT_RESULT;
        settings.linesize = 79;
        cap_ = std::make_unique<out_capture>(79);
    }

    void TearDown() override
    {
        cap_.reset();
        res_rclass_begin();
        nobj_freeall();
    }

    // Sets the number of observations (growing the area as needed).
    void set_obs(int n)
    {
        if (n > ds_obsarea.mobs) {
            ASSERT_EQ(ds_growobs(n), 0);
        }
        ds_obsarea.nobs = n;
    }

    // A numeric variable of the given type holding the values.
    void num(const char* name, const std::vector<double>& v, int type = DS_DOUBLE)
    {
        if (ds_nobs() < int(v.size()))
            set_obs(int(v.size()));
        ASSERT_EQ(var_add(name, type), 0) << name;
        const int var = ds_nvar();
        for (std::size_t i = 0; i < v.size(); ++i)
            ds_putnum(var, int(i) + 1, v[i]);
        commit();
    }

    // A string variable of the given width holding the texts.
    void str(const char* name, int width, const std::vector<std::string>& v)
    {
        if (ds_nobs() < int(v.size()))
            set_obs(int(v.size()));
        ASSERT_EQ(var_add(name, width), 0) << name;
        const int var = ds_nvar();
        for (std::size_t i = 0; i < v.size(); ++i)
            ds_putstrz(var, int(i) + 1, v[i].c_str());
        commit();
    }

    static void commit()
    {
        ds_obsarea.nvar_committed = ds_nvar();
        prs_cmd.exp_varlimit = ds_nvar();
    }

    // Runs a command's handler (with its argument) on the line args as the
    // dispatcher would.
    int run_handler(int (*handler)(int), int arg, const std::string& args)
    {
        line_ = args;
        ds_obsarea.nvar_committed = ds_obsarea.nvar;
        prs_spec_reset_noby();
        prs_cmd.vl_count = 0;
        prs_cmd.vl_nops = 0;
        expr_resetpools();
        mat_state.curns = MAT_NS_EST;
        out_class = OUT_RESULT;
        tok_begin(line_.c_str());
        const int rc = handler(arg);
        // A failed command takes back the variables it added.
        if (rc != 0)
            ds_obsarea.nvar = ds_obsarea.nvar_committed;
        prs_cmd.exp_varlimit = ds_nvar();
        return rc;
    }
    // Runs "tabulate <args>" (or "oneway <args>") as the dispatcher would.
    int run(const std::string& args, bool oneway = false) { return run_handler(cmd_tabulate, oneway ? 1 : 0, args); }
    int oneway(const std::string& args) { return run(args, true); }

    // r(name), or "." when absent.
    static double r(const char* name)
    {
        if (res_r_find(name) == 0)
            return DS_MISSING;
        return res_found_value();
    }
    static bool has_r(const char* name) { return res_r_find(name) != 0; }

    std::string output() { return cap_->text(); }
    std::vector<std::string> lines()
    {
        std::vector<std::string> v;
        std::istringstream in(cap_->text());
        for (std::string s; std::getline(in, s);)
            v.push_back(s);
        return v;
    }
    void clear_output() { cap_->clear(); }

    // A user matrix as a vector (row by row); empty when absent.
    static std::vector<double> matrix(const char* name, int* rows = nullptr, int* cols = nullptr)
    {
        mat_nsguard g(MAT_NS_USER);
        mat_desc d;
        std::vector<double> v;
        if (!mat_open(name, &d))
            return v;
        if (rows)
            *rows = d.rows;
        if (cols)
            *cols = d.cols;
        for (int i = 0; i < d.rows; ++i)
            for (int j = 0; j < d.cols; ++j)
                v.push_back(mat_get(&d, i, j));
        return v;
    }

private:
    std::string line_;
    std::unique_ptr<out_capture> cap_;
};
