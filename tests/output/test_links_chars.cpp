// Links, character names and code pages, the old help format and the
// syntax-diagram shorthands.
#include <gtest/gtest.h>

#include "render_helper.h"
#include "zanto/platform/settings.h"

namespace {

struct link_case {
    std::string markup;
    std::string text;  // displayed text; empty when the directive is invalid
    int kind;
    // Command text stored in the link entry, without its quotes; empty for kinds that take no
    // argument.
    std::string cmd;
};

TEST(QtxLinks, KindsTextsAndInvalidForms)
{
    // With no ":text" part the argument itself is displayed, as in {help regress}. The _d forms
    // and names such as update, news and back take only a text, so their command is empty. A
    // command of several words gives the same result with or without quotes.
    const link_case cases[] = {
        {"{help regress}", "regress", 12, "regress"},
        {"{help regress:the manual}", "the manual", 12, "regress"},
        {"{help_d:Help}", "Help", 2, ""},
        {"{help \"a b\":text}", "text", 12, "a b"},
        {"{help a b:text}", "text", 12, "a b"},
        {"{zanto display 1:click}", "click", 21, "display 1"},
        {"{update:check}", "check", 17, ""},
        {"{search missing values}", "missing values", 14, "missing values"},
        {"{browse \"http://x.org\":site}", "site", 9, "http://x.org"},
        {"{view_d:Open}", "Open", 7, ""},
        {"{clearmore:more}", "more", 8, ""},
        {"{dialog regress:Dialog}", "Dialog", 23, "regress"},
        {"{news:News}", "News", 20, ""},
        {"{back:Back}", "Back", 11, ""},
        {"{adorm pkg:remove}", "remove", 10, "pkg"},
        {"{net from x:go}", "go", 15, "from x"},
        {"{ado dir:list}", "list", 16, "dir"},
        {"{rnethelp x:y}", "y", 18, "x"},
        {"{nsdialog:n}", "n", 3, ""},
    };
    for (const auto& c : cases) {
        renderer r;
        r.write(c.markup + "\n");
        // A failed ASSERT leaves the whole test function, so the cases after it are not run; it
        // also keeps the indexing below within bounds.
        ASSERT_EQ(r.lines.size(), 1u) << c.markup;
        EXPECT_EQ(r.lines[0].text, c.text) << c.markup;
        auto links = r.lines[0].links();
        ASSERT_EQ(links.size(), 1u) << c.markup;
        EXPECT_EQ(links[0].kind, c.kind) << c.markup;
        EXPECT_EQ(links[0].cmd, c.cmd) << c.markup;
        EXPECT_EQ(links[0].start, 0);
        // The end column is exclusive. The displayed texts are plain characters, so their size
        // equals their width.
        EXPECT_EQ(links[0].end, static_cast<int>(c.text.size()));
        EXPECT_EQ(r.lines[0].style_at(0) & QTX_CLASSMASK, QTX_LINK);
    }
}

TEST(QtxLinks, InvalidLinksShowLiterally)
{
    // In order: no argument, an empty argument, an argument on a form that takes none, neither
    // argument nor text, and a text made only of blanks.
    const char* cases[] = {"{help}", "{help :}", "{help_d x:Help}", "{update}", "{help x:   }"};
    for (const char* c : cases) {
        renderer r;
        r.write(std::string(c) + "\n");
        EXPECT_TRUE(r.lines.at(0).links().empty()) << c;
        // Five characters are enough to show that the brace and the start of the name were kept as
        // text.
        EXPECT_EQ(r.lines[0].text.substr(0, 5), std::string(c).substr(0, 5)) << c;
    }
}

TEST(QtxLinks, LinksDoNotNest)
{
    renderer r;
    // The outer link claims everything up to its own closing brace, so the inner directive becomes
    // its ten characters of literal text and "y" never becomes a command.
    r.write("{help x:{help y:z}}\n");
    EXPECT_EQ(r.lines.at(0).text, "{help y:z}");
    auto links = r.lines[0].links();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].cmd, "x");
    EXPECT_EQ(links[0].end, 10);
}

TEST(QtxLinks, HelpbIsBoldThenFontRestored)
{
    renderer r;
    r.write("{it}{helpb x}y\n");
    // Bold replaces the italic set before the link instead of joining it, and the next character
    // gets the italic back.
    EXPECT_EQ(r.lines.at(0).style_at(0), QTX_LINK | QTX_BOLD);
    EXPECT_EQ(r.lines[0].style_at(1), 2 | QTX_ITALIC);
}

TEST(QtxLinks, ParagraphModeKeepsPunctuationWithLink)
{
    renderer r(40);
    // The 38 letters and a blank fill 39 columns, so "(" alone would still fit in the fortieth.
    // With no blank between the bracket and the link, "(x)" counts as one word and moves down
    // whole.
    r.write("{p}" + std::string(38, 'a') + " ({help x:x})\n{p_end}\n");
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[1].text, "(x)");
    auto links = r.lines[1].links();
    ASSERT_EQ(links.size(), 1u);
    // The link covers only the "x" at column 1; the brackets around it stay outside.
    EXPECT_EQ(links[0].start, 1);
    EXPECT_EQ(links[0].end, 2);
}

TEST(QtxLinks, WrappedParagraphLinkHasEntryPerLine)
{
    renderer r(40);
    // "start " and the 48 characters of link text make 54 columns, so the paragraph needs two
    // lines and breaks inside the link. Each line must then carry its own entry with the full
    // command.
    r.write("{p}start {help topic:one two three four five six seven eight nine ten}{p_end}\n");
    ASSERT_EQ(r.lines.size(), 2u);
    for (const auto& l : r.lines) {
        auto links = l.links();
        ASSERT_EQ(links.size(), 1u);
        EXPECT_EQ(links[0].cmd, "topic");
        EXPECT_EQ(links[0].kind, 12);
    }
    EXPECT_EQ(r.lines[0].links()[0].start, 6);
    EXPECT_EQ(r.lines[1].links()[0].start, 0);
}

// ---- Character names ---------------------------------------------------------

struct charset_guard {
    // Read when the guard is constructed, so the guard has to be declared before the test changes
    // settings.charset.
    int saved = settings.charset;
    // Runs on an early return from a failed ASSERT too, so the global code page does not leak into
    // later tests.
    ~charset_guard() { settings.charset = saved; }
};

TEST(QtxChars, BothCodePages)
{
    charset_guard g;
    struct ccase {
        std::string markup;
        int latin1;
        int mac;
    };
    // On the mac page Y' and y' come out as the plain letters Y (89) and y (121). A number,
    // decimal or 0x hexadecimal, gives the same byte on both pages.
    const ccase cases[] = {
        {"{c a'}", 225, 135}, {"{c C=}", 128, 69},     {"{c Y'}", 221, 89},  {"{c y'}", 253, 121},
        {"{c -(}", 123, 123}, {"{char )-}", 125, 125}, {"{c 'g}", 96, 96},   {"{c ss}", 223, 167},
        {"{c $|}", 36, 36},   {"{c S|}", 36, 36},      {"{c y:}", 255, 216}, {"{c A:}", 196, 128},
        {"{c 0x41}", 65, 65}, {"{c 65}", 65, 65},      {"{c r?}", 191, 192}, {"{c O/}", 216, 175},
    };
    for (const auto& c : cases) {
        // A charset of 1 selects the latin1 column and 0 the mac column.
        for (int cs : {1, 0}) {
            settings.charset = cs;
            renderer r;
            r.write(c.markup + "\n");
            ASSERT_EQ(r.lines.at(0).text.size(), 1u) << c.markup;
            // The cast matters where char is signed: byte 225 would otherwise compare as -31.
            EXPECT_EQ(static_cast<unsigned char>(r.lines[0].text[0]), cs ? c.latin1 : c.mac) << c.markup << cs;
        }
    }
}

TEST(QtxChars, InvalidCharacterDirectives)
{
    // The 0x prefix must be lower case with exactly two digits, and the value must lie in 1 to
    // 255. A name has to match in full, so neither a second word nor a trailing letter is
    // accepted.
    const char* cases[] = {"{c 0X41}", "{c 0x4}",  "{c 0x411}", "{c 0}",      "{c 256}",
                           "{c 0x00}", "{c a' x}", "{c}",       "{c nosuch}", "{c A'x}"};
    for (const char* c : cases) {
        renderer r;
        EXPECT_EQ(r.show(c), std::string(c) + "\n") << c;
    }
}

TEST(QtxChars, LineDrawingNames)
{
    renderer r;
    r.write("{c TT}{c BT}{c LT}{c RT}{c BRC}{c BLC}{c TRC}{c TLC}{c -}{c +}{c |}x\n");
    // The eight named pieces map to bytes 1 to 8 in the order written, while "-", "+" and "|" keep
    // their own codes. The hex escape \x08 ends at "-", which is not a hex digit.
    EXPECT_EQ(r.lines.at(0).text, std::string("\x01\x02\x03\x04\x05\x06\x07\x08-+|x"));
    // In plain text the top and bottom tees become "-", the left and right tees "|", and the four
    // corners "+".
    EXPECT_EQ(r.lines[0].plain, "--||++++-+|x");
    EXPECT_TRUE(r.lines[0].style_at(0) & QTX_LINEDRAW);
    // Column 11 is the "x" after the eleven drawing characters; the flag must not spread to
    // ordinary text.
    EXPECT_FALSE(r.lines[0].style_at(11) & QTX_LINEDRAW);
}

TEST(QtxChars, ExpandAndWidth)
{
    charset_guard g;
    settings.charset = 1;
    struct ecase {
        std::string src;
        std::string out;
    };
    // Only {c ...} is expanded here: {char e'} and unknown names are copied as they stand, and a
    // line-drawing name becomes its plain character. In "{c {c e'}" the outer opening is copied
    // and the inner directive still expands.
    const ecase cases[] = {
        {"caf{c e'}", "caf\xe9"}, {"{c  e'  }", "\xe9"},        {"{char e'}", "{char e'}"}, {"{ce'}", "{ce'}"},
        {"{c TLC}", "+"},         {"{c nosuch}", "{c nosuch}"}, {"{c {c e'}", "{c \xe9"},   {"{c 0x41}{c 66}", "AB"},
    };
    for (const auto& c : cases) {
        char buf[504];
        char* end = qtx_expandchars(buf, c.src.c_str());
        EXPECT_EQ(std::string(buf), c.out) << c.src;
        // The returned pointer stands on the closing zero, so a caller can append there without
        // measuring the string.
        EXPECT_EQ(end, buf + c.out.size());
    }
    char buf[504];
    // The output is cut at 503 characters plus the closing zero. The call is given no size, so a
    // destination must have room for 504 bytes.
    std::string big(600, 'x');
    qtx_expandchars(buf, big.c_str());
    EXPECT_EQ(std::string(buf).size(), 503u);
    // Widths from the proportional-font table: W 95, i 23.
    EXPECT_EQ(qtx_textwidth("Wi"), 118);
    EXPECT_EQ(qtx_textwidth(""), 0);
    EXPECT_EQ(qtx_textwidth("{c e'}"), 53);
    // The name is turned into a byte of the current code page before its width is looked up, so
    // the mac page has to lead to the same 53.
    settings.charset = 0;
    EXPECT_EQ(qtx_textwidth("{c e'}"), 53);  // byte 142 in the mac table
    EXPECT_EQ(qtx_textwidth("\x8e"), 53);
}

// ---- Old help format ----------------------------------------------------------

TEST(QtxOldHelp, LinesPairsAndLinks)
{
    struct ocase {
        std::string line;
        std::string text;
        int kind;  // 0: no link
        std::string cmd;
    };
    // A ^ or @ pair is markup, a doubled one stands for itself, and an unpaired ^ stays as text.
    // Braces have no meaning in this mode. In @kind:argument!text@ an argument that is missing
    // where needed, present where not allowed, or given to an unknown kind leaves the whole piece
    // literal.
    const ocase cases[] = {
        {".", "", 0, ""},
        {". text", ". text", 0, ""},
        {"Type ^help^ for help", "Type help for help", 0, ""},
        {"a ^^ b", "a ^ b", 0, ""},
        {"x^y", "x^y", 0, ""},
        {"end^", "end^", 0, ""},
        {"{bf:x}", "{bf:x}", 0, ""},
        {"@regress@", "regress", 12, "regress"},
        {"@regress!the manual@", "the manual", 12, "regress"},
        {"@search:missing values!Search@", "Search", 14, "missing values"},
        {"@back:!Back@", "Back", 11, ""},
        {"@back:x!Back@", "@back:x!Back@", 0, ""},
        {"@http://x.org@", "http://x.org", 9, "http://x.org"},
        {"@http://x.org!site@", "site", 9, "http://x.org"},
        {"@web:!x@", "@web:!x@", 0, ""},
        {"@nosuchkind:x!y@", "@nosuchkind:x!y@", 0, ""},
        {"a @@ b", "a @ b", 0, ""},
        {"a\tb", "a       b", 0, ""},
    };
    for (const auto& c : cases) {
        renderer r;
        // The directive's own line displays nothing, so the single line expected below is the one
        // under test.
        r.write("{s6hlp}\n");
        r.write(c.line + "\n");
        ASSERT_EQ(r.lines.size(), 1u) << c.line;
        EXPECT_EQ(r.lines[0].text, c.text) << c.line;
        auto links = r.lines[0].links();
        if (c.kind == 0) {
            EXPECT_TRUE(links.empty()) << c.line;
        } else {
            ASSERT_EQ(links.size(), 1u) << c.line;
            EXPECT_EQ(links[0].kind, c.kind) << c.line;
            EXPECT_EQ(links[0].cmd, c.cmd) << c.line;
        }
    }
}

TEST(QtxOldHelp, HighlightAndRule)
{
    renderer r(40);
    r.write("{s6hlp}\n");
    r.write("a ^hi^ b\n");
    // A dot followed by a lone "-" draws a rule across the full line size; the blanks around the
    // "-" are ignored.
    r.write(".  -  \n");
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0].style_at(2) & QTX_CLASSMASK, QTX_HILITE);
    EXPECT_EQ(r.lines[0].style_at(5) & QTX_CLASSMASK, QTX_TEXT);
    EXPECT_EQ(r.lines[1].plain, std::string(40, '-'));
    EXPECT_TRUE(r.lines[1].style_at(0) & QTX_LINEDRAW);
}

TEST(QtxOldHelp, LongLineIsCutInto1023ByteLines)
{
    renderer r(255);
    r.write("{s6hlp}\n");
    // The newline comes in a separate write, so the cut has to happen on text that is still
    // waiting for its line end.
    r.write(std::string(2500, 'x'));
    r.write("\n");
    // 1023 characters at line size 255 give 5 display lines (255 + 4 x 253 > 1023).
    std::vector<int> perline;
    int total = 0;
    for (const auto& l : r.lines) {
        int n = static_cast<int>(std::count(l.text.begin(), l.text.end(), 'x'));
        total += n;
        // A display line without "> " starts a new cut piece, and the others add to the latest
        // one. The first display line has no mark, so back() never meets an empty vector.
        if (l.text.rfind("> ", 0) != 0)
            perline.push_back(n);
        else
            perline.back() += n;
    }
    EXPECT_EQ(total, 2500);
    // 2500 is 1023 + 1023 + 454.
    EXPECT_EQ(perline, (std::vector<int>{1023, 1023, 454}));
}

TEST(QtxOldHelp, HeaderLeavesTheMode)
{
    renderer r;
    r.write("{s6hlp}\n");
    r.write("{qtx}\n");
    // The old format would show this literally, so a bare "x" proves that {qtx} restored normal
    // markup.
    r.write("{bf:x}\n");
    EXPECT_EQ(r.lines.back().text, "x");
}

// ---- Syntax-diagram shorthands --------------------------------------------------

TEST(QtxSyntax, Expansions)
{
    struct scase {
        std::string markup;
        std::string text;
    };
    // The colon in {opt det:ail} marks the abbreviation and is not shown. An argument needs its
    // closing bracket, though it may be empty. {opth} requires an argument, {ifin} allows none,
    // and {manhelp} needs both a topic and a section. A form that breaks its rule is shown
    // literally.
    const scase cases[] = {
        {"{opt detail}", "detail"},
        {"{opt det:ail}", "detail"},
        {"{opt title(string)}", "title(string)"},
        {"{opt by(varlist[, sort])}", "by(varlist[, sort])"},
        {"{opt f()}", "f()"},
        {"{opt f(}", "{opt f(}"},
        {"{opt f(x}", "{opt f(x}"},
        {"{opth by}", "{opth by}"},
        {"{opth by(varlist)}", "by(varlist)"},
        {"{varlist}", "varlist"},
        {"{varlist:1}", "varlist1"},
        {"{varlist x}", "{varlist x}"},
        {"{ifin}", "[if] [in]"},
        {"{ifin x}", "{ifin x}"},
        {"{weight}", "[weight]"},
        {"{dtype}", "[type]"},
        {"{manhelp regress R}", "[R] regress"},
        {"{manhelpi if U:the if qualifier}", "[U] the if qualifier"},
        {"{manhelp regress}", "{manhelp regress}"},
        {"{cmdab:reg:ress}", "regress"},
        {"{ccl " + std::string(33, 'a') + "}", "{ccl " + std::string(33, 'a') + "}"},
    };
    for (const auto& c : cases) {
        renderer r;
        r.write(c.markup + "\n");
        EXPECT_EQ(r.lines.at(0).text, c.text) << c.markup;
    }
}

TEST(QtxSyntax, OptionStyles)
{
    renderer r;
    r.write("{opt by(varlist[, sort])}\n");
    const auto& l = r.lines.at(0);
    // by( command, varlist italic, [ plain, "," command, " sort" italic, ] plain, ) command.
    const std::uint8_t hil = QTX_HILITE, it = 2 | QTX_ITALIC, plain = 2;
    const std::uint8_t want[] = {hil, hil, hil, it, it, it, it, it, it, it, plain, hil, it, it, it, it, it, plain, hil};
    // Elements are one byte, so sizeof is their number, 19. The text size is checked first because
    // the loop indexes by column.
    ASSERT_EQ(l.text.size(), sizeof want);
    for (size_t i = 0; i < sizeof want; ++i)
        EXPECT_EQ(l.style_at(static_cast<int>(i)), want[i]) << i;
}

TEST(QtxSyntax, OpthAndManhelpLinks)
{
    renderer r;
    r.write("{opth by(varlist)}\n");
    auto links = r.lines.at(0).links();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].cmd, "varlist");
    // The link begins after "by(", which takes three columns.
    EXPECT_EQ(links[0].start, 3);
    EXPECT_EQ(r.lines[0].style_at(3), QTX_LINK | QTX_ITALIC);
    renderer m;
    m.write("{manhelpi if U:the if qualifier}\n");
    auto ml = m.lines.at(0).links();
    ASSERT_EQ(ml.size(), 1u);
    EXPECT_EQ(ml[0].cmd, "if");
    // "[U] " is 4 columns and "the if qualifier" 16, so the link covers the whole text, section
    // included. The command is only the topic.
    EXPECT_EQ(ml[0].end, 20);
    EXPECT_EQ(m.lines[0].style_at(0), QTX_LINK | QTX_BOLD);
    EXPECT_EQ(m.lines[0].style_at(4), QTX_LINK | QTX_ITALIC);
}

TEST(QtxSyntax, CmdabWithAndWithoutUnderlineOption)
{
    {
        renderer r;
        r.write("{cmdab:reg:ress}\n");
        EXPECT_EQ(r.lines.at(0).style_at(0), QTX_HILITE);
        // Without the option only the abbreviation is highlighted, and the rest keeps the ordinary
        // text style.
        EXPECT_EQ(r.lines[0].style_at(3), 2);
    }
    {
        renderer r;
        // The second field is the option. With it set the whole command is highlighted and the
        // abbreviation is told apart by its underline.
        qtx_size sz{79, 1};
        qtx_setsize(r.ctx, &sz);
        r.write("{cmdab:reg:ress}\n");
        EXPECT_EQ(r.lines.at(0).style_at(0), QTX_HILITE | QTX_UNDERLINE);
        EXPECT_EQ(r.lines[0].style_at(3), QTX_HILITE);
    }
}

TEST(QtxSyntax, CclUsesTheValueSource)
{
    // The value source is registered without a context, so it serves all of them. An empty answer
    // makes the directive vanish instead of showing it literally.
    qtx_set_cvaltext([](const char* name, char* dst, int size) {
        std::snprintf(dst, size, "%s", std::string(name) == "linesize" ? "79" : "");
    });
    renderer r;
    r.write("[{ccl linesize}][{ccl other}]\n");
    EXPECT_EQ(r.lines.at(0).text, "[79][]");
    // Reset so that later tests do not get values from this lambda.
    qtx_set_cvaltext(nullptr);
}

}  // namespace
