// Plotting of a serset's observations: the observation opcodes of the GDI
// device (146 pointcloud, 147 scatter, 149 scatterline, 152 scattervalue,
// 153 scatterlabel, 154 scatterweight), which read the serset while the
// graph is drawn, and the texts and positions that the gdi scatter
// subcommands compute the same way when they expand a plot into records.
// The sersets live above the recorder: the device reaches them through
// grec_hooks, and draws nothing without them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "gdev_internal.h"
#include "zanto/dataset.h"
#include "zanto/gdi.h"
#include "zanto/grec.h"
#include "zanto/nfmt.h"

// ---- Shared with the gdi scatter subcommands ---------------------------------------------

bool gdi_plotunit(double v, int* out)
{
    if (!std::isfinite(v)) return false;
    const double t = std::trunc(v);
    *out = t > 32767 ? 32767 : t < -32768 ? -32768 : static_cast<int>(t);
    return true;
}

bool gdi_plotposition(double x, double y, int* gx, int* gy)
{
    if (ds_ismissing(x) || ds_ismissing(y)) return false;
    return gdi_plotunit(gdi_xpos(x), gx) && gdi_plotunit(gdi_ypos(y), gy);
}

void gdi_plotjitter(int* gx, int* gy)
{
    if (grec_state.jitter == 0) return;
    double x = *gx, y = *gy;
    const double seed = grec_state.jitterseed;
    std::uint32_t s = (seed >= 0 && seed < 4294967296.0) ? static_cast<std::uint32_t>(seed) : 0;
    grec_jitterxy(x, y, s, gdi_xpos(grec_state.xbounds[0]), gdi_xpos(grec_state.xbounds[1]),
                  gdi_ypos(grec_state.ybounds[0]), gdi_ypos(grec_state.ybounds[1]), grec_state.jitter);
    grec_state.jitterseed = s;
    if (!gdi_plotunit(x, gx)) *gx = 0;
    if (!gdi_plotunit(y, gy)) *gy = 0;
}

bool gdi_strformat(const char* f, bool* left, int* width)
{
    if (*f++ != '%') return false;
    *left = *f == '-';
    if (*left) ++f;
    int w = 0;
    while (*f >= '0' && *f <= '9') {
        w = w * 10 + (*f++ - '0');
        if (w > 1000) return false;
    }
    *width = w;
    return f[0] == 's' && f[1] == '\0';
}

std::string gdi_strvalue(const std::string& v, bool left, int width)
{
    const std::size_t pad = v.size() < static_cast<std::size_t>(width) ? width - v.size() : 0;
    return left ? v + std::string(pad, ' ') : std::string(pad, ' ') + v;
}

namespace {

std::string strip_blanks(const std::string& s)
{
    const std::size_t b = s.find_first_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b, s.find_last_not_of(' ') + 1 - b);
}

}  // namespace

std::string gdi_numvalue(const char* format, double v)
{
    std::string text;
    nfmt_formatto(format, v, text);
    return strip_blanks(text);
}

bool gdi_valuefmtsetup(const grec_args_t& a, gdi_valuefmt* f)
{
    const int type = grec_hooks.ser_vartype(a.variable);
    if (type == 0) return false;
    f->isstr = ds_isstrtype(type);
    // The format comes from the file: a string one only as %[-][w]s, a
    // numeric one only when it is a valid display format.
    return f->isstr ? gdi_strformat(a.format, &f->left, &f->width)
                    : nfmt_parse(a.format, NFMT_NUMERIC, nullptr) == 0;
}

std::string gdi_valuetext(const grec_args_t& a, const gdi_valuefmt& f, int i)
{
    if (!f.isstr) return gdi_numvalue(a.format, grec_hooks.ser_getnum(a.variable, i));
    char buf[DS_STRMAX + 8];
    return gdi_strvalue(grec_hooks.ser_getstr(a.variable, i, buf), f.left, f.width);
}

std::string gdi_labelmember(double v)
{
    if (ds_ismissing(v)) {
        std::string f;
        nfmt_formatto("%2.0g", v, f);
        return "__D_M" + strip_blanks(f);
    }
    if (v < 0) return "__D_N" + std::to_string(static_cast<long long>(-v));
    return "__D_" + std::to_string(static_cast<long long>(v));
}

// ---- The device's observation opcodes -------------------------------------------------------

namespace {

bool hooks_ready()
{
    const grec_hooks_t& h = grec_hooks;
    return h.ser_curid && h.ser_setcurrent && h.ser_select && h.ser_nobs && h.ser_vartype && h.ser_varmin &&
           h.ser_varmax && h.ser_getnum && h.ser_getstr;
}

bool position(const grec_args_t& a, int i, int* gx, int* gy)
{
    return gdi_plotposition(grec_hooks.ser_getnum(a.xvar, i), grec_hooks.ser_getnum(a.yvar, i), gx, gy);
}

// The straight line through (lo, first) and (hi, second); a variable of
// one value lands on the first.
double scalemap(double v, double lo, double hi, double first, double second)
{
    if (hi == lo) return first;
    return first + (v - lo) * (second - first) / (hi - lo);
}

void plotbox(gdev_device& d, const grec_args_t& a)
{
    const grec_hooks_t& h = grec_hooks;
    const int vv = a.xvar, hv = a.yvar;   // the record's first variable is vertical
    const double vlo = h.ser_varmin(vv), vhi = h.ser_varmax(vv);
    const double hlo = h.ser_varmin(hv), hhi = h.ser_varmax(hv);
    const int n = h.ser_nobs();
    for (int i = 0; i < n; ++i) {
        const double v = h.ser_getnum(vv, i), w = h.ser_getnum(hv, i);
        if (ds_ismissing(v) || ds_ismissing(w)) continue;
        int gx = 0, gy = 0;
        if (!gdi_plotunit(scalemap(v, vlo, vhi, a.box[0], a.box[2]), &gy) ||
            !gdi_plotunit(scalemap(w, hlo, hhi, a.box[1], a.box[3]), &gx))
            continue;
        gdev_marker(d, gx, gy, grec_state.symbolsize, grec_state.symbol);
        gdev_tick(d);
    }
}

void plotxy(gdev_device& d, const grec_args_t& a)
{
    const int n = grec_hooks.ser_nobs();
    for (int i = 0; i < n; ++i) {
        int gx = 0, gy = 0;
        if (!position(a, i, &gx, &gy)) continue;
        gdi_plotjitter(&gx, &gy);
        gdev_marker(d, gx, gy, grec_state.symbolsize, grec_state.symbol);
        gdev_tick(d);
    }
}

void plotline(gdev_device& d, const grec_args_t& a)
{
    const int c = grec_state.connecttype, m = grec_state.connectmissing;
    bool newline = true;
    const int n = grec_hooks.ser_nobs();
    for (int i = 0; i < n; ++i) {
        int gx = 0, gy = 0;
        if (!position(a, i, &gx, &gy)) {
            if (m != 1) newline = true;
            continue;
        }
        if (newline || (c == 4 && gx < d.curx)) {
            gdev_moveto(d, gx, gy, true);
            newline = false;
        } else {
            if (c == 2) gdev_lineto(d, gx, d.cury, true);
            else if (c == 3) gdev_lineto(d, d.curx, gy, true);
            gdev_lineto(d, gx, gy, true);
        }
        gdev_tick(d);
    }
}

void draw_text(gdev_device& d, int x, int y, const std::string& text)
{
    gdev_text(d, x, y, static_cast<int>(std::min<std::size_t>(text.size(), GREC_TEXTMAX)), text.c_str());
    gdev_tick(d);
}

void plotlabels(gdev_device& d, const grec_args_t& a)
{
    gdi_valuefmt f;
    if (!gdi_valuefmtsetup(a, &f)) return;
    const int n = grec_hooks.ser_nobs();
    for (int i = 0; i < n; ++i) {
        int gx = 0, gy = 0;
        if (!position(a, i, &gx, &gy)) continue;
        draw_text(d, gx, gy, gdi_valuetext(a, f, i));
    }
}

void plotvlabels(gdev_device& d, const grec_args_t& a)
{
    const grec_hooks_t& h = grec_hooks;
    if (!h.cls_memberstr) return;
    const int n = h.ser_nobs();
    for (int i = 0; i < n; ++i) {
        int gx = 0, gy = 0;
        if (!position(a, i, &gx, &gy)) continue;
        const char* label = h.cls_memberstr(static_cast<unsigned>(a.object),
                                            gdi_labelmember(h.ser_getnum(a.variable, i)).c_str());
        if (!label || !*label) continue;
        draw_text(d, gx, gy, std::string(label, strnlen(label, GREC_TEXTMAX)));
    }
}

void plotweighted(gdev_device& d, const grec_args_t& a)
{
    const grec_hooks_t& h = grec_hooks;
    const int n = h.ser_nobs();
    for (int i = 0; i < n; ++i) {
        const double w = h.ser_getnum(a.variable2, i);
        if (ds_ismissing(w) || w < 0) continue;
        int gx = 0, gy = 0;
        if (!position(a, i, &gx, &gy)) continue;
        const double size = std::floor(std::sqrt(w) * a.scale * grec_state.symbolsize + 0.5);
        if (!std::isfinite(size)) continue;
        gdi_plotjitter(&gx, &gy);
        // Held to the 16 bits of a marker record's size, as the recorded
        // expansion of the same plot is.
        gdev_marker(d, gx, gy, gdi_unit(size), grec_state.symbol);
        gdev_tick(d);
    }
}

}  // namespace

void gdev_plot(gdev_device& d, int code)
{
    if (!hooks_ready()) return;
    const grec_args_t a = grec_args;   // texts drawn in the stroke font pass points through grec_args
    const int saved = grec_hooks.ser_curid();
    if (!grec_hooks.ser_setcurrent(a.serset)) {
        switch (code) {
        case GREC_POINTCLOUD: plotbox(d, a); break;
        case GREC_SCATTER: plotxy(d, a); break;
        case GREC_SCATTERLINE: plotline(d, a); break;
        case GREC_SCATTERVALUE: plotlabels(d, a); break;
        case GREC_SCATTERLABEL: plotvlabels(d, a); break;
        case GREC_SCATTERWEIGHT: plotweighted(d, a); break;
        default: break;
        }
    }
    grec_hooks.ser_select(saved);
}
