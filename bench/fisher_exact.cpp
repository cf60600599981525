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
    {"2x3 9401/900", 2, 3, 1, {9401, 9402, 9403, 250, 300, 350}},
    {"2x6 20000/60", 2, 6, 1, {20000, 20001, 20002, 20003, 20004, 20005, 10, 9, 8, 12, 11, 10}},
    {"2x7 N=419", 2, 7, 3, {30, 34, 21, 40, 45, 24, 20, 19, 16, 40, 50, 33, 18, 29}},
    {"3x3 500/75/70", 3, 3, 1, {500, 600, 700, 20, 30, 25, 15, 5, 50}},
    {"4x4 N=96", 4, 4, 1, {1, 3, 10, 6, 2, 3, 10, 7, 1, 6, 14, 12, 0, 1, 9, 11}},
    {"5x5 N=44", 5, 5, 1, {3, 1, 0, 2, 4, 0, 2, 3, 1, 1, 4, 0, 1, 2, 0, 1, 3, 2, 0, 2, 2, 2, 0, 3, 1}},
    {"3x8 N=96", 3, 8, 1, {5, 2, 6, 1, 4, 3, 7, 2, 1, 6, 2, 5, 3, 4, 1, 6, 4, 3, 5, 2, 6, 1, 4, 3}},
    {"6x6 N=54", 6, 6, 1, {2, 0, 1, 3, 1, 2, 1, 3, 0, 1, 2, 1, 0, 2, 3, 1, 0, 2,
                           3, 1, 2, 0, 1, 1, 1, 1, 0, 2, 3, 1, 2, 0, 1, 1, 2, 3}},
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
