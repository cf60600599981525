// A save that fails half way leaves nothing behind: whichever allocation
// fails (the allocator of this test process fails the one chosen, on any
// thread), the temporary file beside the target is erased and its
// descriptor closed, and the target is either the file that was there or
// the whole new one.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dta_fixture.h"
#include "zanto/platform/plat_raw.h"
#include "zanto/core/fileio.h"
#include "zanto/core/paths.h"
#include "zanto/data/chars.h"
#include "zanto/data/labels.h"
#include "zanto/data/varlabels.h"
#include "zanto/platform/platform.h"
#include "support/failing_alloc.h"

namespace {

std::vector<unsigned char> slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

using dtafix::unstamped;

class SaveFailures : public DtaTest {};

// Every allocation of a save in turn fails: each attempt ends in
// std::bad_alloc (which the dispatcher turns into r(950)) with the folder
// holding only the target, no descriptor left open, and the target whole.
TEST_F(SaveFailures, AnAllocationThatFailsLeavesNoTemporaryAndNoDescriptor)
{
    // Every part of the file: variables of each kind, a label, notes, a
    // variable label and enough observations for several pieces of records.
    const struct {
        const char* name;
        int type;
    } vars[] = {{"b", DS_BYTE}, {"l", DS_LONG}, {"d", DS_DOUBLE}, {"s", 5}};
    for (const auto& v : vars)
        ASSERT_EQ(var_add(v.name, v.type), 0);
    constexpr int nobs = 3000;
    while (ds_obsarea.mobs <= nobs)
        ASSERT_EQ(ds_growobs(nobs + 1 - ds_obsarea.mobs), 0);
    ds_obsarea.nobs = nobs;
    for (int i = 1; i <= nobs; ++i) {
        ds_putnum(1, i, i % 100);
        ds_putnum(2, i, i);
        ds_putnum(3, i, i / 7.0);
        ds_putstrz(4, i, std::to_string(i % 997).c_str());
    }
    const std::int16_t values[2] = {1, 2};
    const char texts[2][8] = {"one", "two"};
    ASSERT_FALSE(lbl_fromold("yn", 2, values, texts));
    std::snprintf(ds_vartab.lbl[0], 33, "yn");
    var_setlabel(3, "a ratio");
    ASSERT_EQ(ds_charset("_dta", "note0", "1"), 0);
    ASSERT_EQ(ds_charset("_dta", "note1", "a note"), 0);

    const std::string dir = dtafix::scratch("failing_saves");
    ASSERT_EQ(plat_mkdir(dir.c_str()), 0);
    const std::string target = dir + "/keep.dta";
    std::snprintf(fname_buf, sizeof fname_buf, "%s", target.c_str());
    ASSERT_EQ(dta_save(false, true, false, false, true), 0);
    const std::vector<unsigned char> whole = unstamped(slurp(target));
    ASSERT_GT(whole.size(), std::size_t(nobs) * 18);
    const int descriptors = ztest::open_descriptors();

    const long failed = ztest::walk_failing_allocations(
        [&] {
            std::snprintf(fname_buf, sizeof fname_buf, "%s", target.c_str());
            const int rc = dta_save(true, true, false, false, true);
            fio_clearerr();
            return rc;
        },
        [&](long k) {
            fio_clearerr();
            EXPECT_EQ(ztest::folder_entries(dir), std::vector<std::string>{"keep.dta"}) << "allocation " << k;
            EXPECT_EQ(ztest::open_descriptors(), descriptors) << "allocation " << k;
            EXPECT_EQ(unstamped(slurp(target)), whole) << "allocation " << k;
        });
    EXPECT_GT(failed, 5);  // the save allocates along its way
}

}  // namespace
