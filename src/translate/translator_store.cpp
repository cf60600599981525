// The translators' settings in the settings store: the text and PostScript
// records and the custom colour tables.  Every value is a text: counts
// "%d", inches "%.3f", switches "0" or "1", colour lists eight "%d" values
// joined by ",".  Loading takes a value only when it reads, so a damaged
// store leaves the record as it was.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "translate_store.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/core/lex.h"
#include "zanto/translate/translate.h"

namespace {

constexpr std::size_t VALUE_BUF = 80;   // numbers and lists are read into 80 characters
constexpr std::size_t TEXT_BUF = 4096;  // texts are read whole, then cut to 47 characters

bool read_value(const char* section, const char* key, char (&buf)[VALUE_BUF])
{
    return win_regget(section, key, nullptr, buf, sizeof buf) && buf[0] != '\0';
}

}  // namespace

void trst_loader::operator()(const char* key, std::int32_t& field) const
{
    char buf[VALUE_BUF];
    int v = 0;
    if (read_value(section, key, buf) && lex_atoi(lex_skipblanks(buf), &v) == 0)
        field = v;
}

void trst_loader::ranged(const char* key, std::int32_t& field, int low, int high) const
{
    std::int32_t v = low - 1;
    (*this)(key, v);
    if (v >= low && v <= high)
        field = v;
}

void trst_loader::operator()(const char* key, double& field) const
{
    char buf[VALUE_BUF];
    double v = 0;
    if (read_value(section, key, buf) && lex_atod(lex_skipblanks(buf), &v, false) == 0 && std::isfinite(v))
        field = v;
}

void trst_loader::operator()(const char* key, unsigned char& field) const
{
    char buf[VALUE_BUF];
    int v = 0;
    if (read_value(section, key, buf) && lex_atoi(lex_skipblanks(buf), &v) == 0)
        field = v > 0 ? 1 : 0;
}

void trst_loader::operator()(const char* key, bool& field) const
{
    unsigned char v = field ? 1 : 0;
    (*this)(key, v);
    field = v != 0;
}

void trst_loader::operator()(const char* key, char (&field)[TRANS_TEXTFIELD]) const
{
    // Read whole, so that a long text is cut rather than lost.
    std::string buf(TEXT_BUF, '\0');
    win_regget(section, key, "", buf.data(), buf.size());
    lex_copyn(field, buf.c_str(), TRANS_TEXTKEPT + 1);
}

void trst_saver::operator()(const char* key, std::int32_t v) const
{
    win_regput(section, key, std::to_string(v).c_str());
}

void trst_saver::operator()(const char* key, double v) const
{
    char buf[VALUE_BUF];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    win_regput(section, key, buf);
}

void trst_saver::operator()(const char* key, unsigned char v) const { win_regput(section, key, v ? "1" : "0"); }

void trst_saver::operator()(const char* key, bool v) const { win_regput(section, key, v ? "1" : "0"); }

void trst_saver::operator()(const char* key, const char (&text)[TRANS_TEXTFIELD]) const
{
    win_regput(section, key, text);
}

// ---- Colour tables ---------------------------------------------------------------------------

namespace {

// The five stored lists of a table: which field of each entry, and whether
// it is a flag.
struct color_key {
    const char* suffix;
    std::int32_t trans_color::*number;
    unsigned char trans_color::*flag;
};
const color_key COLOR_KEYS[] = {
    {"red", &trans_color::red, nullptr},      {"green", &trans_color::green, nullptr},
    {"blue", &trans_color::blue, nullptr},    {"bold", nullptr, &trans_color::bold},
    {"ul", nullptr, &trans_color::underline},
};

std::string color_keyname(int which, const char* suffix)
{
    return std::string(which == TRANS_SCHEME_CUSTOM2 ? "cust2_" : "cust1_") + suffix;
}

}  // namespace

void trans_colors_load(const char* section, trans_colortab& table, int which)
{
    for (const color_key& k : COLOR_KEYS) {
        char buf[VALUE_BUF];
        if (!read_value(section, color_keyname(which, k.suffix).c_str(), buf))
            continue;
        // Each integer goes to the next entry; reading stops at the first
        // piece that is not one, or after eight.
        const char* p = buf;
        for (int i = 0; i < TRANS_NCOLORS; ++i) {
            char* end = nullptr;
            errno = 0;
            const long v = std::strtol(p, &end, 10);
            if (end == p || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
                break;
            trans_color& c = table.*trans_colororder[i];
            if (k.number)
                c.*k.number = static_cast<std::int32_t>(v);
            else
                c.*k.flag = v > 0 ? 1 : 0;
            p = lex_skipblanks(end);
            if (*p != ',')
                break;
            ++p;
        }
    }
}

void trans_colors_save(const trans_colortab& table, int which, const char* section)
{
    for (const color_key& k : COLOR_KEYS) {
        std::string text;
        for (int i = 0; i < TRANS_NCOLORS; ++i) {
            const trans_color& c = table.*trans_colororder[i];
            if (i)
                text += ',';
            text += std::to_string(k.number ? c.*k.number : (c.*k.flag ? 1 : 0));
        }
        win_regput(section, color_keyname(which, k.suffix).c_str(), text.c_str());
    }
}

// ---- Text and PostScript records ------------------------------------------------------------------------

namespace {

template <class Record, class Visit>
void txt_fields(Record& r, const Visit& v)
{
    v("lmargin", r.lmargin);
    v("linesize", r.linesize);
    v("pagelines", r.pagelines);
    trst_header(r, v);
}

template <class Record, class Visit>
void ps_fields(Record& r, const Visit& v)
{
    trst_margins(r, v);
    v("fontsize", r.fontsize);
    trst_header(r, v);
    // A page-size code outside the table is ignored on load, so no table is
    // indexed past its end.
    v.ranged("pagesize", r.pagesize, TRANS_PAGE_LETTER, TRANS_PAGE_CUSTOM);
    v("pagewidth", r.pagewidth);
    v("pageheight", r.pageheight);
}

}  // namespace

void trans_txt_load(trans_txtset& r, const char* section) { txt_fields(r, trst_loader{section}); }

void trans_txt_save(const trans_txtset& r, const char* section)
{
    win_regbatch batch;
    txt_fields(r, trst_saver{section});
}

void trans_textps_load(trans_psset& r, const char* section) { ps_fields(r, trst_loader{section}); }

void trans_textps_save(const trans_psset& r, const char* section)
{
    win_regbatch batch;
    ps_fields(r, trst_saver{section});
}

void trans_qtxps_load(trans_psset& r, const char* section)
{
    trans_textps_load(r, section);
    // A scheme number outside 0-3 is ignored.
    trst_loader{section}.ranged("scheme", r.scheme, 0, TRANS_NSCHEMES - 1);
    trans_colors_load(section, r.schemes[TRANS_SCHEME_CUSTOM1], TRANS_SCHEME_CUSTOM1);
    trans_colors_load(section, r.schemes[TRANS_SCHEME_CUSTOM2], TRANS_SCHEME_CUSTOM2);
}

void trans_qtxps_save(const trans_psset& r, const char* section)
{
    win_regbatch batch;
    trans_textps_save(r, section);
    trst_saver{section}("scheme", r.scheme);
    trans_colors_save(r.schemes[TRANS_SCHEME_CUSTOM1], TRANS_SCHEME_CUSTOM1, section);
    trans_colors_save(r.schemes[TRANS_SCHEME_CUSTOM2], TRANS_SCHEME_CUSTOM2, section);
}
