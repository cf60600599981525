// The echo of a typed line: when standard input and output are a terminal,
// the line editor has already shown the typed text after the prompt and
// ended its line, so the console Results window shows the echo no second
// time; the logs still receive it.  Standard input and output are pointed at a pseudo-terminal (or
// at a file, for the non-terminal cases) and what reaches the terminal is read
// from its master side.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "zanto/platform/plat_raw.h"
#include "zanto/frontend/console.h"
#include "zanto/core/interp_state.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/output/qtx.h"
#include "zanto/platform/settings.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A pseudo-terminal in raw mode (no echo of its own, no newline translation).
struct pty {
    int master = -1, slave = -1;
    pty()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            return;
        slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
        if (slave < 0)
            return;
        termios t{};
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~pty()
    {
        if (slave >= 0)
            ::close(slave);
        if (master >= 0)
            ::close(master);
    }
    std::string drain() const
    {
        std::string s;
        char b[512];
        for (;;) {
            const ssize_t n = ::read(master, b, sizeof b);
            if (n <= 0)
                break;
            s.append(b, static_cast<std::size_t>(n));
        }
        return s;
    }
};

struct echo_case {
    const char* what;
    bool in_tty, out_tty;
    bool typed_ahead;    // the keys were queued before the prompt
    const char* screen;  // what standard output receives
};

// The line editor's last drawing of the line: after the prompt's two columns,
// the text, the rest of the row cleared, a new line.
const char* const kEdited = "\r\x1b[2Cdisplay 1\x1b[K\r\nresult\n";

const echo_case kCases[] = {
    {"typed at a terminal", true, true, false, kEdited},
    {"typed ahead of the prompt", true, true, true, ". display 1\nresult\n"},
    {"input from a pipe or file", false, true, false, ". display 1\nresult\n"},
    {"output to a file", true, false, false, ". display 1\nresult\n"},
};

TEST(TypedLineEcho, ShownOnceOnTheTerminalAndAlwaysLogged)
{
    const ztest::scratch_dir scratch(fs::temp_directory_path().string(), "zanto_echo_");
    ASSERT_FALSE(scratch.path().empty());
    const fs::path dir = scratch.path();
    // A terminal that can move its cursor: lines typed there are edited.
    const char* term_was = std::getenv("TERM");
    const std::string term_saved = term_was ? term_was : "";
    ::setenv("TERM", "xterm", 1);
    for (const echo_case& c : kCases) {
        SCOPED_TRACE(c.what);
        pty term;
        ASSERT_GE(term.slave, 0);
        const fs::path outfile = dir / "stdout.txt";
        const fs::path infile = dir / "stdin.txt";
        {
            std::ofstream(infile) << (c.typed_ahead ? "" : "display 1\n");
        }
        const int filefd = ::open(outfile.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        const int infd = ::open(infile.c_str(), O_RDONLY);
        ASSERT_GE(filefd, 0);
        std::fflush(stdout);
        const int saved0 = dup(0), saved1 = dup(1);
        dup2(c.in_tty ? term.slave : infd, 0);
        dup2(c.out_tty ? term.slave : filefd, 1);

        // A fresh Results context sees the terminals as they are now.
        qtx_context* saved_results = qtx_results;
        qtx_context* saved_current = qtx_current;
        qtx_results = qtx_current = nullptr;
        const int saved_pagesize = settings.pagesize;
        const bool saved_beep = settings.beep;
        settings.pagesize = 0;
        settings.beep = false;
        ASSERT_TRUE(out_init());
        const fs::path logfile = dir / "echo.log";
        const int logfd = plat_open(logfile.c_str(), PLAT_WRONLY | PLAT_CREATE | PLAT_TRUNC);
        ASSERT_FALSE(qtx_textlog(qtx_results, logfd, 1));

        std::vector<char> buf(1024);
        char* saved_line = interp_state.line;
        interp_state.line = buf.data();
        // Keys typed after the prompt arrive from standard input when the
        // queue is empty; typed-ahead keys are in the queue already.
        if (c.typed_ahead)
            con_pushstr("display 1\n");
        else if (c.in_tty) {
            ASSERT_EQ(::write(term.master, "display 1\n", 10), 10);
        }
        out_classguard guard;
        out_quiet = 0;
        const int n = con_readline(buf.size(), false, false);
        plat_term_restore();  // the modes before the line editor's
        out_class = OUT_TEXT;
        out_text("result\n");
        out_flush();
        EXPECT_FALSE(out_state.echo_onscreen);
        interp_state.line = saved_line;

        out_shutdown();
        qtx_results = saved_results;
        qtx_current = saved_current;
        settings.pagesize = saved_pagesize;
        settings.beep = saved_beep;
        plat_close(logfd);
        dup2(saved0, 0);
        dup2(saved1, 1);
        ::close(saved0);
        ::close(saved1);
        ::close(filefd);
        ::close(infd);

        EXPECT_EQ(n, 9);
        const std::string screen = c.out_tty ? term.drain() : slurp(outfile);
        if (c.screen == kEdited) {
            // Drawn as typed, the echo not again.
            EXPECT_EQ(screen.rfind(". ", 0), 0u) << screen;
            ASSERT_GE(screen.size(), std::strlen(kEdited));
            EXPECT_EQ(screen.substr(screen.size() - std::strlen(kEdited)), kEdited);
        } else {
            EXPECT_EQ(screen, c.screen);
        }
        EXPECT_EQ(slurp(logfile), ". display 1\r\nresult\r\n");
    }
    if (term_was)
        ::setenv("TERM", term_saved.c_str(), 1);
    else
        ::unsetenv("TERM");
}

}  // namespace
