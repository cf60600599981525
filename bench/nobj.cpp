// Named-object store lookups against a plain hash map of the same names: the
// store's find is on the path of every macro expansion and program call.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "zanto/core/mem.h"
#include "zanto/core/nobj.h"

namespace {

std::vector<std::string> names(int n)
{
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i)
        out.push_back("name_" + std::to_string(i * 7919));
    return out;
}

void BM_NobjFind(benchmark::State& state)
{
    nobj_freeall();
    nobj_init();
    const auto ns = names(static_cast<int>(state.range(0)));
    for (const auto& n : ns)
        nobj_put(n.c_str(), NOBJ_GLOBAL, 0, "value", 5);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(nobj_find(ns[i].c_str(), NOBJ_GLOBAL, nullptr));
        if (++i == ns.size())
            i = 0;
    }
    nobj_freeall();
}
BENCHMARK(BM_NobjFind)->Arg(100)->Arg(5000);

void BM_UnorderedMapFind(benchmark::State& state)
{
    std::unordered_map<std::string, std::string> m;
    const auto ns = names(static_cast<int>(state.range(0)));
    for (const auto& n : ns)
        m.emplace(n, "value");
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.find(ns[i]));
        if (++i == ns.size())
            i = 0;
    }
}
BENCHMARK(BM_UnorderedMapFind)->Arg(100)->Arg(5000);

void BM_NobjRenew(benchmark::State& state)
{
    // A macro rewritten in a loop with slightly changing sizes: kept in place.
    nobj_freeall();
    nobj_init();
    std::size_t size = 300;
    for (auto _ : state) {
        benchmark::DoNotOptimize(nobj_renew("loopvar", NOBJ_GLOBAL, 0, size));
        size = size == 300 ? 280 : 300;
    }
    nobj_freeall();
}
BENCHMARK(BM_NobjRenew);

void BM_MemSmall(benchmark::State& state)
{
    for (auto _ : state) {
        void* p = mem_xalloc(64);
        benchmark::DoNotOptimize(p);
        mem_free(p);
    }
}
BENCHMARK(BM_MemSmall);

void BM_Malloc(benchmark::State& state)
{
    for (auto _ : state) {
        void* p = std::malloc(64);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(BM_Malloc);

}  // namespace

BENCHMARK_MAIN();
