// Allocator: origin tags at the large-block threshold, zero-byte requests,
// the tracking table and its listing, and overlapping moves.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "zanto/core/mem.h"
#include "mem_private.h"

namespace {

struct TagCase {
    std::size_t size;
    int origin;  // 1 heap, 0 operating system
};

TEST(Memory, OriginTagFollowsThreshold)
{
    const TagCase cases[] = {
        {0, 1},
        {1, 1},
        {4096, 1},
        {4194295, 1},  // 4,194,295 + 8 is below 4 MB: heap
        {4194296, 0},  // 4,194,296 + 8 reaches 4 MB: operating system
        {10u * 1024 * 1024, 0},
    };
    for (const TagCase& c : cases) {
        SCOPED_TRACE(c.size);
        unsigned char* p = static_cast<unsigned char*>(mem_alloc(c.size));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 8, 0u);
        EXPECT_EQ(mem_origin(p), c.origin);
        if (c.size) {
            p[c.size - 1] = 0xa5;  // the whole payload is writable
            p[0] = 0x5a;
            EXPECT_EQ(p[0], 0x5a);
            if (c.size > 1) {
                EXPECT_EQ(p[c.size - 1], 0xa5);
            }
        }
        mem_free(p);
    }
}

TEST(Memory, ZeroByteRequests)
{
    // mem_xalloc of 0 gives a usable 1-byte block; mem_alloc of 0 still
    // takes a heap block.
    unsigned char* x = static_cast<unsigned char*>(mem_xalloc(0));
    ASSERT_NE(x, nullptr);
    x[0] = 7;
    EXPECT_EQ(mem_origin(x), 1);
    mem_free(x);
    void* a = mem_alloc(0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(mem_origin(a), 1);
    mem_free(a);
}

TEST(Memory, RefusesWhatCannotBeHad)
{
    // A request whose size with the header cannot even be represented is
    // refused, not wrapped into a small block.
    EXPECT_EQ(mem_alloc(SIZE_MAX), nullptr);
    EXPECT_EQ(mem_alloc(SIZE_MAX - 7), nullptr);
}

class MemoryTrack : public ::testing::Test {
protected:
    void SetUp() override { mem_state = mem_state_t{}; }
    void TearDown() override
    {
        for (void* p : blocks_)
            mem_free(p);
        mem_state = mem_state_t{};
    }
    void* track(std::size_t size, const char* tag)
    {
        void* p = mem_alloctrack(size, tag);
        if (p)
            blocks_.push_back(p);
        return p;
    }
    std::vector<void*> blocks_;
};

TEST_F(MemoryTrack, EmptyTableListsCountOnly) { EXPECT_EQ(mem_tracktext(nullptr), "mtr.n = 0\n"); }

TEST_F(MemoryTrack, RecordsSizeAndCutTag)
{
    track(1000, "vl_vr");
    track(0, "averylongtag");
    ASSERT_EQ(mem_state.n, 2);
    EXPECT_EQ(mem_state.e[0].size, 1000u);
    EXPECT_STREQ(mem_state.e[0].tag, "vl_vr");
    EXPECT_EQ(mem_state.e[1].size, 0u);           // the size requested, 0
    EXPECT_STREQ(mem_state.e[1].tag, "averylo");  // cut to 7 characters
    const std::string text = mem_tracktext(nullptr);
    EXPECT_EQ(text.rfind("mtr.n = 2\n", 0), 0u);
    EXPECT_NE(text.find(" 0.            "), std::string::npos);
    EXPECT_NE(text.find(" +      3e8 = "), std::string::npos);  // 1000 in %8x
    EXPECT_NE(text.find("  (vl_vr)\n"), std::string::npos);
    EXPECT_NE(text.find("  (averylo)\n"), std::string::npos);
    EXPECT_EQ(text.find("NTRACKS"), std::string::npos);
    EXPECT_NE(text.find("total fixed = 3e8 (1000)\n"), std::string::npos);
}

TEST_F(MemoryTrack, TwentyFirstAllocationIsNotListed)
{
    for (int i = 0; i < 21; ++i)
        ASSERT_NE(track(16 + i, "t"), nullptr);
    EXPECT_EQ(mem_state.n, 20);
    const std::string text = mem_tracktext(nullptr);
    EXPECT_EQ(text.rfind("mtr.n = 20\n", 0), 0u);
    EXPECT_NE(text.find("\n19. "), std::string::npos);
    EXPECT_EQ(text.find("\n20. "), std::string::npos);
    // Sizes 16..35 sum to 510 (0x1fe).
    const std::string tail = "NTRACKS too small\ntotal fixed = 1fe (510)\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

struct MoveCase {
    std::size_t src, dst, n;
};

TEST(Memory, MoveKeepsSourceBytesWhenOverlapping)
{
    const MoveCase cases[] = {
        {0, 10, 50},  // destination higher, overlapping (the callers' case)
        {0, 1, 99},   // distance 1
        {10, 0, 50},  // destination lower
        {5, 5, 20},   // same place
        {0, 60, 30},  // no overlap
        {3, 40, 0},   // nothing to move
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.src << "->" << c.dst << " n=" << c.n);
        std::vector<unsigned char> buf(100);
        std::iota(buf.begin(), buf.end(), 0);
        const std::vector<unsigned char> before = buf;
        mem_move(buf.data() + c.src, buf.data() + c.dst, c.n);
        for (std::size_t i = 0; i < c.n; ++i)
            ASSERT_EQ(buf[c.dst + i], before[c.src + i]) << i;
    }
}

TEST(Memory, CopyBetweenSeparateAreas)
{
    const char src[] = "named objects";
    char dst[sizeof src] = {};
    mem_copy(dst, src, sizeof src);
    EXPECT_STREQ(dst, src);
}

}  // namespace

#include "zanto/output/print.h"

namespace {

TEST_F(MemoryTrack, ListingIsPrintedAsBuilt)
{
    track(64, "keyio");
    out_capture cap;
    out_class = OUT_TEXT;
    out_quiet = 0;
    int marker = 0;
    EXPECT_EQ(mem_tracklist(&marker), 0);
    EXPECT_EQ(cap.text(), mem_tracktext(&marker));
}

}  // namespace
