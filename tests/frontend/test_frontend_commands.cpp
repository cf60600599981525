// The commands on windows, run through the driver: `winexec` starting a
// program without a shell, `subwin`, `notify`, `doedit` and the shell
// escape hiding the Command window's edit while its child runs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/zdriver.h"
#include "zanto/console.h"
#include "zanto/frontend.h"

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// winexec does not wait: the file appears a little later.
std::string wait_for(const std::string& path) {
    for (int i = 0; i < 200; ++i) {
        std::string s = slurp(path);
        if (!s.empty() && s.back() == '\n') return s;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return slurp(path);
}

TEST(FrontendCommands, WinexecStartsProgramsWithoutAShell) {
    zdriver d;
    const std::string dir = d.work_dir();
    {
        std::ofstream(dir + "/argprog") << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > args.txt\n";
        ::chmod((dir + "/argprog").c_str(), 0755);
        std::ofstream(dir + "/notes.txt") << "not a program\n";
    }
    d.step([&] { d.submit("winexec nosuch_program_x"); });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("file nosuch_program_x not found"));
        EXPECT_EQ(d.last_line(), "r(601);");
        d.submit("winexec ./notes.txt");
    });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("./notes.txt is not a Windows executable."));
        EXPECT_EQ(d.last_line(), "r(9000);");
        // Double quotes keep a word whole; nothing is read by a shell.
        d.submit("winexec ./argprog \"a b\" c;x");
    });
    d.step([&] {
        EXPECT_EQ(wait_for(dir + "/args.txt"), "2\na b\nc;x\n");
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

TEST(FrontendCommands, SubwinWordsAndGeometry) {
    zdriver d;
    pal_rect before{};
    d.step([&] {
        before = pal_getplacementrect(resw_frame());
        d.submit("subwin position results 10 20");
    });
    d.step([&] {
        const pal_rect r = pal_getplacementrect(resw_frame());
        EXPECT_EQ(r.left, 10);
        EXPECT_EQ(r.top, 20);
        EXPECT_EQ(r.width(), before.width());
        EXPECT_EQ(r.height(), before.height());
        d.submit("subwin size results 300 200");
    });
    d.step([&] {
        const pal_rect r = pal_getplacementrect(resw_frame());
        EXPECT_EQ(r.left, 10);
        EXPECT_EQ(r.width(), 300);
        EXPECT_EQ(r.height(), 200);
        d.submit("subwin position results 10 20 300");
    });
    // (command, last line of the Results window)
    const std::pair<const char*, const char*> cases[] = {
        {"subwin position results 10 20 300", "r(198);"},
        {"subwin", "r(198);"},
        {"subwin maintitle \"\"", "r(198);"},
        {"subwin position results 1x 20", "r(101);"},
        {"subwin wibble", "r(101);"},
        {"version 8: subwin print log", "r(101);"},
        {"doedit http://h/x.do", "r(632);"},
    };
    for (std::size_t i = 1; i < std::size(cases); ++i) {
        d.step([&, i] {
            EXPECT_EQ(d.last_line(), cases[i - 1].second) << cases[i - 1].first;
            d.submit(cases[i].first);
        });
    }
    d.step([&] {
        EXPECT_EQ(d.last_line(), cases[std::size(cases) - 1].second);
        d.submit("version 6: subwin print log");
    });
    d.step([&] {
        EXPECT_FALSE(d.results_contain("r(101);\nr("));
        EXPECT_NE(d.last_line(), "r(101);");
        d.submit("subwin maintitle \"My title\"");
    });
    d.step([&] {
        EXPECT_EQ(pal_getwindowtext(win_state.frame), "My title");
        d.submit("window manage maintitle reset");
    });
    d.step([&] {
        EXPECT_EQ(pal_getwindowtext(win_state.frame), win_state.title_copy);
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

TEST(FrontendCommands, NotifyReturnsAtOnceWithALineQueued) {
    zdriver d;
    d.step([&] {
        // The next line waits already: no attention wait, no flashing.
        d.submit("notify \"look here\"");
        d.submit("display 7");
    });
    d.step([&] {
        EXPECT_EQ(d.last_line(), "7");
        EXPECT_NE(pal_getwindowtext(win_state.frame), "look here");
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

TEST(FrontendCommands, ShellEscapeHidesTheEditWhileItsChildRuns) {
    zdriver d;
    const std::string dir = d.work_dir();
    bool hidden = false;
    d.step([&] {
        ASSERT_TRUE(pal_iswindowvisible(cmdw_edit()));
        d.after_ms(50, [&] { hidden = !pal_iswindowvisible(cmdw_edit()); });
        d.submit("!sleep 0.3; echo hi > f");
    });
    d.step([&] {
        EXPECT_TRUE(hidden);
        EXPECT_TRUE(pal_iswindowvisible(cmdw_edit()));
        EXPECT_EQ(slurp(dir + "/f"), "hi\n");
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

}  // namespace
