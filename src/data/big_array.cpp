// Long scratch arrays and the scratch region of a sort (big_array.h).
#include "big_array.h"

#include <algorithm>

#include "zanto/platform/platform.h"
#include "data_private.h"

namespace {
// Arrays shorter than this come from new.
constexpr std::size_t system_threshold = std::size_t(8) << 20;
// A region shorter than this stays empty: short sorts take their arrays
// from new.
constexpr std::size_t region_threshold = std::size_t(1) << 20;
// Arrays in a region start on a cache line.
constexpr std::size_t region_align = 64;
// Counts bytes taken from and given back to the system.
void held_more(std::size_t bytes)
{
    ds_work.scratch_held += bytes;
    ds_work.scratch_most = std::max(ds_work.scratch_most, ds_work.scratch_held);
}
void held_less(std::size_t bytes) { ds_work.scratch_held -= bytes; }
}  // namespace

// The order of tests tells three origins apart: a region block carries its region and bytes 0, a
// system array its byte count, and one from new neither.
void big_free::release(void* p, std::size_t bytes, big_region* region)
{
    if (p == nullptr)
        return;
    if (region)
        region->give(static_cast<unsigned char*>(p));
    else if (bytes) {
        plat_bigfree(p, bytes);
        held_less(bytes);
    } else
        delete[] static_cast<unsigned char*>(p);
}

// Tries the open region first, then new for short arrays, then the system. A region without room
// just falls through to the next source.
big_ptr<unsigned char> big_bytes(std::size_t bytes)
{
    if (big_region* r = big_region::open())
        if (unsigned char* p = r->take(bytes))
            return big_ptr<unsigned char>(p, big_free{0, r});
    if (bytes < system_threshold)
        return big_ptr<unsigned char>(new unsigned char[bytes], big_free{});
    void* p = plat_bigalloc(bytes);
    // A null from the system becomes the same exception that new throws, so callers handle one
    // kind of failure.
    if (!p)
        throw std::bad_alloc();
    held_more(bytes);
    return big_ptr<unsigned char>(static_cast<unsigned char*>(p), big_free{bytes, nullptr});
}

// Becomes the current region even when it holds no memory; take then returns null and arrays come
// from new or the system, not from the outer region.
big_region::big_region(std::size_t bytes) : outer_(ds_work.scratch)
{
    if (bytes >= region_threshold) {
        base_ = static_cast<unsigned char*>(plat_bigalloc(bytes));
        size_ = base_ ? bytes : 0;
        held_more(size_);
    }
    ds_work.scratch = this;
}

// Regions must end in reverse order of their start, and arrays taken from one must be released
// before it ends.
big_region::~big_region()
{
    ds_work.scratch = outer_;
    if (base_) {
        plat_bigfree(base_, size_);
        held_less(size_);
    }
}

big_region* big_region::open() { return ds_work.scratch; }

// First fit: used_ stays sorted by offset, and the last round tests the gap up to size_. With
// bytes 0-127 and 256-319 in use, a request for 100 rounds up to 128 and lands at offset 128.
unsigned char* big_region::take(std::size_t bytes)
{
    if (!base_ || bytes == 0)
        return nullptr;
    const std::size_t need = (bytes + region_align - 1) / region_align * region_align;
    std::size_t at = 0;
    for (std::size_t k = 0; k <= used_.size(); ++k) {
        const std::size_t end = k < used_.size() ? used_[k].off : size_;
        if (end >= at && end - at >= need) {
            used_.insert(used_.begin() + std::ptrdiff_t(k), block{at, need});
            return base_ + at;
        }
        if (k < used_.size())
            at = used_[k].off + used_[k].bytes;
    }
    return nullptr;
}

// Gaps are worked out from used_ on each take, so erasing the entry frees the room with no
// merging.
void big_region::give(const unsigned char* p)
{
    const std::size_t off = std::size_t(p - base_);
    const auto it = std::find_if(used_.begin(), used_.end(), [off](const block& b) { return b.off == off; });
    if (it != used_.end())
        used_.erase(it);
}
