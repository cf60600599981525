// Damaged dataset files through the commands that read them: `use`,
// `describe using`, `append` and `_merge` (by key, with update and replace).
// Whatever a command refuses, the dataset in memory must be what it was
// before: variables, cells, labels, characteristics, sort order, flags.
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "dta_fixture.h"
#include "dta_snapshot.h"
#include "zanto/data/datamgmt.h"
#include "zanto/lang/argparse.h"
#include "zanto/core/fileio.h"
#include "zanto/data/labels.h"
#include "zanto/data/command_record.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"
#include "zanto/data/varlabels.h"
int cmd_use(int);
int cmd_save(int);
int cmd_append(int);
int cmd__merge(int);

namespace {

using dtafix::run;
using dtafix::scratch;

int run_describe(const std::string& args)
{
    tok_begin(args.c_str());
    return dta_describe();
}

void write_file(const std::string& path, const std::vector<unsigned char>& b)
{
    // A new file each time: truncating one that holds data makes some file
    // systems write it out first, which would make the test slow.
    std::remove(path.c_str());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

std::vector<unsigned char> read_file(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The master: the variables of the test files (so that merges map, promote
// and update), sorted by i, with labels, a characteristic and a data label.
void build_master()
{
    ds_clear(true);
    const struct {
        const char* name;
        int type;
    } vars[] = {{"i", DS_INT}, {"bx", DS_BYTE}, {"f", DS_FLOAT}, {"d", DS_DOUBLE}, {"s", 3}, {"m", DS_LONG}};
    for (const auto& v : vars)
        ASSERT_EQ(var_add(v.name, v.type), 0);
    while (ds_obsarea.mobs <= 4)
        ASSERT_EQ(ds_growobs(5 - ds_obsarea.mobs), 0);
    ds_obsarea.nobs = 4;
    const double vals[4][5] = {
        {-5, 1, DS_MISSING, 2.5, 1}, {3, DS_MISSING, 9, DS_MISSING, 2}, {4, 7, 1, 1, 3}, {8, 2, 2, 2, 4}};
    const char* strs[4] = {"", "qq", "r", "stu"};
    for (int i = 0; i < 4; ++i) {
        ds_putnum(1, i + 1, vals[i][0]);
        ds_putnum(2, i + 1, vals[i][1]);
        ds_putnum(3, i + 1, vals[i][2]);
        ds_putnum(4, i + 1, vals[i][3]);
        ds_putstrz(5, i + 1, strs[i]);
        ds_putnum(6, i + 1, vals[i][4]);
    }
    ds_vartab.srt[0] = 1;
    ds_vartab.srt[1] = 0;
    var_setlabel(3, "master f");
    ASSERT_EQ(ds_charset("_dta", "note1", "master note"), 0);
    ASSERT_EQ(ds_charset("_dta", "note0", "1"), 0);
    std::snprintf(ds_obsarea.datalabel, sizeof ds_obsarea.datalabel, "%s", "master data");
    ds_obsarea.nvar_committed = ds_obsarea.nvar;
    ds_obsarea.changed = true;
}

class FuzzCommands : public DtaTest {};

TEST_F(FuzzCommands, RefusedFilesLeaveTheDataAsItWas)
{
    // Seeds: every old release in both byte orders, and a current file with
    // value labels, characteristics and labels of its own.
    std::vector<std::vector<unsigned char>> seeds;
    for (int r : {102, 104, 105, 106, 108, 110, 111, 112})
        for (int bo : {1, 2})
            seeds.push_back(dtafix::make_old(r, bo));
    const std::string path = scratch("fuzzcmd.dta");
    build_master();
    {
        lbl_table* t = lbl_alloc("yn", 0, 0);
        ASSERT_NE(t, nullptr);
        t = lbl_insert(t, 0, 1, "yes");
        ASSERT_NE(lbl_insert(t, 1, 2, "no"), nullptr);
        std::snprintf(ds_vartab.lbl[1], 33, "%s", "yn");
        ASSERT_EQ(run(cmd_save, path + ", replace"), 0);
        seeds.push_back(read_file(path));
    }

    const std::string commands[] = {
        "use " + path + ", clear",
        "describe using " + path,
        "append using " + path,
        "_merge i using " + path + ", update replace",
        "_merge using " + path + ", update",
    };
    std::mt19937 rng(20261214);
    int refused = 0, accepted = 0;
    build_master();
    dta_snapshot before = dta_snapshot::take(), before_untyped = dta_snapshot::take(false);
    for (int iter = 0; iter < 12000; ++iter) {
        auto b = seeds[rng() % seeds.size()];
        dtafix::mutate(b, rng, true);
        write_file(path, b);
        const std::size_t which = rng() % std::size(commands);
        const std::string& line = commands[which];
        const int rc = which == 1 ? run_describe(line.substr(9))
                                  : run(which == 0   ? cmd_use
                                        : which == 2 ? cmd_append
                                                     : cmd__merge,
                                        line.substr(line.find(' ') + 1));
        if (rc == 0) {
            ++accepted;
            if (which != 1) {
                build_master();
                before = dta_snapshot::take();
                before_untyped = dta_snapshot::take(false);
            }
            continue;
        }
        ++refused;
        // append and _merge may leave a master variable promoted.
        const bool types = which < 2;
        ASSERT_TRUE(same_data(types ? before : before_untyped, dta_snapshot::take(types)))
            << "iteration " << iter << ": " << line << " gave " << rc;
        if (!types)
            before = dta_snapshot::take();  // with the promotions
    }
    EXPECT_GT(refused, 100);
    EXPECT_GT(accepted, 10);
    std::remove(path.c_str());
}

}  // namespace
