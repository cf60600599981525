// The debug command's observation-index test and its section words, with
// the settings commands' test data area.
#include <string>

#include "data/data_fixture.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"

int cmd_debug(int);  // the interpreter's debug command

namespace {

int debug(const char* args, std::string* printed = nullptr)
{
    out_capture cap;
    tok_begin(args);
    const int rc = cmd_debug(0);
    if (printed)
        *printed = cap.text();
    return rc;
}

TEST_F(DataStore, DebugObstestFindsABrokenIndexSilently)
{
    ASSERT_EQ(var_add("x", DS_FLOAT), 0);
    set_obs(3);
    std::string out;
    EXPECT_EQ(debug("obstest", &out), 0);
    EXPECT_NE(out.find("(obsptrs checked)"), std::string::npos);
    // A record number of the spare part inside the first range.
    const std::uint32_t saved0 = ds_obsarea.index[0];
    ds_obsarea.index[0] = std::uint32_t(ds_obsarea.mobs);
    EXPECT_EQ(debug("obstest", &out), 9998);
    EXPECT_EQ(out.find("(obsptrs checked)"), std::string::npos);
    ds_obsarea.index[0] = saved0;
    // A record number of the first range inside the spare part (entries
    // from mobs to tobs - 1; made here by counting one record fewer).
    --ds_obsarea.mobs;
    EXPECT_EQ(debug("obstest", &out), 0);
    const int last = ds_obsarea.tobs - 1;
    const std::uint32_t saved = ds_obsarea.index[last];
    ds_obsarea.index[last] = 0;
    EXPECT_EQ(debug("all", &out), 9997);
    EXPECT_EQ(out.find("(obsptrs checked)"), std::string::npos);
    EXPECT_EQ(out.find("- OS"), std::string::npos);  // the sections after it do not run
    ds_obsarea.index[last] = saved;
    ++ds_obsarea.mobs;
}

TEST_F(DataStore, DebugSectionsAreExactWords)
{
    std::string out;
    EXPECT_EQ(debug("", &out), 0);
    EXPECT_NE(out.find("all basics sizes term memory map obstest os retvals"), std::string::npos) << out;
    EXPECT_NE(out.find("only shown if specified:  class"), std::string::npos);
    EXPECT_EQ(debug("Memory", &out), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(debug("mem", &out), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(debug("all", &out), 0);
    for (const char* name : {"Basics", "Sizes", "Term", "Memory", "Map", "Obstest", "OS", "Retvals"})
        EXPECT_NE(out.find(std::string(" ") + name + "\n"), std::string::npos) << name;
    EXPECT_EQ(out.find(" Class\n"), std::string::npos);
    EXPECT_NE(out.find("---------------------------------------------------------------------------- OS\n"),
              std::string::npos);
}

}  // namespace
