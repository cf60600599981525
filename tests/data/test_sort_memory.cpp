// The working memory of a sort: at most 32 bytes an observation beyond the
// data area (and a few arrays of a size that does not grow with the data),
// whatever the keys, counted over every allocation the sort and the
// re-layout make: what comes from operator new, which this file counts,
// and the long arrays and scratch regions that come straight from the
// system, which the store counts.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "data_fixture.h"
#include "data_private.h"
#include "zanto/data/command_record.h"
#include "zanto/data/sort.h"
#include "zanto/platform/workers.h"

namespace {

// Bytes held through operator new, and the most held since the mark.
std::atomic<std::size_t> held{0}, most{0};
constexpr std::size_t header = 16;  // keeps the default alignment

void* counted_new(std::size_t size) noexcept
{
    auto* p = static_cast<unsigned char*>(std::malloc(size + header));
    if (!p)
        return nullptr;
    std::memcpy(p, &size, sizeof size);
    const std::size_t now = held.fetch_add(size) + size;
    std::size_t m = most.load();
    while (now > m && !most.compare_exchange_weak(m, now)) {}
    return p + header;
}

void counted_delete(void* q) noexcept
{
    if (!q)
        return;
    auto* p = static_cast<unsigned char*>(q) - header;
    std::size_t size;
    std::memcpy(&size, p, sizeof size);
    held.fetch_sub(size);
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size)
{
    if (void* p = counted_new(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    if (void* p = counted_new(size))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted_new(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted_new(size); }
void operator delete(void* p) noexcept { counted_delete(p); }
void operator delete[](void* p) noexcept { counted_delete(p); }
void operator delete(void* p, std::size_t) noexcept { counted_delete(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { counted_delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { counted_delete(p); }

namespace {

class SortMemory : public DataStore {};

TEST_F(SortMemory, StaysWithinThirtyTwoBytesAnObservation)
{
    // Keys of every kind: a double without ties (codes too wide to share a
    // word with the places), a byte with ties, three keys with ties, a
    // string, and `stable`; on four worker threads.
    struct Case {
        const char* what;
        std::vector<int> keys;  // variables: 1 double, 2 byte, 3 int, 4 str12
        bool stable;
    };
    const Case cases[] = {
        {"distinct doubles", {1}, false}, {"byte with ties", {2}, false}, {"three keys with ties", {2, 3, 4}, false},
        {"string", {4}, false},           {"stable", {2}, true},
    };
    const int n = 200000;
    // Arrays whose size does not follow the data: the pieces' counts of the
    // radix sort's leading digits and the like.
    const std::size_t fixed = std::size_t(3) << 19;
    for (const Case& c : cases) {
        TearDown();
        init(std::size_t(n) * 40 + (std::size_t(8) << 20));
        ASSERT_EQ(var_add("d", DS_DOUBLE), 0);
        ASSERT_EQ(var_add("b", DS_BYTE), 0);
        ASSERT_EQ(var_add("i", DS_INT), 0);
        ASSERT_EQ(var_add("s", 12), 0);
        set_obs(n);
        std::mt19937_64 gen(5);
        for (int i = 1; i <= n; ++i) {
            ds_putnum(1, i, double(gen() >> 11) / 9007199254740992.0);
            ds_putnum(2, i, double(gen() % 50));
            ds_putnum(3, i, double(gen() % 300));
            const std::string text = "name" + std::to_string(gen() % 20);
            ds_putstrz(4, i, text.c_str());
        }
        settings.sortseed = 1001;
        prs_cmd.vl_count = 0;
        for (int v : c.keys)
            ds_vartab.vl_vr[prs_cmd.vl_count++] = v;
        prs_cmd.in_first = 1;
        prs_cmd.in_last = n;
        plat_setworkers(4);
        most.store(held.load());
        const std::size_t start = held.load();
        ds_work.scratch_most = ds_work.scratch_held;
        const std::size_t start_system = ds_work.scratch_held;
        const int rc = obs_sortvarlist(c.stable);
        const std::size_t peak = most.load() - start + ds_work.scratch_most - start_system;
        plat_setworkers(0);
        ASSERT_EQ(rc, 0) << c.what;
        EXPECT_LE(peak, 32 * std::size_t(n) + fixed) << c.what << ": " << double(peak) / n << " bytes an observation";
        for (int i = 2; i <= n; ++i)
            ASSERT_LE(ds_getnum(c.keys[0], i - 1), ds_getnum(c.keys[0], i)) << c.what;
    }
}

}  // namespace
