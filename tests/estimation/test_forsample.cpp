// The loop over the estimation sample: the observations it visits (those
// whose sample code is not 0, in order), where it polls Break under each
// poll policy, the pending Break that ends it, and a body that stops it.
#include <vector>

#include "est_fixture.h"
#include "zanto/platform/break.h"
#include "zanto/platform/frontend_services.h"

namespace {

int pumps = 0;
void counting_pump()
{
    ++pumps;
    brk_pollcount = 0;
}

class ForSampleTest : public EstTest {
protected:
    void SetUp() override
    {
        EstTest::SetUp();
        saved_hooks_ = frontend_hooks;
        saved_rate_ = settings.pollrate;
        frontend_hooks.pollmessages = counting_pump;
        settings.pollrate = 1;  // every poll step pumps
        make_data({"x"}, {{0, 0, 0, 0, 0, 0}});
        ASSERT_EQ(var_add("code", DS_LONG), 0);
        code_ = ds_nvar();
        const int codes[6] = {1, 0, 2, 0, 3, 0};
        for (int i = 1; i <= 6; ++i)
            ds_putlong(code_, i, codes[i - 1]);
        pumps = 0;
        brk_pollcount = 0;
        break_rc = 0;
    }
    void TearDown() override
    {
        frontend_hooks = saved_hooks_;
        settings.pollrate = saved_rate_;
        break_rc = 0;
        EstTest::TearDown();
    }
    int code_ = 0;

private:
    frontend_hooks_t saved_hooks_;
    int saved_rate_ = 1;
};

template <est_poll Poll>
int visit(int code, std::vector<int>& seen, int stop_at = 0)
{
    return est_forsample<Poll>(1, 6, code, [&](int i) {
        seen.push_back(i);
        return i == stop_at ? 459 : 0;
    });
}

TEST_F(ForSampleTest, VisitsTheSampleAndPollsWhereAsked)
{
    struct Case {
        const char* what;
        int (*run)(int, std::vector<int>&, int);
        int pumps;  // with pollrate 1: one per poll step, inner steps one per ten
    } cases[] = {
        {"every observation of the range", visit<est_poll::range>, 6},
        {"every observation of the sample", visit<est_poll::sample>, 3},
        {"an inner loop's steps", visit<est_poll::sample_inner>, 0},
        {"no poll", visit<est_poll::none>, 0},
    };
    for (const Case& c : cases) {
        pumps = 0;
        brk_pollcount = 0;
        std::vector<int> seen;
        EXPECT_EQ(c.run(code_, seen, 0), 0) << c.what;
        EXPECT_EQ(seen, (std::vector<int>{1, 3, 5})) << c.what;
        EXPECT_EQ(pumps, c.pumps) << c.what;
        // A body's code ends the loop at once.
        seen.clear();
        EXPECT_EQ(c.run(code_, seen, 3), 459) << c.what;
        EXPECT_EQ(seen, (std::vector<int>{1, 3})) << c.what;
    }
    // The default polls every observation of the range.
    pumps = 0;
    EXPECT_EQ(est_forsample(1, 6, code_, [](int) {}), 0);
    EXPECT_EQ(pumps, 6);
}

TEST_F(ForSampleTest, APendingBreakEndsAPollingLoop)
{
    struct Case {
        const char* what;
        int (*run)(int, std::vector<int>&, int);
        int rc;
        std::vector<int> seen;
    } cases[] = {
        {"range", visit<est_poll::range>, 1, {}},
        {"sample", visit<est_poll::sample>, 1, {}},
        {"inner", visit<est_poll::sample_inner>, 1, {}},
        {"none", visit<est_poll::none>, 0, {1, 3, 5}},
    };
    for (const Case& c : cases) {
        break_rc = 1;
        std::vector<int> seen;
        EXPECT_EQ(c.run(code_, seen, 0), c.rc) << c.what;
        EXPECT_EQ(seen, c.seen) << c.what;
    }
}

}  // namespace
