// The text-window record (schemes, preferences), copying the selection and
// find, over rendered lines in a store and a plain pal pane.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zanto/platform/frontend_services.h"
#include "zanto/pal/pal.h"
#include "zanto/pal/pal_canvas.h"
#include "zanto/pal/pal_controls.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/core/paths.h"
#include "zanto/output/qtx.h"
#include "zanto/platform/settings.h"
#include "zanto/textwin/textwin.h"
#include "support/scratch_dir.h"

namespace {

// fresh() raises this on every call, so windows made in one process get different section names;
// the process id in the name keeps processes running side by side apart.
int section_counter = 0;

// A fresh text window of the kind (0 Results, 1 Viewer) under a section
// name nothing has written to.
void fresh(view_window& w, int kind)
{
    view_init(&w);
    w.kind = kind;
    w.name = (kind == 0 ? "TResw" : "TLook") + std::to_string(++section_counter) + "_" + std::to_string(::getpid());
    for (int s = 0; s < VIEW_NSCHEMES; ++s)
        view_schemedefault(s, &w);
    view_defaultscheme(&w);
}

// Packs the parts as 0xRRGGBB, so rgb(255, 255, 0) is 0xFFFF00. Nothing is masked: a part outside
// 0 to 255 would spill into its neighbours.
std::uint32_t rgb(int r, int g, int b) { return (static_cast<std::uint32_t>(r) << 16) | (g << 8) | b; }

// ---- Schemes and preferences ------------------------------------------------------------------

// Each test has a settings store of its own (tests run in parallel processes).
class TextWindowSchemes : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        dir = scratch.path();
        const char* old = std::getenv("ZANTO_CONFIG_DIR");
        had = old != nullptr;
        // The old value is copied into a string before setenv, because the pointer from getenv may
        // not survive a change of the environment.
        if (had)
            saved = old;
        ::setenv("ZANTO_CONFIG_DIR", dir.c_str(), 1);
    }
    void TearDown() override
    {
        if (had)
            ::setenv("ZANTO_CONFIG_DIR", saved.c_str(), 1);
        else
            ::unsetenv("ZANTO_CONFIG_DIR");
    }
    ztest::scratch_dir scratch{ztest::temp_root("ZANTOTMP"), "twc"};
    std::string dir, saved;
    bool had = false;
};

TEST_F(TextWindowSchemes, DefaultsWithNothingStored)
{
    view_initwindows();
    view_loadprefs(&view_results);
    view_loadprefs(&view_viewer);
    EXPECT_EQ(view_results.name, "Reswind");
    EXPECT_EQ(view_results.storekind, 0);
    EXPECT_TRUE(view_results.follow);
    EXPECT_EQ(view_results.scheme, 0);
    EXPECT_EQ(view_results.linegap, 1);
    EXPECT_EQ(view_results.bgbrush, rgb(0, 0, 0));
    EXPECT_EQ(view_results.styles[1].colour, rgb(255, 255, 0));  // Result: yellow
    EXPECT_EQ(view_results.styles[6].underline, false);
    EXPECT_EQ(view_viewer.name, "Lookwind");
    EXPECT_EQ(view_viewer.scheme, 1);
    EXPECT_EQ(view_viewer.linegap, 0);
    EXPECT_EQ(view_viewer.bgbrush, rgb(255, 255, 255));
    EXPECT_EQ(view_viewer.styles[6].colour, rgb(0, 0, 255));  // Link: blue, underlined
    EXPECT_TRUE(view_viewer.styles[6].underline);
    EXPECT_TRUE(view_viewer.styles[1].bold);  // Result: bold on white
    EXPECT_TRUE(view_viewer.styles[7].bold);
    EXPECT_FALSE(view_viewer.styles[2].bold);
    EXPECT_EQ(view_schemename(4), std::string("Custom 2"));
}

TEST_F(TextWindowSchemes, StoredSchemeOutOfRangeGivesTheDefaults)
{
    // One value lies above the range, one below it and one is no number. A bad scheme also
    // discards the linegap stored beside it: the valid 4 is dropped and the Results window falls
    // back to a gap of 1.
    for (const char* bad : {"6", "-1", "x"}) {
        view_window w;
        fresh(w, 0);
        win_regput(w.name.c_str(), "scheme", bad);
        win_regput(w.name.c_str(), "linegap", "4");
        view_loadprefs(&w);
        EXPECT_EQ(w.scheme, 0) << bad;
        EXPECT_EQ(w.linegap, 1) << bad;
        view_window v;
        fresh(v, 1);
        win_regput(v.name.c_str(), "scheme", bad);
        view_loadprefs(&v);
        EXPECT_EQ(v.scheme, 1) << bad;
        EXPECT_EQ(v.linegap, 0) << bad;
    }
    // A stored scheme in range and a non-negative gap are taken.
    view_window w;
    fresh(w, 0);
    win_regput(w.name.c_str(), "scheme", "2");
    win_regput(w.name.c_str(), "linegap", "3");
    view_loadprefs(&w);
    EXPECT_EQ(w.scheme, 2);
    EXPECT_EQ(w.linegap, 3);
    EXPECT_EQ(w.bgbrush, rgb(0, 0, 128));
    // A negative gap gives the kind's defaults.
    fresh(w, 1);
    // Scheme 0 is valid by itself, yet the gap of -2 discards both values, so the Viewer window
    // ends with its own scheme 1 and gap 0.
    win_regput(w.name.c_str(), "scheme", "0");
    win_regput(w.name.c_str(), "linegap", "-2");
    view_loadprefs(&w);
    EXPECT_EQ(w.scheme, 1);
    EXPECT_EQ(w.linegap, 0);
}

TEST_F(TextWindowSchemes, CustomListsAndRoundTrip)
{
    view_window w;
    fresh(w, 0);
    // A custom scheme keeps its pens in a section of its own, the window's name with the custom
    // number behind it: scheme 3 is "Custom 1" and uses the suffix _1.
    const std::string sec = w.name + "_1";
    win_regput(w.name.c_str(), "scheme", "3");
    win_regput(sec.c_str(), "pen_red", "10,20,30");
    win_regput(sec.c_str(), "pen_bold", "0,0,1");
    view_loadprefs(&w);
    EXPECT_EQ(w.scheme, 3);
    EXPECT_EQ(w.styles[0].red, 10);
    EXPECT_EQ(w.styles[1].red, 20);
    EXPECT_EQ(w.styles[2].red, 30);
    EXPECT_TRUE(w.styles[2].bold);
    // Styles 3-7 keep the defaults of "Custom 1" (the black scheme).
    EXPECT_EQ(w.styles[3].red, 0);
    EXPECT_EQ(w.styles[4].red, 255);
    EXPECT_TRUE(w.styles[7].bold);
    EXPECT_EQ(w.styles[0].green, 0);

    // "Custom 2", never edited, is the white scheme.
    w.scheme = 4;
    view_applyscheme(&w);
    EXPECT_EQ(w.bgbrush, rgb(255, 255, 255));
    EXPECT_TRUE(w.styles[6].underline);

    // What is saved loads back the same.
    w.schemes[5][6].blue = 77;
    w.linegap = 2;
    // Saving covers custom schemes that are not in use too: scheme 4 is current, but the 77 put
    // into scheme 5 and the red 20 of scheme 3 both come back below.
    view_saveprefs(&w);
    char buf[100];
    // The list is written in full although three numbers were stored: 10,20,30 come from the store
    // and the other five from the defaults.
    EXPECT_STREQ(win_regget(sec.c_str(), "pen_red", "", buf, sizeof buf), "10,20,30,0,255,255,0,255");
    EXPECT_STREQ(win_regget(sec.c_str(), "pen_ul", "", buf, sizeof buf), "0,0,0,0,0,0,0,0");
    view_window back;
    back.kind = 0;
    back.name = w.name;
    for (int s = 0; s < VIEW_NSCHEMES; ++s)
        view_schemedefault(s, &back);
    view_loadprefs(&back);
    EXPECT_EQ(back.scheme, 4);
    EXPECT_EQ(back.linegap, 2);
    EXPECT_EQ(back.schemes[5][6].blue, 77);
    EXPECT_EQ(back.schemes[3][1].red, 20);
}

TEST_F(TextWindowSchemes, ScrollBufferSize)
{
    // The ends 10000 and 500000 are accepted; the values one beyond them, and text that is no
    // number, give 32000.
    const struct {
        const char* stored;
        int expect;
    } cases[] = {{"9999", 32000}, {"500001", 32000}, {"10000", 10000}, {"500000", 500000}, {"abc", 32000}};
    const std::string sec = "TScroll" + std::to_string(::getpid());
    settings.scrollbufsize = 32000;
    view_loadscrollbuf(sec.c_str());  // nothing stored: unchanged
    EXPECT_EQ(settings.scrollbufsize, 32000);
    for (const auto& c : cases) {
        settings.scrollbufsize = 12345;
        win_regput(sec.c_str(), "scrollbufsize", c.stored);
        view_loadscrollbuf(sec.c_str());
        EXPECT_EQ(settings.scrollbufsize, c.expect) << c.stored;
    }
    settings.scrollbufsize = 20000;
    view_savescrollbuf(sec.c_str());
    EXPECT_EQ(win_reggetint(sec.c_str(), "scrollbufsize", 0), 20000);
    settings.scrollbufsize = 32000;
}

TEST_F(TextWindowSchemes, FontMetricsComeFromTheView)
{
    pal_reset();
    pal_setcell(8, 16);
    view_window w;
    fresh(w, 1);
    w.linegap = 2;
    view_setfonts(&w);  // no pane yet
    EXPECT_EQ(w.charwidth, 10);
    EXPECT_EQ(w.lineheight, 12);
    view_defaultfont(&w);
    EXPECT_EQ(w.font.face, "Lucida Console");
    EXPECT_EQ(w.font.pitchandfamily, 0x31);
}

// ---- Rendered lines in a window ------------------------------------------------------------------

// A window of the kind whose store holds what the markup renders to.
struct filled {
    view_window w;
    qtx_context* ctx = nullptr;
    // The sink is registered with the address of w, so a filled must stay where it was built: a
    // copy's text would still go to the first window, and both would close the same context. Kind
    // 0 stores its lines in a ring, kind 1 in a spool.
    explicit filled(int kind)
    {
        fresh(w, kind);
        if (kind == 0) {
            w.storekind = 0;
            w.ring = resw_ringinit(32000);
        } else {
            w.storekind = 1;
            w.spool = view_spoolnew(VIEW_SPOOLBUF);
        }
        ctx = qtx_create();
        qtx_setlinesize(ctx, 200);
        qtx_setcallback(ctx, view_sink, &w);
    }
    // The context is closed first, while the window its callback points at is still intact.
    ~filled()
    {
        qtx_close(ctx);
        view_init(&w);
    }
    void put(const std::string& markup)
    {
        qtx_write(ctx, markup);
        qtx_flush(ctx);
    }
    // Lines count from 0 here, and both end columns belong to the selection. The anchor may lie
    // behind the end; nothing is ordered at this point.
    void select(long l0, int c0, long l1, int c1)
    {
        w.sel.active = true;
        w.sel.anchorline = l0;
        w.sel.anchorcol = c0;
        w.sel.endline = l1;
        w.sel.endcol = c1;
    }
    std::string text(long index)
    {
        const qtx_line* l = view_line(&w, index + 1);
        return l ? qtx_line_text(l) : "<none>";
    }
};

class TextWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        dir = scratch.path();
        saved = paths_state;
        paths_state.tmpdir = dir + "/";
        paths_state.instance = 0;
        paths_state.init_done = true;
        pal_reset();
        pal_transcript_clear();
        view_settabcopymode(1);
    }
    void TearDown() override { paths_state = saved; }
    // The string starts empty and the result of the read is not looked at, so a test that has to
    // know whether a format is present asks pal_isclipboardformatavailable.
    std::string clip(const char* format = PAL_CF_TEXT)
    {
        std::string s;
        pal_openclipboard(0);
        pal_getclipboarddata(format, s);
        pal_closeclipboard();
        return s;
    }
    ztest::scratch_dir scratch{ztest::temp_root("ZANTOTMP"), "tw"};
    std::string dir;
    paths_state_t saved;
};

TEST_F(TextWindows, SinkStoresOneLineForAnUnfinishedThenFinishedLine)
{
    for (int kind : {0, 1}) {
        filled f(kind);
        qtx_write(f.ctx, "{txt}half");
        qtx_flush(f.ctx);  // shown unfinished
        EXPECT_EQ(f.w.newest, 1);
        EXPECT_FALSE(f.w.lastfinished);
        f.put(" and the rest\n");
        EXPECT_EQ(f.w.newest, 1) << kind;
        EXPECT_TRUE(f.w.lastfinished);
        EXPECT_EQ(f.text(0), "half and the rest");
        f.put("second\n");
        EXPECT_EQ(f.w.newest, 2);
    }
}

TEST_F(TextWindows, CopyAsText)
{
    filled f(1);
    f.put("0123456789\nabcdefghij\nline three\nfour\n");
    f.select(0, 3, 0, 7);
    // Columns 3 to 7, both included, make five characters, and a selection inside one line gets no
    // CR LF.
    view_copysel(&f.w, 0);
    EXPECT_EQ(clip(), "34567");
    // Backwards over three lines: ordered, each line ends in CR LF.
    f.select(2, 3, 0, 8);
    view_copysel(&f.w, 0);
    EXPECT_EQ(clip(), "89\r\nabcdefghij\r\nline\r\n");
    // An end column beyond the text takes the whole line; a start beyond it nothing.
    f.select(3, 30, 3, 200);
    view_copysel(&f.w, 0);
    EXPECT_EQ(clip(), "");
    // A negative end column means the end of the line.
    f.select(2, 5, 3, -1);
    view_copysel(&f.w, 0);
    EXPECT_EQ(clip(), "three\r\nfour\r\n");
}

TEST_F(TextWindows, TableConversionFindsTheCells)
{
    const std::string row = "abc |  12   34";
    const std::string rule = "----+---------";
    const struct {
        int mode;
        const char* row;
        const char* rule;
    } cases[] = {
        {3, "abc\t12\t34", "\t\t"},
        {1, "abc\t12\t34", "\t\t"},
        {2, "abc\t|\t12\t34", "\t\t\t"},
    };
    for (const auto& c : cases) {
        char mask[255];
        // The mask starts blank and collects from both lines before the bounds are taken. The rule
        // covers all 14 columns, yet the gaps at columns 5-6 and 9-11 survive: its dashes do not
        // count as cell text.
        std::memset(mask, ' ', sizeof mask);
        view_tabmask(mask, rule.data(), static_cast<int>(rule.size()), c.mode);
        view_tabmask(mask, row.data(), static_cast<int>(row.size()), c.mode);
        unsigned char map[257];
        view_tabbounds(map, mask);
        std::string r = row, u = rule;
        // view_tabline rewrites the text in place and returns the new length, which cuts the
        // string. The rule becomes bare tabs, as many as in the row, so it fills the same number
        // of cells.
        r.resize(static_cast<std::size_t>(view_tabline(r.data(), map, static_cast<int>(r.size()), c.mode)));
        u.resize(static_cast<std::size_t>(view_tabline(u.data(), map, static_cast<int>(u.size()), c.mode)));
        EXPECT_EQ(r, c.row) << "mode " << c.mode;
        EXPECT_EQ(u, c.rule) << "mode " << c.mode;
    }
}

TEST_F(TextWindows, CopyAsTableFromBoxedOutput)
{
    filled f(0);
    f.put("{txt}abc {c |}  12   34\n{hline 4}{c +}{hline 9}\nxyz {c |}   5    6\n");
    ASSERT_EQ(f.w.newest, 3);
    f.select(0, 0, 2, 255);
    view_settabcopymode(3);
    view_copysel(&f.w, 1);
    EXPECT_EQ(clip(), "abc\t12\t34\r\n\t\t\r\nxyz\t5\t6\r\n");
    view_settabcopymode(2);
    view_copysel(&f.w, 1);
    EXPECT_EQ(clip(), "abc\t|\t12\t34\r\n\t\t\t\r\nxyz\t|\t5\t6\r\n");
    // Text mode shows the box codes made plain.
    view_copysel(&f.w, 0);
    EXPECT_EQ(clip(), "abc |  12   34\r\n----+---------\r\nxyz |   5    6\r\n");
}

TEST_F(TextWindows, HtmlFragmentOffsets)
{
    const std::string h = view_htmlfragment("abc\t12");
    // The header is 105 bytes: 13 for the version line, then 22, 20, 26 and 24 for the four offset
    // lines, each a key, a ten-character number and CR LF. The fixed width keeps the header's
    // length independent of the offsets in it.
    ASSERT_GE(h.size(), 105u);
    EXPECT_EQ(h.substr(0, 13), "Version:0.9\r\n");
    EXPECT_EQ(h.find("<HTML>"), 105u);
    auto field = [&](const char* key) {
        const auto at = h.find(key) + std::strlen(key);
        return std::stoul(h.substr(at, 10));
    };
    EXPECT_EQ(field("StartHTML:"), 105u);
    EXPECT_EQ(field("EndHTML:"), h.size());
    EXPECT_EQ(field("StartFragment:"), h.find("<TABLE"));
    EXPECT_EQ(field("EndFragment:"), h.find("<!--EndFragment-->"));
    EXPECT_EQ(h.substr(105), "<HTML><BODY><!--StartFragment--><TABLE BORDER><tr><td>abc</td><td>12</td></tr></TABLE>"
                             "<!--EndFragment--></BODY></HTML>");
    // Rows, the last line end dropped, a blank after a tab absorbed, and
    // markup characters escaped with the offsets counted after escaping.
    const std::string g = view_htmlfragment("a<b\t c&d\r\nx>\t1\r\n");
    EXPECT_NE(g.find("<tr><td>a&lt;b</td><td>c&amp;d</td></tr><tr><td>x&gt;</td><td>1</td></tr></TABLE>"),
              std::string::npos)
        << g;
    const auto at = g.find("EndHTML:") + 8;
    EXPECT_EQ(std::stoul(g.substr(at, 10)), g.size());
}

TEST_F(TextWindows, CopyAsHtmlSetsOnlyTheHtmlFormat)
{
    filled f(1);
    f.put("{txt}alpha   42\n");
    f.select(0, 0, 0, 255);
    // The last argument chooses the form: 0 gives text, 1 tab-separated cells, 2 an HTML table.
    // The run of blanks between alpha and 42 becomes the cell boundary.
    view_copysel(&f.w, 2);
    EXPECT_FALSE(pal_isclipboardformatavailable(PAL_CF_TEXT));
    const std::string h = clip("HTML Format");
    EXPECT_NE(h.find("<td>alpha</td><td>42</td>"), std::string::npos) << h;
}

TEST_F(TextWindows, TabcopyCancelKeepsTheMode)
{
    view_settabcopymode(1);
    int step = 0;
    // view_tabcopydlg does not return until its dialog closes, so the clicks have to come from the
    // idle hook. The hook returns false as long as no dialog is up.
    pal_setidlehook([&] {
        const pal_hwnd dlg = pal_modaldialog();
        if (!dlg)
            return false;
        // step++ is evaluated on each pass with a dialog, so the second pass finds step at 2 and
        // takes the other branch. On later passes neither branch clicks.
        if (step++ == 0) {
            EXPECT_EQ(pal_isdlgbuttonchecked(dlg, 101), 1u);
            pal_user_clickid(dlg, 103);  // "&Smart remove"
        } else if (step == 2) {
            EXPECT_EQ(view_tabcopymode(), 3);  // set at once
            pal_user_clickid(dlg, IDCANCEL);
        }
        return true;
    });
    // The choice of 3 took effect inside the dialog, so cancelling has to put the earlier mode 1
    // back.
    EXPECT_EQ(view_tabcopydlg(), IDCANCEL);
    EXPECT_EQ(view_tabcopymode(), 1);
    step = 0;
    pal_setidlehook([&] {
        const pal_hwnd dlg = pal_modaldialog();
        if (!dlg)
            return false;
        if (step++ == 0)
            pal_user_clickid(dlg, 102);
        else
            pal_user_clickid(dlg, IDOK);
        return true;
    });
    EXPECT_EQ(view_tabcopydlg(), IDOK);
    EXPECT_EQ(view_tabcopymode(), 2);
    // The hook holds a reference to the local step and must be gone before the test returns.
    pal_setidlehook(nullptr);
}

}  // namespace
