// The writers that write their file in place (outfile, outsheet,
// filefilter, checksum's saving(), postfile's header), each walked through failing allocations: whichever
// allocation fails, no descriptor stays open and no half-written file
// stays; the folder holds the old file (the failure came before the open),
// nothing (the open erased the old file and the failure erased the new one,
// as a failed write does) or the whole new file (only what came after it
// failed).
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dta_fixture.h"
#include "support/failing_alloc.h"
#include "zanto/core/fileio.h"
#include "zanto/platform/platform.h"

int cmd_outfile(int);
int cmd_outsheet(int);
int cmd_filefilter(int);
int cmd_checksum(int);
int cmd_postfile(int);
int cmd_postclose(int);

namespace {

class InPlaceFailures : public DtaTest, public testing::WithParamInterface<int> {};

// The writers of the table below, in its order.
const char* const WRITERS[] = {"Outfile",    "OutfileDictionary", "Outsheet",
                               "Filefilter", "ChecksumSaving",    "PostfileHeader"};

TEST_P(InPlaceFailures, WriterThatFailsHalfWayLeavesNoFileAndNoDescriptor)
{
    ASSERT_EQ(var_add("n", DS_DOUBLE), 0);
    ASSERT_EQ(var_add("s", 12), 0);
    constexpr int nobs = 200;
    while (ds_obsarea.mobs <= nobs)
        ASSERT_EQ(ds_growobs(nobs + 1 - ds_obsarea.mobs), 0);
    ds_obsarea.nobs = nobs;
    for (int i = 1; i <= nobs; ++i) {
        ds_putnum(1, i, i / 7.0);
        ds_putstrz(2, i, ("text " + std::to_string(i)).c_str());
    }
    const std::string dir = dtafix::scratch("inplace_writers" + std::to_string(GetParam()));
    std::filesystem::create_directories(dir);
    ASSERT_EQ(ztest::folder_entries(dir), std::vector<std::string>{});
    const std::string source = dtafix::scratch("inplace_source.txt");
    {
        std::ofstream f(source, std::ios::binary);
        for (int i = 0; i < 2000; ++i)
            f << "line " << i << " with XYZ in it\n";
    }
    const struct {
        const char* name;
        const char* file;
        int (*cmd)(int);
        std::string args;  // the target's name follows
    } writers[] = {
        {"outfile", "o.raw", cmd_outfile, "n s using "},
        {"outfile, dictionary", "d.raw", cmd_outfile, "n s using "},
        {"outsheet", "o.out", cmd_outsheet, "n s using "},
        {"filefilter", "f.txt", cmd_filefilter, "\"" + source + "\" "},
        {"checksum, saving()", "c.sum", cmd_checksum, "using \"" + source + "\", saving("},
        {"postfile", "p.dta", cmd_postfile, "ph double a str12 s b using "},
    };
    {
        const auto& w = writers[GetParam()];
        SCOPED_TRACE(w.name);
        const std::string path = dir + "/" + w.file;
        std::string args = w.args + "\"" + path + "\", replace";
        if (w.cmd == cmd_checksum)
            args += ")";
        if (std::string(w.name) == "outfile, dictionary")
            args += " dictionary";
        if (w.cmd == cmd_filefilter)
            args += " from(XYZ) to(abc)";
        ztest::walk_inplace_writer(dir, w.file, [&] {
            const int rc = dtafix::run(w.cmd, args);
            fio_clearerr();
            // A postfile that was made is closed again (its handle holds the
            // file, which the next attempt replaces).
            if (rc == 0 && w.cmd == cmd_postfile) {
                const ztest::alloc_pause pause;
                EXPECT_EQ(dtafix::run(cmd_postclose, "ph"), 0);
            }
            return rc;
        });
    }
}

INSTANTIATE_TEST_SUITE_P(Each, InPlaceFailures, testing::Range(0, int(std::size(WRITERS))),
                         [](const testing::TestParamInfo<int>& info) { return std::string(WRITERS[info.param]); });

}  // namespace
