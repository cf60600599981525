// The console Results context: lines reach standard output as plain text when
// it is not a terminal; a flushed partial line is not written twice.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "zanto/output/print.h"
#include "zanto/output/qtx.h"
#include "zanto/platform/settings.h"
#include "support/scratch_dir.h"

namespace {

TEST(TerminalSink, WritesPlainLinesToStdout)
{
    std::fflush(stdout);
    const ztest::scratch_dir scratch;
    const std::string path = scratch.file("stdout.txt");
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    int saved = dup(1);
    dup2(fd, 1);
    qtx_context* before = qtx_current;
    qtx_current = nullptr;
    settings.pagesize = 2;  // never waits: output is not a terminal
    ASSERT_TRUE(out_init());
    out_classguard guard;
    out_class = OUT_RESULT;
    out_text("abc");
    out_flush();
    out_text("def\n");
    out_qtx("{c TLC}{hline 2}{c TRC}\n");
    out_text("x\ny\n");
    out_err("bad\n");
    out_shutdown();
    qtx_current = before;
    settings.pagesize = 23;
    dup2(saved, 1);
    close(saved);
    close(fd);
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "abcdef\n+--+\nx\ny\nbad\n");
}

}  // namespace
