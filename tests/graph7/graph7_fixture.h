// The version-7 graph tests: the recorder fixture (private temporary folder,
// the graph object with a fresh stream, the record walker) with the class
// system and the recorder's commands installed, a small dataset, and an
// option list read from a text as the standard parser would leave it.
#pragma once
#include <string>
#include <vector>

#include "render/render_fixture.h"
#include "zanto/classes/classes.h"
#include "zanto/data/dataset.h"
#include "zanto/data/datamgmt.h"
#include "zanto/graph7/graph7.h"
#include "zanto/render/install.h"
#include "zanto/render_cmd/install.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"

namespace g7test {

class Graph7Test : public rtest::RenderTest {
protected:
    static void SetUpTestSuite()
    {
        static bool started = false;
        if (!started) {
            ASSERT_EQ(ds_startmem(), 0);
            cls_install();
            zanto_install_render();
            zanto_install_render_cmd();
            started = true;
        }
    }
    void SetUp() override
    {
        RenderTest::SetUp();
        gph_state = gph_state_t{};
        prs_spec_reset();
        prs_cmd.opts = prs_optlist{};
    }
    void TearDown() override
    {
        if (gph_state.open)
            grec_gphclose(false);
        gph_state = gph_state_t{};
        prs_cmd.opts = prs_optlist{};
        RenderTest::TearDown();
    }

    // The option list of a command line's options part (the text after the comma).
    void options(const std::string& text)
    {
        opttext_ = text;
        prs_cmd.opts = prs_optlist{};
        prs_cmd.spec_options = 0;
        tok_begin(opttext_.c_str());
        ASSERT_EQ(prs_options(), 0);
    }

    // A dataset of numeric double variables, one vector per variable.
    static void dataset(const std::vector<std::vector<double>>& columns)
    {
        ds_empty(true);
        const int n = columns.empty() ? 0 : static_cast<int>(columns[0].size());
        for (std::size_t v = 0; v < columns.size(); ++v)
            ASSERT_EQ(var_add(("v" + std::to_string(v + 1)).c_str(), DS_DOUBLE), 0);
        while (ds_obsarea.mobs <= n)
            ASSERT_EQ(ds_growobs(n + 1 - ds_obsarea.mobs), 0);
        ds_obsarea.nobs = n;
        for (std::size_t v = 0; v < columns.size(); ++v)
            for (int i = 1; i <= n; ++i)
                ds_putnum(static_cast<int>(v) + 1, i, columns[v][i - 1]);
    }
    std::string opttext_;
};

}  // namespace g7test
