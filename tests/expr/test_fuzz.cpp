// A short fuzz run of the compiler and interpreter over random texts: no input
// may crash or overrun, whatever it is.  Fixed seed, so a failure reproduces.
#include <random>
#include <string>

#include "expr_test_util.h"

using namespace exprtest;

// Even iterations glue tokens together and odd ones use raw bytes. Each text that compiles is then
// evaluated on all three observations. The one assertion bounds the reported end offset; apart
// from that the test passes by getting through every iteration.
TEST(ExprFuzz, RandomBytesAndTokenSoup)
{
    make_dataset({{"x", DS_DOUBLE}, {"s", 8}}, 3);
    std::mt19937_64 rng(20261214);
    const char* tokens[] = {"x",   "s",  "1",    "2.5",       ".",       ".a",       "1e-5",    "(",          ")",
                            "[",   "]",  "+",    "-",         "*",       "/",        "^",       "==",         "!=",
                            "<",   ">=", "&",    "|",         "!",       "~",        ",",       "\"",         "`\"",
                            "\"'", "'",  "sum(", "cond(",     "max(",    "missing(", "mi(",     "c(",         "r(",
                            "e(",  "_n", "_N",   "abs(",      "normal(", "sqrt(",    "\"ab\"",  ":",          "#",
                            "\\",  " ",  "{",    "_b[",       "scalar(", "int(",     "recode(", "uniform0()", "1.0X-1",
                            "x[",  "s[", "_pi",  "maxbyte()", "-(",      "e(sample)"};
    const int ntok = sizeof(tokens) / sizeof(tokens[0]);
    // Collects whatever the refused texts print; the loop empties it every thousand iterations so
    // it does not keep growing.
    out_capture cap;
    char buf[EXPR_STRBUF];
    for (int iter = 0; iter < 40000; iter++) {
        std::string t;
        // Multiples of ten are even, so the long draws, up to 119, are token soup, counted in
        // tokens and not bytes.
        int len = static_cast<int>(rng() % (iter % 10 == 0 ? 120 : 24));
        if (iter % 2) {
            for (int i = 0; i < len; i++)
                t += static_cast<char>(rng() % 256);
        } else {
            for (int i = 0; i < len; i++)
                t += tokens[rng() % ntok];
        }
        // Comes before this iteration's compile, so no record is evaluated after the pools it was
        // compiled into are reset.
        if (iter % 100 == 0)
            expr_resetpools();
        expr_code rec;
        int kind = static_cast<int>(rng() % 6);
        if (kind == 2)
            kind = 3;
        size_t end = 0;
        int rc = expr_compile_text(&rec, t, kind, rng() % 2, rng() % 4 == 0, &end);
        ASSERT_LE(end, t.size());
        // The record's own kind picks the evaluator, not the kind asked for.
        if (rc == 0 && rec.kind != 4) {
            for (int64_t obs = 1; obs <= 3; obs++) {
                if (rec.kind == 0)
                    (void)expr_evalnum(&rec, obs);
                else
                    expr_evalstr(&rec, obs, buf);
            }
        }
        if (iter % 1000 == 0)
            cap.clear();
    }
}
