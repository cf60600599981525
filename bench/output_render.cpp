// Rendering throughput of the output engine: plain lines, a table row with
// directives, suppressed prints, and a paragraph; compared with copying the
// same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "zanto/output/print.h"
#include "zanto/output/qtx.h"

namespace {

// Each render benchmark writes one fixed string again and again into a single context owned by
// ctx_holder, whose callback count_sink adds up line totals instead of showing anything. render()
// holds the shared loop, so the three BM_Render functions differ only in their string.
// BM_CopyBytes gives the cost of moving the same bytes with no engine, and BM_SuppressedPrint
// takes the out_text path with output set to capture, without a context of its own.
int count_sink(void* user, const qtx_line* line, int code)
{
    if (code == QTX_SINK_LINE && line)
        *static_cast<long*>(user) += qtx_line_total(line);
    return 0;
}

struct ctx_holder {
    // The context is handed the address of this counter, so a holder has to stay where it was
    // built until its destructor closes the context.
    long bytes = 0;
    qtx_context* ctx;
    ctx_holder()
    {
        ctx = qtx_create();
        qtx_setcallback(ctx, count_sink, &bytes);
    }
    ~ctx_holder() { qtx_close(ctx); }
};

const std::string kPlain = "     price |     74    6165.257    2949.496       3291      15906\n";
const std::string kTable =
    "{txt}{space 5}price {c |}{res}{col 13}74{col 18}6165.257{col 30}2949.496{col 42}3291{col 52}15906\n";
const std::string kPara = "{pstd}The quick brown fox jumps over the lazy dog.  It was not amused, and said so at some "
                          "length to the {help dog:dog}, who slept on.{p_end}\n";

void BM_CopyBytes(benchmark::State& st)
{
    char buf[256];
    for (auto _ : st) {
        std::memcpy(buf, kPlain.data(), kPlain.size());
        benchmark::DoNotOptimize(buf);
    }
    st.SetBytesProcessed(st.iterations() * static_cast<long>(kPlain.size()));
}
BENCHMARK(BM_CopyBytes);

void render(benchmark::State& st, const std::string& s)
{
    ctx_holder h;
    for (auto _ : st)
        qtx_write(h.ctx, s.data(), static_cast<int>(s.size()));
    // The count is of source bytes, directives included, so the table row's rate covers markup as
    // well as visible text.
    st.SetBytesProcessed(st.iterations() * static_cast<long>(s.size()));
}

void BM_RenderPlainLine(benchmark::State& st) { render(st, kPlain); }
BENCHMARK(BM_RenderPlainLine);
void BM_RenderTableRow(benchmark::State& st) { render(st, kTable); }
BENCHMARK(BM_RenderTableRow);
void BM_RenderParagraph(benchmark::State& st) { render(st, kPara); }
BENCHMARK(BM_RenderParagraph);

// No byte count is set here, so the result reads as time per call.
void BM_SuppressedPrint(benchmark::State& st)
{
    out_classguard g;
    out_quiet = OUT_CAPTURE;
    for (auto _ : st)
        benchmark::DoNotOptimize(out_text(kPlain));
}
BENCHMARK(BM_SuppressedPrint);

}  // namespace

BENCHMARK_MAIN();
