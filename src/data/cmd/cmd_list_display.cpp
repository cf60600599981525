// list: the display layout.  The block of one observation is drawn once as
// character pictures, compiled into a small byte program and run for every
// observation, for the heading block and for each footer row.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zanto/platform/break.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/output/print.h"
#include "zanto/platform/settings.h"
#include "list_private.h"

namespace {

// Packs the columns into groups that fit the line size, draws each group as picture lines and
// compiles them into one byte program. list_display has list_dispbuild fill the program, then
// list_disprun replays it for the heading block, the selected observations and the footer rows,
// with kind choosing the text a cell gets. The program holds no column numbers, so building and
// running must both take the columns in order. Build errors and breaks come back as nonzero codes
// and end the listing.
enum { RULE_TOP, RULE_MID, RULE_BOT };

struct group {
    std::size_t first = 0, count = 0;
    int used = 0;
};

// Fills the groups greedily. The first column of a group takes obscol + w + 5: obscol + 1 for the
// stub, two bars and a blank on each side of the cell; a further one adds w + 3. With linesize 79,
// obscol 4 and columns 8 wide the totals run 17, 28, 39, 50, 61, 72, and a seventh column (83)
// opens a new group. A column too wide for the line still gets its own group.
std::vector<group> make_groups(const list_opts& o, const list_ctx& c)
{
    std::vector<group> gs;
    for (std::size_t k = 0; k < c.cols.size(); ++k) {
        const int w = c.cols[k].width;
        if (!gs.empty() && gs.back().used + w + 3 <= o.linesize) {
            gs.back().count++;
            gs.back().used += w + 3;
        } else {
            gs.push_back({k, 1, c.obscol + w + 5});
        }
    }
    return gs;
}

// Draws a cell line of exactly W characters. B marks where a cell text starts; the w - 1 blanks
// behind it only hold its place, since the text is printed at full column width when the program
// runs.
std::string cell_line(const list_ctx& c, const group& g, int W)
{
    std::string s(std::size_t(W), ' ');
    s[0] = '%';
    std::size_t p = std::size_t(c.obscol + 1);
    if (p < s.size())
        s[p++] = '|';
    s[std::size_t(W - 1)] = '|';
    int spare = W - g.used;
    if (spare < 0)
        spare = 0;
    for (std::size_t k = 0; k < g.count; ++k) {
        const int w = c.cols[g.first + k].width;
        // Dividing by the columns still to come uses up the spare room without a remainder: 5
        // characters over two columns give shares of 2 and 3, which puts the last bar at W - 1.
        const int share = spare / int(g.count - k);
        spare -= share;
        const int left = share / 2;
        auto put = [&](char ch) {
            if (p < s.size())
                s[p] = ch;
            ++p;
        };
        for (int i = 0; i < left; ++i)
            put('_');
        put('_');
        put('B');
        for (int i = 1; i < w; ++i)
            put(' ');
        put('_');
        for (int i = 0; i < share - left; ++i)
            put('_');
        put('|');
    }
    return s;
}

std::string rule_line(const list_ctx& c, int W, int kind)
{
    std::string s(std::size_t(W), ' ');
    s[0] = '%';
    const std::size_t a = std::size_t(c.obscol + 1);
    static const char lefts[] = "(<[", rights[] = ")>]";
    for (std::size_t i = a; i < s.size(); ++i)
        s[i] = '-';
    if (a < s.size())
        s[a] = lefts[kind];
    s[std::size_t(W - 1)] = rights[kind];
    return s;
}

// Settles the junctions between a line U and the line L below it, changing both. On a rule, a bar
// only above gives =, a bar only below gives T, and bars on both sides give +. A middle rule needs
// two calls for this: as L its - turns into = under a bar, then as U that = turns into + if the
// next cell line has a bar there too.
void join(std::string& U, std::string& L)
{
    const std::size_t n = std::min(U.size(), L.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (L[i] == '-') {
            const char u = U[i];
            if (u == '(')
                L[i] = '[';
            else if (u == ')')
                L[i] = ']';
            else if (std::strchr("+<>T|", u))
                L[i] = '=';
        }
    }
    for (std::size_t i = 0; i < n; ++i)
        if (U[i] == '=' && std::strchr("=[]|", L[i]))
            U[i] = '+';
    for (std::size_t i = 0; i < n; ++i) {
        if (U[i] != '-')
            continue;
        const char l = L[i];
        if (l && std::strchr("+<=>|", l))
            U[i] = 'T';
        else if (l == '[')
            U[i] = '(';
        else if (l == ']')
            U[i] = ')';
    }
}

struct program {
    std::vector<unsigned char> bytes;
    std::size_t limit = 0;
    // Set once a byte has been dropped for lack of room. The cut may fall between an opcode and
    // its count, so a full program must not be run.
    bool full = false;
    void put(unsigned char b)
    {
        if (bytes.size() >= limit) {
            full = true;
            return;
        }
        bytes.push_back(b);
    }
};

// Compiles one picture line; row 0 rule, 1 names, 2 values.  0 or 91001/91002.
int compile_line(program& pg, const std::string& s, int row)
{
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n && !pg.full;) {
        const char ch = s[i];
        if (ch == ' ') {
            ++i;
            continue;
        }
        if (ch == '-' || ch == '_') {
            std::size_t j = i;
            while (j < n && s[j] == ch)
                ++j;
            // The run length has to fit in one byte, which holds because list_dispbuild caps the
            // line at 255. A single blank needs no count and becomes c.
            const std::size_t run = j - i;
            if (ch == '-') {
                pg.put('d');
                pg.put((unsigned char)run);
            } else if (run == 1)
                pg.put('c');
            else {
                pg.put('e');
                pg.put((unsigned char)run);
            }
            i = j;
            continue;
        }
        if (ch == 'B') {
            if (row == 0)
                return 91002;
            pg.put(row == 1 ? 'V' : 'D');
        } else if (ch == '|') {
            // A bar takes its shape from its neighbours: lines on both sides give +, on the left
            // only >, on the right only <. In a cell line the neighbours are _ or blank, so it
            // stays a plain bar.
            const char l = i > 0 ? s[i - 1] : 0, r = i + 1 < n ? s[i + 1] : 0;
            const bool lj = l && std::strchr("(+-<=T[", l), rj = r && std::strchr(")+-=>T]", r);
            pg.put(lj && rj ? '+' : lj ? '>' : rj ? '<' : '|');
        } else if (std::strchr("#%()+<=>T[]", ch)) {
            pg.put((unsigned char)ch);
        } else {
            return 91001;
        }
        ++i;
    }
    pg.put('a');
    return 0;
}

int list_dispbuild(const list_ctx& c, const list_opts& o, program& pg, bool inside)
{
    const std::vector<group> gs = make_groups(o, c);
    int W = 0;
    for (const group& g : gs)
        W = std::max(W, g.used);
    if (W > 255)
        W = 255;
    // U is the line drawn but not yet compiled. A rule gets its final characters only after it has
    // been joined with the cell line below, so compiling it any earlier would lose junctions.
    std::string U = rule_line(c, W, RULE_TOP);
    for (std::size_t gi = 0; gi < gs.size(); ++gi) {
        std::string L = cell_line(c, gs[gi], W);
        join(U, L);
        if (int rc = compile_line(pg, U, 0))
            return rc;
        if (inside) {
            std::string names = L;
            if (gi == 0)
                names[0] = '#';
            if (int rc = compile_line(pg, names, 1))
                return rc;
        }
        U = L;
        // Without names inside the block this is the only cell line of the group, so it carries
        // the observation number in place of the names line.
        if (!inside && gi == 0)
            U[0] = '#';
        std::string R = rule_line(c, W, gi + 1 == gs.size() ? RULE_BOT : RULE_MID);
        join(U, R);
        if (int rc = compile_line(pg, U, 2))
            return rc;
        U = R;
    }
    if (int rc = compile_line(pg, U, 0))
        return rc;
    if (o.debug && !pg.full) {
        out_classguard keep(OUT_RESULT);
        char buf[64];
        std::snprintf(buf, sizeof buf, "using %d for dipgm", int(pg.bytes.size()) + 1);
        out_text(buf);
        out_nl();
    }
    pg.put('b');
    // compile_line returns 0 even when the room runs out, so the overrun is reported here.
    if (pg.full) {
        const std::string used = std::to_string(pg.limit);
        out_classguard keep;
        out_markupin(OUT_ERROR, "{p}\n");
        out_qtx("Area for internal area alloc2 needs to be larger than " + used + ".\n");
        out_qtx("This should not happen but, to get around the problem, you can specify\n");
        out_qtx("option ALLOC2(#) with a value larger than " + used + ".\n");
        out_qtx("{p_end}\n");
        return 1000;
    }
    return 0;
}

// kind 0 heading block, > 0 observation, -1..-3 footer rows.
int list_disprun(const list_ctx& c, const program& pg, const list_opts& o, int kind)
{
    out_classguard keep;
    out_nlin(OUT_TEXT);  // blocks are separated by a blank line
    // V and D carry no operand; these counters supply the column and run on across the groups.
    std::size_t vcol = 0, dcol = 0;
    const auto& b = pg.bytes;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const unsigned char op = b[i];
        out_classkeep op_class(OUT_TEXT);  // each op prints from the text class
        switch (op) {
        case '#': out_text(list_obscell(o, c, kind, kind) + " "); break;
        case '%': out_spaces(c.obscol + 1); break;
        case '(': out_qtx("{c TLC}"); break;
        case ')': out_qtx("{c TRC}"); break;
        case '<': out_qtx("{c LT}"); break;
        case '>': out_qtx("{c RT}"); break;
        case '[': out_qtx("{c BLC}"); break;
        case ']': out_qtx("{c BRC}"); break;
        case 'T': out_qtx("{c TT}"); break;
        case '=': out_qtx("{c BT}"); break;
        case '+': out_qtx("{c +}"); break;
        case '|': out_qtx("{c |}"); break;
        // Advancing i consumes the count, which would otherwise be taken for an opcode: a run of
        // 97 has the same byte value as a, the line end.
        case 'd': out_qtx("{hline " + std::to_string(b[++i]) + "}"); break;
        case 'c': out_text(" "); break;
        case 'e': out_spaces(b[++i]); break;
        case 'V': {
            if (vcol >= c.cols.size())
                return 91003;
            const list_col& col = c.cols[vcol];
            if (kind < 0 && int(vcol) == o.labcol)
                out_spaces(col.width);
            else
                out_text(list_headcell(col));
            ++vcol;
            if (break_rc)
                return break_rc;
            break;
        }
        case 'D': {
            if (dcol >= c.cols.size())
                return 91003;
            const list_col& col = c.cols[dcol];
            if (kind == 0)
                out_text(list_headcell(col));
            else if (kind < 0) {
                out_textin(int(dcol) != o.labcol ? OUT_RESULT : OUT_TEXT, list_footcell(o, c, int(dcol), kind));
            } else {
                out_textin(OUT_RESULT, list_datacell(o, col, kind));
            }
            ++dcol;
            if (break_rc)
                return break_rc;
            break;
        }
        case 'a': out_nl(); break;
        case 'b': return break_rc;
        default: return 91003;
        }
    }
    return break_rc;
}

}  // namespace

int list_display(const list_opts& o, const list_ctx& c)
{
    const bool inside = o.header_every == 0 && o.headon;
    const bool inside_default = o.header_every == 0;
    program pg;
    // The automatic size is 27 or 18 bytes per column plus 510, so ten columns with header_every 0
    // get 780.
    pg.limit =
        o.alloc2 > 0 ? std::size_t(o.alloc2) : std::size_t((inside_default ? 27 : 18) * int(c.cols.size()) + 510);
    if (o.debug) {
        out_classguard keep(OUT_RESULT);
        char buf[64];
        std::snprintf(buf, sizeof buf, "allocating %d to dipgm", int(pg.limit));
        out_text(buf);
        out_nl();
    }
    if (int rc = list_dispbuild(c, o, pg, inside))
        return rc;
    if (!inside && o.headon)
        if (int rc = list_disprun(c, pg, o, 0))
            return rc;
    int blocks = 0;
    for (int i = c.first; i <= c.last; ++i) {
        if (int rc = brk_poll())
            return rc;
        if (!list_selected(i))
            continue;
        // blocks counts printed observations, not scanned ones: with header_every 10 the heading
        // returns before the 11th and the 21st.
        if (o.header_every > 0 && blocks > 0 && blocks % o.header_every == 0) {
            if (int rc = list_disprun(c, pg, o, 0))
                return rc;
        }
        if (int rc = list_disprun(c, pg, o, i))
            return rc;
        ++blocks;
        if (c.constblock)
            break;
    }
    if (o.anyfoot && !c.constblock) {
        if (o.header_every > 0 && blocks > 0 && blocks % o.header_every == 0)
            if (int rc = list_disprun(c, pg, o, 0))
                return rc;
        if (o.fmean)
            if (int rc = list_disprun(c, pg, o, -1))
                return rc;
        if (o.fsum)
            if (int rc = list_disprun(c, pg, o, -2))
                return rc;
        if (o.fN)
            if (int rc = list_disprun(c, pg, o, -3))
                return rc;
    }
    return 0;
}
