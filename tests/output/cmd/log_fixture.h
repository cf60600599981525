// Shared fixture of the log and cmdlog command tests: a Results context of
// its own whose lines are collected, a scratch folder, and the command run as
// the dispatcher runs it.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch_dir.h"
#include "zanto/data/dataset.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/output_cmd/logs.h"
#include "zanto/output/qtx.h"
#include "zanto/platform/settings.h"
#include "support/data_memory.h"

namespace logtest {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool ends_with(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A Results context of its own (logs attach to it, prints go to it) whose
// lines are collected; a scratch folder; the dataset memory the standard
// parser needs.
class LogCommand : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ztest::start_data_memory(); }

    void SetUp() override
    {
        ds_freearea();
        ASSERT_EQ(ds_layout(ds_memsettings.memory), 0);
        // The messages print this path at 79 columns: keep it short.
        dir = ztest::short_scratch_path("zlc");
        fs::remove_all(dir);
        fs::create_directories(dir);
        saved_results = qtx_results;
        saved_current = qtx_current;
        ctx = qtx_create();
        ASSERT_NE(ctx, nullptr);
        qtx_setcallback(ctx, sink, this);
        qtx_results = qtx_current = ctx;
        out_class = OUT_RESULT;
        out_quiet = 0;
        interp_state.version = 820;
        settings.logtype = 2;
    }

    void TearDown() override
    {
        log_closeall();
        qtx_close(ctx);
        qtx_results = saved_results;
        qtx_current = saved_current;
        interp_state.version = 820;
        settings.logtype = 2;
        out_quiet = 0;
        nobj_freeall();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    static int sink(void* user, const qtx_line* line, int code)
    {
        auto* self = static_cast<LogCommand*>(user);
        if (code == QTX_SINK_LINE && line)
            self->shown.emplace_back(qtx_line_text(line));
        return code == QTX_SINK_MORE ? ' ' : 0;
    }

    // Runs "log <rest>" (or "cmdlog <rest>"); %D in rest is the scratch folder.
    int run(const std::string& rest, int cmdlog = 0)
    {
        std::string line = rest;
        for (std::size_t at; (at = line.find("%D")) != std::string::npos;)
            line.replace(at, 2, dir.string());
        text = line;
        tok_begin(text.c_str());
        prs_spec_reset_noby();
        shown.clear();
        const int rc = cmd_log(cmdlog);
        qtx_flush(ctx);
        return rc;
    }

    std::string p(const char* name) const { return (dir / name).string(); }
    std::string all() const
    {
        std::string s;
        for (const auto& l : shown)
            s += l + "\n";
        return s;
    }

    fs::path dir;
    qtx_context* ctx = nullptr;
    qtx_context* saved_results = nullptr;
    qtx_context* saved_current = nullptr;
    std::string text;
    std::vector<std::string> shown;
};

}  // namespace logtest
