// Shared setup of the estimation tests: an empty named-object store and
// estimation state, a small dataset, the tokenizer set on a command line
// with the switches reset as the dispatcher resets them, and the output
// captured as plain text.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "zanto/data/dataset.h"
#include "zanto/estimation/estimation.h"
#include "zanto/expr/expr.h"
#include "zanto/matrix/matrix.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/platform/break.h"
#include "zanto/platform/settings.h"
#include "support/data_memory.h"

class EstTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ztest::start_data_memory(); }

    void SetUp() override
    {
        nobj_freeall();
        nobj_init();
        ds_freearea();
        ASSERT_EQ(ds_layout(ds_memsettings.memory), 0);
        res_e_clear();
        est_state = est_state_t{};
        saved_matsize_ = settings.matsize;
        settings.matsize = 40;
        mat_state.curns = MAT_NS_EST;
        reset_switches();
        out_quiet = 0;
        out_class = OUT_RESULT;
        cap_ = std::make_unique<out_capture>(79);
    }

    void TearDown() override
    {
        cap_.reset();
        res_e_clear();
        nobj_freeall();
        settings.matsize = saved_matsize_;
    }

    static void reset_switches()
    {
        prs_spec_reset_noby();
        prs_cmd.vl_count = 0;
        prs_cmd.vl_nops = 0;
        expr_resetpools();
        mat_state.curns = MAT_NS_EST;
    }

    // Numeric variables filled column by column: data[v][i] is observation i + 1.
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

    // Sets the tokenizer on a command line (kept alive by the fixture).
    void begin(const std::string& line)
    {
        line_ = line;
        tok_begin(line_.c_str());
    }

    // Parses a line with the standard parser: varlist, if, in, all weights, options.
    int parse(const std::string& line)
    {
        reset_switches();
        prs_cmd.spec_varlist = prs_optional;
        prs_cmd.spec_weights = prs_optional;
        prs_cmd.spec_wgtmask = prs_aweight | prs_fweight | prs_pweight | prs_iweight;
        prs_cmd.spec_options = prs_optional;
        prs_cmd.spec_tsops = 0;
        begin(line);
        return prs_standard();
    }

    std::string output() { return cap_->text(); }
    void clear_output() { cap_->clear(); }

    // A user matrix from values (row by row) with the names given ("" keeps defaults).
    static void put_matrix(const char* name, int rows, int cols, const std::vector<double>& v,
                           const std::vector<std::string>& colnames = {})
    {
        mat_nsguard g(MAT_NS_USER);
        ASSERT_NE(mat_store(name, MAT_FULL, v.data(), cols, 0, rows - 1, 0, cols - 1), nullptr);
        ASSERT_EQ(mat_defstripes_ns(name, MAT_NS_USER), 0);
        if (!colnames.empty()) {
            std::vector<mat_stripe> s;
            for (const std::string& c : colnames) {
                const std::size_t colon = c.find(':');
                s.push_back(colon == std::string::npos
                                ? mat_stripe_make(nullptr, nullptr, c.c_str())
                                : mat_stripe_make(c.substr(0, colon).c_str(), nullptr, c.substr(colon + 1).c_str()));
            }
            ASSERT_EQ(mat_stripe_write(name, MAT_NS_USER, 1, s), 0);
        }
    }

private:
    int saved_matsize_ = 40;
    std::string line_;
    std::unique_ptr<out_capture> cap_;
};

// A pump of the poll points that counts its calls and raises a Break at the
// call numbered break_at (never when 0): a test installs it as the front
// end's pump and runs a command once for every poll point it reaches.
namespace est_pollbreak {
inline int pumps = 0;
inline int break_at = 0;
inline void counting_pump()
{
    ++pumps;
    brk_pollcount = 0;
    if (break_at > 0 && pumps >= break_at)
        break_rc = 1;
}
}  // namespace est_pollbreak
