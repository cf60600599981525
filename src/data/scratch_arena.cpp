// The scratch string arena: one process-wide block from which line- and
// macro-sized work buffers are taken in order and given back in reverse order.
// Taking and giving back are pointer moves only; nothing is cleared.
#include "zanto/data/scratch_arena.h"

#include <algorithm>
#include <cassert>

#include "zanto/data/dataset.h"
#include "zanto/core/mem.h"
#include "zanto/output/print.h"
#include "zanto/platform/settings.h"

mac_scratch_t mac_scratch;

// Before the variable tables are sized the lengths follow the maxvar setting.
std::size_t mac_macrolen()
{
    return ds_vartab.macrolen > 0 ? static_cast<std::size_t>(ds_vartab.macrolen)
                                  : 33 * static_cast<std::size_t>(settings.maxvar) + 200;
}

std::size_t mac_conslen()
{
    return ds_vartab.conslen > 0 ? static_cast<std::size_t>(ds_vartab.conslen)
                                 : 33 * static_cast<std::size_t>(settings.maxvar) + 216;
}

namespace {

// The smallest arena, whatever the variable tables' sizes.
constexpr std::size_t scratch_minsize = 135600;

std::size_t scratch_size()
{
    const std::size_t macrolen = mac_macrolen(), conslen = mac_conslen();
    return std::max({macrolen + 2 * conslen, 4 * macrolen, scratch_minsize});
}

}  // namespace

int mac_scratch_init(std::size_t* size_out)
{
    if (mac_scratch.base)
        mac_scratch_free();
    const std::size_t size = scratch_size();
    char* block = static_cast<char*>(mem_alloctrack(size, "achar"));
    if (!block)
        return 1;
    mac_scratch.base = block;
    mac_scratch.top = block;
    mac_scratch.end = block + size;
    if (size_out)
        *size_out = size;
    return 0;
}

void mac_scratch_free()
{
    if (mac_scratch.base)
        mem_free(mac_scratch.base);
    mac_scratch = mac_scratch_t{};
}

char* mac_scratch_alloc(std::size_t n)
{
    // Code that runs before the variable tables are sized (and unit tests)
    // gets the arena on first use.
    if (!mac_scratch.base)
        mac_scratch_init();
    if (mac_scratch.base && n <= static_cast<std::size_t>(mac_scratch.end - mac_scratch.top)) {
        char* p = mac_scratch.top;
        mac_scratch.top += n;
        return p;
    }
    out_classguard guard;
    out_textin(OUT_ERROR, "unexpectedly out of memory\n");
    return nullptr;
}

char* mac_scratch_line() { return mac_scratch_alloc(mac_macrolen()); }

void mac_scratch_release(char* p)
{
    if (!p)
        return;
    assert(p >= mac_scratch.base && p <= mac_scratch.top);
    if (p >= mac_scratch.base && p <= mac_scratch.top)
        mac_scratch.top = p;
}

std::size_t mac_scratch_avail()
{
    return mac_scratch.base ? static_cast<std::size_t>(mac_scratch.end - mac_scratch.top) : 0;
}

mac_scratch_mark::mac_scratch_mark()
{
    if (!mac_scratch.base)
        mac_scratch_init();
    top_ = mac_scratch.top;
}

mac_scratch_mark::~mac_scratch_mark()
{
    if (top_)
        mac_scratch_release(top_);
}
