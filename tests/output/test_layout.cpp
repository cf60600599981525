// Line layout directives and paragraphs.
#include <gtest/gtest.h>

#include "render_helper.h"

namespace {

// Checks where text lands on the line: columns, alignment, rules, titles, dialog tabs, and
// paragraphs with their indents, wrapping and spacing. Tables of markup and expected plain text go
// through run_cases; tests that need several lines, styles or record bytes use a renderer and read
// its lines. Unless a test asks otherwise the line size is 79, and the expected widths are worked
// out from that. Directives with arguments out of range, or used in a mode that does not take
// them, are expected back literally.
struct show_case {
    std::string markup;
    std::string expect;
};

void run_cases(const std::vector<show_case>& cases, int linesize = 79)
{
    for (const auto& c : cases) {
        // A new renderer per case keeps indents, modes and earlier lines of one case out of the
        // next.
        renderer r(linesize);
        EXPECT_EQ(r.show(c.markup), c.expect) << c.markup;
    }
}

// n must not be negative: converted to the string's size type it would become huge, and the
// constructor would throw.
std::string blanks(int n) { return std::string(n, ' '); }

TEST(QtxLayout, ColumnsAlignmentAndRepetition)
{
    // Columns count from 1, so {col 20} leaves 19 characters before the x, and a column already
    // passed adds nothing. Tab stops are 8 apart: five letters get three blanks, eight letters get
    // eight. When centring leaves an odd blank, {center} puts it on the right and {rcenter} on the
    // left: four letters in 9 give 2 and 3, or 3 and 2. Text wider than its field is not cut. A
    // negative {hline} length is taken off the line size, 79 - 5 = 74.
    run_cases({
        {"{col 20}x", blanks(19) + "x\n"},
        {"abc{col 20}x", "abc" + blanks(16) + "x\n"},
        {"{col 0}x", "x\n"},
        {"{col -5}x", "x\n"},
        {"abcdef{col 3}x", "abcdefx\n"},
        {"abc{col 10:.}", "abc......\n"},
        {"abc{col 10:}", "abc{col 10:}\n"},
        {"{col 256}", "{col 256}\n"},
        {"{col x}", "{col x}\n"},
        {"{tab}x", blanks(8) + "x\n"},
        {"abcdefgh{tab}x", "abcdefgh" + blanks(8) + "x\n"},
        {"abcde{tab}x", "abcde" + blanks(3) + "x\n"},
        {"{right:abc}", blanks(76) + "abc\n"},
        {std::string(78, 'a') + "{right:abc}", std::string(78, 'a') + "\n" + blanks(76) + "abc\n"},
        {"[{center 10:abcd}]", "[   abcd   ]\n"},
        {"[{rcenter 9:abcd}]", "[   abcd  ]\n"},
        {"[{center 9:abcd}]", "[  abcd   ]\n"},
        {"[{center 3:abcd}]", "[abcd]\n"},
        {"{center:ab}", blanks(38) + "ab\n"},
        {"{rcenter:ab}", blanks(39) + "ab\n"},
        {"[{ralign 6:ab}]", "[    ab]\n"},
        {"[{lalign 6:ab}]", "[ab    ]\n"},
        {"[{ralign 6:{bf:ab}}]", "[    ab]\n"},
        {"{ralign 256:ab}", "{ralign 256:ab}\n"},
        {"{dup 3:ab}", "ababab\n"},
        {"{dup 0:ab}", "\n"},
        {"{dup 1000:x}", "{dup 1000:x}\n"},
        {"{hline 5}", "-----\n"},
        {"abc{hline}", "abc" + std::string(76, '-') + "\n"},
        {"{hline -5}", std::string(74, '-') + "\n"},
        {"{hline 0}x", "x\n"},
        {"{hline 256}", "{hline 256}\n"},
        {"{hline 5 6}", "{hline 5 6}\n"},
        {"{c TLC}{hline 3}{c TRC}", "+---+\n"},
    });
}

TEST(QtxLayout, HlineModes)
{
    renderer r;
    // A rule without a length is not accepted inside a paragraph and is shown literally; with a
    // length it works there too.
    EXPECT_EQ(r.show("{p}{hline}{p_end}"), "{hline}\n");
    // A second renderer is needed because show() would return the first line again.
    renderer r2;
    EXPECT_EQ(r2.show("{p}{hline 5}{p_end}"), "-----\n");
}

TEST(QtxLayout, ColInParagraphModeIsShownLiterally)
{
    renderer r;
    // Moving to a column is refused inside a paragraph, where the same directive works in line
    // mode.
    EXPECT_EQ(r.show("{p}{col 20}{p_end}"), "{col 20}\n");
}

TEST(QtxLayout, TitleWithAndWithoutUnderlineOption)
{
    {
        renderer r;
        r.write("{title:Results}\n");
        // By default a title takes two lines, the second a rule of line-drawing characters as long
        // as the title.
        ASSERT_EQ(r.lines.size(), 2u);
        EXPECT_EQ(r.lines[0].text, "Results");
        EXPECT_EQ(r.lines[0].style_at(0), 2 | QTX_BOLD);
        EXPECT_EQ(r.lines[1].plain, "-------");
        EXPECT_TRUE(r.lines[1].style_at(0) & QTX_LINEDRAW);
    }
    {
        renderer r;
        // With the second value at 1 the title is one line, underlined by its style instead of by
        // a rule.
        qtx_size sz{79, 1};
        qtx_setsize(r.ctx, &sz);
        r.write("{title:Results}\n");
        ASSERT_EQ(r.lines.size(), 1u);
        EXPECT_EQ(r.lines[0].text, "Results");
        EXPECT_EQ(r.lines[0].style_at(0), 2 | QTX_BOLD | QTX_UNDERLINE);
    }
    {
        renderer r;
        r.write("ab{title:T}\n");
        ASSERT_EQ(r.lines.size(), 2u);
        // The rule starts under the title and not at the margin, hence two blanks for the "ab"
        // before it.
        EXPECT_EQ(r.lines[1].plain, "  -");
    }
}

TEST(QtxLayout, RuleDirectiveMidLine)
{
    renderer r(40);
    r.write("abc{.-}\n");
    r.write("next\n");
    // The rule first finishes the line begun with "abc" and then takes a full line of its own. The
    // newline after the directive adds no empty line, so three lines come out and not four.
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(r.lines[0].text, "abc");
    EXPECT_EQ(r.lines[1].plain, std::string(40, '-'));
    EXPECT_EQ(r.lines[2].text, "next");
}

TEST(QtxLayout, DialogTab)
{
    renderer r;
    r.write("{dlgtab:Model}\n");
    ASSERT_EQ(r.lines.size(), 2u);
    // The text keeps the corners as single line-drawing bytes. The top edge starts after 8 blanks
    // and is 7 long, the length of "Model" with a blank on either side.
    EXPECT_EQ(r.lines[0].text, blanks(8) + "\x08" + std::string(7, '-') + "\x07");
    EXPECT_EQ(r.lines[1].text, blanks(4) + "----\x05 Model \x06" + std::string(60, '-'));
    // 4 blanks, 4 dashes, a corner, 7 characters, a corner and 60 dashes make 77, two short of the
    // line size.
    EXPECT_EQ(r.lines[1].text.size(), 77u);
    EXPECT_EQ(r.lines[1].plain, blanks(4) + "----+ Model +" + std::string(60, '-'));
}

TEST(QtxLayout, MarkersAndPageBreaks)
{
    renderer r;
    r.write("{marker here}a\n");
    r.write("{marker " + std::string(40, 'm') + "}b\n");
    r.write("{newpage}c\n");
    r.write("{marker a b}\n");
    ASSERT_EQ(r.lines.size(), 4u);
    // Markers and page breaks travel in the extras of the line they stand on and leave its text
    // alone. A name of 40 characters is cut to 32, a page break is a form feed, and a marker of
    // two words is no marker and is shown.
    EXPECT_EQ(r.lines[0].extras(), std::vector<std::string>{"here"});
    EXPECT_EQ(r.lines[1].extras(), std::vector<std::string>{std::string(32, 'm')});
    EXPECT_EQ(r.lines[2].extras(), std::vector<std::string>{"\f"});
    EXPECT_TRUE(qtx_extrahas(qtx_line_extras(r.lines[0].line()), "here"));
    EXPECT_FALSE(qtx_extrahas(qtx_line_extras(r.lines[0].line()), ""));
    EXPECT_EQ(r.lines[3].text, "{marker a b}");
}

// ---- Paragraphs -------------------------------------------------------------

TEST(QtxParagraphs, IndentsAndMargins)
{
    // pstd: first line at 4, wrapping at 77, line size restored afterwards.
    std::string words;
    for (int i = 0; i < 30; ++i)
        words += "word ";
    renderer r;
    r.write("{pstd}" + words + "\n");
    r.write("{p_end}\n");
    ASSERT_GE(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0].text.substr(0, 8), "    word");
    for (const auto& l : r.lines)
        EXPECT_LE(l.text.size(), 77u);
    // A fifteenth word would need 5 more columns, and 78 is past the margin at 77.
    EXPECT_EQ(r.lines[0].text.size(), 73u);  // indent 4, 14 words of 4, 13 blanks
    EXPECT_EQ(qtx_getlinesize(r.ctx), 79);
    // Byte 8 of the record tells the first line of a paragraph, 0, from a line made by wrapping,
    // 1.
    EXPECT_EQ(qtx_line_bytes(r.lines[0].line())[8], 0);
    EXPECT_EQ(qtx_line_bytes(r.lines[1].line())[8], 1);
}

TEST(QtxParagraphs, HangingIndentAndClipping)
{
    {
        renderer r(40);
        r.write("{phang}");
        std::string words;
        for (int i = 0; i < 12; ++i)
            words += "abcd ";
        r.write(words + "\n{p_end}\n");
        ASSERT_GE(r.lines.size(), 2u);
        // The first line is indented by 4 and the following ones by 8.
        EXPECT_EQ(r.lines[0].text.substr(0, 5), "    a");
        EXPECT_EQ(r.lines[1].text.substr(0, 9), "        a");
    }
    {
        // {p 30 30 5} at line size 40: indents clipped to 20, right margin 0.
        renderer r(40);
        r.write("{p 30 30 5}");
        // No text has been written, so the indents are read from the context itself, before
        // {p_end} closes the paragraph.
        EXPECT_EQ(r.ctx->next_indent, 20);
        EXPECT_EQ(r.ctx->cont_indent, 20);
        EXPECT_EQ(qtx_getlinesize(r.ctx), 40);
        r.write("{p_end}\n");
    }
}

TEST(QtxParagraphs, ZeroFirstIndentStillIndentsFollowingLines)
{
    renderer r(40);
    std::string words;
    for (int i = 0; i < 12; ++i)
        words += "abcd ";
    // A first indent of 0 must not be taken as no indents at all: the wrapped line still starts
    // after 4 blanks.
    r.write("{p 0 4}" + words + "{p_end}\n");
    ASSERT_GE(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0].text.substr(0, 4), "abcd");
    EXPECT_EQ(r.lines[1].text.substr(0, 5), "    a");
}

TEST(QtxParagraphs, InvalidForms)
{
    // A fourth number, a value of 256 or a word makes {p} invalid, and so does standing inside
    // another directive's text. {pstd} ignores what follows its name.
    run_cases({
        {"{p 1 2 3 4}", "{p 1 2 3 4}\n"},
        {"{p 256}", "{p 256}\n"},
        {"{p x}", "{p x}\n"},
        {"{bf:{p}}", "{p}\n"},
        {"{pstd junk}ok{p_end}", "    ok\n"},
    });
}

TEST(QtxParagraphs, SentenceSpacing)
{
    // Runs of blanks in a paragraph shrink to one, except after the end of a sentence, where two
    // written blanks stay two. A directive's end is no word break, so "bold" and "text" join.
    run_cases({
        {"{p}A sentence.  Next{p_end}", "A sentence.  Next\n"},
        {"{p}A sentence. Next{p_end}", "A sentence. Next\n"},
        {"{p}a  b{p_end}", "a b\n"},
        {"{p}{bf:bold}text more{p_end}", "boldtext more\n"},
    });
    renderer r;
    r.write("{p}\n");
    r.write("Ends here.\n");
    r.write("Next line\n");
    r.write("{p_end}\n");
    ASSERT_GE(r.lines.size(), 1u);
    // The line break after a full stop counts as the end of a sentence and becomes two blanks.
    EXPECT_EQ(r.lines[0].text, "Ends here.  Next line");
}

TEST(QtxParagraphs, BlankLineEndsWithEmptyLinePendDoesNot)
{
    {
        renderer r;
        r.write("{p}\n");
        r.write("one two\n");
        r.write("\n");
        r.write("after\n");
        // The blank line ends the paragraph and is shown as well, which makes three lines where
        // {p_end} below makes two.
        ASSERT_EQ(r.lines.size(), 3u);
        EXPECT_EQ(r.lines[0].text, "one two");
        EXPECT_EQ(r.lines[1].text, "");
        EXPECT_EQ(r.lines[2].text, "after");
        EXPECT_EQ(qtx_getmode(r.ctx), QTX_MODE_LINE);
    }
    {
        renderer r;
        r.write("{p}\n");
        r.write("one two\n");
        r.write("{p_end}\n");
        r.write("after\n");
        ASSERT_EQ(r.lines.size(), 2u);
        EXPECT_EQ(r.lines[0].text, "one two");
        EXPECT_EQ(r.lines[1].text, "after");
    }
    {
        // A paragraph directive inside a paragraph ends it with an empty line.
        renderer r;
        r.write("{p}one\n");
        r.write("{p}two\n");
        r.write("{p_end}\n");
        ASSERT_EQ(r.lines.size(), 3u);
        EXPECT_EQ(r.lines[1].text, "");
    }
}

TEST(QtxParagraphs, LongWordContinues)
{
    renderer r;
    std::string w(300, 'w');
    r.write("{p}abc " + w + " end{p_end}\n");
    // The word does not fit after "abc" and starts a line of its own. It fills 79 columns, then 77
    // after each continuation mark: 79 + 77 + 77 + 67 = 300, four lines, five with "abc".
    ASSERT_GE(r.lines.size(), 5u);
    EXPECT_EQ(r.lines[0].text, "abc");
    EXPECT_EQ(r.lines[1].text, std::string(79, 'w'));
    EXPECT_EQ(r.lines[2].text.substr(0, 2), "> ");
    std::string all;
    for (const auto& l : r.lines)
        all += l.text;
    EXPECT_EQ(std::count(all.begin(), all.end(), 'w'), 300);
}

TEST(QtxParagraphs, HardSpacesAndBind)
{
    {
        renderer r(40);
        // "New York" never splits: it moves whole to the next line.
        r.write("{p}" + std::string(33, 'x') + " {bind:New York}{p_end}\n");
        // After 33 letters and a blank, "New" alone would still fit in 40 columns but the whole
        // name needs 42.
        ASSERT_EQ(r.lines.size(), 2u);
        EXPECT_EQ(r.lines[1].text, "New York");
    }
    {
        renderer r;
        r.write("{p}a{space 3}b c{p_end}\n");
        // Blanks from {space} are not shrunk to one as typed blanks are.
        EXPECT_EQ(r.lines.at(0).text, "a   b c");
    }
    {
        renderer r(40);
        r.write("{p}" + std::string(35, 'x') + " a{space 3}b{p_end}\n");
        // They do not allow a break either: 35 letters, a blank and the 5 columns of "a   b" make
        // 41, so the group moves down together.
        ASSERT_EQ(r.lines.size(), 2u);
        EXPECT_EQ(r.lines[1].text, "a   b");
    }
    run_cases({{"a{space 2}b", "a  b\n"}, {"{space 256}", "{space 256}\n"}, {"{space 0}x", "x\n"}});
}

TEST(QtxParagraphs, CharacterJoinsWord)
{
    renderer r;
    r.write("{p}caf{c e'} au lait{p_end}\n");
    // The character made by {c} belongs to the word around it, with no blank or break on either
    // side.
    EXPECT_EQ(r.lines.at(0).text, "caf\xe9 au lait");
}

TEST(QtxParagraphs, TwoColumns)
{
    {
        renderer r;
        // The first three numbers are columns counted from 1: where the name starts, where the
        // description starts, and where it goes on after a line end. "name" therefore gets 15
        // blanks to reach column 20.
        r.write("{p2colset 1 20 24 0}{p2col:name}description{p_end}\n");
        ASSERT_EQ(r.lines.size(), 1u);
        EXPECT_EQ(r.lines[0].text, "name" + blanks(15) + "description");
        EXPECT_EQ(r.lines[0].text.find("description"), 19u);
    }
    {
        renderer r;
        r.write("{p2colset 1 20 24 0}{p2col:" + std::string(25, 'n') + "}description{p_end}\n");
        ASSERT_EQ(r.lines.size(), 2u);
        // A name of 25 letters runs past column 20, so the description moves to the next line and
        // starts at column 24, after 23 blanks.
        EXPECT_EQ(r.lines[1].text, blanks(23) + "description");
    }
    {
        renderer r;
        r.write("{p2col 3 10 12 0:ab}cd{p_end}\n");
        EXPECT_EQ(r.lines.at(0).text, "  ab" + blanks(5) + "cd");
    }
    // The second column must lie beyond the first, and all four numbers are required. Without a
    // {p2colset} the second column is 31: one letter and 29 blanks.
    run_cases({
        {"{p2colset 5 5 6 0}", "{p2colset 5 5 6 0}\n"},
        {"{p2colset 1 2 3}", "{p2colset 1 2 3}\n"},
        {"{p2col:a}{p_end}", "a" + blanks(29) + "\n"},
        {"{p2col 1 2 3:a}", "{p2col 1 2 3:a}\n"},
        {"{p2line 5}", "{p2line 5}\n"},
    });
    {
        renderer r;
        r.write("{p2colset 3 20 24 2}{p2line}\n");
        // The rule runs from the first column to the right margin: 79 less 2 on each side is 75.
        EXPECT_EQ(r.lines.at(0).plain, blanks(2) + std::string(75, '-'));
    }
}

TEST(QtxParagraphs, BreakDirective)
{
    renderer r;
    // The break starts a new line and leaves no empty line between, unlike a second {p}.
    r.write("{p}one{break}two{p_end}\n");
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0].text, "one");
    EXPECT_EQ(r.lines[1].text, "two");
    EXPECT_EQ(qtx_line_bytes(r.lines[1].line())[8], 0);  // first line of the paragraph again
}

}  // namespace
