// The `use` and `save` commands: file order of a varlist load and the file
// name taken from S_FN.
#include <cstdlib>
#include <string>

#include "dta_fixture.h"
#include "zanto/lang/macros.h"
#include "zanto/data/command_record.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"
int cmd_use(int);
int cmd_save(int);

namespace {

using dtafix::run;
using dtafix::scratch;

TEST_F(DtaTest, UseVarlistLoadsInFileOrder)
{
    const struct {
        const char* name;
        int type;
    } vars[] = {{"a", DS_DOUBLE}, {"b", DS_INT}, {"c", 5}};
    for (const auto& v : vars)
        ASSERT_EQ(var_add(v.name, v.type), 0);
    set_obs(2);
    ds_putnum(1, 1, 1.5);
    ds_putnum(2, 2, 7);
    ds_putstrz(3, 1, "hello");
    const std::string path = scratch("order.dta");
    std::remove(path.c_str());
    ASSERT_EQ(run(cmd_save, path), 0);
    EXPECT_STREQ(mac_find("S_FN"), path.c_str());
    const struct {
        const char* args;
        int rc;
        int nvar;
        const char* first;
        const char* second;
    } cases[] = {
        {"c a using ORDER, clear", 0, 2, "a", "c"},
        {"b a using ORDER, clear", 0, 2, "a", "b"},
        {"c using ORDER, clear", 0, 1, "c", nullptr},
        {"ORDER, clear", 0, 3, "a", "b"},
        {"using ORDER, clear", 0, 3, "a", "b"},
        // A varlist that names no variable of the file: refused before the
        // file is loaded, the data in memory (from the line before) kept.
        {"zz using ORDER, clear", 111, 3, "a", "b"},
    };
    for (const auto& c : cases) {
        std::string args = c.args;
        args.replace(args.find("ORDER"), 5, path);
        EXPECT_EQ(run(cmd_use, args), c.rc) << c.args;
        EXPECT_EQ(ds_nvar(), c.nvar) << c.args;
        if (c.first) {
            EXPECT_STREQ(var_name(1), c.first) << c.args;
        }
        if (c.second) {
            EXPECT_STREQ(var_name(2), c.second) << c.args;
        }
    }
    // `save, replace` takes the name from S_FN.
    ASSERT_EQ(run(cmd_use, path + ", clear"), 0);
    EXPECT_EQ(run(cmd_save, ", replace"), 0);
    EXPECT_NE(run(cmd_save, ""), 0);  // no file name
}

}  // namespace
