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
#include "console_to_file.h"
#include "support/scratch_dir.h"

namespace {

TEST(TerminalSink, WritesPlainLinesToStdout)
{
    const ztest::scratch_dir scratch;
    const std::string path = scratch.file("stdout.txt");
    console_to_file console(path, 2);
    ASSERT_TRUE(console.started());
    out_classguard guard;
    out_class = OUT_RESULT;
    out_text("abc");
    out_flush();
    out_text("def\n");
    out_qtx("{c TLC}{hline 2}{c TRC}\n");
    out_text("x\ny\n");
    out_err("bad\n");
    console.stop();
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "abcdef\n+--+\nx\ny\nbad\n");
}

}  // namespace
