// The geometry engine of the old graph styles: the seven-integer box and
// its integer arithmetic, the page box and note strip or the box given by
// bbox(), cuts and insets, the square panel grid, texts, tick labels and
// tick marks in a box, the graph and data boxes published after a graph.
#include <cstdio>
#include <cstring>
#include <string>

#include "zanto/graph7/graph7.h"
#include "zanto/core/lex.h"
#include "zanto/lang/macros.h"
#include "zanto/lang/parse.h"
#include "zanto/lang/results.h"
#include "zanto/platform/settings.h"

// Rounds a * b / c by doubling, dividing and halving, so with non-negative operands a half goes
// up: 5 * 1 / 2 gives q = 5, then 6 / 2 = 3. A zero divisor yields 0, and a result outside 32 bits
// stops at the limit instead of wrapping.
std::int32_t gr7_muldiv(std::int64_t a, std::int64_t b, std::int64_t c)
{
    // Operands from files and bbox() can make 2ab pass 32 bits: the product
    // is formed wide, which gives the same result wherever 32 bits sufficed.
    if (c == 0)
        return 0;
    __extension__ using wide = __int128;  // 2ab of two 64-bit operands cannot overflow
    const wide q = (wide(2) * a * b) / c;
    wide r = (q + 1) / 2;
    if (r > INT32_MAX)
        r = INT32_MAX;
    if (r < INT32_MIN)
        r = INT32_MIN;
    return static_cast<std::int32_t>(r);
}

namespace {

// The edge of a box on a side (0 top, 1 left, 2 bottom, 3 right).
std::int32_t& edge(gr7_boxrec& b, int side)
{
    switch (side) {
    case 0: return b.top;
    case 1: return b.left;
    case 2: return b.bottom;
    default: return b.right;
    }
}

}  // namespace

// Slices t units off one side and returns the coordinate of the cut. With top 0, bottom 1000, side
// 2 and t 30 the cut is 970: the strip spans 970 to 1000 and the rest 0 to 970. Either output may
// be null.
int gr7_boxcut(const gr7_boxrec& src, int side, int t, gr7_boxrec* strip, gr7_boxrec* rest)
{
    // The copy lets an output be the same object as src; gr7_bbox() passes graph as both src and
    // rest.
    gr7_boxrec s = src;
    const int cut = side < 2 ? edge(s, side) + t : edge(s, side) - t;
    if (strip) {
        *strip = s;
        edge(*strip, (side + 2) % 4) = cut;  // the strip ends where the rest begins
    }
    if (rest) {
        *rest = s;
        edge(*rest, side) = cut;
    }
    return cut;
}

void gr7_boxtextscale(gr7_boxrec& box, int p)
{
    box.charh = gr7_muldiv(box.charh, p, 100);
    box.charw = gr7_muldiv(box.charw, p, 100);
}

void gr7_pagebox(gr7_boxrec& box, gr7_boxrec* note, int rows, int cols)
{
    const int ts = settings.textsize > 0 ? settings.textsize : 100;
    box = gr7_boxrec{0, 0, rows, cols, gr7_muldiv(rows, ts, 2500), gr7_muldiv(cols, ts, 7200), 0};
    if (!note)
        return;
    // The strip takes 2.98 percent of the height, 298 of 10000 rows. Its character size ignores
    // the text size setting, and the main box keeps characters sized from the full page.
    const int h = gr7_muldiv(rows, 298, 10000);
    *note = box;
    note->top = rows - h;
    note->charh = gr7_muldiv(rows, 10, 336);
    note->charw = gr7_muldiv(cols, 10, 963);
    box.bottom = rows - h;
}

int gr7_boxinset(gr7_boxrec& dst, const gr7_boxrec& src, int p)
{
    // The margin is a percentage of the width and is used on all four sides, so it is equally wide
    // everywhere. It is computed before dst is written.
    const int d = gr7_muldiv(src.right - src.left, p, 100);
    dst = src;
    dst.top += d;
    dst.left += d;
    dst.bottom -= d;
    dst.right -= d;
    return d;
}

void gr7_gridcell(int k, gr7_cell& rec)
{
    // m counts the panels without the total, and G becomes the smallest square side that holds
    // them, at least 1.
    const int m = rec.total ? rec.n - 1 : rec.n;
    int G = 1;
    while (G * G < m)
        ++G;
    int grid = G;
    if (rec.total) {
        // A full square has no free cell, so the total gets a new row and column: with n = 5, G is
        // 2 and k = 5 becomes 9, cell (3,3) of a 3 by 3 grid. Otherwise it takes the last cell of
        // the existing square: with n = 4, k stays 4, cell (2,2).
        if (m == G * G) {
            if (k == rec.n)
                k = (G + 1) * (G + 1);
            grid = G + 1;
        } else {
            if (k == rec.n)
                k = G * G;
            rec.total = false;
        }
    }
    // Ordinary panels keep counting in rows of G even when the total has enlarged the grid.
    const int g = (rec.total && k == (G + 1) * (G + 1)) ? G + 1 : G;
    rec.row = (k - 1) / g + 1;
    rec.col = (k - 1) % g + 1;
    rec.grid = grid;
}

void gr7_panelbox(int k, int n, bool total, const gr7_boxrec& area, gr7_boxrec& out, unsigned char edges[4])
{
    gr7_cell c;
    c.n = n;
    c.total = total;
    gr7_gridcell(k, c);
    const int G = c.grid;
    const int W = area.right - area.left, H = area.bottom - area.top;
    out = area;
    // Both edges come from the same rounded formula, so neighbouring panels share a coordinate and
    // rounding leaves no gap.
    out.left = area.left + gr7_muldiv(c.col - 1, W, G);
    out.right = area.left + gr7_muldiv(c.col, W, G);
    out.top = area.top + gr7_muldiv(c.row - 1, H, G);
    out.bottom = area.top + gr7_muldiv(c.row, H, G);
    // Characters shrink with the grid side: full size for 1, 3/4 for 2, 2/G from 3 on.
    const int m = G == 1 ? 1 : G == 2 ? 3 : 2;
    const int d = G == 1 ? 1 : G == 2 ? 4 : G;
    out.charh = gr7_muldiv(area.charh, m, d);
    out.charw = gr7_muldiv(area.charw, m, d);
    if (!edges)
        return;
    // A side stays 1 while no panel lies further out in the same row or column. With three panels
    // in a 2 by 2 grid, panel 2 keeps its bottom flag because the cell below it is empty.
    edges[0] = edges[1] = edges[2] = edges[3] = 1;
    for (int i = 1; i <= n; ++i) {
        gr7_cell o;
        o.n = n;
        o.total = total;
        gr7_gridcell(i, o);
        if (o.col == c.col && o.row < c.row)
            edges[0] = 0;
        if (o.col == c.col && o.row > c.row)
            edges[2] = 0;
        if (o.row == c.row && o.col < c.col)
            edges[1] = 0;
        if (o.row == c.row && o.col > c.col)
            edges[3] = 0;
    }
}

void gr7_boxtext(const gr7_boxrec& box, const char* text, int align)
{
    if (!box.vertical) {
        // Halving each edge first keeps the sum within range; two odd edges lose one unit, so 3
        // and 5 give 3.
        const int col = align < 0 ? box.left : align > 0 ? box.right : box.left / 2 + box.right / 2;
        const int row = box.bottom - gr7_muldiv(box.charh, 215, 1000);
        grec_gphfont(box.charh, box.charw);
        grec_gphtext(text, row, col, 0, align);
    } else {
        // Vertical text runs up the box, so left alignment starts at the bottom and the baseline
        // is measured from the right edge.
        const int row = align < 0 ? box.bottom : align > 0 ? box.top : box.top / 2 + box.bottom / 2;
        const int col = box.right - gr7_muldiv(box.charh, 215, 1000);
        grec_gphfont(box.charw, box.charh);
        grec_gphtext(text, row, col, 1, align);
    }
}

void gr7_axislabel(const gr7_boxrec& box, const char* text, int pos, int side)
{
    std::string t = text ? text : "";
    const auto b = t.find_first_not_of(' ');
    t = b == std::string::npos ? "" : t.substr(b, t.find_last_not_of(' ') - b + 1);
    grec_gphfont(box.charh, box.charw);
    if (side == -1) {
        grec_gphtext(t.c_str(), pos + box.charh / 2, box.left, 0, -1);
    } else if (side == 1) {
        grec_gphtext(t.c_str(), pos + box.charh / 2, box.right, 0, 1);
    } else {
        const int row = box.bottom - gr7_muldiv(box.charh, 215, 1000);
        // A centred label that would pass the right edge is set flush with it: at pos 980 with
        // right 1000, a width of 60 needs 30 units but has 20.
        if (grec_gphtextwidth(t.c_str(), false) / 2 > box.right - pos)
            grec_gphtext(t.c_str(), row, box.right, 0, 1);
        else
            grec_gphtext(t.c_str(), row, pos, 0, 0);
    }
}

void gr7_axistick(const gr7_boxrec* box, int pos, int side)
{
    if (!box)
        return;
    if (side == -1 || side == 1)
        grec_gphline(pos, box->right, pos, box->left);
    else
        grec_gphline(box->bottom, pos, box->top, pos);
}

int gr7_bbox(gr7_boxrec& graph, gr7_boxrec& note, double numbers[7], bool& given)
{
    given = false;
    prs_opt_find(false, 4, "bbox");
    char text[400];
    prs_opt_string("bbox", 4, text, sizeof text);
    if (prs_cmd.opts.last_found == 0)
        return 0;
    int n = 0;
    tok_stateguard keep;
    tok_begin(text);
    for (;;) {
        const char* t = tok_next(tok_delims_std);
        if (!*t)
            break;
        if (!std::strcmp(t, ","))
            continue;
        double v = 0;
        if (lex_atod(t, &v, false) != 0 || n >= 7)
            return 198;
        numbers[n++] = v;
    }
    if (n == 0)
        return 0;
    if (n != 7)
        return 198;
    std::int32_t f[7];
    for (int i = 0; i < 7; ++i) {
        const double v = numbers[i];
        // Written as a negated test so that NaN fails too; converting a value outside the range to
        // an integer would be undefined. Fractions are cut off.
        if (!(v > -2147483648.0 && v < 2147483648.0))
            return 198;
        f[i] = static_cast<std::int32_t>(v);
    }
    graph = gr7_boxrec{f[0], f[1], f[2], f[3], f[4], f[5], f[6]};
    gr7_boxcut(graph, 2, gr7_muldiv(graph.bottom - graph.top, 298, 10000), &note, &graph);
    given = true;
    const gr7_boxrec& g = graph;
    if (g.top < 0 || g.top > GR7_ROWS || g.left < 0 || g.left > GR7_COLS || g.bottom < g.top || g.bottom > GR7_ROWS ||
        g.right < g.left || g.right > GR7_COLS || f[4] <= 0 || f[4] > 32000 || f[5] <= 0 || f[5] > 32000 ||
        (g.vertical != 0 && g.vertical != 1))
        return 198;
    return 0;
}

std::string gr7_boxstring(const gr7_boxrec& b)
{
    char buf[120];
    // The field order is the one gr7_bbox() reads. Seven 32-bit numbers and six commas need at
    // most 84 bytes with the terminator.
    std::snprintf(buf, sizeof buf, "%d,%d,%d,%d,%d,%d,%d", b.top, b.left, b.bottom, b.right, b.charh, b.charw,
                  b.vertical);
    return buf;
}

void gr7_setgbox(const gr7_boxrec& box)
{
    const std::string s = gr7_boxstring(box);
    res_r_macro("gbox", s.c_str());
    mac_set("S_G1", s.c_str());
}

void gr7_setdbox(const gr7_boxrec& box)
{
    const std::string s = gr7_boxstring(box);
    res_r_macro("dbox", s.c_str());
    mac_set("S_G2", s.c_str());
}
