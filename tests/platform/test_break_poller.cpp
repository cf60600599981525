// The poller of long loops: every step counts on the one shared counter, the
// periodic pump runs when the count reaches the loop's limit (`pollrate`, or
// ten times it for inner loops), and a pending Break is returned at the next
// poll point.
#include <gtest/gtest.h>

#include <vector>

#include "zanto/platform/break.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/platform/settings.h"

namespace {

// A stand-in periodic pump: records the step at which it ran and resets the
// counter as the real one does; from the step given in break_at on, the
// pump delivers a Break (as a window message handled there would).
struct pump_log {
    std::vector<int> at;  // the loop steps at which the pump ran
    int step = 0;         // the loop's current step, set by the loop
    int break_at = -1;
};
pump_log* current = nullptr;

void fake_pump()
{
    current->at.push_back(current->step);
    brk_pollcount = 0;
    if (current->break_at >= 0 && current->step >= current->break_at)
        break_rc = 1;
}

class BreakPoller : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_rate_ = settings.pollrate;
        saved_hooks_ = frontend_hooks;
        frontend_hooks.pollmessages = fake_pump;
        current = &log_;
        brk_pollcount = 0;
        break_rc = 0;
    }
    void TearDown() override
    {
        settings.pollrate = saved_rate_;
        frontend_hooks = saved_hooks_;
        current = nullptr;
        brk_pollcount = 0;
        break_rc = 0;
    }
    pump_log log_;

private:
    int saved_rate_ = 100;
    frontend_hooks_t saved_hooks_;
};

TEST_F(BreakPoller, PumpsEveryPollrateSteps)
{
    struct row {
        int pollrate;
        bool inner;  // an inner loop: the pump at ten times pollrate
        int steps;
        std::vector<int> pumped_at;
    };
    const row rows[] = {
        {1, false, 3, {1, 2, 3}}, {7, false, 20, {7, 14}}, {100, false, 250, {100, 200}},
        {3, true, 65, {30, 60}},  {1, true, 25, {10, 20}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "pollrate " << r.pollrate << (r.inner ? " inner" : ""));
        settings.pollrate = r.pollrate;
        brk_pollcount = 0;
        log_ = {};
        for (int i = 1; i <= r.steps; ++i) {
            log_.step = i;
            EXPECT_EQ(r.inner ? brk_poll10() : brk_poll(), 0);
        }
        EXPECT_EQ(log_.at, r.pumped_at);
    }
}

TEST_F(BreakPoller, TheCounterIsSharedAcrossLoops)
{
    // A loop that ends part way through the rate leaves its count to the
    // next one: the pump runs after pollrate steps in all.
    settings.pollrate = 10;
    for (int i = 1; i <= 6; ++i)
        (void)brk_poll();
    EXPECT_TRUE(log_.at.empty());
    for (int i = 1; i <= 4; ++i) {
        log_.step = i;
        (void)brk_poll();
    }
    EXPECT_EQ(log_.at, std::vector<int>{4});
    // Steps counted in a block, and bytes read (one step per kilobyte).
    log_ = {};
    (void)brk_poll(9);
    EXPECT_TRUE(log_.at.empty());
    (void)brk_pollread(1024);
    EXPECT_EQ(log_.at.size(), 1u);
    (void)brk_pollread(10 * 1024 + 5);
    EXPECT_EQ(log_.at.size(), 2u);
}

TEST_F(BreakPoller, PendingBreakIsSeenAtTheNextPollPoint)
{
    // A Break delivered by the pump at step 20 stops the loop there with 1.
    settings.pollrate = 5;
    log_.break_at = 18;
    int stopped = 0, rc = 0;
    for (int i = 1; i <= 100; ++i) {
        log_.step = i;
        if ((rc = brk_poll())) {
            stopped = i;
            break;
        }
    }
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(stopped, 20);

    // A Break already pending (the interrupt's handler sets it between
    // polls) is returned by the very next step, before the pump is due.
    break_rc = 0;
    log_ = {};
    brk_pollcount = 0;
    (void)brk_poll();
    break_rc = 1;
    EXPECT_EQ(brk_poll(), 1);
    EXPECT_EQ(brk_poll10(), 1);
    EXPECT_TRUE(log_.at.empty());

    // The point that pumps at once, whatever the count.
    break_rc = 0;
    log_.break_at = 0;
    EXPECT_EQ(brk_pollnow(), 1);
    EXPECT_EQ(log_.at.size(), 1u);
}

TEST_F(BreakPoller, BlocksPumpWhereTheStepsWould)
{
    // brk_blocks runs every index once and pumps at the same steps as a
    // brk_poll() before each index; a Break stops it at the end of a block.
    settings.pollrate = 8;
    brk_pollcount = 3;  // left by an earlier loop
    std::vector<int> seen;
    EXPECT_EQ(brk_blocks(1, 30,
                         [&](int i) {
                             seen.push_back(i);
                             log_.step = i;
                         }),
              0);
    ASSERT_EQ(seen.size(), 30u);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(seen[static_cast<std::size_t>(i)], i + 1);
    EXPECT_EQ(log_.at, (std::vector<int>{5, 13, 21, 29}));

    log_ = {};
    brk_pollcount = 0;
    log_.break_at = 1;
    seen.clear();
    EXPECT_EQ(brk_blocks(1, 30,
                         [&](int i) {
                             seen.push_back(i);
                             log_.step = i;
                         }),
              1);
    EXPECT_EQ(seen.size(), 8u);
}

}  // namespace
