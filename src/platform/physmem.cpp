// Total and available physical memory, read from /proc/meminfo.
#include <cstdint>
#include <cstdio>
#include <cstring>

// Scans /proc/meminfo line by line and turns the kB figures into bytes (16 kB gives 16384). When
// the file cannot be opened, neither output is written; a total left at 0 returns false.
bool plat_physmem(std::uint64_t* total, std::uint64_t* avail)
{
    std::FILE* f = std::fopen("/proc/meminfo", "r");
    if (!f)
        return false;
    char line[256];
    std::uint64_t t = 0, a = 0;
    while (std::fgets(line, sizeof line, f)) {
        unsigned long long kb = 0;
        if (std::sscanf(line, "MemTotal: %llu kB", &kb) == 1)
            t = kb * 1024ull;
        else if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1)
            a = kb * 1024ull;
    }
    std::fclose(f);
    *total = t;
    *avail = a;
    return t != 0;
}
