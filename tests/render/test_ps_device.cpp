// The PostScript and EPS device: graphs are recorded, exported through the
// device, and the written program is compared line by line with what the
// prolog, style and drawing rules give; ghostscript must run every file.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

#include "render_fixture.h"
#include "zanto/core/values.h"
#include "zanto/core/fileio.h"
#include "zanto/render/gdi.h"
#include "zanto/render/gprefs.h"
#include "zanto/core/lex.h"
#include "zanto/output/print.h"
#include "zanto/render/psw.h"
#include "zanto/render/strokefont.h"

using namespace rtest;

namespace {

std::string run(const std::string& cmd, int* status)
{
    std::string out;
    if (FILE* p = ::popen((cmd + " 2>&1").c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        *status = ::pclose(p);
    } else {
        *status = -1;
    }
    return out;
}

std::vector<std::string> split_crlf(const std::string& text, bool* all_crlf)
{
    std::vector<std::string> lines;
    *all_crlf = !text.empty() && text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t nl = text.find('\n', from);
        const std::size_t end = nl == std::string::npos ? text.size() : nl;
        std::string l = text.substr(from, end - from);
        if (l.empty() || l.back() != '\r')
            *all_crlf = false;
        else
            l.pop_back();
        lines.push_back(l);
        from = end + 1;
    }
    return lines;
}

int count(const std::vector<std::string>& lines, const std::string& l)
{
    return static_cast<int>(std::count(lines.begin(), lines.end(), l));
}

bool has(const std::vector<std::string>& lines, const std::string& l) { return count(lines, l) > 0; }

// The index of a line, or -1.
int find(const std::vector<std::string>& lines, const std::string& l)
{
    auto it = std::find(lines.begin(), lines.end(), l);
    return it == lines.end() ? -1 : static_cast<int>(it - lines.begin());
}

class PsDeviceTest : public RenderTest {
protected:
    grec_prefs_t saved_prefs{};
    int saved_printcolor = 0;
    psw_ctx* ctx = nullptr;

    void SetUp() override
    {
        RenderTest::SetUp();
        saved_prefs = grec_prefs;
        saved_printcolor = settings.printcolor;
        settings.printcolor = 1;  // as is
        grec_prefs_factory();
        grec_setrecord(true);
    }
    void TearDown() override
    {
        grec_prefs = saved_prefs;
        settings.printcolor = saved_printcolor;
        grec_setrecord(true);
        RenderTest::TearDown();
    }

    psw_ctx* context(bool eps)
    {
        ctx = psw_context(eps);
        psw_loadprefs(ctx);
        return ctx;
    }

    // A 6 x 4 graph of 32000 x 28800 units (100 units a point across and
    // up at magnification 100... 0.0135 and 0.01 points per unit).
    void begin(int usepens = 0, int r = 255, int g = 255, int b = 255)
    {
        grec_begin(6, 4, 32000, 43200, r, g, b, usepens, 1);  // 28800 units high
    }

    std::string path(const char* name) const { return dir + name; }

    std::string file_text(const std::string& p)
    {
        const bytes b = read_file(p);
        return std::string(b.begin(), b.end());
    }

    // Exports the current graph and returns its lines (every one must end
    // with CR LF).
    std::vector<std::string> export_current(const std::string& p)
    {
        EXPECT_EQ(psw_export(ctx, grwin_current, stream(), p.c_str(), FIO_REPLACE | FIO_QUIET), 0);
        bool crlf = false;
        std::vector<std::string> lines = split_crlf(file_text(p), &crlf);
        EXPECT_TRUE(crlf) << p;
        return lines;
    }

    // Records a graph with draw() and exports it.
    std::vector<std::string> graph(bool eps, const std::function<void()>& draw, const char* name = "g.ps",
                                   bool end = true)
    {
        context(eps);
        begin();
        draw();
        if (end)
            grec_end();
        return export_current(path(name));
    }

    // Draws with the device registered (nothing recorded): draw() makes the
    // whole drawing, begin records included.
    std::vector<std::string> live(bool eps, const std::function<void()>& draw, const char* name)
    {
        context(eps);
        grec_setrecord(false);
        const std::string p = path(name);
        const int fd = fio_open(p.c_str(), FIO_WRITE | FIO_REPLACE | FIO_QUIET);
        EXPECT_GE(fd, 0);
        ctx->fd = fd;
        const int slot = grec_devregister(psw_device, ctx);
        EXPECT_GE(slot, 0);
        grec_devbegin();
        draw();
        grec_devend();
        grec_devrelease(slot);
        EXPECT_TRUE(psw_flush(ctx));
        fio_close(fd);
        grec_setrecord(true);
        bool crlf = false;
        std::vector<std::string> lines = split_crlf(file_text(p), &crlf);
        EXPECT_TRUE(crlf) << p;
        return lines;
    }

    // ghostscript runs the file without an error.
    void expect_gs_accepts(const std::string& p)
    {
        int status = 0;
        const std::string out = run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage '" + p + "'", &status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    }
};

// ---- The prolog ---------------------------------------------------------------------------

TEST_F(PsDeviceTest, EpsHeaderPrologAndTrailer)
{
    const std::string p = path("a.eps");
    const auto l = graph(
        true, [] { grec_line(1000, 1000, 31000, 27800); }, "a.eps");
    ASSERT_GE(l.size(), 8u);
    EXPECT_EQ(l[0], "%!PS-Adobe-2.0 EPSF-2.0");
    EXPECT_EQ(l[1], "%% This is a Zanto generated postscript file");
    EXPECT_EQ(l[2], "%%BoundingBox: 0 0 432 288");
    EXPECT_EQ(l[3], "%%HiResBoundingBox: 0.000 0.000 432.000 288.000");
    EXPECT_EQ(l[4], "%%DocumentNeededResources: font Helvetica");
    // 432 points over 32000 units, 288 over 28800.
    EXPECT_EQ(l[5], "/xratio 0.013500 def");
    EXPECT_EQ(l[6], "/yratio 0.010000 def");
    EXPECT_EQ(l[l.size() - 2], "S showpage");
    EXPECT_EQ(l.back(), "%%EOF");
    EXPECT_TRUE(has(l, "/Helvetica /Helvetica-Latin1 MF"));
    EXPECT_TRUE(has(l, "/reg {/Helvetica-Latin1 findfont 1 scalefont setfont } def "));
    EXPECT_TRUE(has(l, "/fntsize {/Helvetica-Latin1 findfont exch scalefont setfont } def "));
    // White background, the line before any style record in the default black.
    const int bg = find(l, "1.000 1.000 1.000 setrgbcolor");
    ASSERT_GE(bg, 0);
    EXPECT_EQ(l[bg + 1], "0 0 432.000 288.000 Sbgfill");
    EXPECT_EQ(l[bg - 1], "/Slw 0.120 def");
    EXPECT_TRUE(has(l, "1000 1000 31000 27800 Sln"));
    EXPECT_FALSE(has(l, "-90 rotate"));
    for (const std::string& s : l)
        EXPECT_EQ(s.find("translate"), std::string::npos) << "a portrait EPS is not placed";
    expect_gs_accepts(p);

    // ghostscript's own bounding box of the marks lies inside ours.
    int status = 0;
    const std::string out = run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox '" + p + "'", &status);
    int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
    ASSERT_EQ(std::sscanf(out.c_str(), "%%%%BoundingBox: %d %d %d %d", &x0, &y0, &x1, &y1), 4) << out;
    EXPECT_GE(x0, 0);
    EXPECT_GE(y0, 0);
    EXPECT_LE(x1, 432);
    EXPECT_LE(y1, 288);
}

TEST_F(PsDeviceTest, BoundingBoxRounding)
{
    const struct {
        double v;
        int want;
    } cases[] = {{431.0, 431}, {431.2, 432}, {431.7, 433}, {0.0, 0}, {288.5, 290}};
    for (const auto& c : cases)
        EXPECT_EQ(psw_bboxupper(c.v), c.want) << c.v;
    // Through the prolog: a graph 431.2 / 72 inches wide.
    context(true);
    ctx->usegphsize = 0;
    ctx->xsize = 431.2 / 72;
    ctx->ysize = 4;
    begin();
    grec_end();
    const auto l = export_current(path("bb.eps"));
    EXPECT_EQ(l[2], "%%BoundingBox: 0 0 432 288");
    EXPECT_EQ(l[3], "%%HiResBoundingBox: 0.000 0.000 431.200 288.000");
}

TEST_F(PsDeviceTest, Placement)
{
    // Landscape EPS: height third, width fourth, translated by (0, W) and turned.
    grec_prefs.eps.orientation = 1;
    auto l = graph(
        true, [] {}, "land.eps");
    EXPECT_EQ(l[2], "%%BoundingBox: 0 0 288 432");
    EXPECT_EQ(l[3], "%%HiResBoundingBox: 0.000 0.000 288.000 432.000");
    int t = find(l, "0.0000 432.0000 translate");
    ASSERT_GE(t, 0);
    EXPECT_EQ(l[t + 1], "-90 rotate");
    expect_gs_accepts(path("land.eps"));

    // PostScript portrait: the margins on an 8.5 x 11 page, 1 inch each:
    // (72, (11 - (4 + 1)) * 72).
    grec_prefs.ps.print.prlogo = 0;
    l = graph(
        false, [] {}, "port.ps");
    EXPECT_EQ(l[0], "%!PS-Adobe-2.0");
    EXPECT_EQ(l[1], "%% This is a Zanto generated postscript file");
    EXPECT_EQ(l[2], "/xratio 0.013500 def");
    EXPECT_TRUE(has(l, "72.0000 432.0000 translate"));
    EXPECT_FALSE(has(l, "-90 rotate"));

    // PostScript landscape: ((8.5 - (4 + 1)) * 72, (11 - 1) * 72), turned.
    grec_prefs.ps.orientation = 1;
    l = graph(
        false, [] {}, "land.ps");
    t = find(l, "252.0000 720.0000 translate");
    ASSERT_GE(t, 0);
    EXPECT_EQ(l[t + 1], "-90 rotate");
    expect_gs_accepts(path("land.ps"));
}

TEST_F(PsDeviceTest, PostScriptLogoAndMagnification)
{
    grec_prefs.ps.print.prlogo = 1;
    grec_prefs.ps.print.mag = 50;
    grec_prefs.ps.print.xmag = 200;  // 432 points across, 144 up
    const auto l = graph(
        false, [] { grec_line(0, 0, 100, 100); }, "logo.ps");
    const int logo = find(l, "/xratio 0.013500 def");
    ASSERT_GT(logo, 2);
    EXPECT_EQ(l[2].rfind("/Zlogo", 0), 0u) << "the logo procedures come before the ratios";
    EXPECT_TRUE(has(l, "/yratio 0.005000 def"));
    EXPECT_TRUE(has(l, "0 0 432.000 144.000 Sbgfill"));
    const int sp = find(l, "S showpage");
    ASSERT_GT(sp, 0);
    EXPECT_EQ(l[sp - 1], "432.000 -10.000 8 Zlogo");
    expect_gs_accepts(path("logo.ps"));
}

// ---- Styles ---------------------------------------------------------------------------------

TEST_F(PsDeviceTest, LineWidthsAndColours)
{
    // Pens: thickness 1 gives 0.100, thickness 3 gives 0.200.
    grec_prefs.eps.print.scheme = GREC_SCHEME_WHITEBG;
    grec_prefs.schemes[GREC_SCHEME_WHITEBG].pens[2].thick = 3;
    context(true);
    begin(1);
    grec_pen(1);
    grec_penchange();
    grec_line(0, 0, 10, 10);
    grec_pen(2);
    grec_penchange();
    grec_end();
    auto l = export_current(path("pens.eps"));
    EXPECT_TRUE(has(l, "/Slw 0.100 def"));
    EXPECT_TRUE(has(l, "/Slrgb {0.000 0.000 0.502} def"));  // whitebg pen 1: 0 0 128
    EXPECT_TRUE(has(l, "/Slw 0.200 def"));
    EXPECT_TRUE(has(l, "/Slrgb {0.000 0.502 0.000} def"));  // pen 2: 0 128 0

    // Without pens: 5 units of 28800 on a 4-inch graph are 0.05 points,
    // written as the least width 0.120; 50 units are 0.5 points.
    l = graph(
        true,
        [] {
            grec_linergb(255, 128, 0);
            grec_linewidth(5);
            grec_penchange();
            grec_line(0, 0, 10, 10);
            grec_linewidth(50);
            grec_penchange();
        },
        "widths.eps");
    EXPECT_EQ(count(l, "/Slw 0.120 def"), 2) << "once in the prolog, once as the first style";
    EXPECT_TRUE(has(l, "/Slw 0.500 def"));
    EXPECT_TRUE(has(l, "/Slrgb {1.000 0.502 0.000} def"));

    // CMYK: k = min(1 - r, 1 - g, 1 - b), c = 1 - r - k, ...
    grec_prefs.eps.prcmyk = 1;
    l = graph(
        true,
        [] {
            grec_linergb(255, 128, 0);
            grec_penchange();
            grec_shadergb(51, 102, 153);
            grec_shadelevel(100);
            grec_shadepattern(9);
            grec_shadechange();
            grec_textrgb(0, 0, 0);
            grec_textchange();
            grec_rect(0, 0, 100, 100);
        },
        "cmyk.eps");
    EXPECT_TRUE(has(l, "0.000 0.000 0.000 0.000 setcmykcolor")) << "white background";
    EXPECT_TRUE(has(l, "/Slcmyk {0.000 0.498 1.000 0.000} def"));
    // 51 102 153: fractions .2 .4 .6, k = .4, c = .4, m = .2, y = 0.
    EXPECT_TRUE(has(l, "/Sscmyk {0.400 0.200 0.000 0.400} def"));
    EXPECT_TRUE(has(l, "/Stcmyk {0.000 0.000 0.000 1.000} def"));
    EXPECT_TRUE(has(l, "/Slcmyk {0 0 0 1} def"));
    for (const std::string& s : l)
        EXPECT_EQ(s.find("Slrgb"), std::string::npos) << s;
    expect_gs_accepts(path("cmyk.eps"));
}

TEST_F(PsDeviceTest, FillTints)
{
    // 1 - t * (1 - c / 255) * L / 100 for pattern p: t = (p + 1) / 10 for 0-8,
    // 1 for 9, 0 for 100; 99 clears the flag.
    struct Case {
        int pattern;
        double level;
        const char* def;
        int flag;
    };
    const Case cases[] = {
        {4, 100, "/Ssrgb {0.500 1.000 1.000} def", 1},    // t .5 on red 0 -> 1 - .5
        {9, 50, "/Ssrgb {0.500 1.000 1.000} def", 1},     // t 1, level 50
        {100, 100, "/Ssrgb {1.000 1.000 1.000} def", 1},  // t 0: white
        {99, 100, "/Ssrgb {0.000 1.000 1.000} def", 0},
    };
    for (const Case& c : cases) {
        const auto l = graph(
            true,
            [&] {
                grec_shadergb(0, 255, 255);
                grec_shadelevel(c.level);
                grec_shadepattern(c.pattern);
                grec_shadechange();
                grec_rect(30, 40, 10, 20);
            },
            "fill.eps");
        EXPECT_TRUE(has(l, c.def)) << c.pattern;
        EXPECT_TRUE(has(l, "10 20 30 40 " + std::to_string(c.flag) + " Srect")) << c.pattern;
    }
}

TEST_F(PsDeviceTest, StylesAreWrittenOnlyWhenTheyChange)
{
    const auto l = live(
        true,
        [this] {
            begin();
            grec_linergb(10, 20, 30);
            grec_penchange();
            grec_line(0, 0, 1, 1);
            grec_setforce(true);
            grec_penchange();  // the same width and colour again
            grec_setforce(false);
            grec_line(0, 0, 2, 2);
            // A second graph in the same file starts with empty caches.
            grec_begin(6, 4, 32000, 43200, 255, 255, 255, 0, 1);
            grec_linergb(10, 20, 30);
            grec_penchange();
            grec_end();
        },
        "cache.eps");
    EXPECT_EQ(count(l, "/Slrgb {0.039 0.078 0.118} def"), 2);
    EXPECT_EQ(count(l, "/Slw 0.120 def"), 4) << "each prolog and each first style";
    EXPECT_EQ(count(l, "%%BoundingBox: 0 0 432 288"), 2);
}

// ---- Markers, texts, pies ---------------------------------------------------------------------

TEST_F(PsDeviceTest, Markers)
{
    grec_prefs.schemes[GREC_SCHEME_MONOCHROME].symmag[GREC_SYM_o] = 50;
    grec_prefs.schemes[GREC_SCHEME_MONOCHROME].symmag[GREC_SYM_O] = 150;
    struct Case {
        int symbol, size;
        const char* line;
    };
    // n below 2 becomes 2; the old classes 4-7 use 2n/3 first; h =
    // round(n * sqrt(2) / 2).
    const Case cases[] = {
        {0, 5, "100 200 Spt"},
        {1, 100, "100 200 150 0 Scc "},  // muldiv(100, 150, 100)
        {2, 100, "0 100 200 300 0 Srect"},
        {3, 100, "100 200 100 0 Soldtri"},
        {4, 9, "100 200 3 0 Scc "},  // 9 -> 6, then 50 %
        {5, 90, "100 200 60 0 Sdia"},
        {6, 90, "100 200 60 Splu"},
        {7, 90, "100 200 60 Scro"},
        {8, 100, "100 200 141 0 Sdia"},
        {9, 100, "100 200 133 0 Stri"},  // muldiv(4, 100, 3)
        {10, 1, "100 200 2 Splu"},       // size 1 drawn with 2
        {11, 100, "100 200 71 Scro"},
        {12, 100, "100 200 100 0 Sdia"},
        {13, 100, "29 129 171 271 0 Srect"},
        {14, 100, "100 200 71 0 Scc "},
        {15, 100, "100 200 100 0 Stri"},
        {16, 100, "100 200 71 Splu"},
        {17, 100, "100 200 50 Scro"},  // round(71 * sqrt(2) / 2)
        {18, 100, "100 200 100 Scro"},
    };
    for (const Case& c : cases) {
        const auto l = graph(
            true,
            [&] {
                grec_symbol(c.symbol);
                grec_marker(100, 200, c.size);
            },
            "mark.eps");
        EXPECT_TRUE(has(l, c.line)) << c.symbol;
    }
    // Unknown symbols write nothing; markers move the current point.
    const auto l = graph(
        true,
        [] {
            grec_symbol(255);
            grec_marker(100, 200, 10);
            grec_polybegin();
            grec_polyend();
        },
        "mark2.eps");
    EXPECT_TRUE(has(l, "100 200 Sm"));
    expect_gs_accepts(path("mark.eps"));
}

TEST_F(PsDeviceTest, TextsAndPies)
{
    // Text size 8 points on 28800 units and 4 inches: r = 800.
    const auto l = graph(true, [] {
        grec_textsize(8);
        grec_textvalign(2);
        grec_textangle(-900);
        grec_textchange();
        grec_text(100, 200, "a(b)c\\d");
        grec_textangle(900);
        grec_textvalign(0);  // top: o = muldiv(800, 3, 10) - 800 = -560
        grec_texthalign(1);
        grec_textchange();
        grec_text(1000, 2000, "top");
        grec_textangle(0);
        grec_textvalign(3);  // bottom: o = 240
        grec_texthalign(2);
        grec_textchange();
        grec_text(1000, 2000, "bottom");
        grec_textvalign(1);  // middle: -(muldiv(800, 7, 10) / 2) = -280
        grec_texthalign(0);
        grec_textchange();
        grec_text(1000, 2000, "middle");
        grec_pie(500, 600, 300, 0, 360);
        grec_pie(500, 600, 300, 90.4, -45.5);
    });
    EXPECT_TRUE(has(l, "100 200 -90.000 800 (a\\(b\\)c\\\\d) Stxtl"));
    EXPECT_TRUE(has(l, "1560 2000 90.000 800 (top) Stxtc"));
    EXPECT_TRUE(has(l, "1000 2240 0.000 800 (bottom) Stxtr"));
    EXPECT_TRUE(has(l, "1000 1720 0.000 800 (middle) Stxtl"));
    EXPECT_TRUE(has(l, "500 600 300 0 Scc"));  // a whole turn: the whole circle
    EXPECT_TRUE(has(l, "500 600 300 90.000 -45.000 0 Spie"));
    expect_gs_accepts(path("g.ps"));
}

TEST_F(PsDeviceTest, StrokeFontTexts)
{
    grec_prefs.eps.print.zantofonts = 1;
    const int dash[GREC_DASHLEN] = {3, 0, 300, 600};
    const auto l = graph(true, [&] {
        grec_linedash(dash);
        grec_penchange();
        grec_textsize(8);
        grec_textchange();
        grec_text(1000, 2000, "T");
        grec_lineto(5000, 2000);
    });
    // The glyph is drawn as solid moves and lines, no PostScript text.
    int sl = 0;
    for (const std::string& s : l) {
        EXPECT_FALSE(s.size() > 6 && s.compare(s.size() - 6, 5, " Stxt") == 0) << s;
        if (s.size() > 3 && s.compare(s.size() - 3, 3, " Sl") == 0)
            ++sl;
    }
    EXPECT_GE(sl, 2);
    // The line after the text is dashed again: separate Sln pieces from (1000, 2000).
    int sln = 0;
    for (const std::string& s : l)
        if (s.size() > 4 && s.compare(s.size() - 4, 4, " Sln") == 0)
            ++sln;
    EXPECT_GE(sln, 2);
    expect_gs_accepts(path("g.ps"));
}

// ---- Lines, paths and dashes -----------------------------------------------------------------

TEST_F(PsDeviceTest, MovesLinesAndPaths)
{
    grec_prefs.eps.print.zantofonts = 0;
    const auto l = graph(true, [] {
        grec_moveto(10, 20);
        grec_lineto(30, 40);
        grec_rlineto(5, 5);
        grec_rmoveto(-35, -45);
        grec_pathbegin();  // 144-145: segments stroked one by one
        grec_lineto(100, 0);
        grec_lineto(100, 100);
        grec_pathend();
        grec_shadepattern(9);
        grec_shadechange();
        grec_moveto(0, 0);
        grec_polybegin();
        grec_lineto(50, 0);
        grec_lineto(50, 50);
        grec_polyend();
    });
    const std::vector<std::string> want = {
        "10 20 Sm", "30 40 Sl", "30 40 Sm", "35 45 Sl",    // free segments
        "0 0 Sm",   "100 0 Sl", "100 0 Sm", "100 100 Sl",  // the stroked path
    };
    int at = find(l, want[0]);
    ASSERT_GE(at, 0);
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(l[at + i], want[i]) << i;
    const int bp = find(l, "Sbp");
    ASSERT_GE(bp, 0);
    EXPECT_EQ(l[bp + 1], "0 0 Sm");
    EXPECT_EQ(l[bp + 2], "50 0 SPl");
    EXPECT_EQ(l[bp + 3], "50 50 SPl");
    EXPECT_EQ(l[bp + 4], "1 Sep");
    EXPECT_EQ(count(l, "Sbp"), 1) << "records 144 and 145 open no path";
    expect_gs_accepts(path("g.ps"));
}

TEST_F(PsDeviceTest, DashedLines)
{
    // A pattern of 6500 units drawn, 6500 gap on a graph whose longer side
    // is 32000 units (65000 dash units): 3200 units drawn, 3200 gap.
    const int dash[GREC_DASHLEN] = {3, 0, 6500, 13000};
    const auto l = graph(true, [&] {
        grec_linedash(dash);
        grec_penchange();
        grec_line(0, 0, 16000, 0);
        grec_moveto(0, 100);
        grec_lineto(8000, 100);
        grec_lineto(16000, 100);
    });
    for (const char* s : {"0 0 3200 0 Sln", "6400 0 9600 0 Sln", "12800 0 16000 0 Sln", "0 100 3200 100 Sln",
                          "6400 100 8000 100 Sln", "8000 100 9600 100 Sln", "12800 100 16000 100 Sln"})
        EXPECT_TRUE(has(l, s)) << s;
    EXPECT_FALSE(has(l, "0 0 16000 0 Sln"));
    expect_gs_accepts(path("g.ps"));
}

// ---- Dashed lines far beyond the page -------------------------------------------------------

// The dash pieces of a written program: the four numbers of every Sln line.
using piece = std::array<double, 4>;
std::vector<piece> dash_pieces(const std::vector<std::string>& lines)
{
    std::vector<piece> out;
    for (const std::string& l : lines) {
        piece p{};
        char tail[8] = {};
        if (std::sscanf(l.c_str(), "%lf %lf %lf %lf %7s", &p[0], &p[1], &p[2], &p[3], tail) == 5 &&
            std::string(tail) == "Sln")
            out.push_back(p);
    }
    return out;
}

// The part of a piece within the rectangle [x0, x1] x [y0, y1] (graph
// units), in the piece's own direction; false when none is.
bool clip_piece(piece& p, double x0, double y0, double x1, double y1)
{
    double t0 = 0, t1 = 1;
    const double a[2] = {p[0], p[1]}, d[2] = {p[2] - p[0], p[3] - p[1]};
    const double lo[2] = {x0, y0}, hi[2] = {x1, y1};
    for (int k = 0; k < 2; ++k) {
        if (d[k] == 0) {
            if (a[k] < lo[k] || a[k] > hi[k])
                return false;
            continue;
        }
        double ta = (lo[k] - a[k]) / d[k], tb = (hi[k] - a[k]) / d[k];
        if (ta > tb)
            std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
    }
    if (t0 > t1)
        return false;
    p = {a[0] + t0 * d[0], a[1] + t0 * d[1], a[0] + t1 * d[0], a[1] + t1 * d[1]};
    return true;
}

class PsDashTest : public PsDeviceTest {
protected:
    // A 6 x 4 inch graph of 800 x 800 units, the least a begin record may
    // have: 0.54 points a unit across, 0.36 up.  A pattern's 65000 units
    // are the graph's 800.
    std::vector<std::string> small_graph(bool eps, const std::function<void()>& draw, const char* name)
    {
        context(eps);
        grec_begin(6, 4, 800, 1200, 255, 255, 255, 0, 1);
        draw();
        grec_end();
        return export_current(path(name));
    }
    static void pen(double width, const std::vector<int>& dash)
    {
        int d[GREC_DASHLEN] = {};
        std::copy(dash.begin(), dash.end(), d);
        grec_linewidth(width);
        grec_linedash(d);
        grec_penchange();
    }
};

// Lines of a damaged graph reaching far beyond the page with a short
// pattern: the file holds no more pieces than a crossing of what the output
// shows (an EPS file its bounding box, a PostScript file its paper and
// more), however far the lines reach.
TEST_F(PsDashTest, DashedLinesFarBeyondThePageCostWhatThePageShows)
{
    // 100 units drawn, 100 gap: a cycle is 2.46 graph units, and a line
    // across the whole 16-bit range holds 26000 of them.
    const std::vector<int> dash = {2, 0, 100, 200};
    const struct {
        const char* what;
        std::function<void()> draw;
    } cases[] = {
        {"across the top", [] { grec_line(-32000, 790, 32000, 790); }},
        {"a diagonal", [] { grec_line(-31200, 32000, 32000, -31200); }},
        {"a polyline",
         [] {
             grec_moveto(-32000, 785);
             grec_lineto(20, 785);
             grec_lineto(20, -32000);
             grec_lineto(-32000, -32000);
         }},
        {"nowhere near", [] { grec_line(-32000, -32000, 32000, -32000); }},
        {"two million units away",
         [] {
             grec_moveto(0, 400);
             for (int i = 0; i < 60; ++i)
                 grec_rmoveto(32767, 0);
             grec_lineto(0, 400);
         }},
    };
    for (const bool eps : {true, false}) {
        // The bounding box is crossed in at most 460 cycles; the paper of a
        // PostScript file, widened by its longer side, in at most 3200 (and
        // the polyline crosses it twice).
        const std::size_t bound = eps ? 1000 : 7000;
        for (const auto& k : cases) {
            const auto l = small_graph(
                eps,
                [&] {
                    pen(0, dash);
                    k.draw();
                },
                eps ? "far.eps" : "far.ps");
            const std::size_t n = dash_pieces(l).size();
            EXPECT_LE(n, bound) << k.what << (eps ? " (EPS)" : " (PostScript)");
        }
    }
    // The pieces that are written are a sound program.
    small_graph(
        false,
        [&] {
            pen(0, dash);
            grec_line(-31200, 32000, 32000, -31200);
        },
        "far.ps");
    expect_gs_accepts(path("far.ps"));
}

// What the output shows of long dashed lines is what the walk of the whole
// line from its first point writes there: the pattern's phase where a line
// enters the page is that of the whole walk.
TEST_F(PsDashTest, LongDashedLinesShowWhatTheWholeLineWrites)
{
    const std::vector<int> dash = {2, 0, 300, 500};  // 300 units drawn, 200 gap
    using polyline = std::vector<std::array<int, 2>>;
    const polyline lines[] = {
        {{-32000, 790}, {32000, 790}},
        {{10, -32000}, {10, 32000}},
        {{32000, 795}, {-32000, 795}},
        {{-32000, 785}, {20, 785}, {20, -32000}},
        {{-32000, 783}, {12, 783}, {12, 32000}, {-32000, 32000}},
    };
    // What each file shows, graph units: the EPS bounding box is the graph;
    // the PostScript page (8.5 x 11 inches, the graph one inch from the
    // left and top edges) reaches 72 points left of the graph, 432 below.
    const struct {
        bool eps;
        double x0, y0, x1, y1;
    } outputs[] = {
        {true, 0, 0, 800, 800},
        {false, -72 / 0.54, -432 / 0.36, 540 / 0.54, 360 / 0.36},
    };
    for (const auto& o : outputs) {
        for (double width : {0.0, 2.0}) {
            for (const polyline& pl : lines) {
                const auto l = small_graph(
                    o.eps,
                    [&] {
                        pen(width, dash);
                        grec_moveto(pl[0][0], pl[0][1]);
                        for (std::size_t i = 1; i < pl.size(); ++i)
                            grec_lineto(pl[i][0], pl[i][1]);
                    },
                    o.eps ? "whole.eps" : "whole.ps");
                // The whole walk, every piece, in the device's order.
                int d[GREC_DASHLEN] = {};
                std::copy(dash.begin(), dash.end(), d);
                std::vector<piece> whole;
                gdi_dashctx c;
                gdi_dashsetup(&c, d, 0, 800, 0, 800);
                gdi_dashhook_seg(&c, [](void* data, double x1, double y1, double x2, double y2, int) {
                    static_cast<std::vector<piece>*>(data)->push_back({x1, y1, x2, y2});
                    return 0;
                });
                gdi_dashhook_data(&c, &whole);
                for (const auto& p : pl)
                    gdi_dashto(&c, p[1], p[0]);
                ASSERT_GT(whole.size(), 8192u) << "the line is long enough to be passed over";
                auto shown = [&](std::vector<piece> v) {
                    std::vector<piece> out;
                    for (piece& p : v)
                        if (clip_piece(p, o.x0, o.y0, o.x1, o.y1))
                            out.push_back(p);
                    return out;
                };
                const std::vector<piece> want = shown(whole), got = shown(dash_pieces(l));
                ASSERT_FALSE(want.empty());
                EXPECT_EQ(got, want) << (o.eps ? "EPS" : "PostScript") << " width " << width << " from " << pl[0][0]
                                     << " " << pl[0][1];
            }
        }
    }
}

// ---- The trailer ------------------------------------------------------------------------------

TEST_F(PsDeviceTest, TrailerExactlyOnce)
{
    auto l = graph(
        true, [] { grec_line(0, 0, 5, 5); }, "end.eps");
    EXPECT_EQ(count(l, "S showpage"), 1);
    EXPECT_EQ(count(l, "%%EOF"), 1);

    // Without the end record the end broadcast writes it.
    context(true);
    begin();
    grec_line(0, 0, 5, 5);
    const std::string p = path("noend.eps");
    const int fd = fio_open(p.c_str(), FIO_WRITE | FIO_REPLACE | FIO_QUIET);
    ASSERT_GE(fd, 0);
    ctx->fd = fd;
    EXPECT_NE(psw_write(ctx, grwin_current, stream()), 693);
    fio_close(fd);
    bool crlf = false;
    l = split_crlf(file_text(p), &crlf);
    EXPECT_TRUE(crlf);
    EXPECT_EQ(count(l, "S showpage"), 1);
    EXPECT_EQ(l.back(), "%%EOF");
    expect_gs_accepts(p);
}

// ---- The mends -------------------------------------------------------------------------------

TEST_F(PsDeviceTest, FontFacesNeverBecomeCode)
{
    struct Case {
        const char* face;
        const char* mf;
        const char* comment;
    };
    const Case cases[] = {
        {"Times-Roman", "/Times-Roman /Times-Roman-Latin1 MF", "%%DocumentNeededResources: font Times-Roman"},
        {"Foo) /x (", "(Foo\\) /x \\() cvn (Foo\\) /x \\(-Latin1) cvn MF", "%%DocumentNeededResources: font Foo) /x ("},
        {"a\r\nb%{}", "(a\\015\\012b%{}) cvn (a\\015\\012b%{}-Latin1) cvn MF", "%%DocumentNeededResources: font ab%{}"},
    };
    for (const Case& c : cases) {
        lex_copyn(grec_prefs.eps.print.fontface, c.face, sizeof grec_prefs.eps.print.fontface);
        const auto l = graph(
            true,
            [] {
                grec_textsize(10);
                grec_textchange();
                grec_text(100, 100, "x");
            },
            "face.eps");
        EXPECT_TRUE(has(l, c.mf)) << c.face;
        EXPECT_EQ(l[4], c.comment);
        expect_gs_accepts(path("face.eps"));
    }
}

TEST_F(PsDeviceTest, FillAndDashesStartEveryExportOff)
{
    auto l = graph(
        true,
        [] {
            grec_shadepattern(9);
            grec_shadechange();
            grec_rect(0, 0, 10, 10);
        },
        "f1.eps");
    EXPECT_TRUE(has(l, "0 0 10 10 1 Srect"));
    // The next export in the same context, with no fill style of its own.
    l = graph(
        true, [] { grec_rect(0, 0, 10, 10); }, "f2.eps");
    EXPECT_TRUE(has(l, "0 0 10 10 0 Srect"));

    // Nor does a dash pattern carry over: the second export's line is solid.
    const int dash[GREC_DASHLEN] = {3, 0, 6500, 13000};
    graph(
        true,
        [&] {
            grec_linedash(dash);
            grec_penchange();
        },
        "d1.eps");
    l = graph(
        true, [] { grec_line(0, 0, 16000, 0); }, "d2.eps");
    EXPECT_TRUE(has(l, "0 0 16000 0 Sln"));
}

TEST_F(PsDeviceTest, FailedWriteErasesTheFileAndReports693)
{
    context(false);
    begin();
    for (int i = 0; i < 1500; ++i)
        grec_line(i, 0, i, 28000);  // the stream stays in memory
    grec_end();
    const std::string p = path("short.ps");
    // A child process whose files may not grow past 8 KB.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {8192, 8192};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        out_quiet = 1;
        const int rc = psw_export(ctx, grwin_current, stream(), p.c_str(), FIO_REPLACE | FIO_QUIET);
        ::_exit(rc == 693 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the export answers 693";
    EXPECT_NE(::access(p.c_str(), F_OK), 0) << "the short file is erased";
    // Without the limit the same export succeeds.
    EXPECT_EQ(psw_export(ctx, grwin_current, stream(), p.c_str(), FIO_REPLACE | FIO_QUIET), 0);
    expect_gs_accepts(p);
}

// ---- Pixels --------------------------------------------------------------------------------------

// A file rendered by ghostscript at the given resolution (an EPS cropped
// to its bounding box, a PostScript file on its page), as RGB pixels.
struct picture {
    int w = 0, h = 0;
    bytes rgb;
    std::array<int, 3> at(int x, int y) const
    {
        const std::size_t o = 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + x);
        return {rgb[o], rgb[o + 1], rgb[o + 2]};
    }
    // Pixels that are pure enough red (the slices below are filled red on white).
    int red() const
    {
        int n = 0;
        for (std::size_t o = 0; o + 2 < rgb.size(); o += 3)
            n += rgb[o] > 200 && rgb[o + 1] < 60 && rgb[o + 2] < 60;
        return n;
    }
};

picture render_ppm(const std::string& file, bool eps, int dpi, const std::string& ppm)
{
    picture pic;
    int status = 0;
    const std::string out =
        run("gs -q -dSAFER -dBATCH -dNOPAUSE " + std::string(eps ? "-dEPSCrop " : "") + "-sDEVICE=ppmraw -r" +
                std::to_string(dpi) + " -sOutputFile='" + ppm + "' '" + file + "'",
            &status);
    EXPECT_EQ(status, 0) << out;
    std::ifstream f(ppm, std::ios::binary);
    const bytes img((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::remove(ppm.c_str());
    // P6, width, height, maximum (comment lines skipped), one blank, pixels.
    std::size_t pos = 0;
    auto token = [&] {
        std::string t;
        while (pos < img.size()) {
            const char ch = static_cast<char>(img[pos]);
            if (ch == '#') {
                while (pos < img.size() && img[pos] != '\n')
                    ++pos;
            } else if (std::isspace(static_cast<unsigned char>(ch))) {
                if (!t.empty())
                    break;
                ++pos;
            } else {
                t += ch;
                ++pos;
            }
        }
        return t;
    };
    EXPECT_EQ(token(), "P6");
    pic.w = std::atoi(token().c_str());
    pic.h = std::atoi(token().c_str());
    EXPECT_EQ(token(), "255");
    const std::size_t base = pos + 1, n = 3 * static_cast<std::size_t>(pic.w) * static_cast<std::size_t>(pic.h);
    if (pic.w <= 0 || pic.h <= 0 || img.size() < base + n) {
        ADD_FAILURE() << "no picture from " << file;
        pic.w = pic.h = 0;
        return pic;
    }
    pic.rgb.assign(img.begin() + static_cast<std::ptrdiff_t>(base),
                   img.begin() + static_cast<std::ptrdiff_t>(base + n));
    return pic;
}

TEST_F(PsDeviceTest, RenderedColours)
{
    // A blue background and a red filled rectangle over the right half.
    context(true);
    begin(0, 0, 0, 255);
    grec_shadergb(255, 0, 0);
    grec_shadelevel(100);
    grec_shadepattern(9);
    grec_shadechange();
    grec_rect(16000, 0, 32000, 28800);
    grec_end();
    export_current(path("px.eps"));
    const picture pic = render_ppm(path("px.eps"), true, 72, path("px.ppm"));
    ASSERT_EQ(pic.w, 432);
    ASSERT_EQ(pic.h, 288);
    EXPECT_EQ(pic.at(100, 100), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(pic.at(330, 100), (std::array<int, 3>{255, 0, 0}));
}

TEST_F(PsDeviceTest, WholeTurnSlicesPaintTheWholeDisk)
{
    // A red slice of radius 8000 units (108 points across, 0.0135 points a
    // unit) in the middle of the 6 x 4 inch graph.  A slice whose sweep is a
    // whole turn, or rounds to one, writes both angles alike: it is the
    // whole disk, as the window draws it, never an empty arc.  Other slices
    // keep their line and paint their share of the disk.
    const struct {
        const char* what;
        double a1, a2;
        const char* line;  // as written
        double share;      // of the disk's pixels
    } cases[] = {
        {"0 to 360", 0, 360, "16000 14400 8000 1 Scc", 1},
        {"a sweep that rounds to 360 (999 of 1000)", 90, 90 + 360 * 0.999, "16000 14400 8000 1 Scc", 1},
        {"a whole turn clockwise", 450, 90, "16000 14400 8000 1 Scc", 1},
        {"a quarter", 0, 90, "16000 14400 8000 0.000 90.000 1 Spie", 0.25},
        {"359 degrees", 0, 359, "16000 14400 8000 0.000 359.000 1 Spie", 359.0 / 360},
        {"from 350 round to 10", 350, 370, "16000 14400 8000 350.000 10.000 1 Spie", 20.0 / 360},
    };
    auto draw = [](const std::vector<std::array<double, 2>>& slices) {
        return [slices] {
            grec_shadergb(255, 0, 0);
            grec_shadelevel(100);
            grec_shadepattern(9);
            grec_shadechange();
            for (const auto& s : slices)
                grec_pie(16000, 14400, 8000, s[0], s[1]);
        };
    };
    for (bool eps : {true, false}) {
        SCOPED_TRACE(eps ? "EPS" : "PostScript");
        const std::string file = path(eps ? "pie.eps" : "pie.ps"), ppm = path("pie.ppm");
        const int dpi = eps ? 72 : 36;
        // The disk drawn as two halves, both partial slices.
        graph(eps, draw({{0, 180}, {180, 360}}), eps ? "pie.eps" : "pie.ps");
        const int disk = render_ppm(file, eps, dpi, ppm).red();
        if (eps) {
            // pi r^2 with r = 108 pixels at 72 dots an inch.
            EXPECT_NEAR(disk, M_PI * 108 * 108, 0.02 * M_PI * 108 * 108);
        } else {
            EXPECT_GT(disk, 1000);  // placed on the page, at 36 dots an inch
        }
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            const auto l = graph(eps, draw({{c.a1, c.a2}}), eps ? "pie.eps" : "pie.ps");
            EXPECT_TRUE(has(l, c.line));
            const int painted = render_ppm(file, eps, dpi, ppm).red();
            EXPECT_NEAR(painted, c.share * disk, 0.02 * disk);
        }
    }
}

// ---- Observations ----------------------------------------------------------------------------------

// A serset of five observations: x, y, a weight, a string and an index.
struct FakeSerset {
    static inline int current = -1;
    static inline std::string longtext;
    static double num(int v, int i)
    {
        static const double x[5] = {1, 2, DS_MISSING, 4, 5};
        static const double y[5] = {10, 30, 20, 20, 40};
        static const double w[5] = {4, 9, 1, -1, 16};
        static const double k[5] = {0, 1, 2, 5, 1};
        switch (v) {
        case 0: return x[i];
        case 1: return y[i];
        case 2: return w[i];
        case 4: return k[i];
        default: return DS_MISSING;
        }
    }
    static void install()
    {
        current = -1;
        grec_hooks.ser_curid = [] { return current; };
        grec_hooks.ser_setcurrent = [](int s) {
            if (s != 7)
                return true;
            current = 7;
            return false;
        };
        grec_hooks.ser_select = [](int s) { current = s; };
        grec_hooks.ser_nobs = [] { return 5; };
        grec_hooks.ser_vartype = [](int v) { return v == 3 ? 244 : 255; };
        grec_hooks.ser_varmin = [](int v) { return v == 0 ? 1.0 : 10.0; };
        grec_hooks.ser_varmax = [](int v) { return v == 0 ? 5.0 : 40.0; };
        grec_hooks.ser_getnum = num;
        grec_hooks.ser_getstr = [](int, int i, char* buf) {
            std::snprintf(buf, 245, "s%d", i);
            return buf;
        };
        grec_hooks.cls_arrstr = [](unsigned obj, int i) -> const char* {
            static const char* const labels[3] = {"zero", "one", "two"};
            return obj == 99 && i >= 0 && i < 3 ? labels[i] : nullptr;
        };
    }
};

TEST_F(PsDeviceTest, ObservationOpcodes)
{
    FakeSerset::install();
    const std::string p = path("obs.eps");
    const auto l = live(
        true,
        [this] {
            begin();
            // X(x) = 100 x + 0.7, Y(y) = 10 y: truncated 100, 200, -, 400, 500.
            grec_xalpha(0.7);
            grec_xbeta(100);
            grec_yalpha(0);
            grec_ybeta(10);
            grec_symbol(10);
            grec_symbolsize(10);
            grec_textsize(8);
            grec_textvalign(2);
            grec_textchange();
            grec_args.serset = 7;
            grec_args.xvar = 0;
            grec_args.yvar = 1;
            psw_device(ctx, GREC_SCATTER);
            grec_connecttype(2);
            grec_args.serset = 7;
            grec_args.xvar = 0;
            grec_args.yvar = 1;
            psw_device(ctx, GREC_SCATTERLINE);
            grec_args.variable2 = 2;
            grec_args.scale = 0.5;
            psw_device(ctx, GREC_SCATTERWEIGHT);
            grec_args.variable = 3;
            std::strcpy(grec_args.format, "%-4s");
            psw_device(ctx, GREC_SCATTERVALUE);
            grec_args.variable = 2;
            std::strcpy(grec_args.format, "%9.1f");
            psw_device(ctx, GREC_SCATTERVALUE);
            std::strcpy(grec_args.format, "%600s");  // a label of 600 characters is cut at 491
            grec_args.variable = 3;
            psw_device(ctx, GREC_SCATTERVALUE);
            grec_args.variable = 4;
            grec_args.object = 99;
            psw_device(ctx, GREC_SCATTERLABEL);
            // The point cloud: x (1-5) vertically onto 1000-2000, y (10-40) across 0-3000.
            grec_args.box[0] = 1000;
            grec_args.box[1] = 0;
            grec_args.box[2] = 2000;
            grec_args.box[3] = 3000;
            psw_device(ctx, GREC_POINTCLOUD);
            grec_args.serset = 8;  // no such serset
            psw_device(ctx, GREC_SCATTER);
            grec_end();
        },
        "obs.eps");
    EXPECT_EQ(FakeSerset::current, -1) << "the current serset is restored";
    // The lines want, one after another, somewhere after line from.
    auto after = [&](int from, const std::vector<std::string>& want) {
        const auto it = std::find(l.begin() + from + 1, l.end(), want[0]);
        const int at = it == l.end() ? -1 : static_cast<int>(it - l.begin());
        EXPECT_GE(at, 0) << want[0];
        if (at < 0)
            return at;
        for (std::size_t i = 0; i < want.size(); ++i)
            EXPECT_EQ(l[at + i], want[i]) << want[0] << " +" << i;
        return at;
    };
    int at = after(-1, {"100 100 10 Splu", "200 300 10 Splu", "400 200 10 Splu", "500 400 10 Splu"});
    // Stairstep: a line across at the old height, then up; the missing
    // observation starts a new line.
    at = after(at, {"100 100 Sm", "200 100 Sl", "200 100 Sm", "200 300 Sl", "400 200 Sm", "500 200 Sl", "500 200 Sm",
                    "500 400 Sl"});
    // Weights: round(sqrt(w) * 0.5 * 10); a negative weight is skipped.
    at = after(at, {"100 100 10 Splu", "200 300 15 Splu", "500 400 20 Splu"});
    at = after(at, {"100 100 0.000 800 (s0  ) Stxtl"});
    EXPECT_TRUE(has(l, "200 300 0.000 800 (s1  ) Stxtl"));
    EXPECT_TRUE(has(l, "200 300 0.000 800 (9.0) Stxtl"));
    EXPECT_TRUE(has(l, "100 100 0.000 800 (zero) Stxtl"));
    EXPECT_TRUE(has(l, "200 300 0.000 800 (one) Stxtl"));
    EXPECT_TRUE(has(l, "500 400 0.000 800 (one) Stxtl"));
    EXPECT_FALSE(has(l, "400 200 0.000 800 (two) Stxtl")) << "index 5 has no element";
    EXPECT_TRUE(has(l, "100 100 0.000 800 (" + std::string(491, ' ') + ") Stxtl"));
    // Point cloud: vertical 1000 + (x - 1) * 250, across (y - 10) * 100.
    EXPECT_TRUE(has(l, "0 1000 10 Splu"));
    EXPECT_TRUE(has(l, "2000 1250 10 Splu"));
    EXPECT_TRUE(has(l, "1000 1750 10 Splu"));
    EXPECT_TRUE(has(l, "3000 2000 10 Splu"));
    expect_gs_accepts(p);
}

}  // namespace
