// The text windows' line stores: the Results ring and the Viewer's spool.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "zanto/core/paths.h"
#include "zanto/textwin/textwin.h"
#include "support/scratch_dir.h"

namespace {

std::string line_of(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

std::string ring_get(resw_ring* r, int n)
{
    int len = -1;
    const unsigned char* p = resw_ringline(r, n, &len);
    if (!p)
        return "<none:" + std::to_string(len) + ">";
    return std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(len));
}

std::string spool_get(view_spool* s, int n)
{
    int len = -1;
    const unsigned char* p = view_spoolline(s, n, &len);
    if (!p)
        return "<none:" + std::to_string(len) + ">";
    return std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(len));
}

int append(resw_ring* r, const std::string& s) { return resw_ringappend(r, s.data(), static_cast<int>(s.size())); }
int append(view_spool* s, const std::string& t) { return view_spoolappend(s, t.data(), static_cast<int>(t.size())); }

// ---- The ring ------------------------------------------------------------------------------

TEST(ResultsRing, NewRingHasNoLineAndFirstAppendIsOne)
{
    resw_ring* r = resw_ringinit(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ring_get(r, 1), "<none:0>");
    EXPECT_EQ(ring_get(r, 0), "<none:0>");
    EXPECT_EQ(append(r, "first"), 1);
    EXPECT_EQ(ring_get(r, 1), "first");
    EXPECT_EQ(append(r, ""), 2);  // an empty line is a line
    EXPECT_EQ(ring_get(r, 2), "");
    resw_ringfree(r);
}

TEST(ResultsRing, CallerBlockUnder1000BytesIsRefused)
{
    std::vector<unsigned char> block(2000);
    EXPECT_EQ(resw_ringinit(999, block.data()), nullptr);
    resw_ring* r = resw_ringinit(1000, block.data());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->owned, 0u);
    EXPECT_EQ(r->end - r->base, 960u);
    EXPECT_EQ(append(r, "x"), 1);
    resw_ringfree(r);  // a caller's block is left alone
}

TEST(ResultsRing, FullRingLosesOldestWhileNumbersRise)
{
    resw_ring* r = resw_ringinit(1000);  // 1000 bytes of data
    ASSERT_NE(r, nullptr);
    int n = 0;
    for (int i = 0; i < 40; ++i) {
        n = append(r, line_of(static_cast<char>('a' + i % 26), 100));
        ASSERT_EQ(n, i + 1);
    }
    EXPECT_EQ(ring_get(r, 1), "<none:0>");
    EXPECT_GT(r->oldestnum, 1u);
    EXPECT_EQ(r->nextnum, 41u);
    // Every line still held reads back whole, the newest included.
    for (int k = static_cast<int>(r->oldestnum); k <= 40; ++k)
        EXPECT_EQ(ring_get(r, k), line_of(static_cast<char>('a' + (k - 1) % 26), 100)) << k;
    EXPECT_EQ(ring_get(r, 41), "<none:0>");
    // At 108 bytes a slot, at most 9 lines fit in 1000 bytes.
    EXPECT_LE(40 - static_cast<int>(r->oldestnum) + 1, 9);
    EXPECT_GE(40 - static_cast<int>(r->oldestnum) + 1, 8);
    resw_ringfree(r);
}

TEST(ResultsRing, LineThatCanNeverFitIsRefused)
{
    resw_ring* r = resw_ringinit(1000);
    ASSERT_NE(r, nullptr);
    // L + 16 must stay below the 1000-byte data area.
    EXPECT_EQ(append(r, line_of('x', 984)), 0);
    EXPECT_EQ(r->nextnum, 1u);
    EXPECT_EQ(append(r, line_of('x', 983)), 1);
    EXPECT_EQ(ring_get(r, 1), line_of('x', 983));
    EXPECT_EQ(append(r, "ab"), 2);
    EXPECT_EQ(ring_get(r, 1), "<none:0>");  // the long line made way
    EXPECT_EQ(ring_get(r, 2), "ab");
    resw_ringfree(r);
}

TEST(ResultsRing, WrapDropsTheLinesBetweenTailAndEnd)
{
    resw_ring* r = resw_ringinit(1000);  // data area: offsets 40 to 1040
    ASSERT_NE(r, nullptr);
    // Lines 1-8 of 100 bytes (108-byte slots), then 20, 60 and 20 bytes
    // fill the area to 1028; line 12 wraps to the base and replaces line 1.
    const int sizes[] = {100, 100, 100, 100, 100, 100, 100, 100, 20, 60, 20, 5};
    for (int i = 0; i < 12; ++i)
        ASSERT_EQ(append(r, line_of(static_cast<char>('a' + i), sizes[i])), i + 1);
    EXPECT_EQ(r->oldestnum, 2u);
    // Lines 13-19 of 100 bytes push out lines 2-8; lines 9-11 still lie
    // between the tail and the end.
    for (int i = 13; i <= 19; ++i)
        ASSERT_EQ(append(r, line_of(static_cast<char>('a' + i - 1), 100)), i);
    EXPECT_EQ(r->oldestnum, 9u);
    EXPECT_EQ(ring_get(r, 10), line_of('j', 60));
    // A 215-byte line does not fit behind the tail: lines 9-11 go at the
    // wrap although the line itself lands at the base, then the lines it
    // covers there (12-15).
    ASSERT_EQ(append(r, line_of('T', 215)), 20);
    EXPECT_EQ(r->oldestnum, 16u);
    for (int k = 9; k <= 15; ++k)
        EXPECT_EQ(ring_get(r, k), "<none:0>") << k;
    EXPECT_EQ(ring_get(r, 20), line_of('T', 215));
    for (int k = 19; k >= 16; --k)
        EXPECT_EQ(ring_get(r, k), line_of(static_cast<char>('a' + k - 1), 100)) << k;
    EXPECT_EQ(ring_get(r, 20), line_of('T', 215));
    resw_ringfree(r);
}

TEST(ResultsRing, WrapWithNothingBehindTheTailDropsItAll)
{
    resw_ring* r = resw_ringinit(1000);
    ASSERT_NE(r, nullptr);
    for (int i = 1; i <= 9; ++i)
        ASSERT_EQ(append(r, line_of('a', 100)), i);
    // 9 x 108 = 972: the tail stands at 972, a 20-byte line cannot follow it.
    ASSERT_EQ(append(r, line_of('b', 20)), 10);
    EXPECT_EQ(ring_get(r, 1), "<none:0>");
    EXPECT_EQ(ring_get(r, 2), line_of('a', 100));
    EXPECT_EQ(ring_get(r, 10), line_of('b', 20));
    resw_ringfree(r);
}

TEST(ResultsRing, ReplaceKeepsTheNumber)
{
    resw_ring* r = resw_ringinit(1000);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(append(r, "one"), 1);
    EXPECT_EQ(append(r, "two"), 2);
    EXPECT_EQ(ring_get(r, 2), "two");  // cached
    EXPECT_EQ(resw_ringreplace(r, "TWO!", 4), 2);
    EXPECT_EQ(ring_get(r, 2), "TWO!");
    EXPECT_EQ(ring_get(r, 1), "one");
    EXPECT_EQ(append(r, "three"), 3);
    resw_ringfree(r);

    // Replacing the only line leaves one line under the same number; a
    // replace on an empty ring is an append.
    r = resw_ringinit(1000);
    EXPECT_EQ(resw_ringreplace(r, "a", 1), 1);
    EXPECT_EQ(resw_ringreplace(r, "bb", 2), 1);
    EXPECT_EQ(r->oldestnum, 1u);
    EXPECT_EQ(r->nextnum, 2u);
    EXPECT_EQ(ring_get(r, 1), "bb");
    EXPECT_EQ(append(r, "c"), 2);
    resw_ringfree(r);
}

TEST(ResultsRing, ReplaceAcrossTheWrap)
{
    resw_ring* r = resw_ringinit(1000);
    ASSERT_NE(r, nullptr);
    for (int i = 1; i <= 9; ++i)
        ASSERT_EQ(append(r, line_of('a', 100)), i);
    ASSERT_EQ(append(r, line_of('b', 50)), 10);  // wraps to the base
    EXPECT_EQ(resw_ringreplace(r, "c", 1), 10);
    EXPECT_EQ(ring_get(r, 10), "c");
    EXPECT_EQ(ring_get(r, 9), line_of('a', 100));
    resw_ringfree(r);
}

TEST(ResultsRing, ConsecutiveFindsWalkOneLink)
{
    resw_ring* r = resw_ringinit(100000);
    ASSERT_NE(r, nullptr);
    for (int i = 1; i <= 500; ++i)
        ASSERT_EQ(append(r, "line " + std::to_string(i)), i);
    ring_get(r, 200);
    const auto before = resw_ringsteps;
    for (int k = 201; k <= 230; ++k)
        EXPECT_EQ(ring_get(r, k), "line " + std::to_string(k));
    EXPECT_EQ(resw_ringsteps - before, 30u);
    const auto again = resw_ringsteps;
    ring_get(r, 230);
    EXPECT_EQ(resw_ringsteps, again);  // the same line twice walks nothing
    // The nearest anchor: the newest line costs one step from the tail.
    ring_get(r, 500);
    EXPECT_EQ(resw_ringsteps - again, 1u);
    resw_ringfree(r);
}

// ---- The spool -----------------------------------------------------------------------------

class Spool : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        dir = scratch.path();
        saved = paths_state;
        paths_state.tmpdir = dir + "/";
        paths_state.instance = 0;
        paths_state.init_done = true;
    }
    void TearDown() override { paths_state = saved; }
    ztest::scratch_dir scratch{ztest::temp_root("ZANTOTMP"), "sp"};
    std::string dir;
    paths_state_t saved;
};

TEST_F(Spool, NewSpoolHasNoLineAndFirstAppendIsOne)
{
    view_spool* s = view_spoolnew(VIEW_SPOOLBUF);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(view_spoolname(s).find(dir), 0u);
    EXPECT_EQ(spool_get(s, 1), "<none:0>");
    EXPECT_EQ(append(s, "hello"), 1);
    EXPECT_EQ(append(s, "world"), 2);
    EXPECT_EQ(spool_get(s, 1), "hello");
    EXPECT_EQ(spool_get(s, 2), "world");
    EXPECT_EQ(spool_get(s, 3), "<none:0>");
    const std::string name = view_spoolname(s);
    struct stat st;
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 8 + 8 + 5 + 8 + 5);  // the sentinel and two records
    view_spoolfree(s);
    EXPECT_NE(::stat(name.c_str(), &st), 0);  // erased with the spool
}

TEST_F(Spool, BufferSizeBoundsTheRecord)
{
    view_spool* s = view_spoolnew(10);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(append(s, line_of('x', 11)), 0);
    EXPECT_EQ(s->nextnum, 1);
    EXPECT_EQ(append(s, line_of('x', 10)), 1);
    EXPECT_EQ(spool_get(s, 1), line_of('x', 10));
    view_spoolfree(s);
    view_spool* tiny = view_spoolnew(0);  // raised to 2
    ASSERT_NE(tiny, nullptr);
    EXPECT_EQ(tiny->bufsize, 2);
    view_spoolfree(tiny);
}

TEST_F(Spool, ClosedSpoolReopens)
{
    view_spool* s = view_spoolnew(VIEW_SPOOLBUF);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(append(s, "a"), 1);
    view_spoolclose(s);
    EXPECT_EQ(s->fd, -1);
    EXPECT_EQ(spool_get(s, 1), "a");
    view_spoolclose(s);
    EXPECT_EQ(append(s, "b"), 2);
    EXPECT_EQ(spool_get(s, 2), "b");
    EXPECT_EQ(spool_get(s, 1), "a");
    // A file that cannot be reopened fails every call, which is tried again.
    view_spoolclose(s);
    const std::string name = view_spoolname(s);
    ASSERT_EQ(::rename(name.c_str(), (name + ".away").c_str()), 0);
    EXPECT_EQ(spool_get(s, 1), "<none:0>");
    EXPECT_EQ(append(s, "c"), 0);
    ASSERT_EQ(::rename((name + ".away").c_str(), name.c_str()), 0);
    EXPECT_EQ(append(s, "c"), 3);
    view_spoolfree(s);
}

TEST_F(Spool, ReplaceAndClear)
{
    view_spool* s = view_spoolnew(VIEW_SPOOLBUF);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(append(s, "one"), 1);
    EXPECT_EQ(append(s, "partial"), 2);
    EXPECT_EQ(spool_get(s, 2), "partial");
    EXPECT_EQ(view_spoolreplace(s, "finished line", 13), 2);
    EXPECT_EQ(spool_get(s, 2), "finished line");
    EXPECT_EQ(spool_get(s, 1), "one");
    EXPECT_EQ(append(s, "three"), 3);
    EXPECT_EQ(view_spoolreplace(s, "3", 1), 3);
    EXPECT_EQ(spool_get(s, 3), "3");
    EXPECT_FALSE(view_spoolclear(s));
    EXPECT_EQ(spool_get(s, 1), "<none:0>");
    EXPECT_EQ(append(s, "new"), 1);
    EXPECT_EQ(spool_get(s, 1), "new");
    view_spoolfree(s);
    view_spoolfree(nullptr);
}

TEST_F(Spool, WalksFromTheNearestAnchorAndCaches)
{
    view_spool* s = view_spoolnew(VIEW_SPOOLBUF);
    ASSERT_NE(s, nullptr);
    for (int i = 1; i <= 300; ++i)
        ASSERT_EQ(append(s, "rec " + std::to_string(i)), i);
    for (int k : {1, 150, 151, 300, 299, 2, 77})
        EXPECT_EQ(spool_get(s, k), "rec " + std::to_string(k)) << k;
    const auto reads = s->reads;
    EXPECT_EQ(spool_get(s, 77), "rec 77");
    EXPECT_EQ(s->reads, reads + 1);  // only that record read again
    view_spoolfree(s);
}

TEST_F(Spool, TruncatedFileGivesEmptyLines)
{
    view_spool* s = view_spoolnew(VIEW_SPOOLBUF);
    ASSERT_NE(s, nullptr);
    for (int i = 1; i <= 5; ++i)
        ASSERT_EQ(append(s, line_of('q', 40)), i);
    view_spoolclose(s);
    ASSERT_EQ(::truncate(view_spoolname(s).c_str(), 8 + 48 * 2 + 20), 0);
    int len = -1;
    EXPECT_NE(view_spoolline(s, 3, &len), nullptr);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(spool_get(s, 1), line_of('q', 40));
    view_spoolfree(s);
}

}  // namespace
