// The PostScript and EPS device: the prolog, the cached styles, the
// drawing primitives, markers, texts, pies, dashes and the trailer.  The
// observation opcodes are in ps_plot.cpp.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ps_internal.h"
#include "zanto/core/fileio.h"
#include "zanto/core/pending_file.h"
#include "zanto/render/gdev.h"
#include "zanto/render/gdi.h"
#include "zanto/render/gprefs.h"
#include "zanto/render/grec.h"
#include "zanto/core/lex.h"
#include "zanto/output/pager.h"
#include "zanto/platform/settings.h"
#include "zanto/render/strokefont.h"

namespace {

constexpr std::size_t FLUSH_AT = 1 << 16;  // bytes buffered before a write

psw_ctx contexts[2];

// ---- Writing ---------------------------------------------------------------------------

void flush(psw_ctx& c)
{
    if (c.out.empty())
        return;
    if (!c.write_failed) {
        const long n = fio_write(c.fd, c.out.data(), c.out.size());
        if (n < 0 || static_cast<std::size_t>(n) != c.out.size())
            c.write_failed = true;
    }
    c.out.clear();
}

}  // namespace

void psw_line(psw_ctx& c, const char* text)
{
    if (c.write_failed)
        return;
    c.out += text;
    c.out += "\r\n";
    if (c.out.size() >= FLUSH_AT)
        flush(c);
}

void psw_linef(psw_ctx& c, const char* format, ...)
{
    char buf[256];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    psw_line(c, buf);
}

long long psw_round(double v)
{
    const double r = std::floor(v + 0.5);
    if (!(r == r))
        return 0;
    return static_cast<long long>(std::clamp(r, -1.0e15, 1.0e15));
}

namespace {

int clamp_int(long long v) { return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX)); }

// The old graph's rounding, muldiv(a, b, c) = ((2ab / c) + 1) / 2.
long long muldiv(long long a, long long b, long long c) { return gdev_muldiv(a, b, c); }

int xmetric() { return std::max(1, grec_state.width); }
int ymetric() { return std::max(1, grec_state.height); }

// A string operand: "(", ")" and "\" escaped; control characters as octal
// escapes, so no line end of the text breaks the file's lines.
std::string ps_string(const char* text, std::size_t n)
{
    std::string s;
    s.reserve(n + 2);
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char ch = static_cast<unsigned char>(text[i]);
        if (ch == '(' || ch == ')' || ch == '\\') {
            s += '\\';
            s += static_cast<char>(ch);
        } else if (ch < 32 || ch == 127) {
            char o[8];
            std::snprintf(o, sizeof o, "\\%03o", ch);
            s += o;
        } else {
            s += static_cast<char>(ch);
        }
    }
    return s;
}

// A face usable as a literal name: printable ASCII without blanks or the
// delimiters of the language.
bool ps_nameok(const char* face)
{
    if (!*face)
        return false;
    for (const char* p = face; *p; ++p) {
        const unsigned char ch = static_cast<unsigned char>(*p);
        if (ch <= 32 || ch >= 127 || std::strchr("()<>[]{}/%", ch))
            return false;
    }
    return true;
}

// The face (with a suffix) as code that pushes the name: "/F" or "(F) cvn".
std::string ps_facename(const char* face, const char* suffix)
{
    if (ps_nameok(face))
        return std::string("/") + face + suffix;
    const std::string f = std::string(face) + suffix;
    return "(" + ps_string(f.data(), f.size()) + ") cvn";
}

// The face for a comment line: control characters dropped.
std::string ps_facecomment(const char* face)
{
    std::string s;
    for (const char* p = face; *p; ++p)
        if (static_cast<unsigned char>(*p) >= 32 && *p != 127)
            s += *p;
    return s;
}

// ---- Colours ---------------------------------------------------------------------------

// The colour source: the pen table with use pens on, else the recorded
// colour through the printing colour mode.
void colour_of(const psw_ctx& c, int pen, const int recorded[3], int out[3])
{
    if (grec_state.usepens) {
        const psw_pen& p = c.pens[std::clamp(pen, 0, 9)];
        out[0] = p.red;
        out[1] = p.green;
        out[2] = p.blue;
        return;
    }
    for (int i = 0; i < 3; ++i)
        out[i] = recorded[i];
    gdev_colormode(out, settings.printcolor);
}

// "name {r g b} def" or the CMYK form; the fractions are the caller's.
void write_colourdef(psw_ctx& c, const char* rgbname, const char* cmykname, const double f[3])
{
    if (c.cmyk) {
        double k[4];
        psw_rgb2cmyk(f, k);
        psw_linef(c, "/%s {%.3f %.3f %.3f %.3f} def", cmykname, k[0], k[1], k[2], k[3]);
    } else {
        psw_linef(c, "/%s {%.3f %.3f %.3f} def", rgbname, f[0], f[1], f[2]);
    }
}

bool differs(const double a[3], const double b[3]) { return a[0] != b[0] || a[1] != b[1] || a[2] != b[2]; }

double linewidth_of(const psw_ctx& c, int pen)
{
    if (grec_state.usepens) {
        // A thickness below 1 (which the settings never give) counts as 1.
        const int t = std::max(1, c.pens[std::clamp(pen, 0, 9)].thick);
        return (t - 1) * 0.05 + 0.1;
    }
    return std::max(0.12, gdi_topoints(grec_state.linewidth));
}

// ---- The prolog ------------------------------------------------------------------------

// The procedure set, with $L, $F and $T for setting the line, fill and
// text colour.
const char* const PROCS[] = {
    "/Sbgfill {4 dict begin /y1 exch def /x1 exch def /y0 exch def /x0 exch def",
    " newpath x0 y0 moveto x1 y0 lineto x1 y1 lineto x0 y1 lineto closepath fill end} def",
    "/Spt {$L Slw setlinewidth newpath yratio mul exch xratio mul exch moveto Slw 0 rlineto",
    " Lcs stroke Lcr} def",
    "/Sln {$L Slw setlinewidth newpath yratio mul exch xratio mul exch 4 2 roll",
    " yratio mul exch xratio mul exch moveto lineto stroke} def",
    "/Stxtl {5 dict begin /t exch def /s exch def /a exch def /y exch def /x exch def $T",
    " x xratio mul y yratio mul moveto a rotate s yratio mul fntsize t show stroke a neg rotate end} def",
    "/Stxtc {5 dict begin /t exch def /s exch def /a exch def /y exch def /x exch def $T",
    " x xratio mul y yratio mul moveto a rotate s yratio mul fntsize",
    " t stringwidth pop 2 div neg 0 rmoveto t show stroke a neg rotate end} def",
    "/Stxtr {5 dict begin /t exch def /s exch def /a exch def /y exch def /x exch def $T",
    " x xratio mul y yratio mul moveto a rotate s yratio mul fntsize",
    " t stringwidth pop neg 0 rmoveto t show stroke a neg rotate end} def",
    "/Srect {5 dict begin /f exch def yratio mul /y1 exch def xratio mul /x1 exch def",
    " yratio mul /y0 exch def xratio mul /x0 exch def",
    " newpath x0 y0 moveto x1 y0 lineto x1 y1 lineto x0 y1 lineto closepath",
    " f 1 eq {gsave $F fill grestore} if $L Slw setlinewidth stroke end} def",
    "/Stri {4 dict begin /f exch def xratio mul /r exch def yratio mul /y exch def xratio mul /x exch def",
    " newpath x y r add moveto x r 3 sqrt mul 2 div sub y r 2 div sub lineto",
    " x r 3 sqrt mul 2 div add y r 2 div sub lineto closepath",
    " f 1 eq {gsave $F fill grestore} if $L Slw setlinewidth stroke end} def",
    "/Soldtri {4 dict begin /f exch def xratio mul /r exch def yratio mul /y exch def xratio mul /x exch def",
    " newpath x r sub y r sub moveto x r add y r sub lineto x y r add lineto closepath",
    " f 1 eq {gsave $F fill grestore} if $L Slw setlinewidth stroke end} def",
    "/Sdia {4 dict begin /f exch def xratio mul /r exch def yratio mul /y exch def xratio mul /x exch def",
    " newpath x r sub y moveto x y r sub lineto x r add y lineto x y r add lineto closepath",
    " f 1 eq {gsave $F fill grestore} if $L Slw setlinewidth stroke end} def",
    "/Scc {4 dict begin /f exch def xratio mul /r exch def yratio mul /y exch def xratio mul /x exch def",
    " newpath x r add y moveto x y r 0 360 arc closepath",
    " f 1 eq {gsave $F fill grestore} if $L Slw setlinewidth stroke end} def",
    "/Spie {6 dict begin /f exch def /a1 exch def /a0 exch def xratio mul /r exch def",
    " yratio mul /y exch def xratio mul /x exch def",
    " newpath x y moveto x y r a0 a1 arc closepath",
    " f 1 eq {gsave $F fill grestore} if $L Slw setlinewidth stroke end} def",
    "/Splu {3 dict begin xratio mul /r exch def yratio mul /y exch def xratio mul /x exch def",
    " newpath x r sub y moveto x r add y L x y r sub moveto x y r add L end} def",
    "/Scro {3 dict begin xratio mul /r exch def yratio mul /y exch def xratio mul /x exch def",
    " newpath x r sub y r sub moveto x r add y r add L x r add y r sub moveto x r sub y r add L end} def",
    "/Sm {yratio mul exch xratio mul exch moveto} def",
    "/Sl {yratio mul exch xratio mul exch L} def",
    "/SPl {yratio mul exch xratio mul exch PL} def",
    "/Lcs {currentlinecap 1 setlinecap} def",
    "/Lcr {setlinecap} def",
    "/Sbp {newpath} def",
    "/Sep {closepath 1 eq {gsave $F fill grestore} if $L Slw setlinewidth Lcs stroke Lcr} def",
    "/cp {currentpoint} def",
    "/M {moveto} def",
    "/rm {rmoveto} def",
    "/S {stroke} def",
    "/L {$L Slw setlinewidth lineto Lcs stroke Lcr} def",
    "/PL {$L Slw setlinewidth lineto} def",
    "/MF {exch findfont dup length dict begin {1 index /FID ne {def} {pop pop} ifelse} forall",
    " /Encoding ISOLatin1Encoding def currentdict end definefont pop} def",
};

void write_procs(psw_ctx& c)
{
    const char* l = c.cmyk ? "Slcmyk setcmykcolor" : "Slrgb setrgbcolor";
    const char* f = c.cmyk ? "Sscmyk setcmykcolor" : "Ssrgb setrgbcolor";
    const char* t = c.cmyk ? "Stcmyk setcmykcolor" : "Strgb setrgbcolor";
    for (const char* p : PROCS) {
        std::string s;
        for (; *p; ++p) {
            if (p[0] == '$' && (p[1] == 'L' || p[1] == 'F' || p[1] == 'T')) {
                s += p[1] == 'L' ? l : p[1] == 'F' ? f : t;
                ++p;
            } else {
                s += *p;
            }
        }
        psw_line(c, s.c_str());
    }
    // The colours start black, so drawing before the first style record
    // is still a valid program.
    if (c.cmyk) {
        psw_line(c, "/Slcmyk {0 0 0 1} def");
        psw_line(c, "/Sscmyk {0 0 0 1} def");
        psw_line(c, "/Stcmyk {0 0 0 1} def");
    } else {
        psw_line(c, "/Slrgb {0 0 0} def");
        psw_line(c, "/Ssrgb {0 0 0} def");
        psw_line(c, "/Strgb {0 0 0} def");
    }
}

void reset_caches(psw_ctx& c)
{
    for (int i = 0; i < 3; ++i)
        c.textrgb[i] = c.fillrgb[i] = c.linergb[i] = -1;
    c.textsize = -1;
    c.linewidth = -1;
    c.fillpattern = -1;
    c.pathopen = 0;
}

void prolog(psw_ctx& c)
{
    reset_caches(c);
    // Lines start solid in every graph (the begin record has reset the
    // recorded pattern), whatever an earlier export left in the context.
    std::memcpy(c.dash, grec_state.dash, sizeof c.dash);
    c.dashing = false;
    c.curx = c.cury = 0;
    c.width = c.usegphsize ? grec_state.xsize : c.xsize;
    c.height = c.usegphsize ? grec_state.ysize : c.ysize;
    const double lw = linewidth_of(c, 0);
    const double mag = c.mag / 100.0, xm = c.xmag / 100.0, ym = c.ymag / 100.0;
    const double W = mag * xm * c.width * 72, H = mag * ym * c.height * 72;
    c.pointsw = W;
    c.pointsh = H;
    c.xratio = mag * (c.width * 72 / xmetric()) * xm;
    c.yratio = mag * (c.height * 72 / ymetric()) * ym;
    const bool landscape = c.orientation == 1;
    if (c.eps) {
        const double bw = landscape ? H : W, bh = landscape ? W : H;
        psw_line(c, "%!PS-Adobe-2.0 EPSF-2.0");
        psw_line(c, "%% This is a Zanto generated postscript file");
        psw_linef(c, "%%%%BoundingBox: %d %d %d %d", 0, 0, psw_bboxupper(bw), psw_bboxupper(bh));
        psw_linef(c, "%%%%HiResBoundingBox: %.3f %.3f %.3f %.3f", 0.0, 0.0, bw, bh);
        psw_line(c, ("%%DocumentNeededResources: font " + ps_facecomment(c.fontface)).c_str());
    } else {
        psw_line(c, "%!PS-Adobe-2.0");
        psw_line(c, "%% This is a Zanto generated postscript file");
        if (c.logo) {
            flush(c);
            if (!c.write_failed && psout_logoprocs(c.fd))
                c.write_failed = true;
        }
    }
    psw_linef(c, "/xratio %.6f def", c.xratio);
    psw_linef(c, "/yratio %.6f def", c.yratio);
    write_procs(c);
    const std::string face = ps_facename(c.fontface, ""), latin = ps_facename(c.fontface, "-Latin1");
    psw_line(c, (face + " " + latin + " MF").c_str());
    psw_line(c, ("/reg {" + latin + " findfont 1 scalefont setfont } def ").c_str());
    psw_line(c, ("/fntsize {" + latin + " findfont exch scalefont setfont } def ").c_str());
    if (c.eps) {
        if (landscape) {
            psw_linef(c, "%.4f %.4f translate", 0.0, W);
            psw_line(c, "-90 rotate");
        }
    } else if (c.orientation == 0) {
        psw_linef(c, "%.4f %.4f translate", c.lmargin * 72, (c.pageheight - (mag * c.height * ym + c.tmargin)) * 72);
    } else if (landscape) {
        psw_linef(c, "%.4f %.4f translate", (c.pagewidth - (mag * c.height * ym + c.tmargin)) * 72,
                  (c.pageheight - c.lmargin) * 72);
        psw_line(c, "-90 rotate");
    }
    psw_linef(c, "/Slw %.3f def", lw);
    c.penwidth = lw;
    int bg[3];
    colour_of(c, 0, grec_state.background, bg);
    const double f[3] = {bg[0] / 255.0, bg[1] / 255.0, bg[2] / 255.0};
    if (c.cmyk) {
        double k[4];
        psw_rgb2cmyk(f, k);
        psw_linef(c, "%.3f %.3f %.3f %.3f setcmykcolor", k[0], k[1], k[2], k[3]);
    } else {
        psw_linef(c, "%.3f %.3f %.3f setrgbcolor", f[0], f[1], f[2]);
    }
    psw_linef(c, "%d %d %.3f %.3f Sbgfill", 0, 0, W, H);
}

void trailer(psw_ctx& c)
{
    c.pathopen = 0;
    if (!c.eps && c.logo)
        psw_linef(c, "%.3f %.3f %d Zlogo", c.pointsw, -10.0, 8);
    psw_line(c, "S showpage");
    psw_line(c, "%%EOF");
}

// ---- Styles ----------------------------------------------------------------------------

void linestyle(psw_ctx& c)
{
    int rgb[3];
    colour_of(c, grec_state.pen, grec_state.linecolor, rgb);
    const double w = linewidth_of(c, grec_state.pen);
    std::memcpy(c.dash, grec_state.dash, sizeof c.dash);
    c.dashing = false;
    if (w != c.linewidth) {
        c.linewidth = w;
        c.penwidth = w;
        psw_linef(c, "/Slw %.3f def", w);
    }
    const double f[3] = {rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0};
    if (differs(f, c.linergb)) {
        std::memcpy(c.linergb, f, sizeof f);
        write_colourdef(c, "Slrgb", "Slcmyk", f);
    }
}

void fillstyle(psw_ctx& c)
{
    const int p = grec_state.fillpattern;
    c.fillpattern = p;
    double t = 1;
    if (p >= 0 && p <= 8) {
        c.fill = 1;
        t = (p + 1) / 10.0;
    } else if (p == 9) {
        c.fill = 1;
    } else if (p == 99) {
        c.fill = 0;
    } else if (p == 100) {
        c.fill = 1;
        t = 0;
    }
    int rgb[3];
    colour_of(c, grec_state.pen, grec_state.fillcolor, rgb);
    const double level = grec_state.filllevel;
    double f[3];
    for (int i = 0; i < 3; ++i)
        f[i] = 1 - t * (1 - rgb[i] / 255.0) * level / 100;
    if (differs(f, c.fillrgb)) {
        std::memcpy(c.fillrgb, f, sizeof f);
        write_colourdef(c, "Ssrgb", "Sscmyk", f);
    }
}

void textstyle(psw_ctx& c)
{
    int rgb[3];
    colour_of(c, grec_state.pen, grec_state.textcolor, rgb);
    if (c.zantofonts) {
        grec_fontsetup(grec_state.textsize, grec_state.textangle, grec_state.halign, grec_state.valign);
        return;
    }
    c.textsize = grec_state.textsize;
    c.textangle = (grec_state.textangle / 10) % 360;
    c.halign = grec_state.halign;
    c.valign = grec_state.valign;
    const double f[3] = {rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0};
    if (differs(f, c.textrgb)) {
        std::memcpy(c.textrgb, f, sizeof f);
        write_colourdef(c, "Strgb", "Stcmyk", f);
    }
}

// ---- Dashes ----------------------------------------------------------------------------

bool dashed(const psw_ctx& c) { return c.dash[0] > 0; }

int dash_unit(double v) { return static_cast<int>(std::clamp(v, -2e9, 2e9)); }

// The stroker's pieces are written undashed.
int dash_move(void* data, double x, double y, int)
{
    psw_ctx& c = *static_cast<psw_ctx*>(data);
    if (c.pathopen)
        psw_linef(c, "%d %d Sm", dash_unit(x), dash_unit(y));
    return 0;
}
int dash_line(void* data, double x, double y, int)
{
    psw_ctx& c = *static_cast<psw_ctx*>(data);
    psw_linef(c, c.pathopen ? "%d %d SPl" : "%d %d Sl", dash_unit(x), dash_unit(y));
    return 0;
}
int dash_seg(void* data, double x1, double y1, double x2, double y2, int)
{
    psw_linef(*static_cast<psw_ctx*>(data), "%d %d %d %d Sln", dash_unit(x1), dash_unit(y1), dash_unit(x2),
              dash_unit(y2));
    return 0;
}

// The dash context over max(xmetric, ymetric) graph units both ways.
void dashinit(psw_ctx& c)
{
    gdi_dashctx* d = &c.dashctx;
    const double m = std::max(xmetric(), ymetric());
    gdi_dashsetup(d, c.dash, 0, m, 0, m);
    gdi_dashhook_move(d, dash_move);
    gdi_dashhook_line(d, dash_line);
    gdi_dashhook_seg(d, dash_seg);
    gdi_dashhook_data(d, &c);
    c.dashing = true;
}

// The stroker's first axis is vertical.
void dash_to(psw_ctx& c, int x, int y)
{
    gdi_dashto(&c.dashctx, y, x);
    c.dashx = x;
    c.dashy = y;
}

// A line of more than gdi_dashcycles_walked pattern cycles walks its dashes
// only over the part the output can show and passes over the rest: a
// damaged graph's lines may reach far beyond the page with a pattern of a
// unit or two, megabytes of file nobody sees.  Shorter lines, and lines the
// output shows whole, walk every dash as before.

// What the output can show, in points of the graph's own axes (before the
// page placement): an EPS file its bounding box; a PostScript file its
// paper, widened by the paper's longer side for a printer's larger sheet.
struct shown_area {
    double x0, y0, x1, y1;
};

shown_area shown(const psw_ctx& c)
{
    const double W = c.pointsw, H = c.pointsh;
    if (c.eps)
        return {0, 0, W, H};
    const double pw = c.pagewidth * 72, ph = c.pageheight * 72;
    shown_area a{0, 0, pw, ph};
    if (c.orientation == 0) {
        const double tx = c.lmargin * 72, ty = ph - (H + c.tmargin * 72);
        a = {-tx, -ty, pw - tx, ph - ty};
    } else if (c.orientation == 1) {
        // Turned a quarter clockwise: the paper's x runs up the graph.
        const double tx = pw - (H + c.tmargin * 72), ty = ph - c.lmargin * 72;
        a = {ty - ph, -tx, ty, pw - tx};
    }
    const double m = std::max(std::fabs(pw), std::fabs(ph));
    return {a.x0 - m, a.y0 - m, a.x1 + m, a.y1 + m};
}

// The parameters t0 <= t1 of the part of the segment from graph point
// (ax, ay) to (bx, by) whose pieces may show: within the area widened by
// half the pen (and a point for rounding), and, however wide the pen, no
// further along the line than the area reaches.  False when no part does;
// true with 0 ... 1 when the scaling gives no sound answer.
bool visible_part(const psw_ctx& c, double ax, double ay, double bx, double by, double& t0, double& t1)
{
    t0 = 0;
    t1 = 1;
    const double xr = c.xratio, yr = c.yratio;
    if (!(std::isfinite(xr) && std::isfinite(yr) && xr > 0 && yr > 0))
        return true;
    const shown_area a = shown(c);
    const double p0[2] = {ax * xr, ay * yr};
    const double dp[2] = {(bx - ax) * xr, (by - ay) * yr};
    const double len = std::hypot(dp[0], dp[1]);
    if (!std::isfinite(len) || len <= 0)
        return true;
    const double lw = c.penwidth;
    const double half = std::isfinite(lw) ? lw / 2 + 1 : HUGE_VAL;
    if (half < HUGE_VAL) {
        const double lo[2] = {a.x0 - half, a.y0 - half}, hi[2] = {a.x1 + half, a.y1 + half};
        if (!gdi_clipsegment(p0, dp, lo, hi, t0, t1))
            return false;
    }
    // Along the line: the pen's width reaches sideways only (the pieces
    // have butt ends), so no piece beyond the area's extent shows.
    const double cx = (a.x0 + a.x1) / 2, cy = (a.y0 + a.y1) / 2;
    const double r = std::hypot(a.x1 - a.x0, a.y1 - a.y0) / 2 + 1;
    const double s0 = ((p0[0] - cx) * dp[0] + (p0[1] - cy) * dp[1]) / len;
    t0 = std::max(t0, (-r - s0) / len);
    t1 = std::min(t1, (r - s0) / len);
    return t0 <= t1;
}

// Continues the stroker's polyline to (x, y), graph units.
void dash_walk(psw_ctx& c, int x, int y)
{
    gdi_dashctx* d = &c.dashctx;
    const double ax = c.dashx, ay = c.dashy;
    if (!(gdi_dashcycles(d, y, x) > gdi_dashcycles_walked)) {
        dash_to(c, x, y);
        return;
    }
    double t0 = 0, t1 = 0;
    const bool visible = visible_part(c, ax, ay, x, y, t0, t1);
    gdi_dashpart(d, ay, ax, y, x, visible, t0, t1);
    c.dashx = x;
    c.dashy = y;
}

// ---- Primitives ------------------------------------------------------------------------

void line(psw_ctx& c, const grec_args_t& a)
{
    if (dashed(c)) {
        dashinit(c);
        dash_to(c, a.x1, a.y1);
        dash_walk(c, a.x2, a.y2);
    } else {
        psw_linef(c, "%d %d %d %d Sln", a.x1, a.y1, a.x2, a.y2);
    }
    c.curx = a.x2;
    c.cury = a.y2;
}

void rect(psw_ctx& c, const grec_args_t& a)
{
    psw_linef(c, "%d %d %d %d %d Srect", std::min(a.x1, a.x2), std::min(a.y1, a.y2), std::max(a.x1, a.x2),
              std::max(a.y1, a.y2), c.fill);
    c.curx = a.x2;
    c.cury = a.y2;
}

// Angles rounded to whole degrees, then the truncating remainder by 360.
int pie_angle(double a) { return static_cast<int>(psw_round(a) % 360); }

void pie(psw_ctx& c, const grec_args_t& a)
{
    const int a0 = pie_angle(a.angle1), a1 = pie_angle(a.angle2);
    // A slice whose sweep is a whole turn, or rounds to one, has its two
    // angles written as one direction, and the arc between them is empty: the
    // slice is the whole circle, as the window draws it.  (A sweep below
    // one degree that rounds to nothing stays an empty slice.)
    if ((a0 - a1) % 360 == 0 && std::fabs(a.angle2 - a.angle1) >= 1) {
        psw_linef(c, "%d %d %d %d Scc", a.x1, a.y1, a.size, c.fill);
        return;
    }
    psw_linef(c, "%d %d %d %.3f %.3f %d Spie", a.x1, a.y1, a.size, static_cast<double>(a0), static_cast<double>(a1),
              c.fill);
}

void pathbegin(psw_ctx& c)
{
    c.pathopen = 1;
    psw_line(c, "Sbp");
    psw_linef(c, "%d %d Sm", c.curx, c.cury);
}

void pathend(psw_ctx& c)
{
    psw_linef(c, "%d Sep", c.fill);
    c.pathopen = 0;
}

// The stroke font draws through the device's own moves and lines, solid,
// in the line style; the dash pattern and the point registers it passes on
// are the caller's again afterwards.
void stroke_text(psw_ctx& c, int x, int y, const char* text, int n)
{
    int recorded[GREC_DASHLEN], own[GREC_DASHLEN];
    std::memcpy(recorded, grec_state.dash, sizeof recorded);
    std::memcpy(own, c.dash, sizeof own);
    const int ax[4] = {grec_args.x1, grec_args.y1, grec_args.x2, grec_args.y2};
    std::memset(grec_state.dash, 0, sizeof recorded);
    linestyle(c);
    grec_fontdraw(x, y, n, text, &c, psw_device);
    std::memcpy(grec_state.dash, own, sizeof own);
    linestyle(c);
    std::memcpy(grec_state.dash, recorded, sizeof recorded);
    grec_args.x1 = ax[0];
    grec_args.y1 = ax[1];
    grec_args.x2 = ax[2];
    grec_args.y2 = ax[3];
}

}  // namespace

// ---- Shared with the observation opcodes -------------------------------------------------

void psw_moveto(psw_ctx& c, int x, int y)
{
    if (dashed(c)) {
        dashinit(c);
        dash_to(c, x, y);
    } else if (c.pathopen) {
        psw_linef(c, "%d %d Sm", x, y);
    }
    c.curx = x;
    c.cury = y;
}

void psw_lineto(psw_ctx& c, int x, int y)
{
    if (dashed(c)) {
        // The pattern goes on where the stroker stopped; from anywhere else
        // it starts afresh at the current point.
        if (!c.dashing || c.dashx != c.curx || c.dashy != c.cury) {
            dashinit(c);
            dash_to(c, c.curx, c.cury);
        }
        dash_walk(c, x, y);
    } else if (c.pathopen) {
        psw_linef(c, "%d %d SPl", x, y);
    } else {
        psw_linef(c, "%d %d Sm", c.curx, c.cury);
        psw_linef(c, "%d %d Sl", x, y);
    }
    c.curx = x;
    c.cury = y;
}

void psw_marker(psw_ctx& c, int symbol, int x, int y, long long n)
{
    c.curx = x;
    c.cury = y;
    if (symbol >= 4 && symbol <= 7)
        n = 2 * n / 3;
    if (n < 2)
        n = 2;
    auto s = [&](int cls) { return clamp_int(muldiv(n, c.symmag[cls], 100)); };
    const int N = clamp_int(n), h = clamp_int(psw_round(double(n) * std::sqrt(2.0) / 2));
    const int f = c.fill;
    auto rectm = [&](int r) {
        psw_linef(c, "%d %d %d %d %d Srect", clamp_int(0LL + x - r), clamp_int(0LL + y - r), clamp_int(0LL + x + r),
                  clamp_int(0LL + y + r), f);
    };
    switch (symbol) {
    case 0: psw_linef(c, "%d %d Spt", x, y); break;
    case 1: psw_linef(c, "%d %d %d %d Scc ", x, y, s(GDEV_SYM_O), f); break;
    case 2: rectm(s(GDEV_SYM_S)); break;
    case 3: psw_linef(c, "%d %d %d %d Soldtri", x, y, s(GDEV_SYM_T), f); break;
    case 4: psw_linef(c, "%d %d %d %d Scc ", x, y, s(GDEV_SYM_o), f); break;
    case 5: psw_linef(c, "%d %d %d %d Sdia", x, y, s(GDEV_SYM_d), f); break;
    case 6: psw_linef(c, "%d %d %d Splu", x, y, s(GDEV_SYM_p)); break;
    case 7: psw_linef(c, "%d %d %d Scro", x, y, s(GDEV_SYM_x)); break;
    case 8: psw_linef(c, "%d %d %d %d Sdia", x, y, clamp_int(psw_round(double(n) * std::sqrt(2.0))), f); break;
    case 9: psw_linef(c, "%d %d %d %d Stri", x, y, clamp_int(muldiv(4, n, 3)), f); break;
    case 10: psw_linef(c, "%d %d %d Splu", x, y, N); break;
    case 11: psw_linef(c, "%d %d %d Scro", x, y, h); break;
    case 12: psw_linef(c, "%d %d %d %d Sdia", x, y, N, f); break;
    case 13: rectm(h); break;
    case 14: psw_linef(c, "%d %d %d %d Scc ", x, y, h, f); break;
    case 15: psw_linef(c, "%d %d %d %d Stri", x, y, N, f); break;
    case 16: psw_linef(c, "%d %d %d Splu", x, y, h); break;
    case 17: psw_linef(c, "%d %d %d Scro", x, y, clamp_int(psw_round(h * std::sqrt(2.0) / 2))); break;
    case 18: psw_linef(c, "%d %d %d Scro", x, y, N); break;
    default: break;
    }
}

void psw_text(psw_ctx& c, int x, int y, const char* text, int n)
{
    n = std::clamp(n, 0, GREC_TEXTMAX);
    if (c.zantofonts) {
        stroke_text(c, x, y, text, n);
        c.curx = x;
        c.cury = y;
        return;
    }
    c.curx = x;
    c.cury = y;
    const double height = grec_state.ysize;
    const long long r = height > 0 ? psw_round(ymetric() * c.textsize / (height * 72)) : 0;
    long long o = 0;
    switch (c.valign) {
    case 0: o = muldiv(r, 3, 10) - r; break;
    case 1: o = -(muldiv(r, 7, 10) / 2); break;
    case 3: o = muldiv(r, 3, 10); break;
    default: break;
    }
    if (c.halign > 2)
        return;
    const double a = c.textangle * M_PI / 180;
    const int px = clamp_int(x + psw_round(-std::sin(a) * double(o)));
    const int py = clamp_int(y + psw_round(std::cos(a) * double(o)));
    static const char* const PROC[3] = {"Stxtl", "Stxtc", "Stxtr"};
    char head[96];
    std::snprintf(head, sizeof head, "%d %d %.3f %d (", px, py, double(c.textangle), clamp_int(r));
    psw_line(c, (head + ps_string(text, static_cast<std::size_t>(n)) + ") " + PROC[c.halign]).c_str());
}

// ---- Public entries ----------------------------------------------------------------------

int psw_bboxupper(double v)
{
    if (v == std::floor(v))
        return clamp_int(static_cast<long long>(std::clamp(v, -2e9, 2e9)));
    return clamp_int(psw_round(v + 1));
}

void psw_rgb2cmyk(const double rgb[3], double out[4])
{
    const double k = std::min({1 - rgb[0], 1 - rgb[1], 1 - rgb[2]});
    out[0] = (1 - rgb[0]) - k;
    out[1] = (1 - rgb[1]) - k;
    out[2] = (1 - rgb[2]) - k;
    out[3] = k;
}

psw_ctx* psw_context(bool eps)
{
    psw_ctx* c = &contexts[eps ? 1 : 0];
    c->eps = eps ? 1 : 0;
    return c;
}

void psw_loadprefs(psw_ctx* ctx)
{
    psw_ctx& c = *ctx;
    const psw_prefs& p = c.eps ? grec_prefs.eps : grec_prefs.ps;
    const gdi_printprefs& r = p.print;
    c.xsize = r.xsize;
    c.ysize = r.ysize;
    c.usegphsize = r.usegphsize;
    c.mag = r.mag;
    c.xmag = r.xmag;
    c.ymag = r.ymag;
    c.zantofonts = r.zantofonts;
    c.logo = r.prlogo;
    c.cmyk = p.prcmyk;
    c.orientation = p.orientation;
    lex_copyn(c.fontface, r.fontface, sizeof c.fontface);
    if (c.eps) {
        c.preview = r.preview;
    } else {
        c.preview = 0;
        c.lmargin = r.lmargin;
        c.tmargin = r.tmargin;
        c.pagesize = p.pagesize;
        c.pageheight = p.pageheight;
        c.pagewidth = p.pagewidth;
    }
    const int k = r.scheme >= 0 && r.scheme < GREC_NSCHEMES ? r.scheme : GREC_SCHEME_BLACKBG;
    const grec_scheme& sc = grec_prefs.schemes[k];
    for (int i = 0; i < 10; ++i)
        c.pens[i] = psw_pen{sc.pens[i].red, sc.pens[i].green, sc.pens[i].blue, sc.pens[i].thick};
    c.symmag_all = sc.symmag_all;
    for (int i = 0; i < GDEV_NSYMCLASSES; ++i)
        c.symmag[i] = clamp_int(muldiv(sc.symmag_all, sc.symmag[i], 100));
    // Every export starts with filling off.
    c.fill = 0;
}

int psw_device(void* data, int code)
{
    psw_ctx& c = *static_cast<psw_ctx*>(data);
    const grec_args_t& a = grec_args;
    switch (code) {
    case GREC_DEVBEGIN:
        c.ended = 0;
        c.fill = 0;
        break;
    case GREC_DEVEND:
        if (!c.ended) {
            c.ended = 1;
            trailer(c);
        }
        break;
    case GREC_BEGIN: prolog(c); break;
    case GREC_END:
        trailer(c);
        c.ended = 1;
        return 1;
    case GREC_LINE: line(c, a); break;
    case GREC_LINETO: psw_lineto(c, a.x2, a.y2); break;
    case GREC_MOVETO: psw_moveto(c, a.x1, a.y1); break;
    case GREC_RECT: rect(c, a); break;
    case GREC_POINT: psw_marker(c, grec_state.symbol, a.x1, a.y1, grec_state.symbolsize); break;
    case GREC_CPOINT: psw_marker(c, grec_state.symbol, c.curx, c.cury, grec_state.symbolsize); break;
    case GREC_CTEXT: psw_text(c, c.curx, c.cury, a.text, a.textlength); break;
    case GREC_RLINETO: psw_lineto(c, clamp_int(0LL + c.curx + a.x2), clamp_int(0LL + c.cury + a.y2)); break;
    case GREC_RMOVETO: psw_moveto(c, clamp_int(0LL + c.curx + a.x1), clamp_int(0LL + c.cury + a.y1)); break;
    case GREC_POLYBEGIN: pathbegin(c); break;
    case GREC_POLYEND: pathend(c); break;
    case GREC_MARKER: psw_marker(c, grec_state.symbol, a.x1, a.y1, a.size); break;
    case GREC_ATTRIBUTE:
        if (a.subkind == GREC_A_PENCHANGE)
            linestyle(c);
        else if (a.subkind == GREC_A_SHADECHANGE)
            fillstyle(c);
        else if (a.subkind == GREC_A_TEXTCHANGE)
            textstyle(c);
        break;
    case GREC_TEXT: psw_text(c, a.x1, a.y1, a.text, a.textlength); break;
    case GREC_PIE: pie(c, a); break;
    case GREC_POINTCLOUD:
    case GREC_SCATTER:
    case GREC_SCATTERLINE:
    case GREC_SCATTERVALUE:
    case GREC_SCATTERLABEL:
    case GREC_SCATTERWEIGHT: psw_plot(c, code); break;
    default: break;
    }
    return 0;
}

bool psw_flush(psw_ctx* ctx)
{
    flush(*ctx);
    return !ctx->write_failed;
}

int psw_write(psw_ctx* ctx, grwin_graph* g, grec_stream* s)
{
    ctx->out.clear();
    ctx->write_failed = false;
    const int rc = grec_replay(g, s, psw_device, ctx, false);
    flush(*ctx);
    return ctx->write_failed ? 693 : rc;
}

int psw_export(psw_ctx* ctx, grwin_graph* g, grec_stream* s, const char* path, int flags)
{
    // The file is erased on every way out but the one that wrote it whole.
    fio_inplacefile file;
    const int fd = file.open(path, flags | FIO_WRITE);
    if (fd < 0)
        return -fd;
    ctx->fd = fd;
    const int rc = psw_write(ctx, g, s);
    const bool closed = file.close();
    ctx->fd = -1;
    if (rc == 1 && closed) {
        file.keep();
        return 0;
    }
    file.discard();
    if (rc == 693 || rc == 1)
        return err_file(693, path);
    return grec_gpherror(rc, nullptr);
}
