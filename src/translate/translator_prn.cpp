// The print translators (qtx2prn, log2prn, txt2prn, Viewer2prn,
// Results2prn): each keeps a private copy of the text printing engine's
// settings record, with its factory values, its place in the settings
// store, its table and its setting words.  The engine keeps its schemes as
// style entries; the shared code of the translator works on colour tables,
// so the custom schemes are converted on the way in and out.
#include <array>
#include <string>

#include "translate_store.h"
#include "translator_cmd.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/textwin/textprint.h"
#include "zanto/translate/translate.h"

namespace {

// qtx2prn, log2prn, txt2prn, Viewer2prn, Results2prn, in that order.
std::array<view_prnset, 5> make_records()
{
    std::array<view_prnset, 5> r;
    trans_prn_defaults(r[0]);
    trans_prnlog_defaults(r[1]);
    trans_prn_defaults(r[2]);
    trans_prnwin_defaults(r[3], TRANS_VIEWER2PRN);
    trans_prnwin_defaults(r[4], TRANS_RESULTS2PRN);
    return r;
}

std::array<view_prnset, 5>& records()
{
    static std::array<view_prnset, 5> r = make_records();
    return r;
}

void prn_common(view_prnset& r, bool on)
{
    // The engine's reset: the name "qtxprn", the four schemes, scheme 0.
    view_prnresetcolors(&r);
    r.lmargin = r.tmargin = r.rmargin = r.bmargin = 1.0;
    r.fontsize = 11;
    r.headertext[0] = r.user[0] = r.projecttext[0] = '\0';
    r.logo = r.header = r.cmdnumber = on;
}

}  // namespace

view_prnset* trans_prnrec(int code)
{
    switch (code) {
    case TRANS_QTX2PRN: return &records()[0];
    case TRANS_LOG2PRN: return &records()[1];
    case TRANS_TXT2PRN: return &records()[2];
    case TRANS_VIEWER2PRN: return &records()[3];
    case TRANS_RESULTS2PRN: return &records()[4];
    default: return nullptr;
    }
}

void trans_prn_defaults(view_prnset& r) { prn_common(r, true); }

void trans_prnlog_defaults(view_prnset& r) { prn_common(r, false); }

void trans_prnwin_defaults(view_prnset& r, int)
{
    // Viewer2prn and Results2prn start as qtx2prn does.
    trans_prn_defaults(r);
}

bool trans_prn_record_defaults(int code)
{
    view_prnset* r = trans_prnrec(code);
    if (!r)
        return false;
    if (code == TRANS_LOG2PRN)
        trans_prnlog_defaults(*r);
    else if (code == TRANS_VIEWER2PRN || code == TRANS_RESULTS2PRN)
        trans_prnwin_defaults(*r, code);
    else
        trans_prn_defaults(*r);
    return true;
}

// ---- Colour tables of the engine's schemes ---------------------------------------------------------

void trans_prn_gettab(const view_prnset& r, int scheme, trans_colortab& t)
{
    for (int i = 0; i < TRANS_NCOLORS; ++i) {
        const view_schemeentry& e = r.schemes[scheme][i];
        trans_color& c = t.*trans_colororder[i];
        c.red = e.red;
        c.green = e.green;
        c.blue = e.blue;
        c.bold = e.bold ? 1 : 0;
        c.underline = e.underline ? 1 : 0;
    }
}

void trans_prn_settab(view_prnset& r, int scheme, const trans_colortab& t)
{
    for (int i = 0; i < TRANS_NCOLORS; ++i) {
        view_schemeentry& e = r.schemes[scheme][i];
        const trans_color& c = t.*trans_colororder[i];
        e.red = c.red;
        e.green = c.green;
        e.blue = c.blue;
        e.bold = c.bold != 0;
        e.underline = c.underline != 0;
    }
}

// ---- The settings store ------------------------------------------------------------------------------

namespace {

template <class Record, class Visit>
void prn_fields(Record& r, const Visit& v)
{
    // A scheme number outside 0-3 is ignored on load.
    v.ranged("scheme", r.scheme, 0, TRANS_NSCHEMES - 1);
    trst_margins(r, v);
    v("fontsize", r.fontsize);
    trst_header(r, v);
}

}  // namespace

void trans_prn_load(view_prnset& r, const char* section)
{
    prn_fields(r, trst_loader{section});
    for (int which : {TRANS_SCHEME_CUSTOM1, TRANS_SCHEME_CUSTOM2}) {
        trans_colortab t;
        trans_prn_gettab(r, which, t);
        trans_colors_load(section, t, which);
        trans_prn_settab(r, which, t);
    }
}

void trans_prn_save(const view_prnset& r, const char* section)
{
    win_regbatch batch;
    prn_fields(r, trst_saver{section});
    for (int which : {TRANS_SCHEME_CUSTOM1, TRANS_SCHEME_CUSTOM2}) {
        trans_colortab t;
        trans_prn_gettab(r, which, t);
        trans_colors_save(t, which, section);
    }
}

// ---- The translator command -----------------------------------------------------------------------------

int trans_query_prn(const view_prnset& r, bool colors)
{
    trans_query_begin();
    trans_query_rule(TRANS_RULE_TOP1);
    trans_query_headrows(r);
    if (trans_inner_rule(TRANS_RULE_OPEN2))
        return 1;
    trans_query_row("fontsize", trans_int(r.fontsize), TRANS_FILLER, "");
    trans_query_row("lmargin", trans_real(r.lmargin), "rmargin", trans_real(r.rmargin));
    trans_query_row("tmargin", trans_real(r.tmargin), "bmargin", trans_real(r.bmargin));
    if (colors) {
        trans_colortab schemes[TRANS_NSCHEMES];
        for (int s = 0; s < TRANS_NSCHEMES; ++s)
            trans_prn_gettab(r, s, schemes[s]);
        if (trans_query_schemeblock(r.scheme, schemes))
            return 1;
    }
    trans_query_rule(TRANS_RULE_BOTTOM2);
    return break_rc;
}

int trans_set_prn(view_prnset& r, bool colors, const std::string& word)
{
    if (const int rc = trans_set_headword(r, word); rc >= 0)
        return rc;
    if (prs_isabbrev(word.c_str(), "fontsize", 4))
        return trans_set_int(&r.fontsize);
    if (const int rc = trans_set_margin(r, word); rc >= 0)
        return rc;
    if (colors) {
        trans_colortab schemes[TRANS_NSCHEMES];
        for (int s = 0; s < TRANS_NSCHEMES; ++s)
            trans_prn_gettab(r, s, schemes[s]);
        std::int32_t scheme = r.scheme;
        const int rc = trans_set_colors(scheme, schemes, word);
        if (rc == 0) {
            r.scheme = scheme;
            for (int s = TRANS_SCHEME_CUSTOM1; s <= TRANS_SCHEME_CUSTOM2; ++s)
                trans_prn_settab(r, s, schemes[s]);
        }
        if (rc >= 0)
            return rc;
    }
    return trans_invalid_option(word);
}
