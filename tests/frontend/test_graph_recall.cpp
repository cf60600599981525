// Typed at the Command window: a bare `graph` draws again with the
// remembered arguments and puts the rebuilt line into the history, and
// `gph open` is refused there (only programs and do-files draw with gph).
#include <gtest/gtest.h>

#include <string>

#include "support/zdriver.h"
#include "zanto/frontend/console.h"

namespace {

std::string history(int n)
{
    char buf[256];
    revw_histget(n, buf, sizeof buf);
    return buf;
}

TEST(GraphRecall, BareGraphRedrawsAndLogsTheRebuiltLine)
{
    zdriver d;
    const char* setup[] = {"version 7", "set obs 5", "gen x = _n", "gen y = x*x"};
    for (const char* line : setup)
        d.step([&d, line] { d.submit(line); });
    d.step([&] { d.submit("graph"); });  // nothing remembered: no variables
    d.step([&] {
        EXPECT_EQ(d.last_line(), "r(100);");
        d.submit("graph y x, xlabel");
    });
    d.step([&] { d.submit("graph"); });
    d.step([&] {
        EXPECT_EQ(history(0), "graph y x, xlabel");
        EXPECT_EQ(history(1), "graph");
        EXPECT_NE(d.last_line().rfind("r(", 0), 0u) << d.last_line();
        d.submit("gr7 x y");
    });
    d.step([&] { d.submit("gr7"); });
    d.step([&] {
        EXPECT_EQ(history(0), "graph x y");
        d.submit("gph open");
    });
    d.step([&] {
        EXPECT_EQ(d.last_line(), "r(198);");
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

}  // namespace
