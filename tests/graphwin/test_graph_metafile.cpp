// Metafiles, the clipboard and printing of the current graph, run headlessly
// through the test driver.  Every metafile is read back by an independent
// walker (metafile_walker.py, written from the formats' record layouts) and
// the Windows metafile is converted by libwmf's wmf2svg; printed pages are
// rendered by ghostscript.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "support/run_tool.h"
#include "support/zdriver.h"
#include "zanto/frontend/frontend.h"
#include "zanto/render/gprefs.h"
#include "zanto/graphwin/graphwin.h"
#include "zanto/render/grec.h"
#include "zanto/pal/pal_canvas.h"
#include "zanto/pal/pal_dialogs.h"

namespace {

grwin_graph* G() { return grwin_current; }

using ztest::run_result;
inline run_result run(const std::string& cmd) { return ztest::run_tool(cmd); }
inline std::string slurp(const std::string& path) { return ztest::slurp_file(path); }
void spit(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

inline bool exists(const std::string& path) { return ztest::file_exists(path); }

unsigned le16(const std::string& s, std::size_t at)
{
    return static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8);
}
std::uint32_t le32(const std::string& s, std::size_t at) { return le16(s, at) | (le16(s, at + 2) << 16); }

run_result walk(const char* kind, const std::string& path)
{
    return run(std::string("python3 '") + METAFILE_WALKER + "' " + kind + " '" + path + "'");
}

// A 6 x 4 inch graph: a line, a patterned box, a pie, a filled path, a text
// in the stroke font; `extra` more commands before the end.
std::string graph_program(const std::string& background = "255 255 255", const std::string& extra = "")
{
    return "gdi init 6 4 " + background +
           "\n"
           "gdi linergb = 0 0 0\n"
           "gdi penchange\n"
           "gdi line 1000 1000 30000 20000\n"
           "gdi shadergb = 0 0 255\n"
           "gdi shadepattern = pattern3\n"
           "gdi shadechange\n"
           "gdi rectangle 5000 5000 15000 15000\n"
           "gdi pieslice 20000 10000 3000 0 90\n" +
           extra + "gdi end\n";
}

void draw(zdriver& d, const std::string& program)
{
    std::ofstream(d.work_dir() + "/g.do") << program;
    d.submit("do g.do");
}

// A PGM (P5) picture: its size and a pixel.
struct pgm {
    int w = 0, h = 0;
    std::string px;
    int at(int x, int y) const { return static_cast<unsigned char>(px[std::size_t(y) * w + x]); }
};
pgm read_pgm(const std::string& path)
{
    pgm p;
    const std::string s = slurp(path);
    // "P5", then width, height and the largest value, any of them after
    // comment lines; one blank before the pixels.
    std::size_t at = 2;
    int v[3] = {0, 0, 0};
    for (int& field : v) {
        while (at < s.size() && (std::isspace(static_cast<unsigned char>(s[at])) || s[at] == '#')) {
            if (s[at] == '#')
                at = s.find('\n', at);
            if (at == std::string::npos)
                return p;
            ++at;
        }
        while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at])))
            field = field * 10 + (s[at++] - '0');
    }
    if (s.rfind("P5", 0) != 0)
        return p;
    p.w = v[0];
    p.h = v[1];
    p.px = s.substr(at + 1);
    if (p.px.size() < std::size_t(p.w) * p.h)
        p.w = p.h = 0;
    return p;
}

}  // namespace

TEST(GraphMetafile, WindowsMetafileExport)
{
    zdriver d;
    d.step([&] { draw(d, graph_program()); });
    d.step([&] {
        grwin_graph* g = G();
        const std::string out = d.work_dir() + "/graph.wmf";
        g->outname = out.c_str();
        ASSERT_EQ(grwin_wmfexport(g), 0);
        g->outname = nullptr;
        EXPECT_EQ(g->copying, 0);
        EXPECT_EQ(g->complete, 1);
        const std::string b = slurp(out);
        ASSERT_GT(b.size(), 22u + 18u);
        // The placeable header: key, handle 0, box 0 0 15240 10160 in
        // hundredths of a millimetre, 2540 units per inch, reserved 0, and
        // the XOR of the first ten words.
        EXPECT_EQ(b.substr(0, 4), std::string("\xD7\xCD\xC6\x9A", 4));
        EXPECT_EQ(le16(b, 4), 0u);
        EXPECT_EQ(le16(b, 6), 0u);
        EXPECT_EQ(le16(b, 8), 0u);
        EXPECT_EQ(le16(b, 10), 15240u);
        EXPECT_EQ(le16(b, 12), 10160u);
        EXPECT_EQ(le16(b, 14), 2540u);
        EXPECT_EQ(le32(b, 16), 0u);
        unsigned x = 0;
        for (int i = 0; i < 10; ++i)
            x ^= le16(b, std::size_t(2 * i));
        EXPECT_EQ(le16(b, 20), x);
        // The records up to META_EOF; the device set the window to the
        // export resolution: 300 units per inch.
        const run_result w = walk("wmf", out);
        ASSERT_EQ(w.status, 0) << w.out;
        EXPECT_NE(w.out.find("\"checksum_ok\": true"), std::string::npos) << w.out;
        EXPECT_NE(w.out.find("\"ext\": [1800, 1200]"), std::string::npos) << w.out;
        EXPECT_NE(w.out.find("\"org\": [0, 0]"), std::string::npos) << w.out;
        // Pie (081a), rectangle (041b) and the pattern brush (0142) are there.
        for (const char* f : {"\"081a\"", "\"041b\"", "\"0142\""})
            EXPECT_NE(w.out.find(f), std::string::npos) << f << " " << w.out;
        // libwmf reads it as a picture of aspect 3:2.
        const std::string svg = d.work_dir() + "/graph.svg";
        const run_result c = run("wmf2svg -o '" + svg + "' '" + out + "'");
        ASSERT_EQ(c.status, 0) << c.out;
        const std::string text = slurp(svg);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(text, m, std::regex("width=\"([0-9.]+)\"[^>]*height=\"([0-9.]+)\"")))
            << text.substr(0, 400);
        EXPECT_NEAR(std::stod(m[1]) / std::stod(m[2]), 1.5, 0.01) << m[0];
        // The translators' halves: a failed output still erases the
        // temporary metafile.
        grwin_wmftemp tmp;
        const std::string bad = d.work_dir() + "/missing/graph.wmf";
        g->outname = bad.c_str();
        ASSERT_EQ(grwin_tmpwmf(g, tmp), 0);
        const std::string tmpname = tmp.name;
        EXPECT_TRUE(exists(tmpname));
        g->copying = 1;
        grec_devsetup(g);
        grwin_replay(false, true);
        EXPECT_EQ(grwin_wmffinish(g, tmp), 1);
        EXPECT_FALSE(exists(tmpname));
        EXPECT_EQ(g->copying, 0);
        g->outname = nullptr;
    });
    d.step([&] { d.submit("exit, clear"); });
    d.run();
}

TEST(GraphMetafile, EnhancedMetafileExportNeedsAPrinter)
{
    zdriver d;
    d.step([&] { draw(d, graph_program()); });
    d.step([&] {
        grwin_graph* g = G();
        const std::string out = d.work_dir() + "/graph.emf";
        g->outname = out.c_str();
        ASSERT_EQ(grwin_emfexport(g), 0);
        const run_result w = walk("emf", out);
        ASSERT_EQ(w.status, 0) << w.out;
        // The graph's size in hundredths of a millimetre onto its size in the
        // reference printer's pixels (letter at 300 dpi), then the device's
        // own window at 300 units per inch.
        EXPECT_NE(w.out.find("\"mapping\": [[\"windowext\", 15240, 10160], [\"viewportext\", 1800, 1200], "
                             "[\"windoworg\", 0, 0], [\"windowext\", 1800, 1200]]"),
                  std::string::npos)
            << w.out;
        EXPECT_NE(w.out.find("\"device\": [2550, 3300]"), std::string::npos) << w.out;
        EXPECT_NE(w.out.find("\"millimeters\": [216, 279]"), std::string::npos) << w.out;
        // Paths stay paths: begin (59), end (60), stroke and fill (63).
        for (const char* t : {"\"43\"", "\"47\"", "\"94\""})
            EXPECT_NE(w.out.find(t), std::string::npos) << t << " " << w.out;
        // Without a default printer the export fails and the copy does nothing.
        pal_setdefaultprinter(nullptr);
        const std::string out2 = d.work_dir() + "/none.emf";
        g->outname = out2.c_str();
        EXPECT_EQ(grwin_emfexport(g), 1);
        EXPECT_FALSE(exists(out2));
        g->outname = nullptr;
        const auto serial = pal_clipboardserial();
        grwin_copyemf(g);
        EXPECT_EQ(pal_clipboardserial(), serial);
        pal_printer p;
        pal_setdefaultprinter(&p);
    });
    d.step([&] { d.submit("exit, clear"); });
    d.run();
}

TEST(GraphMetafile, CopyGraphPutsAMetafileOnTheClipboard)
{
    zdriver d;
    d.step([&] {
        draw(d, graph_program("0 0 0", "gdi polybegin\ngdi moveto 100 100\ngdi lineto 900 100\n"
                                       "gdi lineto 500 900\ngdi polyend\n"));
    });
    d.step([&] {
        grwin_graph* g = G();
        ASSERT_NE(g->window, 0u);
        // Windows metafile picture: the 16-byte block, then the metafile.
        grec_prefs.exportp.copyasemf = 0;
        pal_sendmessage(g->window, WM_COMMAND, 146, 0);
        const std::string pict = d.clipboard(PAL_CF_METAFILEPICT);
        ASSERT_GT(pict.size(), 16u);
        EXPECT_EQ(le32(pict, 0), 8u);
        EXPECT_EQ(le32(pict, 4), 15240u);
        EXPECT_EQ(le32(pict, 8), 10160u);
        const std::string f = d.work_dir() + "/clip.bin";
        spit(f, pict);
        run_result w = walk("wmfpict", f);
        ASSERT_EQ(w.status, 0) << w.out;
        // The path fill became a polygon (0324).
        EXPECT_NE(w.out.find("\"0324\""), std::string::npos) << w.out;
        EXPECT_FALSE(pal_isclipboardformatavailable(PAL_CF_ENHMETAFILE));
        // With copyasemf on: an enhanced metafile, and nothing else.
        grec_prefs.exportp.copyasemf = 1;
        pal_sendmessage(g->window, WM_COMMAND, 146, 0);
        const std::string emf = d.clipboard(PAL_CF_ENHMETAFILE);
        spit(f, emf);
        w = walk("emf", f);
        ASSERT_EQ(w.status, 0) << w.out;
        EXPECT_NE(w.out.find("\"59\""), std::string::npos) << w.out;
        EXPECT_FALSE(pal_isclipboardformatavailable(PAL_CF_METAFILEPICT));
        // Without a Graph window nothing is copied.
        grwin_destroy();
        const auto serial = pal_clipboardserial();
        grwin_copywmf(g);
        grwin_copyemf(g);
        EXPECT_EQ(pal_clipboardserial(), serial);
    });
    d.step([&] { d.submit("exit, clear"); });
    d.run();
}

TEST(GraphPrint, PrintGraphIntoTheChosenFile)
{
    zdriver d;
    const auto ps = [&] { return d.work_dir() + "/page.ps"; };
    d.step([&] { draw(d, graph_program()); });
    d.step([&] {
        EXPECT_EQ(G()->printdlg, 0u);
        pal_postmessage(G()->window, WM_COMMAND, 148, 0);
    });
    d.step([&] {
        ASSERT_NE(d.box(), nullptr);
        ASSERT_EQ(d.box()->kind, pal_reqkind::print);
        EXPECT_EQ(d.box()->print->printer, "Zanto Virtual Printer");
        EXPECT_EQ(d.box()->print->file, "");
        d.box()->print->file = ps();
        d.answer(1);
    });
    d.step([&] {
        grwin_graph* g = G();
        EXPECT_EQ(g->printing, 0);
        EXPECT_EQ(g->printdlg, 0u);
        EXPECT_TRUE(pal_iswindowenabled(win_state.frame));
        // Margins of 1 inch at 300 dpi.
        EXPECT_EQ(g->target.left, 300);
        EXPECT_EQ(g->target.top, 300);
        const std::string text = slurp(ps());
        EXPECT_EQ(text.rfind("%!PS-Adobe-3.0\n", 0), 0u);
        EXPECT_NE(text.find("%%Pages: 1\n"), std::string::npos);
        // Ghostscript reads one page (one bounding box per page).
        const run_result bb = run("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=bbox '" + ps() + "'");
        ASSERT_EQ(bb.status, 0) << bb.out;
        std::size_t boxes = 0;
        for (std::size_t at = bb.out.find("%%BoundingBox:"); at != std::string::npos;
             at = bb.out.find("%%BoundingBox:", at + 1))
            ++boxes;
        EXPECT_EQ(boxes, 1u) << bb.out;
        // One page, the logo hanging below the graph's lower right corner.
        const std::string pgmfile = d.work_dir() + "/page.pgm";
        const run_result r =
            run("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pgmraw -r50 -sOutputFile='" + pgmfile + "' '" + ps() + "'");
        ASSERT_EQ(r.status, 0) << r.out;
        const pgm p = read_pgm(pgmfile);
        ASSERT_EQ(p.w, 425);
        ASSERT_EQ(p.h, 550);
        auto dark_in = [&](int x0, int y0, int x1, int y1) {
            int n = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    n += p.at(x, y) < 128;
            return n;
        };
        // The graph: 1 inch in, 6 x 4 inches at 50 dpi.
        EXPECT_GT(dark_in(50, 50, 350, 250), 100);
        EXPECT_GT(dark_in(250, 250, 351, 262), 0) << "no logo";
        EXPECT_EQ(dark_in(0, 270, 425, 550), 0);
        pal_postmessage(G()->window, WM_COMMAND, 148, 0);
    });
    // A second print offers the first choice; a file name too long for the
    // file layer is refused with the file error, and nothing is written.
    d.step([&] {
        ASSERT_NE(d.box(), nullptr);
        EXPECT_EQ(d.box()->print->file, ps());
        d.box()->print->file = d.work_dir() + "/" + std::string(600, 'p') + ".ps";
        d.answer(1);
    });
    d.step([&] {
        // The message names a long path, so it wraps wherever the scratch
        // folder's length puts the break: look at it with the lines joined.
        std::string text = d.results_text();
        for (std::size_t at; (at = text.find("\n> ")) != std::string::npos;)
            text.erase(at, 3);
        for (std::size_t at; (at = text.find('\n')) != std::string::npos;) {
            const std::size_t end = text.find_first_not_of(' ', at + 1);
            text.replace(at, (end == std::string::npos ? text.size() : end) - at, " ");
        }
        EXPECT_NE(text.find("could not be opened"), std::string::npos) << d.results_text();
        EXPECT_EQ(G()->printing, 0);
        EXPECT_EQ(G()->printdlg, 0u);
        EXPECT_TRUE(pal_iswindowenabled(win_state.frame));
    });
    d.step([&] { d.submit("exit, clear"); });
    d.run();
}

TEST(GraphPrint, MarginsOnA600DpiPrinterAndCancel)
{
    zdriver d;
    const auto ps = [&] { return d.work_dir() + "/small.ps"; };
    d.step([&] {
        pal_printer p;
        p.width_in = 3;
        p.height_in = 2;
        p.dpi = 600;
        pal_setdefaultprinter(&p);
        grec_prefs.printer.lmargin = 1;
        grec_prefs.printer.tmargin = 0.5;
        draw(d, graph_program("0 0 0", "gdi sleep 100\n"));
    });
    d.step([&] { pal_postmessage(G()->window, WM_COMMAND, 148, 0); });
    d.step([&] {
        ASSERT_NE(d.box(), nullptr);
        d.box()->print->file = ps();
        d.answer(1);
    });
    d.step([&] {
        EXPECT_EQ(G()->target.left, 600);
        EXPECT_EQ(G()->target.top, 300);
        const std::string pgmfile = d.work_dir() + "/small.pgm";
        const run_result r =
            run("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pgmraw -r600 -sOutputFile='" + pgmfile + "' '" + ps() + "'");
        ASSERT_EQ(r.status, 0) << r.out;
        const pgm p = read_pgm(pgmfile);
        ASSERT_EQ(p.w, 1800);
        ASSERT_EQ(p.h, 1200);
        // The black background starts at the margins (the fill reaches one
        // pixel beyond the target on every side).
        EXPECT_LT(p.at(600, 300), 128);
        EXPECT_LT(p.at(1000, 700), 128);
        EXPECT_GT(p.at(597, 297), 128);
        EXPECT_GT(p.at(300, 700), 128);
        std::remove(ps().c_str());
        // Cancel in the progress dialog during the replay's sleep aborts the
        // job and leaves no file.
        d.after_ms(50, [&] {
            grwin_graph* g = G();
            ASSERT_NE(g->printdlg, 0u);
            EXPECT_EQ(pal_getwindowtext(g->printdlg), "Print Zanto graph");
            EXPECT_EQ(pal_getdlgitemtext(g->printdlg, 1060), "Printing in progress.");
            EXPECT_FALSE(pal_iswindowenabled(win_state.frame));
            pal_sendmessage(g->printdlg, WM_COMMAND, IDCANCEL, 0);
        });
        pal_postmessage(G()->window, WM_COMMAND, 148, 0);
    });
    d.step([&] {
        ASSERT_NE(d.box(), nullptr);
        EXPECT_EQ(d.box()->print->file, ps());
        d.answer(1);
    });
    d.step([&] {
        EXPECT_EQ(G()->abort, 1);
        EXPECT_FALSE(exists(ps()));
        EXPECT_EQ(G()->printdlg, 0u);
        EXPECT_TRUE(pal_iswindowenabled(win_state.frame));
    });
    d.step([&] { d.submit("exit, clear"); });
    d.run();
}
