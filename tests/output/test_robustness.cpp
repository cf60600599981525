// Malformed and hostile markup never crashes, hangs or loses text.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>

#include "render_helper.h"

namespace {

// Oversized, unbalanced or random markup is written to a renderer of a given line size, and the
// lines it collected are then searched, counted or measured. The tests set two demands against
// each other: nested directives must stay within a fixed amount of work and output, yet a single
// directive and unmatched braces must come out whole. Work is read from the global
// out_state.render_spent, output from the collected lines. The last test goes past the helper's
// write and drives its context directly, so that marked-up and plain writes mix.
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
    // Only the innermost character is required to survive; how the surplus braces are shown is
    // left open.
    EXPECT_NE(all.find('x'), std::string::npos);
}

// Adds one closing brace for each copy of open: nested("{center:", 2, "x") gives
// "{center:{center:x}}". An opener holding two braces needs the missing ones appended by the
// caller, as the ralign case does.
std::string nested(const std::string& open, int depth, const std::string& inner)
{
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += open;
    s += inner;
    return s + std::string(depth, '}');
}

// Counts whole lines, padding and continuation marks included, because the limit is on the volume
// of output.
size_t shown_chars(const renderer& r)
{
    size_t n = 0;
    for (const auto& l : r.lines)
        n += l.text.size();
    return n;
}

// Repetition inside repetition multiplies (three nested {dup 95:} render the
// text 857,375 times) and every centring measures its text before rendering
// it (sixteen nested centrings measure 65,535 times).  One line of such markup
// stays within a bounded amount of work and output.
TEST(QtxRobustness, NestedRepetitionAndMeasuresStayBounded)
{
    struct wcase {
        std::string markup;
        bool paragraph;
    };
    const wcase cases[] = {
        {"{dup 999:{dup 999:ab}}", false},
        {"{dup 95:{dup 95:{dup 95:Title}}}", false},
        {"{dup 95:{dup 95:{dup 95:Title}}}", true},
        {nested("{center:", 16, "x"), false},
        {nested("{ralign 40:{dup 9:", 6, "x") + std::string(6, '}'), false},
        {nested("{title:", 16, "x"), false},
        {nested("{dlgtab:", 16, "x"), false},
        {nested("{right:", 16, "x"), false},
    };
    constexpr std::int64_t kMostWork = 2'000'000;  // per line of under 200 bytes
    // The limit has to cut something: {dup 999:{dup 999:ab}} in full would be 999 * 999 * 2 =
    // 1,996,002 characters.
    constexpr size_t kMostShown = 1'000'000;
    for (const auto& c : cases) {
        ASSERT_LT(c.markup.size(), 200u);
        renderer r(79);
        // An open paragraph sends the same markup through paragraph layout instead of line output.
        if (c.paragraph)
            r.write("{p}\n");
        r.write(c.markup + "\n");
        EXPECT_LE(out_state.render_spent, kMostWork) << c.markup;
        EXPECT_LE(shown_chars(r), kMostShown) << c.markup;
    }
}

// What one repetition or one centring shows is never cut: the bound leaves
// every single directive, however large, its whole output.
TEST(QtxRobustness, SingleRepetitionIsShownInFull)
{
    struct fcase {
        std::string markup;
        int linesize;
        // A narrower line must not lose anything: the 255-wide rule repeated 999 times counts
        // 254,745 dashes at 79 columns as well as at 255.
        char counted;
        // The total over all lines. Small nested repetitions stay whole too, 3 * 4 * 5 = 60, and
        // {col 255:} fills the 254 columns before its target.
        size_t count;
    };
    const std::string long_text(200, 'y');
    const fcase cases[] = {
        {"{dup 999:{hline 255}}", 255, '-', 999u * 255},
        {"{dup 999:{hline 255}}", 79, '-', 999u * 255},
        {"{dup 999:" + long_text + "}", 79, 'y', 999u * 200},
        {"{dup 999:{bf:{it:{ul:{res:x}}}}}", 79, 'x', 999},
        {"{dup 999:{ralign 20:{bf:x}}}", 79, 'x', 999},
        {"{center:{dup 999:{bf:x}}}", 255, 'x', 999},
        {"{dup 999:{center 30:{bf:xxxxxxxxx}}}", 79, 'x', 999u * 9},
        {"{dup 3:{dup 4:{dup 5:x}}}", 79, 'x', 60},
        {"{col 255:{bf:x}}", 255, 'x', 254},
    };
    for (const auto& c : cases) {
        renderer r(c.linesize);
        r.write(c.markup + "\n");
        size_t n = 0;
        for (const auto& l : r.lines)
            for (char ch : l.text)
                n += ch == c.counted;
        EXPECT_EQ(n, c.count) << c.markup << " at " << c.linesize;
    }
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
        // A wrapped line goes on with "> ", which is not part of the input, so its two characters
        // are taken off before the total is compared with the size written.
        for (const auto& l : r.lines)
            n += l.text.size() - (l.text.rfind("> ", 0) == 0 ? 2 : 0);
        EXPECT_EQ(n, s.size()) << c.unit;
    }
}

TEST(QtxRobustness, RandomMarkupInEveryMode)
{
    // Unset means 200 rounds; a value atoi cannot read gives 0 and the loop does not run.
    const int kRounds = std::getenv("ZANTO_FUZZ_ROUNDS") ? std::atoi(std::getenv("ZANTO_FUZZ_ROUNDS")) : 200;
    const char* pieces[] = {"{",       "}",         ":",          " ",         "\n",      "\t",       "a",
                            "bc",      "{bf:",      "{p}",        "{p_end}",   "{pstd}",  "{help x:", "{c TLC}",
                            "{hline}", "{col 30}",  "{asis}",     "{s6hlp}",   "{qtx}\n", "^",        "@",
                            "@x!y@",   "{title:",   "{dlgtab:",   "{p2col:",   "{break}", "{.-}",     "{center 10:",
                            "{dup 5:", "{space 3}", "{bind:",     "\"",        "`\"",     "\"'",      "{opt a(b)}",
                            "{right:", "{...}",     "{marker m}", "{newpage}", "{?x:",    "{*",       "{ul on}",
                            "."};
    // The fixed seed makes each run produce the same markup, so a failing round can be repeated.
    std::mt19937 rng(12345);
    for (int round = 0; round < kRounds; ++round) {
        // Line sizes run from 40 to 255, the upper end being the length checked below.
        renderer r(40 + static_cast<int>(rng() % 216));
        qtx_setpagelen(r.ctx, static_cast<int>(rng() % 4));
        // The twenty writes share one context, so a directive left open by one write acts on the
        // next.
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
        // Text still held as a partial line must be flushed out before the lines are checked.
        qtx_flush(r.ctx);
        for (const auto& l : r.lines) {
            EXPECT_LE(l.text.size(), 255u);
            // The size worked out from the line itself must agree with the bytes stored for it.
            EXPECT_EQ(qtx_line_total(l.line()), l.rec.size());
        }
    }
}

}  // namespace
