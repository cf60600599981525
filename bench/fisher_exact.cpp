// Fisher's exact test (`tabulate r c, exact(#)`) of large tables that finish
// within the work space of their multiplier: 2 x k tables with tens or
// hundreds of thousands per cell, and r x c tables with moderate counts.
// Each benchmark computes the p of one table; the counter p shows the value.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <iterator>
#include <vector>

#include "stats/tab_engine.h"

namespace {

struct bench_table {
    const char* name;
    int R, C, m;
    std::vector<std::int64_t> cells;
};

const bench_table tables[] = {
    {"2x3 30001-per-cell", 2, 3, 1, {30001, 30002, 30003, 8, 9, 10}},
    {"2x3 300001-per-cell", 2, 3, 1, {300001, 300002, 300003, 8, 9, 10}},
    {"2x3 9401/900", 2, 3, 1, {9401, 9402, 9403, 300, 300, 300}},
    {"2x6 20000/60", 2, 6, 1, {20000, 20001, 20002, 20003, 20004, 20005, 10, 9, 8, 12, 11, 10}},
    {"2x7 N=419 exact(3)", 2, 7, 3, {30, 34, 21, 40, 45, 24, 20, 19, 16, 40, 50, 33, 18, 29}},
    {"3x3 500/25", 3, 3, 1, {500, 600, 700, 8, 9, 8, 7, 6, 10}},
    {"3x4 N=120", 3, 4, 1, {12, 8, 10, 10, 9, 11, 10, 10, 10, 10, 8, 12}},
    {"4x4 N=80", 4, 4, 1, {5, 5, 5, 5, 6, 4, 5, 5, 4, 6, 5, 5, 5, 5, 6, 4}},
    {"5x5 N=50", 5, 5, 1, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
};

void BM_fisher(benchmark::State& state)
{
    const bench_table& b = tables[state.range(0)];
    state.SetLabel(b.name);
    double p = 0;
    int rc = 0;
    for (auto _ : state) {
        // The table with its totals in the layout the engine takes (it may
        // rewrite it, so it is laid out anew each time).
        std::vector<std::int64_t> v(std::size_t((b.R + 1) * (b.C + 1)), 0);
        for (int i = 0; i < b.R; ++i)
            for (int j = 0; j < b.C; ++j) {
                const std::int64_t n = b.cells[std::size_t(i * b.C + j)];
                v[std::size_t(i * (b.C + 1) + j)] = n;
                v[std::size_t(i * (b.C + 1) + b.C)] += n;
                v[std::size_t(b.R * (b.C + 1) + j)] += n;
                v[std::size_t(b.R * (b.C + 1) + b.C)] += n;
            }
        tab_counts t{v.data(), b.R, b.C, b.C + 1};
        fisher_result r;
        rc = fisher_compute(t, b.m, r);
        p = r.p;
        benchmark::DoNotOptimize(p);
    }
    state.counters["p"] = p;
    state.counters["rc"] = rc;
}
BENCHMARK(BM_fisher)->DenseRange(0, int(std::size(tables)) - 1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
