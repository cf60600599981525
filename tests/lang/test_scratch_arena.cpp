// The scratch string arena: taken in order, given back in reverse order.
#include <string>

#include <gtest/gtest.h>

#include "zanto/data/dataset.h"
#include "zanto/data/scratch_arena.h"
#include "zanto/output/print.h"
#include "zanto/platform/settings.h"

namespace {

// Checks the size, order and release of the scratch arena, whose size comes from the global table
// lengths in ds_vartab. An ArenaSizes object sets those lengths for one scope and must exist
// before mac_scratch_init is called. On the way out it frees the arena first and then puts the old
// lengths back.
struct ArenaSizes {
    int macrolen, conslen;
    // The initializers save the old lengths before the body overwrites them. For maxvar 2048,
    // macrolen becomes 33 x 2048 + 200 = 67,784.
    ArenaSizes(int maxvar) : macrolen(ds_vartab.macrolen), conslen(ds_vartab.conslen)
    {
        ds_vartab.macrolen = 33 * maxvar + 200;
        ds_vartab.conslen = 33 * maxvar + 216;
    }
    ~ArenaSizes()
    {
        mac_scratch_free();
        ds_vartab.macrolen = macrolen;
        ds_vartab.conslen = conslen;
    }
};

TEST(ScratchArena, SizeFollowsTheTables)
{
    struct Case {
        int maxvar;
        std::size_t size;
    };
    const Case cases[] = {
        {2048, 271136},  // 4 x 67,784
        {100, 135600},   // 4 x 3,500 = 14,000: the floor
        {5000, 4 * (33 * 5000 + 200)},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so the arena of one case is freed before the next one is
        // sized.
        ArenaSizes sizes(c.maxvar);
        std::size_t size = 0;
        ASSERT_EQ(mac_scratch_init(&size), 0);
        EXPECT_EQ(size, c.size) << "maxvar " << c.maxvar;
        EXPECT_EQ(mac_scratch_avail(), c.size);
    }
}

TEST(ScratchArena, FourLinesFitAndTheFifthFails)
{
    ArenaSizes sizes(2048);
    ASSERT_EQ(mac_scratch_init(), 0);
    char* first = mac_scratch_line();
    ASSERT_NE(first, nullptr);
    char* prev = first;
    for (int i = 1; i < 4; ++i) {
        char* p = mac_scratch_line();
        ASSERT_NE(p, nullptr);
        // A line takes exactly macrolen bytes, so neighbours lie 67,784 apart.
        EXPECT_EQ(p, prev + 67784);  // taken in order
        prev = p;
    }
    const unsigned char cls = out_class;
    {
        out_capture cap;
        EXPECT_EQ(mac_scratch_line(), nullptr);
        EXPECT_EQ(cap.text(), "unexpectedly out of memory\n");
    }
    EXPECT_EQ(out_class, cls);     // the class is given back
    mac_scratch_release(nullptr);  // changes nothing
    // Four lines use 4 x 67,784 = 271,136 bytes, the whole arena, and neither the failed fifth nor
    // the null release changed that.
    EXPECT_EQ(mac_scratch_avail(), 0u);
    mac_scratch_release(first);  // gives back all four
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(mac_scratch_line(), nullptr);
    // The refill started at the same address, so first still marks the start and frees everything.
    mac_scratch_release(first);
    EXPECT_EQ(mac_scratch_avail(), 271136u);
}

TEST(ScratchArena, MarkGivesBackOnEveryPath)
{
    ArenaSizes sizes(2048);
    ASSERT_EQ(mac_scratch_init(), 0);
    const std::size_t before = mac_scratch_avail();
    {
        mac_scratch_mark mark;
        ASSERT_NE(mac_scratch_alloc(100), nullptr);
        ASSERT_NE(mac_scratch_alloc(1000), nullptr);
        // Requests are not rounded up: 100 + 1000 takes exactly 1100 bytes. The mark gives them
        // back when its block ends.
        EXPECT_EQ(mac_scratch_avail(), before - 1100);
    }
    EXPECT_EQ(mac_scratch_avail(), before);
}

}  // namespace
