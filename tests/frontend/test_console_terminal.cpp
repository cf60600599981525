// The console at a terminal, as a person uses it: the real executable at a
// pseudo-terminal, typed at key by key.  Line editing, recall, completion,
// function keys, Ctrl-C and Ctrl-D, --more--, typing ahead, the terminal's
// modes on the ways out, and the usage text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "pty_console.h"
#include "support/quoting.h"

using ptytest::pty_console;
namespace k = ptytest::keys;

namespace {

#define START(z)              \
    pty_console z;            \
    ASSERT_TRUE(z.started()); \
    ASSERT_TRUE(z.wait_row(".")) << z.dump()

TEST(ConsoleTerminal, EditingInTheMiddleRunsTheEditedLine)
{
    START(z);
    ASSERT_TRUE(z.run("cmdlog using typed.txt")) << z.dump();
    ASSERT_TRUE(z.edit("display 1+3", "display 1+3")) << z.dump();
    ASSERT_TRUE(z.edit(k::left, "display 1+3", 12)) << z.dump();  // on the 3
    ASSERT_TRUE(z.edit("2", "display 1+23")) << z.dump();
    z.mark();
    z.type("\r");
    ASSERT_TRUE(z.wait_line("24")) << z.dump();
    ASSERT_TRUE(z.wait_row(".")) << z.dump();

    // Home, End, Delete, Backspace, Ctrl-A, Ctrl-E, Ctrl-K, Ctrl-U.
    ASSERT_TRUE(z.edit("xdisplay 5+5", "xdisplay 5+5")) << z.dump();
    ASSERT_TRUE(z.edit(k::home + k::del, "display 5+5", 2)) << z.dump();
    ASSERT_TRUE(z.edit(k::end + k::bs + "6", "display 5+6")) << z.dump();
    ASSERT_TRUE(z.edit(k::ctrl_a + k::right + k::right + k::ctrl_k, "di")) << z.dump();
    ASSERT_TRUE(z.edit("splay 7" + k::left + k::left, "display 7")) << z.dump();
    ASSERT_TRUE(z.edit(k::ctrl_u, " 7")) << z.dump();
    ASSERT_TRUE(z.edit(k::ctrl_e + "0" + k::ctrl_a + "display", "display 70")) << z.dump();
    z.mark();
    z.type("\r");
    ASSERT_TRUE(z.wait_line("70")) << z.dump();
    ASSERT_TRUE(z.wait_row(".")) << z.dump();
    ASSERT_TRUE(z.run("cmdlog close")) << z.dump();
    // The command log holds the lines exactly as they ran.
    EXPECT_EQ(z.file("typed.txt"), "display 1+23\ndisplay 70\n");
    z.type("exit\r");
    EXPECT_EQ(z.wait_exit(), 0);
    EXPECT_TRUE(z.modes_as_before());
}

TEST(ConsoleTerminal, RecallKeysWalkTheHistory)
{
    START(z);
    ASSERT_TRUE(z.run("display 11")) << z.dump();
    ASSERT_TRUE(z.run("display 22")) << z.dump();
    ASSERT_TRUE(z.edit(k::pgup, "display 22")) << z.dump();
    ASSERT_TRUE(z.edit(k::pgup, "display 11")) << z.dump();
    ASSERT_TRUE(z.edit(k::pgdn, "display 22")) << z.dump();
    // Esc empties the line; the recall position stays.
    ASSERT_TRUE(z.edit(k::esc, "")) << z.dump();
    ASSERT_TRUE(z.edit(k::pgup, "display 11")) << z.dump();
    // Up and Down, and Ctrl-R, recall as PgUp and PgDn do.
    ASSERT_TRUE(z.edit(k::down, "display 22")) << z.dump();
    ASSERT_TRUE(z.edit(k::down, "")) << z.dump();  // from the newest: an empty line
    ASSERT_TRUE(z.edit(k::ctrl_r, "display 22")) << z.dump();
    ASSERT_TRUE(z.edit(k::up, "display 11")) << z.dump();
    // Beyond the oldest command: the history's first entry, a blank, then nothing.
    ASSERT_TRUE(z.edit(k::up, "")) << z.dump();
    ASSERT_TRUE(z.edit(k::up, "")) << z.dump();
    ASSERT_TRUE(z.edit(k::down + k::down, "display 11")) << z.dump();
    // A recalled line can be edited and run; recall then starts afresh.
    z.mark();
    ASSERT_TRUE(z.edit("1", "display 111")) << z.dump();
    z.type("\r");
    ASSERT_TRUE(z.wait_line("111")) << z.dump();
    ASSERT_TRUE(z.wait_row(".")) << z.dump();
    ASSERT_TRUE(z.edit(k::pgup, "display 111")) << z.dump();
    ASSERT_TRUE(z.edit(k::esc, "")) << z.dump();
    // #review lists the same history.
    z.mark();
    z.type("#review\r");
    ASSERT_TRUE(z.wait_line("3 display 22")) << z.dump();
    ASSERT_TRUE(z.wait_line("2 display 111")) << z.dump();
    ASSERT_TRUE(z.wait_line("1 #review")) << z.dump();
    ASSERT_TRUE(z.wait_row(".")) << z.dump();
    // `window push` adds a line of its own, the newest.
    ASSERT_TRUE(z.run("window push display 42")) << z.dump();
    ASSERT_TRUE(z.edit(k::pgup, "display 42")) << z.dump();
    ASSERT_TRUE(z.edit(k::pgup, "window push display 42")) << z.dump();
    ASSERT_TRUE(z.edit(k::esc, "")) << z.dump();
    z.type("exit\r");
    EXPECT_EQ(z.wait_exit(), 0);
}

TEST(ConsoleTerminal, TabCompletesVariableNames)
{
    START(z);
    ASSERT_TRUE(z.run("set obs 1")) << z.dump();
    ASSERT_TRUE(z.run("generate price = 2")) << z.dump();
    ASSERT_TRUE(z.edit("summarize pri" + k::tab, "summarize price ")) << z.dump();
    ASSERT_TRUE(z.edit(k::esc, "")) << z.dump();
    // With the only variable, an empty word completes to it.
    ASSERT_TRUE(z.edit("display " + k::tab, "display price")) << z.dump();
    ASSERT_TRUE(z.edit(k::esc, "")) << z.dump();
    ASSERT_TRUE(z.run("generate prime = 3")) << z.dump();
    ASSERT_TRUE(z.run("generate pr2 = 3")) << z.dump();
    // price and prime begin alike up to "pri": nothing to add after "pri",
    // "i" after "pr" (the common beginning of the three).
    ASSERT_TRUE(z.edit("list pri" + k::tab + "c" + k::tab, "list price ")) << z.dump();
    ASSERT_TRUE(z.edit(k::esc, "")) << z.dump();
    ASSERT_TRUE(z.edit("list (p" + k::tab, "list (pr")) << z.dump();
    ASSERT_TRUE(z.edit(k::esc, "")) << z.dump();
    // Completion at the caret, in the middle of the line.
    ASSERT_TRUE(z.edit("display pric*2" + k::left + k::left + k::tab, "display price *2", 16)) << z.dump();
    ASSERT_TRUE(z.edit(k::esc, "")) << z.dump();
    z.type("exit, clear\r");
    EXPECT_EQ(z.wait_exit(), 0);
}

TEST(ConsoleTerminal, FunctionKeysTypeTheirMacros)
{
    START(z);
    ASSERT_TRUE(z.run("global F5 \"display \"")) << z.dump();
    ASSERT_TRUE(z.edit(k::f5, "display")) << z.dump();
    ASSERT_TRUE(z.edit("6*7" + k::home + k::f5, "display display 6*7")) << z.dump();
    ASSERT_TRUE(z.edit(k::esc, "")) << z.dump();
    // F3 is "describe;" at start-up: the line runs at once.
    z.mark();
    z.type(k::f3);
    ASSERT_TRUE(z.wait_line(". describe")) << z.dump();
    ASSERT_TRUE(z.wait_row(".")) << z.dump();
    ASSERT_TRUE(z.run("global F5 \"display 6*7;\"")) << z.dump();
    z.mark();
    z.type(k::f5);
    ASSERT_TRUE(z.wait_line("42")) << z.dump();
    ASSERT_TRUE(z.wait_row(".")) << z.dump();
    z.type("exit\r");
    EXPECT_EQ(z.wait_exit(), 0);
}

TEST(ConsoleTerminal, CtrlCDropsTheLineAndCtrlDAsksForExit)
{
    START(z);
    ASSERT_TRUE(z.edit("display 99", "display 99")) << z.dump();
    z.mark();
    z.type(k::ctrl_c);
    ASSERT_TRUE(z.wait_line("--Break--")) << z.dump();
    ASSERT_TRUE(z.wait_row(".")) << z.dump();
    EXPECT_FALSE(z.wait_line("99", 1));  // it did not run
    ASSERT_TRUE(z.run("set obs 3")) << z.dump();
    // Ctrl-D on an empty line is exit: refused while the data would be lost.
    z.mark();
    z.type(k::ctrl_d);
    ASSERT_TRUE(z.wait_line(". exit")) << z.dump();
    ASSERT_TRUE(z.wait_line("no; data in memory would be lost")) << z.dump();
    ASSERT_TRUE(z.wait_line("r(4);")) << z.dump();
    ASSERT_TRUE(z.wait_row(".")) << z.dump();
    // On a line with text it deletes the character at the caret.
    ASSERT_TRUE(z.edit("display 12" + k::left + k::left + k::ctrl_d, "display 2")) << z.dump();
    ASSERT_TRUE(z.edit(k::esc, "")) << z.dump();
    ASSERT_TRUE(z.run("drop _all")) << z.dump();
    z.type(k::ctrl_d);
    EXPECT_EQ(z.wait_exit(), 0);
    EXPECT_TRUE(z.modes_as_before());
}

// Output to a file, keys from the terminal: the terminal edits the line
// itself, and Ctrl-D on an empty line is still `exit`.
TEST(ConsoleTerminal, CtrlDWithoutTheLineEditor)
{
    pty_console z({"-q"}, true);
    ASSERT_TRUE(z.started());
    ASSERT_TRUE(z.wait_output(". "));
    z.type("set obs 2\r");
    ASSERT_TRUE(z.wait_output("obs was 0, now 2")) << z.output();
    z.type(k::ctrl_d);
    ASSERT_TRUE(z.wait_output("no; data in memory would be lost")) << z.output();
    ASSERT_TRUE(z.wait_output("r(4);")) << z.output();
    z.type("drop _all\r");
    z.type(k::ctrl_d);
    EXPECT_EQ(z.wait_exit(), 0) << z.output();
    EXPECT_NE(z.output().find(". exit"), std::string::npos) << z.output();
    EXPECT_TRUE(z.modes_as_before());
}

TEST(ConsoleTerminal, LongLinesScrollAndRunWhole)
{
    START(z);
    // display 1+1+...+1+2 with 150 ones: a line of 309 characters.
    std::string line = "display 1";
    for (int i = 1; i < 150; ++i)
        line += "+1";
    z.type(line + "+2");
    // The row shows the end of the line, where the caret is.
    ASSERT_TRUE(z.wait_for([&](const ptytest::screen& s) {
        const std::string r = s.cursor_row();
        return r.size() > 4 && r.compare(r.size() - 4, 4, "1+1+") != 0 && r.compare(r.size() - 2, 2, "+2") == 0 &&
               static_cast<int>(r.size()) < pty_console::WIDTH && s.cursor_col() == static_cast<int>(r.size());
    })) << z.dump();
    // Home shows the beginning again; the line is cut at the terminal's edge.
    z.type(k::home);
    ASSERT_TRUE(z.wait_for([&](const ptytest::screen& s) {
        const std::string r = s.cursor_row();
        return r.rfind(". display 1+1+1", 0) == 0 && static_cast<int>(r.size()) == pty_console::WIDTH - 1 &&
               s.cursor_col() == 2;
    })) << z.dump();
    // Editing at the start of a long line.
    z.type(k::del);
    ASSERT_TRUE(z.wait_for([&](const ptytest::screen& s) {
        return s.cursor_row().rfind(". isplay 1+1", 0) == 0 && s.cursor_col() == 2;
    })) << z.dump();
    z.type("d");
    ASSERT_TRUE(z.wait_for([&](const ptytest::screen& s) {
        return s.cursor_row().rfind(". display 1+1", 0) == 0 && s.cursor_col() == 3;
    })) << z.dump();
    z.mark();
    z.type("\r");
    ASSERT_TRUE(z.wait_line("152")) << z.dump();  // the whole line ran
    ASSERT_TRUE(z.wait_row(".")) << z.dump();
    z.type("exit\r");
    EXPECT_EQ(z.wait_exit(), 0);
}

TEST(ConsoleTerminal, Utf8CharactersEditAsOne)
{
    START(z);
    // "é" is two bytes, "中" three and two columns wide.
    ASSERT_TRUE(z.edit("display length(\"é中\")", "display length(\"é中\")")) << z.dump();
    ASSERT_TRUE(z.edit(k::left + k::left + k::left + k::bs + "x", "display length(\"x中\")", 19)) << z.dump();
    ASSERT_TRUE(z.edit(k::del + "ab", "display length(\"xab\")")) << z.dump();
    ASSERT_TRUE(z.edit(k::left + k::left + "ü", "display length(\"xüab\")")) << z.dump();
    z.mark();
    z.type("\r");
    ASSERT_TRUE(z.wait_line("4")) << z.dump();  // ü reaches the command as one byte
    ASSERT_TRUE(z.wait_row(".")) << z.dump();
    z.type("exit\r");
    EXPECT_EQ(z.wait_exit(), 0);
}

// Letters typed at the terminal come as UTF-8 and reach commands as the
// system's single bytes (Latin-1); one that Latin-1 lacks becomes "?".  What
// is shown goes back in UTF-8: the output, the recalled line.
TEST(ConsoleTerminal, TypedLettersReachCommandsAsLatin1)
{
    START(z);
    ASSERT_TRUE(z.run("cmdlog using typed.txt")) << z.dump();
    z.mark();
    z.type("display length(\"é\") (\"é\"==char(233)) length(\"€\")\r");
    ASSERT_TRUE(z.wait_line("111")) << z.dump();
    ASSERT_TRUE(z.wait_row(".")) << z.dump();
    z.mark();
    z.type("display \"café €\"\r");
    ASSERT_TRUE(z.wait_line("café ?")) << z.dump();
    ASSERT_TRUE(z.wait_row(".")) << z.dump();
    // The line comes back from the history as it ran, é intact.
    ASSERT_TRUE(z.edit(k::up, "display \"café ?\"")) << z.dump();
    ASSERT_TRUE(z.edit(k::left + k::left + k::left + k::bs, "display \"caf ?\"")) << z.dump();
    z.mark();
    z.type("\r");
    ASSERT_TRUE(z.wait_line("caf ?")) << z.dump();
    ASSERT_TRUE(z.wait_row(".")) << z.dump();
    ASSERT_TRUE(z.run("cmdlog close")) << z.dump();
    EXPECT_EQ(z.file("typed.txt"), "display length(\"\xe9\") (\"\xe9\"==char(233)) length(\"?\")\n"
                                   "display \"caf\xe9 ?\"\n"
                                   "display \"caf ?\"\n");
    z.type("exit\r");
    EXPECT_EQ(z.wait_exit(), 0);
}

TEST(ConsoleTerminal, MoreWaitsForOneKeyInThePump)
{
    START(z);
    ASSERT_TRUE(z.run("set more on")) << z.dump();
    ASSERT_TRUE(z.run("set pagesize 10")) << z.dump();
    z.mark();
    z.type("forvalues i=1/30 {\rdisplay `i'\r}\r");
    ASSERT_TRUE(z.wait_row("--more--")) << z.dump();
    EXPECT_TRUE(z.modes_echo_off());
    // An arrow key answers nothing; a blank shows the next page.
    z.type(k::up + " ");
    ASSERT_TRUE(z.wait_line("12")) << z.dump();
    ASSERT_TRUE(z.wait_row("--more--")) << z.dump();
    // q stops the command with a Break; the prompt that follows has none.
    z.mark();
    z.type("q");
    ASSERT_TRUE(z.wait_line("r(1);")) << z.dump();
    ASSERT_TRUE(z.wait_row(".")) << z.dump();
    ASSERT_TRUE(z.run("display 3")) << z.dump();
    int after = 0;
    for (int r = 0; r < z.scr().row_count(); ++r)
        if (z.scr().row(r) == "r(1);")
            after = r;
    for (int r = after + 1; r < z.scr().row_count(); ++r)
        EXPECT_NE(z.scr().row(r), "--Break--") << z.dump();
    // Ctrl-C at that prompt still drops the line.
    ASSERT_TRUE(z.edit("display 8", "display 8")) << z.dump();
    z.mark();
    z.type(k::ctrl_c);
    ASSERT_TRUE(z.wait_line("--Break--")) << z.dump();
    ASSERT_TRUE(z.wait_row(".")) << z.dump();
    z.type("exit\r");
    EXPECT_EQ(z.wait_exit(), 0);
    EXPECT_TRUE(z.modes_as_before());
}

TEST(ConsoleTerminal, TypedAheadLinesRunInOrder)
{
    START(z);
    ASSERT_TRUE(z.run("cmdlog using ahead.txt")) << z.dump();
    // Typed while sleep runs: they wait, in order, for the prompts that
    // follow, which show them.
    z.mark();
    z.type("sleep 1500\r");
    ASSERT_TRUE(z.wait_line(". sleep 1500")) << z.dump();
    z.type("display 1\r");
    z.type("dis");
    z.type("play 2\r");
    ASSERT_TRUE(z.wait_line(". display 1")) << z.dump();
    ASSERT_TRUE(z.wait_line(". display 2")) << z.dump();
    ASSERT_TRUE(z.wait_line("2")) << z.dump();
    ASSERT_TRUE(z.wait_row(".")) << z.dump();
    ASSERT_TRUE(z.run("cmdlog close")) << z.dump();
    EXPECT_EQ(z.file("ahead.txt"), "sleep 1500\ndisplay 1\ndisplay 2\n");
    z.type("exit\r");
    EXPECT_EQ(z.wait_exit(), 0);
}

TEST(ConsoleTerminal, SignalsAtThePromptAndWhileACommandRuns)
{
    {
        START(z);
        // An interrupt signal at the prompt is a Break there.
        ASSERT_TRUE(z.edit("display 5", "display 5")) << z.dump();
        EXPECT_TRUE(z.modes_echo_off());
        z.mark();
        ::kill(z.pid(), SIGINT);
        ASSERT_TRUE(z.wait_line("--Break--")) << z.dump();
        ASSERT_TRUE(z.wait_row(".")) << z.dump();
        ASSERT_TRUE(z.run("display 6")) << z.dump();
        // A crash at the prompt leaves the terminal as it was.
        ASSERT_TRUE(z.edit("x", "x")) << z.dump();
        ::kill(z.pid(), SIGSEGV);
        EXPECT_GT(z.wait_exit(), 0);
        EXPECT_TRUE(z.modes_as_before());
    }
    {
        START(z);
        // A terminate signal at the prompt ends the program through its exit
        // steps, and the terminal is as it was.
        ASSERT_TRUE(z.run("set obs 1")) << z.dump();
        ASSERT_TRUE(z.edit("display 5", "display 5")) << z.dump();
        ::kill(z.pid(), SIGTERM);
        EXPECT_EQ(z.wait_exit(), 143);
        EXPECT_TRUE(z.modes_as_before());
    }
    {
        START(z);
        // A crash while a command runs.
        z.mark();
        z.type("sleep 100000\r");
        ASSERT_TRUE(z.wait_line(". sleep 100000")) << z.dump();
        EXPECT_TRUE(z.modes_echo_off());
        ::kill(z.pid(), SIGSEGV);
        EXPECT_GT(z.wait_exit(), 0);
        EXPECT_TRUE(z.modes_as_before());
    }
}

// Random bytes typed at the prompt (escape sequences cut anywhere, broken
// UTF-8, control keys): the editor takes them all and the line typed after
// them runs.  No Enter, no signal keys; the function keys' macros are dropped
// first, so nothing of the noise runs.
TEST(ConsoleTerminal, RandomKeysNeverBreakTheEditor)
{
    START(z);
    ASSERT_TRUE(z.run("macro drop F*")) << z.dump();
    std::mt19937 rng(20240615);
    const std::string pieces[] = {"\x1b", "[",    "O",    "~",       ";",       "1",       "5",      "2",      "A",
                                  "D",    "H",    "P",    "R",       "x",       " ",       "\t",     "\x7f",   "\x08",
                                  "\x01", "\x05", "\x0b", "\x15",    "\x12",    "\xc3",    "\xa9",   "\xe4",   "\xb8",
                                  "\xff", "\x80", "\x00", "\x1b[5~", "\x1b[6~", "\x1b[3~", "\x1bOS", "\x1b[[B"};
    std::string noise;
    while (noise.size() < 4000)
        noise += pieces[rng() % std::size(pieces)];
    for (std::size_t at = 0; at < noise.size();) {
        const std::size_t n = std::min<std::size_t>(1 + rng() % 64, noise.size() - at);
        z.type(noise.substr(at, n));
        at += n;
    }
    // "x" ends any sequence left open; then the line is emptied and typed.
    ASSERT_TRUE(z.edit("x" + k::ctrl_a + k::ctrl_k, "")) << z.dump();
    z.mark();
    z.type("display 12345\r");
    ASSERT_TRUE(z.wait_line("12345")) << z.dump();
    ASSERT_TRUE(z.wait_row(".")) << z.dump();
    z.type("exit\r");
    EXPECT_EQ(z.wait_exit(), 0);
    EXPECT_TRUE(z.modes_as_before());
}

// At the terminal the shell escape's program reads the terminal (under the
// web page it reads /dev/null instead: test_frontend_commands.cpp).
TEST(ConsoleTerminal, ShellEscapeHandsTheTerminalToItsProgram)
{
    START(z);
    ASSERT_TRUE(z.run("!readlink /proc/self/fd/0 > stdin.txt")) << z.dump();
    std::ifstream in(z.work_dir() + "/stdin.txt");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line.rfind("/dev/pts/", 0), 0u) << line;
    z.type("exit\r");
    EXPECT_EQ(z.wait_exit(), 0);
    EXPECT_TRUE(z.modes_as_before());
}

TEST(ConsoleTerminal, HelpPrintsTheSwitches)
{
    for (const char* sw : {"--help", "-h"}) {
        const std::string cmd = ztest::sh_quote(ZANTO_BINARY) + " " + sw;
        FILE* p = ::popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        char buf[512];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        const int status = ::pclose(p);
        EXPECT_EQ(status, 0) << sw;
        EXPECT_EQ(out.rfind("usage: zanto [switches] [first command]\n", 0), 0u) << out;
        for (const char* s : {"  -b ", "  -s ", "  -e ", "  -q ", "  -m# ", "  -k# ", "  -d# "})
            EXPECT_NE(out.find(s), std::string::npos) << s;
    }
}

}  // namespace
