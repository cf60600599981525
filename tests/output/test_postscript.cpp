// The PostScript device behind the paginator: the document's structure, run
// texts and styles, line drawing, page openings and command numbers, and a
// document without pages.  Every document made here is also rendered by
// Ghostscript, which must accept it without an error.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pager_support.h"
#include "zanto/platform/plat_raw.h"
#include "zanto/platform/platform.h"
#include "support/scratch_dir.h"

namespace {

using namespace pagertest;

// A file of the test process's scratch folder, removed when the process ends.
std::string scratch(const std::string& tag) { return ztest::process_scratch().file(tag); }

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

int count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// Ghostscript renders the document to PNG pages; true when it ran cleanly.
bool renders(const std::string& ps)
{
    const std::string out = scratch("page%d.png");
    const int status =
        plat_runwait({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-sOutputFile=" + out, ps});
    EXPECT_NE(status, PLAT_RUN_NOTFOUND) << "Ghostscript (gs) is needed by these tests";
    for (int k = 1; k < 20; ++k) {
        char name[200];
        std::snprintf(name, sizeof name, out.c_str(), k);
        std::remove(name);
    }
    return status == 0;
}

struct Options {
    int length = -1;  // device page length (-1: the factory's)
    bool header = true;
    int fontsize = 9;
    int left = 13;  // pager left margin in columns
};

// A job over the lines of the markup into a PostScript file; returns its text.
std::string document(const std::string& tag, const std::string& markup, Options o = {})
{
    const std::string path = scratch(tag + ".ps");
    const int fd = plat_open(path.c_str(), PLAT_WRONLY | PLAT_CREATE | PLAT_TRUNC);
    EXPECT_GE(fd, 0);
    auto d = std::make_unique<pst_device>();
    pst_factory(d.get(), fd);
    d->header = o.header;
    d->fontsize = o.fontsize;
    if (o.length >= 0)
        d->page_length = o.length;
    out_pager p;
    std::snprintf(p.title, sizeof p.title, "%s", "test (doc)");
    EXPECT_TRUE(out_pageropen(nullptr, &p, pst_pagerdevice, d.get(), d->page_width, d->page_length, o.left, 8, false));
    for (const record& l : render_lines(markup))
        out_pagerline(&p, as_line(l), QTX_SINK_LINE);
    out_pagerline(&p, nullptr, QTX_SINK_CLOSE);
    out_pagerclose(&p);
    EXPECT_TRUE(pst_flush(d.get()));
    plat_close(fd);
    const std::string text = slurp(path);
    EXPECT_TRUE(renders(path)) << tag;
    std::remove(path.c_str());
    return text;
}

std::string lines(int n)
{
    std::string m;
    for (int k = 1; k <= n; ++k)
        m += "line " + std::to_string(k) + "\n";
    return m;
}

TEST(PostScript, StructureOfATwoPageDocument)
{
    const std::string ps = document("twopages", lines(100));  // 72 lines a page
    EXPECT_EQ(ps.rfind("%!PS-Adobe-2.0\r\n%% This is a Zanto generated postscript file\r\n%%Pages: (atend)\r\n", 0),
              0u);
    EXPECT_NE(ps.find("%%Page: Page 1\r\n"), std::string::npos);
    EXPECT_NE(ps.find("%%Page: Page 2\r\n"), std::string::npos);
    EXPECT_EQ(ps.find("%%Page: Page 3"), std::string::npos);
    EXPECT_NE(ps.find("%%Trailer\r\n%%Pages: 2\r\n%%EOF\r\n"), std::string::npos);
    EXPECT_EQ(count(ps, "stroke showpage"), 2);
    EXPECT_NE(ps.find("0.500000 setlinewidth\r\n"), std::string::npos);
    EXPECT_NE(ps.find("/reg {/Courier-ISOLatin1 findfont 9 scalefont setfont } def\r\n"), std::string::npos);
    EXPECT_NE(ps.find("/nextline {cp exch pop 1 line sub 72 exch moveto clear} def\r\n"), std::string::npos);
    EXPECT_NE(ps.find("/error {1.000000 0.000000 0.000000 setrgbcolor} def\r\n"), std::string::npos);
    // The page opening: the header two lines below the top, the first line below that.
    EXPECT_NE(
        ps.find(
            "newpath\r\n%%Page: Page 1\r\n0.500000 setlinewidth\r\n72 792 2 line sub moveto\r\nreg (test \\(doc\\)  "),
        std::string::npos);
    EXPECT_NE(ps.find("72 720 1 line sub moveto\r\n"), std::string::npos);
    // Every line ends with CR LF.
    EXPECT_EQ(count(ps, "\n"), count(ps, "\r\n"));
}

TEST(PostScript, RunTextsAndStyles)
{
    const std::string ps = document("runs", "{txt}a (b) c\\d\n{err}{bf}{ul:abc}\n{res}{it:it}\n\n");
    EXPECT_NE(ps.find("standard reg (a \\(b\\) c\\\\d) show  nextline\r\n"), std::string::npos) << ps;
    // A bold underlined run of 3 characters in the error class.
    EXPECT_NE(ps.find("error bf (abc) show bs bs bs clear cp stroke moveto cp newpath moveto clear cp 9 .05 mul "
                      "setlinewidth moveto uldash uldash uldash clear cp stroke moveto clear cp newpath moveto cp "
                      "0.500000 setlinewidth stroke moveto "),
              std::string::npos)
        << ps;
    EXPECT_NE(ps.find("results it (it) show "), std::string::npos);
    EXPECT_NE(ps.find("\r\n nextline\r\n"), std::string::npos);  // an empty line
}

TEST(PostScript, LineDrawing)
{
    const std::string ps = document("rules", "{hline 20}\n{c TLC}{hline 5}{c TT}\n");
    std::string twenty;
    for (int i = 0; i < 20; ++i)
        twenty += "dash ";
    EXPECT_NE(ps.find(twenty + " nextline"), std::string::npos) << ps;
    EXPECT_NE(ps.find("tlc dash dash dash dash dash topt  nextline"), std::string::npos);
    for (const char* proc : {"/dash {", "/uldash {", "/bs {", "/plus {", "/lt {", "/rt {", "/bott {", "/blc {",
                             "/brc {", "/topt {", "/tlc {", "/trc {", "/bar {"})
        EXPECT_NE(ps.find(proc), std::string::npos) << proc;
}

TEST(PostScript, OpeningsAndCommandNumbers)
{
    Options o;
    o.header = false;
    o.fontsize = 10;
    const std::string ps = document("numbers", "{com}. summarize x\nresult\n", o);
    // Without the header the page opening still moves to both positions.
    EXPECT_EQ(ps.find(") show\r\n72 "), std::string::npos);
    EXPECT_NE(ps.find("2 line sub moveto\r\n72 "), std::string::npos);
    EXPECT_NE(ps.find("cp cp exch 12 sub exch moveto standard reg (1) show moveto\r\n"), std::string::npos) << ps;
    Options narrow;
    narrow.left = 3;
    EXPECT_EQ(document("nonumbers", "{com}. summarize x\n", narrow).find("cp cp exch"), std::string::npos);
}

TEST(PostScript, ADocumentWithoutPagesIsValid)
{
    Options o;
    o.length = 0;
    const std::string ps = document("nopages", lines(130), o);
    EXPECT_NE(ps.find("/newpage {"), std::string::npos);  // defined before it is used
    EXPECT_EQ(count(ps, "showpage\r\nnewpage\r\n"), 2);   // after 60 and 120 lines
    EXPECT_EQ(ps.find("%%Page: Page"), std::string::npos);
    EXPECT_NE(ps.find("%%Pages: 3"), std::string::npos);  // the last page is shown too
}

TEST(PostScript, AFailedWriteIsReported)
{
    auto d = std::make_unique<pst_device>();
    pst_factory(d.get(), -1);  // no file
    pst_pagerdevice(d.get(), nullptr, PAGER_BEGINDOC);
    EXPECT_FALSE(pst_flush(d.get()));
    EXPECT_TRUE(d->write_failed);
    // A full disk: the rest of the job writes nothing more.
    const int fd = plat_open("/dev/full", PLAT_WRONLY);
    if (fd < 0)
        GTEST_SKIP() << "no /dev/full";
    auto full = std::make_unique<pst_device>();
    pst_factory(full.get(), fd);
    pst_pagerdevice(full.get(), nullptr, PAGER_BEGINDOC);
    pst_pagerdevice(full.get(), nullptr, PAGER_ENDDOC);
    EXPECT_TRUE(full->write_failed);
    EXPECT_FALSE(pst_flush(full.get()));
    plat_close(fd);
}

}  // namespace
