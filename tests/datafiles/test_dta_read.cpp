// Reading dataset files of every release in both byte orders, refusals of
// bad headers, and a fuzz run of the reader on mutated valid files.
#include <random>
#include <string>
#include <vector>

#include "dta_fixture.h"
#include "zanto/data/chars.h"
#include "zanto/data/datamgmt.h"
#include "zanto/lang/argparse.h"
#include "zanto/data/labels.h"
#include "zanto/lang/macros.h"
#include "zanto/core/nobj.h"
#include "zanto/core/paths.h"

namespace {

// Loads files built in memory and compares the store with what make_old wrote. Each release and
// byte order is a parameterized case; the other tests compare byte-order twins, damage a release
// 112 image at computed offsets, and damage images at random. The offsets follow the layout in
// make_old, so the two have to change together. A refused file must leave no variables behind.
struct old_case {
    int release;
    int byteorder;
};

class DtaOldReleases : public DtaTest, public ::testing::WithParamInterface<old_case> {};

TEST_P(DtaOldReleases, LoadsTheValuesOfTheLayout)
{
    const old_case c = GetParam();
    std::snprintf(fname_buf, sizeof fname_buf, "%s", "fixture.dta");
    const auto file = dtafix::make_old(c.release, c.byteorder);
    ASSERT_EQ(read_bytes(file), 0);
    // The same border as in make_old: up to 111 a missing byte is written as 127 and 110 is a
    // value, while 112 writes 101 for missing.
    const bool oldcoding = c.release <= 111;
    ASSERT_EQ(ds_nvar(), 6);
    ASSERT_EQ(ds_nobs(), 3);
    // Names: a period is repaired in releases up to 106 ("_" is tried first).
    EXPECT_STREQ(var_name(1), c.release <= 106 ? "b_x" : "bx");
    EXPECT_STREQ(var_name(6), "s");
    // Types: the old byte holding 110 is promoted to int.
    EXPECT_EQ(var_type(1), oldcoding ? DS_INT : DS_BYTE);
    EXPECT_EQ(var_type(2), DS_INT);
    EXPECT_EQ(var_type(3), DS_LONG);
    EXPECT_EQ(var_type(4), DS_FLOAT);
    EXPECT_EQ(var_type(5), DS_DOUBLE);
    // A string's type code is its width: the letter releases store 4 + 127 = 131, release 111
    // stores 4, and both load as 4.
    EXPECT_EQ(var_type(6), 4);
    // Values.
    const double row1[5] = {1, -5, 70000, 1.5, 0.25};
    const double row3[5] = {oldcoding ? 110.0 : 100.0, 3, 3, 3, 3};
    char buf[8];
    for (int v = 1; v <= 5; ++v) {
        EXPECT_EQ(ds_getnum(v, 1), row1[v - 1]) << "variable " << v;
        // Missing differs by type and coding in the file, but must load as the one DS_MISSING, bit
        // for bit.
        EXPECT_EQ(bits(ds_getnum(v, 2)), bits(DS_MISSING)) << "variable " << v;
        EXPECT_EQ(ds_getnum(v, 3), row3[v - 1]) << "variable " << v;
    }
    EXPECT_STREQ(ds_getstr(6, 1, buf), "ab");
    EXPECT_STREQ(ds_getstr(6, 2, buf), "");
    EXPECT_STREQ(ds_getstr(6, 3, buf), "wxyz");
    // Descriptors.
    EXPECT_STREQ(ds_vartab.fmt[4], "%9.2f");
    EXPECT_STREQ(ds_vartab.lbl[0], "yn");
    EXPECT_EQ(ds_vartab.srt[0], 2);
    EXPECT_EQ(ds_vartab.srt[1], 0);
    const char* vl = static_cast<const char*>(nobj_find(var_name(1), NOBJ_VARLABEL, nullptr));
    ASSERT_NE(vl, nullptr);
    EXPECT_STREQ(vl, "lab b");
    // The data label keeps 31 characters in the 32-byte field, 80 in the 81-byte one.
    EXPECT_STREQ(ds_obsarea.datalabel,
                 c.release <= 106 ? "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234" : "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
    // Characteristics from 105 on; the record of another type is skipped.
    const char* note = ds_chartext("_dta", "note1");
    if (c.release >= 105) {
        ASSERT_NE(note, nullptr);
        EXPECT_STREQ(note, "hi");
        ASSERT_NE(mac_find("S_FNDATE"), nullptr);
        EXPECT_STREQ(mac_find("S_FNDATE"), "13 Dec 2026 09:35");
    } else {
        EXPECT_EQ(note, nullptr);
    }
    // Value labels, old or table layout.
    const lbl_table* t = lbl_find("yn");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->n, 2);
    char text[90];
    ASSERT_TRUE(lbl_valuetext(t, 1, text, sizeof text));
    EXPECT_STREQ(text, "yes");
    ASSERT_TRUE(lbl_valuetext(t, 2, text, sizeof text));
    EXPECT_STREQ(text, "no");
    EXPECT_FALSE(ds_obsarea.changed);
}

// Ten releases in two byte orders, less one, make 19 cases: make_old writes 102 low byte first
// whatever order is asked for.
std::vector<old_case> all_old_cases()
{
    std::vector<old_case> v;
    for (int r : {102, 103, 104, 105, 106, 107, 108, 110, 111, 112}) {
        v.push_back({r, 2});
        if (r != 102)
            v.push_back({r, 1});
    }
    return v;
}

INSTANTIATE_TEST_SUITE_P(AllReleases, DtaOldReleases, ::testing::ValuesIn(all_old_cases()),
                         [](const ::testing::TestParamInfo<old_case>& i) {
                             return "r" + std::to_string(i.param.release) +
                                    (i.param.byteorder == 1 ? "_hilo" : "_lohi");
                         });

TEST_F(DtaTest, BigAndLittleEndianTwinsReadTheSame)
{
    // Three layouts: 104 has no characteristics, 108 gives them 2-byte lengths, and 112 has 4-byte
    // lengths and the newer missing codes.
    for (int r : {104, 108, 112}) {
        ASSERT_EQ(read_bytes(dtafix::make_old(r, 2)), 0);
        std::vector<double> lohi;
        for (int v = 1; v <= 5; ++v)
            for (int i = 1; i <= 3; ++i)
                lohi.push_back(ds_getnum(v, i));
        ASSERT_EQ(read_bytes(dtafix::make_old(r, 1)), 0);
        std::size_t k = 0;
        for (int v = 1; v <= 5; ++v)
            for (int i = 1; i <= 3; ++i)
                EXPECT_EQ(bits(ds_getnum(v, i)), bits(lohi[k++])) << r;
    }
}

// Refusals: the code and an empty dataset, never a read past the bytes.
struct bad_case {
    const char* what;
    std::vector<unsigned char> bytes;
    int rc;
};

// Takes a copy, so calls can be nested to change several bytes and the good image stays whole.
std::vector<unsigned char> with(std::vector<unsigned char> b, std::size_t at, unsigned char v)
{
    if (at < b.size())
        b[at] = v;
    return b;
}
std::vector<unsigned char> cut(std::vector<unsigned char> b, std::size_t n)
{
    b.resize(std::min(n, b.size()));
    return b;
}
std::vector<unsigned char> newer_release()
{
    std::vector<unsigned char> b = {114};
    const char sig[] = "Zanto .dta file";
    b.insert(b.end(), sig, sig + 15);
    b.resize(200, 0);
    return b;
}

TEST_F(DtaTest, RefusesBadFiles)
{
    const auto good = dtafix::make_old(113 - 1, 2);  // release 112
    // Four single bytes, 2 for the variable count, 4 for the observation count, 81 for the data
    // label and 18 for the time stamp make 109.
    const std::size_t types = 109;
    // Counts are little-endian here: 0x80 at byte 5 makes the variable count negative, and 0 at
    // byte 6 with 1 at byte 8 turns 3 observations into 65,536. The label part is the last 71
    // bytes (4 + 36 + 31) and a row takes 23, so cutting 20 more ends the file inside the third
    // observation.
    const bad_case cases[] = {
        {"empty file", {}, 610},
        {"unknown first byte", with(good, 0, 1), 610},
        {"release 101", with(good, 0, 101), 610},
        {"release 109", with(good, 0, 109), 610},
        {"release above 113 without signature", with(good, 0, 120), 610},
        {"newer release with signature", newer_release(), 610},
        {"short header", cut(good, 50), 610},
        {"time stamp without NUL", with(good, 108, 'x'), 610},
        {"file type 2", with(good, 2, 2), 609},
        {"string wider than 80", with(good, types + 5, 90 + 127), 459},
        {"negative variable count", with(good, 5, 0x80), 688},
        {"cut in the names", cut(good, types + 6 + 40), 688},
        {"cut in the data", cut(good, good.size() - 71 - 20), 688},
        // The largest observation count a header can claim: refused from
        // the file's size, with no arithmetic that overflows.
        {"2,147,483,647 observations", with(with(with(with(good, 6, 0xff), 7, 0xff), 8, 0xff), 9, 0x7f), 688},
        {"65,536 observations", with(with(good, 6, 0), 8, 1), 688},
    };
    for (const auto& c : cases) {
        std::snprintf(fname_buf, sizeof fname_buf, "%s", "bad.dta");
        EXPECT_EQ(read_bytes(c.bytes), c.rc) << c.what;
        EXPECT_EQ(ds_nvar(), 0) << c.what;
        EXPECT_EQ(ds_nobs(), 0) << c.what;
    }
}

// Damaged lengths in the characteristic records and the value-label tables.
TEST_F(DtaTest, RefusesDamagedLengths)
{
    std::snprintf(fname_buf, sizeof fname_buf, "%s", "bad.dta");
    const auto good = dtafix::make_old(113 - 1, 2);
    // Offset of the first characteristic record of release 112.
    const std::size_t chars = 109 + 6 + 6 * 33 + 7 * 2 + 6 * 12 + 6 * 33 + 6 * 81;
    ASSERT_EQ(good[chars], 1);
    // The last 31 bytes are the label table, with the entry count first and the second text offset
    // at 12. Its 4-byte length stands 40 bytes before it, ahead of the 36-byte name. An offset of
    // 0x40 = 64 lies past the 7 bytes of text, and a characteristic length of 10 is less than the
    // 66 that two names take.
    struct {
        const char* what;
        std::size_t at;
        std::vector<unsigned char> put;
    } cases[] = {
        {"characteristic length negative", chars + 1, {0xff, 0xff, 0xff, 0xff}},
        {"characteristic length past the buffer", chars + 1, {0x00, 0x00, 0x10, 0x00}},
        {"characteristic shorter than its names", chars + 1, {10, 0, 0, 0}},
        {"label table longer than the file", good.size() - 31 - 40, {0x00, 0x00, 0x01, 0x00}},
        {"label entry count past the table", good.size() - 31, {0xff, 0x00, 0x00, 0x00}},
        {"label text offset past the texts", good.size() - 31 + 12, {0x40, 0x00, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        auto b = good;
        for (std::size_t k = 0; k < c.put.size(); ++k)
            b[c.at + k] = c.put[k];
        const int rc = read_bytes(b);
        EXPECT_TRUE(rc == 688 || rc == 610) << c.what << " gave " << rc;
        // The label tables follow the data, so their rows check that a late failure still leaves
        // no variables.
        EXPECT_EQ(ds_nvar(), 0) << c.what;
    }
}

// Mutated valid files never crash the reader (run under the sanitizers).
TEST_F(DtaTest, FuzzMutatedFiles)
{
    std::snprintf(fname_buf, sizeof fname_buf, "%s", "fuzz.dta");
    std::vector<std::vector<unsigned char>> seeds;
    for (int r : {102, 104, 105, 106, 108, 110, 111, 112})
        for (int bo : {1, 2})
            seeds.push_back(dtafix::make_old(r, bo));
    // A fixed seed repeats the same 4000 files on each run.
    std::mt19937 rng(20261214);
    int accepted = 0;
    for (int iter = 0; iter < 4000; ++iter) {
        auto b = seeds[rng() % seeds.size()];
        dtafix::mutate(b, rng, false);
        // An accepted file leaves its variables in the store, and they must be gone before a later
        // refusal is checked.
        ds_clear(true);
        const int rc = read_bytes(b);
        if (rc == 0)
            ++accepted;
        else
            EXPECT_EQ(ds_nvar(), 0);
    }
    // Without this a reader that refused every file would pass.
    EXPECT_GT(accepted, 0);
}

}  // namespace
