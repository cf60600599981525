// Line records, wrapping, tabs and the context's fields.
#include <gtest/gtest.h>

#include "render_helper.h"

namespace {

// Each case gets its own renderer, so no column or wrap state carries over to the next. A
// continuation line starts with "> ", which takes two of its columns: at line size 40 the first
// line holds 40 characters and each later one 38.
TEST(OutputLines, WrappingAtTheLineSize)
{
    struct wcase {
        int linesize;
        std::string text;
        std::string expect;
    };
    // Exactly as long as the line size, so it must stay on one line; the cases that append to
    // these strings check that the very next character forces the break.
    const std::string s79(79, 'a');
    const std::string s40(40, 'b');
    const wcase cases[] = {
        {79, s79, s79 + "\n"},
        {79, s79 + "z", s79 + "\n> z\n"},
        {40, s40, s40 + "\n"},
        {40, s40 + "cd", s40 + "\n> cd\n"},
        // 80 characters at line size 40: the continuation holds 38 after "> ".
        {40, std::string(80, 'c'), std::string(40, 'c') + "\n> " + std::string(38, 'c') + "\n> cc\n"},
    };
    for (const auto& c : cases) {
        renderer r(c.linesize);
        EXPECT_EQ(r.show(c.text), c.expect) << c.text.size();
    }
}

// The number of blanks is 8 minus the column modulo 8. {tab} follows the same rule as the raw
// byte: after "ab" it starts at column 2 and gives six blanks.
TEST(OutputLines, TabsExpandToMultiplesOfEight)
{
    struct tcase {
        std::string text;
        std::string expect;
    };
    const tcase cases[] = {
        {"abc\tx", "abc     x\n"},               // column 3: five blanks
        {"abcdefgh\tx", "abcdefgh        x\n"},  // column 8: eight blanks
        {"\tx", "        x\n"},
        {"ab{tab}x", "ab      x\n"},
    };
    for (const auto& c : cases) {
        renderer r;
        EXPECT_EQ(r.show(c.text), c.expect) << c.text;
    }
}

TEST(OutputLines, FullWidthLineAtLineSize255)
{
    renderer r(255);
    r.write(std::string(255, 'q') + "\n");
    ASSERT_EQ(r.lines.size(), 1u);
    const qtx_line* l = r.lines[0].line();
    // This byte holds the text length plus one, modulo 256: 1 for an empty line, 7 for six
    // characters, 0 here. An empty line stores 1, so 0 is free to stand for 255.
    EXPECT_EQ(qtx_line_bytes(l)[9], 0);  // 256 does not fit the byte
    EXPECT_EQ(qtx_line_textlen(l), 255);
    // The terms are header, empty link section, empty extras, a single run, and 255 characters
    // with their closing zero, 274 in all.
    EXPECT_EQ(qtx_line_total(l), 10u + 3 + 1 + 4 + 256);
}

TEST(OutputLines, EmptyLineRecordLayout)
{
    renderer r;
    r.write("\n");
    ASSERT_EQ(r.lines.size(), 1u);
    const qtx_line* l = r.lines[0].line();
    const unsigned char* b = qtx_line_bytes(l);
    // 10 header + 3 links + 1 extras + 4 runs + 1 text.
    EXPECT_EQ(qtx_line_total(l), 19u);
    // The three offsets are running sums of the section sizes: extras at 10 + 3 = 13, runs at 13 +
    // 1 = 14, text at 14 + 4 = 18. Links need no stored offset because they follow the 10-byte
    // header directly.
    EXPECT_EQ(qtx_line_u16(l, 2), 13u);
    EXPECT_EQ(qtx_line_u16(l, 4), 14u);
    EXPECT_EQ(qtx_line_u16(l, 6), 18u);
    EXPECT_EQ(b[8], 0);
    EXPECT_EQ(b[9], 1);
    EXPECT_EQ(b[10], 0);  // no links
    EXPECT_EQ(b[13], 0);  // empty extra list
    // The run table stores the index of its last run, not a count, so one run gives 0 here and
    // three would give 2.
    EXPECT_EQ(b[14], 0);  // one run: index 0
    EXPECT_EQ(b[15], 0);  // base column
    EXPECT_EQ(b[17], 0);  // run ends at column 0
    EXPECT_EQ(b[18], 0);
}

TEST(OutputLines, RecordSectionsOfAStyledLine)
{
    renderer r;
    r.write("ab{bf:cd}{help x:ef}\n");
    ASSERT_EQ(r.lines.size(), 1u);
    const auto& l = r.lines[0];
    EXPECT_EQ(l.text, "abcdef");
    const unsigned char* b = qtx_line_bytes(l.line());
    // Link section: count, entry (0..), then two zeros.
    int L = 1 + (4 + 2) + 2;
    int M = 1;
    int R = 2 * 2 + 4;  // three runs
    // L is 9, since the entry has four fixed bytes plus "x" and its zero. With M 1 and R 8 the
    // offsets are 19, 20 and 28, and the total is 35.
    EXPECT_EQ(qtx_line_u16(l.line(), 2), static_cast<unsigned>(10 + L));
    EXPECT_EQ(qtx_line_u16(l.line(), 4), static_cast<unsigned>(10 + L + M));
    EXPECT_EQ(qtx_line_u16(l.line(), 6), static_cast<unsigned>(10 + L + M + R));
    EXPECT_EQ(qtx_line_total(l.line()), static_cast<unsigned>(10 + L + M + R + 7));
    EXPECT_EQ(b[9], 7);
    EXPECT_EQ(l.style_at(0), 2);
    EXPECT_EQ(l.style_at(2), 2 | QTX_BOLD);
    // The link class takes the place of text class 2, while bold above is a flag added to the
    // class.
    EXPECT_EQ(l.style_at(4), QTX_LINK);
    auto links = l.links();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].start, 4);
    EXPECT_EQ(links[0].end, 6);
    EXPECT_EQ(links[0].kind, 12);
    EXPECT_EQ(links[0].cmd, "x");
    std::uint8_t st = 0;
    // The return value is the column where the run ends, so it can serve as the next column to ask
    // about. At column 6, past the last character, it is 0.
    EXPECT_EQ(qtx_styleat(qtx_line_runs(l.line()), 0, &st), 2);
    EXPECT_EQ(qtx_styleat(qtx_line_runs(l.line()), 2, &st), 4);
    EXPECT_EQ(st, 2 | QTX_BOLD);
    EXPECT_EQ(qtx_styleat(qtx_line_runs(l.line()), 6, &st), 0);
    const unsigned char* e = nullptr;
    // The result is the index of the entry covering the column, or -1 when there is none. On a hit
    // e points at that entry, which qtx_linktext then reads, so this call has to come first.
    EXPECT_EQ(qtx_linkat(qtx_line_links(l.line()), 5, &e), 0);
    int kind = 0;
    EXPECT_STREQ(qtx_linktext(e, &kind), "x");
    EXPECT_EQ(kind, 12);
    EXPECT_EQ(qtx_linkat(qtx_line_links(l.line()), 3, &e), -1);
}

TEST(OutputLines, LinkAcrossABreakGivesOneEntryPerLine)
{
    renderer r(40);
    // The 35 letters leave five columns, so "01234" ends the first line and "56789" goes to the
    // second.
    r.write(std::string(35, 'a') + "{help topic:0123456789}\n");
    ASSERT_EQ(r.lines.size(), 2u);
    auto a = r.lines[0].links();
    auto b = r.lines[1].links();
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(a[0].start, 35);
    EXPECT_EQ(a[0].end, 40);
    // The entry starts at column 0, so the "> " mark belongs to the link as well.
    EXPECT_EQ(b[0].start, 0);
    EXPECT_EQ(b[0].end, 7);  // "> " and the five characters left
    EXPECT_EQ(a[0].cmd, "topic");
    EXPECT_EQ(b[0].cmd, "topic");
    EXPECT_EQ(b[0].kind, 12);
}

TEST(OutputLines, OverlongLinkTextIsRefused)
{
    qtx_context* ctx = qtx_create();
    // A true result means refusal. The longest accepted text has 254 characters.
    EXPECT_TRUE(qtx_linkopen(ctx, 12, std::string(255, 'x').c_str()));
    EXPECT_FALSE(qtx_linkopen(ctx, 12, std::string(254, 'x').c_str()));
    qtx_close(ctx);
}

TEST(OutputLines, LineDrawingReachesSinkAsBoxBytes)
{
    renderer r;
    r.write("{c TLC}{hline 3}{c TRC}\n");
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0].text, "\x08---\x07");
    EXPECT_EQ(r.lines[0].plain, "+---+");
    EXPECT_TRUE(r.lines[0].style_at(0) & QTX_LINEDRAW);
}

TEST(OutputContext, LineSizeClamps)
{
    qtx_context* ctx = qtx_create();
    // Each pair is the requested size and the size in force afterwards, which the call returns;
    // the range is 40 to 255.
    const int cases[][2] = {{10, 40}, {40, 40}, {300, 255}, {255, 255}, {79, 79}};
    for (const auto& c : cases)
        EXPECT_EQ(qtx_setlinesize(ctx, c[0]), c[1]);
    qtx_size sz{10, 1};
    qtx_setsize(ctx, &sz);
    qtx_size out{};
    qtx_getsize(ctx, &out);
    EXPECT_EQ(out.linesize, 40);
    EXPECT_EQ(out.option, 1);
    qtx_close(ctx);
}

TEST(OutputContext, FreshContextDefaults)
{
    qtx_context* ctx = qtx_create();
    EXPECT_EQ(ctx->mode, 2);
    EXPECT_EQ(ctx->style, 2);
    EXPECT_EQ(ctx->linesize, 79);
    EXPECT_EQ(ctx->mlogs.count, 0);
    EXPECT_EQ(ctx->tlogs.count, 0);
    EXPECT_EQ(ctx->pagelen, 0);
    EXPECT_EQ(ctx->cmdlink_kind, 21);
    qtx_close(ctx);
}

TEST(OutputContext, FlushShowsPartialLineUncounted)
{
    renderer r;
    // With a page length of 1 a single counted line would bring up the prompt, so no prompt below
    // proves the partial line was not counted.
    qtx_setpagelen(r.ctx, 1);
    r.write("abc");
    qtx_flush(r.ctx);
    // Checked with ASSERT because size() - 2 would wrap around on a shorter vector.
    ASSERT_GE(r.codes.size(), 2u);
    EXPECT_EQ(r.codes[r.codes.size() - 2], QTX_SINK_PARTIAL);
    EXPECT_EQ(r.codes.back(), QTX_SINK_FLUSH);
    EXPECT_EQ(r.more_calls, 0);
    EXPECT_TRUE(r.lines.empty());
}

TEST(OutputContext, MeasureAndFirstWord)
{
    struct mcase {
        std::string text;
        int width;
        int first;
    };
    // Font directives add no width, and {c e'} counts as the one character it stands for. The
    // first word stops before the first blank, so "{it:ab} cd" measures 5 and 2.
    const mcase cases[] = {
        {"abc", 3, 3}, {"{bf:abc}", 3, 3}, {"ab cd", 5, 2}, {"{it:ab} cd", 5, 2}, {"{c e'}x", 2, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qtx_measure(c.text.data(), static_cast<int>(c.text.size())), c.width) << c.text;
        EXPECT_EQ(qtx_firstword(c.text.data(), static_cast<int>(c.text.size())), c.first) << c.text;
    }
}

}  // namespace
