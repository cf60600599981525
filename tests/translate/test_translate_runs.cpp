// The runs of `translate`, driven through the whole program headlessly (the
// test driver): text files checked by their content, PostScript rendered by
// ghostscript, PNG and TIFF read by pngcheck and tiffinfo, metafiles walked
// by the metafile walker of the Graph window's tests.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/run_tool.h"
#include "support/zdriver.h"
#include "zanto/platform/break.h"
#include "zanto/core/fileio.h"
#include "zanto/render/gprefs.h"
#include "zanto/graphwin/graphwin.h"
#include "zanto/render/grwin.h"
#include "zanto/output/pager.h"
#include "zanto/lang/parse.h"
#include "zanto/render/psw.h"
#include "zanto/translate/translate.h"
#include "zanto/translate/translate_runs.h"

namespace {

using ztest::run_result;
inline run_result run(const std::string& cmd) { return ztest::run_tool(cmd); }
inline std::string slurp(const std::string& path) { return ztest::slurp_file(path); }
// The temporary stream is closed at the end of the statement, so the file is complete before a
// following command reads it. Binary mode keeps the bytes as given.
void spit(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

inline bool exists(const std::string& path) { return ztest::file_exists(path); }

// The lines of a file that ends its lines with CR LF.
std::vector<std::string> crlf_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        // Text behind the last CR LF counts as a line, but a final CR LF adds no empty one: a, CR
        // LF, b, CR LF gives two lines. A bare LF stays inside its line, so a wrong line end fails
        // the comparison.
        if (end == std::string::npos) {
            lines.push_back(text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    // The search goes on one character further, so overlapping matches count too: "aa" is found
    // twice in "aaa".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Ghostscript reads the file to its end: the number of pages it renders.
int gs_pages(const std::string& path)
{
    // The bbox device prints one %%BoundingBox: line for a page; its %%HiResBoundingBox: line does
    // not match the text counted below. A failed run gives -1, which no page count can equal.
    const run_result r = run("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=bbox '" + path + "'");
    if (r.status != 0)
        return -1;
    return static_cast<int>(count(r.out, "%%BoundingBox:"));
}

// The body lines of each page of a PostScript text document.
std::vector<std::size_t> page_lengths(const std::string& ps)
{
    std::vector<std::size_t> pages;
    std::size_t at = ps.find("%%Page:");
    while (at != std::string::npos) {
        const std::size_t next = ps.find("%%Page:", at + 1);
        // The leading blank keeps a definition written as /nextline out of the count, and %%Pages:
        // is no match for %%Page:. The last page runs to the end of the text.
        pages.push_back(count(ps.substr(at, next == std::string::npos ? std::string::npos : next - at), " nextline"));
        at = next;
    }
    return pages;
}

// A 6 x 4 inch graph drawn with gdi.
const char* const GRAPH = "gdi init 6 4 255 255 255\n"
                          "gdi linergb = 0 0 0\n"
                          "gdi penchange\n"
                          "gdi line 1000 1000 30000 20000\n"
                          "gdi shadergb = 0 0 255\n"
                          "gdi shadechange\n"
                          "gdi rectangle 5000 5000 15000 15000\n"
                          "gdi end\n";

// The command is merely submitted here; the graph can be used from the next step on.
void draw(zdriver& d)
{
    std::ofstream(d.work_dir() + "/g.do") << GRAPH;
    d.submit("do g.do");
}

}  // namespace

TEST(TranslateText, MarginsCommandNumbersAndLineDrawing)
{
    // Steps are queued and run in order by d.run(). A step checks what the command of the step
    // before it did, then submits the next command, so the steps cannot be reordered, and locals
    // they capture by reference have to live until d.run() returns.
    zdriver d;
    d.step([&] {
        const std::string w = d.work_dir();
        spit(w + "/doc.qtx", "{txt}first line\n{res}second line\n{c TLC}{hline 3}{c TT}{c TRC}\n{c |}ab {c |}{c |}\n"
                             "{c BLC}{hline 3}{c BT}{c BRC}\n");
        // A log of 100 commands: the last one has a three-character number.
        std::string log;
        for (int i = 1; i <= 100; ++i)
            log += ". display " + std::to_string(i) + "\n" + std::to_string(i) + "\n";
        spit(w + "/cmds.qtx", log);
        d.submit("translate doc.qtx six.txt");
    });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("(file six.txt written in .txt format)")) << d.results_text();
        const auto lines = crlf_lines(slurp(d.work_dir() + "/six.txt"));
        // The identification block's blank line, then the lines behind six
        // blanks; no page header in a text file.
        ASSERT_GE(lines.size(), 6u);
        EXPECT_EQ(lines[0], "      ");
        EXPECT_EQ(lines[1], "      first line");
        EXPECT_EQ(lines[2], "      second line");
        // Corner pieces turn into plus signs and the T piece into a dash: three dashes from hline
        // and one from TT give "+----+".
        EXPECT_EQ(lines[3], "      +----+");
        EXPECT_EQ(lines[4], "      |ab ||");
        EXPECT_EQ(lines[5], "      +----+");
        EXPECT_EQ(slurp(d.work_dir() + "/six.txt").find("Page"), std::string::npos);
        d.submit("translate doc.qtx zero.txt, lmargin(0) logo(off)");
    });
    d.step([&] {
        const auto lines = crlf_lines(slurp(d.work_dir() + "/zero.txt"));
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], "first line");
        EXPECT_EQ(lines[1], "second line");
        d.submit("translate cmds.qtx cmds.txt, logo(off)");
    });
    d.step([&] {
        const auto lines = crlf_lines(slurp(d.work_dir() + "/cmds.txt"));
        ASSERT_EQ(lines.size(), 200u) << slurp(d.work_dir() + "/cmds.txt");
        // The number is right-aligned in the six-column margin and followed by a blank, so 1 gets
        // five blanks in front and 100 gets three. The command thus starts one column to the right
        // of its output.
        EXPECT_EQ(lines[0], "     1 . display 1");
        EXPECT_EQ(lines[1], "      1");
        EXPECT_EQ(lines[198], "   100 . display 100");
        EXPECT_EQ(lines[199], "      100");
        d.submit("translate cmds.qtx nonum.txt, logo(off) cmdnumber(off)");
    });
    d.step([&] {
        const auto lines = crlf_lines(slurp(d.work_dir() + "/nonum.txt"));
        ASSERT_EQ(lines.size(), 200u);
        // With numbers off the margin is plain blanks again, and the command starts right behind
        // it.
        EXPECT_EQ(lines[198], "      . display 100");
        // qtx2log: its own record, no margin and no identification block.
        d.submit("translate doc.qtx doc.log");
    });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("(file doc.log written in .log format)")) << d.results_text();
        const auto lines = crlf_lines(slurp(d.work_dir() + "/doc.log"));
        ASSERT_GE(lines.size(), 1u);
        EXPECT_EQ(lines[0], "first line");
        d.submit("exit, clear");
    });
    d.run();
}

TEST(TranslateText, StoredSettingsAreDefaultsAndRangesHold)
{
    zdriver d;
    d.step([&] {
        spit(d.work_dir() + "/doc.qtx", "{txt}a line\n");
        // A stored line size out of range fails every to-text run; the
        // option of the run lets it through.  The record is not changed.
        trans_txtrec(TRANS_QTX2TXT)->linesize = 300;
        // Commands that are expected to fail run under capture noisily, and their message still
        // reaches Results, where the next step looks for it.
        d.submit("capture noisily translate doc.qtx a.txt");
    });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("linesize must be between 40 and 255")) << d.results_text();
        EXPECT_FALSE(exists(d.work_dir() + "/a.txt"));
        d.submit("translate doc.qtx a.txt, linesize(80)");
    });
    d.step([&] {
        EXPECT_TRUE(exists(d.work_dir() + "/a.txt")) << d.results_text();
        EXPECT_EQ(trans_txtrec(TRANS_QTX2TXT)->linesize, 300);
        // The record is shared by the runs that follow; a size in range keeps linesize from being
        // the reason they fail.
        trans_txtrec(TRANS_QTX2TXT)->linesize = 79;
        d.submit("capture noisily translate doc.qtx b.txt, lmargin(80)");
    });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("lmargin must be between 0 and 79")) << d.results_text();
        d.submit("capture noisily translate doc.qtx b.txt, linesize(abc)");
    });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("\"abc\" found where integer expected")) << d.results_text();
        d.submit("capture noisily translate doc.qtx b.txt, header(maybe)");
    });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("on or off required")) << d.results_text();
        // The page layout counts pages down by these: none is refused
        // before the output is made.
        d.submit("capture noisily translate doc.qtx b.txt, pagelines(0)");
    });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("pagelines must be between 1 and 2147483647")) << d.results_text();
        d.submit("capture noisily translate doc.qtx b.ps, fontsize(0)");
    });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("fontsize must be between 1 and 2147483647")) << d.results_text();
        EXPECT_FALSE(exists(d.work_dir() + "/b.txt"));
        EXPECT_FALSE(exists(d.work_dir() + "/b.ps"));
        d.submit("exit, clear");
    });
    d.run();
}

TEST(TranslateText, BreakLeavesNoOutput)
{
    zdriver d;
    d.step([&] {
        std::string log;
        for (int i = 0; i < 5000; ++i)
            log += "line " + std::to_string(i) + " of a long log\n";
        const std::string in = d.work_dir() + "/long.log";
        spit(in, log);
        const std::string out = d.work_dir() + "/long.txt";
        const std::string ps = d.work_dir() + "/long.ps";
        // The runs are called directly and not through a translate command, so an empty command is
        // parsed first; the parser state then holds no options left from an earlier command.
        tok_begin("");
        ASSERT_EQ(prs_standard_plain(prs_notallowed, prs_optional), 0);
        const int fd = fio_open(in.c_str(), 0);
        ASSERT_GE(fd, 0);
        // The break is pending before the runs start, and both have to return its code 1 and leave
        // no file. It is cleared afterwards, or the exit command below would meet it as well.
        break_rc = 1;
        EXPECT_EQ(trans_run_filetxt(out.c_str(), trans_txtrec(TRANS_QTX2TXT), fd, FIO_WRITE, TRANS_QTX2TXT), 1);
        EXPECT_EQ(trans_run_fileps(trans_psrec(TRANS_LOG2PS), ps.c_str(), fd, FIO_WRITE, TRANS_LOG2PS), 1);
        break_rc = 0;
        // The handle was opened by this test, so it is closed here, after both runs have used it.
        fio_close(fd);
        EXPECT_FALSE(exists(out));
        EXPECT_FALSE(exists(ps));
        d.submit("exit, clear");
    });
    d.run();
}

TEST(TranslatePostScript, PageGeometryOfTheFactorySettings)
{
    // Letter, 1-inch margins, 9 points: 86 columns, 72 lines, a left margin
    // of 13 columns and a top margin of 8 lines; A4 lays out 8.27 x 11.69.
    trans_psset s;
    trans_txtps_defaults(s);
    trans_psgeometry g = trans_psgeom(&s);
    // Letter is 612 x 792 points. (612 - 144) / 5.4 is 86.7 and gives 86 columns, (792 - 144) / 9
    // gives 72 lines; the margins are 72 / 5.4 = 13.3, so 13 columns, and 72 / 9 = 8 lines.
    // Fractions are dropped. The 5.4 is 0.6 of the font size 9.
    EXPECT_EQ(g.columns, 86);
    EXPECT_EQ(g.lines, 72);
    EXPECT_EQ(g.left, 13);
    EXPECT_EQ(g.top, 8);
    EXPECT_DOUBLE_EQ(s.lmargin, 72.0);
    // The defaults are filled in again, so that the second layout starts from the same record as
    // the first and not from what trans_psgeom may have left in it.
    trans_txtps_defaults(s);
    s.pagewidth = 8.27;
    s.pageheight = 11.69;
    g = trans_psgeom(&s);
    EXPECT_EQ(g.columns, 83);  // (595.44 - 144) / 5.4
    EXPECT_EQ(g.lines, 77);    // (841.68 - 144) / 9
}

TEST(TranslatePostScript, PagesRenderAndOptionsHold)
{
    zdriver d;
    d.step([&] {
        std::string text;
        for (int i = 1; i <= 200; ++i)
            text += "text line " + std::to_string(i) + std::string(100, 'x') + "\n";
        spit(d.work_dir() + "/long.txt", text);
        spit(d.work_dir() + "/doc.qtx", "{txt}plain {res}result {err}error {hline 4}\n");
        d.submit("translate long.txt long.ps");
    });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("(file long.ps written in PostScript format)")) << d.results_text();
        const std::string ps = slurp(d.work_dir() + "/long.ps");
        // Every line ends with CR LF.
        EXPECT_EQ(count(ps, "\n"), count(ps, "\r\n"));
        // 200 lines of 111 characters become 400 lines of at most 86.
        EXPECT_NE(ps.find("(text line 1" + std::string(75, 'x') + ")"), std::string::npos);
        const auto pages = page_lengths(ps);
        // 400 lines fill five pages of 72 and leave 40 for the sixth, which is why the loop below
        // stops before the last page.
        ASSERT_EQ(pages.size(), 6u);
        for (std::size_t i = 0; i + 1 < pages.size(); ++i)
            EXPECT_EQ(pages[i], 72u) << i;
        EXPECT_EQ(gs_pages(d.work_dir() + "/long.ps"), 6);
        // The header line and the logo procedures (txt2ps has both on).
        EXPECT_NE(ps.find("Page 1) show"), std::string::npos);
        EXPECT_NE(ps.find("/Zlogo"), std::string::npos);
        d.submit("translate long.txt a4.ps, pagesize(a4) logo(off) header(off)");
    });
    d.step([&] {
        const std::string ps = slurp(d.work_dir() + "/a4.ps");
        const auto pages = page_lengths(ps);
        ASSERT_GE(pages.size(), 2u);
        EXPECT_EQ(pages[0], 77u);
        EXPECT_NE(ps.find("(text line 1" + std::string(72, 'x') + ")"), std::string::npos);
        EXPECT_EQ(ps.find("/Zlogo"), std::string::npos);
        EXPECT_EQ(ps.find("Page 1) show"), std::string::npos);
        EXPECT_GT(gs_pages(d.work_dir() + "/a4.ps"), 0);
        d.submit("capture noisily translate doc.qtx m.ps, lmargin(9)");
    });
    d.step([&] {
        // The limit equals the width of a letter page in inches, so 9 is refused.
        EXPECT_TRUE(d.results_contain("lmargin must be between 0.000 and 8.500")) << d.results_text();
        EXPECT_FALSE(exists(d.work_dir() + "/m.ps"));
        d.submit("capture noisily translate doc.qtx m.ps, lmargin(x)");
    });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("x found where number expected")) << d.results_text();
        d.submit("capture noisily translate doc.qtx m.ps, scheme(purple)");
    });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("scheme \"purple\" invalid")) << d.results_text();
        // scheme() is an option of the qtx translators only.
        d.submit("capture noisily translate long.txt m.ps, scheme(color)");
    });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("option scheme() not allowed")) << d.results_text();
        d.submit("translate doc.qtx color.ps, scheme(color)");
    });
    d.step([&] {
        // The color scheme's error entry is red; monochrome's is black.
        const std::string ps = slurp(d.work_dir() + "/color.ps");
        EXPECT_NE(ps.find("/error {1.000000 0.000000 0.000000 setrgbcolor} def"), std::string::npos);
        EXPECT_EQ(gs_pages(d.work_dir() + "/color.ps"), 1);
        // scheme(color) held for the one run; the stored record still says monochrome.
        EXPECT_EQ(trans_psrec(TRANS_QTX2PS)->scheme, TRANS_SCHEME_MONO);
        // A page size stored by the translator command changes the code
        // only: the runs lay out for the stored width and height.
        d.submit("translator set txt2ps pagesize a4");
    });
    d.step([&] { d.submit("translate long.txt stored.ps"); });
    d.step([&] {
        const auto pages = page_lengths(slurp(d.work_dir() + "/stored.ps"));
        ASSERT_GE(pages.size(), 2u) << d.results_text();
        // 72 lines is the letter layout; the pagesize(a4) option gave 77, since it takes the width
        // and height with it.
        EXPECT_EQ(pages[0], 72u);
        d.submit("exit, clear");
    });
    d.run();
}

TEST(TranslateWindows, ResultsAndViewer)
{
    zdriver d;
    d.step([&] { d.submit("display \"marker-abc\""); });
    d.step([&] { d.submit("translate @Results r.txt"); });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("(file r.txt written in .txt format)")) << d.results_text();
        const std::string text = slurp(d.work_dir() + "/r.txt");
        // Window text gets the same six-blank margin and CR LF as a translated file.
        EXPECT_NE(text.find("      marker-abc\r\n"), std::string::npos) << text;
        d.submit("translate @Results r.ps");
    });
    d.step([&] {
        // PostScript writes strings in parentheses, so this finds the output line as a string of
        // its own and not as part of the echoed command.
        EXPECT_NE(slurp(d.work_dir() + "/r.ps").find("(marker-abc)"), std::string::npos);
        EXPECT_EQ(gs_pages(d.work_dir() + "/r.ps"), 1);
        d.submit("capture noisily translate @Viewer v.txt");
    });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("Viewer not open")) << d.results_text();
        EXPECT_FALSE(exists(d.work_dir() + "/v.txt"));
        spit(d.work_dir() + "/shown.qtx", "{txt}shown in the {res}Viewer\n");
        // The Viewer gets its document in a step of its own, because translate @Viewer needs it
        // open: the run before this failed for that reason.
        d.submit("view shown.qtx");
    });
    d.step([&] { d.submit("translate @Viewer v.txt"); });
    d.step([&] {
        const std::string text = slurp(d.work_dir() + "/v.txt");
        EXPECT_NE(text.find("      shown in the Viewer\r\n"), std::string::npos) << text << d.results_text();
        d.submit("translate @Viewer v.ps, scheme(color)");
    });
    d.step([&] {
        // The word Viewer is in the result style in the source, so it becomes a PostScript string
        // separate from the plain text before it.
        EXPECT_NE(slurp(d.work_dir() + "/v.ps").find("(Viewer)"), std::string::npos) << d.results_text();
        EXPECT_EQ(gs_pages(d.work_dir() + "/v.ps"), 1);
        d.submit("exit, clear");
    });
    d.run();
}

TEST(TranslateGraph, EveryFormatOfTheGraphWindow)
{
    zdriver d;
    d.step([&] { d.submit("capture noisily translate @Graph g.png"); });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("no Graph window open")) << d.results_text();
        draw(d);
    });
    // Pairs a file name with the format name expected in the note; the suffix is what selects the
    // translator. The array is read by steps that run later, so it must live until d.run()
    // returns.
    const char* const outs[][2] = {{"g.png", "PNG"},
                                   {"g.tif", "TIFF"},
                                   {"g.eps", "EPS"},
                                   {"g.ps", "PostScript"},
                                   {"g.wmf", "Windows Metafile"},
                                   {"g.emf", "Enhanced Metafile"}};
    // One step is added for a format. The steps run after this loop has ended, so the lambda keeps
    // its own copy of the pair.
    for (const auto& o : outs)
        d.step([&, o] { d.submit(std::string("translate @Graph ") + o[0]); });
    d.step([&] {
        const std::string w = d.work_dir();
        for (const auto& o : outs)
            EXPECT_TRUE(d.results_contain(std::string("(file ") + o[0] + " written in " + o[1] + " format)"))
                << o[0] << "\n"
                << d.results_text();
        run_result r = run("pngcheck -v '" + w + "/g.png'");
        EXPECT_EQ(r.status, 0) << r.out;
        r = run("tiffinfo -D '" + w + "/g.tif'");
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(gs_pages(w + "/g.eps"), 1);
        EXPECT_EQ(gs_pages(w + "/g.ps"), 1);
        // k is both the suffix of the file and the argument that tells the walker which format to
        // read.
        for (const char* k : {"wmf", "emf"}) {
            r = run(std::string("python3 '") + METAFILE_WALKER + "' " + k + " '" + w + "/g." + k + "'");
            EXPECT_EQ(r.status, 0) << k << " " << r.out;
        }
        // PNG and TIFF read no options; without a file name they have none to write.
        d.submit("capture noisily translate @Graph __PRINT, translator(Graph2png) resx(600)");
    });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("must specify output file")) << d.results_text();
        // The unknown word frobnicate is no error either, as PNG output takes options without
        // reading them.
        d.submit("translate @Graph o.png, resx(600) frobnicate");
    });
    d.step([&] {
        EXPECT_TRUE(exists(d.work_dir() + "/o.png")) << d.results_text();
        // The metafile that exists is kept without replace.
        d.submit("capture noisily translate @Graph g.wmf");
    });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("file g.wmf already exists")) << d.results_text();
        d.submit("translate @Graph g.wmf, replace");
    });
    d.step([&] {
        // The printer: __PRINT has no file to print into; a .prn file is
        // the printer's PostScript.
        d.submit("capture noisily translate @Graph __PRINT");
    });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("could not initialize printer")) << d.results_text();
        d.submit("translate @Graph g.prn");
    });
    d.step([&] {
        EXPECT_EQ(gs_pages(d.work_dir() + "/g.prn"), 1) << d.results_text();
        // The graph must not be left marked as printing once the run is over.
        EXPECT_EQ(grwin_current->printing, 0);
        d.submit("exit, clear");
    });
    d.run();
}

TEST(TranslateGraph, OptionsLastOneRun)
{
    zdriver d;
    d.step([&] { draw(d); });
    d.step([&] { d.submit("translate @Graph x.ps, xsize(5)"); });
    d.step([&] {
        // The context still holds the values of the run that has just ended, so the effect of its
        // options can be read here.
        const psw_ctx* c = psw_context(false);
        EXPECT_DOUBLE_EQ(c->xsize, 5.0) << d.results_text();
        // Giving xsize() also sets usegphsize to 0 for the run; the stored setting is compared
        // with the factory value below.
        EXPECT_EQ(c->usegphsize, 0);
        // The stored preferences are those of gprefs still.
        psw_prefs factory;
        psw_prefs_defaults(factory);
        EXPECT_DOUBLE_EQ(grec_prefs.ps.print.xsize, factory.print.xsize);
        EXPECT_EQ(grec_prefs.ps.print.usegphsize, factory.print.usegphsize);
        d.submit("translate @Graph c.ps, scheme(custom1) pen2_color(255 0 0) pen3_thick(7)");
    });
    d.step([&] {
        const psw_ctx* c = psw_context(false);
        // The run starts from the pens of custom1 and puts the pen options on top: pen 2 turns
        // red, pen 3 gets thickness 7, and the other pens sampled here keep the scheme's colours.
        const grec_scheme& sc = grec_prefs.schemes[GREC_SCHEME_CUSTOM1];
        EXPECT_EQ(c->pens[2].red, 255);
        EXPECT_EQ(c->pens[2].green, 0);
        EXPECT_EQ(c->pens[2].blue, 0);
        EXPECT_EQ(c->pens[3].thick, 7);
        for (int pen : {0, 1, 4, 9}) {
            EXPECT_EQ(c->pens[pen].red, sc.pens[pen].red) << pen;
            EXPECT_EQ(c->pens[pen].green, sc.pens[pen].green) << pen;
            EXPECT_EQ(c->pens[pen].blue, sc.pens[pen].blue) << pen;
        }
        EXPECT_EQ(gs_pages(d.work_dir() + "/c.ps"), 1);
        d.submit("translate @Graph s.ps, symmag_all(200)");
    });
    d.step([&] {
        const psw_ctx* c = psw_context(false);
        EXPECT_EQ(c->symmag_all, 200);
        // symmag_all() reaches the entry of each symbol class and not just the common value.
        for (int i = 0; i < GDEV_NSYMCLASSES; ++i)
            EXPECT_EQ(c->symmag[i], 200) << i;
        // s.ps is there from the run before, so this one needs replace to be allowed to write it.
        d.submit("translate @Graph s.ps, replace symmag_all(200) symmag_o(50)");
    });
    d.step([&] {
        // The two magnifications multiply as percentages: 200 x 50 / 100 gives 100 for the class
        // of symmag_o. The class with the capital letter is a different one and keeps 200.
        EXPECT_EQ(psw_context(false)->symmag[GDEV_SYM_o], 100);
        EXPECT_EQ(psw_context(false)->symmag[GDEV_SYM_O], 200);
        // A colour needs three numbers from 0 to 255: two are refused as a whole, while 300 in the
        // third place is reported by its letter, b.
        d.submit("capture noisily translate @Graph bad.ps, pen2_color(255 0)");
    });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("invalid rgb value in pen2_color()")) << d.results_text();
        d.submit("capture noisily translate @Graph bad.ps, pen2_color(255 0 300)");
    });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("b value must be between 0 and 255")) << d.results_text();
        d.submit("capture noisily translate @Graph bad.ps, pen2_thick(10)");
    });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("pen2_thick must be between 1 and 9")) << d.results_text();
        d.submit("capture noisily translate @Graph bad.ps, orientation(sideways)");
    });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("orientation \"sideways\" invalid")) << d.results_text();
        d.submit("capture noisily translate @Graph bad.ps, preview(on)");
    });
    d.step([&] {
        // preview() belongs to EPS, pagesize() to PostScript.
        EXPECT_TRUE(d.results_contain("option preview() not allowed")) << d.results_text();
        d.submit("capture noisily translate @Graph bad.eps, pagesize(a4)");
    });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("option pagesize() not allowed")) << d.results_text();
        EXPECT_FALSE(exists(d.work_dir() + "/bad.ps"));
        EXPECT_FALSE(exists(d.work_dir() + "/bad.eps"));
        d.submit("translate @Graph p.eps, preview(on)");
    });
    d.step([&] {
        // A DOS EPS binary: its magic, then the PostScript and the TIFF.
        const std::string eps = slurp(d.work_dir() + "/p.eps");
        // The binary header by itself takes 30 bytes, so a longer file has something behind it.
        ASSERT_GT(eps.size(), 30u);
        EXPECT_EQ(eps.substr(0, 4), std::string("\xC5\xD0\xD3\xC6", 4));
        EXPECT_EQ(grec_prefs.eps.print.preview, 0);
        // The graph as an as-is file: the recorded stream itself.
        grwin_graph* g = grwin_current;
        ASSERT_EQ(grec_rewindread(&g->stream), 0);
        std::string bytes;
        // grec_readbyte gives a negative value at the end of the stream. The copy has to be
        // complete before grwin_destroy(), since the stream belongs to the window's graph.
        for (int b = grec_readbyte(&g->stream); b >= 0; b = grec_readbyte(&g->stream))
            bytes += static_cast<char>(b);
        spit(d.work_dir() + "/g.gph", bytes);
        // With the window gone the next runs work from the .gph file alone. A preview needs the
        // Graph window, so the option is dropped with a note and the EPS file is still written.
        grwin_destroy();
        d.submit("translate g.gph n.eps, preview(on)");
    });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("(note: preview() option ignored because Graph window not open)"))
            << d.results_text();
        EXPECT_TRUE(d.results_contain("(file n.eps written in EPS format)"));
        EXPECT_EQ(gs_pages(d.work_dir() + "/n.eps"), 1);
        d.submit("translate g.gph n.wmf");
    });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("(file n.wmf written in Windows Metafile format)")) << d.results_text();
        d.submit("capture noisily translate g.gph n.wmf");
    });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("file n.wmf already exists")) << d.results_text();
        d.submit("translate g.gph n.prn");
    });
    d.step([&] {
        EXPECT_EQ(gs_pages(d.work_dir() + "/n.prn"), 1) << d.results_text();
        d.submit("exit, clear");
    });
    d.run();
}

// An EPS file with a preview, of the Graph window and of a .gph file: the
// run notes the file it wrote and nothing of its own temporary files.
TEST(TranslateGraph, PreviewNotesOnlyTheWrittenFile)
{
    zdriver d;
    d.step([&] { draw(d); });
    // Saving leaves the Graph window open, so the later run on g.gph can make its preview, unlike
    // the run on a .gph file after grwin_destroy() in the test above.
    d.step([&] { d.submit("_asis save g.gph"); });
    d.step([&] { d.submit("translate @Graph p.eps, preview(on)"); });
    // One step sets this and the next one reads it, so it is declared outside both and lives until
    // d.run() returns.
    std::size_t before = 0;
    d.step([&] {
        EXPECT_TRUE(d.results_contain("(file p.eps written in EPS format)")) << d.results_text();
        EXPECT_FALSE(d.results_contain("not found")) << d.results_text();
        EXPECT_EQ(slurp(d.work_dir() + "/p.eps").substr(0, 4), std::string("\xC5\xD0\xD3\xC6", 4));
        before = d.results().size();
        d.submit("translate g.gph q.eps, preview(on)");
    });
    d.step([&] {
        // Just the lines added by the second run are looked at; earlier output would otherwise
        // enter the counts.
        const std::vector<std::string> lines(d.results().begin() + static_cast<long>(before), d.results().end());
        std::string shown;
        for (const std::string& l : lines)
            shown += l + "\n";
        EXPECT_EQ(count(shown, "(note:"), 0u) << shown;
        EXPECT_EQ(count(shown, "(file q.eps written in EPS format)"), 1u) << shown;
        EXPECT_EQ(slurp(d.work_dir() + "/q.eps").substr(0, 4), std::string("\xC5\xD0\xD3\xC6", 4));
        d.submit("exit, clear");
    });
    d.run();
}

TEST(TranslatePrint, PrintIntoAFileOrOnThePrinter)
{
    zdriver d;
    d.step([&] {
        spit(d.work_dir() + "/doc.qtx", "{txt}A printed {res}document\n");
        spit(d.work_dir() + "/doc.log", "a plain log\n");
        d.submit("translate doc.qtx x.prn");
    });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("(file x.prn written in .prn format)")) << d.results_text();
        EXPECT_EQ(gs_pages(d.work_dir() + "/x.prn"), 1);
        d.submit("capture noisily translate doc.qtx x.prn");
    });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("file x.prn already exists")) << d.results_text();
        // The refused run must not have touched the existing file: it still renders as one page.
        EXPECT_EQ(gs_pages(d.work_dir() + "/x.prn"), 1);
        // A plain log accepts scheme() when printed, whereas the PostScript run on a plain text
        // file refused it.
        d.submit("translate doc.log l.prn, scheme(color) header(off)");
    });
    d.step([&] {
        EXPECT_EQ(gs_pages(d.work_dir() + "/l.prn"), 1) << d.results_text();
        d.submit("capture noisily translate doc.qtx m.prn, lmargin(21)");
    });
    d.step([&] {
        // The printer allows a left margin of up to 20, where the PostScript file run stopped at
        // 8.5, so it takes 21 to fail here.
        EXPECT_TRUE(d.results_contain("lmargin must be between 0.000 and 20.000")) << d.results_text();
        EXPECT_FALSE(exists(d.work_dir() + "/m.prn"));
        d.submit("capture noisily translate doc.qtx m.prn, scheme(plaid)");
    });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("scheme \"plaid\" invalid")) << d.results_text();
        // The printer itself: no file, no note.
        d.submit("translate doc.qtx __PRINT");
    });
    d.step([&] {
        // The echo of the command is still the last line, so the run printed nothing after it.
        EXPECT_NE(d.last_line().find("translate doc.qtx __PRINT"), std::string::npos) << d.results_text();
        d.submit("display \"results-line\"");
    });
    d.step([&] { d.submit("translate @Results r.prn"); });
    d.step([&] {
        EXPECT_EQ(gs_pages(d.work_dir() + "/r.prn"), 1) << d.results_text();
        d.submit("capture noisily translate @Viewer v.prn");
    });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("Viewer not open")) << d.results_text();
        EXPECT_FALSE(exists(d.work_dir() + "/v.prn"));
        d.submit("exit, clear");
    });
    d.run();
}
