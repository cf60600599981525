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
#include "plot_walk.h"
#include "zanto/core/values.h"
#include "zanto/render/gdi.h"
#include "zanto/render/grec.h"
#include "zanto/core/nfmt.h"

// ---- Shared with the gdi scatter subcommands ---------------------------------------------

bool gdi_plotunit(double v, int* out)
{
    if (!std::isfinite(v))
        return false;
    const double t = std::trunc(v);
    *out = t > 32767 ? 32767 : t < -32768 ? -32768 : static_cast<int>(t);
    return true;
}

bool gdi_plotposition(double x, double y, int* gx, int* gy)
{
    if (ds_ismissing(x) || ds_ismissing(y))
        return false;
    return gdi_plotunit(gdi_xpos(x), gx) && gdi_plotunit(gdi_ypos(y), gy);
}

void gdi_plotjitter(int* gx, int* gy)
{
    if (grec_state.jitter == 0)
        return;
    double x = *gx, y = *gy;
    const double seed = grec_state.jitterseed;
    std::uint32_t s = (seed >= 0 && seed < 4294967296.0) ? static_cast<std::uint32_t>(seed) : 0;
    grec_jitterxy(x, y, s, gdi_xpos(grec_state.xbounds[0]), gdi_xpos(grec_state.xbounds[1]),
                  gdi_ypos(grec_state.ybounds[0]), gdi_ypos(grec_state.ybounds[1]), grec_state.jitter);
    grec_state.jitterseed = s;
    if (!gdi_plotunit(x, gx))
        *gx = 0;
    if (!gdi_plotunit(y, gy))
        *gy = 0;
}

bool gdi_strformat(const char* f, bool* left, int* width)
{
    if (*f++ != '%')
        return false;
    *left = *f == '-';
    if (*left)
        ++f;
    int w = 0;
    while (*f >= '0' && *f <= '9') {
        w = w * 10 + (*f++ - '0');
        if (w > 1000)
            return false;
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
    if (type == 0)
        return false;
    f->isstr = ds_isstrtype(type);
    // The format comes from the file: a string one only as %[-][w]s, a
    // numeric one only when it is a valid display format.
    return f->isstr ? gdi_strformat(a.format, &f->left, &f->width) : nfmt_parse(a.format, NFMT_NUMERIC, nullptr) == 0;
}

std::string gdi_valuetext(const grec_args_t& a, const gdi_valuefmt& f, int i)
{
    if (!f.isstr)
        return gdi_numvalue(a.format, grec_hooks.ser_getnum(a.variable, i));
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
    if (v < 0)
        return "__D_N" + std::to_string(static_cast<long long>(-v));
    return "__D_" + std::to_string(static_cast<long long>(v));
}

// ---- The device's observation opcodes -------------------------------------------------------

namespace {

// The device's part of the walk: points are truncated to graph units first
// and jittered after, every primitive ticks the progressive refresh, labels
// are the members "__D_<value>" of the record's object (an empty one draws
// nothing).
struct raster_device {
    gdev_device& d;

    struct point {
        int gx = 0, gy = 0;
    };
    bool locate(const grec_args_t& a, int i, point& p)
    {
        return gdi_plotposition(grec_hooks.ser_getnum(a.xvar, i), grec_hooks.ser_getnum(a.yvar, i), &p.gx, &p.gy);
    }
    bool place(point& p, bool jitter, int& gx, int& gy)
    {
        if (jitter)
            gdi_plotjitter(&p.gx, &p.gy);
        gx = p.gx;
        gy = p.gy;
        return true;
    }
    void marker(int gx, int gy) { gdev_marker(d, gx, gy, grec_state.symbolsize, grec_state.symbol); }
    // Held to the 16 bits of a marker record's size, as the recorded
    // expansion of the same plot is.
    void sized_marker(int gx, int gy, double size) { gdev_marker(d, gx, gy, gdi_unit(size), grec_state.symbol); }
    void moveto(int gx, int gy) { gdev_moveto(d, gx, gy, true); }
    void lineto(int gx, int gy) { gdev_lineto(d, gx, gy, true); }
    int curx() const { return d.curx; }
    int cury() const { return d.cury; }
    bool restart_after_missing(int connectmissing) const { return connectmissing != 1; }
    void text(int gx, int gy, const std::string& text)
    {
        gdev_text(d, gx, gy, static_cast<int>(std::min<std::size_t>(text.size(), GREC_TEXTMAX)), text.c_str());
        gdev_tick(d);
    }
    bool labels_ready() const { return grec_hooks.cls_memberstr != nullptr; }
    const char* label(const grec_args_t& a, int i)
    {
        const char* found = grec_hooks.cls_memberstr(static_cast<unsigned>(a.object),
                                                     gdi_labelmember(grec_hooks.ser_getnum(a.variable, i)).c_str());
        return found && *found ? found : nullptr;
    }
    void tick() { gdev_tick(d); }
};

}  // namespace

void gdev_plot(gdev_device& d, int code)
{
    raster_device r{d};
    plot_walk::plot(r, code);
}
