// Malformed and hostile markup never crashes, hangs or loses text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "render_helper.h"

namespace {

TEST(QtxRobustness, DeepNestingIsShownNotRecursedForever)
{
    renderer r(255);
    std::string s;
    for (int i = 0; i < 20000; ++i)
        s += "{bf:";
    s += "x";
    for (int i = 0; i < 20000; ++i)
        s += "}";
    r.write(s + "\n");
    std::string all;
    for (const auto& l : r.lines)
        all += l.text;
    EXPECT_NE(all.find('x'), std::string::npos);
}

TEST(QtxRobustness, ManyUnmatchedBracesRenderLiterally)
{
    struct bcase {
        std::string unit;
        int count;
    };
    const bcase cases[] = {{"{", 50000}, {"{a ", 30000}, {"{a{", 30000}, {"}", 50000}};
    for (const auto& c : cases) {
        renderer r(255);
        std::string s;
        for (int i = 0; i < c.count; ++i)
            s += c.unit;
        r.write(s + "\n");
        size_t n = 0;
        for (const auto& l : r.lines)
            n += l.text.size() - (l.text.rfind("> ", 0) == 0 ? 2 : 0);
        EXPECT_EQ(n, s.size()) << c.unit;
    }
}

TEST(QtxRobustness, RandomMarkupInEveryMode)
{
    const int kRounds = std::getenv("ZANTO_FUZZ_ROUNDS") ? std::atoi(std::getenv("ZANTO_FUZZ_ROUNDS")) : 200;
    const char* pieces[] = {"{",       "}",         ":",          " ",         "\n",      "\t",       "a",
                            "bc",      "{bf:",      "{p}",        "{p_end}",   "{pstd}",  "{help x:", "{c TLC}",
                            "{hline}", "{col 30}",  "{asis}",     "{s6hlp}",   "{qtx}\n", "^",        "@",
                            "@x!y@",   "{title:",   "{dlgtab:",   "{p2col:",   "{break}", "{.-}",     "{center 10:",
                            "{dup 5:", "{space 3}", "{bind:",     "\"",        "`\"",     "\"'",      "{opt a(b)}",
                            "{right:", "{...}",     "{marker m}", "{newpage}", "{?x:",    "{*",       "{ul on}",
                            "."};
    std::mt19937 rng(12345);
    for (int round = 0; round < kRounds; ++round) {
        renderer r(40 + static_cast<int>(rng() % 216));
        qtx_setpagelen(r.ctx, static_cast<int>(rng() % 4));
        for (int w = 0; w < 20; ++w) {
            std::string s;
            int n = 1 + static_cast<int>(rng() % 30);
            for (int i = 0; i < n; ++i)
                s += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
            if (rng() % 2)
                qtx_write(r.ctx, s.data(), static_cast<int>(s.size()));
            else
                qtx_writeplain(r.ctx, s.data(), static_cast<int>(s.size()));
        }
        qtx_flush(r.ctx);
        for (const auto& l : r.lines) {
            EXPECT_LE(l.text.size(), 255u);
            EXPECT_EQ(qtx_line_total(l.line()), l.rec.size());
        }
    }
}

}  // namespace
