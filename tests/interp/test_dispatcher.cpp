// The dispatcher enforces what the command table says: commands not allowed
// under `by` are refused there, only the flow commands run while a false
// block is skipped, and a command whose allocation fails ends with the
// insufficient-memory message and code with the dataset as it was.
#include <cstring>
#include <new>
#include <string>

#include "lang/parse_fixture.h"
#include "zanto/interp/interp.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/rc.h"

namespace {

int calls = 0;

int plain(int) { return ++calls, 0; }

// Adds a variable and an observation, then runs out of memory before it is
// done.
int greedy(int)
{
    ++calls;
    if (var_add("added", DS_DOUBLE) != 0)
        return 900;
    ds_obsarea.nobs += 1;
    throw std::bad_alloc();
}

const cmd_def test_table[] = {
    {"byok", 4, 0, 0, plain, 0, CMD_BYABLE},
    {"flowy", 5, 0, 0, plain, 0, CMD_FLOW},
    {"greedy", 6, 0, 0, greedy, 0, 0},
    {"plain", 5, 0, 0, plain, 0, 0},
};

class Dispatcher : public ParseTest {
protected:
    void SetUp() override
    {
        ParseTest::SetUp();
        prog_setcommands(test_table);
        calls = 0;
        interp_state.flow_skipping = false;
        prs_cmd.by_state = 0;
    }
    void TearDown() override
    {
        interp_state.flow_skipping = false;
        prs_cmd.by_state = 0;
        prog_setcommands({});
    }

    // Dispatches the command word; the rest of the line is empty.
    int run(const char* word)
    {
        std::snprintf(interp_state.cmdword, sizeof interp_state.cmdword, "%s", word);
        line_.clear();
        tok_begin(line_.c_str());
        return prog_dispatch();
    }
};

TEST_F(Dispatcher, OnlyCommandsAllowedUnderByRunThere)
{
    struct Case {
        const char* word;
        int by_state;
        int rc;
        int calls;
    };
    const Case cases[] = {
        {"plain", 0, 0, 1}, {"plain", 1, RC_NOTBYABLE, 0}, {"plain", 2, RC_NOTBYABLE, 0}, {"byok", 0, 0, 1},
        {"byok", 1, 0, 1},
    };
    for (const Case& c : cases) {
        calls = 0;
        out_capture cap;
        prs_cmd.by_state = c.by_state;
        EXPECT_EQ(run(c.word), c.rc) << c.word << " " << c.by_state;
        EXPECT_EQ(calls, c.calls) << c.word << " " << c.by_state;
        if (c.rc == RC_NOTBYABLE) {
            EXPECT_NE(cap.text().find("may not be combined with by"), std::string::npos) << cap.text();
        }
    }
}

TEST_F(Dispatcher, OnlyFlowCommandsRunWhileSkipping)
{
    interp_state.flow_skipping = true;
    EXPECT_EQ(run("plain"), 0);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(run("flowy"), 0);
    EXPECT_EQ(calls, 1);
}

TEST_F(Dispatcher, RefusedAllocationLeavesTheDatasetAsItWas)
{
    make_data({{"x", DS_DOUBLE}, {"s", 5}}, 3);
    for (int i = 1; i <= 3; ++i)
        ds_putnum(1, i, 10.0 * i);
    out_capture cap;
    EXPECT_EQ(run("greedy"), RC_NOMEM);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(cap.text(), "insufficient memory\n");
    EXPECT_EQ(ds_nvar(), 2);
    EXPECT_EQ(ds_obsarea.nvar_committed, 2);
    EXPECT_EQ(ds_nobs(), 3);
    EXPECT_EQ(var_find("added"), 0);
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(ds_getnum(1, i), 10.0 * i);
    // The next command sees the dataset as it was.
    EXPECT_EQ(run("plain"), 0);
    EXPECT_EQ(ds_nvar(), 2);
}

}  // namespace
