// Reading the observations of a dataset file into the data area.
//
// From a regular file the records are read with positional reads on worker
// threads, each thread taking its own runs of observations: the kernel's
// zeroing of the data area's fresh pages, the copy out of the page cache,
// the byte swaps and the copy into the record slots then run side by side.
// A pipe, a FIFO or a buffer in memory is read in order, a block at a time.
// Either way the slots end up holding the same bytes, and a read that fails
// or ends early is reported the same way (the caller empties the dataset).
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "zanto/data/dataset.h"
#include "zanto/data/record_copy.h"
#include "zanto/datafiles/dtafile.h"
#include "zanto/core/fileio.h"
#include "zanto/platform/break.h"
#include "zanto/platform/platform.h"
#include "zanto/platform/workers.h"
#include "dta_private.h"

long (*dta_detail::dta_pread)(int, void*, std::size_t, std::int64_t) = nullptr;

namespace dta_detail {

namespace {

// Swaps the multi-byte numeric cells of k records lying `stride` bytes apart.
void swap_cells(unsigned char* p, std::size_t k, std::size_t stride, const swap_list& cells)
{
    if (cells.empty())
        return;
    for (std::size_t j = 0; j < k; ++j)
        for (const auto& [off, w] : cells)
            fio_byteswap(p + j * stride + off, w);
}

// The records of observations first..first+k-1 (1-based) from bytes laid
// out one record after another.
void put_records(const unsigned char* src, int first, std::size_t k, std::size_t width)
{
    for (std::size_t j = 0; j < k; ++j)
        ds_putrecord(src + j * width, first + int(j), int(width));
}

// Reads in order from any source, a block of about dta_ioblock bytes at a
// time.
bool read_inorder(dta_src& in, int nobs, std::size_t width, const swap_list& cells)
{
    const std::size_t b = std::max<std::size_t>(dta_ioblock / width, 2);
    std::vector<unsigned char> block;
    int i = 0;
    while (i < nobs) {
        const std::size_t k = std::min<std::size_t>(b, std::size_t(nobs - i));
        if (unsigned char* run = dta_recordrun(i + 1, int(k), width)) {
            // Records that lie one after another in memory: read in place.
            if (!in.exact(run, k * width))
                return false;
            swap_cells(run, k, width, cells);
        } else {
            block.resize(k * width);
            if (!in.exact(block.data(), k * width))
                return false;
            swap_cells(block.data(), k, width, cells);
            put_records(block.data(), i + 1, k, width);
        }
        i += int(k);
    }
    return true;
}

}  // namespace

unsigned char* dta_bouncebuffer(std::size_t n)
{
    // Threads live for one parallel call, so each buffer goes with its
    // thread.
    thread_local std::vector<unsigned char> buf;
    if (buf.size() < n)
        buf.resize(n);
    return buf.data();
}

bool read_records(dta_src& in, int nobs, std::size_t width, const swap_list& cells)
{
    if (nobs <= 0 || width == 0)
        return true;
    const std::int64_t start = in.mem == nullptr && in.fd >= 0 && plat_fdkind(in.fd) == PLAT_FILE ? in.tell() : -1;
    if (start < 0)
        return read_inorder(in, nobs, width, cells);

    // Pieces of about dta_ioblock bytes, handed out in order; each piece is
    // read in chunks that stay in the cache.  Workers write only the slots
    // of their own observations (the index entries are distinct) and read
    // only the file; a failed or short read is noted and stops the rest.
    const std::size_t grain = std::max<std::size_t>(dta_ioblock / width, 2);
    const std::size_t chunk = std::max<std::size_t>(dta_readchunk / width, 1);
    const int fd = in.fd;
    auto* const pread = in.pread != nullptr ? in.pread : dta_pread != nullptr ? dta_pread : plat_pread;
    std::atomic<bool> failed{false};
    auto piece = [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end && !failed.load(std::memory_order_relaxed);) {
            const std::size_t k = std::min(chunk, end - i);
            const std::size_t bytes = k * width;
            const std::int64_t at = start + std::int64_t(i) * std::int64_t(width);
            std::size_t stride = 0;
            unsigned char* const slots = dta_recordslots(int(i) + 1, int(k), &stride);
            // Records as wide as their slots are read straight into them;
            // narrower ones go through a buffer that stays in the cache, and
            // from there to their slots, in order or through the index.
            const bool straight = slots != nullptr && (k == 1 || stride == width);
            unsigned char* dst = straight ? slots : dta_bouncebuffer(bytes);
            if (pread(fd, dst, bytes, at) != long(bytes)) {
                failed.store(true, std::memory_order_relaxed);
                return;
            }
            swap_cells(dst, k, width, cells);
            if (!straight && slots != nullptr)
                ds_copyrecords(slots, stride, dst, width, k, width);
            else if (!straight)
                put_records(dst, int(i) + 1, k, width);
            i += k;
        }
    };
    // A Break, polled between pieces, stops the rest; the caller finds it
    // pending and reports it rather than a damaged file.
    const int steps = int(std::min<std::size_t>(grain, INT_MAX / 2));
    if (!plat_parallel(std::size_t(nobs), grain, piece, [&] { return brk_poll(steps) != 0; }) || failed.load())
        return false;
    // The labels that follow are read from the descriptor's position.
    return in.seek(start + std::int64_t(nobs) * std::int64_t(width));
}

}  // namespace dta_detail
