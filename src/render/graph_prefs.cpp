// The graph preference records and the colour schemes: factory values, and
// loading from and saving to the settings store.  Every value is a text:
// integers "%d", doubles "%.3f", switches "0" or "1", font faces as they
// are, pen lists ten "%d" values separated by ",".  Loading changes a field
// only when its value is there and reads, so a damaged store never leaves a
// record worse than its factory values.
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zanto/platform/frontend_services.h"
#include "zanto/render/gprefs.h"
#include "zanto/core/lex.h"

namespace {

// Holds the graph preferences in the global grec_prefs and moves them to and from the settings
// store. The defaults functions fill a record, a load then lays the stored values over it, and a
// save writes the record back; since a load keeps what the store lacks, the defaults have to run
// first. Window, printer, PostScript, EPS and export records are described by pref_field tables
// that load_fields and save_fields walk. Schemes have loaders of their own because of their pen
// lists, and only the custom ones reach the store. factory_prefs is declared early because
// grec_prefs is initialised from it above its definition.
grec_prefs_t factory_prefs();

}  // namespace

// The records hold their factory values from the start, before the front
// end's preference reset and load run.
grec_prefs_t grec_prefs = factory_prefs();

namespace {

// Every record has its own section because keys such as "scheme" and "xsize" recur in several
// records and would overwrite one another in a shared one.
constexpr const char* SEC_WINDOW = "gscreen";
constexpr const char* SEC_PRINTER = "gprinter";
constexpr const char* SEC_PS = "gpsprinter";
constexpr const char* SEC_EPS = "gepsprinter";
constexpr const char* SEC_EXPORT = "gwmf";
constexpr std::size_t VALUE_BUF = 80;  // the store's values are read into 80 characters

const char* const SCHEME_WORDS[GREC_NSCHEMES] = {"blackbg", "whitebg", "monochrome", "custom1", "custom2", "custom3"};
// grec_prefs is built by running grec_scheme_default before main, although these tables stand
// below it. That works because they are constants set at compile time; a table of std::string
// would not be constructed yet at that moment.
const char* const SCHEME_NAMES[GREC_NSCHEMES] = {"Black background", "White background", "Monochrome",
                                                 "Custom 1",         "Custom 2",         "Custom 3"};

// Factory colours of pens 0-9 (red, green, blue) by colour family.
constexpr int BLACKBG[10][3] = {{0, 0, 0},     {0, 255, 255}, {255, 255, 0}, {255, 0, 0},     {0, 128, 0},
                                {128, 0, 128}, {0, 0, 255},   {0, 0, 128},   {192, 192, 192}, {255, 255, 255}};
constexpr int WHITEBG[10][3] = {{255, 255, 255}, {0, 0, 128}, {0, 128, 0},   {128, 64, 0}, {255, 0, 0},
                                {128, 0, 128},   {0, 0, 255}, {224, 192, 0}, {64, 64, 64}, {0, 0, 0}};
constexpr int MONOCHROME[10][3] = {{255, 255, 255}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
                                   {0, 0, 0},       {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};

// The position of a key decides which symmag element it stores, so reordering the list would hand
// saved magnifications to other symbols.
const char* const SYMMAG_KEYS[GREC_NSYM] = {"symmag_O", "symmag_o", "symmag_S", "symmag_T",
                                            "symmag_d", "symmag_p", "symmag_x"};

void copy_face(char* dst, std::size_t size, const char* face) { lex_copyn(dst, face, size); }

// ---- Reading values: absent, empty or unreadable values leave the field --------------------

bool read_value(const char* section, const char* key, char (&buf)[VALUE_BUF])
{
    // An empty text counts as absent, so a blank entry cannot turn a font face into "" or a number
    // into 0.
    return win_regget(section, key, nullptr, buf, sizeof buf) && buf[0] != '\0';
}

// The number is read into a local first and copied only after lex_atoi reports 0 for success, so
// text that fails to read leaves field as it was. Blanks before the number are skipped.
void load_int(const char* section, const char* key, std::int32_t& field)
{
    char buf[VALUE_BUF];
    int v = 0;
    if (read_value(section, key, buf) && lex_atoi(lex_skipblanks(buf), &v) == 0)
        field = v;
}

// Works like load_int, with one more test: an infinity or a NaN is refused even if it reads as a
// number, so sizes and margins stay finite.
void load_double(const char* section, const char* key, double& field)
{
    char buf[VALUE_BUF];
    double v = 0;
    if (read_value(section, key, buf) && lex_atod(lex_skipblanks(buf), &v, false) == 0 && std::isfinite(v))
        field = v;
}

// Any positive number switches on, while zero and negative numbers switch off: "2" gives 1 and
// "-1" gives 0. The field therefore receives just 0 or 1 from here.
void load_switch(const char* section, const char* key, unsigned char& field)
{
    char buf[VALUE_BUF];
    int v = 0;
    if (read_value(section, key, buf) && lex_atoi(lex_skipblanks(buf), &v) == 0)
        field = v > 0 ? 1 : 0;
}

// The text is copied as stored, leading blanks included, and cut to the size of the field. The
// size has to be that of the whole array.
void load_text(const char* section, const char* key, char* field, std::size_t size)
{
    char buf[VALUE_BUF];
    if (read_value(section, key, buf))
        lex_copyn(field, buf, size);
}

// A stored scheme number is taken only when it names a scheme of the table.
void load_scheme(const char* section, std::int32_t& field)
{
    // The start value -1 fails the range test below, so an absent or unreadable entry is handled
    // like a number outside the table: field keeps its scheme. Schemes index arrays elsewhere in
    // this file, hence the check.
    std::int32_t v = -1;
    load_int(section, "scheme", v);
    if (v >= 0 && v < GREC_NSCHEMES)
        field = v;
}

// ---- Writing values ----------------------------------------------------------------------

void save_int(const char* section, const char* key, std::int32_t v)
{
    // The longest 32-bit value, -2147483648, takes 11 characters and the closing zero, so 24 is
    // ample.
    char buf[24];
    std::snprintf(buf, sizeof buf, "%d", static_cast<int>(v));
    win_regput(section, key, buf);
}

// Three decimals are kept, so 8.5 is stored as "8.500" and a value such as 0.0004 comes back as 0
// after a save and a load.
void save_double(const char* section, const char* key, double v)
{
    char buf[VALUE_BUF];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    win_regput(section, key, buf);
}

void save_switch(const char* section, const char* key, unsigned char v) { win_regput(section, key, v ? "1" : "0"); }

// ---- Pen lists -----------------------------------------------------------------------------

using pen_field = std::int32_t grec_schemepen::*;

// Up to ten integers, each where the previous comma left off; positions
// without a value keep theirs.
void load_penlist(const char* section, const char* key, grec_scheme& r, pen_field field)
{
    char buf[VALUE_BUF];
    if (!read_value(section, key, buf))
        return;
    // With "255,,0" the first pass reads 255 for pen 0; the second finds no digits before the
    // comma, so pen 1 keeps its value; the third reads 0 for pen 2. No comma follows, so the loop
    // ends and pens 3 to 9 are untouched.
    const char* p = buf;
    for (int i = 0; i < 10; ++i) {
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        // end equals p when no number was found. The range test matters where long has 64 bits:
        // 4294967296 would otherwise be narrowed to 0 and stored.
        if (end != p && v >= INT32_MIN && v <= INT32_MAX)
            r.pens[i].*field = static_cast<std::int32_t>(v);
        // The search starts at p and not at end, so characters after a number are passed over:
        // "12x,5" still gives 12 and then 5.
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
        // The comma goes in front of each value but the first, which leaves none at the end and
        // gives load_penlist exactly ten positions.
        std::snprintf(buf, sizeof buf, i ? ",%d" : "%d", static_cast<int>(r.pens[i].*field));
        text += buf;
    }
    win_regput(section, key, text.c_str());
}

// The section of a custom scheme, or "" for a built-in one.
std::string scheme_section(const grec_scheme& r)
{
    // The empty result tells grec_scheme_load and grec_scheme_save to do nothing, which keeps the
    // built-in schemes at their factory values whatever the store holds.
    if (r.kind < GREC_SCHEME_CUSTOM1 || r.kind > GREC_SCHEME_CUSTOM3)
        return {};
    // Custom sections count from 1: kind 3 gives 3 - 2 = 1 and so "gschemecustom_1".
    return "gschemecustom_" + std::to_string(r.kind - 2);
}

}  // namespace

// A number outside the table gives "" and not a null pointer, so the result can be used as a text
// without a test.
const char* grec_schemeword(int scheme) { return scheme >= 0 && scheme < GREC_NSCHEMES ? SCHEME_WORDS[scheme] : ""; }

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

// Also the base of the PostScript and EPS records, which call it first and then replace what
// differs. A new default here reaches all three.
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

// The printing part has to be filled first, since it sets the face to Arial; in the other order
// Helvetica would be lost.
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
    // The scheme number selects one of three families by its remainder, so custom schemes start
    // from the colours of a built-in one: kind 4 gives 1, the white background. Adding 3 and
    // taking the remainder again keeps negative numbers in range: -1 gives 2, where a bare % would
    // give -1.
    const int family = ((r.kind % 3) + 3) % 3;
    const int(&colors)[10][3] = family == 0 ? BLACKBG : family == 1 ? WHITEBG : MONOCHROME;
    for (int i = 0; i < 10; ++i) {
        r.pens[i].red = colors[i][0];
        r.pens[i].green = colors[i][1];
        r.pens[i].blue = colors[i][2];
        // Pen 0 gets thickness 0 and pens 1 to 9 get 1, whatever the family.
        r.pens[i].thick = i == 0 ? 0 : 1;
    }
}

// r.kind must be set by the caller, as it selects both the name and the colours. A kind outside
// the table gets an empty name but still a colour family.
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
        // The kind goes in before the defaults, which read it. It also decides later whether and
        // where the scheme is stored.
        table[i].kind = i;
        grec_scheme_default(table[i]);
    }
}

namespace {

grec_prefs_t factory_prefs()
{
    // The braces zero the whole record first. This matters for the page fields of the EPS record,
    // which psw_epsprefs_defaults does not set.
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

// Resets the live record in place. Unlike factory_prefs it does not zero anything beforehand, so a
// field that no defaults function sets, such as the EPS page height, keeps its current value.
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

namespace {

// The stored fields of a record: key, kind and place.  One table per record
// serves both loading and saving.
enum class fkind { integer, real, onoff, face, scheme };
// The kind must agree with the type of the member, because the address is cast without a check:
// integer and scheme mean std::int32_t, real means double, onoff means unsigned char and face
// means a char array. A wrong kind would read or write neighbouring bytes.
struct pref_field {
    const char* key;
    fkind kind;
    std::size_t offset;
    std::size_t size;  // of a face
};
// The field's entry: its key, kind, offset and size within record R.
#define ZF(R, key, kind, member) \
    pref_field { key, fkind::kind, offsetof(R, member), sizeof(R::member) }

// The key is the name in the store and need not match the member, as "dithick" for displaythick
// shows. Changing a key orphans the values users have saved.
const pref_field WINDOW_FIELDS[] = {
    ZF(grwin_winprefs, "scheme", scheme, scheme),       ZF(grwin_winprefs, "xsize", real, xsize),
    ZF(grwin_winprefs, "ysize", real, ysize),           ZF(grwin_winprefs, "usegphsize", onoff, usegphsize),
    ZF(grwin_winprefs, "dithick", onoff, displaythick), ZF(grwin_winprefs, "zantofonts", onoff, zantofonts),
    ZF(grwin_winprefs, "fontface", face, fontface),
};
// Serves three sections: the printer's own, and those of PostScript and EPS, where PS_FIELDS or
// EPS_FIELDS follow. No key may therefore appear both here and in those tables.
const pref_field PRINT_FIELDS[] = {
    ZF(gdi_printprefs, "scheme", scheme, scheme),   ZF(gdi_printprefs, "xsize", real, xsize),
    ZF(gdi_printprefs, "ysize", real, ysize),       ZF(gdi_printprefs, "usegphsize", onoff, usegphsize),
    ZF(gdi_printprefs, "tmargin", real, tmargin),   ZF(gdi_printprefs, "lmargin", real, lmargin),
    ZF(gdi_printprefs, "mag", integer, mag),        ZF(gdi_printprefs, "xmag", integer, xmag),
    ZF(gdi_printprefs, "ymag", integer, ymag),      ZF(gdi_printprefs, "prlogo", onoff, prlogo),
    ZF(gdi_printprefs, "preview", onoff, preview),  ZF(gdi_printprefs, "zantofonts", onoff, zantofonts),
    ZF(gdi_printprefs, "fontface", face, fontface),
};
// The PostScript record after its printing part; the EPS record stores only
// the first and last of these.
const pref_field PS_FIELDS[] = {
    ZF(psw_prefs, "orientation", integer, orientation),
    ZF(psw_prefs, "pagesize", integer, pagesize),
    ZF(psw_prefs, "pageheight", real, pageheight),
    ZF(psw_prefs, "pagewidth", real, pagewidth),
    ZF(psw_prefs, "prcmyk", onoff, prcmyk),
};
const pref_field EPS_FIELDS[] = {
    ZF(psw_prefs, "orientation", integer, orientation),
    ZF(psw_prefs, "prcmyk", onoff, prcmyk),
};
const pref_field EXPORT_FIELDS[] = {
    ZF(grec_exportprefs, "scheme", scheme, scheme),
    ZF(grec_exportprefs, "xsize", real, xsize),
    ZF(grec_exportprefs, "ysize", real, ysize),
    ZF(grec_exportprefs, "resx", integer, resx),
    ZF(grec_exportprefs, "resy", integer, resy),
    ZF(grec_exportprefs, "copyasemf", integer, copyasemf),
    ZF(grec_exportprefs, "usegphsize", onoff, usegphsize),
    ZF(grec_exportprefs, "mag", integer, mag),
    ZF(grec_exportprefs, "xmag", integer, xmag),
    ZF(grec_exportprefs, "ymag", integer, ymag),
    ZF(grec_exportprefs, "zantofonts", onoff, zantofonts),
    ZF(grec_exportprefs, "fontface", face, fontface),
};
#undef ZF

// Adds each entry's offset to the start of the record and lets the kind pick the reader. The
// record comes in as void*, so nothing but the caller ensures that it is the type the table was
// built for.
template <std::size_t N>
void load_fields(const char* section, void* record, const pref_field (&fields)[N])
{
    win_regbatch batch;
    auto* base = static_cast<unsigned char*>(record);
    for (const pref_field& f : fields) {
        unsigned char* at = base + f.offset;
        switch (f.kind) {
        case fkind::integer: load_int(section, f.key, *reinterpret_cast<std::int32_t*>(at)); break;
        case fkind::real: load_double(section, f.key, *reinterpret_cast<double*>(at)); break;
        case fkind::onoff: load_switch(section, f.key, *at); break;
        case fkind::face: load_text(section, f.key, reinterpret_cast<char*>(at), f.size); break;
        case fkind::scheme: load_scheme(section, *reinterpret_cast<std::int32_t*>(at)); break;
        }
    }
}

template <std::size_t N>
void save_fields(const char* section, const void* record, const pref_field (&fields)[N])
{
    win_regbatch batch;
    const auto* base = static_cast<const unsigned char*>(record);
    for (const pref_field& f : fields) {
        const unsigned char* at = base + f.offset;
        switch (f.kind) {
        case fkind::integer:
        // A scheme is written as a plain number; the range test happens on loading, in
        // load_scheme.
        case fkind::scheme: save_int(section, f.key, *reinterpret_cast<const std::int32_t*>(at)); break;
        case fkind::real: save_double(section, f.key, *reinterpret_cast<const double*>(at)); break;
        case fkind::onoff: save_switch(section, f.key, *at); break;
        case fkind::face: win_regput(section, f.key, reinterpret_cast<const char*>(at)); break;
        }
    }
}

// A null or empty section means the ordinary printer settings.
const char* printer_section(const char* section) { return section && *section ? section : SEC_PRINTER; }

// A PostScript record (PostScript or EPS) in its section: its printing part,
// then its own fields, in one batch.
template <std::size_t N>
void load_ps_record(const char* section, psw_prefs& r, const pref_field (&fields)[N])
{
    // The calls below open batches of their own inside this one, so batches have to nest.
    win_regbatch batch;
    gdi_printprefs_load(r.print, section);
    load_fields(section, &r, fields);
}

template <std::size_t N>
void save_ps_record(const char* section, const psw_prefs& r, const pref_field (&fields)[N])
{
    win_regbatch batch;
    gdi_printprefs_save(r.print, section);
    save_fields(section, &r, fields);
}

}  // namespace

void grwin_prefs_load(grwin_winprefs& r) { load_fields(SEC_WINDOW, &r, WINDOW_FIELDS); }
void grwin_prefs_save(const grwin_winprefs& r) { save_fields(SEC_WINDOW, &r, WINDOW_FIELDS); }

void gdi_printprefs_load(gdi_printprefs& r, const char* section)
{
    load_fields(printer_section(section), &r, PRINT_FIELDS);
}

void gdi_printprefs_save(const gdi_printprefs& r, const char* section)
{
    save_fields(printer_section(section), &r, PRINT_FIELDS);
}

void psw_prefs_load(psw_prefs& r) { load_ps_record(SEC_PS, r, PS_FIELDS); }
void psw_prefs_save(const psw_prefs& r) { save_ps_record(SEC_PS, r, PS_FIELDS); }
void psw_epsprefs_load(psw_prefs& r) { load_ps_record(SEC_EPS, r, EPS_FIELDS); }
void psw_epsprefs_save(const psw_prefs& r) { save_ps_record(SEC_EPS, r, EPS_FIELDS); }

void grec_exportprefs_load(grec_exportprefs& r) { load_fields(SEC_EXPORT, &r, EXPORT_FIELDS); }
void grec_exportprefs_save(const grec_exportprefs& r) { save_fields(SEC_EXPORT, &r, EXPORT_FIELDS); }

namespace {

// Keys and members are paired by index, so both lists must keep the same order.
const char* const PEN_KEYS[4] = {"pen_red", "pen_green", "pen_blue", "pen_thick"};
constexpr pen_field PEN_FIELDS[4] = {&grec_schemepen::red, &grec_schemepen::green, &grec_schemepen::blue,
                                     &grec_schemepen::thick};

}  // namespace

void grec_scheme_load(grec_scheme& r)
{
    const std::string section = scheme_section(r);
    if (section.empty())
        return;
    // sec points into section, which must live until the last call that uses it.
    const char* sec = section.c_str();
    win_regbatch batch;
    load_int(sec, "symmag_all", r.symmag_all);
    // Only numbers, the switch and the pens are stored; the scheme's name is not and stays as the
    // defaults set it.
    for (int i = 0; i < GREC_NSYM; ++i)
        load_int(sec, SYMMAG_KEYS[i], r.symmag[i]);
    load_switch(sec, "usepens", r.usepens);
    for (int i = 0; i < 4; ++i)
        load_penlist(sec, PEN_KEYS[i], r, PEN_FIELDS[i]);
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
    for (int i = 0; i < 4; ++i)
        save_penlist(sec, PEN_KEYS[i], r, PEN_FIELDS[i]);
}

void grec_schemes_load(grec_scheme table[GREC_NSCHEMES])
{
    win_regbatch batch;
    // Each entry is loaded by its own kind and not by its index, so grec_schemes_defaults has to
    // have filled the table before. An entry whose kind is 0 would be skipped.
    for (int i = GREC_SCHEME_CUSTOM1; i <= GREC_SCHEME_CUSTOM3; ++i)
        grec_scheme_load(table[i]);
}

void grec_schemes_save(const grec_scheme table[GREC_NSCHEMES])
{
    win_regbatch batch;
    for (int i = GREC_SCHEME_CUSTOM1; i <= GREC_SCHEME_CUSTOM3; ++i)
        grec_scheme_save(table[i]);
}
