// The data area: the start-up layout, repartitioning for width and for
// observations (every value kept, the index packed), growth, set memory.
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
        const std::size_t w = std::size_t(ds_obsarea.lrecl);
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
            if (c.scrambled) {
                // Observation 1 onto a spare record, then some swapped.
                std::uint32_t* idx = ds_obsarea.index;
                const std::size_t w = std::size_t(ds_obsarea.lrecl);
                std::memcpy(ds_obsarea.xtraptr + idx[c.nobs + 3] * w, ds_obsarea.xtraptr + idx[0] * w, w);
                ds_index_changed();
                std::swap(idx[0], idx[c.nobs + 3]);
                for (int k = 0; k < c.nobs / 10; ++k)
                    obs_swap(1 + int(mix() % unsigned(c.nobs)), 1 + int(mix() % unsigned(c.nobs)));
            }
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
