// The observation opcodes (146 pointcloud, 147 scatter, 149 scatterline,
// 152 scattervalue, 153 scatterlabel, 154 scatterweight) walked once for
// every device that draws them: the serset is made current while the graph
// is drawn (through grec_hooks) and each observation becomes a marker, a
// line or a text of the device.  What differs between the devices is the
// device's part:
//
//   struct Device {
//       using point = ...;                       // a located observation
//       // x and y of observation i: false when either is missing (or, for
//       // a device that truncates first, not a graph unit)
//       bool locate(const grec_args_t& a, int i, point& p);
//       // the graph units of a located point, jittered first when asked;
//       // false when they are none
//       bool place(point& p, bool jitter, int& gx, int& gy);
//       void marker(int gx, int gy);             // of the current symbol and size
//       void sized_marker(int gx, int gy, double size);
//       void moveto(int gx, int gy);
//       void lineto(int gx, int gy);
//       int curx() const; int cury() const;      // the current point
//       bool restart_after_missing(int connectmissing) const;
//       void text(int gx, int gy, const std::string& text);
//       bool labels_ready() const;               // scatterlabel's source exists
//       const char* label(const grec_args_t& a, int i);   // null: none drawn
//       void tick();                             // one primitive drawn
//   };
#pragma once
#include <cmath>
#include <string>

#include "zanto/core/values.h"
#include "zanto/render/gdi.h"
#include "zanto/render/grec.h"

namespace plot_walk {

inline bool hooks_ready()
{
    const grec_hooks_t& h = grec_hooks;
    return h.ser_curid && h.ser_setcurrent && h.ser_select && h.ser_nobs && h.ser_vartype && h.ser_varmin &&
           h.ser_varmax && h.ser_getnum && h.ser_getstr;
}

// The straight line through (lo, first) and (hi, second); a variable of one
// value lands on the first.
inline double scalemap(double v, double lo, double hi, double first, double second)
{
    if (hi == lo)
        return first;
    return first + (v - lo) * (second - first) / (hi - lo);
}

// 146: the observations scaled into the record's box, the first variable
// vertical.
template <class Device>
void pointcloud(Device& d, const grec_args_t& a)
{
    const grec_hooks_t& h = grec_hooks;
    const int vv = a.xvar, hv = a.yvar;
    const double vlo = h.ser_varmin(vv), vhi = h.ser_varmax(vv);
    const double hlo = h.ser_varmin(hv), hhi = h.ser_varmax(hv);
    const int n = h.ser_nobs();
    for (int i = 0; i < n; ++i) {
        const double v = h.ser_getnum(vv, i), w = h.ser_getnum(hv, i);
        if (ds_ismissing(v) || ds_ismissing(w))
            continue;
        int gx = 0, gy = 0;
        if (!gdi_plotunit(scalemap(v, vlo, vhi, a.box[0], a.box[2]), &gy) ||
            !gdi_plotunit(scalemap(w, hlo, hhi, a.box[1], a.box[3]), &gx))
            continue;
        d.marker(gx, gy);
        d.tick();
    }
}

// 147: a marker at each observation, jittered.
template <class Device>
void scatter(Device& d, const grec_args_t& a)
{
    const int n = grec_hooks.ser_nobs();
    for (int i = 0; i < n; ++i) {
        typename Device::point p;
        int gx = 0, gy = 0;
        if (!d.locate(a, i, p) || !d.place(p, true, gx, gy))
            continue;
        d.marker(gx, gy);
        d.tick();
    }
}

// 149: the observations connected in the connect type (2 and 3 steps, 4 a
// new line where x goes back); a missing one starts a new line unless the
// line keeps through it.
template <class Device>
void scatterline(Device& d, const grec_args_t& a)
{
    const int type = grec_state.connecttype;
    const bool restart = d.restart_after_missing(grec_state.connectmissing);
    bool start = true;
    const int n = grec_hooks.ser_nobs();
    for (int i = 0; i < n; ++i) {
        typename Device::point p;
        int gx = 0, gy = 0;
        if (!d.locate(a, i, p) || !d.place(p, false, gx, gy)) {
            if (restart)
                start = true;
            continue;
        }
        if (start || (type == 4 && gx < d.curx())) {
            d.moveto(gx, gy);
            start = false;
        } else {
            if (type == 2)
                d.lineto(gx, d.cury());
            else if (type == 3)
                d.lineto(d.curx(), gy);
            d.lineto(gx, gy);
        }
        d.tick();
    }
}

// 152: the value of a variable in its display format at each observation.
template <class Device>
void scattervalue(Device& d, const grec_args_t& a)
{
    gdi_valuefmt f;
    if (!gdi_valuefmtsetup(a, &f))
        return;
    const int n = grec_hooks.ser_nobs();
    for (int i = 0; i < n; ++i) {
        typename Device::point p;
        int gx = 0, gy = 0;
        if (!d.locate(a, i, p))
            continue;
        const std::string text = gdi_valuetext(a, f, i);
        if (!d.place(p, false, gx, gy))
            continue;
        d.text(gx, gy, text);
    }
}

// 153: the label the device finds for each observation's value.
template <class Device>
void scatterlabel(Device& d, const grec_args_t& a)
{
    if (!d.labels_ready())
        return;
    const int n = grec_hooks.ser_nobs();
    for (int i = 0; i < n; ++i) {
        typename Device::point p;
        int gx = 0, gy = 0;
        if (!d.locate(a, i, p))
            continue;
        const char* label = d.label(a, i);
        if (!label || !d.place(p, false, gx, gy))
            continue;
        d.text(gx, gy, std::string(label, strnlen(label, GREC_TEXTMAX)));
    }
}

// 154: markers sized by the square root of a weight, jittered; a missing or
// negative weight draws nothing.
template <class Device>
void scatterweight(Device& d, const grec_args_t& a)
{
    const int n = grec_hooks.ser_nobs();
    for (int i = 0; i < n; ++i) {
        const double w = grec_hooks.ser_getnum(a.variable2, i);
        if (ds_ismissing(w) || w < 0)
            continue;
        typename Device::point p;
        if (!d.locate(a, i, p))
            continue;
        const double size = std::floor(std::sqrt(w) * a.scale * grec_state.symbolsize + 0.5);
        if (!std::isfinite(size))
            continue;
        int gx = 0, gy = 0;
        if (!d.place(p, true, gx, gy))
            continue;
        d.sized_marker(gx, gy, size);
        d.tick();
    }
}

// The opcode `code` on the device, with the record's serset current and the
// current one restored after it.
template <class Device>
void plot(Device& d, int code)
{
    if (!hooks_ready())
        return;
    const grec_args_t a = grec_args;  // texts in the stroke font pass points through grec_args
    const int saved = grec_hooks.ser_curid();
    if (!grec_hooks.ser_setcurrent(a.serset)) {
        switch (code) {
        case GREC_POINTCLOUD: pointcloud(d, a); break;
        case GREC_SCATTER: scatter(d, a); break;
        case GREC_SCATTERLINE: scatterline(d, a); break;
        case GREC_SCATTERVALUE: scattervalue(d, a); break;
        case GREC_SCATTERLABEL: scatterlabel(d, a); break;
        case GREC_SCATTERWEIGHT: scatterweight(d, a); break;
        default: break;
        }
    }
    grec_hooks.ser_select(saved);
}

}  // namespace plot_walk
