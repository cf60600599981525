// Value-label tables: the block layout, building, searching, checking
// values, ranges, the save text, and blocks read from damaged files.
#include <cstring>
#include <string>
#include <vector>

#include "data_fixture.h"
#include "zanto/interp_state.h"
#include "zanto/labels.h"
#include "zanto/print.h"

namespace {

// Appends a 32-bit integer in this machine's byte order.
void put32(std::vector<unsigned char>& b, std::int32_t x) {
    unsigned char c[4];
    std::memcpy(c, &x, 4);
    b.insert(b.end(), c, c + 4);
}

lbl_table* insert_value(const char* name, double v, const char* text) {
    lbl_table* t = lbl_find(name);
    if (t == nullptr) t = lbl_alloc(name, 0, 0);
    int pos = lbl_search(t, v, nullptr, 0);
    EXPECT_LT(pos, 0);
    return lbl_insert(t, pos == -1 && t->n == 0 ? 0 : -pos - 1, v, text);
}

TEST_F(DataStore, InsertKeepsValuesAscendingAndTextsInInsertionOrder) {
    insert_value("yn", 5, "five");
    insert_value("yn", 1, "one");
    lbl_table* t = insert_value("yn", 3, "three");
    ASSERT_NE(t, nullptr);
    // The block is the file layout: n, txtlen, off[3], val[3], texts.
    std::vector<unsigned char> want;
    put32(want, 3);
    put32(want, 15);                         // "five\0one\0three\0"
    put32(want, 5); put32(want, 9); put32(want, 0);   // offsets of one, three, five
    put32(want, 1); put32(want, 3); put32(want, 5);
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

TEST_F(DataStore, NullTableAndValueChecks) {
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

    struct Case { double v; int rc; };
    const Case cases[] = {{2.5, 198}, {DS_MISSING, 198}, {2147483621.0, 198}, {ds_missval(1), 0},
                          {-2147483647.0, 0}, {2147483620.0, 0}, {-2147483648.0, 198}, {ds_missval(26), 0}};
    for (const auto& c : cases) EXPECT_EQ(lbl_checkvalue(c.v, false), c.rc) << c.v;
    out_capture cap;
    EXPECT_EQ(lbl_checkvalue(1.5, true), 198);
    EXPECT_NE(cap.text().find("may not label 1.5"), std::string::npos) << cap.text();
}

TEST_F(DataStore, RangeSearchBuffersAppendAndOldFormat) {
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
    EXPECT_EQ(lbl_vals(t)[2], 2147483622);   // .a in long coding sorts last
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

TEST_F(DataStore, SaveTextUnderOldAndCurrentVersions) {
    insert_value("q", 1, "say \"hi\" there");
    lbl_table* t = insert_value("q", ds_missval(1), "a`b");
    const int saved = interp_state.version;
    interp_state.version = 500;
    EXPECT_EQ(lbl_savetext(t, "q"),
              "label define q 1 \"say |hi|\", modify\r\n"
              "label define q .a \"a`b\", modify\r\n");
    interp_state.version = 820;
    EXPECT_EQ(lbl_savetext(t, "q"),
              "label define q 1 `\"say \"hi\" there\"', modify\r\n"
              "label define q .a `\"a\\`b\"', modify\r\n");
    interp_state.version = saved;
}

TEST_F(DataStore, BlocksFromFilesAreCheckedBeforeTheyAreStored) {
    auto block = [](std::int32_t n, std::int32_t txtlen, std::vector<std::int32_t> off, std::vector<std::int32_t> val,
                    std::string text) {
        std::vector<unsigned char> b;
        put32(b, n);
        put32(b, txtlen);
        for (auto x : off) put32(b, x);
        for (auto x : val) put32(b, x);
        b.insert(b.end(), text.begin(), text.end());
        return b;
    };
    const std::string ab("a\0b\0", 4);
    struct Case { std::vector<unsigned char> b; bool ok; };
    const Case cases[] = {
        {block(2, 4, {0, 2}, {1, 2}, ab), true},
        {block(0, 0, {}, {}, ""), true},
        {block(2, 4, {0, 9}, {1, 2}, ab), false},           // offset past the text area
        {block(2, 4, {0, -1}, {1, 2}, ab), false},          // negative offset
        {block(2, 4, {0, 2}, {2, 1}, ab), false},           // values out of order
        {block(2, 4, {0, 2}, {1, 1}, ab), false},           // repeated value
        {block(2, 4, {0, 2}, {1, 2}, std::string("a\0bc", 4)), false},  // unterminated text
        {block(3, 4, {0, 2}, {1, 2}, ab), false},           // count larger than the block
        {block(70000, 4, {}, {}, ab), false},               // count beyond 65,536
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
    for (std::size_t i = 0; i + 4 <= 8 + 16; i += 4) std::swap(b[i], b[i + 3]), std::swap(b[i + 1], b[i + 2]);
    lbl_byteswap(reinterpret_cast<lbl_table*>(b.data()));
    EXPECT_TRUE(lbl_validate(b.data(), b.size()));
}

}  // namespace
