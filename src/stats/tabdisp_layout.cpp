// The printing of tabdisp: one-, two- and three-way tables split into panels
// when they do not fit the line and into by-groups; headers with wrapped
// titles, row stubs, rows of cells, the fallback of a three-way table too
// wide for even one supercolumn.  Headings, stubs and rules in the text
// class, cells in the result class; every line end returns the pending
// Break, which ends the table.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tabdisp_private.h"
#include "zanto/data/varlabels.h"

namespace {

std::string hline(int n) { return "{hline " + std::to_string(std::max(n, 0)) + "}"; }

std::string cutto(const std::string& s, int width)
{
    return static_cast<int>(s.size()) > width ? s.substr(0, static_cast<std::size_t>(std::max(width, 0))) : s;
}

// Centred in width, the larger half of the slack before.
std::string centred(const std::string& s, int width)
{
    const int g = width - static_cast<int>(s.size());
    return out_blanks(g - g / 2) + s + out_blanks(g / 2);
}

int txt(const std::string& s) { return out_textin(OUT_TEXT, s); }
int qtx(const std::string& s) { return out_qtxin(OUT_TEXT, s); }
int res(const std::string& s) { return out_textin(OUT_RESULT, s); }
int endline() { return out_textin(OUT_TEXT, "\n"); }

// The rule hline(sw + 1), the character, hline(W).
int rule(const tab_state& t, const char* ch) { return qtx(hline(t.sw + 1) + ch + hline(t.W) + "\n"); }

// The stub title: the by variables' titles joined by ", ", " and ", the row
// variable's title; wrapped at sw.
std::vector<std::string> stubtitle(const tab_state& t)
{
    std::string s;
    for (int i = 0; i < t.nby; ++i)
        s += (i ? ", " : "") + tab_vartitle(t.dim[TAB_BY + i].var);
    if (t.nby)
        s += " and ";
    s += tab_vartitle(t.dim[TAB_ROW].var);
    return tab_wraptitle(s, t.sw);
}

// Line k (0-based) of the stub title as the stub part of a header line: a
// one-line title right-aligned, the lines of a longer one left-aligned.
std::string stubline(const tab_state& t, const std::vector<std::string>& lines, int k)
{
    if (k < 0 || k >= static_cast<int>(lines.size()))
        return out_blanks(t.sw);
    const std::string& l = lines[static_cast<std::size_t>(k)];
    const int pad = t.sw - static_cast<int>(l.size());
    return lines.size() == 1 ? out_blanks(pad) + l : l + out_blanks(pad);
}

// A text placed in a cell: cut to cw, right-aligned or centred.
std::string puttext(const tab_state& t, const std::string& s)
{
    const std::string c = cutto(s, t.cw);
    return t.center ? centred(c, t.cw) : out_blanks(t.cw - static_cast<int>(c.size())) + c;
}

// The heading of a cell variable in a one-way table.
std::string colhead(const tab_state& t, int d)
{
    const int v = t.dim[d].var;
    char label[VAR_LABELMAX + 2] = {};
    var_getlabeln(v, label, sizeof label);
    std::string h;
    if (label[0] && static_cast<int>(std::strlen(label)) <= t.cw)
        h = label;
    else
        h = t.cw > 4 ? prs_varname_abbrev(var_name(v), t.cw) : var_name(v);
    return puttext(t, h);
}

// The value text of column k of the column dimension (the empty marker as
// "Total", "." or ".z"), placed in a cell.
std::string colvalue(const tab_state& t, int k)
{
    const tab_text v = tab_valuetext(t, TAB_COL, tab_rep(t, TAB_COL, k), false);
    return puttext(t, tab_shown(t, TAB_COL, v));
}

// The text of a cell: its cell variable's value at the cell's observation.
struct cell_text {
    std::string text;
    bool istext = true;
    bool empty = true;
};

cell_text celltext(const tab_state& t, int d, int col, int super)
{
    cell_text c;
    const int obs = tab_findcell(t, col, super);
    if (obs) {
        const tab_text v = tab_valuetext(t, d, obs, true);
        if (!v.empty) {
            c.text = v.text;
            c.istext = v.istext;
            c.empty = false;
            return c;
        }
    }
    if (t.missing && !t.dim[d].str)
        c.text.assign(1, '.');
    return c;
}

std::string putcell(const tab_state& t, int d, int col, int super)
{
    const cell_text c = celltext(t, d, col, super);
    if (c.istext)
        return puttext(t, c.text);
    // A number is never cut; under center it stands right-aligned in a
    // block of the widest cell text, the block centred in the cell.
    const int len = static_cast<int>(c.text.size());
    if (!t.center)
        return out_blanks(t.cw - len) + c.text;
    const int g = t.cw - t.K;
    return out_blanks((t.K - len) + (g - g / 2)) + c.text + out_blanks(g / 2);
}

// Whether every cell the current row would show in the panel is empty.
bool rowempty(const tab_state& t, int c0, int c1, int s0, int s1)
{
    for (int d = TAB_CELL; d < TAB_CELL + t.ncell; ++d)
        for (int s = s0; s < s1; ++s)
            for (int c = c0; c < c1; ++c)
                if (!celltext(t, d, c, s).empty)
                    return false;
    return true;
}

// The row stub: the row value's text, a blank, the bar and a blank; under
// totals a "Total" row asked for is preceded by a stub-only line.
int rowstub(const tab_state& t, bool totalgap)
{
    const tab_text v = tab_valuetext(t, TAB_ROW, tab_rep(t, TAB_ROW, t.cur[TAB_ROW]), false);
    const std::string shown = tab_shown(t, TAB_ROW, v);
    if (t.totals && v.empty && totalgap) {
        qtx(out_blanks(t.sw + 1) + "{c |} ");
        if (int rc = endline())
            return rc;
    }
    std::string s;
    if (v.istext) {
        const std::string c = cutto(shown, t.sw);
        s = t.left ? c + out_blanks(t.sw - static_cast<int>(c.size()))
                   : out_blanks(t.sw - static_cast<int>(c.size())) + c;
    } else {
        s = out_blanks(t.sw - static_cast<int>(shown.size())) + shown;
    }
    txt(s);
    return qtx(" {c |} ");
}

int contstub(const tab_state& t) { return qtx(out_blanks(t.sw + 1) + "{c |} "); }

// The opening of a by-group: a rule (but before a panel's first group),
// then one line per by variable with its current value.
int bygroup(const tab_state& t, bool first)
{
    if (!t.nby)
        return break_rc;
    if (!first)
        if (int rc = rule(t, "{c +}"))
            return rc;
    for (int i = 0; i < t.nby; ++i) {
        const int d = TAB_BY + i;
        const tab_text v = tab_valuetext(t, d, tab_rep(t, d, t.cur[d]), false);
        std::string s = tab_shown(t, d, v);
        if (v.istext)
            s = cutto(s, t.sw);
        txt(s + out_blanks(t.sw - static_cast<int>(s.size()) + 1));
        qtx("{c |}");
        if (int rc = endline())
            return rc;
    }
    return break_rc;
}

// Walks every by-group of the panel (the last by variable fastest) and in
// each its rows; row(last) prints one row and says whether it was shown.
template <typename RowFn>
int panel_groups(tab_state& t, RowFn row)
{
    for (int i = 0; i < t.nby; ++i)
        t.cur[TAB_BY + i] = 0;
    bool first = true;
    for (;;) {
        if (int rc = bygroup(t, first))
            return rc;
        first = false;
        const int nrows = t.dim[TAB_ROW].count;
        for (int r = 0; r < nrows; ++r) {
            if (int rc = brk_poll())
                return rc;
            t.cur[TAB_ROW] = r;
            if (int rc = row(r == nrows - 1))
                return rc;
        }
        int i = t.nby - 1;
        for (; i >= 0; --i) {
            const int d = TAB_BY + i;
            if (++t.cur[d] < t.dim[d].count)
                break;
            t.cur[d] = 0;
        }
        if (i < 0)
            break;
    }
    return rule(t, "{c BT}");
}

// ---- one-way ------------------------------------------------------------------------------

int panel1(tab_state& t, int start, int end)
{
    const int k = end - start;
    t.W = (k - 1) * (t.cw + t.cs) + t.cw + 1;
    endline();
    rule(t, "{c TT}");
    const std::vector<std::string> title = stubtitle(t);
    const int s = static_cast<int>(title.size());
    for (int l = 0; l < s; ++l) {
        qtx(stubline(t, title, l) + " {c |}");
        if (l < s - 1)
            if (int rc = endline())
                return rc;
    }
    std::string h = " ";
    for (int d = TAB_CELL + start; d < TAB_CELL + end; ++d)
        h += (d > TAB_CELL + start ? out_blanks(t.cs) : "") + colhead(t, d);
    txt(h);
    if (int rc = endline())
        return rc;
    if (int rc = rule(t, "{c +}"))
        return rc;
    return panel_groups(t, [&](bool) {
        if (t.concise && rowempty(t, 0, 1, 0, 1))
            return break_rc;
        rowstub(t, true);
        std::string cells;
        for (int d = TAB_CELL + start; d < TAB_CELL + end; ++d)
            cells += (d > TAB_CELL + start ? out_blanks(t.cs) : "") + putcell(t, d, -1, -1);
        res(cells);
        return endline();
    });
}

// ---- two- and three-way rows ----------------------------------------------------------------

// One row of a two-way table over the columns c0..c1-1, or of a three-way
// table over all columns of the supercolumns s0..s1-1: a line per cell
// variable, and between row values a stub-only line when there are several.
int row23(tab_state& t, int c0, int c1, int s0, int s1, bool three, bool last)
{
    const int supers0 = three ? s0 : -1, supers1 = three ? s1 : 0;
    if (t.concise && rowempty(t, c0, c1, three ? s0 : 0, three ? s1 : 1))
        return break_rc;
    for (int d = TAB_CELL; d < TAB_CELL + t.ncell; ++d) {
        if (d == TAB_CELL)
            rowstub(t, t.ncell == 1);
        else
            contstub(t);
        std::string cells;
        for (int s = supers0; s < std::max(supers1, supers0 + 1); ++s) {
            if (s > supers0)
                cells += out_blanks(t.scs);
            for (int c = c0; c < c1; ++c)
                cells += (c > c0 ? out_blanks(t.cs) : "") + putcell(t, d, c, s);
        }
        res(cells);
        if (int rc = endline())
            return rc;
    }
    if (t.ncell > 1 && !last) {
        contstub(t);
        return endline();
    }
    return break_rc;
}

// The header lines of a two- or three-way panel whose title (wrapped at W)
// occupies lines h - 1 - t .. h - 2 (two-way: .. h - 1 - 1 with t + 1 lines
// in all); tail(k) gives the rest of line k after the bar.
template <typename TailFn>
int header23(tab_state& t, const std::string& coltitle, int extra, TailFn tail)
{
    endline();
    rule(t, "{c TT}");
    const std::vector<std::string> stub = stubtitle(t);
    const std::vector<std::string> ctitle = tab_wraptitle(coltitle, t.W);
    const int s = static_cast<int>(stub.size()), tl = static_cast<int>(ctitle.size());
    const int h = std::max(s, tl + extra);
    for (int k = 1; k <= h; ++k) {
        qtx(stubline(t, stub, k - (h - s) - 1) + " {c |}");
        if (k <= h - extra) {
            const int ti = k - (h - extra - tl) - 1;
            if (ti >= 0)
                txt(centred(cutto(ctitle[static_cast<std::size_t>(ti)], t.W), t.W));
        } else {
            tail(k == h);
        }
        if (int rc = endline())
            return rc;
    }
    return rule(t, "{c +}");
}

int panel2(tab_state& t, int c0, int c1)
{
    const int k = c1 - c0;
    t.W = (k - 1) * (t.cw + t.cs) + t.cw + 1;
    const int rc = header23(t, tab_vartitle(t.dim[TAB_COL].var), 1, [&](bool) {
        std::string s = " ";
        for (int c = c0; c < c1; ++c)
            s += (c > c0 ? out_blanks(t.cs) : "") + colvalue(t, c);
        txt(s);
    });
    if (rc)
        return rc;
    return panel_groups(t, [&](bool last) { return row23(t, c0, c1, 0, 0, false, last); });
}

int panel3(tab_state& t, int s0, int s1)
{
    const int m = t.dim[TAB_COL].count;
    const int B = m * t.cw + (m - 1) * t.cs;
    const int k = s1 - s0;
    t.W = (B + t.scs) * k - t.scs + 1;
    const std::string title = tab_vartitle(t.dim[TAB_SUPER].var) + " and " + tab_vartitle(t.dim[TAB_COL].var);
    const int rc = header23(t, title, 2, [&](bool lastline) {
        std::string s = " ";
        if (!lastline) {
            // Each supercolumn's value framed by rules over its block.
            txt(s);
            for (int sc = s0; sc < s1; ++sc) {
                if (sc > s0)
                    txt(out_blanks(t.scs));
                const tab_text v = tab_valuetext(t, TAB_SUPER, tab_rep(t, TAB_SUPER, sc), false);
                std::string text = tab_shown(t, TAB_SUPER, v);
                int room = B - static_cast<int>(text.size());
                if (room < 4) {
                    // Room for rules of at least one column each; a block
                    // narrower than 5 keeps only the two blanks, so that
                    // the framed text never runs past the block.
                    text = cutto(text, B < 5 ? B - 2 : B - 4);
                    room = B - static_cast<int>(text.size());
                }
                qtx(hline(room - room / 2 - 1));
                txt(" " + text + " ");
                qtx(hline(room / 2 - 1));
            }
            return;
        }
        for (int sc = s0; sc < s1; ++sc) {
            if (sc > s0)
                s += out_blanks(t.scs);
            for (int c = 0; c < m; ++c)
                s += (c > 0 ? out_blanks(t.cs) : "") + colvalue(t, c);
        }
        txt(s);
    });
    if (rc)
        return rc;
    return panel_groups(t, [&](bool last) { return row23(t, 0, m, s0, s1, true, last); });
}

}  // namespace

std::vector<std::string> tab_wraptitle(const std::string& text, int width)
{
    std::vector<std::string> lines;
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        const std::size_t b = i;
        while (i < text.size() && text[i] != ' ')
            ++i;
        if (i > b)
            words.push_back(text.substr(b, i - b));
    }
    width = std::max(width, 1);
    std::string line;
    for (std::size_t w = 0; w < words.size(); ++w) {
        std::string word = words[w];
        for (;;) {
            const std::size_t need = line.size() + (line.empty() ? 0 : 1) + word.size();
            if (need <= static_cast<std::size_t>(width)) {
                line += (line.empty() ? "" : " ") + word;
                break;
            }
            if (!line.empty()) {
                lines.push_back(line);
                line.clear();
                continue;
            }
            // A word longer than the width on an empty line is cut.
            lines.push_back(word.substr(0, static_cast<std::size_t>(width)));
            word = word.substr(static_cast<std::size_t>(width));
            if (word.empty())
                break;
        }
    }
    if (!line.empty() || lines.empty())
        lines.push_back(line);
    return lines;
}

int tab_show1(tab_state& t)
{
    tab_widths1(t);
    const int P = tab_capacity1(t);
    for (int start = 0; start < t.ncell; start += P)
        if (int rc = panel1(t, start, std::min(start + P, t.ncell)))
            return rc;
    return 0;
}

int tab_show2(tab_state& t)
{
    tab_widths2(t);
    const int P = tab_capacity2(t);
    const int n = t.dim[TAB_COL].count;
    for (int start = 0; start < n; start += P)
        if (int rc = panel2(t, start, std::min(start + P, n)))
            return rc;
    return 0;
}

int tab_show3(tab_state& t)
{
    tab_widths3(t);
    const int P = tab_capacity3(t);
    if (P == 0) {
        txt(std::string("note: table too wide, ") + var_name(t.dim[TAB_SUPER].var) + " moved to by()");
        if (int rc = endline())
            return rc;
        if (t.nby == TAB_NBY) {
            out_classguard keep;
            out_textin(OUT_ERROR, std::string("too many ") + "by() variables");
            out_nl();
            return RC_TOOMANYVARS;
        }
        t.dim[TAB_BY + t.nby] = t.dim[TAB_SUPER];
        ++t.nby;
        t.dim[TAB_SUPER] = tab_dim{};
        tab_measurestub(t);
        return tab_show2(t);
    }
    const int n = t.dim[TAB_SUPER].count;
    for (int start = 0; start < n; start += P)
        if (int rc = panel3(t, start, std::min(start + P, n)))
            return rc;
    return 0;
}
