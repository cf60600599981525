// The print settings of the text windows: the record's defaults and copy,
// the four print colour schemes and the stored scheme preferences.
#include <cstdio>
#include <cstring>

#include "zanto/core/fileio.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/textwin/textprint.h"

namespace {

// Keeps a print record's colours in two layers: the schemes that can be edited and stored, and the
// styles derived from the chosen scheme. A reset fills the schemes from two built-in palettes,
// loading replaces the two custom ones from the settings store, and both then call
// view_prnapplyscheme to rebuild the styles. Code that changes a scheme or the scheme number must
// do the same. The record's name forms the section names, so it must be set before a load or save.
const char* const scheme_names[VIEW_PRNSCHEMES] = {"Monochrome", "Color", "Custom 1", "Custom 2"};

// Entries: background, Result, Standard, entry 3, Error, Input, Link, Hilite.
struct prn_default {
    int rgb[VIEW_NSTYLES][3];
    unsigned bold, underline;  // bit i: style i
};
// Bits 1, 4 and 7 make Result, Error and Hilite bold; bit 6 below underlines Link.
constexpr unsigned default_bold = (1u << 1) | (1u << 4) | (1u << 7);
constexpr unsigned default_underline = 1u << 6;
const prn_default prn_defaults[2] = {
    // Monochrome
    {{{255, 255, 255}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
     default_bold,
     default_underline},
    // Color
    {{{255, 255, 255}, {0, 0, 0}, {0, 0, 0}, {0, 255, 255}, {255, 0, 0}, {0, 0, 0}, {0, 0, 255}, {0, 0, 0}},
     default_bold,
     default_underline},
};

std::string custom_section(const view_prnset* ps, int n)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s_%d", ps->name.c_str(), n);
    return buf;
}

}  // namespace

const char* view_prnschemename(int scheme)
{
    return scheme >= 0 && scheme < VIEW_PRNSCHEMES ? scheme_names[scheme] : "";
}

void view_prnresetcolors(view_prnset* ps)
{
    ps->name = "qtxprn";
    // "Custom 1" starts as "Monochrome" and "Custom 2" as "Color".
    for (int s = 0; s < VIEW_PRNSCHEMES; ++s) {
        const prn_default& d = prn_defaults[s % 2];
        for (int i = 0; i < VIEW_NSTYLES; ++i) {
            view_schemeentry& e = ps->schemes[s][i];
            e.red = d.rgb[i][0];
            e.green = d.rgb[i][1];
            e.blue = d.rgb[i][2];
            e.bold = (d.bold >> i) & 1u;
            e.underline = (d.underline >> i) & 1u;
        }
    }
    view_prnresetstyles(ps);
}

void view_prnresetstyles(view_prnset* ps)
{
    ps->scheme = 0;
    view_prnapplyscheme(ps);
}

void view_prnapplyscheme(view_prnset* ps)
{
    // An out-of-range number is corrected in the record itself, so a later save stores 0.
    if (ps->scheme < 0 || ps->scheme >= VIEW_PRNSCHEMES)
        ps->scheme = 0;
    for (int i = 0; i < VIEW_NSTYLES; ++i) {
        const view_schemeentry& e = ps->schemes[ps->scheme][i];
        view_style& s = ps->styles[i];
        s.red = e.red;
        s.green = e.green;
        s.blue = e.blue;
        s.bold = e.bold;
        s.underline = e.underline;
        // Packed as 0xRRGGBB: cyan (0, 255, 255) becomes 0x00FFFF. The masks keep an oversized
        // component out of its neighbour's byte.
        s.colour = (static_cast<std::uint32_t>(e.red & 255) << 16) | (static_cast<std::uint32_t>(e.green & 255) << 8) |
                   static_cast<std::uint32_t>(e.blue & 255);
    }
}

void view_prndefaults(view_prnset* ps)
{
    *ps = view_prnset{};
    view_prnresetcolors(ps);
}

void view_prncopy(view_prnset* to, const view_prnset* from)
{
    // Without this test a self-copy would go on to clear the record's own job state.
    if (to == from)
        return;
    *to = *from;
    // The job state belongs to the job that owns it.
    to->progress = 0;
    to->dc = nullptr;
    to->pager = out_pager{};
    to->font = gdev_font{};
    to->prevfont = gdev_font{};
    to->cancelled = false;
    to->pages = 0;
    to->aborted = false;
}

void view_prnloadprefs(view_prnset* ps)
{
    const char* section = ps->name.c_str();
    const int scheme = win_reggetint(section, "scheme", -1);
    ps->scheme = scheme >= 0 && scheme < VIEW_PRNSCHEMES ? scheme : 0;
    // Custom n is stored under the record's name with _n added and kept in schemes[1 + n]: n = 1
    // is index 2, n = 2 is index 3.
    for (int n = 1; n <= 2; ++n)
        view_readscheme(ps->schemes[1 + n], custom_section(ps, n).c_str());
    view_prnapplyscheme(ps);
}

void view_prnsaveprefs(view_prnset* ps)
{
    const char* section = ps->name.c_str();
    win_regbatch batch;
    win_regputint(section, "scheme", ps->scheme);
    for (int n = 1; n <= 2; ++n)
        view_writescheme(ps->schemes[1 + n], custom_section(ps, n).c_str());
}

int view_prnsetfile(view_prnset* ps, const char* path)
{
    const std::size_t n = path ? std::strlen(path) : 0;
    // A length equal to the buffer is refused too, since the terminator needs a byte. A refused
    // path leaves the old file name and flag as they were.
    if (n == 0 || n >= sizeof ps->printfile)
        return err_file(603, path ? path : "");
    std::memcpy(ps->printfile, path, n + 1);
    ps->printtofile = true;
    return 0;
}
