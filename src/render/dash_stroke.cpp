// The world-to-graph transform of gdi and the dash stroker that every device
// shares.  The transform reads the registers of the mirrored device state; the
// stroker measures a polyline in a dash space of 0 ... 65000 units per axis,
// walks the dash pattern along it and emits only the visible pieces, through
// the context's hooks or, without hooks, as world moves and lines recorded
// through the transform.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "zanto/render/gdi.h"
#include "zanto/render/grec.h"
#include "zanto/render/grwin.h"

namespace {

double metric(double v, int m)
{
    if (m != 2)
        return v;
    return v > 0 ? std::log(v) : -749.5;
}

// A graph not begun yet has no size; the scalings that divide by one take
// the longer side of a begun graph instead of dividing by zero.
double graph_height() { return grec_state.height > 0 ? grec_state.height : 32000.0; }

}  // namespace

double gdi_xpos(double x) { return metric(x, grec_state.xmetric) * grec_state.xbeta + grec_state.xalpha; }
double gdi_ypos(double y) { return metric(y, grec_state.ymetric) * grec_state.ybeta + grec_state.yalpha; }
double gdi_xdist(double d) { return metric(d, grec_state.xmetric) * grec_state.xbeta; }
double gdi_ydist(double d) { return metric(d, grec_state.ymetric) * grec_state.ybeta; }
double gdi_gscale(double v) { return v * grec_state.gbeta; }
double gdi_topoints(double v) { return v * grec_state.ysize * 72.0 / graph_height(); }

int gdi_unit(double v)
{
    // NaN fails both tests and lands on 0; callers refuse it before.
    const double r = std::floor(v + 0.5);
    if (r >= 32767)
        return 32767;
    if (r <= -32768)
        return -32768;
    return r == r ? static_cast<int>(r) : 0;
}


// ---- The dash stroker ---------------------------------------------------------------------

namespace {

double round_half_up(double x) { return std::floor(x + 0.5); }

// p_i of the record (dash[0] is n).
int dash_pos(const gdi_dashctx& c, int i) { return i >= 0 && i + 1 < GREC_DASHLEN ? c.dash[i + 1] : 0; }

// World moves and lines without hooks: x = v, y = u through the transform.
void world_moveto(double x, double y)
{
    const double gx = gdi_xpos(x), gy = gdi_ypos(y);
    if (std::isfinite(gx) && std::isfinite(gy))
        grec_moveto(gdi_unit(gx), gdi_unit(gy));
}

void world_lineto(double x, double y)
{
    const double gx = gdi_xpos(x), gy = gdi_ypos(y);
    if (std::isfinite(gx) && std::isfinite(gy))
        grec_lineto(gdi_unit(gx), gdi_unit(gy));
}

void world_line(double x1, double y1, double x2, double y2)
{
    const double g[4] = {gdi_xpos(x1), gdi_ypos(y1), gdi_xpos(x2), gdi_ypos(y2)};
    for (double v : g)
        if (!std::isfinite(v))
            return;
    grec_line(gdi_unit(g[0]), gdi_unit(g[1]), gdi_unit(g[2]), gdi_unit(g[3]));
}

// A visible piece between two dash-space points, in world units; the
// segment hook's answer (0 without a hook).
int dash_piece(gdi_dashctx& c, double ua, double va, double ub, double vb)
{
    const double y1 = (ua - c.ou) * c.iu, x1 = (va - c.ov) * c.iv;
    const double y2 = (ub - c.ou) * c.iu, x2 = (vb - c.ov) * c.iv;
    if (c.seghook)
        return c.seghook(c.hookdata, round_half_up(x1), round_half_up(y1), round_half_up(x2), round_half_up(y2), 0);
    world_line(x1, y1, x2, y2);
    return 0;
}

}  // namespace

double gdi_dashdist(double u1, double v1, double u2, double v2) { return round_half_up(std::hypot(u2 - u1, v2 - v1)); }

void gdi_dashpoint(double x, double y, double x0, double y0, double e, double f, double* ox, double* oy)
{
    if (f == 0) {
        *ox = x;
        *oy = y;
        return;
    }
    *ox = x0 + round_half_up(e / f * (x - x0));
    *oy = y0 + round_half_up(e / f * (y - y0));
}

void gdi_dashsetup(gdi_dashctx* c, const int dash[GREC_DASHLEN], double ua, double ub, double va, double vb)
{
    auto axis = [](double a, double b, double* s, double* o, double* inv) {
        if (b == a) {
            *s = *inv = *o = 0;
            return;
        }
        *s = 65000.0 / (b - a);
        *inv = 1 / *s;
        *o = -a * *s;
    };
    axis(ua, ub, &c->su, &c->ou, &c->iu);
    axis(va, vb, &c->sv, &c->ov, &c->iv);
    c->curu = c->curv = 0;
    c->pen = 0;
    c->phase = 0;
    c->element = 0;
    std::memcpy(c->dash, dash, sizeof c->dash);
    c->movehook = c->linehook = nullptr;
    c->seghook = nullptr;
    c->hookdata = nullptr;
}

namespace {

// The length one cycle of the pattern walks from its start: each element
// from where the last ended to its own end, none going backwards.
double dash_cycle(const gdi_dashctx& c)
{
    double len = 0, l = 0;
    for (int h = 0; h + 1 < GREC_DASHLEN; ++h) {
        if ((h > 0 && dash_pos(c, h) == 0) || dash_pos(c, h + 1) == 0)
            break;
        const double end = dash_pos(c, h + 1);
        if (end > l)
            len += end - l;
        l = end;
    }
    return len;
}

}  // namespace

void gdi_dashskip(gdi_dashctx* c, double u, double v)
{
    if (c->dash[0] <= 0 || c->pen == 0) {
        gdi_dashto(c, u, v);
        return;
    }
    const double tu = round_half_up(u * c->su + c->ou), tv = round_half_up(v * c->sv + c->ov);
    if (!std::isfinite(tu) || !std::isfinite(tv))
        return;
    double total = gdi_dashdist(c->curu, c->curv, tu, tv);
    c->curu = tu;
    c->curv = tv;
    const double cycle = dash_cycle(*c);
    if (dash_pos(*c, 1) == 0 || cycle <= 0)
        return;
    // The walk of gdi_dashto without its pieces: to the end of the current
    // cycle, then whole cycles at once, then element by element.
    int h = c->element;
    double l = c->phase;
    bool wrapped = false;
    for (;;) {
        if ((h > 0 && dash_pos(*c, h) == 0) || dash_pos(*c, h + 1) == 0) {
            h = 0;
            l = 0;
            if (!wrapped) {
                total = std::fmod(total, cycle);
                wrapped = true;
            }
            continue;
        }
        const double end = dash_pos(*c, h + 1);
        const double remaining = end - l > 0 ? end - l : 0;
        if (total < remaining) {
            c->phase = l + total;
            c->element = h;
            return;
        }
        total -= remaining;
        ++h;
        l = end;
    }
}

bool gdi_clipsegment(const double p0[2], const double dp[2], const double lo[2], const double hi[2], double& t0,
                     double& t1)
{
    for (int k = 0; k < 2; ++k) {
        if (dp[k] == 0) {
            if (p0[k] < lo[k] || p0[k] > hi[k])
                return false;
            continue;
        }
        double ta = (lo[k] - p0[k]) / dp[k], tb = (hi[k] - p0[k]) / dp[k];
        if (ta > tb)
            std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
    }
    return t0 <= t1;
}

void gdi_dashpart(gdi_dashctx* c, double au, double av, double u, double v, bool shown, double t0, double t1)
{
    if (shown) {
        if (t0 > 0)
            gdi_dashskip(c, au + t0 * (u - au), av + t0 * (v - av));
        if (t1 < 1)
            gdi_dashto(c, au + t1 * (u - au), av + t1 * (v - av));
        else
            gdi_dashto(c, u, v);
    }
    if (!shown || t1 < 1)
        gdi_dashskip(c, u, v);
}

double gdi_dashcycles(const gdi_dashctx* c, double u, double v)
{
    if (c->dash[0] <= 0 || c->pen == 0)
        return 0;
    const double cycle = dash_cycle(*c);
    if (cycle <= 0)
        return 0;
    const double tu = round_half_up(u * c->su + c->ou), tv = round_half_up(v * c->sv + c->ov);
    const double n = gdi_dashdist(c->curu, c->curv, tu, tv) / cycle;
    return std::isfinite(n) ? n : 0;
}

void gdi_dashhook_move(gdi_dashctx* c, gdi_dashpointfn f) { c->movehook = f; }
void gdi_dashhook_line(gdi_dashctx* c, gdi_dashpointfn f) { c->linehook = f; }
void gdi_dashhook_seg(gdi_dashctx* c, gdi_dashsegfn f) { c->seghook = f; }
void gdi_dashhook_data(gdi_dashctx* c, void* data) { c->hookdata = data; }

void gdi_dashparse(int dash[GREC_DASHLEN], const char* text)
{
    std::memset(dash, 0, sizeof(int) * GREC_DASHLEN);
    int* p = dash + 1;  // p[i] is p_i
    int n = 0, lead = 0;
    if (!text || !*text || std::strcmp(text, "l") == 0)
        return;
    for (const char* t = text; *t; ++t) {
        int d = -1, g = 0;
        switch (*t) {
        case '-':
            d = 900;
            g = 200;
            break;
        case '.':
            d = 150;
            g = 175;
            break;
        case '_':
            d = 2400;
            g = 300;
            break;
        case 'l':
            d = 3000;
            g = 0;
            break;
        case '#': break;
        default: std::memset(dash, 0, sizeof(int) * GREC_DASHLEN); return;
        }
        if (*t == '#') {
            if (n > 0)
                p[n] += 2 * 150;
            continue;
        }
        if (n == 0) {
            p[0] = 0;
            p[1] = d;
            p[2] = d + g;
            n = 2;
            lead = g;
        } else if (n >= 18) {
            p[n] = 0;
            --n;
            break;
        } else {
            p[n] += g;
            p[n + 1] = p[n] + d;
            p[n + 2] = p[n + 1] + g;
            n += 2;
        }
    }
    if (n > 0) {
        p[n] += lead;
        if (p[n] == p[n - 1] || n >= 19) {
            p[n] = 0;
        } else {
            p[n + 1] = 0;
            ++n;
        }
    }
    dash[0] = n;
}

void gdi_dashinit(gdi_dashctx* c, const char* text)
{
    int dash[GREC_DASHLEN];
    gdi_dashparse(dash, text);
    gdi_dashsetup(c, dash, 31988, 0, 0, 32000);
}

void gdi_nop(gdi_dashctx*) {}

void gdi_dashto(gdi_dashctx* c, double u, double v)
{
    if (c->dash[0] <= 0) {  // solid: world values, one move then lines
        if (c->pen == 0) {
            c->curu = u;
            c->curv = v;
            c->pen = 1;
            return;
        }
        if (c->pen == 1) {
            if (c->movehook)
                c->movehook(c->hookdata, c->curv, c->curu, 0);
            else
                world_moveto(c->curv, c->curu);
            c->pen = 2;
        }
        if (c->linehook)
            c->linehook(c->hookdata, v, u, 0);
        else
            world_lineto(v, u);
        c->curu = u;
        c->curv = v;
        return;
    }
    const double tu = round_half_up(u * c->su + c->ou), tv = round_half_up(v * c->sv + c->ov);
    if (!std::isfinite(tu) || !std::isfinite(tv))
        return;
    if (c->pen == 0) {
        c->curu = tu;
        c->curv = tv;
        c->pen = 1;
        return;
    }
    double total = gdi_dashdist(c->curu, c->curv, tu, tv);
    if (dash_pos(*c, 1) == 0)
        return;
    int h = c->element;
    double l = c->phase;
    // A pattern whose positions do not increase (typed by hand) could walk
    // forever without getting nearer; a whole cycle that brings the point no
    // nearer ends the walk.
    double at_wrap = -1;
    for (;;) {
        if ((h > 0 && dash_pos(*c, h) == 0) || dash_pos(*c, h + 1) == 0) {
            if (at_wrap >= 0 && total >= at_wrap)
                return;
            at_wrap = total;
            h = 0;
            l = 0;
            continue;
        }
        const double end = dash_pos(*c, h + 1);
        const double remaining = end - l > 0 ? end - l : 0;
        if (total < remaining) {
            if (h % 2 == 0) {
                dash_piece(*c, c->curu, c->curv, tu, tv);
                c->pen = 2;
            }
            c->curu = tu;
            c->curv = tv;
            c->phase = l + total;
            c->element = h;
            return;
        }
        double nu = 0, nv = 0;
        gdi_dashpoint(tu, tv, c->curu, c->curv, remaining, total, &nu, &nv);
        const bool stop = h % 2 == 0 && dash_piece(*c, c->curu, c->curv, nu, nv) != 0;
        if (h % 2 == 0)
            c->pen = 2;
        c->curu = nu;
        c->curv = nv;
        total = gdi_dashdist(c->curu, c->curv, tu, tv);
        ++h;
        l = end;
        if (stop) {
            // The hook needs no more pieces of this segment: the rest is
            // passed over, the pattern going on to (u, v).
            c->element = h;
            c->phase = l;
            gdi_dashskip(c, u, v);
            return;
        }
    }
}
