// Reading the observations of a dataset file: the positional reads on worker
// threads against the in-order reads of the same bytes (a buffer source, as
// from a pipe), with one and with four threads, over every storage type,
// strings and missing values in both byte orders; files that end early or
// fail half-way; a pipe.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <cstring>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "dta_fixture.h"
#include "dta_private.h"
#include "dta_snapshot.h"
#include "mrg_using.h"
#include "zanto/platform/plat_raw.h"
#include "zanto/data/datamgmt.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/platform/workers.h"
#include "support/quoting.h"
int cmd_use(int);
int cmd_save(int);
int cmd_append(int);

namespace {

using dtafix::run;
using dtafix::scratch;
using dtafix::stamp_at;
using dtafix::stamp_len;
using dtafix::unstamped;

// Several pieces of about a megabyte each (and several read chunks in each).
constexpr int kObs = 100000;
constexpr int kWidth = 1 + 2 + 4 + 4 + 8 + 7;  // byte int long float double str7

// A release-113 file of kObs observations in the given byte order (1 most
// significant byte first, 2 least first): every numeric type with some
// values missing (every missing code in turn), a str7 with empty texts.
std::vector<unsigned char> make_file(int byteorder, int nobs = kObs)
{
    dtafix::bytes_out o;
    o.big = byteorder == 1;
    o.u8(113);
    o.u8(unsigned(byteorder));
    o.u8(1);
    o.u8(0);
    o.i16(6);
    o.i32(nobs);
    o.text("many records", 81);
    o.text("15 Dec 2026 03:30", 18);
    const unsigned char types[6] = {DS_BYTE, DS_INT, DS_LONG, DS_FLOAT, DS_DOUBLE, 7};
    o.raw(types, 6);
    for (const char* n : {"b", "i", "l", "f", "d", "s"})
        o.text(n, 33);
    for (int k = 0; k < 7; ++k)
        o.i16(0);
    for (const char* f : {"%8.0g", "%8.0g", "%12.0g", "%9.0g", "%10.0g", "%9s"})
        o.text(f, 12);
    for (int k = 0; k < 6; ++k)
        o.text("", 33);
    for (int k = 0; k < 6; ++k)
        o.text(k == 4 ? "a double" : "", 81);
    o.u8(0);
    o.i32(0);
    for (int i = 0; i < nobs; ++i) {
        const std::uint32_t code = std::uint32_t(i / 7 % 27);
        if (i % 7 == 0)
            o.u8(101 + code);
        else
            o.u8(std::uint8_t(std::int8_t(i % 201 - 100)));
        if (i % 11 == 0)
            o.i16(32741 + int(code));
        else
            o.i16(i * 7919 % 65000 - 32500);
        if (i % 13 == 0)
            o.i32(2147483621 + std::int64_t(code));
        else
            o.i32(std::int64_t(i) * 40503 % 4000000000 - 2000000000);
        if (i % 17 == 0)
            o.f32bits(0x7F000000u + code * 0x800u);
        else
            o.f32(float(i) * 0.37f - 1000.0f);
        if (i % 19 == 0)
            o.f64bits(0x7FE0000000000000ull + (std::uint64_t(code) << 40));
        else
            o.f64(double(i) / 3.0 - 1e4);
        o.text(i % 5 == 0 ? "" : "s" + std::to_string(i), 7);
    }
    return o.b;
}

// The records of every observation, byte for byte.
std::vector<unsigned char> records()
{
    const int w = ds_usedwidth();
    std::vector<unsigned char> out(std::size_t(ds_nobs()) * std::size_t(w));
    for (int i = 1; i <= ds_nobs(); ++i)
        ds_getrecord(out.data() + std::size_t(i - 1) * std::size_t(w), i, w);
    return out;
}

void write_file(const std::string& path, const std::vector<unsigned char>& b)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(b.data(), 1, b.size(), f), b.size());
    std::fclose(f);
}

// Runs with n worker threads; back to the machine's number at the end.
struct workers_guard {
    explicit workers_guard(unsigned n) { plat_setworkers(n); }
    ~workers_guard() { plat_setworkers(0); }
};

// Erases a scratch file at the end, also when the test fails.
struct eraser {
    std::string path;
    ~eraser() { std::remove(path.c_str()); }
};

class DtaRecords : public DataStore {
protected:
    void SetUp() override
    {
        init(std::size_t(16) << 20);
        ds_obsarea.nvar = 0;
        ds_obsarea.nobs = 0;
    }
    static int read_mem(const std::vector<unsigned char>& file)
    {
        dta_src in;
        in.mem = file.data();
        in.memlen = file.size();
        return dta_read(in, dta_loadopts{});
    }
    // Reads a file through its descriptor, with an optional positional read
    // in place of the system's.
    static int read_fd(const std::string& path, long (*pread)(int, void*, std::size_t, std::int64_t) = nullptr)
    {
        std::snprintf(fname_buf, sizeof fname_buf, "%s", "rec.dta");
        const int fd = plat_open(path.c_str(), PLAT_RDONLY);
        EXPECT_GE(fd, 0);
        dta_src in;
        in.fd = fd;
        in.pread = pread;
        const int rc = dta_read(in, dta_loadopts{});
        plat_close(fd);
        return rc;
    }
    // Reads bytes written into a pipe by another thread.
    static int read_pipe(const std::vector<unsigned char>& file)
    {
        std::snprintf(fname_buf, sizeof fname_buf, "%s", "rec.dta");
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        std::thread writer([&] {
            std::size_t done = 0;
            while (done < file.size()) {
                const ssize_t w = ::write(fds[1], file.data() + done, file.size() - done);
                if (w <= 0)
                    break;
                done += std::size_t(w);
            }
            ::close(fds[1]);
        });
        dta_src in;
        in.fd = fds[0];
        const int rc = dta_read(in, dta_loadopts{});
        // Whatever the reader left in the pipe, so that the writer ends.
        char sink[4096];
        while (::read(fds[0], sink, sizeof sink) > 0) {}
        writer.join();
        ::close(fds[0]);
        return rc;
    }
};

TEST_F(DtaRecords, ThreadedReadsGiveTheInOrderBytes)
{
    for (int order : {1, 2}) {
        const auto file = make_file(order);
        const std::string path = scratch("rec" + std::to_string(order) + ".dta");
        eraser gone{path};
        write_file(path, file);
        ASSERT_EQ(read_mem(file), 0);
        ASSERT_EQ(ds_nobs(), kObs);
        ASSERT_EQ(ds_usedwidth(), kWidth);
        const auto expect = records();
        const dta_snapshot whole = dta_snapshot::take();
        // Values read independently of the reader: observation 2 (i = 1) and
        // observation 1, whose numbers are all ".".
        EXPECT_EQ(ds_getnum(1, 2), -99.0);
        EXPECT_EQ(ds_getnum(2, 2), 7919.0 - 32500.0);
        EXPECT_EQ(ds_getnum(3, 2), 40503.0 - 2e9);
        EXPECT_EQ(ds_getnum(4, 2), double(0.37f - 1000.0f));
        EXPECT_EQ(ds_getnum(5, 2), 1.0 / 3.0 - 1e4);
        for (int v = 1; v <= 5; ++v)
            EXPECT_EQ(bits(ds_getnum(v, 1)), bits(DS_MISSING)) << v;
        char s[16];
        EXPECT_STREQ(ds_getstr(6, 2, s), "s1");
        for (unsigned n : {1u, 4u}) {
            workers_guard g(n);
            ASSERT_EQ(read_fd(path), 0) << order << ' ' << n;
            EXPECT_GT(ds_obsarea.lrecl, kWidth);  // records moved up to wider slots
            EXPECT_EQ(records(), expect) << order << ' ' << n;
            EXPECT_TRUE(same_data(whole, dta_snapshot::take())) << order << ' ' << n;
            EXPECT_FALSE(ds_obsarea.changed);
        }
        // Slots that a sort has moved (every other pair swapped, so that no
        // chunk lies in order): the records go through the index.
        for (unsigned n : {1u, 4u}) {
            workers_guard g(n);
            for (int i = 1; i + 1 <= ds_nobs(); i += 4)
                obs_swap(i, i + 1);
            for (int i = 1; i <= ds_nobs(); ++i)
                std::memset(ds_celladdr(1, i), 0, kWidth);
            const int fd = plat_open(path.c_str(), PLAT_RDONLY);
            ASSERT_GE(fd, 0);
            dta_src in;
            in.fd = fd;
            ASSERT_TRUE(in.seek(std::int64_t(file.size()) - std::int64_t(kObs) * kWidth));
            dta_detail::swap_list cells;
            if (order == 1)
                for (int v = 1; v <= 5; ++v)
                    if (ds_typewidth(var_type(v)) > 1)
                        cells.emplace_back(std::uint32_t(ds_vartab.mapi[v - 1]), ds_typewidth(var_type(v)));
            EXPECT_TRUE(dta_detail::read_records(in, kObs, kWidth, cells));
            EXPECT_EQ(in.tell(), std::int64_t(file.size()));
            plat_close(fd);
            EXPECT_EQ(records(), expect) << order << ' ' << n;
        }
    }
    // Both byte orders load the same records.
    ASSERT_EQ(read_mem(make_file(1)), 0);
    const auto hilo = records();
    ASSERT_EQ(read_mem(make_file(2)), 0);
    EXPECT_EQ(records(), hilo);
}

// A release-113 file, least significant byte first, whose records are
// `width` bytes wide: a byte, a str7, a double, a double and a string, or
// two str80; every cell of observation i made from i.  The data section
// starts at *data.
std::vector<unsigned char> file_of_width(int width, int nobs, std::size_t* data)
{
    std::vector<int> types;
    if (width == 1)
        types = {DS_BYTE};
    else if (width == 7)
        types = {7};
    else if (width == 8)
        types = {DS_DOUBLE};
    else if (width == 160)
        types = {80, 80};
    else
        types = {DS_DOUBLE, width - 8};
    const int nvar = int(types.size());
    dtafix::bytes_out o;
    o.u8(113);
    o.u8(2);
    o.u8(1);
    o.u8(0);
    o.i16(nvar);
    o.i32(nobs);
    o.text("", 81);
    o.text("15 Dec 2026 03:30", 18);
    for (int t : types)
        o.u8(unsigned(t));
    for (int v = 0; v < nvar; ++v)
        o.text("v" + std::to_string(v + 1), 33);
    for (int k = 0; k <= nvar; ++k)
        o.i16(0);
    for (int t : types)
        o.text(ds_isstrtype(t) ? "%9s" : "%9.0g", 12);
    for (int v = 0; v < nvar; ++v)
        o.text("", 33);
    for (int v = 0; v < nvar; ++v)
        o.text("", 81);
    o.u8(0);
    o.i32(0);
    *data = o.b.size();
    for (int i = 0; i < nobs; ++i)
        for (int t : types) {
            if (t == DS_BYTE)
                o.u8(unsigned(i % 100));
            else if (t == DS_DOUBLE)
                o.f64(double(i) * 0.25 - 7.0);
            else
                o.text(i % 9 == 0 ? "" : "r" + std::to_string(i) + std::string(std::size_t(i % 80), 'x'),
                       std::size_t(t));
        }
    return o.b;
}

// Records narrower than their slots reach them whole and untouched by their
// neighbours, at every width the copy treats apart (under 8 bytes, whole
// words, a last word that overlaps the one before, more than 64 bytes), on
// one thread and on four: the records in memory are the file's data
// section, byte for byte.
TEST_F(DtaRecords, RecordsOfEveryWidthReachTheirSlots)
{
    for (int width : {1, 7, 8, 9, 15, 16, 17, 26, 33, 63, 64, 65, 88, 160}) {
        const int nobs = int(2 * dta_detail::dta_ioblock / std::size_t(width) + 5);
        std::size_t data = 0;
        const auto file = file_of_width(width, nobs, &data);
        ASSERT_EQ(file.size(), data + std::size_t(nobs) * std::size_t(width));
        const std::vector<unsigned char> want(file.begin() + std::ptrdiff_t(data), file.end());
        const std::string path = scratch("width" + std::to_string(width) + ".dta");
        eraser gone{path};
        write_file(path, file);
        for (unsigned n : {1u, 4u}) {
            workers_guard g(n);
            ds_freearea();
            ASSERT_EQ(ds_layout(std::size_t(64) << 20), 0);
            ASSERT_EQ(read_fd(path), 0) << width << ' ' << n;
            ASSERT_EQ(ds_nobs(), nobs) << width << ' ' << n;
            ASSERT_EQ(ds_usedwidth(), width) << width << ' ' << n;
            EXPECT_GT(ds_obsarea.lrecl, width) << width << ' ' << n;
            EXPECT_TRUE(records() == want) << width << ' ' << n;
        }
    }
}

// A data area just large enough for the file's observations holds records
// exactly as wide as the file's, one after another: they are read in place.
TEST_F(DtaRecords, RecordsAsWideAsTheFileAreReadInPlace)
{
    const auto file = make_file(2);
    const std::string path = scratch("inplace.dta");
    eraser gone{path};
    write_file(path, file);
    ASSERT_EQ(read_mem(file), 0);
    const auto expect = records();
    bool inplace = false;
    for (std::size_t extra = 0; extra < 8192 && !inplace; extra += 256) {
        ds_freearea();
        ASSERT_EQ(ds_layout(std::size_t(kObs + 1) * (kWidth + 4) + 64 + extra), 0);
        for (unsigned n : {1u, 4u}) {
            workers_guard g(n);
            if (read_fd(path) != 0)
                break;
            if (ds_obsarea.stride != kWidth)
                break;
            inplace = true;
            EXPECT_EQ(records(), expect) << n;
        }
    }
    EXPECT_TRUE(inplace);
}

// `save` and `use` of the same data: what comes back is what was saved, with
// one thread and with four, whether or not the records lie in memory as wide
// as in the file.
TEST_F(DtaRecords, SaveAndUseRoundTrip)
{
    const std::string path = scratch("round.dta");
    eraser gone{path};
    for (int nobs : {1, 3, 40000, kObs}) {
        ASSERT_EQ(read_mem(make_file(2, nobs)), 0);
        ASSERT_EQ(run(cmd_save, ztest::cmd_quote(path) + ", replace"), 0);
        const auto expect = records();
        const dta_snapshot before = dta_snapshot::take();
        for (unsigned n : {1u, 4u}) {
            workers_guard g(n);
            ASSERT_EQ(run(cmd_use, ztest::cmd_quote(path) + ", clear"), 0) << nobs << ' ' << n;
            EXPECT_EQ(records(), expect) << nobs << ' ' << n;
            EXPECT_TRUE(same_data(before, dta_snapshot::take())) << nobs << ' ' << n;
        }
    }
}

// A file that ends before its observations do is refused before anything is
// loaded: the data in memory stay.
TEST_F(DtaRecords, TruncatedFileLeavesTheData)
{
    ASSERT_EQ(read_mem(make_file(2, 50)), 0);
    const dta_snapshot before = dta_snapshot::take();
    auto file = make_file(2);
    file.resize(file.size() / 2);
    const std::string path = scratch("cut.dta");
    eraser gone{path};
    write_file(path, file);
    for (unsigned n : {1u, 4u}) {
        workers_guard g(n);
        out_capture cap(255);
        EXPECT_EQ(read_fd(path), 688);
        EXPECT_NE(cap.text().find("file rec.dta is corrupt"), std::string::npos) << cap.text();
        EXPECT_TRUE(same_data(before, dta_snapshot::take()));
    }
}

// A read that fails or comes back short half-way through the observations
// (the file shrank, the disk failed): "is corrupt", and the dataset is empty,
// as when an in-order read ends early.
long short_at_half(int fd, void* buf, std::size_t n, std::int64_t offset)
{
    const long r = plat_pread(fd, buf, n, offset);
    return offset > std::int64_t(kObs / 2) * kWidth ? std::min<long>(r, long(n / 2)) : r;
}
long fails_at_half(int fd, void* buf, std::size_t n, std::int64_t offset)
{
    return offset > std::int64_t(kObs / 2) * kWidth ? -1 : plat_pread(fd, buf, n, offset);
}

TEST_F(DtaRecords, FailedReadHalfWayEmptiesTheDataset)
{
    const std::string path = scratch("half.dta");
    eraser gone{path};
    const auto file = make_file(1);
    write_file(path, file);
    auto cut = file;
    cut.resize(file.size() - std::size_t(kObs / 2) * kWidth);
    for (auto* pread : {short_at_half, fails_at_half}) {
        for (unsigned n : {1u, 4u}) {
            workers_guard g(n);
            ASSERT_EQ(read_mem(make_file(2, 50)), 0);
            out_capture cap(255);
            EXPECT_EQ(read_fd(path, pread), 688);
            EXPECT_NE(cap.text().find("file rec.dta is corrupt"), std::string::npos) << cap.text();
            EXPECT_EQ(ds_nvar(), 0);
            EXPECT_EQ(ds_nobs(), 0);
        }
    }
    // A pipe that ends half-way through the observations, read in order:
    // the same code, the same empty dataset.
    ASSERT_EQ(read_mem(make_file(2, 50)), 0);
    EXPECT_EQ(read_pipe(cut), 688);
    EXPECT_EQ(ds_nvar(), 0);
    EXPECT_EQ(ds_nobs(), 0);
}

// A pipe has no positions: it is read in order, and reads the same.
TEST_F(DtaRecords, PipeIsReadInOrder)
{
    const auto file = make_file(1, 30000);
    ASSERT_EQ(read_mem(file), 0);
    const auto expect = records();
    workers_guard g(4);
    const int rc = read_pipe(file);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(records(), expect);
}

// append as it was: every using record through mrg_addobs and
// mrg_addusingobs in turn.
int append_by_record(const std::string& path)
{
    std::snprintf(fname_buf, sizeof fname_buf, "%s", path.c_str());
    mrg_using u;
    const int nobs0 = ds_nobs();
    int rc = mrg_openusing(u, "");
    while (rc == 0) {
        const unsigned char* rec = mrg_nextrec(u, &rc);
        if (!rec)
            break;
        if ((rc = mrg_addobs()))
            break;
        rc = mrg_addusingobs(ds_nobs(), u, rec);
    }
    if (rc == 0)
        rc = mrg_readlabels(u);
    if (rc) {
        mrg_undo(u, nobs0);
        return rc;
    }
    ds_obsarea.nvar_committed = ds_nvar();
    return 0;
}

std::vector<int> types()
{
    std::vector<int> t;
    for (int v = 1; v <= ds_nvar(); ++v)
        t.push_back(var_type(v));
    return t;
}

// append on 1 and 4 worker threads against the record-by-record loop: the
// same variables, types and bytes of every record, in both byte orders of
// the using file, onto a master read from a file and onto one whose types
// are narrower (a variable widened half-way through a chunk, a shorter
// string, a variable the using file lacks), over several chunks.
TEST_F(DtaRecords, AppendInChunksGivesTheRecordByRecordBytes)
{
    ds_freearea();
    ASSERT_EQ(ds_layout(std::size_t(64) << 20), 0);
    for (int byteorder : {1, 2}) {
        const std::string path = scratch("using" + std::to_string(byteorder) + ".dta");
        eraser gone{path};
        write_file(path, make_file(byteorder, 300000));
        for (int master : {0, 1}) {
            auto setup = [&] {
                ds_obsarea.nvar = 0;
                ds_obsarea.nobs = 0;
                if (master == 0) {
                    ASSERT_EQ(read_mem(make_file(2, 1000)), 0);
                    return;
                }
                ASSERT_EQ(var_add("b", DS_BYTE), 0);
                ASSERT_EQ(var_add("i", DS_BYTE), 0);
                ASSERT_EQ(var_add("x", DS_DOUBLE), 0);
                ASSERT_EQ(var_add("s", 3), 0);
                set_obs(5);
                for (int i = 1; i <= 5; ++i) {
                    ds_putnum(1, i, i);
                    ds_putnum(2, i, -i);
                    ds_putnum(3, i, i * 0.5);
                    ds_putstrz(4, i, "abc");
                }
                ds_obsarea.nvar_committed = ds_nvar();
            };
            const std::string what = "byte order " + std::to_string(byteorder) + ", master " + std::to_string(master);
            setup();
            ASSERT_EQ(append_by_record(path), 0) << what;
            const auto want = records();
            const auto want_types = types();
            const int want_nobs = ds_nobs();
            for (unsigned n : {1u, 4u}) {
                workers_guard g(n);
                setup();
                ASSERT_EQ(run(cmd_append, "using \"" + path + "\""), 0) << what << ", " << n << " workers";
                EXPECT_EQ(ds_nobs(), want_nobs) << what << ", " << n << " workers";
                EXPECT_EQ(types(), want_types) << what << ", " << n << " workers";
                EXPECT_TRUE(records() == want) << what << ", " << n << " workers";
            }
        }
    }
}

// The positional reads of append's workers: counted on their way to the
// file, or failing or coming back short half-way through the using records.
std::atomic<long> counted_reads{0};
long counting_read(int fd, void* buf, std::size_t n, std::int64_t offset)
{
    ++counted_reads;
    return plat_pread(fd, buf, n, offset);
}
struct pread_guard {
    explicit pread_guard(long (*f)(int, void*, std::size_t, std::int64_t)) { dta_detail::dta_pread = f; }
    ~pread_guard() { dta_detail::dta_pread = nullptr; }
};

// append reads the records of a using file at their places, on one worker
// thread and on four, in pieces of the cache's size across several chunks;
// a read that fails or comes back short half-way through them gives "is
// corrupt" and leaves the master as it was, as a file found short does.
TEST_F(DtaRecords, AppendReadsTheUsingRecordsAtTheirPlaces)
{
    ds_freearea();
    ASSERT_EQ(ds_layout(std::size_t(64) << 20), 0);
    const std::string path = scratch("placed.dta");
    eraser gone{path};
    write_file(path, make_file(1, 300000));
    auto master = [] {
        ds_obsarea.nvar = 0;
        ds_obsarea.nobs = 0;
        ASSERT_EQ(read_mem(make_file(2, 1000)), 0);
    };
    master();
    ASSERT_EQ(append_by_record(path), 0);
    const auto want = records();
    for (unsigned n : {1u, 4u}) {
        workers_guard g(n);
        master();
        counted_reads = 0;
        {
            pread_guard hook(counting_read);
            ASSERT_EQ(run(cmd_append, "using \"" + path + "\""), 0) << n;
        }
        EXPECT_GE(counted_reads.load(), long(300000 * std::size_t(kWidth) / dta_detail::dta_readchunk)) << n;
        EXPECT_TRUE(records() == want) << n;
        for (auto* pread : {short_at_half, fails_at_half}) {
            master();
            const dta_snapshot before = dta_snapshot::take();
            pread_guard hook(pread);
            out_capture cap(255);
            EXPECT_EQ(run(cmd_append, "using \"" + path + "\""), 688) << n;
            EXPECT_NE(cap.text().find("is corrupt"), std::string::npos) << cap.text();
            EXPECT_TRUE(same_data(before, dta_snapshot::take())) << n;
        }
    }
}

// save on 1 and 4 worker threads: the data section of the file holds every
// record in observation order with zeros after each text, from records out
// of their made order in a wider record area (gathered block by block), at
// counts around the block's size.
TEST_F(DtaRecords, SaveWritesEveryRecordInOrder)
{
    ds_freearea();
    ASSERT_EQ(ds_layout(std::size_t(64) << 20), 0);
    const std::string path = scratch("blocks.dta");
    eraser gone{path};
    const int per_block = int(dta_detail::dta_ioblock / std::size_t(kWidth));
    for (int nobs : {1, 2, per_block - 1, per_block, per_block + 1, 2 * per_block + 7})
        for (unsigned n : {1u, 4u}) {
            workers_guard g(n);
            ds_obsarea.nvar = 0;
            ds_obsarea.nobs = 0;
            ASSERT_EQ(read_mem(make_file(2, nobs)), 0);
            ASSERT_EQ(ds_growwidth(6), 0);
            for (int k = 0; k < nobs / 3; ++k)
                obs_swap(1 + int(std::int64_t(k) * 7919 % nobs), 1 + int(std::int64_t(k) * 104729 % nobs));
            // Old bytes after the texts' ends, which the file must not carry.
            const int s = ds_nvar();
            for (int i = 1; i <= nobs; i += 3) {
                unsigned char* p = ds_celladdr(s, i);
                const std::size_t len = strnlen(reinterpret_cast<const char*>(p), 7);
                for (std::size_t k = len + 1; k < 7; ++k)
                    p[k] = 'z';
            }
            std::vector<unsigned char> want(std::size_t(nobs) * kWidth);
            for (int i = 1; i <= nobs; ++i) {
                unsigned char* rec = want.data() + std::size_t(i - 1) * kWidth;
                ds_getrecord(rec, i, kWidth);
                unsigned char* text = rec + kWidth - 7;
                const std::size_t len = strnlen(reinterpret_cast<const char*>(text), 7);
                std::memset(text + len, 0, 7 - len);
            }
            ASSERT_EQ(run(cmd_save, "\"" + path + "\", replace"), 0) << nobs << ' ' << n;
            std::FILE* f = std::fopen(path.c_str(), "rb");
            ASSERT_NE(f, nullptr);
            std::fseek(f, 0, SEEK_END);
            const long size = std::ftell(f);
            ASSERT_GE(size, long(want.size()));
            std::vector<unsigned char> got(want.size());
            std::fseek(f, size - long(want.size()), SEEK_SET);
            ASSERT_EQ(std::fread(got.data(), 1, got.size(), f), got.size());
            std::fclose(f);
            EXPECT_TRUE(got == want) << nobs << ' ' << n;
        }
}

// Reads a whole file.
std::vector<unsigned char> slurp_file(const std::string& path)
{
    std::vector<unsigned char> b;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return b;
    unsigned char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        b.insert(b.end(), buf, buf + n);
    std::fclose(f);
    return b;
}

// The names in a folder.
std::vector<std::string> folder_names(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A positional write that refuses the third piece of records and every one
// after it, as a full disk would.
std::atomic<int> pwrites_left{0};
long failing_pwrite(int fd, const void* buf, std::size_t n, std::int64_t offset)
{
    if (pwrites_left.fetch_sub(1) <= 0)
        return -1;
    return plat_pwrite(fd, buf, n, offset);
}

// save writes the records piece by piece at their places in the file, on
// worker threads: one file, byte for byte, on one thread and on four (the
// time stamp aside), from records in and out of their made order, whether or
// not the save waits for the disk (once, after the last piece); a piece
// that cannot be written (the disk full) ends the save with 699 and leaves
// the file that was there, the folder without a temporary file and the data
// in memory as they were.
TEST_F(DtaRecords, SaveWritesPiecesInPlaceAndAFailedOneKeepsTheOldFile)
{
    ds_freearea();
    ASSERT_EQ(ds_layout(std::size_t(64) << 20), 0);
    const std::string path = scratch("pieces.dta");
    eraser gone{path};
    const int per_block = int(dta_detail::dta_ioblock / std::size_t(kWidth));
    const int nobs = 3 * per_block + 5;
    for (bool scrambled : {false, true}) {
        ASSERT_EQ(read_mem(make_file(2, nobs)), 0);
        if (scrambled)
            for (int k = 0; k < nobs / 3; ++k)
                obs_swap(1 + int(std::int64_t(k) * 7919 % nobs), 1 + int(std::int64_t(k) * 104729 % nobs));
        std::vector<unsigned char> one;
        for (unsigned n : {1u, 4u}) {
            workers_guard g(n);
            // A save hands every piece to the page cache and to the thread
            // that starts the disk on it, and waits for the disk once, at the
            // end; a copy that is not kept (preserve's) does neither.
            for (bool durable : {true, false}) {
                const dta_detail::dta_writecounts was = dta_detail::dta_writestats;
                std::snprintf(fname_buf, sizeof fname_buf, "%s", path.c_str());
                ASSERT_EQ(dta_save(true, true, false, false, true, durable), 0) << scrambled << ' ' << n;
                const long pieces = dta_detail::dta_writestats.pieces - was.pieces;
                EXPECT_GE(pieces, 4) << scrambled << ' ' << n;
                EXPECT_EQ(dta_detail::dta_writestats.writebacks - was.writebacks, durable ? pieces : 0)
                    << scrambled << ' ' << n;
                EXPECT_EQ(dta_detail::dta_writestats.syncs - was.syncs, durable ? 1 : 0) << scrambled << ' ' << n;
                const auto saved = slurp_file(path);
                ASSERT_GT(saved.size(), stamp_at + stamp_len);
                const auto file = unstamped(saved);
                if (one.empty())
                    one = file;
                else
                    EXPECT_TRUE(file == one) << scrambled << ' ' << n << ' ' << durable;
            }
        }
        // What a good save wrote stays when the next one fails.
        const auto kept = slurp_file(path);
        const auto names = folder_names(std::filesystem::path(path).parent_path().string());
        const auto in_memory = records();
        for (unsigned n : {1u, 4u}) {
            workers_guard g(n);
            pwrites_left = 2;
            dta_detail::dta_pwrite = failing_pwrite;
            const int rc = run(cmd_save, ztest::cmd_quote(path) + ", replace");
            dta_detail::dta_pwrite = nullptr;
            EXPECT_EQ(rc, 699) << scrambled << ' ' << n;
            EXPECT_TRUE(slurp_file(path) == kept) << scrambled << ' ' << n;
            EXPECT_EQ(folder_names(std::filesystem::path(path).parent_path().string()), names) << scrambled << ' ' << n;
            EXPECT_TRUE(records() == in_memory) << scrambled << ' ' << n;
        }
    }
}

// The disk is started on every piece of a durable save for as long as the
// writers write, one piece after another, even when a start has to wait (a
// busy disk): the thread that starts them goes on after a slow one.  Here
// the first start takes 50 ms, and the writes from the third piece on wait
// until a second piece has been started (5 s at most, once); the save is
// whole and waits for the disk once.
std::mutex starts_m;
std::condition_variable starts_cv;
int starts = 0;
void slow_first_start(int fd, std::int64_t offset, std::int64_t n)
{
    bool first;
    {
        const std::lock_guard<std::mutex> lock(starts_m);
        first = starts == 0;
    }
    if (first)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    plat_startwriteback(fd, offset, n);
    const std::lock_guard<std::mutex> lock(starts_m);
    ++starts;
    starts_cv.notify_all();
}
std::atomic<int> writes_seen{0};
long write_after_second_start(int fd, const void* buf, std::size_t n, std::int64_t offset)
{
    if (writes_seen.fetch_add(1) >= 2) {
        std::unique_lock<std::mutex> lock(starts_m);
        static bool waited_out = false;
        if (!waited_out)
            waited_out = !starts_cv.wait_for(lock, std::chrono::seconds(5), [] { return starts >= 2; });
    }
    return plat_pwrite(fd, buf, n, offset);
}

TEST_F(DtaRecords, ASlowStartOfTheDiskDoesNotStopTheWriteBack)
{
    ds_freearea();
    ASSERT_EQ(ds_layout(std::size_t(64) << 20), 0);
    const std::string path = scratch("slowdisk.dta");
    eraser gone{path};
    const int nobs = 4 * int(dta_detail::dta_ioblock / std::size_t(kWidth)) + 5;
    ASSERT_EQ(read_mem(make_file(2, nobs)), 0);
    workers_guard g(1);
    std::snprintf(fname_buf, sizeof fname_buf, "%s", path.c_str());
    ASSERT_EQ(dta_save(true, true, false, false, true, true), 0);
    const auto plain = unstamped(slurp_file(path));

    starts = 0;
    writes_seen = 0;
    dta_detail::dta_startwriteback = slow_first_start;
    dta_detail::dta_pwrite = write_after_second_start;
    const dta_detail::dta_writecounts was = dta_detail::dta_writestats;
    std::snprintf(fname_buf, sizeof fname_buf, "%s", path.c_str());
    const int rc = dta_save(true, true, false, false, true, true);
    dta_detail::dta_startwriteback = nullptr;
    dta_detail::dta_pwrite = nullptr;
    ASSERT_EQ(rc, 0);
    {
        const std::lock_guard<std::mutex> lock(starts_m);
        EXPECT_GE(starts, 2);
    }
    EXPECT_GE(dta_detail::dta_writestats.pieces - was.pieces, 5);
    EXPECT_EQ(dta_detail::dta_writestats.syncs - was.syncs, 1);
    // The same file, the time stamp aside.
    const auto file = unstamped(slurp_file(path));
    ASSERT_EQ(file.size(), plain.size());
    EXPECT_TRUE(file == plain);
}

}  // namespace
