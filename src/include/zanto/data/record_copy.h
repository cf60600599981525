// The one copy of records and of runs of their cells between places that do
// not overlap: the moves of the data area (a wider or narrower layout, the
// relayout after a sort) and the reading of a dataset file into the records.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

// Copies k runs of `width` bytes from slots `sstride` bytes apart at src to
// slots `dstride` bytes apart at dst (no slot of one overlapping one of the
// other), as the moves of records and of their cells do.  Runs of 8 to 64
// bytes move as words held in registers (the last word the run's last 8
// bytes, overlapping the one before when width is not a multiple of 8),
// each run loaded whole before any of it is stored so that no byte past its
// end is written: a call of the library's copy for each would cost more
// than the copy itself.  Shorter runs go byte by byte, longer ones by the
// library's copy.
template <int W>
inline void ds_copywords(unsigned char* dst, std::size_t dstride, const unsigned char* src, std::size_t sstride,
                         std::size_t k, std::size_t width) noexcept
{
    for (std::size_t j = 0; j < k; ++j) {
        const unsigned char* s = src + j * sstride;
        unsigned char* d = dst + j * dstride;
        std::uint64_t w[W];
        for (int m = 0; m < W - 1; ++m)
            std::memcpy(&w[m], s + 8 * m, 8);
        std::memcpy(&w[W - 1], s + width - 8, 8);
        for (int m = 0; m < W - 1; ++m)
            std::memcpy(d + 8 * m, &w[m], 8);
        std::memcpy(d + width - 8, &w[W - 1], 8);
    }
}
inline void ds_copyrecords(unsigned char* dst, std::size_t dstride, const unsigned char* src, std::size_t sstride,
                           std::size_t k, std::size_t width) noexcept
{
    switch ((width + 7) / 8) {
    case 0: return;
    case 1:
        if (width == 8)
            return ds_copywords<1>(dst, dstride, src, sstride, k, width);
        for (std::size_t j = 0; j < k; ++j)
            for (std::size_t b = 0; b < width; ++b)
                dst[j * dstride + b] = src[j * sstride + b];
        return;
    case 2: return ds_copywords<2>(dst, dstride, src, sstride, k, width);
    case 3: return ds_copywords<3>(dst, dstride, src, sstride, k, width);
    case 4: return ds_copywords<4>(dst, dstride, src, sstride, k, width);
    case 5: return ds_copywords<5>(dst, dstride, src, sstride, k, width);
    case 6: return ds_copywords<6>(dst, dstride, src, sstride, k, width);
    case 7: return ds_copywords<7>(dst, dstride, src, sstride, k, width);
    case 8: return ds_copywords<8>(dst, dstride, src, sstride, k, width);
    default:
        for (std::size_t j = 0; j < k; ++j)
            std::memcpy(dst + j * dstride, src + j * sstride, width);
    }
}
