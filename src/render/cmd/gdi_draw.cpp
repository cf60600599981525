// The begin, end and register reset of a graph drawn through gdi, with the
// read-back of the registers by the macro function gdi(name).
#include <cstdio>
#include <cstring>
#include <string>

#include "zanto/classes/classes.h"
#include "zanto/render/gdi.h"
#include "zanto/render_cmd/gdi_cmd.h"
#include "zanto/render/grec.h"
#include "zanto/render/grwin.h"
#include "zanto/core/nfmt.h"

namespace {

// The device slot registered by gdi_begin, -1 when none.
int gdi_slot = -1;

// Releases the kept slot when it still holds the graph object's device (the
// device table may have been cleared and refilled since).
void release_slot()
{
    const grwin_graph* g = grwin_current;
    // The slot number alone proves nothing after a refill, so both callback and data must match
    // before the slot is released. With no current graph the number is simply forgotten.
    if (gdi_slot >= 0 && g && grec_rec.devtab[gdi_slot].callback == g->device.callback &&
        grec_rec.devtab[gdi_slot].data == g->device.data)
        grec_devrelease(gdi_slot);
    // Cleared in every case, so a second call does nothing.
    gdi_slot = -1;
}

// Class object whose string is non-empty while a graph counts as current: gdi_begin blanks it and
// gdi_curgraph tests it.
constexpr const char* live_marker = "_Gr_Global.current_graph";

}  // namespace

// Colours, widths and sizes are set ahead of the matching penchange, textchange or shadechange
// call. Force is on throughout and off on return, even if the caller had turned it on.
void gdi_resetregs()
{
    grec_setforce(true);
    grec_xalpha(0);
    grec_xbeta(1);
    grec_yalpha(0);
    grec_ybeta(1);
    grec_gbeta(1);
    grec_xtransform(1);
    grec_ytransform(1);
    grec_jitter(gdi_gscale(0));
    grec_jitterseed(0);
    grec_xbounds(0, 1);
    grec_ybounds(0, 1);
    grec_symbol(255);
    grec_symbolsize(gdi_unit(gdi_xdist(166.66666666666666)));
    grec_pen(1);
    grec_linergb(255, 255, 255);
    grec_linewidth(gdi_gscale(1));
    grec_penchange();
    grec_connecttype(1);
    grec_connectmissing(0);
    grec_textrgb(255, 255, 255);
    grec_textsize(12);
    grec_textangle(0);
    grec_texthalign(0);
    grec_textvalign(0);
    grec_textfont("default");
    grec_textchange();
    grec_shadergb(255, 255, 255);
    grec_shadelevel(100);
    grec_shadepattern(99);
    grec_shadechange();
    grec_setforce(false);
}

// Returns the registered device slot, or -1 when there is no current graph.
int gdi_begin(double xsize, double ysize, int red, int green, int blue, int usepens, int mode)
{
    grec_setrecord(true);
    grec_setdevices(true);
    // In mode 2 the marker keeps its string, so gdi_curgraph answers as before.
    if (mode != 2) {
        const cls_h h = cls_objbyname(live_marker);
        if (h != CLS_NULL && cls_getstr(h))
            cls_setstr(h, "");
    }
    grwin_graph* g = grwin_current;
    release_slot();  // a graph begun again before its end
    // Overwrites the kept number, so the earlier slot has to be released first or it could no
    // longer be found.
    gdi_slot = g ? grec_devregister(g->device.callback, g->device.data) : -1;
    if (g)
        grec_devsetup(g);
    grec_devbegin();
    // Stays on across grec_begin; gdi_resetregs turns it off again.
    grec_setforce(true);
    grec_begin(xsize, ysize, 32000, 32000, red, green, blue, usepens, mode);
    gdi_resetregs();
    return gdi_slot;
}

// The slot is released last, so the device is still registered while the graph is updated and
// ended.
void gdi_close()
{
    grec_setrecord(true);
    grec_setdevices(true);
    grec_update();
    grec_end();
    grec_devend();
    release_slot();
}

bool gdi_curgraph()
{
    const cls_h h = cls_objbyname(live_marker);
    if (h == CLS_NULL)
        return false;
    const char* s = cls_getstr(h);
    return s && *s;
}

// An unknown or null name gives an empty string, not an error.
void gdi_value(const char* name, char* out, std::size_t size)
{
    if (!out || size == 0)
        return;
    out[0] = '\0';
    auto number = [&](double v) {
        std::string s;
        nfmt_formatto("%18.0g", v, s);
        // Skips the padding of the 18-column format, so 12 comes out as "12"; an all-blank result
        // becomes empty.
        const std::size_t b = s.find_first_not_of(' ');
        std::snprintf(out, size, "%s", b == std::string::npos ? "" : s.c_str() + b);
    };
    // Serves xtransform and ytransform, which are read from the fields xmetric and ymetric; the
    // names xmetric and ymetric return width and height instead.
    auto transform = [&](int m) { std::snprintf(out, size, "%s", m == 1 ? "linear" : m == 2 ? "ln" : "unknown"); };
    const std::string n = name ? name : "";
    if (n == "xalpha")
        number(grec_state.xalpha);
    else if (n == "xbeta")
        number(grec_state.xbeta);
    else if (n == "yalpha")
        number(grec_state.yalpha);
    else if (n == "ybeta")
        number(grec_state.ybeta);
    else if (n == "gbeta")
        number(grec_state.gbeta);
    else if (n == "jitterseed")
        number(grec_state.jitterseed);
    else if (n == "newjitterseed")
        std::snprintf(out, size, "%u", grec_newjitterseed());
    else if (n == "xmetric")
        std::snprintf(out, size, "%d", grec_state.width);
    else if (n == "ymetric")
        std::snprintf(out, size, "%d", grec_state.height);
    else if (n == "xsize")
        number(grec_state.xsize);
    else if (n == "ysize")
        number(grec_state.ysize);
    else if (n == "xtransform")
        transform(grec_state.xmetric);
    else if (n == "ytransform")
        transform(grec_state.ymetric);
}
