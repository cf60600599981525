// The settings store: the input is the settings file read at start-up.
// Whatever it holds, every stored value taken into use lies in the range the
// `set` command accepts, and the rest keep their defaults.
#include <cstdlib>

#include "fuzz_common.h"
#include "zanto/data/dataset.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/platform/settings.h"
#include "zanto/core_cmd/setcmd.h"

namespace {

void in_range(long v, long low, long high)
{
    if (v < low || v > high)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t n)
{
    static const bool ready = [] {
        ::setenv("ZANTO_CONFIG_DIR", zfuzz::folder().c_str(), 1);
        return true;
    }();
    (void)ready;
    zfuzz::put(zfuzz::file("settings"), data, n);
    const auto defaults = settings;
    ds_memprefs();
    set_loadstored();
    in_range(settings.maxvar, 2048, 32767);
    in_range(settings.matsize, 10, 800);
    in_range(settings.adosize, 10, 1000);
    in_range(settings.maxdb, 5, 500);
    in_range(settings.timeout1, 1, 32000);
    in_range(settings.timeout2, 1, 32000);
    in_range(settings.reventries, 50, 500);
    in_range(settings.more, 0, 1);
    in_range(settings.logtype, 1, 2);
    in_range(settings.printcolor, 0, 4);
    in_range(settings.copycolor, 0, 4);
    in_range(settings.searchdefault, 1, 3);
    in_range(settings.charset, 0, 1);
    if (settings.scheme.size() > 32)
        std::abort();
    // Every texts' reader copes with a value of any length.
    char small[8];
    win_regget("set_w", "scheme", "s2color", small, sizeof small);
    settings = defaults;
    return 0;
}
