// A `_merge` or `append` that fails on a damaged using file leaves the
// dataset in memory as it was: the values `update replace` had already
// replaced, the variable labels and value-label names it had filled in, and
// the value-label tables of the using file are all taken back.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dta_fixture.h"
#include "dta_snapshot.h"
#include "zanto/data/datamgmt.h"
#include "zanto/lang/argparse.h"
#include "zanto/data/labels.h"
#include "zanto/data/command_record.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"
#include "zanto/data/varlabels.h"
int cmd_append(int);
int cmd__merge(int);

namespace {

using dtafix::run;
using dtafix::scratch;

void add_table(const char* name, std::initializer_list<std::pair<int, const char*>> entries)
{
    lbl_table* t = lbl_alloc(name, 0, 0);
    ASSERT_NE(t, nullptr);
    int pos = 0;
    for (const auto& [v, text] : entries)
        ASSERT_NE(t = lbl_insert(t, pos++, v, text), nullptr);
}

// Variables id (the key, sorted) and x, three observations.
void make_data(const double (&x)[3])
{
    ds_clear(true);
    ASSERT_EQ(var_add("id", DS_INT), 0);
    ASSERT_EQ(var_add("x", DS_FLOAT), 0);
    while (ds_obsarea.mobs <= 3)
        ASSERT_EQ(ds_growobs(4 - ds_obsarea.mobs), 0);
    ds_obsarea.nobs = 3;
    for (int i = 0; i < 3; ++i) {
        ds_putnum(1, i + 1, i + 1);
        ds_putnum(2, i + 1, x[i]);
    }
    ds_vartab.srt[0] = 1;
    ds_vartab.srt[1] = 0;
    ds_obsarea.nvar_committed = 2;
}

// The using file: x labelled, with value labels t1 and t2; the last table
// written is damaged (its text area no longer ends with a NUL).
std::string damaged_using()
{
    make_data({10, 20, 30});
    var_setlabel(2, "using x");
    std::snprintf(ds_vartab.lbl[1], 33, "%s", "t1");
    add_table("t1", {{1, "one"}, {2, "two"}});
    add_table("t2", {{5, "five"}});
    const std::string path = scratch("damaged_using.dta");
    std::remove(path.c_str());
    std::snprintf(fname_buf, sizeof fname_buf, "%s", path.c_str());
    EXPECT_EQ(dta_save(false, true, true, false, true), 0);
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(-1, std::ios::end);
    f.put('x');
    return path;
}

TEST_F(DtaTest, FailedMergeUpdateReplaceTakesEverythingBack)
{
    const std::string path = damaged_using();
    make_data({DS_MISSING, 2, ds_missval(3)});
    const dta_snapshot before = dta_snapshot::take();
    for (const char* opts : {", update replace", ", update", ""}) {
        EXPECT_EQ(run(cmd__merge, "id using " + path + opts), 688) << opts;
        EXPECT_TRUE(same_data(before, dta_snapshot::take())) << opts;
        EXPECT_EQ(lbl_find("t1"), nullptr) << opts;
        EXPECT_EQ(lbl_find("t2"), nullptr) << opts;
    }
    std::remove(path.c_str());
}

TEST_F(DtaTest, FailedAppendDefinesNoTableOfTheUsingFile)
{
    const std::string path = damaged_using();
    make_data({1, 2, 3});
    add_table("mine", {{1, "mine"}});
    const dta_snapshot before = dta_snapshot::take();
    EXPECT_EQ(run(cmd_append, "using " + path), 688);
    EXPECT_TRUE(same_data(before, dta_snapshot::take()));
    EXPECT_EQ(lbl_find("t1"), nullptr);
    EXPECT_NE(lbl_find("mine"), nullptr);
    std::remove(path.c_str());
}

// A using file whose header claims 2,147,483,647 observations: refused
// before the master is touched, by append and _merge alike.
TEST_F(DtaTest, HugeObservationCountIsRefusedBeforeTheMasterIsTouched)
{
    make_data({10, 20, 30});
    const std::string path = scratch("huge_using.dta");
    std::remove(path.c_str());
    std::snprintf(fname_buf, sizeof fname_buf, "%s", path.c_str());
    ASSERT_EQ(dta_save(false, true, true, false, true), 0);
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(6);
        const unsigned char n[4] = {0xff, 0xff, 0xff, 0x7f};
        f.write(reinterpret_cast<const char*>(n), 4);
    }
    make_data({1, 2, 3});
    const dta_snapshot before = dta_snapshot::take();
    EXPECT_EQ(run(cmd_append, "using " + path), 688);
    EXPECT_TRUE(same_data(before, dta_snapshot::take()));
    EXPECT_EQ(run(cmd__merge, "id using " + path), 688);
    EXPECT_TRUE(same_data(before, dta_snapshot::take()));
    std::remove(path.c_str());
}

}  // namespace
