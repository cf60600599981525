// The command table as the dispatcher sees it once the program has handed it
// over: which words name commands allowed under `by`.
#include <gtest/gtest.h>

#include "app_private.h"
#include "zanto/interp.h"
#include "zanto/interp_state.h"

namespace {

TEST(ByPrefix, CommandsAllowedUnderBy)
{
    struct Case {
        const char* word;
        const char* full;   // null: not allowed
        int version;
    };
    const Case cases[] = {
        {"gen", "generate", 820},   {"g", "generate", 820},     {"replace", "replace", 820},
        {"repl", nullptr, 820},     {"drop", "drop", 820},      {"dro", nullptr, 820},
        {"keep", "keep", 820},      {"as", "assert", 820},      {"cou", "count", 820},
        {"l", "list", 820},         {"su", "summarize", 820},   {"ta", "tabulate", 820},
        {"gr", nullptr, 820},       {"gr", "graph", 700},       {"sort", nullptr, 820},
        {"rename", nullptr, 820},   {"display", nullptr, 820},  {"by", nullptr, 820},
        {"_clogit", "_clogit", 820}, {"fl", "flist", 820},      {"regress", "regress", 820},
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
