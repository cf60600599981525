// Shared setup of the cluster engine tests: the parsing tests' fixture (a
// fresh dataset area, the switches reset as the dispatcher resets them) with
// an empty named-object store, the output captured as plain text, and
// `_cluster` run on a line as the dispatcher runs it (variables the command
// does not keep go when it returns).
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cluster_private.h"
#include "lang/parse_fixture.h"
#include "zanto/data/dataset.h"
#include "zanto/expr/expr.h"
#include "zanto/core/nobj.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"

int cmd__cluster(int);

class ClusterTest : public ParseTest {
protected:
    void SetUp() override
    {
        ParseTest::SetUp();
        nobj_freeall();
        nobj_init();
        reset_switches();
        out_quiet = 0;
        out_class = OUT_RESULT;
        cap_ = std::make_unique<out_capture>(79);
    }

    void TearDown() override
    {
        cap_.reset();
        nobj_freeall();
    }

    static void reset_switches()
    {
        prs_spec_reset_noby();
        prs_cmd.vl_count = 0;
        prs_cmd.vl_nops = 0;
        expr_resetpools();
    }

    // Numeric double variables filled column by column: data[v][i] is
    // observation i + 1.
    void make_data(const std::vector<std::string>& names, const std::vector<std::vector<double>>& data)
    {
        const int n = data.empty() ? 0 : static_cast<int>(data[0].size());
        const int first = ds_nvar() + 1;
        for (const std::string& nm : names)
            ASSERT_EQ(var_add(nm.c_str(), DS_DOUBLE), 0) << nm;
        if (n > ds_obsarea.mobs) {
            ASSERT_EQ(ds_growobs(n - ds_obsarea.mobs), 0);
        }
        ASSERT_LE(n, ds_obsarea.mobs);
        ds_obsarea.nobs = n;
        for (std::size_t v = 0; v < names.size(); ++v)
            for (int i = 0; i < n; ++i)
                ds_putnum(first + static_cast<int>(v), i + 1, data[v][static_cast<std::size_t>(i)]);
        ds_obsarea.nvar_committed = ds_nvar();
        prs_cmd.exp_varlimit = ds_nvar();
    }

    // Data given row by row (rows x cols values), variables x1, x2, ...
    void make_rows(const double* values, int rows, int cols)
    {
        std::vector<std::string> names;
        std::vector<std::vector<double>> data(static_cast<std::size_t>(cols));
        for (int c = 0; c < cols; ++c) {
            names.push_back("x" + std::to_string(c + 1));
            for (int r = 0; r < rows; ++r)
                data[std::size_t(c)].push_back(values[r * cols + c]);
        }
        make_data(names, data);
    }

    // `_cluster` on the rest of a line; the variables it does not keep go.
    int run(const std::string& rest)
    {
        reset_switches();
        line_ = rest;
        tok_begin(line_.c_str());
        const int rc = cmd__cluster(0);
        ds_obsarea.nvar = ds_obsarea.nvar_committed;
        prs_cmd.exp_varlimit = ds_nvar();
        return rc;
    }

    // Parses a line with the standard parser (varlist, options).
    int parse(const std::string& line)
    {
        reset_switches();
        prs_cmd.spec_varlist = prs_optional;
        prs_cmd.spec_options = prs_optional;
        return ParseTest::parse(line);
    }

    // Observation i of a variable by name ("." when it is missing).
    static double at(const char* name, int i)
    {
        const int v = var_find(name);
        EXPECT_GT(v, 0) << name;
        return v > 0 ? ds_getnum(v, i) : DS_MISSING;
    }

    std::string output() { return cap_->text(); }
    void clear_output() { cap_->clear(); }

private:
    std::unique_ptr<out_capture> cap_;
};
