// Copies and comparisons of a few bytes (the pieces of a command line, the
// key of a compiled shape) done in place: a call into the C library costs
// more than the bytes themselves.  Longer runs go to memcpy and memcmp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Copies n bytes from src to dst; the two do not overlap.
inline void short_copy(char* dst, const char* src, std::size_t n)
{
    // Two copies of a fixed size that overlap when n is less than twice it.
    if (n >= 8) {
        if (n > 16) {
            std::memcpy(dst, src, n);
            return;
        }
        std::uint64_t a, b;
        std::memcpy(&a, src, 8);
        std::memcpy(&b, src + n - 8, 8);
        std::memcpy(dst, &a, 8);
        std::memcpy(dst + n - 8, &b, 8);
        return;
    }
    if (n >= 4) {
        std::uint32_t a, b;
        std::memcpy(&a, src, 4);
        std::memcpy(&b, src + n - 4, 4);
        std::memcpy(dst, &a, 4);
        std::memcpy(dst + n - 4, &b, 4);
        return;
    }
    if (n > 0) {
        dst[0] = src[0];
        dst[n / 2] = src[n / 2];
        dst[n - 1] = src[n - 1];
    }
}

// True when the n bytes at a and b are the same.
inline bool short_same(const char* a, const char* b, std::size_t n)
{
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y)
            return false;
    }
    for (; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}
