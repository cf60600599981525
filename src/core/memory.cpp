// Memory allocation: tagged blocks from the C heap or from the operating
// system, the tracking wrapper for the start-up tables, and byte moves.
#include "zanto/core/mem.h"

#include <cassert>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "mem_private.h"

mem_state_t mem_state;

namespace {

constexpr unsigned char kTagHeap = 1;
constexpr unsigned char kTagSystem = 0;

// Byte 0 of the header is the origin tag.  A system block keeps its total
// size (header included) in bytes 1 to 7, because the platform layer needs
// the size to give the pages back.
void put_header(unsigned char* h, unsigned char tag, std::uint64_t total)
{
    h[0] = tag;
    for (int i = 1; i < 8; ++i)
        h[i] = static_cast<unsigned char>(total >> (8 * (i - 1)));
}

std::uint64_t header_size(const unsigned char* h)
{
    std::uint64_t total = 0;
    for (int i = 7; i >= 1; --i)
        total = (total << 8) | h[i];
    return total;
}

}  // namespace

void* mem_alloc(std::size_t size)
{
    // The total must fit the 7 size bytes of a system block's header; far
    // larger requests are refused like any the system cannot meet.
    if (size > (std::uint64_t{1} << 55))
        return nullptr;
    const std::size_t total = size + mem_headersize;
    unsigned char* h;
    if (total < mem_bigthreshold) {
        h = static_cast<unsigned char*>(std::malloc(total));
        if (!h)
            return nullptr;
        put_header(h, kTagHeap, 0);
    } else {
        h = static_cast<unsigned char*>(plat_bigalloc(total));
        if (!h)
            return nullptr;
        put_header(h, kTagSystem, total);
    }
    return h + mem_headersize;
}

void mem_free(void* p)
{
    assert(p != nullptr);
    if (!p)
        return;
    unsigned char* h = static_cast<unsigned char*>(p) - mem_headersize;
    if (h[0] != kTagSystem) {
        std::free(h);
    } else {
        plat_bigfree(h, static_cast<std::size_t>(header_size(h)));
    }
}

int mem_origin(const void* p)
{
    return static_cast<const unsigned char*>(p)[-static_cast<std::ptrdiff_t>(mem_headersize)];
}

void* mem_xalloc(std::size_t size) { return mem_alloc(size == 0 ? 1 : size); }

void* mem_alloctrack(std::size_t size, const char* tag)
{
    void* p = mem_xalloc(size);
    if (mem_state.n < mem_ntracks) {
        mem_track_entry& e = mem_state.e[mem_state.n++];
        e.addr = p;
        e.size = p ? static_cast<std::uint32_t>(size) : 0;
        std::memset(e.tag, 0, sizeof e.tag);
        if (tag)
            std::strncpy(e.tag, tag, sizeof e.tag - 1);
    }
    return p;
}

std::string mem_tracktext(const void* dataarea)
{
    std::string out;
    char line[160];
    auto addr = [](const void* p) { return static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p)); };
    std::snprintf(line, sizeof line, "mtr.n = %d\n", mem_state.n);
    out += line;
    if (mem_state.n == 0)
        return out;
    unsigned long long total = 0;
    unsigned long long prevend = 0;
    for (int i = 0; i < mem_state.n; ++i) {
        const mem_track_entry& e = mem_state.e[i];
        const unsigned long long a = addr(e.addr), end = a + e.size;
        if (i == 0) {
            std::snprintf(line, sizeof line, " 0.            %08llx + %8x = %08llx  (%.7s)\n", a, e.size, end, e.tag);
        } else if (a < prevend) {
            std::snprintf(line, sizeof line, "%2d.            %08llx + %8x = %08llx  (%.7s)\n", i, a, e.size, end,
                          e.tag);
        } else {
            std::snprintf(line, sizeof line, "%2d. %8llx + %08llx + %8x = %08llx  (%.7s)\n", i, a - prevend, a, e.size,
                          end, e.tag);
        }
        out += line;
        prevend = end;
        total += e.size;
    }
    const unsigned long long d = addr(dataarea);
    if (d < prevend) {
        std::snprintf(line, sizeof line, "--.           %08llx\n", d);
    } else {
        std::snprintf(line, sizeof line, "--. %8llx + %08llx\n", d - prevend, d);
    }
    out += line;
    if (mem_state.n >= mem_ntracks)
        out += "NTRACKS too small\n";
    std::snprintf(line, sizeof line, "total fixed = %llx (%llu)\n", total, total);
    out += line;
    return out;
}

int mem_tracklist(const void* dataarea)
{
    const std::string text = mem_tracktext(dataarea);
    // One print per line, as the listing is built line by line.
    std::size_t start = 0;
    int rc = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        std::string line = text.substr(start, nl - start);
        rc = out_text(line.c_str());
        rc = out_nl();
        start = nl + 1;
    }
    return rc;
}

void mem_copy(void* dst, const void* src, std::size_t n)
{
    if (n)
        std::memcpy(dst, src, n);
}

void mem_move(const void* src, void* dst, std::size_t n)
{
    // A general overlapping move serves every caller, whichever the direction.
    if (n && src != dst)
        std::memmove(dst, src, n);
}
