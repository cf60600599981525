// The generic algorithms of the sort engine (sort_algorithms.h): the sort
// tie-break generator, the pieces of the work on worker threads, and the
// shuffle's places worked out beside the sort.
#include "sort_algorithms.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>

#include "zanto/platform/settings.h"
#include "zanto/data/sort.h"
#include "zanto/platform/workers.h"
#include "big_array.h"

// ---------------------------------------------------------------------------
// The sort tie-break generator.  Its state is the `sortseed` setting.
// ---------------------------------------------------------------------------
namespace {
struct sortseed_range_t {
    int low = 0;
    double width = 0;
};
sortseed_range_t sortseed_rng;
}  // namespace

void sortseed_range(int low, int high)
{
    sortseed_rng.low = low;
    sortseed_rng.width = double(high) - double(low);
}

int sortseed_next()
{
    std::uint32_t s = std::uint32_t(settings.sortseed);
    const int r = sort_alg::sortseed_draw(s, sortseed_rng.low, sortseed_rng.width);
    settings.sortseed = long(s);
    return r;
}

namespace {

// The shuffle's swaps applied to the places 0 .. n-1 instead of the
// elements, from a copy of the generator's state (the generator itself is
// not touched): afterwards perm[k] is the place of the element the shuffle
// would leave at k.  The draws do not depend on the data, so this can run
// on a thread of its own while the keys are still being sorted.
void shuffle_places(std::uint32_t* perm, long n, long swaps, std::uint32_t state, const std::atomic<bool>& cancel)
{
    for (long k = 0; k < n; ++k)
        perm[k] = std::uint32_t(k);
    sort_alg::swap_drawn(perm, n, swaps, state, &cancel);
}

}  // namespace

namespace sort_alg {

// Advances the generator by count draws.  A draw multiplies the state by
// 3433 + 65536 modulo 2^31 (the two products are each taken modulo 2^31 and
// so is their sum), so count draws multiply it by 68969^count, found by
// squaring.
void sortseed_skip(long count)
{
    if (count <= 0)
        return;
    constexpr std::uint64_t mod = 0x7FFFFFFFu;
    std::uint64_t m = 68969, r = 1;
    for (unsigned long c = static_cast<unsigned long>(count); c != 0; c >>= 1) {
        if (c & 1)
            r = (r * m) & mod;
        m = (m * m) & mod;
    }
    settings.sortseed = long((std::uint64_t(std::uint32_t(settings.sortseed)) * r) & mod);
}

std::size_t piece_grain(long n)
{
    constexpr std::size_t least = 1024;
    const std::size_t parts = 4 * std::size_t(plat_workers());
    return std::max(least, (std::size_t(n) + parts - 1) / parts);
}

shuffled_places::shuffled_places(long n, long swaps)
{
    if (plat_workers() < 2 || n < 16384)
        return;
    try {
        perm_ = big_new<std::uint32_t>(std::size_t(n));
    } catch (const std::bad_alloc&) {
        return;
    }
    task_ = std::make_unique<plat_task>([p = perm_.get(), n, swaps, state = std::uint32_t(settings.sortseed),
                                         c = &cancel_] { shuffle_places(p, n, swaps, state, *c); });
}

shuffled_places::~shuffled_places()
{
    cancel_.store(true, std::memory_order_relaxed);
    task_.reset();
}

const std::uint32_t* shuffled_places::get()
{
    if (!task_)
        return nullptr;
    task_->wait();
    return perm_.get();
}

}  // namespace sort_alg
