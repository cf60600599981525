// Evaluating 2*x + sin(x)/y over 10 million observations through the
// expression compiler and interpreter, against a hand-written C++ loop over
// the same values (held in plain vectors, and read through the dataset store).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "zanto/data/dataset.h"
#include "zanto/expr/expr.h"
#include "zanto/core/nobj.h"

namespace {

// Sums one expression over the same values in three ways, so the differences show what the
// interpreter and the dataset store cost. setup() runs once: it fills two vectors and dataset
// variables 1 and 2 with identical numbers, then compiles the text into rec. The benchmarks
// afterwards just read that shared state, so they can run in any order.
constexpr int kObs = 10'000'000;

// Observation i of the dataset, counted from 1, is element i - 1 of these vectors.
std::vector<double> xs, ys;
expr_code rec;

bool setup()
{
    static bool done = false;
    static bool ok = false;
    if (done)
        return ok;
    // Marked before the work starts, so a failed set-up is not repeated; later calls return ok,
    // which stays false until the last step succeeds.
    done = true;
    nobj_init();
    if (ds_inittables())
        return false;
    if (ds_layout(std::size_t(kObs) * 40 + (std::size_t(64) << 20)) != 0)
        return false;
    // The order of these calls matters: the code below addresses x as variable 1 and y as variable
    // 2.
    if (var_add("x", DS_DOUBLE) != 0 || var_add("y", DS_DOUBLE) != 0)
        return false;
    ds_obsarea.nvar_committed = ds_obsarea.nvar;
    if (ds_obsarea.mobs <= kObs && ds_growobs(kObs + 1 - ds_obsarea.mobs) > 0 && ds_obsarea.mobs <= kObs)
        return false;
    ds_obsarea.nobs = kObs;
    xs.resize(kObs);
    ys.resize(kObs);
    for (int i = 1; i <= kObs; ++i) {
        // For i = 1000, x is 0 * 0.01 + 0.5 = 0.5 and y is 6 + 1.5 = 7.5. Since y stays between
        // 1.5 and 7.5, the division never meets zero.
        xs[i - 1] = (i % 1000) * 0.01 + 0.5;
        ys[i - 1] = (i % 7) + 1.5;
        ds_putnum(1, i, xs[i - 1]);
        ds_putnum(2, i, ys[i - 1]);
    }
    expr_bounds = expr_bounds_t{1, kObs, 1, kObs};
    expr_resetpools();
    // Compiled once here, so BM_Interpreter measures evaluation without compilation.
    if (expr_compile_text(&rec, "2*x + sin(x)/y", EXPR_KIND_NUM) != 0)
        return false;
    ok = true;
    return true;
}

void BM_Interpreter(benchmark::State& state)
{
    if (!setup()) {
        state.SkipWithError("could not set up the dataset or compile");
        return;
    }
    for (auto _ : state) {
        double sum = 0;
        for (int i = 1; i <= kObs; ++i)
            sum += expr_evalnum(&rec, i);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kObs);
}

void BM_HandLoopVectors(benchmark::State& state)
{
    if (!setup()) {
        state.SkipWithError("could not set up the dataset");
        return;
    }
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < kObs; ++i)
            sum += 2 * xs[i] + std::sin(xs[i]) / ys[i];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kObs);
}

void BM_HandLoopDataset(benchmark::State& state)
{
    if (!setup()) {
        state.SkipWithError("could not set up the dataset");
        return;
    }
    for (auto _ : state) {
        double sum = 0;
        for (int i = 1; i <= kObs; ++i) {
            double x = ds_getnum(1, i), y = ds_getnum(2, i);
            sum += 2 * x + std::sin(x) / y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kObs);
}

BENCHMARK(BM_Interpreter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandLoopVectors)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandLoopDataset)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
