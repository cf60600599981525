// The gph command: programs draw with the old-graph primitives directly.
// `gph open` (only in a do-file or program) opens a page, the immediate
// subcommands draw at given rows and columns, the variable subcommands at
// rows and columns taken from variables, and `gph close` ends the page.
// Failures return their code without a message and close the page, which
// completes a saving() file.
//   gph open [, saving(file[, replace]) xsize(#) ysize(#)]
//   gph close | clear r1 c1 r2 c2 | pen # | text r c orient align text
//   gph line r1 c1 r2 c2 | box r1 c1 r2 c2 shade | point r c size symbol
//   gph arc r c radius a1 a2 shade | font height width
//   gph vtext|vline|vpoly|vseg|vpoint varlist [if] [in] [, symbol(#) size(#)]
#include <cmath>
#include <cstring>
#include <string>

#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/core/fileio.h"
#include "zanto/graph7/graph7.h"
#include "zanto/render/grec.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/lex.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"

namespace {

constexpr int GPH_MAX = 32000;   // the largest row or column an immediate subcommand takes
constexpr int GPH_TEXTMAX = 79;  // characters of a `text` text

// The next blank-delimited token as a number, truncated toward zero; false
// for a missing or bad token.
bool read_number(int& out)
{
    const char* t = tok_next(tok_delims_blank);
    double v = 0;
    if (!*t || lex_atod(t, &v, false) != 0 || !(std::fabs(v) < 2147483648.0))
        return false;
    out = static_cast<int>(v);
    return true;
}

// The next token as an integer written as one (an optional sign and digits).
bool read_integer(int& out)
{
    const char* t = tok_next(tok_delims_blank);
    const char* p = *t == '-' || *t == '+' ? t + 1 : t;
    if (!*p)
        return false;
    for (const char* q = p; *q; ++q)
        if (*q < '0' || *q > '9')
            return false;
    if (std::strlen(p) > 9)
        return false;
    out = std::atoi(t);
    return true;
}

bool in_space(int v) { return v >= 0 && v <= GPH_MAX; }

// Reads n numbers; false when one is bad or out of 0 to 32000.
bool read_coords(int* v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!read_number(v[i]) || !in_space(v[i]))
            return false;
    return true;
}

bool at_end() { return !*tok_peek_nonblank(); }

int gph_clear()
{
    int v[4];
    if (!read_coords(v, 4) || v[2] < v[0] || v[3] < v[1] || !at_end())
        return 803;
    grec_gphclearbox(v[0], v[1], v[2], v[3]);
    return 0;
}

int gph_pen()
{
    int n;
    if (!read_integer(n) || n < 0 || n > 9 || !at_end())
        return 804;
    grec_gphpen(n);
    return 0;
}

int gph_text()
{
    int v[2], orient, align;
    if (!read_coords(v, 2) || !read_integer(orient) || !read_integer(align))
        return 805;
    // The text is the rest of the line behind the blank that ends the
    // alignment, further leading blanks included.
    const char* rest = tok_rest();
    if (*rest == ' ')
        ++rest;
    std::string text(rest);
    if (text.size() > GPH_TEXTMAX)
        text.resize(GPH_TEXTMAX);
    grec_gphtext(text.c_str(), v[0], v[1], orient, align);
    return 0;
}

int gph_line()
{
    int v[4];
    if (!read_coords(v, 4) || !at_end())
        return 807;
    grec_gphline(v[0], v[1], v[2], v[3]);
    return 0;
}

int gph_box()
{
    int v[4], shade;
    if (!read_coords(v, 4) || !read_integer(shade) || shade < 0 || shade > 4 || !at_end())
        return 811;
    grec_gphbox(v[0], v[1], v[2], v[3], shade);
    return 0;
}

int gph_point()
{
    int v[2], size, symbol;
    if (!read_coords(v, 2) || !read_integer(size) || !in_space(size) || !read_integer(symbol) || symbol < 0 ||
        symbol > 7 || !at_end())
        return 812;
    grec_gphpoint(v[0], v[1], size, symbol);
    return 0;
}

int gph_arc()
{
    int v[3], a1, a2, shade;
    if (!read_coords(v, 3) || !read_number(a1) || !read_number(a2) || !read_integer(shade) || !at_end())
        return 814;
    if (a1 < 0 || a1 > 32767 || a2 < a1 || a2 > 32767)
        return 814;
    grec_gphpie(v[0], v[1], v[2], a1, a2, shade);
    return 0;
}

int gph_font()
{
    int v[2];
    if (!read_coords(v, 2) || !at_end())
        return 815;
    grec_gphfont(v[0], v[1]);
    return 0;
}

// ---- Variable subcommands --------------------------------------------------------------------

// The standard parse of a variable subcommand: 0, or the subcommand's code.
int parse_vars(int code, bool options, int minvars, int maxvars, bool even = false)
{
    prs_spec_reset();
    if (prs_standard({.varlist = prs_required, .options = options ? prs_allowed : prs_notallowed}) != 0)
        return code;
    const int n = prs_cmd.vl_count;
    if (n < minvars || n > maxvars || (even && n % 2 != 0))
        return code;
    return 0;
}

bool usable(int row, int col) { return row >= 1 && row < GPH_MAX && col >= 1 && col < GPH_MAX; }

// Leaves r(nobs1), r(nobs2) and r(N), also as _result(1) to _result(3).
void leave_results(int n)
{
    res_rclass_begin();
    res_r_clear();
    for (double& r : res_store.oldres)
        r = DS_MISSING;
    gr7_resultvalue(1, "nobs1", prs_cmd.in_first);
    gr7_resultvalue(2, "nobs2", prs_cmd.in_last);
    gr7_resultvalue(3, "N", n);
}

// Visits the observations of the range that satisfy if; f(obs) returns
// the number of items it drew.  The Break code stops the visit.
template <class F>
int visit(F f)
{
    int n = 0;
    for (int i = prs_cmd.in_first; i <= prs_cmd.in_last; ++i) {
        if (int rc = brk_poll())
            return rc;
        if (!gr7_iftrue(i))
            continue;
        n += f(i);
    }
    leave_results(n);
    return 0;
}

int gph_vtext()
{
    if (int rc = parse_vars(806, false, 3, 3))
        return rc;
    const int rv = prs_vl_var(0), cv = prs_vl_var(1), sv = prs_vl_var(2);
    const bool isstr = ds_isstrtype(var_type(sv));
    return visit([&](int i) {
        const int row = gph_varcoord(i, rv), col = gph_varcoord(i, cv);
        if (!usable(row, col))
            return 0;
        char buf[2100] = "";
        if (isstr)
            ds_getstr(sv, i, buf);
        grec_gphtext(buf, row, col, 0, 0);
        return 1;
    });
}

int gph_vline()
{
    if (int rc = parse_vars(808, false, 2, 2))
        return rc;
    const int rv = prs_vl_var(0), cv = prs_vl_var(1);
    bool have = false;
    int pr = 0, pc = 0;
    return visit([&](int i) {
        const int row = gph_varcoord(i, rv), col = gph_varcoord(i, cv);
        if (!usable(row, col))
            return 0;
        const bool drawn = have;
        if (have)
            grec_gphline(pr, pc, row, col);
        have = true;
        pr = row;
        pc = col;
        return drawn ? 1 : 0;
    });
}

int gph_vpoly()
{
    if (int rc = parse_vars(809, false, 2, 1 << 30, true))
        return rc;
    const int npairs = prs_cmd.vl_count / 2;
    return visit([&](int i) {
        bool have = false;
        int pr = 0, pc = 0, n = 0;
        for (int k = 0; k < npairs; ++k) {
            const int row = gph_varcoord(i, prs_vl_var(2 * k)), col = gph_varcoord(i, prs_vl_var(2 * k + 1));
            if (!usable(row, col))
                continue;
            if (have) {
                grec_gphline(pr, pc, row, col);
                ++n;
            }
            have = true;
            pr = row;
            pc = col;
        }
        return n;
    });
}

int gph_vseg()
{
    if (int rc = parse_vars(810, false, 4, 4))
        return rc;
    int v[4];
    for (int k = 0; k < 4; ++k)
        v[k] = prs_vl_var(k);
    return visit([&](int i) {
        const int r1 = gph_varcoord(i, v[0]), c1 = gph_varcoord(i, v[1]);
        const int r2 = gph_varcoord(i, v[2]), c2 = gph_varcoord(i, v[3]);
        if (!usable(r1, c1) || !usable(r2, c2))
            return 0;
        grec_gphline(r1, c1, r2, c2);
        return 1;
    });
}

int gph_vpoint()
{
    if (int rc = parse_vars(813, true, 2, 4))
        return rc;
    const int nv = prs_cmd.vl_count;
    int symbol = 1, size = 100;
    if (nv <= 3)
        symbol = prs_opt_int("symbol", 2, 1);
    if (nv == 2)
        size = prs_opt_int("size", 2, 100);
    if (prs_opt_check() != 0)
        return 813;
    const int rv = prs_vl_var(0), cv = prs_vl_var(1);
    const int sizev = nv >= 3 ? prs_vl_var(2) : 0, symv = nv == 4 ? prs_vl_var(3) : 0;
    return visit([&](int i) {
        const int row = gph_varcoord(i, rv), col = gph_varcoord(i, cv);
        if (!usable(row, col))
            return 0;
        const int sz = sizev ? gph_varcoord(i, sizev) : size;
        const int sy = symv ? gph_varcoord(i, symv) : symbol;
        grec_gphpoint(row, col, sz, sy);
        return 1;
    });
}

int gph_open()
{
    if (interp_state.depth == 0)
        return err_msg(198);
    if (int rc = prs_standard_plain(prs_notallowed, prs_optional))
        return rc;
    char name[PATH_BUFSIZE];
    const int given = prs_opt_using(2, name, true);
    double xsize = 6, ysize = 4;
    if (int rc = gr7_sizeopts(xsize, ysize))
        return rc;
    if (int rc = prs_opt_check())
        return rc;
    if (given) {
        lex_copyn(fname_buf, name, PATH_BUFSIZE);
        if (int rc = fname_defext("gph"))
            return rc;
        if (int rc = gr7_gphout_open(gph_state.out, fname_buf, given == 2))
            return rc;
        gph_state.save = 1;
    }
    bool wasopen = false;
    grec_gphopen(wasopen, xsize, ysize, 0);
    grec_gphpen(1);
    return 0;
}

struct subcommand {
    const char* name;
    int (*run)();
};
constexpr subcommand subcommands[] = {
    {"clear", gph_clear},   {"pen", gph_pen},     {"text", gph_text}, {"vtext", gph_vtext}, {"line", gph_line},
    {"vpoly", gph_vpoly},   {"vline", gph_vline}, {"vseg", gph_vseg}, {"box", gph_box},     {"point", gph_point},
    {"vpoint", gph_vpoint}, {"arc", gph_arc},     {"font", gph_font},
};

}  // namespace

int gph_varcoord(int obs, int var)
{
    const double v = ds_getnum(var, obs);
    if (ds_ismissing(v) || v < 0)
        return -1;
    const double r = std::floor(v + 0.5);
    return r > 2147483647.0 ? -1 : static_cast<int>(r);
}

int cmd_gph(int)
{
    char word[40];
    lex_copyn(word, tok_next(tok_delims_std), sizeof word);
    if (!gph_state.open) {
        if (std::strcmp(word, "open") != 0)
            return 801;
        return gph_open();
    }
    if (!std::strcmp(word, "close"))
        return grec_gphclose(false);
    for (const subcommand& s : subcommands) {
        if (std::strcmp(word, s.name) != 0)
            continue;
        const int rc = s.run();
        if (rc)
            grec_gphclose(false);
        return rc;
    }
    grec_gphclose(false);
    return 198;
}
