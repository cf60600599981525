// The table of translators and the lookup by name, the settings records of
// the text and PostScript translators with their factory values, the colour
// tables of the qtx translators and the page sizes.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "zanto/data/command_record.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "translator_cmd.h"
#include "zanto/translate/translate.h"

// ---- The table ------------------------------------------------------------------------------

const trans_entry trans_table[] = {
#define TRANS_ROW(id, code, name, input, output, kind, colors, window, run) \
    {name, TRANS_##id, input, output, TRANS_KIND_##kind, colors, window},
#include "zanto/translate/translators.def"
};
// The count is taken from the array itself, so a row added to the .def file is counted without a
// change here.
const std::size_t trans_count = std::size(trans_table);

// Compares whole names with strcmp, so case matters and abbreviations do not match. A null or
// unknown name gives TRANS_NONE.
int trans_lookup(const char* name)
{
    if (!name)
        return TRANS_NONE;
    for (const trans_entry& e : trans_table)
        if (std::strcmp(e.name, name) == 0)
            return e.code;
    return TRANS_NONE;
}

// Searches by the code field rather than indexing, so the row order need not follow the codes. The
// result points into the constant table, or is null for an unknown code; callers must test it.
const trans_entry* trans_entryof(int code)
{
    for (const trans_entry& e : trans_table)
        if (e.code == code)
            return &e;
    return nullptr;
}

// ---- Colour tables ---------------------------------------------------------------------------

trans_color trans_colortab::*const trans_colororder[TRANS_NCOLORS] = {
    &trans_colortab::first, &trans_colortab::result, &trans_colortab::standard, &trans_colortab::fourth,
    &trans_colortab::error, &trans_colortab::input,  &trans_colortab::link,     &trans_colortab::hilite,
};

// A number outside the schemes gives an empty word, never null.
const char* trans_schemeword(int scheme)
{
    // The position of a word is its scheme number, so the order must follow the TRANS_SCHEME_
    // codes.
    static const char* const words[TRANS_NSCHEMES] = {"monochrome", "color", "custom1", "custom2"};
    return scheme >= 0 && scheme < TRANS_NSCHEMES ? words[scheme] : "";
}

// Overwrites all eight entries, so nothing of the table's earlier content remains. Only fourth,
// error and link depend on the scheme: with b at 255 they are (0,255,255), (255,0,0) and
// (0,0,255), with b at 0 all three are black. The entry first is white in every scheme.
void trans_scheme_init(int scheme, trans_colortab& t)
{
    // Color and custom2 start coloured; monochrome and custom1 all black.
    const std::int32_t b = scheme == TRANS_SCHEME_COLOR || scheme == TRANS_SCHEME_CUSTOM2 ? 255 : 0;
    const auto set = [](trans_color& c, std::int32_t red, std::int32_t green, std::int32_t blue, bool bold,
                        bool underline) {
        c.red = red;
        c.green = green;
        c.blue = blue;
        c.bold = bold ? 1 : 0;
        c.underline = underline ? 1 : 0;
    };
    set(t.first, 255, 255, 255, false, false);
    set(t.result, 0, 0, 0, true, false);
    set(t.standard, 0, 0, 0, false, false);
    set(t.fourth, 0, b, b, false, false);
    set(t.error, b, 0, 0, true, false);
    set(t.input, 0, 0, 0, false, false);
    set(t.link, 0, 0, b, false, true);
    set(t.hilite, 0, 0, 0, true, false);
}

// ---- The records ---------------------------------------------------------------------------------

namespace {

// One record for each translator, so a setting changed for one leaves the others as they were.
struct text_records {
    trans_txtset qtx2txt, qtx2log, viewer2txt, results2txt;
    trans_psset qtx2ps, log2ps, txt2ps, viewer2ps, results2ps;
};

text_records factory_records()
{
    text_records r;
    trans_txt_defaults(r.qtx2txt);
    trans_log_defaults(r.qtx2log);
    trans_txt_defaults(r.viewer2txt);
    trans_txt_defaults(r.results2txt);
    trans_qtxps_defaults(r.qtx2ps);
    trans_logps_defaults(r.log2ps);
    trans_txtps_defaults(r.txt2ps);
    trans_qtxps_defaults(r.viewer2ps);
    trans_qtxps_defaults(r.results2ps);
    return r;
}

// The records hold their factory values from the start, before the front
// end's preference reset and load run.
text_records records = factory_records();

// Ends each text at its first character; the bytes after it keep their old values.
void clear_texts(char* headertext, char* user, char* projecttext) { headertext[0] = user[0] = projecttext[0] = '\0'; }

}  // namespace

// Hands out the live record, not a copy: a write through the pointer changes the translator's
// settings. Codes that have no text record, the PostScript and print ones included, give null.
trans_txtset* trans_txtrec(int code)
{
    switch (code) {
    case TRANS_QTX2TXT: return &records.qtx2txt;
    case TRANS_QTX2LOG: return &records.qtx2log;
    case TRANS_VIEWER2TXT: return &records.viewer2txt;
    case TRANS_RESULTS2TXT: return &records.results2txt;
    default: return nullptr;
    }
}

trans_psset* trans_psrec(int code)
{
    switch (code) {
    case TRANS_QTX2PS: return &records.qtx2ps;
    case TRANS_LOG2PS: return &records.log2ps;
    case TRANS_TXT2PS: return &records.txt2ps;
    case TRANS_VIEWER2PS: return &records.viewer2ps;
    case TRANS_RESULTS2PS: return &records.results2ps;
    default: return nullptr;
    }
}

// ---- Factory settings ------------------------------------------------------------------------

namespace {

// The parameter on drives the three header switches together; the margin and the switches are all
// that differ between the text and log defaults.
void txt_common(trans_txtset& r, std::int32_t lmargin, bool on)
{
    r.lmargin = lmargin;
    r.linesize = 79;
    r.pagelines = 60;
    r.logo = r.header = r.cmdnumber = on ? 1 : 0;
    clear_texts(r.headertext, r.user, r.projecttext);
}

// Leaves scheme and schemes alone; a record that uses them gets them from trans_qtxps_defaults.
void ps_common(trans_psset& r, bool on)
{
    r.lmargin = r.tmargin = r.rmargin = r.bmargin = 1.0;
    r.fontsize = 9;
    // The code and the two dimensions below must agree with the letter row of PAGE_SIZES, as they
    // are written here directly.
    r.pagesize = TRANS_PAGE_LETTER;
    r.pagewidth = 8.5;
    r.pageheight = 11.0;
    clear_texts(r.headertext, r.user, r.projecttext);
    r.colors = trans_colortab{};
    r.logo = r.header = r.cmdnumber = on ? 1 : 0;
}

}  // namespace

void trans_txt_defaults(trans_txtset& r) { txt_common(r, 6, true); }

void trans_log_defaults(trans_txtset& r) { txt_common(r, 0, false); }

void trans_txtps_defaults(trans_psset& r) { ps_common(r, true); }

void trans_logps_defaults(trans_psset& r) { ps_common(r, false); }

// Fills all the schemes, not just the custom ones, since the record holds its own copy of each.
void trans_qtxps_defaults(trans_psset& r)
{
    ps_common(r, true);
    r.scheme = TRANS_SCHEME_MONO;
    for (int s = 0; s < TRANS_NSCHEMES; ++s)
        trans_scheme_init(s, r.schemes[s]);
}

// Resets the live record of a translator in place. The pointers are used without a null test, so
// each code listed here must also have a case in trans_txtrec or trans_psrec.
bool trans_record_defaults(int code)
{
    switch (code) {
    case TRANS_QTX2TXT:
    case TRANS_VIEWER2TXT:
    case TRANS_RESULTS2TXT: trans_txt_defaults(*trans_txtrec(code)); return true;
    case TRANS_QTX2LOG: trans_log_defaults(*trans_txtrec(code)); return true;
    case TRANS_QTX2PS:
    case TRANS_VIEWER2PS:
    case TRANS_RESULTS2PS: trans_qtxps_defaults(*trans_psrec(code)); return true;
    case TRANS_LOG2PS: trans_logps_defaults(*trans_psrec(code)); return true;
    case TRANS_TXT2PS: trans_txtps_defaults(*trans_psrec(code)); return true;
    // The print translators keep their records elsewhere; a code unknown there too gives false.
    default: return trans_prn_record_defaults(code);
    }
}

// ---- Page sizes ----------------------------------------------------------------------------------

namespace {

struct page_size {
    const char* word;  // matched lower-cased
    int min;           // shortest abbreviation
    const char* shown;
    double width, height;  // inches
};
// Indexed by page code, so the rows must stay in the order of the TRANS_PAGE_ codes. The zeros of
// custom are never handed out, because trans_pagedims returns before reading them.
const page_size PAGE_SIZES[] = {
    {"letter", 6, "letter", 8.5, 11.0}, {"legal", 5, "legal", 8.5, 14.0}, {"executive", 4, "executive", 7.5, 10.0},
    {"a4", 2, "A4", 8.27, 11.69},       {"custom", 6, "custom", 0, 0},
};

}  // namespace

// For custom, both outputs keep the caller's values. Any other code outside the table falls back
// to letter, so -1 gives 8.5 by 11.
void trans_pagedims(int code, double* width, double* height)
{
    if (code == TRANS_PAGE_CUSTOM)
        return;
    const page_size& p = code >= TRANS_PAGE_LEGAL && code <= TRANS_PAGE_A4 ? PAGE_SIZES[code] : PAGE_SIZES[0];
    *width = p.width;
    *height = p.height;
}

// Gives the display spelling, "A4" rather than the lower-case word used for matching.
const char* trans_pagesizeword(int code)
{
    return code >= 0 && code <= TRANS_PAGE_CUSTOM ? PAGE_SIZES[code].shown : "";
}

// Tries the rows in order and takes the first match: "EXEC" becomes "exec", reaches the minimum of
// 4 for executive, and sets code 2 with 7.5 by 10 inches. When no row matches, the three outputs
// are left unchanged and RC_SYNTAX is returned.
int trans_parsepagesize(int* code, const char* word, double* width, double* height)
{
    std::string lower = word ? word : "";
    // The lambda takes an unsigned char because tolower is undefined for negative values other
    // than EOF, which a plain char may hold.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (int i = 0; i <= TRANS_PAGE_CUSTOM; ++i) {
        if (prs_isabbrev(lower.c_str(), PAGE_SIZES[i].word, PAGE_SIZES[i].min)) {
            *code = i;
            // For custom this changes nothing, so a width and height set earlier survive the
            // choice.
            trans_pagedims(i, width, height);
            return 0;
        }
    }
    out_classguard guard;
    // Quotes the word as it was typed, not the lower-cased copy.
    out_err(std::string("pagesize \"") + (word ? word : "") + "\" invalid \n");
    return RC_SYNTAX;
}
