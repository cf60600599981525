// The sum of one double variable over 10 million observations of a
// 10-variable dataset, read cell by cell through the dataset store, against
// a plain loop over the same record bytes held in a std::vector.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "zanto/data/dataset.h"
#include "zanto/core/nobj.h"
#include "zanto/platform/settings.h"

namespace {

constexpr int kObs = 10'000'000;
constexpr int kVars = 10;
constexpr int kVar = 5;  // the variable summed

std::vector<unsigned char> plain;  // the same records, laid end to end
int plain_width = 0;

bool setup()
{
    static bool done = false;
    if (done)
        return true;
    nobj_init();
    if (ds_inittables())
        return false;
    // Enough for 10 million 80-byte records and their index entries.
    if (ds_layout(std::size_t(kObs) * 84 + (std::size_t(64) << 20)) != 0)
        return false;
    for (int v = 1; v <= kVars; ++v) {
        char name[8] = {'x', char('0' + v / 10), char('0' + v % 10), 0};
        if (var_add(name, DS_DOUBLE) != 0)
            return false;
    }
    if (ds_obsarea.mobs <= kObs && ds_growobs(kObs + 1 - ds_obsarea.mobs) > 0 && ds_obsarea.mobs <= kObs)
        return false;
    ds_obsarea.nobs = kObs;
    for (int i = 1; i <= kObs; ++i)
        for (int v = 1; v <= kVars; ++v)
            ds_putnum(v, i, double(i % 1000) + 0.25 * v);
    plain_width = ds_obsarea.stride;
    plain.resize(std::size_t(kObs) * std::size_t(plain_width));
    for (int i = 1; i <= kObs; ++i)
        ds_getrecord(plain.data() + std::size_t(i - 1) * plain_width, i, plain_width);
    done = true;
    return true;
}

void BM_DatasetSum(benchmark::State& state)
{
    if (!setup()) {
        state.SkipWithError("could not lay out the dataset");
        return;
    }
    for (auto _ : state) {
        double sum = 0;
        const int nobs = ds_nobs();
        for (int i = 1; i <= nobs; ++i)
            sum += ds_getnum(kVar, i);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kObs);
}

void BM_PlainLoop(benchmark::State& state)
{
    if (!setup()) {
        state.SkipWithError("could not lay out the dataset");
        return;
    }
    const std::size_t off = std::size_t(ds_vartab.mapi[kVar - 1]);
    for (auto _ : state) {
        double sum = 0;
        const unsigned char* p = plain.data() + off;
        for (int i = 0; i < kObs; ++i) {
            double d;
            std::memcpy(&d, p + std::size_t(i) * plain_width, 8);
            sum += d;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kObs);
}

// The plain loop through a std::vector copy of the observation index: the
// price of the index itself, which the layout prescribes.
void BM_PlainLoopIndexed(benchmark::State& state)
{
    if (!setup()) {
        state.SkipWithError("could not lay out the dataset");
        return;
    }
    static std::vector<std::uint32_t> index(ds_obsarea.index, ds_obsarea.index + kObs);
    const std::size_t off = std::size_t(ds_vartab.mapi[kVar - 1]);
    for (auto _ : state) {
        double sum = 0;
        const unsigned char* p = plain.data() + off;
        for (int i = 0; i < kObs; ++i) {
            double d;
            std::memcpy(&d, p + std::size_t(index[std::size_t(i)]) * std::size_t(plain_width), 8);
            sum += d;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kObs);
}

BENCHMARK(BM_DatasetSum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoopIndexed)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
