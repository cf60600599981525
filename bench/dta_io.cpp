// `save` and `use` of a 1 GB dataset (13.4 million observations of ten
// doubles, 80-byte records) against reading the same file to nowhere (what
// `cat file > /dev/null` does) and copying it (what `cp` does).  The size can
// be lowered with ZANTO_BENCH_OBS for a quick run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "zanto/data/dataset.h"
#include "zanto/datafiles/dtafile.h"
#include "zanto/core/nobj.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/platform/settings.h"

namespace {

// Times four operations on one data file and one in-memory dataset that the benchmarks share.
// setup() builds the dataset and saves the file on its first successful call, so whichever
// benchmark runs first does that work before its timed loop starts. BM_cat and BM_cp read the file
// through a 128 KB buffer, while BM_use loads it and BM_save writes it again, both passing the
// path through fname_buf.
constexpr int kVars = 10;
// Text that atoi cannot read gives 0 observations. The default gives 13,421,773 * 80 =
// 1,073,741,840 bytes of records, just over 2^30.
int obs()
{
    const char* e = std::getenv("ZANTO_BENCH_OBS");
    return e ? std::atoi(e) : 13'421'773;
}
// An empty ZANTOTMP counts as unset, so the file then goes to /tmp.
std::string path()
{
    const char* d = std::getenv("ZANTOTMP");
    return std::string(d && *d ? d : "/tmp") + "/bench_dta_io.dta";
}

bool setup()
{
    static bool done = false;
    if (done)
        return true;
    nobj_init();
    out_quiet = 9;
    if (ds_inittables())
        return false;
    const int n = obs();
    // The cast makes the product a size_t, so a large ZANTO_BENCH_OBS does not overflow int here.
    // The default asks for 1,234,803,116 + 67,108,864 bytes.
    if (ds_layout(std::size_t(n) * 92 + (std::size_t(64) << 20)) != 0)
        return false;
    for (int v = 1; v <= kVars; ++v) {
        char name[8] = {'x', char('0' + v / 10), char('0' + v % 10), 0};
        if (var_add(name, DS_DOUBLE) != 0)
            return false;
    }
    // Capacity must end up above n, hence the difference plus one. A positive return from
    // ds_growobs counts as failure only if mobs is still too small.
    if (ds_obsarea.mobs <= n && ds_growobs(n + 1 - ds_obsarea.mobs) > 0 && ds_obsarea.mobs <= n)
        return false;
    ds_obsarea.nobs = n;
    for (int i = 1; i <= n; ++i)
        for (int v = 1; v <= kVars; ++v)
            ds_putnum(v, i, double(i % 1000) + 0.25 * v);
    std::snprintf(fname_buf, sizeof fname_buf, "%s", path().c_str());
    if (dta_save(true, true, false, false, true) != 0)
        return false;
    // Set last, so that after a failure the next benchmark tries the set-up again.
    done = true;
    return true;
}

void BM_save(benchmark::State& st)
{
    if (!setup()) {
        st.SkipWithError("setup failed");
        return;
    }
    for (auto _ : st) {
        std::snprintf(fname_buf, sizeof fname_buf, "%s", path().c_str());
        if (dta_save(true, true, false, false, true) != 0)
            st.SkipWithError("save failed");
    }
}
void BM_use(benchmark::State& st)
{
    if (!setup()) {
        st.SkipWithError("setup failed");
        return;
    }
    for (auto _ : st) {
        std::snprintf(fname_buf, sizeof fname_buf, "%s", path().c_str());
        dta_loadopts o;
        o.clear = true;
        if (dta_loadx(o) != 0)
            st.SkipWithError("use failed");
    }
}
void BM_cat(benchmark::State& st)
{
    if (!setup()) {
        st.SkipWithError("setup failed");
        return;
    }
    std::vector<char> buf(128 * 1024);
    for (auto _ : st) {
        std::FILE* f = std::fopen(path().c_str(), "rb");
        std::size_t total = 0, n;
        while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0)
            total += n;
        std::fclose(f);
        benchmark::DoNotOptimize(total);
    }
}
void BM_cp(benchmark::State& st)
{
    if (!setup()) {
        st.SkipWithError("setup failed");
        return;
    }
    std::vector<char> buf(128 * 1024);
    const std::string to = path() + ".copy";
    for (auto _ : st) {
        std::FILE* f = std::fopen(path().c_str(), "rb");
        std::FILE* g = std::fopen(to.c_str(), "wb");
        std::size_t n;
        while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0)
            std::fwrite(buf.data(), 1, n, g);
        // Closing inside the loop counts the flush of stdio's remaining bytes in the measured
        // time.
        std::fclose(f);
        std::fclose(g);
    }
    std::remove(to.c_str());
}

BENCHMARK(BM_cat)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_use)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_cp)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_save)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
