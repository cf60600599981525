// `sort` of 10 million observations of a 10-variable dataset by one double
// key, against std::sort of (key, index) pairs of the same keys.  Each
// iteration starts from the same shuffled order (the keys are written again
// outside the timing: the sort lays the records out in its order).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "zanto/data/dataset.h"
#include "zanto/core/nobj.h"
#include "zanto/data/command_record.h"
#include "zanto/platform/settings.h"
#include "zanto/data/sort.h"

namespace {

constexpr int kObs = 10'000'000;
constexpr int kVars = 10;
// Variable numbers start at 1, so this is the variable named x03.
constexpr int kKey = 3;

std::vector<std::uint32_t> start_index;  // the index before sorting
std::vector<double> keys;                // the key of each observation, in start order

// Builds the dataset both benchmarks share and returns true once it is ready. The static flag
// makes later calls return at once, so the cost of filling it is paid a single time, outside the
// timed loops.
bool setup()
{
    static bool done = false;
    if (done)
        return true;
    nobj_init();
    if (ds_inittables())
        return false;
    if (ds_layout(std::size_t(kObs) * 84 + (std::size_t(64) << 20)) != 0)
        return false;
    for (int v = 1; v <= kVars; ++v) {
        char name[8] = {'x', char('0' + v / 10), char('0' + v % 10), 0};
        if (var_add(name, DS_DOUBLE) != 0)
            return false;
    }
    // The store must have mobs above kObs. With mobs at 1000 the call asks for 9,999,001 more, and
    // a positive return counts as failure only if mobs is still too small.
    if (ds_obsarea.mobs <= kObs && ds_growobs(kObs + 1 - ds_obsarea.mobs) > 0 && ds_obsarea.mobs <= kObs)
        return false;
    ds_obsarea.nobs = kObs;
    // The fixed seed gives the same keys in every run, so timings can be compared.
    std::mt19937_64 gen(12345);
    std::uniform_real_distribution<double> u(0.0, 1e6);
    keys.resize(kObs);
    for (int i = 1; i <= kObs; ++i) {
        for (int v = 1; v <= kVars; ++v)
            ds_putnum(v, i, double(i % 1000) + 0.25 * v);
        // Observations count from 1 but keys from 0. This value replaces the filler the inner loop
        // wrote into the key variable.
        keys[std::size_t(i - 1)] = u(gen);
        ds_putnum(kKey, i, keys[std::size_t(i - 1)]);
    }
    start_index.assign(ds_obsarea.index, ds_obsarea.index + kObs);
    done = true;
    return true;
}

void BM_SortCommand(benchmark::State& state)
{
    if (!setup()) {
        state.SkipWithError("could not lay out the dataset");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(start_index.begin(), start_index.end(), ds_obsarea.index);
        // The copy rewrote the index directly, so its identity flag is worked out again from the
        // restored entries.
        ds_obsarea.index_identity = ds_index_isidentity(0, ds_obsarea.tobs);
        for (int i = 1; i <= kObs; ++i)
            ds_putnum(kKey, i, keys[std::size_t(i - 1)]);
        ds_vartab.srt[0] = 0;
        settings.sortseed = 1001;
        // No command line is parsed here, so the one-variable list and the range 1 to kObs are
        // filled in by hand.
        prs_cmd.vl_count = 1;
        ds_vartab.vl_vr[0] = kKey;
        prs_cmd.in_first = 1;
        prs_cmd.in_last = kObs;
        state.ResumeTiming();
        benchmark::DoNotOptimize(obs_sortvarlist(false));
    }
    state.SetItemsProcessed(state.iterations() * kObs);
}

void BM_StdSortPairs(benchmark::State& state)
{
    if (!setup()) {
        state.SkipWithError("could not lay out the dataset");
        return;
    }
    std::vector<std::pair<double, std::uint32_t>> pairs(kObs);
    for (auto _ : state) {
        state.PauseTiming();
        // The previous iteration left the pairs sorted, so they are refilled while the clock is
        // stopped.
        for (int i = 0; i < kObs; ++i)
            pairs[std::size_t(i)] = {keys[std::size_t(i)], std::uint32_t(i)};
        state.ResumeTiming();
        // Pairs compare by key first, then by index, so equal keys keep their start order.
        std::sort(pairs.begin(), pairs.end());
        benchmark::DoNotOptimize(pairs.data());
    }
    state.SetItemsProcessed(state.iterations() * kObs);
}

}  // namespace

// The fixed count stops the library from choosing many more iterations, each with a long untimed
// refill.
BENCHMARK(BM_SortCommand)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StdSortPairs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
