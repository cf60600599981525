// The text-window record: its initial values, the eight display styles, the
// six colour schemes, the font and the preferences kept for each window.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zanto/platform/frontend_services.h"
#include "zanto/platform/settings.h"
#include "zanto/textwin/textwin.h"

// Sets up the two text-window records and keeps their colours, line spacing and fonts in step with
// the settings store. view_initwindows comes first: it names the records, fills their schemes and
// applies one, after which view_loadprefs and view_loadfont can put stored values in their place.
// Values flow one way, from the chosen scheme to the styles, from these to the packed colours and
// then to the background brush, so a change at one level needs the later steps run again. The
// scheme reader and writer also serve the print settings.
view_window view_results;
view_window view_viewer;
view_hooks_t view_hooks;

namespace {

struct scheme_default {
    int rgb[VIEW_NSTYLES][3];
    unsigned bold, underline;  // bit i: style i
};
// Black, white and blue backgrounds; the custom schemes start as copies.
const scheme_default scheme_defaults[3] = {
    {{{0, 0, 0},
      {255, 255, 0},
      {0, 255, 0},
      {0, 255, 255},
      {255, 0, 0},
      {255, 255, 255},
      {0, 255, 255},
      {255, 255, 255}},
     1u << 7,
     0},
    {{{255, 255, 255}, {0, 0, 0}, {0, 0, 0}, {0, 255, 255}, {255, 0, 0}, {0, 0, 0}, {0, 0, 255}, {0, 0, 0}},
     (1u << 1) | (1u << 4) | (1u << 7),
     1u << 6},
    {{{0, 0, 128},
      {255, 255, 0},
      {0, 255, 0},
      {0, 255, 255},
      {255, 0, 0},
      {255, 255, 255},
      {0, 255, 255},
      {255, 255, 255}},
     1u << 7,
     0},
};

const char* const scheme_names[VIEW_NSCHEMES] = {"Black background", "White background", "Blue background",
                                                 "Custom 1",         "Custom 2",         "Custom 3"};

const char* const pen_lists[5] = {"pen_ul", "pen_bold", "pen_red", "pen_green", "pen_blue"};

std::uint32_t rgb(int r, int g, int b)
{
    return (static_cast<std::uint32_t>(r & 255) << 16) | (static_cast<std::uint32_t>(g & 255) << 8) |
           static_cast<std::uint32_t>(b & 255);
}

// Reads up to 8 comma-separated numbers of one pen list into a scheme's entries.
void read_pens(view_schemeentry* entries, const char* section, int which)
{
    char buf[200];
    // A missing list leaves its attribute as it was in every entry, so the defaults filled in
    // earlier survive.
    if (!win_regget(section, pen_lists[which], nullptr, buf, sizeof buf))
        return;
    const char* p = buf;
    for (int i = 0; i < VIEW_NSTYLES && *p; ++i) {
        char* endp = nullptr;
        const long v = std::strtol(p, &endp, 10);
        // Text that is no number ends the list; the entries after it keep their old values.
        if (endp == p)
            break;
        view_schemeentry& e = entries[i];
        switch (which) {
        case 0: e.underline = v > 0; break;
        case 1: e.bold = v > 0; break;
        // Masked to one byte: a stored 300 becomes 44.
        case 2: e.red = static_cast<int>(v) & 255; break;
        case 3: e.green = static_cast<int>(v) & 255; break;
        default: e.blue = static_cast<int>(v) & 255; break;
        }
        p = endp;
        // A run of commas and blanks counts as one separator, so "5,,7" fills entries 0 and 1, not
        // 0 and 2.
        while (*p == ',' || *p == ' ')
            ++p;
    }
}

// Writes one attribute of all the entries as a comma-separated list in style order, the form
// read_pens takes back; flags go out as 1 or 0.
void write_pens(const view_schemeentry* entries, const char* section, int which)
{
    std::string text;
    for (int i = 0; i < VIEW_NSTYLES; ++i) {
        const view_schemeentry& e = entries[i];
        int v;
        switch (which) {
        case 0: v = e.underline ? 1 : 0; break;
        case 1: v = e.bold ? 1 : 0; break;
        case 2: v = e.red; break;
        case 3: v = e.green; break;
        default: v = e.blue; break;
        }
        if (i)
            text += ',';
        text += std::to_string(v);
    }
    win_regput(section, pen_lists[which], text.c_str());
}

std::string custom_section(const view_window* w, int n)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s_%d", w->name.c_str(), n);
    return buf;
}

}  // namespace

void view_readscheme(view_schemeentry* entries, const char* section)
{
    // The index picks both the list's name in pen_lists and the case in read_pens, so the two
    // orders must agree.
    for (int which = 0; which < 5; ++which)
        read_pens(entries, section, which);
}

void view_writescheme(const view_schemeentry* entries, const char* section)
{
    for (int which = 0; which < 5; ++which)
        write_pens(entries, section, which);
}

const char* view_schemename(int scheme) { return scheme >= 0 && scheme < VIEW_NSCHEMES ? scheme_names[scheme] : ""; }

void view_init(view_window* w)
{
    // The store pointers are saved before the record is cleared, or they would be lost. The spool
    // counts only when storekind is 1; otherwise null is handed to view_spoolfree.
    view_spool* spool = w->storekind == 1 ? w->spool : nullptr;
    resw_ring* ring = w->ring;
    *w = view_window{};
    // A record initialised again keeps nothing of its stores.
    view_spoolfree(spool);
    resw_ringfree(ring);
}

void view_schemedefault(int scheme, view_window* w)
{
    if (scheme < 0 || scheme >= VIEW_NSCHEMES)
        return;
    // Custom 1 to 3 are schemes 3 to 5, so the remainder gives each one a built-in base: 4 % 3 is
    // 1, the white background.
    const scheme_default& d = scheme_defaults[scheme % 3];
    for (int i = 0; i < VIEW_NSTYLES; ++i) {
        view_schemeentry& e = w->schemes[scheme][i];
        e.red = d.rgb[i][0];
        e.green = d.rgb[i][1];
        e.blue = d.rgb[i][2];
        e.bold = (d.bold >> i) & 1u;
        e.underline = (d.underline >> i) & 1u;
    }
}

void view_defaultscheme(view_window* w)
{
    if (w->kind == 0) {
        w->scheme = 0;
        w->linegap = 1;
    } else {
        w->scheme = 1;
        w->linegap = 0;
    }
    w->lineheight = w->charheight + w->linegap;
    view_applyscheme(w);
}

void view_applyscheme(view_window* w)
{
    if (w->scheme < 0 || w->scheme >= VIEW_NSCHEMES)
        w->scheme = w->kind == 0 ? 0 : 1;
    for (int i = 0; i < VIEW_NSTYLES; ++i) {
        const view_schemeentry& e = w->schemes[w->scheme][i];
        view_style& s = w->styles[i];
        s.red = e.red;
        s.green = e.green;
        s.blue = e.blue;
        s.bold = e.bold;
        s.underline = e.underline;
    }
    view_stylecolors(w);
}

void view_stylecolor(view_window* w, int entry)
{
    if (entry < 0 || entry >= VIEW_NSTYLES)
        return;
    view_style& s = w->styles[entry];
    s.colour = rgb(s.red, s.green, s.blue);
}

void view_bgbrush(view_window* w) { w->bgbrush = w->styles[0].colour; }

void view_stylecolors(view_window* w)
{
    for (int i = 0; i < VIEW_NSTYLES; ++i)
        view_stylecolor(w, i);
    // Last, because the brush takes the colour of style 0, the background, computed in the loop.
    view_bgbrush(w);
}

void view_initwindows()
{
    // view_init clears the whole record, so it must run before any field is set; kind must be set
    // before view_defaultscheme, which chooses by it.
    view_init(&view_results);
    view_init(&view_viewer);
    view_results.kind = 0;
    view_results.storekind = 0;
    view_results.follow = true;
    view_results.timerid = 5;
    view_results.name = "Reswind";
    view_viewer.kind = 1;
    view_viewer.timerid = 6;
    view_viewer.name = "Lookwind";
    view_viewer.leftmargin = 10;
    view_viewer.topmargin = 0;
    for (view_window* w : {&view_results, &view_viewer}) {
        for (int s = 0; s < VIEW_NSCHEMES; ++s)
            view_schemedefault(s, w);
        view_defaultscheme(w);
    }
}

void view_loadprefs(view_window* w)
{
    const char* section = w->name.c_str();
    char buf[64];
    bool defaults = false;
    // Only the presence of the value matters here; the text in buf is not used. An absent linegap
    // keeps the current one and is no reason for the defaults.
    if (win_regget(section, "linegap", nullptr, buf, sizeof buf)) {
        w->linegap = win_reggetint(section, "linegap", w->linegap);
        if (w->linegap < 0)
            defaults = true;
    }
    const int scheme = win_reggetint(section, "scheme", -1);
    if (scheme < 0 || scheme >= VIEW_NSCHEMES)
        defaults = true;
    else
        w->scheme = scheme;
    // A bad or missing scheme, or a negative linegap, resets both: a stored linegap of 3 with
    // scheme 9 ends as the window's default gap and scheme.
    if (defaults)
        view_defaultscheme(w);
    for (int n = 1; n <= 3; ++n) {
        const std::string sec = custom_section(w, n);
        view_readscheme(w->schemes[2 + n], sec.c_str());
    }
    // Recomputed for a loaded linegap. The scheme is applied only after this, when the custom
    // entries it may point to have been read.
    w->lineheight = w->charheight + w->linegap;
    view_applyscheme(w);
}

void view_saveprefs(view_window* w)
{
    const char* section = w->name.c_str();
    win_regbatch batch;
    win_regputint(section, "linegap", w->linegap);
    win_regputint(section, "scheme", w->scheme);
    for (int n = 1; n <= 3; ++n) {
        const std::string sec = custom_section(w, n);
        view_writescheme(w->schemes[2 + n], sec.c_str());
    }
}

void view_loadscrollbuf(const char* section)
{
    char buf[64];
    if (!win_regget(section, "scrollbufsize", nullptr, buf, sizeof buf))
        return;
    const int v = win_reggetint(section, "scrollbufsize", 0);
    // Sizes from 10000 to 500000 are kept; 9999 or 500001 becomes 32000.
    settings.scrollbufsize = v < 10000 || v > 500000 ? 32000 : v;
}

void view_savescrollbuf(const char* section) { win_regputint(section, "scrollbufsize", settings.scrollbufsize); }

// ---- Fonts -----------------------------------------------------------------------------------

void view_defaultfont(view_window* w)
{
    const bool large = pal_getsystemmetrics(0) > 801 && pal_getsystemmetrics(1) > 601;
    pal_logfont f;
    f.face = "Lucida Console";
    f.width = 0;
    f.weight = 400;
    f.charset = 1;
    f.pitchandfamily = 0x31;
    if (w->kind == 0)
        f.height = large ? -13 : -10;
    else
        f.height = large ? -11 : -10;
    // Fonts are the view's: every fixed-pitch face can be made, so the
    // private bitmap faces are never needed here.
    w->font = f;
    view_setfonts(w);
}

void view_loadfont(view_window* w)
{
    pal_logfont f;
    // A true result from the hook means that no font was loaded; f is then dropped.
    if (!view_hooks.loadfont || view_hooks.loadfont(w->name.c_str(), f)) {
        view_defaultfont(w);
        return;
    }
    w->font = f;
    view_setfonts(w);
}

void view_savefont(view_window* w)
{
    if (view_hooks.savefont)
        view_hooks.savefont(w->name.c_str(), w->font);
}

void view_setfonts(view_window* w)
{
    // Font metrics are taken only when a pane exists, and are stored before view_resize and
    // view_paint are given the record. Without a pane, 10 by 10 stands in until the function is
    // called again with one.
    if (w->pane) {
        const pal_textmetric tm = pal_fontmetrics(w->font);
        w->charheight = tm.height;
        w->charwidth = tm.avecharwidth;
        w->lineheight = tm.height + w->linegap;
        const pal_rect r = pal_getclientrect(w->pane);
        view_resize(w, r.bottom - r.top, r.right - r.left);
        view_paint(w);
    } else {
        w->charheight = 10;
        w->charwidth = 10;
        w->lineheight = 10 + w->linegap;
    }
}
