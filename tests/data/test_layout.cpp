// The data area: the start-up layout, repartitioning for width and for
// observations (every value kept, the index packed), growth, set memory.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "data_fixture.h"
#include "zanto/core/nobj.h"
#include "zanto/platform/workers.h"

namespace {

std::uintptr_t addr(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// Observation 1 onto a spare record (nobs + 3 lies past the observations),
// then some observations swapped: records out of index order.
void scramble_index(int nobs, std::mt19937& mix)
{
    std::uint32_t* idx = ds_obsarea.index;
    const std::size_t w = std::size_t(ds_obsarea.stride);
    std::memcpy(ds_obsarea.xtraptr + idx[nobs + 3] * w, ds_obsarea.xtraptr + idx[0] * w, w);
    ds_index_changed();
    std::swap(idx[0], idx[nobs + 3]);
    for (int k = 0; k < nobs / 10; ++k)
        obs_swap(1 + int(mix() % unsigned(nobs)), 1 + int(mix() % unsigned(nobs)));
}

TEST_F(DataStore, LayoutRefusesTooSmallAreas)
{
    ds_freearea();
    EXPECT_EQ(ds_layout(1023), 3);
    EXPECT_EQ(ds_layout(4000), 3);  // (4000 - 16) / 204 = 19 index entries
    ASSERT_EQ(ds_layout(102400), 0);
    EXPECT_EQ(ds_obsarea.tobs, 501);  // (102400 - 16) / 204
    EXPECT_EQ(ds_obsarea.lrecl, 200);
    EXPECT_EQ(ds_obsarea.mvar, 200);
}

TEST_F(DataStore, LayoutFiguresForManySizes)
{
    // For each size, the layout computed independently from the block address.
    bool cut_odd = false, uncut = false;
    for (std::size_t size = 102400; size < 102400 + 2 * 204 + 40; ++size) {
        ds_freearea();
        ASSERT_EQ(ds_layout(size), 0);
        const ds_obsarea_t& a = ds_obsarea;
        const std::uintptr_t b = addr(a.begin_of_memory);
        const std::size_t count = (size - 16) / 204;
        const std::uintptr_t end = (b + size) / 16 * 16;
        const std::uintptr_t x = (b + 4 * count + 15) / 16 * 16;
        EXPECT_EQ(addr(a.xtraptr), x);
        EXPECT_EQ(addr(a.xtraptr) % 16, 0u);
        EXPECT_EQ(addr(a.vlblptr) % 16, 0u);
        EXPECT_EQ(a.vlblptr, a.cddaptr);
        if (count < (end - x) / 200) {
            const std::size_t f = 200 * count / 16 * 16;
            EXPECT_EQ(a.memsize, f);
            EXPECT_EQ(std::size_t(a.tobs), f / 200);
            EXPECT_EQ(a.tobs, a.mobs);
            if (count % 2 == 1) {
                EXPECT_EQ(std::size_t(a.tobs), count - 1);
                cut_odd = true;
            }
        } else {
            uncut = true;
            EXPECT_EQ(addr(a.vlblptr), end);
            EXPECT_EQ(std::size_t(a.tobs), count);
            EXPECT_EQ(std::size_t(a.mobs), (end - x) / 200);
        }
        for (int i = 0; i < a.tobs; ++i)
            ASSERT_EQ(a.index[i], std::uint32_t(i));
    }
    EXPECT_TRUE(cut_odd);
    EXPECT_TRUE(uncut);
}

TEST_F(DataStore, RepartitionWidthRoundsUpToEven)
{
    ASSERT_EQ(ds_repartition(1, 0), 0);  // _repart width 201 on 200
    EXPECT_EQ(ds_obsarea.lrecl, 202);
    EXPECT_EQ(ds_obsarea.mvar, 202);
    const std::int64_t avail = ds_obsarea.vlblptr - ds_obsarea.begin_of_memory - 16;
    EXPECT_EQ(ds_obsarea.tobs, avail / (202 + 4));
    EXPECT_LE(ds_obsarea.mobs, ds_obsarea.tobs);
    EXPECT_EQ(ds_repartition(0, 0), 0);
    EXPECT_EQ(ds_repartition(ds_vartab.maxlrecl, 0), 1010);
    EXPECT_EQ(ds_obsarea.lrecl, 202);  // a failed repartition changes nothing
}

// Fills every variable with a value that tells variable and observation apart.
void fill(int nvar, int nobs)
{
    for (int i = 1; i <= nobs; ++i)
        for (int v = 1; v <= nvar; ++v)
            ds_putnum(v, i, double(v) * 100000 + i);
}
void check(int nvar, int nobs)
{
    for (int i = 1; i <= nobs; ++i)
        for (int v = 1; v <= nvar; ++v)
            ASSERT_EQ(ds_getnum(v, i), double(v) * 100000 + i) << v << "," << i;
}

TEST_F(DataStore, GrowingWidthWithManyObservationsKeepsEveryValue)
{
    // Many observations, permuted so that some use records above nobs.
    for (int v = 1; v <= 20; ++v)
        ASSERT_EQ(var_add(("x" + std::to_string(v)).c_str(), DS_DOUBLE), 0);
    const int n = ds_obsarea.mobs / 3;
    ds_obsarea.nobs = n;
    fill(20, n);
    // Move observation 1 onto a spare record and reverse the order.
    {
        std::uint32_t* idx = ds_obsarea.index;
        const std::size_t w = std::size_t(ds_obsarea.stride);
        std::memcpy(ds_obsarea.xtraptr + idx[n + 3] * w, ds_obsarea.xtraptr + idx[0] * w, w);
        ds_index_changed();
        std::swap(idx[0], idx[n + 3]);
    }
    for (int i = 1; i <= n / 2; ++i)
        obs_swap(i, n + 1 - i);
    for (int i = 1; i <= n / 2; ++i)
        obs_swap(i, n + 1 - i);
    const int moves = ds_obsarea.n_shift;
    int added = 20;
    while (ds_obsarea.lrecl == 200 || added < 26) {
        ASSERT_EQ(var_add(("y" + std::to_string(added)).c_str(), DS_DOUBLE), 0);
        ++added;
        for (int i = 1; i <= n; ++i)
            ds_putnum(added, i, double(added) * 100000 + i);
    }
    EXPECT_GT(ds_obsarea.lrecl, 200);
    EXPECT_EQ(ds_obsarea.n_shift, moves + 1);
    check(added, n);
    // The index now names records 0..nobs-1 for the observations.
    std::vector<bool> seen(std::size_t(n), false);
    for (int i = 0; i < n; ++i) {
        ASSERT_LT(ds_obsarea.index[i], std::uint32_t(n));
        seen[ds_obsarea.index[i]] = true;
    }
    for (bool s : seen)
        EXPECT_TRUE(s);
}

// A wider record moves the records in rounds on worker threads, a narrower
// one in chunks through a buffer: every observation keeps the bytes of its
// used width, on one thread and on four, with few observations (moved one
// at a time) and with many (rounds and chunks moving up and down), the
// records in their made order or some above nobs.
TEST_F(DataStore, WideningOnWorkerThreadsKeepsEveryRecord)
{
    struct wcase {
        int nobs;
        bool scrambled;
    };
    for (const wcase c : {wcase{1000, false}, wcase{300000, false}, wcase{300000, true}})
        for (unsigned workers : {1u, 4u}) {
            const std::string what = std::to_string(c.nobs) + (c.scrambled ? " scrambled" : "") + ", " +
                                     std::to_string(workers) + " workers";
            ds_freearea();
            ASSERT_EQ(ds_layout(std::size_t(64) << 20), 0);
            plat_setworkers(workers);
            // Records as narrow as the observations make them.
            ASSERT_EQ(var_add("a", DS_DOUBLE), 0);
            ASSERT_EQ(var_add("b", DS_INT), 0);
            ASSERT_EQ(var_add("c", DS_BYTE), 0);
            set_obs(c.nobs);
            std::mt19937 mix(7);
            for (int i = 1; i <= c.nobs; ++i) {
                unsigned char* p = ds_celladdr(1, i);
                for (int k = 0; k < ds_usedwidth(); ++k)
                    p[k] = static_cast<unsigned char>(mix());
            }
            if (c.scrambled)
                scramble_index(c.nobs, mix);
            const int used = ds_usedwidth();
            std::vector<std::string> before;
            for (int i = 1; i <= c.nobs; ++i)
                before.emplace_back(reinterpret_cast<const char*>(ds_celladdr(1, i)), std::size_t(used));
            const int lrecl = ds_obsarea.lrecl;
            const int moves = ds_obsarea.n_shift;
            ASSERT_EQ(ds_growwidth(8), 0) << what;
            EXPECT_GT(ds_obsarea.lrecl, lrecl) << what;
            EXPECT_EQ(ds_obsarea.n_shift, moves + 1) << what;
            int differ = 0;
            for (int i = 1; i <= c.nobs; ++i)
                differ += std::memcmp(before[std::size_t(i - 1)].data(), ds_celladdr(1, i), std::size_t(used)) != 0;
            EXPECT_EQ(differ, 0) << what;
            // Room for more observations narrows the record again.
            const int wide = ds_obsarea.lrecl;
            ASSERT_EQ(ds_growobs(2 * c.nobs), 0) << what;
            EXPECT_LT(ds_obsarea.lrecl, wide) << what;
            differ = 0;
            for (int i = 1; i <= c.nobs; ++i)
                differ += std::memcmp(before[std::size_t(i - 1)].data(), ds_celladdr(1, i), std::size_t(used)) != 0;
            EXPECT_EQ(differ, 0) << what << ", narrowed";
            plat_setworkers(0);
        }
}

// Every way a record widens: the area repartitioned for a wider record
// (nothing but the move), a variable added when the record must grow or when
// it has room, several added at once, and a middle numeric or string variable
// made wider; with no observation, one, a few (on one thread and on four) and
// enough for the move's rounds on worker threads (records in their made order
// or some above nobs).  Each observation keeps the bytes of every variable bit
// for bit, the widened one its value; after a move the index names records
// 0..nobs-1.
TEST_F(DataStore, WideningKeepsEveryRecordBitForBit)
{
    enum class op { repartition, add_must_grow, add_with_room, add_several, retype_int, retype_str };
    struct wcase {
        const char* what;
        op how;
        int nobs;
        bool scrambled;
    };
    const wcase cases[] = {
        {"repartition, 0 obs", op::repartition, 0, false},
        {"repartition, 1 obs", op::repartition, 1, false},
        {"repartition, 400000 obs", op::repartition, 400000, false},
        {"repartition, 400000 obs scrambled", op::repartition, 400000, true},
        {"add must grow, 1 obs", op::add_must_grow, 1, false},
        {"add must grow, 400000 obs scrambled", op::add_must_grow, 400000, true},
        {"add with room, 1000 obs", op::add_with_room, 1000, false},
        {"add with room, 400000 obs", op::add_with_room, 400000, false},
        {"add several, 0 obs", op::add_several, 0, false},
        {"add several, 400000 obs", op::add_several, 400000, false},
        {"retype middle int, 1 obs", op::retype_int, 1, false},
        {"retype middle int, 400000 obs scrambled", op::retype_int, 400000, true},
        {"retype middle str, 1000 obs", op::retype_str, 1000, false},
        {"retype middle str, 400000 obs", op::retype_str, 400000, false},
    };
    for (const wcase& c : cases)
        for (unsigned workers : {1u, 4u}) {
            if (c.nobs > 1000 && workers == 1)
                continue;  // the one-thread move of many records: the test above
            const std::string what = std::string(c.what) + ", " + std::to_string(workers) + " workers";
            ds_freearea();
            ASSERT_EQ(ds_layout(std::size_t(64) << 20), 0);
            plat_setworkers(workers);
            // A double, a str5 and an int in the middle, a byte last; the
            // records as narrow as the observations make them.
            const char* names[] = {"a", "s", "b", "c"};
            const int types[] = {DS_DOUBLE, 5, DS_INT, DS_BYTE};
            for (int v = 0; v < 4; ++v)
                ASSERT_EQ(var_add(names[v], types[v]), 0) << what;
            set_obs(c.nobs);
            // The double and the byte any bytes at all, the string letters,
            // the int a nonmissing value.
            std::mt19937 mix(11);
            for (int i = 1; i <= c.nobs; ++i)
                for (int v = 1; v <= 4; ++v) {
                    unsigned char* p = ds_celladdr(v, i);
                    if (types[v - 1] == DS_INT) {
                        const auto k = std::int16_t(int(mix() % 65508) - 32767);
                        std::memcpy(p, &k, 2);
                        continue;
                    }
                    const std::uint32_t r = mix();
                    for (int k = 0; k < ds_typewidth(types[v - 1]); ++k)
                        p[k] = static_cast<unsigned char>(types[v - 1] <= DS_STRMAX ? 'a' + (r >> (3 * k)) % 26
                                                                                    : r >> (4 * k));
                }
            if (c.scrambled)
                scramble_index(c.nobs, mix);
            // Byte variables until a cell of `need` bytes no longer fits (an
            // ordinary add needs room to spare, a type change may fill the
            // record exactly).
            auto fill_record = [&](int need, bool exact) {
                for (int k = 0;; ++k) {
                    const int used = ds_usedwidth(), lrecl = ds_obsarea.lrecl;
                    if ((exact ? used + need > lrecl : used + need >= lrecl) || used + 1 >= lrecl)
                        return;
                    ASSERT_EQ(var_add(("f" + std::to_string(k)).c_str(), DS_BYTE), 0);
                    for (int i = 1; i <= c.nobs; ++i)
                        ds_putnum(ds_obsarea.nvar, i, double((k + i) % 100));
                }
            };
            if (c.how == op::add_must_grow)
                fill_record(8, false);
            if (c.how == op::retype_int)
                fill_record(4, true);
            if (c.how == op::retype_str)
                fill_record(30, true);
            if (c.how == op::add_with_room && ds_usedwidth() + 8 >= ds_obsarea.lrecl) {
                ASSERT_EQ(ds_growwidth(16), 0) << what;
            }
            // Every observation's used bytes and the variables' names and
            // places, before.
            const int nvar = ds_obsarea.nvar, used = ds_usedwidth();
            std::vector<std::string> vnames;
            std::vector<int> offset, width;
            for (int v = 1; v <= nvar; ++v) {
                vnames.emplace_back(ds_vartab.varlist[v - 1]);
                offset.push_back(ds_vartab.mapi[v - 1]);
                width.push_back(ds_typewidth(ds_vartab.typ[v - 1]));
            }
            std::vector<unsigned char> before(std::size_t(c.nobs) * std::size_t(used));
            for (int i = 1; i <= c.nobs; ++i)
                std::memcpy(&before[std::size_t(i - 1) * std::size_t(used)], ds_celladdr(1, i), std::size_t(used));
            const int lrecl = ds_obsarea.lrecl, moves = ds_obsarea.n_shift;
            int widened = 0;  // the middle variable made wider, by its number
            switch (c.how) {
            case op::repartition: ASSERT_EQ(ds_growwidth(8), 0) << what; break;
            case op::add_must_grow:
            case op::add_with_room: ASSERT_EQ(var_add("z", DS_DOUBLE), 0) << what; break;
            case op::add_several:
                ASSERT_EQ(ds_growwidth(ds_obsarea.lrecl), 0) << what;
                for (const char* nm : {"z1", "z2", "z3"})
                    ASSERT_EQ(var_add(nm, DS_DOUBLE), 0) << what;
                break;
            case op::retype_int:
                widened = 3;
                ASSERT_EQ(var_retype(widened, DS_LONG, c.nobs), 0) << what;
                break;
            case op::retype_str:
                widened = 2;
                ASSERT_EQ(var_retype(widened, 30, c.nobs), 0) << what;
                break;
            }
            if (c.how == op::add_with_room) {
                EXPECT_EQ(ds_obsarea.lrecl, lrecl) << what;
                EXPECT_EQ(ds_obsarea.n_shift, moves) << what;
            } else {
                EXPECT_GT(ds_obsarea.lrecl, lrecl) << what;
                EXPECT_EQ(ds_obsarea.n_shift, moves + (c.nobs > 0 ? 1 : 0)) << what;
            }
            ASSERT_EQ(ds_obsarea.nobs, c.nobs) << what;
            int differ = 0;
            for (int v = 1; v <= nvar; ++v) {
                ASSERT_STREQ(ds_vartab.varlist[v - 1], vnames[std::size_t(v - 1)].c_str()) << what;
                const std::size_t off = std::size_t(offset[std::size_t(v - 1)]);
                const std::size_t len = std::size_t(width[std::size_t(v - 1)]);
                for (int i = 1; i <= c.nobs; ++i) {
                    const unsigned char* old = &before[std::size_t(i - 1) * std::size_t(used) + off];
                    if (v != widened) {
                        differ += std::memcmp(old, ds_celladdr(v, i), len) != 0;
                    } else if (c.how == op::retype_int) {
                        std::int16_t k;
                        std::memcpy(&k, old, 2);
                        differ += bits(ds_getnum(v, i)) != bits(double(k));
                    } else {
                        char buf[DS_STRMAX + 1];
                        differ += std::string(reinterpret_cast<const char*>(old), len) != ds_getstr(v, i, buf);
                    }
                }
            }
            EXPECT_EQ(differ, 0) << what;
            if (ds_obsarea.n_shift != moves && !c.scrambled) {
                // Records in their made order stay so.
                for (int i = 0; i < c.nobs; ++i)
                    ASSERT_EQ(ds_obsarea.index[i], std::uint32_t(i)) << what;
            }
            std::vector<bool> seen(std::size_t(c.nobs), false);
            for (int i = 0; i < c.nobs && ds_obsarea.n_shift != moves; ++i) {
                ASSERT_LT(ds_obsarea.index[i], std::uint32_t(c.nobs)) << what;
                seen[ds_obsarea.index[i]] = true;
            }
            if (ds_obsarea.n_shift != moves) {
                EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0) << what;
            }
            plat_setworkers(0);
        }
}

// However large the data area, the records lie about as far apart as the
// bytes their variables hold, while the partition keeps the width it
// reports (lrecl, mobs); variables added one by one move the records a few
// times (the stride grows by half at least), each time keeping every value.
TEST_F(DataStore, RecordsLieAtTheirOwnWidthWhateverTheAreasSize)
{
    for (const std::size_t size : {std::size_t(1) << 20, std::size_t(64) << 20}) {
        ds_freearea();
        ASSERT_EQ(ds_layout(size), 0);
        ASSERT_EQ(var_add("x", DS_DOUBLE), 0);
        ASSERT_EQ(var_add("g", DS_LONG), 0);
        const int n = 2000;
        set_obs(n);
        fill(2, n);
        const int lrecl = ds_obsarea.lrecl, mobs = ds_obsarea.mobs;
        EXPECT_EQ(ds_obsarea.stride, 12) << size;
        EXPECT_EQ(ds_celladdr(1, 2) - ds_celladdr(1, 1), 12) << size;
        int moves = 0, v = 2;
        while (ds_usedwidth() + 8 < lrecl) {
            const int before = ds_obsarea.stride;
            ASSERT_EQ(var_add(("y" + std::to_string(++v)).c_str(), DS_DOUBLE), 0);
            if (ds_obsarea.stride != before) {
                ++moves;
                EXPECT_TRUE(ds_obsarea.stride >= before + before / 2 || ds_obsarea.stride == lrecl) << v;
            }
            EXPECT_GE(ds_obsarea.stride, ds_usedwidth()) << v;
            EXPECT_LE(ds_obsarea.stride, ds_obsarea.lrecl) << v;
            for (int i = 1; i <= n; ++i)
                ds_putnum(v, i, double(v) * 100000 + i);
            check(v, n);
        }
        // What the partition reports stays as it was.
        EXPECT_EQ(ds_obsarea.lrecl, lrecl) << size;
        EXPECT_EQ(ds_obsarea.mobs, mobs) << size;
        EXPECT_LE(moves, 8) << size;
    }
}

TEST_F(DataStore, GrowingObservationsKeepsEveryValue)
{
    for (int v = 1; v <= 3; ++v)
        ASSERT_EQ(var_add(("z" + std::to_string(v)).c_str(), DS_LONG), 0);
    const int n = ds_obsarea.mobs - 1;
    ds_obsarea.nobs = n;
    fill(3, n);
    const int before = ds_obsarea.mobs;
    ASSERT_EQ(ds_growobs(5), 0);
    EXPECT_GE(ds_obsarea.mobs, before + 5);
    EXPECT_LT(ds_obsarea.lrecl, 200);
    EXPECT_GE(ds_obsarea.lrecl, ds_usedwidth());
    check(3, n);
    // Growing until the area is exhausted ends with a code, never a crash.
    int rc = 0;
    for (int k = 0; k < 60 && rc == 0; ++k) {
        ds_obsarea.nobs = ds_obsarea.mobs - 1;
        rc = ds_growobs(ds_obsarea.mobs);
    }
    EXPECT_NE(rc, 0);
    EXPECT_GE(ds_obsarea.lrecl, ds_usedwidth());
    check(3, n);
}

TEST_F(DataStore, SetMemoryWithoutDataRelocatesAndKeepsObjects)
{
    const char payload[] = "kept across the move";
    ASSERT_NE(nobj_put("somemacro", NOBJ_GLOBAL, 0, payload, sizeof payload), nullptr);
    ASSERT_EQ(ds_setmemory(ds_memsettings.memory), 0);  // the same size: nothing done
    ASSERT_EQ(ds_setmemory(50000), 3);
    ASSERT_EQ(ds_setmemory(2 * 1048576), 0);
    EXPECT_EQ(ds_obsarea.cur_tm, std::size_t(2 * 1048576));
    EXPECT_EQ(ds_memsettings.memory, std::size_t(2 * 1048576));
    EXPECT_EQ(ds_obsarea.lrecl, 200);
    EXPECT_EQ(ds_obsarea.nvar, 0);
    EXPECT_EQ(ds_obsarea.tobs, int((2 * 1048576 - 16) / 204));
    const char* back = static_cast<const char*>(nobj_find("somemacro", NOBJ_GLOBAL, nullptr));
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back, payload);
}

}  // namespace

#include "zanto/platform/frontend_services.h"
#include "zanto/output/print.h"

namespace {

TEST_F(DataStore, StoredMemoryPreferenceBelowTheMinimumFallsBackSilently)
{
    ds_freearea();
    ds_freetables();
    win_regput("mem_pl_w", "memory", "50000");
    ds_memprefs();
    EXPECT_EQ(ds_memsettings.memory, std::size_t(50000));
    ASSERT_EQ(ds_startmemfallback(), 0);
    EXPECT_EQ(ds_memsettings.memory, std::size_t(1048576));
    EXPECT_EQ(ds_obsarea.cur_tm, std::size_t(1048576));
    EXPECT_FALSE(ds_memsettings.fallback);
    out_capture cap;
    ds_memnote();
    EXPECT_EQ(cap.text(), "");
    win_regput("mem_pl_w", "memory", "1048576");
}

}  // namespace

namespace {

TEST_F(DataStore, CapacityFigures)
{
    const std::int64_t avail = ds_obsarea.vlblptr - ds_obsarea.begin_of_memory - 16;
    // Empty dataset: used width counts as 1, rounded up to 2.
    EXPECT_EQ(ds_maxobs(), std::max<std::int64_t>(avail / (2 + 8), ds_obsarea.mobs));
    EXPECT_EQ(ds_maxwidth(), std::min<std::int64_t>((avail - 8) / 1, 12 * 2048) / 2 * 2);
    ASSERT_EQ(var_add("a", DS_DOUBLE), 0);
    ASSERT_EQ(var_add("b", 3), 0);  // used width 11, rounded up to 12
    set_obs(1000);
    EXPECT_EQ(ds_maxobs(), std::max<std::int64_t>(avail / (12 + 8), ds_obsarea.mobs));
    std::int64_t w = (avail - 4 * 1001) / 1000;
    if (w > 12 * 2048)
        w = 12 * 2048;
    w -= w % 2;
    EXPECT_EQ(ds_maxwidth(), std::max<std::int64_t>(w, ds_obsarea.lrecl));
    EXPECT_EQ(ds_maxvars(), std::min(ds_maxwidth(), 2048));
    // Growth asks for half of what is still possible.
    for (int i = 1; i <= 1000; ++i)
        ds_putnum(1, i, 0.5 * i);
    const int before = ds_obsarea.lrecl;
    const int half = (ds_maxwidth() - before) / 2;
    ASSERT_EQ(ds_growwidth(1), 0);
    EXPECT_GE(ds_obsarea.lrecl, before + half);
    EXPECT_EQ(ds_obsarea.lrecl % 2, 0);
    for (int i = 1; i <= 1000; ++i)
        ASSERT_EQ(ds_getnum(1, i), 0.5 * i);
}

}  // namespace
