// Lines typed at the console reach the command log (the console reader writes
// them; the log command opens and closes it).
#include <string>
#include <vector>

#include "output/cmd/log_fixture.h"
#include "zanto/frontend/console.h"

namespace {

using namespace logtest;

// Lines typed at the keyboard reach the command log, except those whose first
// word is exactly "cmdlog" and those read under capture.
TEST_F(LogCommand, CommandLogRecordsTypedLines)
{
    ASSERT_EQ(run("using %D/k", 1), 0);
    struct typed_case {
        const char* line;
        unsigned char quiet;
    } typed[] = {
        {"display 1", 0},
        {"cmdlog off", 0},
        {"  cmdlog", 0},
        {"cmdlogx on", 0},
        {"capture display 2", 0},
        {"hidden", OUT_CAPTURE},
        {"quietly display 3", OUT_QUIETLY},
    };
    std::vector<char> buf(1024);
    char* saved_line = interp_state.line;
    interp_state.line = buf.data();
    for (const auto& t : typed) {
        out_quiet = t.quiet;
        con_pushstr((std::string(t.line) + "\n").c_str());
        con_readline(buf.size(), false, false);
    }
    out_quiet = 0;
    ASSERT_EQ(run("close", 1), 0);
    // The command log records nothing while paused.
    ASSERT_EQ(run("using %D/k.txt, append", 1), 0);
    ASSERT_EQ(run("off", 1), 0);
    con_pushstr("paused line\n");
    con_readline(buf.size(), false, false);
    ASSERT_EQ(run("close", 1), 0);
    interp_state.line = saved_line;
    EXPECT_EQ(slurp(dir / "k.txt"), "display 1\r\ncmdlogx on\r\ncapture display 2\r\nquietly display 3\r\n");
}

}  // namespace
