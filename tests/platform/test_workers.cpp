// Worker threads for pure kernels: every item is worked once, pieces keep
// their bounds, a Break stops the handing out, and a failure comes back.
#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <vector>

#include "zanto/platform/workers.h"

namespace {

struct WorkersGuard {
    explicit WorkersGuard(unsigned n) { plat_setworkers(n); }
    ~WorkersGuard() { plat_setworkers(0); }
};

TEST(Workers, EveryItemOnceForAnyCountAndGrain)
{
    struct Case {
        unsigned workers;
        std::size_t n, grain;
    };
    for (Case c : {Case{1, 1000, 64}, Case{4, 1000, 64}, Case{8, 7, 3}, Case{3, 1, 100}, Case{4, 100000, 1},
                   Case{2, 0, 10}, Case{5, 64, 0}}) {
        WorkersGuard g(c.workers);
        std::vector<std::atomic<int>> hits(c.n);
        bool done = plat_parallel(c.n, c.grain, [&](std::size_t b, std::size_t e) {
            ASSERT_LT(b, e);
            ASSERT_LE(e, c.n);
            for (std::size_t i = b; i < e; ++i)
                hits[i].fetch_add(1);
        });
        EXPECT_TRUE(done);
        for (std::size_t i = 0; i < c.n; ++i)
            ASSERT_EQ(hits[i].load(), 1) << i;
    }
}

TEST(Workers, PollStopsFurtherPieces)
{
    // The other threads hold their first piece until the caller's poll has
    // asked to stop, so they cannot run through the work before it polls.
    for (unsigned w : {1u, 4u}) {
        WorkersGuard g(w);
        const auto caller = std::this_thread::get_id();
        std::atomic<bool> stopped{false};
        std::atomic<std::size_t> worked{0};
        int polls = 0;
        bool done = plat_parallel(
            1000, 1,
            [&](std::size_t b, std::size_t e) {
                while (std::this_thread::get_id() != caller && !stopped.load())
                    std::this_thread::yield();
                worked += e - b;
            },
            [&] {
                if (++polls <= 3)
                    return false;
                stopped = true;
                return true;
            });
        EXPECT_FALSE(done);
        // The caller's three pieces, and at most one piece of each other
        // thread (one that starts late sees the stop and takes none).
        EXPECT_GE(worked.load(), 3u) << w;
        EXPECT_LE(worked.load(), 3u + (w - 1)) << w;
    }
}

TEST(Workers, FailureIsThrownOnTheCaller)
{
    for (unsigned w : {1u, 4u}) {
        WorkersGuard g(w);
        EXPECT_THROW(plat_parallel(100, 10,
                                   [](std::size_t b, std::size_t) {
                                       if (b == 50)
                                           throw std::runtime_error("piece");
                                   }),
                     std::runtime_error);
    }
}

TEST(Workers, CountFollowsTheSetting)
{
    plat_setworkers(3);
    EXPECT_EQ(plat_workers(), 3u);
    plat_setworkers(100);
    EXPECT_EQ(plat_workers(), 8u);
    plat_setworkers(0);
    EXPECT_GE(plat_workers(), 1u);
    EXPECT_LE(plat_workers(), 8u);
}

}  // namespace

namespace {

TEST(Workers, TaskRunsBesideTheCallerAndHandsBackItsFailure)
{
    // The task fills one array while the caller fills another with
    // plat_parallel; both are whole after wait().
    std::vector<int> mine(5000), theirs(5000);
    {
        plat_task task([&] { std::iota(theirs.begin(), theirs.end(), 1); });
        plat_parallel(mine.size(), 100, [&](std::size_t b, std::size_t e) {
            for (std::size_t i = b; i < e; ++i)
                mine[i] = int(i) + 1;
        });
        task.wait();
        EXPECT_EQ(theirs, mine);
    }
    plat_task failing([] { throw std::runtime_error("task"); });
    EXPECT_THROW(failing.wait(), std::runtime_error);
    failing.wait();  // thrown once
    int ran = 0;
    {
        plat_task joined_on_destruction([&] { ran = 1; });
    }
    EXPECT_EQ(ran, 1);
}

}  // namespace
