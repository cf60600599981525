// Long scratch arrays of plain elements for the store's passes over every
// observation (the sort's arrays, the re-layout's buffer).  They come
// straight from the operating system, in large pages where it offers them:
// filling them then takes one page fault per 2 MB instead of one per 4 KB.
// Short ones come from new.  Either way a failure throws std::bad_alloc.
//
// While a scratch region (big_region) is open, arrays come from it first:
// a sort and its re-layout then use the same pages one array after another,
// and the system clears (and the process maps) only as much memory as the
// most they hold at once.
#pragma once
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

class big_region;

struct big_free {
    std::size_t bytes = 0;         // 0: from new[]
    big_region* region = nullptr;  // from the region
    template <class T>
    void operator()(T* p) const
    {
        release(p, bytes, region);
    }
    static void release(void* p, std::size_t bytes, big_region* region);
};
template <class T>
using big_ptr = std::unique_ptr<T[], big_free>;

// A block of bytes: from the open region, else from the system, else (short
// ones) from new.
big_ptr<unsigned char> big_bytes(std::size_t bytes);

template <class T>
big_ptr<T> big_new(std::size_t n)
{
    static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
    static_assert(alignof(T) <= 16);
    big_ptr<unsigned char> b = big_bytes(n * sizeof(T));
    const big_free d = b.get_deleter();
    return big_ptr<T>(reinterpret_cast<T*>(b.release()), d);
}

// The scratch region of a sort: one reservation of the given size, handed
// out first-fit and taken back as arrays are freed; open for its lifetime
// (one at a time, on the calling thread; arrays of it must be freed before
// it).  A region the system refuses stays empty, and arrays come from the
// system as without one.
class big_region {
public:
    explicit big_region(std::size_t bytes);
    ~big_region();
    big_region(const big_region&) = delete;
    big_region& operator=(const big_region&) = delete;
    // Room for the bytes (nullptr when no free run is long enough), and its
    // return.
    unsigned char* take(std::size_t bytes);
    void give(const unsigned char* p);
    static big_region* open();

private:
    unsigned char* base_ = nullptr;
    std::size_t size_ = 0;
    big_region* outer_ = nullptr;
    struct block {
        std::size_t off, bytes;
    };
    std::vector<block> used_;  // by offset
};
