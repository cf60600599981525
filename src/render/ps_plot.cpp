// The PostScript device's observation opcodes (146 pointcloud, 147 scatter,
// 149 scatterline, 152 scattervalue, 153 scatterlabel, 154 scatterweight):
// the serset is read while the graph is written, through grec_hooks, and
// nothing is written without it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "plot_walk.h"
#include "ps_internal.h"
#include "zanto/core/values.h"
#include "zanto/render/gdi.h"
#include "zanto/render/grec.h"
#include "zanto/core/nfmt.h"

namespace {

constexpr std::size_t LABELMAX = 491;  // longest scattervalue label written

// The PostScript device's part of the walk: points stay untruncated until
// after their jitter, a point that is no graph unit is left out, labels come
// from the class array of the record's object.
struct ps_device {
    psw_ctx& c;

    struct point {
        double x = 0, y = 0;
    };
    bool locate(const grec_args_t& a, int i, point& p)
    {
        const double vx = grec_hooks.ser_getnum(a.xvar, i), vy = grec_hooks.ser_getnum(a.yvar, i);
        if (ds_ismissing(vx) || ds_ismissing(vy))
            return false;
        p.x = gdi_xpos(vx);
        p.y = gdi_ypos(vy);
        return true;
    }
    bool place(point& p, bool jitter, int& gx, int& gy)
    {
        if (jitter && grec_state.jitter != 0) {
            // The seed register advances.
            const double seed = grec_state.jitterseed;
            std::uint32_t s = (seed >= 0 && seed < 4294967296.0) ? static_cast<std::uint32_t>(seed) : 0;
            grec_jitterxy(p.x, p.y, s, gdi_xpos(grec_state.xbounds[0]), gdi_xpos(grec_state.xbounds[1]),
                          gdi_ypos(grec_state.ybounds[0]), gdi_ypos(grec_state.ybounds[1]), grec_state.jitter);
            grec_state.jitterseed = s;
        }
        return gdi_plotunit(p.x, &gx) && gdi_plotunit(p.y, &gy);
    }
    void marker(int gx, int gy) { psw_marker(c, grec_state.symbol, gx, gy, grec_state.symbolsize); }
    void sized_marker(int gx, int gy, double size)
    {
        psw_marker(c, grec_state.symbol, gx, gy, static_cast<long long>(std::clamp(size, -2e9, 2e9)));
    }
    void moveto(int gx, int gy) { psw_moveto(c, gx, gy); }
    void lineto(int gx, int gy) { psw_lineto(c, gx, gy); }
    int curx() const { return c.curx; }
    int cury() const { return c.cury; }
    bool restart_after_missing(int connectmissing) const { return !connectmissing; }
    void text(int gx, int gy, const std::string& text)
    {
        psw_text(c, gx, gy, text.c_str(), static_cast<int>(std::min(text.size(), LABELMAX)));
    }
    bool labels_ready() const { return grec_hooks.cls_arrstr != nullptr; }
    const char* label(const grec_args_t& a, int i)
    {
        const double v = grec_hooks.ser_getnum(a.variable, i);
        if (ds_ismissing(v) || !(v > -1 && v < 2147483647.0))
            return nullptr;
        return grec_hooks.cls_arrstr(static_cast<unsigned>(a.object), static_cast<int>(v));
    }
    void tick() {}
};

}  // namespace

void psw_plot(psw_ctx& c, int code)
{
    ps_device d{c};
    plot_walk::plot(d, code);
}
