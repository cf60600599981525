// Speed of the parsing layer, run by hand:
//   - tokenizing a long command line (tokens per second);
//   - operated values: D.x through prs_ts_value over 1,000,000 observations
//     against a plain loop computing x[i] - x[i-1] over a std::vector
//     (the operated path pays a binary search per partner observation).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "zanto/data/chars.h"
#include "zanto/data/dataset.h"
#include "zanto/lang/parse.h"
#include "zanto/platform/settings.h"

namespace {

// setup_data fills the global data area once, with t = i and x = 0.5 * i + i % 7, and
// BM_DifferenceOperated points the parser's command state at it before asking for differences one
// by one. BM_DifferencePlain builds the same x in a vector, so both loops add the same numbers.
// BM_Tokenize uses only the tokenizer and needs no data.
constexpr int kObs = 1000000;

// ready is set only after the last step, so a failed set-up reports false and the next call tries
// again from the start.
bool setup_data()
{
    static bool ready = false;
    if (ready)
        return true;
    ds_memsettings.memory = std::size_t(256) << 20;
    if (ds_startmem() != 0)
        return false;
    if (var_add("t", DS_LONG) || var_add("x", DS_DOUBLE))
        return false;
    // Checks that the area has room for kObs observations before nobs is raised and the loop
    // writes to them.
    if (ds_obsarea.mobs < kObs)
        return false;
    ds_obsarea.nobs = kObs;
    for (int i = 1; i <= kObs; ++i) {
        // Variables and observations both count from 1, in the order added: t is 1 and x is 2.
        // Observation 8 gets t = 8 and x = 4 + 1 = 5.
        ds_putnum(1, i, i);
        ds_putnum(2, i, 0.5 * i + (i % 7));
    }
    ds_obsarea.nvar_committed = ds_nvar();
    ds_charset("_dta", "_TStvar", "t");
    // Declares the data sorted by variable 1, which is true because t was filled in rising order;
    // the search for a partner observation depends on that order.
    ds_vartab.srt[0] = 1;
    ds_vartab.srt[1] = 0;
    ready = true;
    return true;
}

void BM_Tokenize(benchmark::State& state)
{
    std::string line;
    for (int i = 0; i < 2000; ++i)
        line += "var" + std::to_string(i) + (i % 10 == 0 ? " - " : " ");
    std::int64_t tokens = 0;
    for (auto _ : state) {
        tok_begin(line.c_str());
        while (tok_next(tok_delims_varlist)[0] != '\0')
            ++tokens;
    }
    // tokens has run on through all iterations, so it is not multiplied by their number as the
    // difference benchmarks do.
    state.SetItemsProcessed(tokens);
}
BENCHMARK(BM_Tokenize);

void BM_DifferenceOperated(benchmark::State& state)
{
    if (!setup_data()) {
        state.SkipWithError("dataset set-up failed");
        return;
    }
    prs_spec_reset();
    prs_cmd.grp_first = 1;
    prs_cmd.grp_last = kObs;
    prs_cmd.ts_tvar = 1;
    prs_cmd.ts_pvar = 0;
    prs_tsop rec;
    prs_tsop_parse(rec, "D");
    for (auto _ : state) {
        double sum = 0;
        // Starts at 2 because observation 1 has no predecessor, which leaves kObs - 1 differences.
        for (int i = 2; i <= kObs; ++i)
            sum += prs_ts_value(rec, 2, i);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * (kObs - 1));
}
BENCHMARK(BM_DifferenceOperated)->Unit(benchmark::kMillisecond);

void BM_DifferencePlain(benchmark::State& state)
{
    std::vector<double> x(kObs);
    // i + 1 turns the vector's index into the observation number: x[0] is 0.5 + 1 = 1.5, as in
    // observation 1.
    for (int i = 0; i < kObs; ++i)
        x[std::size_t(i)] = 0.5 * (i + 1) + ((i + 1) % 7);
    for (auto _ : state) {
        double sum = 0;
        for (std::size_t i = 1; i < x.size(); ++i)
            sum += x[i] - x[i - 1];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * (kObs - 1));
}
BENCHMARK(BM_DifferencePlain)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
