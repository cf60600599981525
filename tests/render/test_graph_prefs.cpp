// The graph preferences: factory values, the settings store (each test its
// own settings folder), and the output settings a replay is given.
#include <cstdlib>

#include "render_fixture.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/render/gprefs.h"

using namespace rtest;

namespace {

// Gives each test its own settings folder below the fixture's directory and preferences at their
// factory values. The environment variable and grec_prefs belong to the whole process, so both are
// saved first and put back afterwards; otherwise one test's changes would reach the next.
class PrefsTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        const char* old = std::getenv("ZANTO_CONFIG_DIR");
        // Copied into a string at once, because a later setenv may invalidate the pointer getenv
        // returned.
        saved_config = old ? old : "";
        // An unset variable and an empty one both leave saved_config empty; this flag tells them
        // apart, so that TearDown unsets the one and restores the other.
        had_config = old != nullptr;
        ::setenv("ZANTO_CONFIG_DIR", (dir + "config").c_str(), 1);
        ASSERT_TRUE(win_regdir_make());
        saved_prefs = grec_prefs;
        grec_prefs_factory();
    }
    void TearDown() override
    {
        grec_prefs = saved_prefs;
        if (had_config)
            ::setenv("ZANTO_CONFIG_DIR", saved_config.c_str(), 1);
        else
            ::unsetenv("ZANTO_CONFIG_DIR");
        RenderTest::TearDown();
    }
    // Returns the raw stored text, so a test can check the format written and not only what a
    // loader makes of it. A failed read gives "<absent>".
    std::string stored(const char* section, const char* key)
    {
        char buf[200];
        return win_regget(section, key, nullptr, buf, sizeof buf) ? buf : "<absent>";
    }

    grec_prefs_t saved_prefs;
    std::string saved_config;
    bool had_config = false;
};

// Compares field by field and leaves out the name: two schemes that differ only in name count as
// the same.
bool same_scheme(const grec_scheme& a, const grec_scheme& b)
{
    if (a.kind != b.kind || a.symmag_all != b.symmag_all || a.usepens != b.usepens)
        return false;
    for (int i = 0; i < 10; ++i)
        if (a.pens[i].red != b.pens[i].red || a.pens[i].green != b.pens[i].green || a.pens[i].blue != b.pens[i].blue ||
            a.pens[i].thick != b.pens[i].thick)
            return false;
    for (int i = 0; i < GREC_NSYM; ++i)
        if (a.symmag[i] != b.symmag[i])
            return false;
    return true;
}

TEST_F(PrefsTest, FactoryValues)
{
    const grec_prefs_t& p = grec_prefs;
    EXPECT_EQ(p.window.scheme, GREC_SCHEME_BLACKBG);
    EXPECT_EQ(p.window.xsize, 6.0);
    EXPECT_EQ(p.window.ysize, 4.0);
    EXPECT_STREQ(p.window.fontface, "Arial");
    EXPECT_EQ(p.printer.scheme, GREC_SCHEME_MONOCHROME);
    EXPECT_EQ(p.printer.tmargin, 1.0);
    EXPECT_EQ(p.printer.prlogo, 1);
    EXPECT_STREQ(p.ps.print.fontface, "Helvetica");
    EXPECT_EQ(p.ps.pageheight, 11.0);
    EXPECT_EQ(p.ps.pagewidth, 8.5);
    EXPECT_STREQ(p.eps.print.fontface, "Helvetica");
    EXPECT_EQ(p.exportp.resx, 300);
    EXPECT_EQ(p.exportp.copyasemf, 1);
    // Custom schemes start as copies of the three built-in colour families.
    const struct {
        int kind;
        int pen;
        int rgb[3];
    } colours[] = {
        {GREC_SCHEME_BLACKBG, 0, {0, 0, 0}},       {GREC_SCHEME_BLACKBG, 1, {0, 255, 255}},
        {GREC_SCHEME_CUSTOM1, 8, {192, 192, 192}}, {GREC_SCHEME_WHITEBG, 3, {128, 64, 0}},
        {GREC_SCHEME_CUSTOM2, 7, {224, 192, 0}},   {GREC_SCHEME_MONOCHROME, 0, {255, 255, 255}},
        {GREC_SCHEME_CUSTOM3, 9, {0, 0, 0}},
    };
    for (const auto& c : colours) {
        const grec_schemepen& pen = p.schemes[c.kind].pens[c.pen];
        EXPECT_EQ(pen.red, c.rgb[0]) << c.kind << "/" << c.pen;
        EXPECT_EQ(pen.green, c.rgb[1]) << c.kind << "/" << c.pen;
        EXPECT_EQ(pen.blue, c.rgb[2]) << c.kind << "/" << c.pen;
        EXPECT_EQ(pen.thick, c.pen == 0 ? 0 : 1);
    }
    EXPECT_STREQ(p.schemes[GREC_SCHEME_CUSTOM2].name, "Custom 2");
    EXPECT_EQ(p.schemes[GREC_SCHEME_CUSTOM2].symmag[GREC_SYM_x], 100);
}

TEST_F(PrefsTest, CustomSchemeRoundTrip)
{
    grec_scheme& s = grec_prefs.schemes[GREC_SCHEME_CUSTOM2];
    // Each channel gets its own formula, so that mixed-up lists would show: pen 3 becomes red 75,
    // green 252, blue 9, thickness 0.
    for (int i = 0; i < 10; ++i)
        s.pens[i] = {i * 25, 255 - i, i * i, i % 3};
    s.pens[4].red = -7;  // kept as given
    s.symmag_all = 180;
    s.symmag[GREC_SYM_o] = 55;
    s.usepens = 0;
    // A copy, not a reference, since s refers into grec_prefs.schemes, which is about to be reset
    // and reloaded.
    const grec_scheme original = s;
    grec_schemes_save(grec_prefs.schemes);
    // The ten pens share one key as a comma-separated list in pen order. Pen 4's 100 has given way
    // to -7, which is stored without being forced into 0 to 255.
    EXPECT_EQ(stored("gschemecustom_2", "pen_red"), "0,25,50,75,-7,125,150,175,200,225");
    EXPECT_EQ(stored("gschemecustom_2", "symmag_o"), "55");
    EXPECT_EQ(stored("gschemecustom_2", "usepens"), "0");
    grec_schemes_defaults(grec_prefs.schemes);
    // Without this check, a reset that left the changes in place would let the comparison after
    // the load pass though nothing had been read.
    ASSERT_FALSE(same_scheme(grec_prefs.schemes[GREC_SCHEME_CUSTOM2], original));
    grec_schemes_load(grec_prefs.schemes);
    EXPECT_TRUE(same_scheme(grec_prefs.schemes[GREC_SCHEME_CUSTOM2], original));
    // The built-in schemes are never written.
    for (const char* sec : {"gschemecustom_0", "gschemecustom_-1", "gschemecustom_-2"})
        EXPECT_EQ(stored(sec, "pen_red"), "<absent>") << sec;
    // ... nor read: a stored blackbg would be ignored.
    win_regput("gschemecustom_0", "pen_red", "9,9,9");
    // The load goes into a copy, so the scheme in grec_prefs stays as it was to compare with. Had
    // the stored 9,9,9 been read, pen 0 would have red 9 instead of 0.
    grec_scheme builtin = grec_prefs.schemes[GREC_SCHEME_BLACKBG];
    grec_scheme_load(builtin);
    EXPECT_TRUE(same_scheme(builtin, grec_prefs.schemes[GREC_SCHEME_BLACKBG]));
}

TEST_F(PrefsTest, ListsAndBadValuesChangeOnlyWhatReads)
{
    // Three values change pens 0-2 only.
    win_regput("gschemecustom_1", "pen_red", "11,12,13");
    // Unreadable pieces keep their pens; more than ten values stop at ten.
    win_regput("gschemecustom_1", "pen_green", "1,x,3,,5,6,7,8,9,10,11");
    win_regput("gschemecustom_1", "symmag_all", "abc");
    win_regput("gschemecustom_1", "usepens", "0");
    grec_scheme& s = grec_prefs.schemes[GREC_SCHEME_CUSTOM1];
    grec_scheme_load(s);
    EXPECT_EQ(s.pens[0].red, 11);
    EXPECT_EQ(s.pens[1].red, 12);
    EXPECT_EQ(s.pens[2].red, 13);
    EXPECT_EQ(s.pens[3].red, 255);  // blackbg's pen 3 is red
    // Pens 1 and 3 keep their old 255 and 0, since "x" is no number and the piece between the two
    // commas is empty. The pieces after them still go to their own positions, so pen 4 gets 5, and
    // the eleventh value is dropped.
    const int green[10] = {1, 255, 3, 0, 5, 6, 7, 8, 9, 10};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(s.pens[i].green, green[i]) << i;
    EXPECT_EQ(s.symmag_all, 100);
    EXPECT_EQ(s.usepens, 0);

    // A stored scheme of 9 is ignored; an empty or unreadable value too.
    grec_prefs.window.scheme = GREC_SCHEME_WHITEBG;
    win_regput("gscreen", "scheme", "9");
    win_regput("gscreen", "xsize", "");
    win_regput("gscreen", "ysize", "tall");
    // Read back as 1 below: a stored 2 counts as on and does not reach the field as 2.
    win_regput("gscreen", "dithick", "2");
    win_regput("gwmf", "scheme", "-1");
    grwin_prefs_load(grec_prefs.window);
    grec_exportprefs_load(grec_prefs.exportp);
    EXPECT_EQ(grec_prefs.window.scheme, GREC_SCHEME_WHITEBG);
    EXPECT_EQ(grec_prefs.window.xsize, 6.0);
    EXPECT_EQ(grec_prefs.window.ysize, 4.0);
    EXPECT_EQ(grec_prefs.window.displaythick, 1);
    EXPECT_EQ(grec_prefs.exportp.scheme, GREC_SCHEME_MONOCHROME);
}

TEST_F(PrefsTest, RecordsRoundTrip)
{
    grec_prefs_t& p = grec_prefs;
    p.window = {GREC_SCHEME_CUSTOM3, 6.5, 3.25, 0, 1, 1, "Times"};
    p.printer.scheme = GREC_SCHEME_WHITEBG;
    p.printer.lmargin = 0.75;
    p.printer.xmag = 90;
    p.printer.preview = 1;
    p.ps.print.tmargin = 2.5;
    p.ps.pagesize = 3;
    p.ps.pagewidth = 9.125;
    p.ps.prcmyk = 1;
    p.eps.orientation = 1;
    p.eps.pagewidth = 99;  // not an EPS setting: never stored
    p.exportp.resx = 150;
    p.exportp.copyasemf = 0;
    std::strcpy(p.exportp.fontface, "Courier");
    const grec_prefs_t changed = p;
    grwin_prefs_save(p.window);
    gdi_printprefs_save(p.printer, "gprinter");
    psw_prefs_save(p.ps);
    psw_epsprefs_save(p.eps);
    grec_exportprefs_save(p.exportp);
    // Sizes are written with three decimals, so 6.5 becomes "6.500". The fractions chosen here,
    // such as 9.125, fit in three decimals and come back exactly.
    EXPECT_EQ(stored("gscreen", "xsize"), "6.500");
    EXPECT_EQ(stored("gscreen", "dithick"), "1");
    EXPECT_EQ(stored("gpsprinter", "pagewidth"), "9.125");
    EXPECT_EQ(stored("gepsprinter", "pagewidth"), "<absent>");
    EXPECT_EQ(stored("gprinter", "xmag"), "90");
    // Puts back the factory values before loading, so that the changed values checked below must
    // come from the store.
    grec_prefs_factory();
    grwin_prefs_load(p.window);
    gdi_printprefs_load(p.printer, "gprinter");
    psw_prefs_load(p.ps);
    psw_epsprefs_load(p.eps);
    grec_exportprefs_load(p.exportp);
    EXPECT_EQ(p.window.scheme, changed.window.scheme);
    EXPECT_EQ(p.window.ysize, 3.25);
    EXPECT_EQ(p.window.usegphsize, 0);
    EXPECT_STREQ(p.window.fontface, "Times");
    EXPECT_EQ(p.printer.scheme, GREC_SCHEME_WHITEBG);
    EXPECT_EQ(p.printer.lmargin, 0.75);
    EXPECT_EQ(p.printer.preview, 1);
    EXPECT_EQ(p.ps.print.tmargin, 2.5);
    EXPECT_EQ(p.ps.pagesize, 3);
    EXPECT_EQ(p.ps.prcmyk, 1);
    EXPECT_EQ(p.eps.orientation, 1);
    EXPECT_EQ(p.exportp.resx, 150);
    EXPECT_EQ(p.exportp.copyasemf, 0);
    EXPECT_STREQ(p.exportp.fontface, "Courier");
}

TEST_F(PrefsTest, DeviceSetupFollowsTheTarget)
{
    grwin_graph* g = grwin_current;
    grec_prefs_t& p = grec_prefs;
    p.window.scheme = GREC_SCHEME_WHITEBG;
    p.exportp.resx = 600;
    p.exportp.resy = 450;
    p.exportp.mag = 80;
    p.exportp.scheme = GREC_SCHEME_CUSTOM1;
    p.printer.lmargin = 0.5;
    p.printer.ymag = 120;

    // The Graph window.
    g->printing = g->copying = 0;
    // A leftover margin: the setup has to overwrite it with 0 for the window, not merely leave
    // alone what an earlier print put there.
    g->outset.lmargin = 9;
    grec_devsetup(g);
    const gdev_outset& o = g->outset;
    EXPECT_EQ(o.resx, 300);
    EXPECT_EQ(o.resy, 300);
    EXPECT_EQ(o.mag, 100);
    EXPECT_EQ(o.xmag, 100);
    EXPECT_EQ(o.ymag, 100);
    EXPECT_EQ(o.lmargin, 0);
    EXPECT_EQ(o.tmargin, 0);
    EXPECT_EQ(o.logo, 0);
    EXPECT_EQ(o.scheme, GREC_SCHEME_WHITEBG);
    EXPECT_EQ(o.pens[1].red, 0);
    EXPECT_EQ(o.pens[1].blue, 128);
    // The packed colour holds red in the low byte and green in the next: 224 + 256 * 192 = 49376.
    // Blue is 0 for this pen.
    EXPECT_EQ(o.pens[7].color, 224u + 256u * 192u);
    EXPECT_EQ(o.pens[0].width, 1) << "thicknesses only with displaythick";
    for (int i = 0; i < GDEV_NSYMCLASSES; ++i)
        EXPECT_EQ(o.symmag[i], 100);
    EXPECT_STREQ(o.fontface, "Arial");
    p.window.displaythick = 1;
    grec_devsetup(g);
    // Pen 0's own thickness 0 is now passed on, where it was given width 1 while displaythick was
    // off.
    EXPECT_EQ(o.pens[0].width, 0);
    EXPECT_EQ(o.pens[5].width, 1);

    // Export: its resolution, magnifications and scheme, thicknesses on.
    g->copying = 1;
    p.schemes[GREC_SCHEME_CUSTOM1].symmag_all = 200;
    p.schemes[GREC_SCHEME_CUSTOM1].symmag[GREC_SYM_O] = 150;
    p.schemes[GREC_SCHEME_CUSTOM1].symmag[GREC_SYM_x] = 33;
    p.schemes[GREC_SCHEME_CUSTOM1].pens[2].thick = 4;
    grec_devsetup(g);
    EXPECT_EQ(o.resx, 600);
    EXPECT_EQ(o.resy, 450);
    EXPECT_EQ(o.mag, 80);
    EXPECT_EQ(o.scheme, GREC_SCHEME_CUSTOM1);
    EXPECT_EQ(o.pens[2].width, 4);
    EXPECT_EQ(o.symmag_all, 200);
    // The scheme's overall percentage and the symbol's own are multiplied: 200 * 150 / 100 = 300
    // and 200 * 33 / 100 = 66. A symbol left at 100 gets the overall 200.
    EXPECT_EQ(o.symmag[GDEV_SYM_O], 300);
    EXPECT_EQ(o.symmag[GDEV_SYM_x], 66);
    EXPECT_EQ(o.symmag[GDEV_SYM_o], 200);
    p.schemes[GREC_SCHEME_CUSTOM1].symmag_all = 150;
    p.schemes[GREC_SCHEME_CUSTOM1].symmag[GREC_SYM_x] = 33;  // 49.5 rounds to 50
    grec_devsetup(g);
    EXPECT_EQ(o.symmag[GDEV_SYM_x], 50);

    // Printing comes before export.
    g->printing = 1;
    // copying is still 1 here, so the export's resolution of 600 would show in resx if the two
    // flags were tested the other way round.
    grec_devsetup(g);
    EXPECT_EQ(o.resx, 300);
    EXPECT_EQ(o.lmargin, 0.5);
    EXPECT_EQ(o.tmargin, 1.0);
    EXPECT_EQ(o.ymag, 120);
    EXPECT_EQ(o.logo, 1);
    EXPECT_EQ(o.scheme, GREC_SCHEME_MONOCHROME);
    g->printing = g->copying = 0;
}

}  // namespace
