// Value-label tables: the block layout, building, searching, checking
// values, ranges, the save text, and blocks read from damaged files.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "data_fixture.h"
#include "zanto/core/interp_state.h"
#include "zanto/data/labels.h"
#include "zanto/core/nobj.h"
#include "zanto/output/print.h"

namespace {

// Appends a 32-bit integer in this machine's byte order.
void put32(std::vector<unsigned char>& b, std::int32_t x)
{
    unsigned char c[4];
    std::memcpy(c, &x, 4);
    b.insert(b.end(), c, c + 4);
}

lbl_table* insert_value(const char* name, double v, const char* text)
{
    lbl_table* t = lbl_find(name);
    if (t == nullptr)
        t = lbl_alloc(name, 0, 0);
    int pos = lbl_search(t, v, nullptr, 0);
    EXPECT_LT(pos, 0);
    return lbl_insert(t, pos == -1 && t->n == 0 ? 0 : -pos - 1, v, text);
}

TEST_F(DataStore, InsertKeepsValuesAscendingAndTextsInInsertionOrder)
{
    insert_value("yn", 5, "five");
    insert_value("yn", 1, "one");
    lbl_table* t = insert_value("yn", 3, "three");
    ASSERT_NE(t, nullptr);
    // The block is the file layout: n, txtlen, off[3], val[3], texts.
    std::vector<unsigned char> want;
    put32(want, 3);
    put32(want, 15);  // "five\0one\0three\0"
    put32(want, 5);
    put32(want, 9);
    put32(want, 0);  // offsets of one, three, five
    put32(want, 1);
    put32(want, 3);
    put32(want, 5);
    const char texts[] = "five\0one\0three";
    want.insert(want.end(), texts, texts + sizeof texts);
    ASSERT_EQ(lbl_size(t), want.size());
    EXPECT_EQ(std::memcmp(t, want.data(), want.size()), 0);
    EXPECT_EQ(nobj_len(t), int(want.size()));
    char buf[81];
    EXPECT_EQ(lbl_search(t, 3, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "three");
    EXPECT_EQ(lbl_search(t, 4, nullptr, 0), -3);
    EXPECT_EQ(lbl_search(t, 0, nullptr, 0), -1);
    EXPECT_EQ(lbl_search(t, 9, nullptr, 0), -4);
    EXPECT_EQ(lbl_textvalue(t, "five"), 5);
    EXPECT_EQ(lbl_textvalue(t, "Five"), DS_MISSING);
    EXPECT_EQ(lbl_maxtextlen(t), 5);
    // Deleting the first-inserted text closes the gap.
    t = lbl_delete(t, 2);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->n, 2);
    EXPECT_EQ(t->txtlen, 10);
    EXPECT_EQ(lbl_offs(t)[0], 0);
    EXPECT_EQ(lbl_offs(t)[1], 4);
    EXPECT_TRUE(lbl_valuetext(t, 3, buf, sizeof buf));
    EXPECT_STREQ(buf, "three");
    EXPECT_EQ(lbl_find("yn"), t);
}

TEST_F(DataStore, NullTableAndValueChecks)
{
    double mn, mx;
    int flag, count;
    char buf[10];
    EXPECT_EQ(lbl_search(nullptr, 1, nullptr, 0), -1);
    EXPECT_FALSE(lbl_valuetext(nullptr, 1, buf, sizeof buf));
    EXPECT_EQ(lbl_textvalue(nullptr, "x"), DS_MISSING);
    EXPECT_EQ(lbl_maxtextlen(nullptr), 0);
    lbl_range(nullptr, &mn, &mx, &flag, &count);
    EXPECT_EQ(mn, DS_MISSING);
    EXPECT_EQ(mx, DS_MISSING);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(lbl_savetext(nullptr, "x"), "");
    EXPECT_EQ(lbl_insert(nullptr, 0, 1, "x"), nullptr);
    EXPECT_EQ(lbl_lasterror(), 9270);

    struct Case {
        double v;
        int rc;
    };
    const Case cases[] = {{2.5, 198},         {DS_MISSING, 198}, {2147483621.0, 198},  {ds_missval(1), 0},
                          {-2147483647.0, 0}, {2147483620.0, 0}, {-2147483648.0, 198}, {ds_missval(26), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(lbl_checkvalue(c.v, false), c.rc) << c.v;
    out_capture cap;
    EXPECT_EQ(lbl_checkvalue(1.5, true), 198);
    EXPECT_NE(cap.text().find("may not label 1.5"), std::string::npos) << cap.text();
}

TEST_F(DataStore, RangeSearchBuffersAppendAndOldFormat)
{
    insert_value("r", 1, "a");
    insert_value("r", ds_missval(1), "missing a");
    lbl_table* t = insert_value("r", 2, std::string(80, 'x').c_str());
    double mn, mx;
    int flag, count;
    lbl_range(t, &mn, &mx, &flag, &count);
    EXPECT_EQ(mn, 1);
    EXPECT_EQ(mx, 2);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(lbl_vals(t)[2], 2147483622);  // .a in long coding sorts last
    char big[81], small[10];
    EXPECT_EQ(lbl_search(t, 2, big, sizeof big), 1);
    EXPECT_EQ(std::strlen(big), 80u);
    EXPECT_EQ(lbl_search(t, 2, small, sizeof small), 1);
    EXPECT_EQ(std::string(small), std::string(9, 'x'));
    lbl_table* only = insert_value("onlyb", ds_missval(2), "b");
    lbl_range(only, &mn, &mx, &flag, &count);
    EXPECT_EQ(mn, DS_MISSING);
    EXPECT_EQ(mx, DS_MISSING);
    EXPECT_EQ(flag, 1);

    insert_value("neg", -3, "minus three");
    EXPECT_EQ(lbl_append("neg", "next"), 1);
    EXPECT_EQ(lbl_append("fresh", "first"), 1);
    EXPECT_EQ(lbl_append("fresh", "second"), 2);
    EXPECT_EQ(lbl_append("", "x"), 0);
    EXPECT_EQ(lbl_textvalue(lbl_find("fresh"), "second"), 2);

    const std::int16_t vals[] = {4, 2, 4};
    const char texts[3][8] = {{'f', 'o', 'u', 'r', 0}, {'t', 'w', 'o', 0}, {'o', 't', 'h', 'e', 'r', 0}};
    EXPECT_FALSE(lbl_fromold("old", 3, vals, texts));
    char buf[81];
    lbl_table* o = lbl_find("old");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->n, 2);
    EXPECT_TRUE(lbl_valuetext(o, 4, buf, sizeof buf));
    EXPECT_STREQ(buf, "four");
}

TEST_F(DataStore, SaveTextUnderOldAndCurrentVersions)
{
    insert_value("q", 1, "say \"hi\" there");
    lbl_table* t = insert_value("q", ds_missval(1), "a`b");
    const int saved = interp_state.version;
    interp_state.version = 500;
    EXPECT_EQ(lbl_savetext(t, "q"), "label define q 1 \"say |hi|\", modify\r\n"
                                    "label define q .a \"a`b\", modify\r\n");
    interp_state.version = 820;
    EXPECT_EQ(lbl_savetext(t, "q"), "label define q 1 `\"say \"hi\" there\"', modify\r\n"
                                    "label define q .a `\"a\\`b\"', modify\r\n");
    interp_state.version = saved;
}

TEST_F(DataStore, BlocksFromFilesAreCheckedBeforeTheyAreStored)
{
    auto block = [](std::int32_t n, std::int32_t txtlen, std::vector<std::int32_t> off, std::vector<std::int32_t> val,
                    std::string text) {
        std::vector<unsigned char> b;
        put32(b, n);
        put32(b, txtlen);
        for (auto x : off)
            put32(b, x);
        for (auto x : val)
            put32(b, x);
        b.insert(b.end(), text.begin(), text.end());
        return b;
    };
    const std::string ab("a\0b\0", 4);
    struct Case {
        std::vector<unsigned char> b;
        bool ok;
    };
    const Case cases[] = {
        {block(2, 4, {0, 2}, {1, 2}, ab), true},
        {block(0, 0, {}, {}, ""), true},
        {block(2, 4, {0, 9}, {1, 2}, ab), false},                       // offset past the text area
        {block(2, 4, {0, -1}, {1, 2}, ab), false},                      // negative offset
        {block(2, 4, {0, 2}, {2, 1}, ab), false},                       // values out of order
        {block(2, 4, {0, 2}, {1, 1}, ab), false},                       // repeated value
        {block(2, 4, {0, 2}, {1, 2}, std::string("a\0bc", 4)), false},  // unterminated text
        {block(3, 4, {0, 2}, {1, 2}, ab), false},                       // count larger than the block
        {block(70000, 4, {}, {}, ab), false},                           // count beyond 65,536
        {block(-1, 4, {}, {}, ab), false},
    };
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const auto& c = cases[k];
        EXPECT_EQ(lbl_validate(c.b.data(), c.b.size()), c.ok) << "case " << k;
        lbl_table* t = lbl_fromblock("f", c.b.data(), c.b.size());
        EXPECT_EQ(t != nullptr, c.ok) << "case " << k;
        if (!c.ok) {
            EXPECT_EQ(lbl_lasterror(), 688);
        }
    }
    // A block written in the other byte order reads back after the swap.
    std::vector<unsigned char> b = block(2, 4, {0, 2}, {1, 2}, ab);
    for (std::size_t i = 0; i + 4 <= 8 + 16; i += 4)
        std::swap(b[i], b[i + 3]), std::swap(b[i + 1], b[i + 2]);
    lbl_byteswap(reinterpret_cast<lbl_table*>(b.data()));
    EXPECT_TRUE(lbl_validate(b.data(), b.size()));
}

}  // namespace

namespace {

// The pairs applied one by one, as lbl_delete and lbl_insert do them: the
// reference for lbl_applypairs.  Stops at the first refused insert; returns
// the pairs applied.
int apply_one_by_one(const char* name, const std::vector<lbl_pair>& pairs)
{
    int k = 0;
    for (const lbl_pair& p : pairs) {
        lbl_table* t = lbl_find(name);
        const int idx = lbl_search(t, p.value, nullptr, 0);
        if (idx >= 0)
            t = lbl_delete(t, idx);
        if (!p.text.empty() || idx < 0) {
            const int pos = lbl_search(t, p.value, nullptr, 0);
            if (lbl_insert(t, pos >= 0 ? pos : -pos - 1, p.value, p.text.c_str()) == nullptr)
                break;
        }
        ++k;
    }
    return k;
}

std::vector<unsigned char> block_of(const char* name)
{
    const lbl_table* t = lbl_find(name);
    const auto* b = reinterpret_cast<const unsigned char*>(t);
    return t ? std::vector<unsigned char>(b, b + lbl_size(t)) : std::vector<unsigned char>();
}

}  // namespace

// label define's pairs applied in one rebuild give the very table the pairs
// applied one at a time give: the same values, texts and text-area order,
// with repeated values, removals by an empty text, extended missing values
// and an existing table.
TEST_F(DataStore, PairsInOneRebuildEqualPairsOneByOne)
{
    std::mt19937 rng(32);
    for (int round = 0; round < 200; ++round) {
        const int before = int(rng() % 20), count = int(rng() % 40);
        std::vector<lbl_pair> start, pairs;
        for (int k = 0; k < before; ++k)
            start.push_back({double(int(rng() % 30) - 10), "s" + std::to_string(k)});
        for (int k = 0; k < count; ++k) {
            const int r = int(rng() % 34);
            const double v = r < 30 ? double(r - 10) : ds_missval(1 + r - 30);
            pairs.push_back(
                {v, rng() % 4 == 0 ? std::string() : "p" + std::to_string(k) + std::string(rng() % 5, 'x')});
        }
        for (const char* name : {"ref", "one"}) {
            ASSERT_NE(lbl_alloc(name, 0, 0), nullptr);
            apply_one_by_one(name, start);
        }
        ASSERT_EQ(block_of("ref"), block_of("one"));
        EXPECT_EQ(apply_one_by_one("ref", pairs), count);
        int applied = -1;
        ASSERT_NE(lbl_applypairs(lbl_find("one"), pairs.data(), count, &applied), nullptr);
        EXPECT_EQ(applied, count);
        EXPECT_EQ(block_of("ref"), block_of("one")) << "round " << round;
        nobj_free(lbl_find("ref"));
        nobj_free(lbl_find("one"));
    }
}

// At the 65,536-entry limit the pairs stop where one by one they would
// stop, with what was done before kept, and the last error 134.
TEST_F(DataStore, PairsStopAtTheEntryLimitLikeOneByOne)
{
    std::vector<lbl_pair> fill;
    for (int v = 1; v <= LBL_MAXENTRIES - 2; ++v)
        fill.push_back({double(v), "t"});
    ASSERT_NE(lbl_alloc("big", 0, 0), nullptr);
    int applied = 0;
    ASSERT_NE(lbl_applypairs(lbl_find("big"), fill.data(), int(fill.size()), &applied), nullptr);
    EXPECT_EQ(lbl_find("big")->n, LBL_MAXENTRIES - 2);
    const std::vector<unsigned char> filled = block_of("big");
    ASSERT_NE(lbl_fromblock("ref", filled.data(), filled.size()), nullptr);
    // Replace one, add two (the limit), drop one, then add two: the last fails.
    const std::vector<lbl_pair> more = {{5, "five"}, {-1, "a"}, {-2, "b"}, {7, ""}, {-3, "c"}, {-4, "d"}, {-5, "e"}};
    const int ref = apply_one_by_one("ref", more);
    EXPECT_EQ(ref, 5);
    lbl_table* t = lbl_applypairs(lbl_find("big"), more.data(), int(more.size()), &applied);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(applied, ref);
    EXPECT_EQ(t->n, LBL_MAXENTRIES);
    EXPECT_EQ(block_of("ref"), block_of("big"));
    out_capture cap;
    EXPECT_EQ(lbl_lasterror(), 134);
}

// Labels added above every value are kept in the table's spare room and
// merged when the table is next looked up or listed: whatever the mix of
// additions and lookups, the table is the one the inserts one at a time
// give.
TEST_F(DataStore, KeptLabelsMergeIntoTheSameTable)
{
    std::mt19937 rng(9);
    ASSERT_NE(lbl_alloc("ref", 0, 0), nullptr);
    ASSERT_NE(lbl_alloc("kept", 0, 0), nullptr);
    int next = -50;
    for (int step = 0; step < 300; ++step) {
        std::vector<lbl_pair> pairs;
        const int k = 1 + int(rng() % 5);
        for (int j = 0; j < k; ++j) {
            next += 1 + int(rng() % 3);
            pairs.push_back({double(next), "t" + std::to_string(next) + std::string(rng() % 7, 'y')});
        }
        apply_one_by_one("ref", pairs);
        std::int32_t top = 0;
        int longest = 0;
        lbl_rawmax(lbl_findraw("kept"), &top, &longest);
        ASSERT_LT(top, next);
        ASSERT_NE(lbl_appendabove(lbl_findraw("kept"), pairs.data(), k), nullptr);
        EXPECT_TRUE(nobj_ispending(lbl_findraw("kept")));
        lbl_rawmax(lbl_findraw("kept"), &top, &longest);
        EXPECT_EQ(top, next);
        EXPECT_EQ(longest, lbl_maxtextlen(lbl_find("ref")));
        switch (rng() % 4) {
        case 0:  // looked up: merged
            EXPECT_EQ(block_of("ref"), block_of("kept")) << step;
            EXPECT_FALSE(nobj_ispending(lbl_findraw("kept")));
            break;
        case 1: {  // listed with every table: merged too
            char name[40];
            int len = 0;
            for (void* p = nobj_next(nullptr, name, NOBJ_VALLABEL, &len); p;
                 p = nobj_next(p, name, NOBJ_VALLABEL, &len))
                EXPECT_EQ(std::size_t(len), lbl_size(static_cast<const lbl_table*>(p)));
            EXPECT_FALSE(nobj_ispending(lbl_findraw("kept")));
            break;
        }
        default:  // more added before anyone looks
            break;
        }
    }
    EXPECT_EQ(block_of("ref"), block_of("kept"));
    // A kept table that is dropped takes its kept labels with it.
    ASSERT_NE(lbl_appendabove(lbl_findraw("kept"), std::vector<lbl_pair>{{double(next + 1), "last"}}.data(), 1),
              nullptr);
    nobj_free(lbl_findraw("kept"));
    EXPECT_EQ(lbl_findraw("kept"), nullptr);
}
