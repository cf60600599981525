// The geometry engine of the old graph styles: integer scaling, the page box
// and note strip, bbox(), the panel grid and its edge flags, the option
// readers shading(), symbol(), connect(), weighted quartiles, and the
// widening of a single-valued range.
#include <cmath>

#include "graph7/graph7_fixture.h"
#include "zanto/platform/settings.h"

namespace {

using g7test::Graph7Test;

TEST(Gr7Muldiv, RoundsHalfUpWithWideIntermediates)
{
    const struct {
        std::int64_t a, b, c;
        std::int32_t want;
    } cases[] = {
        {23063, 298, 10000, 687},
        {23063, 10, 336, 686},
        {32000, 10, 963, 332},
        {23063, 100, 2500, 923},
        {32000, 100, 7200, 444},
        {5, 1, 2, 3},  // a half goes up
        {0, 7, 3, 0},
        {7, 3, 0, 0},  // no division by zero
        // 2ab passes 32 bits: the 64-bit product keeps the exact answer
        {32000, 100000, 7, 457142857},
        {23063, 23063, 23063, 23063},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gr7_muldiv(c.a, c.b, c.c), c.want) << c.a << " " << c.b << " " << c.c;
}

TEST(Gr7Page, DefaultBoxNoteStripAndTextSize)
{
    const int saved = settings.textsize;
    gr7_boxrec box, note;
    settings.textsize = 100;
    gr7_pagebox(box, &note);
    EXPECT_EQ(gr7_boxstring(box), "0,0,22376,32000,923,444,0");
    EXPECT_EQ(gr7_boxstring(note), "22376,0,23063,32000,686,332,0");
    settings.textsize = 400;
    gr7_pagebox(box, nullptr);
    EXPECT_EQ(box.charh, 3690);
    EXPECT_EQ(box.charw, 1778);
    EXPECT_EQ(box.bottom, GR7_ROWS);
    settings.textsize = saved;
}

TEST(Gr7Panels, SquareGridEdgeFlagsAndTotals)
{
    const gr7_boxrec area{0, 0, 9000, 12000, 800, 400, 0};
    gr7_boxrec out;
    unsigned char e[4];
    gr7_panelbox(1, 1, false, area, out, e);
    EXPECT_EQ(gr7_boxstring(out), gr7_boxstring(area));
    EXPECT_EQ(e[0] + e[1] + e[2] + e[3], 4);

    const struct {
        int k, n;
        bool total;
        int grid, row, col;
    } cells[] = {
        {5, 5, false, 3, 2, 2},                          // five panels: 3 x 3, last row empty
        {2, 2, false, 2, 1, 2},                          // two panels: both in the top row of 2 x 2
        {4, 5, true, 3, 2, 2},                           // four and a total: a 3 x 3 grid ...
        {5, 5, true, 3, 3, 3},                           // ... the total in the lower right
        {9, 10, true, 4, 3, 3},                          // nine and a total: 4 x 4
        {10, 10, true, 4, 4, 4}, {3, 4, true, 2, 2, 1},  // three and a total fill a 2 x 2 grid
        {4, 4, true, 2, 2, 2},
    };
    for (const auto& c : cells) {
        gr7_cell r;
        r.n = c.n;
        r.total = c.total;
        gr7_gridcell(c.k, r);
        EXPECT_EQ(r.grid, c.grid) << c.k << " of " << c.n;
        EXPECT_EQ(r.row, c.row) << c.k << " of " << c.n;
        EXPECT_EQ(r.col, c.col) << c.k << " of " << c.n;
    }
    // Two panels: characters at 3/4, bottom and top flags kept.
    gr7_panelbox(2, 2, false, area, out, e);
    EXPECT_EQ(out.charh, 600);
    EXPECT_EQ(out.charw, 300);
    EXPECT_EQ(out.left, 6000);
    EXPECT_EQ(out.bottom, 4500);
    EXPECT_EQ(e[0], 1);
    EXPECT_EQ(e[1], 0);
    EXPECT_EQ(e[2], 1);
    EXPECT_EQ(e[3], 1);
    // Three panels in 2 x 2: the first's bottom flag falls, the third's top.
    gr7_panelbox(1, 3, false, area, out, e);
    EXPECT_EQ(e[2], 0);
    gr7_panelbox(3, 3, false, area, out, e);
    EXPECT_EQ(e[0], 0);
    EXPECT_EQ(e[1], 1);
    EXPECT_EQ(e[3], 1);
}

TEST_F(Graph7Test, BboxGivesTheBoxAndKeepsItsCharacters)
{
    gr7_boxrec g, note;
    double n[7];
    bool given = true;
    options("bbox(0 0 23063 32000 923 444 0)");
    ASSERT_EQ(gr7_bbox(g, note, n, given), 0);
    EXPECT_TRUE(given);
    EXPECT_EQ(gr7_boxstring(g), "0,0,22376,32000,923,444,0");
    EXPECT_EQ(gr7_boxstring(note), "22376,0,23063,32000,923,444,0");

    const struct {
        const char* text;
        int rc;
        bool given;
    } cases[] = {
        {"bbox", 0, false},
        {"bbox()", 0, false},
        {"bbox(0 0 100 100 10 10)", 198, false},
        {"bbox(0 0 100 100 10 10 0 1)", 198, false},
        {"bbox(0 0 100 40000 10 10 0)", 198, true},
        {"bbox(0 0 100 100 0 10 0)", 198, true},
        {"bbox(0 0 100 100 10 10 2)", 198, true},
        {"bbox(1e30 0 100 100 10 10 0)", 198, false},
    };
    for (const auto& c : cases) {
        options(c.text);
        out_capture cap;
        EXPECT_EQ(gr7_bbox(g, note, n, given), c.rc) << c.text;
        EXPECT_EQ(given, c.given) << c.text;
        EXPECT_EQ(cap.text(), "") << c.text;  // no message
    }
}

TEST_F(Graph7Test, ShadingAndSymbolOptions)
{
    int shades[4] = {9, 9, 9, 9};
    options("shading(1234)");
    ASSERT_EQ(gr7_shadingopt(2, 4, shades), 0);
    EXPECT_EQ(shades[0], 0);
    EXPECT_EQ(shades[1], 1);
    EXPECT_EQ(shades[2], 2);
    EXPECT_EQ(shades[3], 3);
    options("shading(5)");
    {
        out_capture cap;
        EXPECT_EQ(gr7_shadingopt(2, 4, shades), 198);
    }

    gr7_symbolent e[3];
    options("symbol(O[_n]i)");
    ASSERT_EQ(gr7_symbolopt(1, 3, e), 0);
    EXPECT_EQ(e[0].code, 1);
    EXPECT_EQ(e[0].text, 0);
    EXPECT_EQ(e[1].code, 0);
    EXPECT_EQ(e[1].text, 1);
    EXPECT_EQ(e[2].code, 255);

    const struct {
        const char* text;
        int rc;
    } bad[] = {{"symbol(OSTx)", 198}, {"symbol(Q)", 198}, {"symbol([_n)", 198}};
    for (const auto& b : bad) {
        options(b.text);
        out_capture cap;
        EXPECT_EQ(gr7_symbolopt(1, 3, e), b.rc) << b.text;
    }
}

TEST(Gr7Connect, CodesPatternsAndPairs)
{
    const struct {
        const char* text;
        int n, nvars, rc;
        int t0, t1;
        const char *p0, *p1;
        bool bands;
    } cases[] = {
        {"l[-]", 1, 1, 0, 1, 0, "-", "l", false}, {"l[---------]", 1, 1, 198, 0, 0, "", "", false},
        {"||", 2, 2, 0, 5, 0, "l", "l", false},   {"II(_)", 2, 2, 0, 6, 0, "_", "_", false},
        {".||", 3, 2, 198, 0, 0, "", "", false},  {"|", 2, 2, 198, 0, 0, "", "", false},
        {"J L", 2, 2, 0, 4, 7, "l", "l", false},  {"m s", 2, 2, 0, 2, 3, "l", "l", true},
        {"l[x]", 1, 1, 198, 0, 0, "", "", false}, {"l[-)", 1, 1, 198, 0, 0, "", "", false},
        {"l[]", 1, 1, 0, 1, 0, "", "l", false},   {"ll", 1, 1, 198, 0, 0, "", "", false},
        {"q", 1, 1, 198, 0, 0, "", "", false},
    };
    for (const auto& c : cases) {
        gr7_connectent e[3];
        bool bands = false;
        out_capture cap;
        const int rc = gr7_connectparse(c.text, c.n, c.nvars, e, bands);
        EXPECT_EQ(rc, c.rc) << c.text;
        if (rc)
            continue;
        EXPECT_EQ(e[0].type, c.t0) << c.text;
        EXPECT_STREQ(e[0].pattern, c.p0) << c.text;
        if (c.n > 1) {
            EXPECT_EQ(e[1].type, c.t1) << c.text;
            EXPECT_STREQ(e[1].pattern, c.p1) << c.text;
        }
        EXPECT_EQ(bands, c.bands) << c.text;
    }
}

TEST_F(Graph7Test, WeightedQuartilesAndBoxNumbers)
{
    // v the values, o the order (observation numbers sorted by v).
    prs_cmd.if_given = 0;
    prs_cmd.wgt_typeeff = 0;
    prs_cmd.exp_given = 0;
    ds_empty(true);
    ASSERT_EQ(var_add("v", DS_DOUBLE), 0);
    ASSERT_EQ(var_add("o", DS_LONG), 0);
    while (ds_obsarea.mobs <= 5)
        ASSERT_EQ(ds_growobs(6 - ds_obsarea.mobs), 0);
    ds_obsarea.nobs = 5;
    const double v[5] = {3, 1, 4, 2, DS_MISSING};
    const int order[5] = {2, 4, 1, 3, 5};
    for (int i = 1; i <= 5; ++i) {
        ds_putnum(1, i, v[i - 1]);
        ds_putlong(2, i, order[i - 1]);
    }
    double q[3];
    ASSERT_FALSE(gr7_quartiles(1, 2, 1, 5, q));
    EXPECT_DOUBLE_EQ(q[0], 1.5);
    EXPECT_DOUBLE_EQ(q[1], 2.5);
    EXPECT_DOUBLE_EQ(q[2], 3.5);
    double b[5];
    ASSERT_FALSE(gr7_boxstats(1, 5, 1, 2, b));
    EXPECT_DOUBLE_EQ(b[0], 1);
    EXPECT_DOUBLE_EQ(b[4], 4);
    // One nonmissing value gives no box.
    EXPECT_TRUE(gr7_quartiles(1, 2, 4, 5, q));
    ds_empty(true);
}

TEST(Gr7Range, SingleValuedRangesWidenToAFiniteWidth)
{
    const struct {
        double v, lo, hi;
    } cases[] = {
        {3, 2, 4},
        {0, -1, 1},
        {-5, -6, -4},
        {1e20, 5e19, 1.5e20},  // 1 cannot move it: half its size either way
        {-1e300, -1.5e300, -5e299},
    };
    for (const auto& c : cases) {
        double lo = c.v, hi = c.v;
        gr7_widen(lo, hi);
        EXPECT_DOUBLE_EQ(lo, c.lo) << c.v;
        EXPECT_DOUBLE_EQ(hi, c.hi) << c.v;
        double map[2];
        gr7_scalemap(lo, hi, 100, 900, map);
        EXPECT_TRUE(std::isfinite(map[0]) && std::isfinite(map[1])) << c.v;
        EXPECT_NE(map[0], 0) << c.v;
    }
    double lo = 1, hi = 2;
    gr7_widen(lo, hi);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 2);
}

}  // namespace

namespace {

// The margin layout at two text sizes: the tick slots keep their thickness
// while the title and label slots grow with the characters.
TEST(Gr7Layout, TickSlotsKeepTheirSizeWhenTextGrows)
{
    const int saved = settings.textsize;
    struct sizes {
        int title, label, tick;
        gr7_margins m;
    };
    auto lay = [](int ts) {
        settings.textsize = ts;
        gr7_boxrec page;
        gr7_pagebox(page, nullptr);
        sizes s;
        gr7_layoutreset(s.m);
        EXPECT_EQ(s.m.labelwidth, 8);
        s.m.used[2][0] = s.m.used[1][2] = s.m.used[2][4] = s.m.used[0][4] = 1;
        gr7_layout(page, s.m);
        s.title = s.m.slot[2][0].bottom - s.m.slot[2][0].top;
        s.label = s.m.slot[1][2].right - s.m.slot[1][2].left;
        s.tick = s.m.slot[2][4].bottom - s.m.slot[2][4].top;
        return s;
    };
    const sizes a = lay(100), b = lay(150);
    settings.textsize = saved;
    EXPECT_EQ(a.tick, gr7_muldiv(923, 45, 100));
    EXPECT_EQ(b.tick, a.tick);
    EXPECT_GT(b.title, a.title);
    EXPECT_GT(b.label, a.label);
    // the label slot: 8 characters x 1.32 of the width at 70%
    EXPECT_EQ(a.label, gr7_muldiv(gr7_muldiv(444, 70, 100), 8 * 132, 100));
    // slots line up with the plot box; the data box is 2% of the width inside it
    EXPECT_EQ(a.m.slot[2][0].left, a.m.plot.left);
    EXPECT_EQ(a.m.slot[1][2].top, a.m.plot.top);
    EXPECT_EQ(a.m.data.left - a.m.plot.left, 640);
    EXPECT_EQ(a.m.plot.bottom - a.m.data.bottom, 640);
    // an unused slot is empty
    EXPECT_EQ(a.m.slot[3][2].right, a.m.slot[3][2].left);
}

}  // namespace
