// Clocks and local time.
#include "zanto/platform/platform.h"

#include <cerrno>
#include <ctime>

namespace {
// The process start, taken when this file's statics are initialised.
const struct timespec process_start = [] {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts;
}();

double since_start()
{
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec - process_start.tv_sec) +
           static_cast<double>(ts.tv_nsec - process_start.tv_nsec) / 1e9;
}
}  // namespace

double plat_seconds() { return since_start(); }

// The coarse clock is the one the kernel keeps per tick: reading it costs less
// than the precise one, for callers that read it very often to decide whether
// a few milliseconds have passed.
std::uint32_t plat_ticks_coarse()
{
    struct timespec ts {};
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &ts) != 0)
        return plat_ticks();
    const long long ms = (static_cast<long long>(ts.tv_sec) - process_start.tv_sec) * 1000 +
                         (ts.tv_nsec - process_start.tv_nsec) / 1000000;
    return ms > 0 ? static_cast<std::uint32_t>(static_cast<unsigned long long>(ms)) : 0u;
}

std::uint32_t plat_ticks()
{
    // Unsigned arithmetic wraps as the millisecond tick count of the system does.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(since_start() * 1000.0));
}

void plat_localtime(plat_tm& out)
{
    std::time_t now = std::time(nullptr);
    struct tm t {};
    localtime_r(&now, &t);
    out.year = t.tm_year + 1900;
    out.month = t.tm_mon + 1;
    out.day = t.tm_mday;
    out.hour = t.tm_hour;
    out.minute = t.tm_min;
    out.second = t.tm_sec;
    out.wday = t.tm_wday;
}

void plat_sleep_ms(unsigned ms)
{
    struct timespec req {
        static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L
    };
    struct timespec rem {};
    // A signal ends the sleep early, so that a Break is seen at once.
    nanosleep(&req, &rem);
}
