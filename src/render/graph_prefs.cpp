// The graph preference records and the colour schemes: factory values, and
// loading from and saving to the settings store.  Every value is a text:
// integers "%d", doubles "%.3f", switches "0" or "1", font faces as they
// are, pen lists ten "%d" values separated by ",".  Loading changes a field
// only when its value is there and reads, so a damaged store never leaves a
// record worse than its factory values.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zanto/frontend_services.h"
#include "zanto/gprefs.h"
#include "zanto/lex.h"

namespace {

grec_prefs_t factory_prefs();

}  // namespace

// The records hold their factory values from the start, before the front
// end's preference reset and load run.
grec_prefs_t grec_prefs = factory_prefs();

namespace {

constexpr const char* SEC_WINDOW = "gscreen";
constexpr const char* SEC_PRINTER = "gprinter";
constexpr const char* SEC_PS = "gpsprinter";
constexpr const char* SEC_EPS = "gepsprinter";
constexpr const char* SEC_EXPORT = "gwmf";
constexpr std::size_t VALUE_BUF = 80;    // the store's values are read into 80 characters

const char* const SCHEME_WORDS[GREC_NSCHEMES] = {"blackbg", "whitebg", "monochrome",
                                                 "custom1", "custom2", "custom3"};
const char* const SCHEME_NAMES[GREC_NSCHEMES] = {"Black background", "White background", "Monochrome",
                                                 "Custom 1",         "Custom 2",         "Custom 3"};

// Factory colours of pens 0-9 (red, green, blue) by colour family.
constexpr int BLACKBG[10][3] = {{0, 0, 0},   {0, 255, 255}, {255, 255, 0}, {255, 0, 0},     {0, 128, 0},
                                {128, 0, 128}, {0, 0, 255},   {0, 0, 128},   {192, 192, 192}, {255, 255, 255}};
constexpr int WHITEBG[10][3] = {{255, 255, 255}, {0, 0, 128},   {0, 128, 0},   {128, 64, 0},  {255, 0, 0},
                                {128, 0, 128},   {0, 0, 255},   {224, 192, 0}, {64, 64, 64}, {0, 0, 0}};
constexpr int MONOCHROME[10][3] = {{255, 255, 255}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
                                   {0, 0, 0},       {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};

const char* const SYMMAG_KEYS[GREC_NSYM] = {"symmag_O", "symmag_o", "symmag_S", "symmag_T",
                                            "symmag_d", "symmag_p", "symmag_x"};

void copy_face(char* dst, std::size_t size, const char* face) { lex_copyn(dst, face, size); }

// ---- Reading values: absent, empty or unreadable values leave the field --------------------

bool read_value(const char* section, const char* key, char (&buf)[VALUE_BUF])
{
    return win_regget(section, key, nullptr, buf, sizeof buf) && buf[0] != '\0';
}

void load_int(const char* section, const char* key, std::int32_t& field)
{
    char buf[VALUE_BUF];
    int v = 0;
    if (read_value(section, key, buf) && lex_atoi(lex_skipblanks(buf), &v) == 0)
        field = v;
}

void load_double(const char* section, const char* key, double& field)
{
    char buf[VALUE_BUF];
    double v = 0;
    if (read_value(section, key, buf) && lex_atod(lex_skipblanks(buf), &v, false) == 0 && std::isfinite(v))
        field = v;
}

void load_switch(const char* section, const char* key, unsigned char& field)
{
    char buf[VALUE_BUF];
    int v = 0;
    if (read_value(section, key, buf) && lex_atoi(lex_skipblanks(buf), &v) == 0)
        field = v > 0 ? 1 : 0;
}

void load_text(const char* section, const char* key, char* field, std::size_t size)
{
    char buf[VALUE_BUF];
    if (read_value(section, key, buf))
        lex_copyn(field, buf, size);
}

// A stored scheme number is taken only when it names a scheme of the table.
void load_scheme(const char* section, std::int32_t& field)
{
    std::int32_t v = -1;
    load_int(section, "scheme", v);
    if (v >= 0 && v < GREC_NSCHEMES)
        field = v;
}

// ---- Writing values ----------------------------------------------------------------------

void save_int(const char* section, const char* key, std::int32_t v)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "%d", static_cast<int>(v));
    win_regput(section, key, buf);
}

void save_double(const char* section, const char* key, double v)
{
    char buf[VALUE_BUF];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    win_regput(section, key, buf);
}

void save_switch(const char* section, const char* key, unsigned char v)
{
    win_regput(section, key, v ? "1" : "0");
}

// ---- Pen lists -----------------------------------------------------------------------------

using pen_field = std::int32_t grec_schemepen::*;

// Up to ten integers, each where the previous comma left off; positions
// without a value keep theirs.
void load_penlist(const char* section, const char* key, grec_scheme& r, pen_field field)
{
    char buf[VALUE_BUF];
    if (!read_value(section, key, buf))
        return;
    const char* p = buf;
    for (int i = 0; i < 10; ++i) {
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        if (end != p && v >= INT32_MIN && v <= INT32_MAX)
            r.pens[i].*field = static_cast<std::int32_t>(v);
        const char* comma = std::strchr(p, ',');
        if (!comma)
            break;
        p = comma + 1;
    }
}

void save_penlist(const char* section, const char* key, const grec_scheme& r, pen_field field)
{
    std::string text;
    char buf[24];
    for (int i = 0; i < 10; ++i) {
        std::snprintf(buf, sizeof buf, i ? ",%d" : "%d", static_cast<int>(r.pens[i].*field));
        text += buf;
    }
    win_regput(section, key, text.c_str());
}

// The section of a custom scheme, or "" for a built-in one.
std::string scheme_section(const grec_scheme& r)
{
    if (r.kind < GREC_SCHEME_CUSTOM1 || r.kind > GREC_SCHEME_CUSTOM3)
        return {};
    return "gschemecustom_" + std::to_string(r.kind - 2);
}

}  // namespace

const char* grec_schemeword(int scheme)
{
    return scheme >= 0 && scheme < GREC_NSCHEMES ? SCHEME_WORDS[scheme] : "";
}

// ---- Factory values ---------------------------------------------------------------------------

void grwin_prefs_defaults(grwin_winprefs& r)
{
    r.scheme = GREC_SCHEME_BLACKBG;
    r.xsize = 6.0;
    r.ysize = 4.0;
    r.usegphsize = 1;
    r.displaythick = 0;
    r.zantofonts = 0;
    copy_face(r.fontface, sizeof r.fontface, "Arial");
}

void gdi_printprefs_defaults(gdi_printprefs& r)
{
    r.scheme = GREC_SCHEME_MONOCHROME;
    r.xsize = 6.0;
    r.ysize = 4.0;
    r.usegphsize = 1;
    r.tmargin = 1.0;
    r.lmargin = 1.0;
    r.mag = r.xmag = r.ymag = 100;
    r.prlogo = 1;
    r.preview = 0;
    r.zantofonts = 0;
    copy_face(r.fontface, sizeof r.fontface, "Arial");
}

void psw_prefs_defaults(psw_prefs& r)
{
    gdi_printprefs_defaults(r.print);
    copy_face(r.print.fontface, sizeof r.print.fontface, "Helvetica");
    r.orientation = 0;
    r.pagesize = 0;
    r.pageheight = 11.0;
    r.pagewidth = 8.5;
    r.prcmyk = 0;
}

void psw_epsprefs_defaults(psw_prefs& r)
{
    // The page fields of the EPS record are not part of its settings.
    gdi_printprefs_defaults(r.print);
    copy_face(r.print.fontface, sizeof r.print.fontface, "Helvetica");
    r.orientation = 0;
    r.prcmyk = 0;
}

void grec_exportprefs_defaults(grec_exportprefs& r)
{
    r.scheme = GREC_SCHEME_MONOCHROME;
    r.xsize = 6.0;
    r.ysize = 4.0;
    r.resx = r.resy = 300;
    r.copyasemf = 1;
    r.usegphsize = 1;
    r.mag = r.xmag = r.ymag = 100;
    r.zantofonts = 0;
    copy_face(r.fontface, sizeof r.fontface, "Arial");
}

void grec_scheme_colors(grec_scheme& r)
{
    const int family = ((r.kind % 3) + 3) % 3;
    const int(&colors)[10][3] = family == 0 ? BLACKBG : family == 1 ? WHITEBG : MONOCHROME;
    for (int i = 0; i < 10; ++i) {
        r.pens[i].red = colors[i][0];
        r.pens[i].green = colors[i][1];
        r.pens[i].blue = colors[i][2];
        r.pens[i].thick = i == 0 ? 0 : 1;
    }
}

void grec_scheme_default(grec_scheme& r)
{
    r.symmag_all = 100;
    for (std::int32_t& m : r.symmag)
        m = 100;
    r.usepens = 1;
    lex_copyn(r.name, r.kind >= 0 && r.kind < GREC_NSCHEMES ? SCHEME_NAMES[r.kind] : "", sizeof r.name);
    grec_scheme_colors(r);
}

void grec_schemes_defaults(grec_scheme table[GREC_NSCHEMES])
{
    for (int i = 0; i < GREC_NSCHEMES; ++i) {
        table[i].kind = i;
        grec_scheme_default(table[i]);
    }
}

namespace {

grec_prefs_t factory_prefs()
{
    grec_prefs_t p{};
    grec_schemes_defaults(p.schemes);
    grwin_prefs_defaults(p.window);
    gdi_printprefs_defaults(p.printer);
    grec_exportprefs_defaults(p.exportp);
    psw_prefs_defaults(p.ps);
    psw_epsprefs_defaults(p.eps);
    return p;
}

}  // namespace

void grec_prefs_factory()
{
    grec_schemes_defaults(grec_prefs.schemes);
    grwin_prefs_defaults(grec_prefs.window);
    gdi_printprefs_defaults(grec_prefs.printer);
    grec_exportprefs_defaults(grec_prefs.exportp);
    psw_prefs_defaults(grec_prefs.ps);
    psw_epsprefs_defaults(grec_prefs.eps);
}

// ---- The settings store -------------------------------------------------------------------------

void grwin_prefs_load(grwin_winprefs& r)
{
    win_regbatch batch;
    load_scheme(SEC_WINDOW, r.scheme);
    load_double(SEC_WINDOW, "xsize", r.xsize);
    load_double(SEC_WINDOW, "ysize", r.ysize);
    load_switch(SEC_WINDOW, "usegphsize", r.usegphsize);
    load_switch(SEC_WINDOW, "dithick", r.displaythick);
    load_switch(SEC_WINDOW, "zantofonts", r.zantofonts);
    load_text(SEC_WINDOW, "fontface", r.fontface, sizeof r.fontface);
}

void grwin_prefs_save(const grwin_winprefs& r)
{
    win_regbatch batch;
    save_int(SEC_WINDOW, "scheme", r.scheme);
    save_double(SEC_WINDOW, "xsize", r.xsize);
    save_double(SEC_WINDOW, "ysize", r.ysize);
    save_switch(SEC_WINDOW, "usegphsize", r.usegphsize);
    save_switch(SEC_WINDOW, "dithick", r.displaythick);
    save_switch(SEC_WINDOW, "zantofonts", r.zantofonts);
    win_regput(SEC_WINDOW, "fontface", r.fontface);
}

void gdi_printprefs_load(gdi_printprefs& r, const char* section)
{
    if (!section || !*section)
        section = SEC_PRINTER;
    win_regbatch batch;
    load_scheme(section, r.scheme);
    load_double(section, "xsize", r.xsize);
    load_double(section, "ysize", r.ysize);
    load_switch(section, "usegphsize", r.usegphsize);
    load_double(section, "tmargin", r.tmargin);
    load_double(section, "lmargin", r.lmargin);
    load_int(section, "mag", r.mag);
    load_int(section, "xmag", r.xmag);
    load_int(section, "ymag", r.ymag);
    load_switch(section, "prlogo", r.prlogo);
    load_switch(section, "preview", r.preview);
    load_switch(section, "zantofonts", r.zantofonts);
    load_text(section, "fontface", r.fontface, sizeof r.fontface);
}

void gdi_printprefs_save(const gdi_printprefs& r, const char* section)
{
    if (!section || !*section)
        section = SEC_PRINTER;
    win_regbatch batch;
    save_int(section, "scheme", r.scheme);
    save_double(section, "xsize", r.xsize);
    save_double(section, "ysize", r.ysize);
    save_switch(section, "usegphsize", r.usegphsize);
    save_double(section, "tmargin", r.tmargin);
    save_double(section, "lmargin", r.lmargin);
    save_int(section, "mag", r.mag);
    save_int(section, "xmag", r.xmag);
    save_int(section, "ymag", r.ymag);
    save_switch(section, "prlogo", r.prlogo);
    save_switch(section, "preview", r.preview);
    save_switch(section, "zantofonts", r.zantofonts);
    win_regput(section, "fontface", r.fontface);
}

void psw_prefs_load(psw_prefs& r)
{
    win_regbatch batch;
    gdi_printprefs_load(r.print, SEC_PS);
    load_int(SEC_PS, "orientation", r.orientation);
    load_int(SEC_PS, "pagesize", r.pagesize);
    load_double(SEC_PS, "pageheight", r.pageheight);
    load_double(SEC_PS, "pagewidth", r.pagewidth);
    load_switch(SEC_PS, "prcmyk", r.prcmyk);
}

void psw_prefs_save(const psw_prefs& r)
{
    win_regbatch batch;
    gdi_printprefs_save(r.print, SEC_PS);
    save_int(SEC_PS, "orientation", r.orientation);
    save_int(SEC_PS, "pagesize", r.pagesize);
    save_double(SEC_PS, "pageheight", r.pageheight);
    save_double(SEC_PS, "pagewidth", r.pagewidth);
    save_switch(SEC_PS, "prcmyk", r.prcmyk);
}

void psw_epsprefs_load(psw_prefs& r)
{
    win_regbatch batch;
    gdi_printprefs_load(r.print, SEC_EPS);
    load_int(SEC_EPS, "orientation", r.orientation);
    load_switch(SEC_EPS, "prcmyk", r.prcmyk);
}

void psw_epsprefs_save(const psw_prefs& r)
{
    win_regbatch batch;
    gdi_printprefs_save(r.print, SEC_EPS);
    save_int(SEC_EPS, "orientation", r.orientation);
    save_switch(SEC_EPS, "prcmyk", r.prcmyk);
}

void grec_exportprefs_load(grec_exportprefs& r)
{
    win_regbatch batch;
    load_scheme(SEC_EXPORT, r.scheme);
    load_double(SEC_EXPORT, "xsize", r.xsize);
    load_double(SEC_EXPORT, "ysize", r.ysize);
    load_int(SEC_EXPORT, "resx", r.resx);
    load_int(SEC_EXPORT, "resy", r.resy);
    load_int(SEC_EXPORT, "copyasemf", r.copyasemf);
    load_switch(SEC_EXPORT, "usegphsize", r.usegphsize);
    load_int(SEC_EXPORT, "mag", r.mag);
    load_int(SEC_EXPORT, "xmag", r.xmag);
    load_int(SEC_EXPORT, "ymag", r.ymag);
    load_switch(SEC_EXPORT, "zantofonts", r.zantofonts);
    load_text(SEC_EXPORT, "fontface", r.fontface, sizeof r.fontface);
}

void grec_exportprefs_save(const grec_exportprefs& r)
{
    win_regbatch batch;
    save_int(SEC_EXPORT, "scheme", r.scheme);
    save_double(SEC_EXPORT, "xsize", r.xsize);
    save_double(SEC_EXPORT, "ysize", r.ysize);
    save_int(SEC_EXPORT, "resx", r.resx);
    save_int(SEC_EXPORT, "resy", r.resy);
    save_int(SEC_EXPORT, "copyasemf", r.copyasemf);
    save_switch(SEC_EXPORT, "usegphsize", r.usegphsize);
    save_int(SEC_EXPORT, "mag", r.mag);
    save_int(SEC_EXPORT, "xmag", r.xmag);
    save_int(SEC_EXPORT, "ymag", r.ymag);
    save_switch(SEC_EXPORT, "zantofonts", r.zantofonts);
    win_regput(SEC_EXPORT, "fontface", r.fontface);
}

void grec_scheme_load(grec_scheme& r)
{
    const std::string section = scheme_section(r);
    if (section.empty())
        return;
    const char* sec = section.c_str();
    win_regbatch batch;
    load_int(sec, "symmag_all", r.symmag_all);
    for (int i = 0; i < GREC_NSYM; ++i)
        load_int(sec, SYMMAG_KEYS[i], r.symmag[i]);
    load_switch(sec, "usepens", r.usepens);
    load_penlist(sec, "pen_red", r, &grec_schemepen::red);
    load_penlist(sec, "pen_green", r, &grec_schemepen::green);
    load_penlist(sec, "pen_blue", r, &grec_schemepen::blue);
    load_penlist(sec, "pen_thick", r, &grec_schemepen::thick);
}

void grec_scheme_save(const grec_scheme& r)
{
    const std::string section = scheme_section(r);
    if (section.empty())
        return;
    const char* sec = section.c_str();
    win_regbatch batch;
    save_int(sec, "symmag_all", r.symmag_all);
    for (int i = 0; i < GREC_NSYM; ++i)
        save_int(sec, SYMMAG_KEYS[i], r.symmag[i]);
    save_int(sec, "usepens", r.usepens);
    save_penlist(sec, "pen_red", r, &grec_schemepen::red);
    save_penlist(sec, "pen_green", r, &grec_schemepen::green);
    save_penlist(sec, "pen_blue", r, &grec_schemepen::blue);
    save_penlist(sec, "pen_thick", r, &grec_schemepen::thick);
}

void grec_schemes_load(grec_scheme table[GREC_NSCHEMES])
{
    win_regbatch batch;
    for (int i = GREC_SCHEME_CUSTOM1; i <= GREC_SCHEME_CUSTOM3; ++i)
        grec_scheme_load(table[i]);
}

void grec_schemes_save(const grec_scheme table[GREC_NSCHEMES])
{
    win_regbatch batch;
    for (int i = GREC_SCHEME_CUSTOM1; i <= GREC_SCHEME_CUSTOM3; ++i)
        grec_scheme_save(table[i]);
}
