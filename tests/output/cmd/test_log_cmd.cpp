// The log and cmdlog commands run as the dispatcher runs them (the rest of the
// line in the tokenizer), with the files they write read back.
#include "log_fixture.h"

namespace {

using namespace logtest;

// Which file is written and of which type, from the name, options and logtype.
TEST_F(LogCommand, NameAndTypeChoice)
{
    struct type_case {
        const char* line;
        int logtype;
        const char* file;
        bool text;
    } cases[] = {
        {"using %D/a", 2, "a.qtx", false},         {"using %D/b", 1, "b.log", true},
        {"using %D/c.log", 2, "c.log", true},      {"using %D/d.LOG", 2, "d.LOG", true},
        {"using %D/e.qtx", 1, "e.qtx", false},     {"using %D/f.txt, qtx", 2, "f.txt", false},
        {"using %D/g.txt", 1, "g.txt", true},      {"using %D/h, text", 2, "h.log", true},
        {"using %D/i, notext", 1, "i.qtx", false}, {"using %D/j.log, q", 2, "j.log", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        settings.logtype = c.logtype;
        ASSERT_EQ(run(c.line), 0) << all();
        EXPECT_EQ(std::string(log_state.log_name), p(c.file));
        EXPECT_EQ(log_state.log_text, c.text);
        EXPECT_EQ(log_state.status_log, c.text ? "log on (text)" : "log on (qtx)");
        ASSERT_EQ(run("close"), 0);
        const std::string body = slurp(dir / c.file);
        EXPECT_EQ(body.rfind("{qtx}\n", 0) == 0, !c.text);
    }
}

// A qtx log: the header, the markup written, the closing block, the rule and
// the header written at removal.
TEST_F(LogCommand, MarkupLogContents)
{
    ASSERT_EQ(run("using %D/m"), 0);
    out_class = OUT_RESULT;
    out_text("a{b}");
    out_nl();
    ASSERT_EQ(run("close"), 0);
    const std::string body = slurp(dir / "m.qtx");
    ASSERT_EQ(body.rfind("{qtx}\n", 0), 0u);
    EXPECT_NE(body.find("       log:  {res}" + p("m.qtx") + "\r\n"), std::string::npos) << body;
    EXPECT_NE(body.find("a{c -(}b{c )-}\r\n"), std::string::npos) << body;
    EXPECT_NE(body.find("{txt} closed on:  {res}"), std::string::npos) << body;
    EXPECT_TRUE(ends_with(body, "{txt}{.-}\r\n{qtx}\n{txt}{sf}{ul off}")) << body;
    EXPECT_EQ(log_state.log_fd, -1);
}

// A text log: plain lines with CR LF; paused output is not in it.
TEST_F(LogCommand, TextLogPauseResume)
{
    ASSERT_EQ(run("using %D/t.log"), 0);
    out_text("first\n");
    ASSERT_EQ(run("off"), 0);
    out_text("hidden\n");
    ASSERT_EQ(run("off"), 0);
    EXPECT_EQ(all(), "(log already off)\n");
    ASSERT_EQ(run("on"), 0);
    ASSERT_EQ(run("on"), 0);
    EXPECT_EQ(all(), "(log already on)\n");
    out_text("second\n");
    ASSERT_EQ(run("close"), 0);
    const std::string body = slurp(dir / "t.log");
    EXPECT_EQ(
        body.rfind(std::string(79, '-') + "\r\n       log:  " + p("t.log") + "\r\n  log type:  text\r\n opened on:  ",
                   0),
        0u)
        << body;
    EXPECT_NE(body.find("first\r\n"), std::string::npos);
    EXPECT_EQ(body.find("hidden"), std::string::npos);
    EXPECT_NE(body.find(" paused on:  "), std::string::npos);
    EXPECT_NE(body.find("resumed on:  "), std::string::npos);
    EXPECT_NE(body.find("second\r\n"), std::string::npos);
    EXPECT_TRUE(ends_with(body, " closed on:  " + body.substr(body.rfind("on:  ") + 5, 21) + "\r\n" +
                                    std::string(79, '-') + "\r\n"))
        << body;
}

// Errors and their messages; a failed open leaves nothing open.
TEST_F(LogCommand, Errors)
{
    {
        std::ofstream(dir / "x.log") << "keep";
    }
    struct err_case {
        const char* line;
        int cmdlog;
        int rc;
        const char* shown;
    } cases[] = {
        {"close", 0, 606, "no log file open\n"},        {"off", 0, 606, "no log file open\n"},
        {"on", 0, 606, "no log file open\n"},           {"close", 1, 607, "no cmdlog file open\n"},
        {"frobnicate", 0, 198, "frobnicate invalid\n"}, {"off now", 0, 198, "now invalid\n"},
        {"translate", 1, 198, "translate invalid\n"},   {"using %D/x.log", 0, 602, nullptr},
        {"using %D/y, bogus", 0, 198, nullptr},         {"using %D/c, text", 1, 198, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(run(c.line, c.cmdlog), c.rc);
        if (c.shown) {
            EXPECT_EQ(all(), c.shown);
        }
        EXPECT_EQ(log_state.log_fd, -1);
        EXPECT_EQ(log_state.cmdlog_fd, -1);
    }
    EXPECT_EQ(slurp(dir / "x.log"), "keep");
    EXPECT_FALSE(fs::exists(dir / "y.qtx"));

    ASSERT_EQ(run("using %D/x.log, replace"), 0);
    EXPECT_EQ(run("using %D/z"), 604);
    EXPECT_EQ(all(), "log file already open\n");
    ASSERT_EQ(run("using %D/c", 1), 0);  // a command log may be open beside the log
    EXPECT_EQ(run("using %D/c2", 1), 604);
    EXPECT_EQ(all(), "log file already open\n");
}

// The status displays, the notes of the command log, and r().
TEST_F(LogCommand, StatusDisplays)
{
    struct status_case {
        const char* line;
        int cmdlog;
        std::string shown;
    } cases[] = {
        {"", 0, "(closed)\n"},
        {"", 1, "(closed)\n"},
        {"using %D/s.log", 0, ""},
        {"", 0, "       log:  " + p("s.log") + ", on\n  log type:  text\n"},
        {"off", 0, ""},
        {"", 0, "       log:  " + p("s.log") + ", off\n  log type:  text\n"},
        {"using %D/k", 1, "(cmdlog " + p("k.txt") + " opened)\n"},
        {"", 1, "    cmdlog:  " + p("k.txt") + ", on\n"},
        {"off", 1, "(cmdlog " + p("k.txt") + " paused)\n"},
        {"off", 1, "(cmdlog already off)\n"},
        {"on", 1, "(cmdlog " + p("k.txt") + " resumed)\n"},
        {"on", 1, "(cmdlog already on)\n"},
        {"close", 1, "(cmdlog " + p("k.txt") + " closed)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(run(c.line, c.cmdlog), 0);
        if (!c.shown.empty()) {
            EXPECT_EQ(all(), c.shown);
        }
    }
    // Under quietly the status shows nothing.
    out_quiet = OUT_QUIETLY;
    EXPECT_EQ(run(""), 0);
    EXPECT_EQ(all(), "");
    out_quiet = 0;
}

// Under version 6, noproc opens a command log, and on/off/close act on it
// when no log is open.
TEST_F(LogCommand, OldVersionCommandLog)
{
    interp_state.version = 650;
    ASSERT_EQ(run("using %D/o, noproc"), 0);
    EXPECT_EQ(all(), "(cmdlog " + p("o.txt") + " opened)\n");
    EXPECT_EQ(log_state.log_fd, -1);
    ASSERT_EQ(run("off"), 0);
    EXPECT_EQ(all(), "(cmdlog " + p("o.txt") + " paused)\n");
    ASSERT_EQ(run("close"), 0);
    EXPECT_EQ(log_state.cmdlog_fd, -1);
    interp_state.version = 820;
    ASSERT_EQ(run("using %D/o, noproc"), 0);  // accepted and ignored
    EXPECT_NE(log_state.log_fd, -1);
    EXPECT_EQ(std::string(log_state.log_name), p("o.qtx"));
}

}  // namespace
