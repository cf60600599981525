// The command table as the dispatcher sees it once the program has handed it
// over: which words name commands allowed under `by`.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

#include "app_private.h"
#include "zanto/interp/interp.h"
#include "zanto/core/interp_state.h"

namespace {

TEST(ByPrefix, CommandsAllowedUnderBy)
{
    struct Case {
        const char* word;
        const char* full;  // null: not allowed
        int version;
    };
    const Case cases[] = {
        {"gen", "generate", 820},    {"g", "generate", 820}, {"replace", "replace", 820}, {"repl", nullptr, 820},
        {"drop", "drop", 820},       {"dro", nullptr, 820},  {"keep", "keep", 820},       {"as", "assert", 820},
        {"cou", "count", 820},       {"l", "list", 820},     {"su", "summarize", 820},    {"ta", "tabulate", 820},
        {"gr", nullptr, 820},        {"gr", "graph", 700},   {"sort", nullptr, 820},      {"rename", nullptr, 820},
        {"display", nullptr, 820},   {"by", nullptr, 820},   {"_clogit", "_clogit", 820}, {"fl", "flist", 820},
        {"regress", "regress", 820},
    };
    app_install();
    const int saved = interp_state.version;
    for (const Case& c : cases) {
        interp_state.version = c.version;
        const char* got = cmdtab_byok(c.word);
        if (c.full)
            EXPECT_STREQ(got, c.full) << c.word;
        else
            EXPECT_EQ(got, nullptr) << c.word;
    }
    interp_state.version = saved;
}

}  // namespace

namespace {

// Every word of the one command list is a built-in command for which and
// unabcmd, whatever subsystem it belongs to: its full word names itself and
// its shortest abbreviation names a command; outside its version bounds the
// word is no longer that command (unless it is named at every version).
TEST(Unabcmd, EveryWordOfTheCommandList)
{
    app_install();
    struct row {
        const char* word;
        int min, vfrom, vbelow;
        unsigned flags;
    };
    const row rows[] = {
#define BY CMD_BYABLE
#define FLOW CMD_FLOW
#define UNABALL CMD_UNABALL
#define ZCMD(word, minabbrev, vfrom, vbelow, handler, arg, flags) {#word, minabbrev, vfrom, vbelow, flags},
#include "command_table.def"
#undef ZCMD
#undef BY
#undef FLOW
#undef UNABALL
    };
    EXPECT_EQ(std::size(rows), 247u);
    const int saved = interp_state.version;
    for (const row& r : rows) {
        interp_state.version = r.vbelow ? r.vbelow - 100 : r.vfrom ? r.vfrom : 820;
        EXPECT_STREQ(cmdtab_unab(r.word), r.word);
        const std::string shortest = std::string(r.word).substr(0, static_cast<std::size_t>(r.min));
        // (an earlier word may take the abbreviation first: _xtz is _xtzw, not _xtzv)
        const char* by_shortest = cmdtab_unab(shortest.c_str());
        ASSERT_NE(by_shortest, nullptr) << shortest;
        EXPECT_EQ(std::string(by_shortest).compare(0, shortest.size(), shortest), 0) << shortest;
        if (r.vbelow && !(r.flags & CMD_UNABALL)) {
            interp_state.version = r.vbelow;
            const char* other = cmdtab_unab(r.word);
            EXPECT_TRUE(other == nullptr || std::strcmp(other, r.word) != 0) << r.word;
        }
    }
    interp_state.version = 820;
    EXPECT_STREQ(cmdtab_unab("estimates"), "estimates");  // named at every version
    interp_state.version = saved;
}

}  // namespace
