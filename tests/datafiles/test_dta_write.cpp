// Writing dataset files: the round trip of every storage type, the 27
// missing values, labels, characteristics, notes and label languages; the
// byte layout of the data section; the old format; refusals that keep the
// old file.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dta_fixture.h"
#include "zanto/data/chars.h"
#include "zanto/core/fileio.h"
#include "zanto/data/varlabels.h"
#include "zanto/data/datamgmt.h"
#include "zanto/data/labels.h"
#include "zanto/lang/macros.h"
#include "zanto/core/nobj.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"

namespace {

using dtafix::scratch;

std::vector<unsigned char> slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

constexpr int NOBS = 28;
constexpr int WIDTH = 1 + 2 + 4 + 4 + 8 + 3;

// Variables b i l f d s (str3); observation k+1 (k = 0..26) holds missing
// value k in every numeric variable and the text of k; observation 28 holds
// the extremes of the integer types.
void build_dataset()
{
    const struct {
        const char* name;
        int type;
    } vars[] = {{"b", DS_BYTE}, {"i", DS_INT}, {"l", DS_LONG}, {"f", DS_FLOAT}, {"d", DS_DOUBLE}, {"s", 3}};
    for (const auto& v : vars)
        ASSERT_EQ(var_add(v.name, v.type), 0);
    while (ds_obsarea.mobs <= NOBS)
        ASSERT_EQ(ds_growobs(NOBS + 1 - ds_obsarea.mobs), 0);
    ds_obsarea.nobs = NOBS;
    for (int k = 0; k < 27; ++k) {
        for (int v = 1; v <= 5; ++v)
            ds_putnum(v, k + 1, ds_missval(k));
        ds_putstrz(6, k + 1, std::to_string(k).c_str());
    }
    ds_putnum(1, NOBS, -127);
    ds_putnum(2, NOBS, 32740);
    ds_putnum(3, NOBS, -2147483647);
    ds_putnum(4, NOBS, 1.5);
    ds_putnum(5, NOBS, 0.1);
    ds_putstrz(6, NOBS, "xyz");
}

// The data section as the format lays it out, least significant byte first.
std::vector<unsigned char> expected_data(bool oldformat)
{
    dtafix::bytes_out o;
    for (int k = 0; k < 27; ++k) {
        if (oldformat) {
            o.u8(127);
            o.i16(32767);
            o.i32(2147483647);
            o.f32bits(0x7F000000u);
            o.f64bits(0x7FE0000000000000ull);
        } else {
            o.u8(unsigned(101 + k));
            o.i16(32741 + k);
            o.i32(2147483621ll + k);
            o.f32bits(0x7F000000u + (std::uint32_t(k) << 11));
            o.f64bits(0x7FE0000000000000ull + (std::uint64_t(k) << 40));
        }
        o.text(std::to_string(k), 3);
    }
    o.u8(std::uint8_t(-127));
    o.i16(32740);
    o.i32(-2147483647);
    o.f32(1.5f);
    o.f64(0.1);
    o.text("xyz", 3);
    return o.b;
}

// Offset of the data section: header, descriptors, then the characteristic
// records walked up to their terminator.
std::size_t data_offset(const std::vector<unsigned char>& f, int nvar)
{
    std::size_t p = 109 + std::size_t(nvar) * (1 + 33 + 12 + 33 + 81) + std::size_t(nvar + 1) * 2;
    for (;;) {
        const int type = f.at(p);
        const std::uint32_t len = f.at(p + 1) | f.at(p + 2) << 8 | f.at(p + 3) << 16 | std::uint32_t(f.at(p + 4)) << 24;
        p += 5;
        if (type == 0)
            return p;
        p += len;
    }
}

lbl_table* make_label(const char* name, const std::vector<std::pair<int, const char*>>& entries)
{
    std::vector<std::int16_t> values;
    std::vector<char> texts;
    for (const auto& [v, t] : entries) {
        values.push_back(std::int16_t(v));
        char field[8] = {};
        std::strncpy(field, t, 8);
        texts.insert(texts.end(), field, field + 8);
    }
    EXPECT_FALSE(
        lbl_fromold(name, int(values.size()), values.data(), reinterpret_cast<const char(*)[8]>(texts.data())));
    return lbl_find(name);
}

TEST_F(DtaTest, RoundTripKeepsEverything)
{
    build_dataset();
    make_label("yn", {{1, "yes"}, {2, "no"}});
    make_label("ynfr", {{1, "oui"}, {2, "non"}});
    make_label("orph", {{5, "five"}});
    std::strcpy(ds_vartab.lbl[0], "yn");
    std::strcpy(ds_vartab.fmt[4], "%9.2f");
    var_setlabel(5, "a double");
    std::strcpy(ds_obsarea.datalabel, "round trip");
    ds_vartab.srt[0] = 2;
    ds_vartab.srt[1] = 0;
    ASSERT_EQ(ds_charset("_dta", "note0", "1"), 0);
    ASSERT_EQ(ds_charset("_dta", "note1", "first note"), 0);
    ASSERT_EQ(ds_charset("d", "unit", "metres"), 0);
    ASSERT_EQ(ds_charset("_dta", "_lang_list", "default fr"), 0);
    ASSERT_EQ(ds_charset("_dta", "_lang_c", "default"), 0);
    ASSERT_EQ(ds_charset("b", "_lang_l_fr", "ynfr"), 0);

    const std::string path = scratch("roundtrip.dta");
    std::remove(path.c_str());
    std::snprintf(fname_buf, sizeof fname_buf, "%s", path.c_str());
    ASSERT_EQ(dta_save(false, true, false, false, true), 0);
    EXPECT_STREQ(mac_find("S_FN"), path.c_str());
    ASSERT_NE(mac_find("S_FNDATE"), nullptr);
    EXPECT_EQ(std::strlen(mac_find("S_FNDATE")), 17u);
    const auto first = slurp(path);
    ASSERT_GT(first.size(), 109u);
    EXPECT_EQ(first[0], 113);
    EXPECT_EQ(first[1], 2);
    EXPECT_EQ(first[2], 1);
    const std::size_t off = data_offset(first, 6);
    const auto want = expected_data(false);
    ASSERT_GE(first.size(), off + want.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), first.begin() + std::ptrdiff_t(off)));

    ds_obsarea.changed = true;
    dta_loadopts o;
    o.clear = true;
    std::snprintf(fname_buf, sizeof fname_buf, "%s", path.c_str());
    ASSERT_EQ(dta_loadx(o), 0);
    ASSERT_EQ(ds_nvar(), 6);
    ASSERT_EQ(ds_nobs(), NOBS);
    EXPECT_FALSE(ds_obsarea.changed);
    for (int k = 0; k < 27; ++k)
        for (int v = 1; v <= 5; ++v)
            EXPECT_EQ(bits(ds_getnum(v, k + 1)), bits(ds_missval(k))) << v << " " << k;
    EXPECT_EQ(ds_getnum(1, NOBS), -127);
    EXPECT_EQ(ds_getnum(3, NOBS), -2147483647);
    EXPECT_EQ(ds_getnum(5, NOBS), 0.1);
    char buf[8];
    EXPECT_STREQ(ds_getstr(6, NOBS, buf), "xyz");
    EXPECT_STREQ(ds_vartab.lbl[0], "yn");
    EXPECT_STREQ(ds_vartab.fmt[4], "%9.2f");
    EXPECT_EQ(ds_vartab.srt[0], 2);
    EXPECT_STREQ(ds_obsarea.datalabel, "round trip");
    char vl[90];
    EXPECT_STREQ(var_getlabel(5, vl), "a double");
    const struct {
        const char* owner;
        const char* name;
        const char* text;
    } chars[] = {{"_dta", "note0", "1"},
                 {"_dta", "note1", "first note"},
                 {"d", "unit", "metres"},
                 {"_dta", "_lang_list", "default fr"},
                 {"b", "_lang_l_fr", "ynfr"}};
    for (const auto& c : chars) {
        const char* t = ds_chartext(c.owner, c.name);
        ASSERT_NE(t, nullptr) << c.owner << "[" << c.name << "]";
        EXPECT_STREQ(t, c.text);
    }
    // The other language's table is kept; the orphan is not.
    EXPECT_NE(lbl_find("yn"), nullptr);
    EXPECT_NE(lbl_find("ynfr"), nullptr);
    EXPECT_EQ(lbl_find("orph"), nullptr);

    // Saved again, the data section is the same byte for byte.
    std::snprintf(fname_buf, sizeof fname_buf, "%s", path.c_str());
    ASSERT_EQ(dta_save(true, true, false, false, true), 0);
    const auto second = slurp(path);
    const std::size_t off2 = data_offset(second, 6);
    ASSERT_GE(second.size(), off2 + want.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), second.begin() + std::ptrdiff_t(off2)));
}

TEST_F(DtaTest, OldFormatWritesRelease110AndOldMissing)
{
    build_dataset();
    const std::string path = scratch("oldformat.dta");
    std::remove(path.c_str());
    std::snprintf(fname_buf, sizeof fname_buf, "%s", path.c_str());
    ASSERT_EQ(dta_save(false, true, false, true, true), 0);
    // Memory keeps its values: the old coding is made in the write buffer.
    EXPECT_EQ(bits(ds_getnum(1, 2)), bits(ds_missval(1)));
    const auto f = slurp(path);
    ASSERT_GT(f.size(), 200u);
    EXPECT_EQ(f[0], 110);
    const unsigned char letters[6] = {'b', 'i', 'l', 'f', 'd', 3 + 127};
    EXPECT_TRUE(std::equal(letters, letters + 6, f.begin() + 109));
    const auto want = expected_data(true);
    const std::size_t off = data_offset(f, 6);
    ASSERT_GE(f.size(), off + want.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), f.begin() + std::ptrdiff_t(off)));
    // Read back: "." where ".a" to ".z" stood.
    std::snprintf(fname_buf, sizeof fname_buf, "%s", path.c_str());
    dta_loadopts o;
    o.clear = true;
    ASSERT_EQ(dta_loadx(o), 0);
    for (int k = 0; k < 27; ++k)
        for (int v = 1; v <= 5; ++v)
            EXPECT_EQ(bits(ds_getnum(v, k + 1)), bits(DS_MISSING));
    EXPECT_EQ(var_type(1), DS_BYTE);
    EXPECT_EQ(ds_getnum(2, NOBS), 32740);
}

TEST_F(DtaTest, EmptyDatasetWritesAValidFile)
{
    ASSERT_EQ(var_add("x", DS_FLOAT), 0);
    const std::string path = scratch("empty.dta");
    std::remove(path.c_str());
    std::snprintf(fname_buf, sizeof fname_buf, "%s", path.c_str());
    ASSERT_EQ(dta_save(false, true, false, false, true), 0);
    dta_loadopts o;
    o.clear = true;
    std::snprintf(fname_buf, sizeof fname_buf, "%s", path.c_str());
    ASSERT_EQ(dta_loadx(o), 0);
    EXPECT_EQ(ds_nvar(), 1);
    EXPECT_EQ(ds_nobs(), 0);
}

TEST_F(DtaTest, RefusalsKeepTheOldFileAndTheData)
{
    build_dataset();
    const std::string path = scratch("keep.dta");
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f << "previous contents";
    }
    std::snprintf(fname_buf, sizeof fname_buf, "%s", path.c_str());
    EXPECT_EQ(dta_save(false, true, false, false, true), 602);
    EXPECT_EQ(dta_save(false, true, false, true, true), 602);
    const auto kept = slurp(path);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "previous contents");
    EXPECT_EQ(ds_nobs(), NOBS);
    EXPECT_EQ(bits(ds_getnum(5, 3)), bits(ds_missval(2)));
    // A target in a folder that does not exist: nothing written, data kept.
    std::snprintf(fname_buf, sizeof fname_buf, "%s", scratch("no/such/dir/x.dta").c_str());
    EXPECT_NE(dta_save(true, true, false, false, true), 0);
    EXPECT_EQ(ds_nobs(), NOBS);
    // Unsaved changes refuse a load without clear.
    ds_obsarea.changed = true;
    std::snprintf(fname_buf, sizeof fname_buf, "%s", path.c_str());
    dta_loadopts o;
    EXPECT_EQ(dta_loadx(o), 4);
    EXPECT_EQ(ds_nobs(), NOBS);
    // A file that is not a dataset file: refused, data in memory untouched.
    o.clear = true;
    EXPECT_EQ(dta_loadx(o), 610);
    EXPECT_EQ(ds_nobs(), NOBS);
}

// The bytes after a text's NUL in memory are left over from earlier data
// (another dataset, a dropped variable): the file gets zeros there, so a
// saved file never carries old data and does not depend on what memory held.
TEST_F(DtaTest, StringCellsAreWrittenWithoutLeftoverBytes)
{
    std::memset(ds_obsarea.xtraptr, 0xAB, ds_obsarea.memsize);
    build_dataset();
    const std::string path = scratch("leftover.dta");
    std::remove(path.c_str());
    std::snprintf(fname_buf, sizeof fname_buf, "%s", path.c_str());
    ASSERT_EQ(dta_save(false, true, false, false, true), 0);
    const auto f = slurp(path);
    const auto want = expected_data(false);
    const std::size_t off = data_offset(f, 6);
    ASSERT_GE(f.size(), off + want.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), f.begin() + std::ptrdiff_t(off)));
    std::remove(path.c_str());
}

}  // namespace
