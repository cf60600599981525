// gdi: the drawing language of the graph programs.  One line sets one
// register or draws one primitive; coordinates are world units turned into
// graph units by the transform registers (gdi_draw.cpp), and every change
// reaches the recorder, which stores it and offers it to the devices.
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

#include "render_cmd.h"
#include "zanto/data/dataset.h"
#include "zanto/expr/expr.h"
#include "zanto/render/gdi.h"
#include "zanto/render_cmd/gdi_cmd.h"
#include "zanto/graph_cmd/scales_cmd.h"
#include "zanto/render/grec.h"
#include "zanto/core/lex.h"
#include "zanto/lang/parse.h"
#include "zanto/output/qtx.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/graph/scales.h"

// Turns one line of the drawing language into one call on the recorder. The first word is looked
// up in a keyword table, its code picks a branch, and that branch reads its arguments, checks them
// and converts them to graph units before recording. The small readers all take tokens from the
// same tokenizer position, so they must run in the order of the line. Each returns 0 or an error
// code, which callers hand straight back, so a bad argument stops the line before its primitive or
// register is recorded. A missing coordinate is no error where it is allowed: the line then draws
// nothing.
constexpr prs_spec read_exp_syntax{
    .varlist = prs_notallowed, .exp = prs_required, .if_clause = prs_notallowed, .in_range = prs_notallowed};

namespace {

// ---- Reading the line -------------------------------------------------------------------

// The rest of the line without its surrounding blanks.
std::string rest_trimmed()
{
    std::string r = tok_rest();
    // Only the space character counts as blank here. A line of spaces alone must leave at this
    // point, since the erase below needs at least one other character to stop at.
    const std::size_t b = r.find_first_not_of(' ');
    if (b == std::string::npos)
        return "";
    r.erase(0, b);
    r.erase(r.find_last_not_of(' ') + 1);
    return r;
}

// Nothing may follow: left-over text is named by the not-allowed error.
int nothing_follows()
{
    const std::string r = rest_trimmed();
    return r.empty() ? 0 : err_notallowed(r.c_str());
}

// One number (a missing value only when allowed); 198 when absent or not a number.
int read_num(double* v, bool allow_missing)
{
    // An empty token means the line has ended, so an absent number and a malformed one give the
    // same syntax error.
    const char* t = tok_next(tok_delims_nominus);
    if (!*t || lex_atod(t, v, allow_missing))
        return err_msg(RC_SYNTAX);
    return 0;
}

// Stops at the first number that fails, leaving the later elements of v unset, so callers may use
// v only after a return of 0.
int read_nums(double* v, int n, bool allow_missing)
{
    for (int i = 0; i < n; ++i)
        if (int rc = read_num(&v[i], allow_missing))
            return rc;
    return 0;
}

int read_int(int* v)
{
    double d = 0;
    if (int rc = read_num(&d, false))
        return rc;
    // The range is tested before the cast because converting a double that does not fit an int is
    // undefined. 3.5 is refused for its fraction, and 2147483648 for its size; the limit is
    // symmetric, so -2147483648 is refused too.
    if (d != std::trunc(d) || std::fabs(d) > 2147483647.0)
        return err_msg(RC_SYNTAX);
    *v = static_cast<int>(d);
    return 0;
}

// The "=" of a register subcommand.
int read_equals()
{
    const char* t = tok_next(tok_delims_std);
    return std::strcmp(t, "=") == 0 ? 0 : err_msg(RC_SYNTAX);
}

// "= exp": the standard parser with a required =exp and nothing else, the
// expression evaluated once.  A missing or non-finite value is no number.
int read_exp(double* v)
{
    if (int rc = read_equals())
        return rc;
    // The "=" was read only to prove it is there. It goes back to the tokenizer because the
    // standard parser expects to find it in front of the expression.
    tok_unget();
    prs_spec_reset();
    if (int rc = prs_standard(read_exp_syntax))
        return rc;
    // The expression is evaluated for observation 1 alone, so a variable named in it gives its
    // value there.
    const double x = expr_evalnum(&prs_expcode(), 1);
    if (ds_ismissing(x) || !std::isfinite(x))
        return err_msg(RC_SYNTAX);
    *v = x;
    return 0;
}

// "= word" with nothing after it; the word is matched by the caller.
int read_keyword(std::string& word)
{
    if (int rc = read_equals())
        return rc;
    word = tok_next(tok_delims_std);
    if (word.empty())
        return err_msg(RC_SYNTAX);
    // The leftover check comes before any table lookup, so extra text after the word is reported
    // even when the word itself is unknown.
    return nothing_follows();
}

// One row of a lookup table: a spelling, the shortest abbreviation accepted for it, and the code
// handed back. Codes must not be negative, since match uses -1 for no match.
struct keyword {
    const char* name;
    int min;  // 0: the whole word
    int code;
};

// The code of the first keyword the word matches, or -1.
int match(const std::string& word, const keyword* table, std::size_t n)
{
    // The table order matters only where two rows accept the same word; the minimum lengths keep
    // most of them apart. "line" has 4 letters, too few for linergb, which asks for 7, so the
    // search goes on to the row for line.
    for (std::size_t i = 0; i < n; ++i) {
        const int min = table[i].min ? table[i].min : static_cast<int>(std::strlen(table[i].name));
        if (prs_isabbrev(word.c_str(), table[i].name, min))
            return table[i].code;
    }
    return -1;
}

// Reads "= word" and looks it up in a table whose size is taken from the array type, so rows can
// be added without changing a count. On an unknown word code is left at -1 and the error names the
// word; use it only after a return of 0.
template <std::size_t N>
int keyword_register(const keyword (&table)[N], int* code)
{
    std::string w;
    if (int rc = read_keyword(w))
        return rc;
    *code = match(w, table, N);
    return *code < 0 ? err_notallowed(w.c_str()) : 0;
}

// Gives 1 for yes and 0 for no. Both must be written out in full, as their minimum length is 0.
int yes_no(int* yes)
{
    static const keyword yn[] = {{"yes", 0, 1}, {"no", 0, 0}};
    return keyword_register(yn, yes);
}

// "= red green blue", each between 0 and 255.
int read_rgb(int rgb[3])
{
    static const char* const names[] = {"red value", "green value", "blue value"};
    if (int rc = read_equals())
        return rc;
    // Each component is checked as soon as it is read, so the error names the first one out of
    // range: "= 10 300 999" stops at the green value and never reads the blue one.
    for (int i = 0; i < 3; ++i) {
        if (int rc = read_int(&rgb[i]))
            return rc;
        if (int rc = prs_check_irange(names[i], rgb[i], 0, 255))
            return rc;
    }
    return nothing_follows();
}

// A graph-unit value made from world units: refused when it is no number.
bool finite_all(const double* v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

// Coordinates with missing values allowed: 0 and *skip when one of the
// first `need` is missing, so the subcommand does nothing.
int read_coords(double* v, int n, bool* skip)
{
    if (int rc = read_nums(v, n, true))
        return rc;
    *skip = false;
    // A single missing value among the n sets the flag, but the return stays 0. The caller can
    // therefore go on checking the rest of the line and report a syntax error before it decides to
    // draw nothing.
    for (int i = 0; i < n; ++i)
        if (ds_ismissing(v[i]))
            *skip = true;
    return 0;
}

// ---- The symbols ----------------------------------------------------------------------

const keyword symbols[] = {
    {"none", 2, 255},      {"point", 2, 0},       {"circle", 2, 1},     {"square", 2, 2},     {"diamond", 3, 8},
    {"triangle", 3, 9},    {"plus", 2, 10},       {"x", 1, 11},         {"smdiamond", 5, 12}, {"smsquare", 4, 13},
    {"smcircle", 4, 14},   {"smtriangle", 5, 15}, {"smplus", 4, 16},    {"smx", 3, 17},       {"lgx", 3, 18},
    {"oldtriangle", 5, 3}, {"oldsmcircle", 6, 4}, {"olddiamond", 5, 5}, {"oldplus", 5, 6},    {"oldcross", 5, 7},
};

// ---- Subcommands ----------------------------------------------------------------------

enum sub : int {
    // The codes count from 0 and join a row of the table below to its branch in dispatch; their
    // numeric order has no other use here.
    S_INIT,
    S_RESETREGS,
    S_UPDATE,
    S_END,
    S_PEN,
    S_LINERGB,
    S_LINEWIDTH,
    S_LINEDASH,
    S_PENCHANGE,
    S_CONNECTTYPE,
    S_CONNECTMISSING,
    S_RECORD,
    S_MAYBEDRAW,
    S_SHADERGB,
    S_SHADELEVEL,
    S_SHADEPATTERN,
    S_SHADECHANGE,
    S_TEXTRGB,
    S_TEXTSIZE,
    S_GMTEXTSIZE,
    S_TEXTANGLE,
    S_TEXTHALIGN,
    S_TEXTVALIGN,
    S_TEXTFONT,
    S_TEXTCHANGE,
    S_XALPHA,
    S_XBETA,
    S_YALPHA,
    S_YBETA,
    S_GBETA,
    S_XTRANSFORM,
    S_YTRANSFORM,
    S_GMJITTER,
    S_JITTERSEED,
    S_XBOUNDS,
    S_YBOUNDS,
    S_MOVETO,
    S_LINETO,
    S_RMOVETO,
    S_RLINETO,
    S_GMRMOVETO,
    S_GMRLINETO,
    S_LINE,
    S_RECTANGLE,
    S_POINT,
    S_CPOINT,
    S_SLEEP,
    S_TEXT,
    S_CTEXT,
    S_SYMBOL,
    S_SYMBOLSIZE,
    S_GMSYMBOLSIZE,
    S_POINTCLOUD,
    S_SCATTER,
    S_SCATTERVALUE,
    S_SCATTERLABEL,
    S_SCATTERWEIGHT,
    S_SCATTERLINE,
    S_PIESLICE,
    S_POLYBEGIN,
    S_POLYEND,
    S_NATSCALE,
    S_TSNATSCALE,
};

// In the order of trial: the first match wins.
const keyword subcommands[] = {
    {"init", 4, S_INIT},
    {"resetregs", 0, S_RESETREGS},
    {"update", 6, S_UPDATE},
    {"end", 3, S_END},
    {"pen", 3, S_PEN},
    {"linergb", 7, S_LINERGB},
    {"gm_linewidth", 0, S_LINEWIDTH},
    {"linedash", 8, S_LINEDASH},
    {"penchange", 9, S_PENCHANGE},
    {"scatterline_connect_type", 0, S_CONNECTTYPE},
    {"scatterline_connect_missing", 0, S_CONNECTMISSING},
    {"record", 0, S_RECORD},
    {"maybedraw", 0, S_MAYBEDRAW},
    {"shadergb", 8, S_SHADERGB},
    {"shadelevel", 10, S_SHADELEVEL},
    {"shadepattern", 12, S_SHADEPATTERN},
    {"shadechange", 11, S_SHADECHANGE},
    {"textrgb", 0, S_TEXTRGB},
    {"textsize", 0, S_TEXTSIZE},
    {"gm_textsize", 0, S_GMTEXTSIZE},
    {"textangle", 0, S_TEXTANGLE},
    {"texthalign", 0, S_TEXTHALIGN},
    {"textvalign", 0, S_TEXTVALIGN},
    {"textfont", 0, S_TEXTFONT},
    {"textchange", 0, S_TEXTCHANGE},
    {"xalpha", 6, S_XALPHA},
    {"xbeta", 5, S_XBETA},
    {"yalpha", 6, S_YALPHA},
    {"ybeta", 5, S_YBETA},
    {"gbeta", 5, S_GBETA},
    {"xtransform", 0, S_XTRANSFORM},
    {"ytransform", 0, S_YTRANSFORM},
    {"gm_jitter", 0, S_GMJITTER},
    {"jitterseed", 0, S_JITTERSEED},
    {"xbounds", 0, S_XBOUNDS},
    {"ybounds", 0, S_YBOUNDS},
    {"moveto", 0, S_MOVETO},
    {"lineto", 0, S_LINETO},
    {"rmoveto", 0, S_RMOVETO},
    {"rlineto", 0, S_RLINETO},
    {"gm_rmoveto", 0, S_GMRMOVETO},
    {"gm_rlineto", 0, S_GMRLINETO},
    {"line", 4, S_LINE},
    {"rectangle", 9, S_RECTANGLE},
    {"point", 5, S_POINT},
    {"cpoint", 6, S_CPOINT},
    {"sleep", 5, S_SLEEP},
    {"text", 4, S_TEXT},
    {"ctext", 5, S_CTEXT},
    {"symbol", 6, S_SYMBOL},
    {"symbolsize", 0, S_SYMBOLSIZE},
    {"gm_symbolsize", 0, S_GMSYMBOLSIZE},
    {"pointcloud", 0, S_POINTCLOUD},
    {"scatter", 0, S_SCATTER},
    {"scattervalue", 8, S_SCATTERVALUE},
    {"scatterlabel", 10, S_SCATTERLABEL},
    {"scatterweight", 10, S_SCATTERWEIGHT},
    {"scatterline", 8, S_SCATTERLINE},
    {"pieslice", 0, S_PIESLICE},
    {"polybegin", 0, S_POLYBEGIN},
    {"polyend", 0, S_POLYEND},
    {"natscale", 0, S_NATSCALE},
    {"tsnatscale", 0, S_TSNATSCALE},
};

// Reads width, height and three colour numbers by position, then leaves the options to the
// standard parser. The graph is begun only after every check has passed, so a refused line does
// not start one.
int sub_init()
{
    double size[2];
    int rgb[3];
    if (int rc = read_nums(size, 2, false))
        return rc;
    for (int& c : rgb)
        if (int rc = read_int(&c))
            return rc;
    prs_spec_reset();
    if (int rc = prs_standard_plain(prs_notallowed, prs_optional))
        return rc;
    const int usepens = prs_opt_onoff("usepens", 7, 0);
    const int live = prs_opt_onoff("live", 4, 0);
    // This check follows the two option reads, so that an option neither of them asked for can be
    // reported.
    if (int rc = prs_opt_check())
        return rc;
    if (int rc = prs_check_rrange("xsize", size[0], 1, 20))
        return rc;
    if (int rc = prs_check_rrange("ysize", size[1], 1, 20))
        return rc;
    // The last argument is the mode: 2 when live is on, 1 when it is off or not given.
    gdi_begin(size[0], size[1], rgb[0], rgb[1], rgb[2], usepens, live ? 2 : 1);
    return 0;
}

// "= numbers": the pattern's positions in dash units of the longer side.
int sub_linedash()
{
    if (int rc = read_equals())
        return rc;
    // {n, p0 = 0, p1 ... p(n-1), pn = 0}: up to 18 positions after p0.
    int dash[GREC_DASHLEN] = {};
    // The longer side is the unit of length for the pattern. Before a graph has a size both sides
    // may be 0, and the fixed 32000 then keeps the division below from dividing by zero.
    const double w = grec_state.width > grec_state.height ? grec_state.width : grec_state.height;
    const double side = w > 0 ? w : 32000.0;
    double pos = 0;
    int count = 0;
    // The loop ends at the last position the record has room for. Numbers beyond that stay on the
    // line and are refused by nothing_follows instead of being dropped.
    while (count < GREC_DASHMAX - 1) {
        const char* t = tok_next(tok_delims_nominus);
        if (!*t)
            break;
        double v = 0;
        if (lex_atod(t, &v, false))
            return err_msg(RC_SYNTAX);
        // The numbers typed are lengths, while the record holds running positions, hence the sum.
        // With a side of 32000, the entries 320 and 160 give 650 and then 975, before graph
        // scaling and rounding.
        pos += v / side * 65000.0;
        const double g = std::floor(gdi_gscale(pos) + 0.5);
        // The bound of 1e9 keeps the cast below within int, and rejects a sum that has grown to
        // infinity.
        if (!std::isfinite(g) || std::fabs(g) > 1e9)
            return err_msg(RC_SYNTAX);
        // Storing starts at index 2 because index 0 holds the count and index 1 the fixed starting
        // position 0.
        dash[2 + count++] = static_cast<int>(g);
    }
    if (int rc = nothing_follows())
        return rc;
    // The count includes the starting position: three numbers give 4. No numbers at all give 0, an
    // empty pattern, and are not an error.
    dash[0] = count ? count + 1 : 0;
    grec_linedash(dash);
    return 0;
}

// text and ctext: the rest of the line after the one character following
// the last token, character entities expanded.
int draw_text(bool at, double x, double y)
{
    // Exactly one character, the separator after the last token, is skipped; further blanks belong
    // to the text and are kept.
    const char* r = tok_rest();
    if (*r)
        ++r;
    char raw[GREC_TEXTMAX + 1];
    std::strncpy(raw, r, GREC_TEXTMAX);
    // strncpy adds no terminator when the source fills the buffer, so the last byte is set by
    // hand. Longer text is cut to GREC_TEXTMAX bytes before its entities are expanded.
    raw[GREC_TEXTMAX] = '\0';
    if (!raw[0])
        return 0;
    char text[GREC_TEXTMAX + 1];
    qtx_expandchars(text, raw);
    if (at)
        grec_text(gdi_unit(gdi_xpos(x)), gdi_unit(gdi_ypos(y)), text);
    else
        grec_ctext(text);
    return 0;
}

// Takes a font name either in plain or compound quotes, which lets it hold blanks, or as a single
// blank-delimited word. An empty name is refused in both forms.
int sub_textfont()
{
    if (int rc = read_equals())
        return rc;
    const char* p = tok_skip_white();
    std::string name;
    const char *b = nullptr, *e = nullptr, *after = nullptr;
    if ((*p == '"' || (*p == '`' && p[1] == '"')) && tok_quoted_span(p, &b, &e, &after) == 0) {
        name.assign(b, e);
        // The quoted name was read from the raw line, not through the tokenizer. Restarting the
        // tokenizer after the closing quote lets nothing_follows look at what really remains.
        tok_begin(after);
    } else {
        name = tok_next(tok_delims_blank);
    }
    if (name.empty())
        return err_msg(RC_SYNTAX);
    if (int rc = nothing_follows())
        return rc;
    grec_textfont(name.c_str());  // cut to 127 characters
    return 0;
}

// Computes axis limits and a step and leaves them in r(); nothing is recorded. The two limits may
// be missing values, but the number of points may not.
int sub_natscale()
{
    double v[3];
    if (int rc = read_nums(v, 2, true))
        return rc;
    if (int rc = read_num(&v[2], false))
        return rc;
    if (int rc = nothing_follows())
        return rc;
    // Earlier results are cleared only once the line has parsed, so a syntax error leaves them as
    // they were.
    res_r_clear();
    double min = v[0], max = v[1], step = 0;
    int n = static_cast<int>(std::trunc(v[2]));
    // Fewer than two points cannot span a range, so the limits are kept as given and become the
    // two points. "natscale 0 10 1" returns n 2, delta 10, min 0 and max 10. From two points on,
    // scale_natural may change the count as well as the limits.
    if (n < 2) {
        n = 2;
        step = max - min;
    } else {
        n = scale_natural(v[0], v[1], n, &min, &max, &step);
    }
    res_r_scalar("delta", step);
    res_r_scalar("max", max);
    res_r_scalar("min", min);
    res_r_scalar("n", n);
    return 0;
}

// serset xvar yvar [...]: the 1-based variable numbers become 0-based.
int read_plotargs(int* serset, int* xvar, int* yvar)
{
    if (int rc = read_int(serset))
        return rc;
    if (int rc = read_int(xvar))
        return rc;
    if (int rc = read_int(yvar))
        return rc;
    --*xvar;
    --*yvar;
    return 0;
}

// Handles the registers that take "= exp". The expression arrives finite, but scaling it can still
// give a value that is not, which is why several branches test again before recording.
int sub_register(int s)
{
    double v = 0;
    if (int rc = read_exp(&v))
        return rc;
    switch (s) {
    case S_LINEWIDTH:
        // The limits apply to the number as typed; scaling to graph units comes after the check.
        if (int rc = prs_check_rrange("gm_linewidth", v, 0, 100))
            return rc;
        grec_linewidth(gdi_gscale(v));
        break;
    case S_SHADELEVEL:
        if (int rc = prs_check_rrange("level", v, 0, 100))
            return rc;
        grec_shadelevel(v);
        break;
    case S_TEXTSIZE: grec_textsize(v); break;
    case S_GMTEXTSIZE: {
        const double pts = gdi_topoints(gdi_gscale(v));
        if (!std::isfinite(pts))
            return err_msg(RC_SYNTAX);
        grec_textsize(pts);
        break;
    }
    case S_TEXTANGLE:
        if (int rc = prs_check_rrange("textangle", v, -360, 360))
            return rc;
        // The angle is recorded in tenths of a degree: 45 becomes 450, and the accepted range
        // becomes -3600 to 3600.
        grec_textangle(gdi_unit(10 * v));
        break;
    case S_XALPHA: grec_xalpha(v); break;
    case S_XBETA: grec_xbeta(v); break;
    case S_YALPHA: grec_yalpha(v); break;
    case S_YBETA: grec_ybeta(v); break;
    case S_GBETA: grec_gbeta(v); break;
    case S_GMJITTER: {
        const double j = gdi_gscale(v);
        if (!std::isfinite(j))
            return err_msg(RC_SYNTAX);
        grec_jitter(j);
        break;
    }
    case S_JITTERSEED: grec_jitterseed(v); break;
    case S_SYMBOLSIZE: {
        const double d = gdi_xdist(v);
        if (!std::isfinite(d))
            return err_msg(RC_SYNTAX);
        grec_symbolsize(gdi_unit(d));
        break;
    }
    case S_GMSYMBOLSIZE: {
        // Half the scaled size is recorded here, whereas symbolsize records its converted distance
        // without halving.
        const double d = gdi_gscale(v) / 2;
        if (!std::isfinite(d))
            return err_msg(RC_SYNTAX);
        grec_symbolsize(gdi_unit(d));
        break;
    }
    default: break;
    }
    return 0;
}

// moveto, lineto, rmoveto, rlineto, their gm_ forms, line, rectangle,
// point: coordinates that may be missing, then the record.
int sub_coords(int s)
{
    const int n = (s == S_LINE || s == S_RECTANGLE) ? 4 : 2;
    double v[4];
    bool skip = false;
    if (int rc = read_coords(v, n, &skip))
        return rc;
    // Leftover text is checked before the skip, so a line with a missing coordinate must still be
    // well formed to pass silently.
    if (int rc = nothing_follows())
        return rc;
    if (skip)
        return 0;
    double g[4];
    switch (s) {
    case S_MOVETO:
    case S_LINETO:
    case S_POINT:
        g[0] = gdi_xpos(v[0]);
        g[1] = gdi_ypos(v[1]);
        break;
    // Relative moves are lengths, not places, so they go through the distance conversions. The gm_
    // forms below use the graph scale alone for both axes.
    case S_RMOVETO:
    case S_RLINETO:
        g[0] = gdi_xdist(v[0]);
        g[1] = gdi_ydist(v[1]);
        break;
    case S_GMRMOVETO:
    case S_GMRLINETO:
        g[0] = gdi_gscale(v[0]);
        g[1] = gdi_gscale(v[1]);
        break;
    default:  // line, rectangle
        g[0] = gdi_xpos(v[0]);
        g[1] = gdi_ypos(v[1]);
        g[2] = gdi_xpos(v[2]);
        g[3] = gdi_ypos(v[3]);
        break;
    }
    if (!finite_all(g, n))
        return 0;  // as a missing coordinate: nothing to draw
    int u[4];
    // Only the first n elements of g are set, so both the finite test and this loop stop at n.
    // Converting after the test means no infinite or undefined coordinate reaches the integer
    // conversion.
    for (int i = 0; i < n; ++i)
        u[i] = gdi_unit(g[i]);
    switch (s) {
    case S_MOVETO: grec_moveto(u[0], u[1]); break;
    case S_LINETO: grec_lineto(u[0], u[1]); break;
    case S_POINT: grec_point(u[0], u[1]); break;
    case S_RMOVETO:
    case S_GMRMOVETO: grec_rmoveto(u[0], u[1]); break;
    case S_RLINETO:
    case S_GMRLINETO: grec_rlineto(u[0], u[1]); break;
    case S_LINE: grec_line(u[0], u[1], u[2], u[3]); break;
    case S_RECTANGLE:
        // A rectangle without width or height is not recorded. The test uses the world coordinates
        // as typed: corners 10 5 and 10 20 share x = 10, so nothing is drawn, though line would
        // record the same four numbers.
        if (v[2] != v[0] && v[3] != v[1])
            grec_rect(u[0], u[1], u[2], u[3]);
        break;
    default: break;
    }
    return 0;
}

// Serves the five scatter subcommands, which share their first three arguments. scatter and
// scatterline end there; the others read one more variable number, also lowered by one to count
// from 0.
int sub_plot(int s)
{
    int serset = 0, xvar = 0, yvar = 0;
    if (int rc = read_plotargs(&serset, &xvar, &yvar))
        return rc;
    if (s == S_SCATTER || s == S_SCATTERLINE) {
        if (int rc = nothing_follows())
            return rc;
        if (s == S_SCATTER)
            grec_scatter(serset, xvar, yvar);
        else
            grec_scatterline(serset, xvar, yvar);
        return 0;
    }
    int var = 0;
    if (int rc = read_int(&var))
        return rc;
    --var;
    if (s == S_SCATTERWEIGHT) {
        double scale = 0;
        if (int rc = read_num(&scale, false))
            return rc;
        if (int rc = nothing_follows())
            return rc;
        grec_scatterweight(serset, xvar, yvar, var, scale);
        return 0;
    }
    // For values and labels the rest of the line is not checked here; it is left for the called
    // command to read.
    if (s == S_SCATTERVALUE)
        return gdi_scattervalue_cmd(serset, xvar, yvar, var);
    return gdi_scatterlabel_cmd(serset, xvar, yvar, var);
}

// Maps a code to its branch. Codes with the same argument form share a branch, which parses once
// and then tests the code again to choose the recorder call.
int dispatch(int s)
{
    int code = 0;
    int rgb[3];
    switch (s) {
    case S_INIT: return sub_init();
    case S_RESETREGS:
        if (int rc = nothing_follows())
            return rc;
        gdi_resetregs();
        return 0;
    case S_UPDATE:
        if (int rc = nothing_follows())
            return rc;
        grec_update();
        return 0;
    case S_END:
        if (int rc = nothing_follows())
            return rc;
        gdi_close();
        return 0;
    case S_PEN: {
        // text after the number is ignored
        if (int rc = read_equals())
            return rc;
        if (int rc = read_int(&code))
            return rc;
        if (int rc = prs_check_irange("pen", code, 1, 9))
            return rc;
        grec_pen(code);
        return 0;
    }
    case S_LINERGB:
    case S_SHADERGB:
    case S_TEXTRGB:
        if (int rc = read_rgb(rgb))
            return rc;
        if (s == S_LINERGB)
            grec_linergb(rgb[0], rgb[1], rgb[2]);
        else if (s == S_SHADERGB)
            grec_shadergb(rgb[0], rgb[1], rgb[2]);
        else
            grec_textrgb(rgb[0], rgb[1], rgb[2]);
        return 0;
    case S_LINEDASH: return sub_linedash();
    case S_PENCHANGE:
    case S_SHADECHANGE:
    case S_TEXTCHANGE:
    case S_CPOINT:
    case S_POLYBEGIN:
    case S_POLYEND:
        if (int rc = nothing_follows())
            return rc;
        if (s == S_PENCHANGE)
            grec_penchange();
        else if (s == S_SHADECHANGE)
            grec_shadechange();
        else if (s == S_TEXTCHANGE)
            grec_textchange();
        else if (s == S_CPOINT)
            grec_cpoint();
        else if (s == S_POLYBEGIN)
            grec_polybegin();
        else
            grec_polyend();
        return 0;
    case S_CONNECTTYPE: {
        // All four words must be written in full, so "stairstep" cannot be taken as a short form
        // of "stairstep_up".
        static const keyword types[] = {
            {"direct", 0, 1}, {"stairstep", 0, 2}, {"stairstep_up", 0, 3}, {"ascending", 0, 4}};
        if (int rc = keyword_register(types, &code))
            return rc;
        grec_connecttype(code);
        return 0;
    }
    case S_CONNECTMISSING:
    case S_RECORD:
    case S_MAYBEDRAW:
        if (int rc = yes_no(&code))
            return rc;
        if (s == S_CONNECTMISSING)
            grec_connectmissing(code);
        else if (s == S_RECORD)
            grec_setrecord(code != 0);
        else
            grec_setdevices(code != 0);
        return 0;
    case S_SHADEPATTERN: {
        // The code is the pattern number less one, so pattern3 gives 2; none and background have
        // codes of their own. pattern1 needs 8 letters and pattern10 needs 9, which keeps the
        // shorter word from matching the longer name.
        static const keyword patterns[] = {{"pattern1", 8, 0},  {"pattern2", 8, 1}, {"pattern3", 8, 2},
                                           {"pattern4", 8, 3},  {"pattern5", 8, 4}, {"pattern6", 8, 5},
                                           {"pattern7", 8, 6},  {"pattern8", 8, 7}, {"pattern9", 8, 8},
                                           {"pattern10", 9, 9}, {"none", 4, 99},    {"background", 10, 100}};
        if (int rc = keyword_register(patterns, &code))
            return rc;
        grec_shadepattern(code);
        return 0;
    }
    case S_TEXTHALIGN: {
        static const keyword h[] = {{"left", 4, 0}, {"center", 6, 1}, {"right", 5, 2}};
        if (int rc = keyword_register(h, &code))
            return rc;
        grec_texthalign(code);
        return 0;
    }
    case S_TEXTVALIGN: {
        static const keyword v[] = {{"top", 3, 0}, {"middle", 6, 1}, {"baseline", 8, 2}, {"bottom", 6, 3}};
        if (int rc = keyword_register(v, &code))
            return rc;
        grec_textvalign(code);
        return 0;
    }
    case S_XTRANSFORM:
    case S_YTRANSFORM: {
        static const keyword m[] = {{"linear", 0, 1}, {"ln", 0, 2}};
        if (int rc = keyword_register(m, &code))
            return rc;
        if (s == S_XTRANSFORM)
            grec_xtransform(code);
        else
            grec_ytransform(code);
        return 0;
    }
    case S_TEXTFONT: return sub_textfont();
    case S_XBOUNDS:
    case S_YBOUNDS: {
        double b[2];
        if (int rc = read_equals())
            return rc;
        if (int rc = read_nums(b, 2, false))
            return rc;
        if (int rc = nothing_follows())
            return rc;
        if (s == S_XBOUNDS)
            grec_xbounds(b[0], b[1]);
        else
            grec_ybounds(b[0], b[1]);
        return 0;
    }
    case S_SLEEP: {
        double ms = 0;
        if (int rc = read_num(&ms, false))
            return rc;
        if (int rc = nothing_follows())
            return rc;
        // The range is checked before rounding, which also ensures that the value fits an int.
        // Halves round up: 2.5 becomes 3, and 1.4 becomes 1.
        if (int rc = prs_check_rrange("time", ms, 1, 100000))
            return rc;
        grec_sleep(static_cast<int>(std::floor(ms + 0.5)));
        return 0;
    }
    case S_TEXT: {
        double v[2];
        bool skip = false;
        if (int rc = read_coords(v, 2, &skip))
            return rc;
        // The converted position is tested here because draw_text turns it into integer units
        // without a check of its own. A missing or non-finite position leaves the text unread and
        // draws nothing.
        if (skip || !std::isfinite(gdi_xpos(v[0])) || !std::isfinite(gdi_ypos(v[1])))
            return 0;
        return draw_text(true, v[0], v[1]);
    }
    case S_CTEXT: return draw_text(false, 0, 0);
    case S_SYMBOL: {
        std::string w;
        if (int rc = read_keyword(w))
            return rc;
        code = match(w, symbols, std::size(symbols));
        if (code < 0)
            return err_notallowed(w.c_str());
        grec_symbol(code);
        return 0;
    }
    case S_POINTCLOUD: {
        int set = 0, first = 0, second = 0;
        double b[4];
        if (int rc = read_int(&set))
            return rc;
        if (int rc = read_int(&first))
            return rc;
        if (int rc = read_int(&second))
            return rc;
        // Missing values are refused in the box, unlike the coordinates of the drawing
        // subcommands. A box that parses but has no finite graph position is quietly not drawn.
        if (int rc = read_nums(b, 4, false))
            return rc;
        if (int rc = nothing_follows())
            return rc;
        const double g[4] = {gdi_xpos(b[0]), gdi_ypos(b[1]), gdi_xpos(b[2]), gdi_ypos(b[3])};
        if (!finite_all(g, 4))
            return 0;
        const int box[4] = {gdi_unit(g[0]), gdi_unit(g[1]), gdi_unit(g[2]), gdi_unit(g[3])};
        grec_pointcloud(set, first, second, box);
        return 0;
    }
    case S_PIESLICE: {
        double v[5];
        bool skip = false;
        if (int rc = read_coords(v, 3, &skip))
            return rc;
        // Centre and radius may be missing, but the two numbers after them must be real numbers
        // even when the slice is going to be skipped. Those two are recorded as typed, without
        // conversion.
        if (int rc = read_nums(v + 3, 2, false))
            return rc;
        if (int rc = nothing_follows())
            return rc;
        if (skip)
            return 0;
        const double g[5] = {gdi_xpos(v[0]), gdi_ypos(v[1]), gdi_xdist(v[2]), v[3], v[4]};
        if (!finite_all(g, 5))
            return 0;
        grec_pie(gdi_unit(g[0]), gdi_unit(g[1]), gdi_unit(g[2]), v[3], v[4]);
        return 0;
    }
    case S_MOVETO:
    case S_LINETO:
    case S_RMOVETO:
    case S_RLINETO:
    case S_GMRMOVETO:
    case S_GMRLINETO:
    case S_LINE:
    case S_RECTANGLE:
    case S_POINT: return sub_coords(s);
    case S_NATSCALE: return sub_natscale();
    case S_TSNATSCALE: return cmd__tsnatscale(0);
    case S_SCATTER:
    case S_SCATTERLINE:
    case S_SCATTERVALUE:
    case S_SCATTERLABEL:
    case S_SCATTERWEIGHT: return sub_plot(s);
    // Everything not named above is taken to be an "= exp" register. A new code without a branch
    // here would be parsed that way and then fall through sub_register, returning 0 and recording
    // nothing.
    default: return sub_register(s);
    }
}

}  // namespace

// Entry point of the command; the integer argument is not used. An unknown first word is refused
// before any argument is read. On success the tokenizer stands just after that word, which is
// where the readers expect to begin.
int cmd_gdi(int)
{
    const std::string word = tok_next(tok_delims_std);
    const int s = match(word, subcommands, std::size(subcommands));
    if (s < 0)
        return err_msg(RC_UNRECOGNIZED);
    return dispatch(s);
}
