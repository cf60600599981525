// The serset store: values in every storage type with their minimum and
// maximum, the record window, the table of contents and its file numbers,
// variable references, and the temporary files.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "serset_fixture.h"
#include "zanto/core/paths.h"

namespace {

const double dot = DS_MISSING;
const double dot_a = ds_missval(1);

// Gives -1 when the file cannot be examined, which no real size can equal.
std::int64_t file_size(const char* path)
{
    struct stat sb;
    return ::stat(path, &sb) == 0 ? std::int64_t(sb.st_size) : -1;
}

}  // namespace

TEST_F(SersetTest, StorageTypesValuesAndRanges)
{
    ASSERT_EQ(begin({{"b", DS_BYTE},
                     {"i", DS_INT},
                     {"l", DS_LONG},
                     {"f", DS_FLOAT},
                     {"d", DS_DOUBLE},
                     {"s", 5, "%5s"},
                     {"m", DS_DOUBLE}}),
              0);
    row({5, -300, 70000, 0.1, 2.5, 0, dot}, {"ab"});
    // Too large for the type, a missing code, a float overflow, "."
    row({101, 32741, dot_a, 1e39, dot, 0, dot}, {"hello"});
    // 32740 is kept where 32741 in the row above became missing, which pins the upper limit of the
    // type.
    row({-127, 32740, -2147483647, -3.25, -1e300, 0, dot_a}, {""});
    ser_finishminmax();
    struct cell {
        int v;
        double values[3];
        double min, max;
    };
    const cell cells[] = {
        {0, {5, dot, -127}, -127, 5},
        {1, {-300, dot, 32740}, -300, 32740},
        {2, {70000, dot_a, -2147483647}, -2147483647, 70000},
        {3, {double(0.1f), dot, -3.25}, -3.25, double(0.1f)},
        {4, {2.5, dot, -1e300}, -1e300, 2.5},
        {6, {dot, dot, dot_a}, dot, dot},
    };
    for (const cell& c : cells) {
        SCOPED_TRACE(ser_varname(c.v));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(ser_getnum(c.v, i), c.values[i]) << "obs " << i;
        EXPECT_EQ(ser_varmin(c.v), c.min);
        EXPECT_EQ(ser_varmax(c.v), c.max);
    }
    char buf[DS_STRMAX + 1];
    EXPECT_STREQ(ser_getstr(5, 0, buf), "ab");
    EXPECT_STREQ(ser_getstr(5, 1, buf), "hello");  // full width, no terminator in the record
    EXPECT_STREQ(ser_getstr(5, 2, buf), "");
    // A string variable has no range, so both ends stay missing.
    EXPECT_EQ(ser_varmin(5), dot);
    EXPECT_EQ(ser_varmax(5), dot);
    EXPECT_EQ(ser_getnum(5, 0), dot);         // a string variable has no number
    EXPECT_STREQ(ser_getstr(0, 0, buf), "");  // a numeric one no text
}

TEST_F(SersetTest, ByteCodesAboveHundredAreMissing)
{
    ASSERT_EQ(begin({{"b", DS_BYTE}}), 0);
    row({1});
    row({2});
    unsigned char* r = ser_record(0);
    ASSERT_NE(r, nullptr);
    // Written straight into the record, past the conversion in ser_putnum that would turn 101 into
    // a missing value itself. The test is thus about how a stored code is read.
    r[0] = 101;
    ser_record(1)[0] = 102;
    // Direct writes to a record are followed by this call, since the store did not make the change
    // itself.
    ser_touch();
    EXPECT_EQ(ser_getnum(0, 0), dot);
    EXPECT_EQ(ser_getnum(0, 1), dot_a);
}

TEST_F(SersetTest, RecordWindowReloadsBeyondItsRecords)
{
    ASSERT_EQ(begin({{"x", DS_DOUBLE}}), 0);
    ASSERT_EQ(ser_state.lrecl, 8);
    // At 8 bytes a record this is 960000 bytes, more than two windows of 400000, so no single
    // window can hold the serset.
    const int n = 120000;
    for (int i = 0; i < n; ++i)
        row({double(i)});
    ASSERT_NE(ser_record(10), nullptr);
    // The window starts at the record that was asked for, not at a multiple of its size.
    EXPECT_EQ(ser_state.fobs, 10);
    // 400000 bytes hold records fobs .. fobs + 49999.
    ASSERT_NE(ser_record(10 + 49999), nullptr);
    EXPECT_EQ(ser_state.fobs, 10);
    // Record 50010 is the first one beyond the window 10 .. 50009, so it forces a reload.
    ASSERT_NE(ser_record(10 + 50000), nullptr);
    EXPECT_EQ(ser_state.fobs, 10 + 50000);
    // A change made in one window survives the window moving away.
    ser_putnum(-1, ser_record(70000), 0);
    // Record 5 lies before the window that holds 70000. Reading it moves the window away, and the
    // next line has to get the change back from the file.
    EXPECT_EQ(ser_getnum(0, 5), 5);
    EXPECT_EQ(ser_getnum(0, 70000), -1);
    // And the serset stopping being current.
    const int id = ser_curid();
    ASSERT_EQ(ser_release(), 0);
    ASSERT_FALSE(ser_setcurrent(id));
    EXPECT_EQ(ser_nobs(), n);
    // One flag for all records, so that a fault does not print up to 120000 failures.
    bool all = true;
    for (int i = 0; i < n; ++i)
        all = all && ser_getnum(0, i) == (i == 70000 ? -1 : i);
    EXPECT_TRUE(all);
    // Reads and writes of the file report trouble through a stored error, so a clean result above
    // is not enough by itself.
    EXPECT_EQ(ser_takeerror(), 0);
}

TEST_F(SersetTest, NoObservationsIsAHeaderOnly)
{
    ASSERT_EQ(begin({{"x", DS_DOUBLE}}), 0);
    const int id = ser_curid();
    ASSERT_EQ(ser_release(), 0);
    ASSERT_FALSE(ser_setcurrent(id));
    // Releasing and reopening has put the header in the file, and without records nothing follows
    // it.
    EXPECT_EQ(file_size(ser_state.fname), SER_HDRSIZE);
    EXPECT_EQ(ser_nobs(), 0);
    EXPECT_EQ(ser_nvars(), 1);
}

TEST_F(SersetTest, LowestFreeIdButEveryFileANewNumber)
{
    int ids[3];
    for (int& id : ids) {
        ASSERT_EQ(begin({{"x", DS_DOUBLE}}), 0);
        row({1});
        id = ser_curid();
    }
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(ids[2], 2);
    // The highest file number so far, as serset 2 was made last.
    const int last = ser_state.toc[2].fileno;
    EXPECT_FALSE(ser_drop(1));
    EXPECT_TRUE(ser_drop(1));  // no serset 1 any more
    ASSERT_EQ(begin({{"x", DS_DOUBLE}}), 0);
    // Id 1 is reused because it is the lowest free one, but its file number goes on from the last.
    // A new serset thus does not take over the file name of a dropped one.
    EXPECT_EQ(ser_curid(), 1);
    EXPECT_EQ(ser_state.toc[1].fileno, last + 1);
}

TEST_F(SersetTest, TwoThousandAtMost)
{
    ASSERT_EQ(begin({{"x", DS_DOUBLE}}), 0);
    // Every other entry taken (entries never written have no file to erase).
    for (int id = 1; id < SER_MAXSETS; ++id)
        ser_state.toc[id] = ser_tocentry{1000000 + id, 0};
    ser_reset();
    ser_addvar("x", DS_DOUBLE, "%9.0g");
    captured out;
    EXPECT_EQ(ser_new(), 1001);
    EXPECT_EQ(out.text(), "too many sersets\n");
    EXPECT_EQ(ser_curid(), -1);
    EXPECT_TRUE(ser_exists(0));
}

TEST_F(SersetTest, EmptyOrTooWideHeadersAreRefused)
{
    captured out;
    ser_reset();
    EXPECT_EQ(ser_new(), RC_TOOFEWVARS);
    ser_reset();
    // Seven strings of 244 bytes need 1708 bytes for a record, more than one may hold.
    for (int v = 0; v < 7; ++v)
        ser_addvar(("s" + std::to_string(v)).c_str(), 244, "%244s");
    EXPECT_EQ(ser_new(), RC_TOOMANYVARS);
    // A search and not a comparison, because the same capture also holds what the first refused
    // header printed.
    EXPECT_NE(out.text().find("serset:  too many string variables\n"), std::string::npos);
    EXPECT_FALSE(ser_exists(0));
    ser_reset();
    for (int v = 0; v < SER_MAXVARS; ++v)
        EXPECT_FALSE(ser_addvar("x", DS_BYTE, "%8.0g"));
    // True means the table is full. The extra variable is not counted, and the repeated name x was
    // no obstacle before that.
    EXPECT_TRUE(ser_addvar("x", DS_BYTE, "%8.0g"));
    EXPECT_EQ(ser_state.hdr.nv, SER_MAXVARS);
}

TEST_F(SersetTest, VariableReferences)
{
    {
        captured out;
        // Results from 0 up are variable indexes, so errors come back as negated return codes.
        EXPECT_EQ(ser_varref("1", true), -RC_SYNTAX);
        EXPECT_EQ(out.text(), "no serset in use\n");
    }
    ASSERT_EQ(begin({{"y", DS_DOUBLE}, {"L.gdp", DS_DOUBLE}, {"LD.gdp", DS_DOUBLE}}), 0);
    const std::string name33(33, 'g');
    struct ref {
        std::string text;
        int result;
        const char* message;
    };
    // Numbers count from 1, so "3" is index 2. Operators are brought to one form before the names
    // are compared: D1L.gdp finds LD.gdp. Case matters, and a null message stands for the usual
    // text built from the reference.
    const ref refs[] = {
        {"y", 0, ""},
        {"3", 2, ""},
        {"L.gdp", 1, ""},
        {"L1.gdp", 1, ""},  // the canonical form of the prefix
        {"D1L.gdp", 2, ""},
        {"0", -RC_NOTFOUND, "serset variable 0 not found\n"},
        {"4", -RC_NOTFOUND, "serset variable 4 not found\n"},
        {"gdp", -RC_NOTFOUND, "serset variable gdp not found\n"},
        {"Q.gdp", -RC_NOTFOUND, "serset variable Q.gdp not found\n"},
        {"L." + name33, -RC_NOTFOUND, nullptr},
        {"Y", -RC_NOTFOUND, "serset variable Y not found\n"},
    };
    for (const ref& r : refs) {
        SCOPED_TRACE(r.text);
        captured out;
        EXPECT_EQ(ser_varref(r.text.c_str(), true), r.result);
        const std::string expected = r.message ? r.message : "serset variable " + r.text + " not found\n";
        EXPECT_EQ(out.text(), expected);
    }
    captured silent;
    // Without the flag the code is the same, but nothing is printed.
    EXPECT_EQ(ser_varref("zz", false), -RC_NOTFOUND);
    EXPECT_EQ(silent.text(), "");
}

TEST_F(SersetTest, AnUnreadableFileDropsItsSerset)
{
    struct damage {
        const char* what;
        void (*apply)(const char* path);
    };
    const damage cases[] = {
        {"header with 500 variables",
         [](const char* path) {
             // Opened for both input and output so that the file is not truncated. Only the first
             // four bytes, which hold the number of variables, are replaced.
             std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
             const std::int32_t nv = 500;
             f.write(reinterpret_cast<const char*>(&nv), 4);
         }},
        {"records missing", [](const char* path) { std::filesystem::resize_file(path, SER_HDRSIZE + 8); }},
        {"file gone", [](const char* path) { std::remove(path); }},
    };
    for (const damage& d : cases) {
        SCOPED_TRACE(d.what);
        ASSERT_EQ(begin({{"x", DS_DOUBLE}}), 0);
        for (int i = 0; i < 3; ++i)
            row({double(i)});
        const int id = ser_curid();
        // Copied while the serset is current, because the path is needed after the release and
        // again after the drop.
        const std::string path = ser_state.fname;
        // The damage must come after the release, so that the file is written out and setcurrent
        // has to load it again.
        ASSERT_EQ(ser_release(), 0);
        d.apply(path.c_str());
        EXPECT_TRUE(ser_setcurrent(id));
        EXPECT_FALSE(ser_exists(id));
        EXPECT_EQ(ser_curid(), -1);
        // Dropping the serset erases its damaged file too, and each case starts with an empty
        // table.
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

TEST_F(SersetTest, FilesAreOwnersAndNeverFollowLinks)
{
    char next[PATH_BUFSIZE];
    // Works out the name the next serset will use from the counter, so that something can be put
    // there first. The comparison with fname below confirms the guess.
    tmp_filename(next, sizeof next, 'J', std::uint32_t(ser_state.filecounter + 1));
    const std::string victim = std::string(next) + ".victim";
    {
        std::ofstream(victim) << "keep";
    }
    std::filesystem::remove(next);
    // A store that opened the name as it stands would write through the link into the other file.
    std::filesystem::create_symlink(victim, next);
    ASSERT_EQ(begin({{"x", DS_DOUBLE}}), 0);
    row({1});
    ASSERT_EQ(std::string(ser_state.fname), next);
    ASSERT_EQ(ser_release(), 0);
    std::string content;
    std::ifstream(victim) >> content;
    EXPECT_EQ(content, "keep");
    // symlink_status looks at the name itself. The plain status call would follow a remaining link
    // and report a regular file as well.
    const auto st = std::filesystem::symlink_status(next);
    EXPECT_EQ(st.type(), std::filesystem::file_type::regular);
    EXPECT_EQ(st.permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The fixture clears away only serset files, so this one is removed by hand.
    std::filesystem::remove(victim);
}

TEST_F(SersetTest, AccessorsOutOfRange)
{
    char buf[DS_STRMAX + 1];
    // With no serset the count is -1, which differs from the 0 of an empty one.
    EXPECT_EQ(ser_nobs(), -1);
    EXPECT_EQ(ser_vartype(0), 0);
    EXPECT_EQ(ser_varmin(0), dot);
    EXPECT_EQ(ser_getnum(0, 0), dot);
    EXPECT_STREQ(ser_getstr(0, 0, buf), "");
    EXPECT_EQ(ser_exprnum(1, 1), dot);
    ASSERT_EQ(begin({{"x", DS_DOUBLE}, {"s", 3, "%3s"}}), 0);
    row({7, 0}, {"abc"});
    row({8, 0}, {"de"});
    // Two variables and two records, so index 2 is the first one outside in either direction.
    EXPECT_EQ(ser_getnum(2, 0), dot);
    EXPECT_EQ(ser_getnum(0, -1), dot);
    EXPECT_EQ(ser_getnum(0, 2), dot);
    EXPECT_EQ(ser_record(2), nullptr);
    EXPECT_EQ(ser_vartype(-1), 0);
    EXPECT_STREQ(ser_varname(2), "");
    // serset(i, j) and strserset(i, j): numbered from 1, rounded.
    EXPECT_EQ(ser_exprnum(1.4, 1.6), 8);
    EXPECT_EQ(ser_exprnum(1, dot), dot);
    ser_exprstr(2, 1, buf, sizeof buf);
    EXPECT_STREQ(buf, "abc");
    // The size includes the terminator, so 3 bytes leave room for two characters.
    ser_exprstr(2, 1, buf, 3);
    EXPECT_STREQ(buf, "ab");
    ser_exprstr(1, 1, buf, sizeof buf);
    EXPECT_STREQ(buf, "");
}
