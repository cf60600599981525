// set memory: refused while data are in memory, relocates the data area
// without.
#include <string>

#include "data/data_fixture.h"
#include "set_private.h"
#include "zanto/data/dataset.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"

namespace {

// Runs the same command twice, first with a variable present and then without, and compares the
// size of the data area after each.
TEST_F(DataStore, SetMemoryIsRefusedWithDataAndRelocatesWithout)
{
    ASSERT_EQ(var_add("x", DS_FLOAT), 0);
    {
        out_capture cap;
        tok_begin("memory 2m");
        EXPECT_EQ(cmd_set(0), 4);
        EXPECT_NE(cap.text().find("no; data in memory would be lost"), std::string::npos) << cap.text();
        EXPECT_EQ(ds_obsarea.cur_tm, std::size_t(1048576));
        EXPECT_EQ(ds_nvar(), 1);
    }
    // Setting the count to zero is enough for the command to regard memory as empty.
    ds_obsarea.nvar = 0;
    out_capture cap;
    tok_begin("memory 2m");
    EXPECT_EQ(cmd_set(0), 0);
    EXPECT_NE(cap.text().find("(2048k)"), std::string::npos) << cap.text();
    // 2m is 2 * 1048576 = 2097152 bytes, reported as 2048k.
    EXPECT_EQ(ds_obsarea.cur_tm, std::size_t(2 * 1048576));
}

}  // namespace
