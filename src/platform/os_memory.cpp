// Large blocks straight from the operating system.
#include "zanto/platform/platform.h"

#include <sys/mman.h>
#include <unistd.h>

std::size_t plat_pagesize()
{
    static const std::size_t page = [] {
        long p = sysconf(_SC_PAGESIZE);
        return p > 0 ? static_cast<std::size_t>(p) : std::size_t{4096};
    }();
    return page;
}

void* plat_bigalloc(std::size_t size)
{
    if (size == 0)
        return nullptr;
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;  // anonymous mappings come zero-filled
#ifdef MADV_HUGEPAGE
    // A large block (the data area) in large pages where the system offers
    // them: filling a dataset then takes one page fault per 2 MB, not per 4 KB.
    if (size >= (std::size_t(8) << 20))
        madvise(p, size, MADV_HUGEPAGE);
#endif
    return p;
}

void plat_bigfree(void* p, std::size_t size)
{
    if (p != nullptr && size != 0)
        munmap(p, size);
}

bool plat_physmem(std::uint64_t* total, std::uint64_t* avail)
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long freepages = sysconf(_SC_AVPHYS_PAGES);
    if (pages <= 0 || freepages < 0)
        return false;
    const std::uint64_t page = plat_pagesize();
    if (total)
        *total = static_cast<std::uint64_t>(pages) * page;
    if (avail)
        *avail = static_cast<std::uint64_t>(freepages) * page;
    return true;
}
