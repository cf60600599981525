// The PostScript device's observation opcodes (146 pointcloud, 147 scatter,
// 149 scatterline, 152 scattervalue, 153 scatterlabel, 154 scatterweight):
// the serset is read while the graph is written, through grec_hooks, and
// nothing is written without it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "ps_internal.h"
#include "zanto/dataset.h"
#include "zanto/gdi.h"
#include "zanto/grec.h"
#include "zanto/nfmt.h"

namespace {

constexpr std::size_t LABELMAX = 491;    // longest scattervalue label written

bool hooks_ready()
{
    const grec_hooks_t& h = grec_hooks;
    return h.ser_curid && h.ser_setcurrent && h.ser_select && h.ser_nobs && h.ser_vartype && h.ser_varmin &&
           h.ser_varmax && h.ser_getnum && h.ser_getstr;
}

// A graph coordinate truncated to a whole unit (false for no number).
bool unit(double v, int* out) { return gdi_plotunit(v, out); }

// The straight line through (lo, first) and (hi, second); a variable of one
// value lands on the first.
double scalemap(double v, double lo, double hi, double first, double second)
{
    if (hi == lo) return first;
    return first + (v - lo) * (second - first) / (hi - lo);
}

// The transformed point of observation i before truncation; false when x or
// y is missing.
bool point(const grec_args_t& a, int i, double* x, double* y)
{
    const double vx = grec_hooks.ser_getnum(a.xvar, i), vy = grec_hooks.ser_getnum(a.yvar, i);
    if (ds_ismissing(vx) || ds_ismissing(vy)) return false;
    *x = gdi_xpos(vx);
    *y = gdi_ypos(vy);
    return true;
}

// Jitter of an untruncated point; the seed register advances.
void jitter(double* x, double* y)
{
    if (grec_state.jitter == 0) return;
    const double seed = grec_state.jitterseed;
    std::uint32_t s = (seed >= 0 && seed < 4294967296.0) ? static_cast<std::uint32_t>(seed) : 0;
    grec_jitterxy(*x, *y, s, gdi_xpos(grec_state.xbounds[0]), gdi_xpos(grec_state.xbounds[1]),
                  gdi_ypos(grec_state.ybounds[0]), gdi_ypos(grec_state.ybounds[1]), grec_state.jitter);
    grec_state.jitterseed = s;
}

void pointcloud(psw_ctx& c, const grec_args_t& a)
{
    const grec_hooks_t& h = grec_hooks;
    const int vv = a.xvar, hv = a.yvar;   // the first variable is vertical
    const double vlo = h.ser_varmin(vv), vhi = h.ser_varmax(vv);
    const double hlo = h.ser_varmin(hv), hhi = h.ser_varmax(hv);
    const int n = h.ser_nobs();
    for (int i = 0; i < n; ++i) {
        const double v = h.ser_getnum(vv, i), w = h.ser_getnum(hv, i);
        if (ds_ismissing(v) || ds_ismissing(w)) continue;
        int gx = 0, gy = 0;
        if (!unit(scalemap(v, vlo, vhi, a.box[0], a.box[2]), &gy) ||
            !unit(scalemap(w, hlo, hhi, a.box[1], a.box[3]), &gx))
            continue;
        psw_marker(c, grec_state.symbol, gx, gy, grec_state.symbolsize);
    }
}

void markers(psw_ctx& c, const grec_args_t& a)
{
    const int n = grec_hooks.ser_nobs();
    for (int i = 0; i < n; ++i) {
        double x = 0, y = 0;
        if (!point(a, i, &x, &y)) continue;
        jitter(&x, &y);
        int gx = 0, gy = 0;
        if (!unit(x, &gx) || !unit(y, &gy)) continue;
        psw_marker(c, grec_state.symbol, gx, gy, grec_state.symbolsize);
    }
}

void wmarkers(psw_ctx& c, const grec_args_t& a)
{
    const int n = grec_hooks.ser_nobs();
    for (int i = 0; i < n; ++i) {
        const double w = grec_hooks.ser_getnum(a.variable2, i);
        const double r = ds_ismissing(w) || w < 0 ? NAN : std::sqrt(w);
        double x = 0, y = 0;
        if (!(r == r) || !point(a, i, &x, &y)) continue;
        const double size = std::floor(r * a.scale * grec_state.symbolsize + 0.5);
        if (!std::isfinite(size)) continue;
        jitter(&x, &y);
        int gx = 0, gy = 0;
        if (!unit(x, &gx) || !unit(y, &gy)) continue;
        psw_marker(c, grec_state.symbol, gx, gy, static_cast<long long>(std::clamp(size, -2e9, 2e9)));
    }
}

void connect(psw_ctx& c, const grec_args_t& a)
{
    const int type = grec_state.connecttype, keep = grec_state.connectmissing;
    bool start = true;
    const int n = grec_hooks.ser_nobs();
    for (int i = 0; i < n; ++i) {
        double x = 0, y = 0;
        int gx = 0, gy = 0;
        if (!point(a, i, &x, &y) || !unit(x, &gx) || !unit(y, &gy)) {
            if (!keep) start = true;
            continue;
        }
        if (start || (type == 4 && gx < c.curx)) {
            psw_moveto(c, gx, gy);
            start = false;
            continue;
        }
        if (type == 2) psw_lineto(c, gx, c.cury);
        else if (type == 3) psw_lineto(c, c.curx, gy);
        psw_lineto(c, gx, gy);
    }
}

void text_at(psw_ctx& c, double x, double y, const std::string& text)
{
    int gx = 0, gy = 0;
    if (!unit(x, &gx) || !unit(y, &gy)) return;
    const std::size_t n = std::min(text.size(), LABELMAX);
    psw_text(c, gx, gy, text.c_str(), static_cast<int>(n));
}

void marklabels(psw_ctx& c, const grec_args_t& a)
{
    gdi_valuefmt f;
    if (!gdi_valuefmtsetup(a, &f)) return;
    const int n = grec_hooks.ser_nobs();
    for (int i = 0; i < n; ++i) {
        double x = 0, y = 0;
        if (!point(a, i, &x, &y)) continue;
        text_at(c, x, y, gdi_valuetext(a, f, i));
    }
}

void arraylabels(psw_ctx& c, const grec_args_t& a)
{
    const grec_hooks_t& h = grec_hooks;
    if (!h.cls_arrstr) return;
    const int n = h.ser_nobs();
    for (int i = 0; i < n; ++i) {
        double x = 0, y = 0;
        if (!point(a, i, &x, &y)) continue;
        const double v = h.ser_getnum(a.variable, i);
        if (ds_ismissing(v) || !(v > -1 && v < 2147483647.0)) continue;
        const char* label = h.cls_arrstr(static_cast<unsigned>(a.object), static_cast<int>(v));
        if (!label) continue;
        text_at(c, x, y, std::string(label, strnlen(label, GREC_TEXTMAX)));
    }
}

}  // namespace

void psw_plot(psw_ctx& c, int code)
{
    if (!hooks_ready()) return;
    const grec_args_t a = grec_args;   // texts in the stroke font pass points through grec_args
    const int saved = grec_hooks.ser_curid();
    if (!grec_hooks.ser_setcurrent(a.serset)) {
        switch (code) {
        case GREC_POINTCLOUD: pointcloud(c, a); break;
        case GREC_SCATTER: markers(c, a); break;
        case GREC_SCATTERLINE: connect(c, a); break;
        case GREC_SCATTERVALUE: marklabels(c, a); break;
        case GREC_SCATTERLABEL: arraylabels(c, a); break;
        case GREC_SCATTERWEIGHT: wmarkers(c, a); break;
        default: break;
        }
    }
    grec_hooks.ser_select(saved);
}
