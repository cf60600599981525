// The text-mode scatter plot of `plot` while `set plot` is on: up to three
// y variables against x printed as characters into the Results window, no
// graph recorded.  The grid has lines - 2 rows (0 at the bottom); marks go
// into rows 0 to lines - 4 and cells 0 to columns - 11, the top row holds
// the y maximum in its margin and grid lines only.
//   plot yvar [yvar [yvar]] xvar [if] [in] [, columns(#) lines(#) vlines(#)
//        hlines(#) rescale encode]
#include <string>
#include <vector>

#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/graph7/graph7.h"
#include "zanto/core/nfmt.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/output/qtx.h"
#include "zanto/core/rc.h"
#include "zanto/data/varlabels.h"

namespace {

constexpr int MAXY = 3;
constexpr int MAXCOLS = 133;

struct plotopts {
    int columns = 75, lines = 23, vlines = 0, hlines = 0;
    bool rescale = false, encode = false;
};

// A range that one value or no value left without width.
void fixrange(double& lo, double& hi)
{
    // A range of 5 to 5 becomes 4 to 6, so the map built from it has a width to divide by. With no
    // values lo is still DS_MISSING, its starting mark, and the range becomes -1 to 1.
    if (lo == hi) {
        lo -= 1;
        hi += 1;
    } else if (lo == DS_MISSING) {
        lo = -1;
        hi = 1;
    }
}

std::string g8(double v)
{
    std::string s;
    nfmt_formatto("%8.0g", v, s);
    return s;
}

int print_in(unsigned char cls, const std::string& text) { return out_textin(cls, text); }

}  // namespace

// One pass over the observations. Minimum and maximum start the wrong way round, so the first
// value sets both. The x range is fixed before returning but the y ranges are not: the caller must
// follow with gr7_textplot_fixranges or gr7_textplot_commonrange. A nonzero brk_poll ends the pass
// with its code.
int gr7_textplot_ranges(int first, int last, int ny, const int* yvars, int xvar, double ymin[], double ymax[],
                        double& xmin, double& xmax)
{
    for (int j = 0; j < ny; ++j) {
        ymin[j] = DS_MISSING;
        ymax[j] = -DS_MISSING;
    }
    xmin = DS_MISSING;
    xmax = -DS_MISSING;
    for (int i = first; i <= last; ++i) {
        if (int rc = brk_poll())
            return rc;
        if (!gr7_iftrue(i))
            continue;
        const double x = ds_getnum(xvar, i);
        if (ds_ismissing(x))
            continue;
        // An observation whose y values are all missing plots nothing, so its x must not stretch
        // the x range.
        bool any = false;
        for (int j = 0; j < ny; ++j)
            any = any || !ds_ismissing(ds_getnum(yvars[j], i));
        if (!any)
            continue;
        if (x < xmin)
            xmin = x;
        if (x > xmax)
            xmax = x;
        for (int j = 0; j < ny; ++j) {
            const double y = ds_getnum(yvars[j], i);
            if (ds_ismissing(y))
                continue;
            if (y < ymin[j])
                ymin[j] = y;
            if (y > ymax[j])
                ymax[j] = y;
        }
    }
    fixrange(xmin, xmax);
    return 0;
}

void gr7_textplot_fixranges(int ny, double ymin[], double ymax[])
{
    for (int j = 0; j < ny; ++j)
        fixrange(ymin[j], ymax[j]);
}

void gr7_textplot_commonrange(int ny, double ymin[], double ymax[])
{
    // Merging comes before fixing, so a variable without values, still holding the starting marks,
    // has no say: 0 to 10 beside an empty one stays 0 to 10. Fixed first, it would bring in -1 to
    // 1.
    double lo = DS_MISSING, hi = -DS_MISSING;
    for (int j = 0; j < ny; ++j) {
        if (ymin[j] < lo)
            lo = ymin[j];
        if (ymax[j] > hi)
            hi = ymax[j];
    }
    fixrange(lo, hi);
    for (int j = 0; j < ny; ++j) {
        ymin[j] = lo;
        ymax[j] = hi;
    }
}

// Adds one point to a grid cell; row and cell are not tested here, the caller does that. With
// several y variables the cell shows A, B or C, and * once two different ones meet, which then
// stays. With one and encode it counts: * is one, 2 to 9 stand for themselves, 0 is ten, A eleven,
// up to Z for 36 or more.
void gr7_textplot_mark(int row, std::vector<std::string>& grid, int cell, bool encode, int j, int ny)
{
    char& c = grid[static_cast<std::size_t>(row)][static_cast<std::size_t>(cell)];
    if (ny > 1) {
        const char letter = static_cast<char>('A' + j);
        c = (c == ' ' || c == letter) ? letter : '*';
    } else if (!encode) {
        c = '*';
    } else if (c == ' ') {
        c = '*';
    } else if (c == '*') {
        c = '2';
    } else if (c >= '2' && c <= '8') {
        ++c;
    } else if (c == '9') {
        c = '0';
    } else if (c == '0') {
        c = 'A';
    } else if (c >= 'A' && c <= 'Y') {
        ++c;
    }
}

int gr7_textplot()
{
    const int nvars = prs_cmd.vl_count;
    for (int k = 0; k < nvars; ++k)
        if (prs_vl_pair(k).op != 0) {
            err_print("time-series operators not allowed");
            return 101;
        }
    qtx_clearlinecount(qtx_current);
    out_nl();
    qtx_clearlinecount(qtx_current);
    // The last variable is x, so plot a b x has ny = 2.
    const int ny = nvars - 1;
    if (ny < 1)
        return err_msg(102);
    if (ny > MAXY)
        return err_msg(103);
    int yvars[MAXY];
    for (int j = 0; j < ny; ++j)
        yvars[j] = prs_vl_var(j);
    const int xvar = prs_vl_var(ny);

    plotopts o;
    // Accepted with one y variable too, but without effect there.
    o.rescale = prs_opt_find(false, 1, "rescale") != 0 && ny > 1;
    o.columns = prs_opt_int("columns", 1, 75);
    if (int rc = prs_check_irange("columns", o.columns, 30, MAXCOLS))
        return rc;
    o.lines = prs_opt_int("lines", 1, 23);
    if (int rc = prs_check_irange("lines", o.lines, 13, 83))
        return rc;
    o.vlines = prs_opt_int("vlines", 2, 0);
    if (int rc = prs_check_irange("vlines", o.vlines, 0, o.columns))
        return rc;
    o.hlines = prs_opt_int("hlines", 2, 0);
    if (int rc = prs_check_irange("hlines", o.hlines, 0, o.lines - 3))
        return rc;
    if (ny == 1)
        o.encode = prs_opt_find(false, 1, "encode") != 0;
    if (int rc = prs_opt_check())
        return rc;

    const int first = prs_cmd.in_first, last = prs_cmd.in_last;
    double ymin[MAXY], ymax[MAXY], xmin, xmax;
    if (int rc = gr7_textplot_ranges(first, last, ny, yvars, xvar, ymin, ymax, xmin, xmax))
        return rc;
    if (o.rescale)
        gr7_textplot_fixranges(ny, ymin, ymax);
    else
        gr7_textplot_commonrange(ny, ymin, ymax);

    // With the default 23 lines and 75 columns: toprow 20, markrows 19 and lastcell 64, so marks
    // stay off the top row.
    const int toprow = o.lines - 3, markrows = o.lines - 4, lastcell = o.columns - 11;
    double ymap[MAXY][2], xmap[2];
    for (int j = 0; j < ny; ++j)
        gr7_scalemap(ymin[j], ymax[j], 0, markrows, ymap[j]);
    gr7_scalemap(xmin, xmax, 0, lastcell, xmap);

    std::vector<std::string> grid(static_cast<std::size_t>(toprow + 1),
                                  std::string(static_cast<std::size_t>(o.columns + 1), ' '));
    for (int i = first; i <= last; ++i) {
        if (int rc = brk_poll())
            return rc;
        if (!gr7_iftrue(i))
            continue;
        const double x = ds_getnum(xvar, i);
        if (ds_ismissing(x))
            continue;
        const int cell = static_cast<int>(x * xmap[0] + xmap[1]);
        // gr7_textplot_mark indexes the grid unchecked, so cells and, below, rows outside it are
        // dropped here. The cast cuts toward zero: 9.7 lands in 9.
        if (cell < 0 || cell > lastcell)
            continue;
        for (int j = 0; j < ny; ++j) {
            const double y = ds_getnum(yvars[j], i);
            if (ds_ismissing(y))
                continue;
            const int row = static_cast<int>(y * ymap[j][0] + ymap[j][1]);
            if (row < 0 || row > markrows)
                continue;
            gr7_textplot_mark(row, grid, cell, o.encode, j, ny);
        }
    }
    // Grid lines go in after the marks and fill blanks only, so they hide no data. hlines(5) with
    // toprow 20 gives rows 4, 9, 14 and 19.
    if (o.hlines > 0)
        for (int r = o.hlines - 1; r <= toprow; r += o.hlines)
            for (int c = 0; c <= o.columns - 12; ++c)
                if (grid[r][c] == ' ')
                    grid[r][c] = '-';
    if (o.vlines > 0)
        for (int c = o.vlines; c <= lastcell; c += o.vlines)
            for (int r = 0; r <= toprow; ++r) {
                char& ch = grid[r][c];
                // Horizontal lines must already be there for a crossing to become +.
                if (ch == ' ')
                    ch = '|';
                else if (ch == '-')
                    ch = '+';
            }

    std::string title;
    int skip = 0;
    // The label runs down the margin, a letter per row, over the markrows rows between top and
    // bottom. Nine letters in 19 rows skip 5 rows first.
    if (ny == 1) {
        title = gr7_varlabel(yvars[0], markrows);
        if (static_cast<int>(title.size()) < markrows)
            skip = (markrows - static_cast<int>(title.size())) / 2;
    }

    out_classguard guard;
    const std::string blank9(9, ' ');
    std::size_t nexttitle = 0;
    int middle = 0;  // rows printed between the top and the bottom
    for (int r = toprow; r >= 0; --r) {
        if (int rc = brk_poll())
            return rc;
        if (r == toprow || r == 0) {
            // After rescale the variables have different ranges and no single number fits the
            // margin, so it stays blank.
            print_in(OUT_RESULT, o.rescale ? blank9 : g8(r == toprow ? ymax[0] : ymin[0]) + " ");
            print_in(OUT_TEXT, "+ ");
        } else {
            if (middle >= skip && nexttitle < title.size())
                print_in(OUT_RESULT, "    " + std::string(1, title[nexttitle++]) + "    ");
            else
                print_in(OUT_RESULT, blank9);
            ++middle;
            print_in(OUT_TEXT, "| ");
        }
        const std::string& row = grid[r];
        int end = 0;
        // Trailing blanks are not printed; the search stops at 1, so cell 0 is printed even when
        // blank.
        for (int c = o.columns - 1; c >= 1; --c)
            if (row[c] != ' ') {
                end = c;
                break;
            }
        print_in(OUT_TEXT, row.substr(0, static_cast<std::size_t>(end) + 1));
        out_nl();
    }
    // The margin takes 9 characters and "| " two, so cell 0 sits over the first dash and lastcell
    // over the closing +.
    print_in(OUT_TEXT, std::string(10, ' ') + "+" + std::string(static_cast<std::size_t>(lastcell), '-') + "+");
    out_nl();

    std::string xtitle = gr7_varlabel(xvar, 40);
    int pad = (o.columns - static_cast<int>(xtitle.size()) - 26) / 2;
    // A label too long for the line gives way to the variable name. With 30 columns and a name of
    // 8 letters pad is (30 - 8 - 26) / 2 = -2, which the padding below turns into no blanks.
    if (pad < 1) {
        xtitle = var_name(xvar);
        pad = (o.columns - static_cast<int>(xtitle.size()) - 26) / 2;
    }
    print_in(OUT_RESULT, blank9 + g8(xmin));
    const std::string padding(pad > 0 ? static_cast<std::size_t>(pad) : 0, ' ');
    print_in(OUT_TEXT, padding + xtitle + padding);
    print_in(OUT_RESULT, g8(xmax));
    out_nl();
    out_nl();
    return break_rc;
}
