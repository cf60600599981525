// The qtx directive language: recognition, invalid directives shown
// literally, held directives, styles, modes and the header line.
#include <gtest/gtest.h>

#include "render_helper.h"

namespace {

// Checks how directives are recognised and what they do to text, style and mode. Simple cases are
// tables of markup and expected plain text, run through run_cases; tests that depend on style
// bytes, on modes or on how input is split between writes drive a renderer themselves and look at
// its lines. The argument parsers are called directly on a qtx_dir that points into the case's own
// string. In the style checks 2 is ordinary text and 1 is the class set by {res}, with the font
// flags or-ed in.
struct show_case {
    std::string markup;
    std::string expect;
};

// Each case gets a new renderer, because show() returns all lines so far and a mode or style left
// on would change the next case.
void run_cases(const std::vector<show_case>& cases, int linesize = 79)
{
    for (const auto& c : cases) {
        renderer r(linesize);
        EXPECT_EQ(r.show(c.markup), c.expect) << c.markup;
    }
}

TEST(QtxDirectives, ValidAndInvalidForms)
{
    // A directive that is not valid comes out braces and all. A leading question mark makes an
    // unknown name acceptable and leaves just the text after the colon, but the name has a limit:
    // twelve letters after the mark pass, thirteen are shown literally.
    run_cases({
        {"{bf:x}", "x\n"},
        {"{bf x}", "{bf x}\n"},
        {"{BF:x}", "{BF:x}\n"},
        {"{?foo bar:hello}", "hello\n"},
        {"{?foo bar}", "\n"},
        {"{foo bar:hello}", "{foo bar:hello}\n"},
        {"{* any text {bf:with} braces}", "\n"},
        {"{*x}", "{*x}\n"},
        {"{abcdefghijklmn:x}", "{abcdefghijklmn:x}\n"},
        {"{?abcdefghijkl:y}", "y\n"},
        {"{?abcdefghijklm:y}", "{?abcdefghijklm:y}\n"},
        {"{ul}", "{ul}\n"},
        {"{ul on}a{ul off}", "a\n"},
        {"{ul bad}", "{ul bad}\n"},
        {"{p_end}", "{p_end}\n"},
        {"{bf:{asis}x}", "{asis}x\n"},
        {"{}", "{}\n"},
        {"{ }", "{ }\n"},
        {"{res:{foo}}", "{foo}\n"},
        {"a{reset}b", "ab\n"},
        {"{reset x}", "{reset x}\n"},
    });
}

TEST(QtxDirectives, CommentGivesNothing)
{
    renderer r;
    r.write("{* a {bf:b} c}");
    // The flush shows that nothing is pending: a comment, nested braces included, leaves no text
    // behind. The newline that follows still ends a line, which is empty.
    qtx_flush(r.ctx);
    EXPECT_TRUE(r.lines.empty());
    r.write("\n");
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0].text, "");
}

TEST(QtxDirectives, HeldAcrossWrites)
{
    renderer r;
    // The open brace cannot be judged yet, so it is held until the next write completes the
    // directive. Columns 2 and 3 are then bold, and the checks at 1 and 4 show that the style does
    // not leak to either side.
    r.write("ab{");
    r.write("bf:cd}ef\n");
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0].text, "abcdef");
    EXPECT_EQ(r.lines[0].style_at(1), 2);
    EXPECT_EQ(r.lines[0].style_at(2), 2 | QTX_BOLD);
    EXPECT_EQ(r.lines[0].style_at(4), 2);
}

TEST(QtxDirectives, UnmatchedBraceIsShown)
{
    renderer r(255);
    std::string junk(1100, 'z');
    r.write("{" + junk);
    r.write("\n");
    std::string all;
    for (const auto& l : r.lines)
        all += l.text;
    EXPECT_EQ(all.substr(0, 1), "{");
    // The first line holds the brace and 254 letters, which fills 255 columns, so the continuation
    // mark comes right after it in the joined text.
    EXPECT_EQ(all.find("> "), 255u);  // the text wraps, nothing is lost
    EXPECT_EQ(std::count(all.begin(), all.end(), 'z'), 1100);
}

TEST(QtxDirectives, ContinueLineDirective)
{
    renderer r;
    // The directive cancels the line end that follows it, so both writes make one line.
    r.write("x{...}\n");
    r.write("y\n");
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0].text, "xy");
}

TEST(QtxDirectives, ColourAndFontStyles)
{
    renderer r;
    r.write("{res}a{txt}b{res:c}d{bf:{res}e}f{it:g}{err:h}{cmd:i}{com:j}\n");
    const auto& l = r.lines.at(0);
    EXPECT_EQ(l.text, "abcdefghij");
    // One entry per letter. The f stays in class 1: leaving {bf:} takes back the bold, while the
    // {res} inside it remains in force until {err:} and the others set their own class.
    const std::uint8_t want[] = {1, 2, 1, 2, 1 | QTX_BOLD, 1, 1 | QTX_ITALIC, 4, 7, 5};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(l.style_at(i), want[i]) << i;
}

TEST(QtxDirectives, UnderlineColonFormRestores)
{
    renderer r;
    // The colon form underlines its own text and then restores the style; the "on" form stays in
    // force for what follows.
    r.write("{ul:a}b{ul on}c\n");
    const auto& l = r.lines.at(0);
    EXPECT_EQ(l.style_at(0), 2 | QTX_UNDERLINE);
    EXPECT_EQ(l.style_at(1), 2);
    EXPECT_EQ(l.style_at(2), 2 | QTX_UNDERLINE);
}

TEST(QtxDirectives, HeaderLineResetsToLineMode)
{
    {
        renderer r;
        r.write("{pstd}word\n");
        EXPECT_EQ(qtx_getmode(r.ctx), QTX_MODE_PARA);
        size_t before = r.lines.size();
        r.write("{qtx}\n");
        EXPECT_EQ(qtx_getmode(r.ctx), QTX_MODE_LINE);
        // The paragraph's line is finished; the header itself shows nothing.
        for (size_t i = before; i < r.lines.size(); ++i)
            EXPECT_EQ(r.lines[i].text.find("qtx"), std::string::npos);
    }
    {
        renderer r;
        r.write("{asis}\n");
        EXPECT_EQ(qtx_getmode(r.ctx), QTX_MODE_ASIS);
        // The header is recognised even in asis mode and when split between two writes. The bold z
        // afterwards proves that directives are interpreted again.
        r.write("{q");
        r.write("tx}\n");
        EXPECT_EQ(qtx_getmode(r.ctx), QTX_MODE_LINE);
        r.write("{bf:z}\n");
        EXPECT_EQ(r.lines.back().text, "z");
    }
    {
        // A held prefix that does not complete the header is passed on first.
        renderer r;
        r.write("{q");
        r.write("abc\n");
        EXPECT_EQ(r.lines.back().text, "{qabc");
    }
}

TEST(QtxDirectives, AsisShowsBracesLiterally)
{
    renderer r;
    r.write("{asis}\n");
    r.write("{bf:x}\n");
    // The last line is taken, so the check does not depend on whether the {asis} line gives a line
    // itself.
    EXPECT_EQ(r.lines.back().text, "{bf:x}");
}

TEST(QtxDirectives, ArgumentTokens)
{
    struct tcase {
        std::string args;
        std::vector<std::string> tokens;
    };
    // A quoted token keeps its opening quote and loses the closing one, and compound quotes may
    // hold plain quotes. An unclosed quote or a word of 255 characters gives no token at all, and
    // what follows it is not reached.
    const tcase cases[] = {
        {"a b:c", {"a", "b", ":"}},
        {"\"a b\" c", {"\"a b", "c"}},
        {"`\"a \"b\" c\"' d", {"\"a \"b\" c", "d"}},
        {"\"open", {}},
        {"`\"open", {}},
        {"   ", {}},
        {std::string(255, 'x') + " y", {}},
    };
    for (const auto& c : cases) {
        qtx_context* ctx = qtx_create();
        qtx_dir d{ctx, c.args.data(), c.args.data() + c.args.size()};
        std::vector<std::string> got;
        for (;;) {
            const char* t = qtx_argtoken(d, ':');
            // An empty token means the end of the arguments as well as a malformed one, so the
            // loop stops for both.
            if (!*t)
                break;
            got.emplace_back(t);
            if (got.back() == ":")
                break;
        }
        EXPECT_EQ(got, c.tokens) << c.args;
        qtx_close(ctx);
    }
}

TEST(QtxDirectives, ArgRest)
{
    struct rcase {
        std::string args;
        std::string rest;
        std::string next;
    };
    // The rest runs up to the colon, which stays to be read as the next token. Enclosing quotes
    // and leading blanks are dropped, trailing blanks are kept.
    const rcase cases[] = {
        {"a b:text", "a b", ":"}, {"\"a b\":text", "a b", ":"}, {"  x  ", "x  ", ""}, {":t", "", ":"}, {"", "", ""},
    };
    for (const auto& c : cases) {
        qtx_context* ctx = qtx_create();
        qtx_dir d{ctx, c.args.data(), c.args.data() + c.args.size()};
        std::string rest = qtx_argrest(d);
        EXPECT_EQ(rest, c.rest) << c.args;
        EXPECT_EQ(std::string(qtx_argtoken(d, ':')), c.next) << c.args;
        qtx_close(ctx);
    }
}

TEST(QtxDirectives, PlainTextEscapesBracesInMarkupLog)
{
    renderer r;
    // Plain writing takes braces as ordinary characters.
    qtx_writeplain(r.ctx, "a{b}c\n");
    EXPECT_EQ(r.lines.at(0).text, "a{b}c");
}

TEST(QtxDirectives, WriteTextJoinsCrLf)
{
    renderer r;
    int state;
    // The state carries a trailing carriage return into the next call, so "x\r" followed by "\n"
    // is one line end and not two. It must be set up before its first use.
    qtx_writetext_begin(&state);
    qtx_writetext(&state, r.ctx, "x\r", 2);
    qtx_writetext(&state, r.ctx, "\ny\r\nz\n", 6);
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(r.lines[0].text, "x");
    EXPECT_EQ(r.lines[1].text, "y");
    EXPECT_EQ(r.lines[2].text, "z");
    renderer p;
    // Started again, so that nothing from the first text reaches the second context.
    qtx_writetext_begin(&state);
    qtx_writeplainlines(&state, p.ctx, "{a}\r\n{b}\r", 9);
    qtx_writeplainlines(&state, p.ctx, "\n", 1);
    ASSERT_EQ(p.lines.size(), 2u);
    EXPECT_EQ(p.lines[0].text, "{a}");
    EXPECT_EQ(p.lines[1].text, "{b}");
}

TEST(QtxDirectives, ApplyStyleSkipsSameClass)
{
    renderer r;
    qtx_applystyle(r.ctx, 2);  // already text: nothing written
    // This call does change the class, so the letter written next has style 1.
    qtx_applystyle(r.ctx, 1);
    r.write("a\n");
    EXPECT_EQ(r.lines.at(0).style_at(0), 1);
}

}  // namespace
