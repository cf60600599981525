// The regular-expression matcher on typical and failing subjects, the
// wildcard matcher, and the uniform generator.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "zanto/expr/regex.h"
#include "zanto/expr/rng.h"
#include "zanto/expr/strfn.h"

namespace {

void BM_RegexDateMatch(benchmark::State& state)
{
    auto prog = zaregcomp("([0-9]+)-([0-9]+)-([0-9]+)");
    const char* subject = "recorded on 1999-07-15 at noon";
    for (auto _ : state)
        benchmark::DoNotOptimize(zaregexec(prog.get(), subject));
}
BENCHMARK(BM_RegexDateMatch);

// A failing subject rejected by the must text before any matching.
void BM_RegexMustReject(benchmark::State& state)
{
    auto prog = zaregcomp(".*needle");
    const std::string subject(80, 'x');
    for (auto _ : state)
        benchmark::DoNotOptimize(zaregexec(prog.get(), subject.c_str()));
}
BENCHMARK(BM_RegexMustReject);

// A hostile pattern on a long subject: the matcher gives up at its budget.
void BM_RegexHostileGivesUp(benchmark::State& state)
{
    auto prog = zaregcomp("(a|aa)+b");
    const std::string subject(4000, 'a');
    for (auto _ : state)
        benchmark::DoNotOptimize(zaregexec(prog.get(), subject.c_str()));
}
BENCHMARK(BM_RegexHostileGivesUp)->Unit(benchmark::kMillisecond);

void BM_WildmatchManyStars(benchmark::State& state)
{
    const std::string text(80, 'a');
    const char* pat = "*a*a*a*a*a*a*a*b";
    for (auto _ : state)
        benchmark::DoNotOptimize(expr_wildmatch(text.data(), text.size(), pat, std::strlen(pat)));
}
BENCHMARK(BM_WildmatchManyStars);

void BM_Uniform(benchmark::State& state)
{
    double s = 0;
    for (auto _ : state)
        s += rng_uniform();
    benchmark::DoNotOptimize(s);
}
BENCHMARK(BM_Uniform);

}  // namespace

BENCHMARK_MAIN();
