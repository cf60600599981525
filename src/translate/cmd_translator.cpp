// translator: shows, changes and resets the settings of the translators.
//   translator query [name]
//   translator set name word value
//   translator reset name
// The text, PostScript and print translators have records of their own; the
// graph translators work on the graph preference records, so a change made
// here is also seen by gprefs and the Graph window's exports.  Nothing is
// written to the settings store here: the front end saves the records with
// the other preferences.
#include <cstring>
#include <iterator>
#include <string>

#include "translator_cmd.h"
#include "zanto/platform/break.h"
#include "zanto/render/gprefs.h"
#include "zanto/core/lex.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/core_cmd/setcmd.h"
#include "zanto/render_cmd/trans_rows.h"
#include "zanto/translate/translate.h"

namespace {

// Runs one translator sub-command: cmd_translator reads the first word, the handler takes the
// translator's name from the same token stream, and the kind of its entry selects a row of kKinds
// whose functions show, change or reset the record. Setters pass a word along a chain of readers,
// where a negative result means that the word is not theirs and 0 or more ends the search with a
// return code. Setters here that store a value themselves check the end of the command first, so a
// rejected command leaves the record as it was.
std::string next_word() { return tok_next(tok_delims_std); }

// The text padded with blanks to the width.
void out_padded(const char* text, int width)
{
    out_text(text);
    out_spaces(width - static_cast<int>(std::strlen(text)));
}

// ---- The list ---------------------------------------------------------------------------------------

int trans_query_list()
{
    // Each group is printed under its own rule. Unused slots are null and end a group early; the
    // graph group fills all 10, so an eleventh name needs a larger bound. Every name must be known
    // to trans_lookup, because the loop reads the input and output of its entry directly.
    static const char* const groups[][10] = {
        {"qtx2ps", "qtx2txt", "qtx2log", "qtx2prn"},
        {"log2ps", "log2prn"},
        {"txt2ps", "txt2prn"},
        {"gph2ps", "gph2eps", "gph2prn", "gph2wmf", "gph2emf", "Graph2ps", "Graph2eps", "Graph2prn", "Graph2wmf",
         "Graph2emf"},
        {"Viewer2ps", "Viewer2txt", "Viewer2prn"},
        {"Results2ps", "Results2txt", "Results2prn"},
    };
    out_nlin(OUT_TEXT);
    out_padded("tname", 15);
    out_padded("input", 30);
    out_padded("output", 30);
    out_nl();
    for (const auto& group : groups) {
        // A true result ends the listing at once, and the command still returns 0.
        if (trans_inner_rule("{hline 75}"))
            return 0;
        for (const char* name : group) {
            if (!name)
                break;
            const trans_entry* e = trans_entryof(trans_lookup(name));
            out_markupin(OUT_TEXT, std::string("{zanto translator query ") + name + ":" + name + "}");
            // The padding counts the visible name and not the markup around it: "qtx2ps" has 6
            // characters and gets 9 blanks.
            out_spaces(15 - static_cast<int>(std::strlen(name)));
            out_padded(e->input, 30);
            out_padded(e->output, 30);
            out_nl();
        }
    }
    trans_query_rule("{hline 75}");
    return 0;
}

}  // namespace

// ---- Settings tables ------------------------------------------------------------------------------------

int trans_query_colors(const trans_colortab& c1, const trans_colortab& c2)
{
    // Pairs a word with a member pointer, so that one table drives the rows of both custom
    // schemes: c1.*s.entry is the style in the first and c2.*s.entry the same style in the second.
    struct style {
        const char* name;
        trans_color trans_colortab::*entry;
    };
    static const style styles[] = {
        {"result", &trans_colortab::result}, {"standard", &trans_colortab::standard},
        {"error", &trans_colortab::error},   {"input", &trans_colortab::input},
        {"link", &trans_colortab::link},     {"hilite", &trans_colortab::hilite},
    };
    // Builds words such as "cust1_link_bold". The returned string is a temporary, but it lives
    // until the end of the full call, so its c_str() may be passed to trans_query_row directly.
    const auto word = [](int which, const char* name, const char* what) {
        return std::string(which == 1 ? "cust1_" : "cust2_") + name + "_" + what;
    };
    const auto rgb = [](const trans_color& c) { return trans_rgb(c.red, c.green, c.blue); };
    for (const style& s : styles)
        trans_query_row(word(1, s.name, "color").c_str(), rgb(c1.*s.entry), word(2, s.name, "color").c_str(),
                        rgb(c2.*s.entry));
    for (const style& s : styles)
        trans_query_row(word(1, s.name, "bold").c_str(), trans_onoff((c1.*s.entry).bold),
                        word(2, s.name, "bold").c_str(), trans_onoff((c2.*s.entry).bold));
    // Underline has rows for link and hilite alone, the same two styles that trans_set_colors
    // accepts it for.
    trans_query_row("cust1_link_underline", trans_onoff(c1.link.underline), "cust2_link_underline",
                    trans_onoff(c2.link.underline));
    return trans_query_row("cust1_hilite_underline", trans_onoff(c1.hilite.underline), "cust2_hilite_underline",
                           trans_onoff(c2.hilite.underline));
}

// Prints the current scheme and then the two custom tables. True means that a rule asked to stop,
// and the caller must end its own output as well; the result of the rows is not part of the
// answer.
bool trans_query_schemeblock(int scheme, const trans_colortab (&schemes)[TRANS_NSCHEMES])
{
    if (trans_inner_rule(TRANS_RULE_CLOSE2))
        return true;
    trans_query_row("scheme", trans_schemeword(scheme));
    if (trans_inner_rule(TRANS_RULE_OPEN2))
        return true;
    trans_query_colors(schemes[TRANS_SCHEME_CUSTOM1], schemes[TRANS_SCHEME_CUSTOM2]);
    return false;
}

int trans_invalid_option(const std::string& word)
{
    out_classguard guard;
    out_err("\"" + word + "\" invalid option\n");
    return RC_SYNTAX;
}

namespace {

// A text scheme word (monochrome 4, color 5, custom1 and custom2 in full,
// after lower-casing), then the end check.
int trans_set_prnscheme(std::int32_t* dst)
{
    // The custom words need all 7 characters because they differ only in the last one.
    static const trans_word schemes[] = {
        {"monochrome", 4, TRANS_SCHEME_MONO},
        {"color", 5, TRANS_SCHEME_COLOR},
        {"custom1", 7, TRANS_SCHEME_CUSTOM1},
        {"custom2", 7, TRANS_SCHEME_CUSTOM2},
    };
    return trans_set_word(dst, "scheme", schemes, std::size(schemes));
}

// Three integers red, green and blue, each 0 to 255, then the end check.
int trans_set_rgb(trans_color& c)
{
    static const char* const parts[3] = {"r value", "g value", "b value"};
    // Collected here first and copied to c only after the end check, so that with "10 20 300" the
    // record keeps its old colour, not a mix of old and new.
    int v[3] = {};
    for (int i = 0; i < 3; ++i) {
        const std::string tok = tok_next(tok_delims_nominus);
        if (tok.empty())
            return err_msg(RC_SYNTAX);
        if (lex_atoi(tok.c_str(), &v[i]) != 0) {
            out_classguard guard;
            out_err(std::string("invalid rgb value in ") + parts[i] + "()\n");
            return RC_SYNTAX;
        }
        if (const int rc = prs_check_irange(parts[i], v[i], 0, 255))
            return rc;
    }
    if (const int rc = set_endofcmd(true))
        return rc;
    c.red = v[0];
    c.green = v[1];
    c.blue = v[2];
    return 0;
}

}  // namespace

// Tries the word as the scheme word, then as a color, bold or underline word of either custom
// table. Returns the reader's code, or -1 when nothing matched, so that the caller can try further
// words or report an invalid option.
int trans_set_colors(std::int32_t& scheme, trans_colortab (&schemes)[TRANS_NSCHEMES], const std::string& word)
{
    const char* w = word.c_str();
    if (prs_isabbrev(w, "scheme", 5))
        return trans_set_prnscheme(&scheme);
    struct style {
        const char* name;
        int min;
        trans_color trans_colortab::*entry;
    };
    // Each minimum reaches the first letter after the style's name: "cust1_link_" has 11
    // characters, so 12 takes in the c, b or u that tells color, bold and underline apart.
    static const style styles[] = {
        {"result", 14, &trans_colortab::result}, {"standard", 16, &trans_colortab::standard},
        {"error", 13, &trans_colortab::error},   {"input", 13, &trans_colortab::input},
        {"link", 12, &trans_colortab::link},     {"hilite", 14, &trans_colortab::hilite},
    };
    const int tables[2] = {TRANS_SCHEME_CUSTOM1, TRANS_SCHEME_CUSTOM2};
    for (const char* what : {"color", "bold"}) {
        for (const style& s : styles) {
            for (int k = 0; k < 2; ++k) {
                const std::string name = std::string(k ? "cust2_" : "cust1_") + s.name + "_" + what;
                if (!prs_isabbrev(w, name.c_str(), s.min))
                    continue;
                trans_color& c = schemes[tables[k]].*s.entry;
                return what[0] == 'c' ? trans_set_rgb(c) : trans_set_onoff(&c.bold);
            }
        }
    }
    // Positions 4 and 5 are link and hilite; reordering the table would give underline to other
    // styles.
    for (const style& s : {styles[4], styles[5]}) {
        for (int k = 0; k < 2; ++k) {
            const std::string name = std::string(k ? "cust2_" : "cust1_") + s.name + "_underline";
            if (prs_isabbrev(w, name.c_str(), s.min))
                return trans_set_onoff(&(schemes[tables[k]].*s.entry).underline);
        }
    }
    return -1;
}

namespace {

// Shows a text record. A true result from the middle rule ends the query with 1; otherwise the
// pending break code is returned, so a Break during the last rows is still reported.
int trans_query_txt(const trans_txtset& r)
{
    trans_query_begin();
    trans_query_rule(TRANS_RULE_TOP1);
    trans_query_headrows(r);
    if (trans_inner_rule(TRANS_RULE_MID1))
        return 1;
    trans_query_row("lmargin", trans_int(r.lmargin));
    trans_query_row("linesize", trans_int(r.linesize));
    trans_query_row("pagelines", trans_int(r.pagelines));
    trans_query_rule(TRANS_RULE_BOTTOM1);
    return break_rc;
}

int trans_query_ps(const trans_psset& r, bool colors)
{
    trans_query_begin();
    trans_query_rule(TRANS_RULE_TOP1);
    trans_query_headrows(r);
    if (trans_inner_rule(TRANS_RULE_OPEN2))
        return 1;
    // Copies of the record's own size go to trans_pagedims with the page code, so that it can put
    // in the size to show while the record stays unchanged.
    double width = r.pagewidth, height = r.pageheight;
    trans_pagedims(r.pagesize, &width, &height);
    trans_query_row("fontsize", trans_int(r.fontsize), "lmargin", trans_real(r.lmargin));
    // A page code without a word hides these rows, and with them the three margins printed on
    // their right.
    if (*trans_pagesizeword(r.pagesize)) {
        trans_query_row("pagesize", trans_pagesizeword(r.pagesize), "rmargin", trans_real(r.rmargin));
        trans_query_row("pagewidth", trans_real(width), "tmargin", trans_real(r.tmargin));
        trans_query_row("pageheight", trans_real(height), "bmargin", trans_real(r.bmargin));
    }
    if (colors && trans_query_schemeblock(r.scheme, r.schemes))
        return 1;
    trans_query_rule(TRANS_RULE_BOTTOM2);
    return break_rc;
}

// Everything but 1 reads as portrait; trans_set_orientation stores only 0 and 1.
const char* orientation_word(int orientation) { return orientation == 1 ? "landscape" : "portrait"; }

// Tells which graph record is shown or changed. The form decides the rows and words that apply,
// and for printer the psw_prefs pointer is null.
enum class graph_form { ps, eps, printer };

// p holds the settings common to the three forms and, for ps and eps, is a member of *ps. For
// printer ps is null, so each use of ps below stands in a branch that excludes that form.
int trans_query_graph(const gdi_printprefs& p, const psw_prefs* ps, graph_form form)
{
    trans_query_begin();
    trans_query_rule(TRANS_RULE_TOP2);
    if (form == graph_form::printer)
        trans_query_row("scheme", grec_schemeword(p.scheme), TRANS_FILLER, "");
    else
        trans_query_row("scheme", grec_schemeword(p.scheme), "cmyk", trans_onoff(ps->prcmyk));
    trans_query_row("fontface", p.fontface, "logo", trans_onoff(p.prlogo));
    if (form == graph_form::eps)
        trans_query_row("preview", trans_onoff(p.preview), TRANS_FILLER, "");
    if (trans_inner_rule(TRANS_RULE_MID2))
        return 1;
    trans_query_row("usegphsize", trans_onoff(p.usegphsize), "mag", trans_int(p.mag));
    trans_query_row("xsize", trans_real(p.xsize), "xmag", trans_int(p.xmag));
    trans_query_row("ysize", trans_real(p.ysize), "ymag", trans_int(p.ymag));
    if (trans_inner_rule(TRANS_RULE_MID2))
        return 1;
    if (form == graph_form::eps) {
        trans_query_row("orientation", orientation_word(ps->orientation), TRANS_FILLER, "");
    } else {
        trans_query_row("lmargin", trans_real(p.lmargin), "tmargin", trans_real(p.tmargin));
        if (form == graph_form::ps) {
            double width = ps->pagewidth, height = ps->pageheight;
            trans_pagedims(ps->pagesize, &width, &height);
            trans_query_row("orientation", orientation_word(ps->orientation), "pagesize",
                            trans_pagesizeword(ps->pagesize));
            trans_query_row("pagewidth", trans_real(width), "pageheight", trans_real(height));
        }
    }
    trans_query_rule(TRANS_RULE_BOTTOM2);
    return break_rc;
}

int trans_query_export(const grec_exportprefs& r)
{
    trans_query_begin();
    trans_query_rule(TRANS_RULE_TOP2);
    trans_query_row("scheme", grec_schemeword(r.scheme), TRANS_FILLER, "");
    trans_query_row("fontface", r.fontface, TRANS_FILLER, "");
    if (trans_inner_rule(TRANS_RULE_MID2))
        return 1;
    trans_query_row("usegphsize", trans_onoff(r.usegphsize), "mag", trans_int(r.mag));
    trans_query_row("xsize", trans_real(r.xsize), "xmag", trans_int(r.xmag));
    trans_query_row("ysize", trans_real(r.ysize), "ymag", trans_int(r.ymag));
    if (trans_inner_rule(TRANS_RULE_MID2))
        return 1;
    trans_query_row("resx", trans_int(r.resx), "resy", trans_int(r.resy));
    trans_query_rule(TRANS_RULE_BOTTOM2);
    return break_rc;
}

// The translator named by the next word: its entry, or nullptr after the
// message (198 when no name is there, 111 when no translator has it).
const trans_entry* named_translator(int* rc)
{
    // *rc is written only on failure; on success the caller relies on the entry alone.
    const std::string name = next_word();
    if (name.empty()) {
        *rc = err_msg(RC_SYNTAX);
        return nullptr;
    }
    const trans_entry* e = trans_entryof(trans_lookup(name.c_str()));
    if (!e) {
        out_classguard guard;
        out_err("translator " + name + " not found\n");
        *rc = RC_NOTFOUND;
    }
    return e;
}

// ---- set ----------------------------------------------------------------------------------------------------

// An orientation word (portrait or landscape, one letter suffices) as 0 or
// 1, then the end check.
int trans_set_orientation(std::int32_t* dst)
{
    const std::string word = next_word();
    if (prs_isabbrev(word.c_str(), "portrait", 1) || prs_isabbrev(word.c_str(), "landscape", 1)) {
        // The end check comes before the store, so a command that fails it keeps the old
        // orientation.
        if (const int rc = set_endofcmd(true))
            return rc;
        *dst = word[0] == 'l' ? 1 : 0;
        return 0;
    }
    out_classguard guard;
    out_err("orientation \"" + word + "\" invalid \n");
    return RC_SYNTAX;
}

// The page-size code alone; the record's width and height stay as they are.
int trans_set_pagesize(std::int32_t* dst)
{
    const std::string word = next_word();
    if (word.empty())
        return err_msg(RC_SYNTAX);
    int code = 0;
    // Filled by the parser and then dropped; trans_query_ps and trans_query_graph get the size to
    // show from the code through trans_pagedims.
    double width = 0, height = 0;
    if (const int rc = trans_parsepagesize(&code, word.c_str(), &width, &height))
        return rc;
    if (const int rc = set_endofcmd(true))
        return rc;
    *dst = code;
    return 0;
}

// pagewidth or pageheight: only while the page size is custom.
int set_customdim(double* dst, std::int32_t pagesize, const char* word)
{
    // The order of commands matters: pagesize must be custom before a width or height is accepted,
    // and the value is then read with the bounds 1 and 20.
    if (pagesize != TRANS_PAGE_CUSTOM) {
        out_classguard guard;
        out_err("please set pagesize to custom first\n");
        return RC_SYNTAX;
    }
    return trans_set_real(dst, word, 1, 20);
}

// A result of 0 or more means that trans_set_headword took the word, whether its value was good or
// not; only a negative one lets the search go on. The minimums keep the rest apart: "lm" is
// lmargin, "line" is linesize, "page" is pagelines.
int trans_set_txt(trans_txtset& r, const std::string& w)
{
    if (const int rc = trans_set_headword(r, w); rc >= 0)
        return rc;
    const char* o = w.c_str();
    if (prs_isabbrev(o, "lmargin", 2))
        return trans_set_int(&r.lmargin);
    if (prs_isabbrev(o, "linesize", 4))
        return trans_set_int(&r.linesize);
    if (prs_isabbrev(o, "pagelines", 4))
        return trans_set_int(&r.pagelines);
    return trans_invalid_option(w);
}

// The words are tried in a fixed order and the first match wins, so a new word needs a minimum
// length that no earlier test would also accept.
int trans_set_ps(trans_psset& r, bool colors, const std::string& w)
{
    if (const int rc = trans_set_headword(r, w); rc >= 0)
        return rc;
    const char* o = w.c_str();
    if (prs_isabbrev(o, "fontsize", 4))
        return trans_set_int(&r.fontsize);
    if (const int rc = trans_set_margin(r, w); rc >= 0)
        return rc;
    // pagesize needs all 8 letters, while "pagew" and "pageh" are enough for the two dimensions;
    // "page" matches none of these three.
    if (prs_isabbrev(o, "pagesize", 8))
        return trans_set_pagesize(&r.pagesize);
    if (prs_isabbrev(o, "pagewidth", 5))
        return set_customdim(&r.pagewidth, r.pagesize, "pagewidth");
    if (prs_isabbrev(o, "pageheight", 5))
        return set_customdim(&r.pageheight, r.pagesize, "pageheight");
    if (colors)
        if (const int rc = trans_set_colors(r.scheme, r.schemes, w); rc >= 0)
            return rc;
    return trans_invalid_option(w);
}

// The words that the graph and export records share; none of them is an
// abbreviation of another word of either kind, so they may be tried first.
// The reader's result, or -1 when the word is none of them.
template <class Record>
int set_graphcommon(Record& r, const char* o)
{
    // A minimum equal to the word's length demands the whole word, as for fontface with 8, mag
    // with 3 and xmag with 4. So "xs" sets xsize, but "xm" matches nothing here.
    if (prs_isabbrev(o, "scheme", 5))
        return trans_set_gscheme(&r.scheme);
    if (prs_isabbrev(o, "fontface", 8))
        return trans_set_text(r.fontface, sizeof r.fontface);
    if (prs_isabbrev(o, "usegphsize", 7))
        return trans_set_onoff(&r.usegphsize);
    if (prs_isabbrev(o, "zantofonts", 6))
        return trans_set_onoff(&r.zantofonts);
    if (prs_isabbrev(o, "xsize", 2))
        return trans_set_real(&r.xsize, "xsize", 0.5, 20);
    if (prs_isabbrev(o, "ysize", 2))
        return trans_set_real(&r.ysize, "ysize", 0.5, 20);
    if (prs_isabbrev(o, "mag", 3))
        return trans_set_int(&r.mag);
    if (prs_isabbrev(o, "xmag", 4))
        return trans_set_int(&r.xmag);
    if (prs_isabbrev(o, "ymag", 4))
        return trans_set_int(&r.ymag);
    return -1;
}

// Tries the shared words first and then those of the form, by the same split as trans_query_graph:
// margins for ps and printer, preview for eps, cmyk and orientation for ps and eps, and page words
// for ps. A word of another form ends as an invalid option.
int trans_set_graph(gdi_printprefs& p, psw_prefs* ps, graph_form form, const std::string& w)
{
    const char* o = w.c_str();
    if (const int rc = set_graphcommon(p, o); rc >= 0)
        return rc;
    if (prs_isabbrev(o, "logo", 4))
        return trans_set_onoff(&p.prlogo);
    if (form != graph_form::eps) {
        if (prs_isabbrev(o, "lmargin", 2))
            return trans_set_real(&p.lmargin, "lmargin", 0, 20);
        if (prs_isabbrev(o, "tmargin", 2))
            return trans_set_real(&p.tmargin, "tmargin", 0, 20);
    }
    if (form == graph_form::eps && prs_isabbrev(o, "preview", 3))
        return trans_set_onoff(&p.preview);
    if (form != graph_form::printer) {
        if (prs_isabbrev(o, "cmyk", 4))
            return trans_set_onoff(&ps->prcmyk);
        if (prs_isabbrev(o, "orientation", 3))
            return trans_set_orientation(&ps->orientation);
    }
    if (form == graph_form::ps) {
        if (prs_isabbrev(o, "pagesize", 8))
            return trans_set_pagesize(&ps->pagesize);
        if (prs_isabbrev(o, "pagewidth", 5))
            return set_customdim(&ps->pagewidth, ps->pagesize, "pagewidth");
        if (prs_isabbrev(o, "pageheight", 5))
            return set_customdim(&ps->pageheight, ps->pagesize, "pageheight");
    }
    return trans_invalid_option(w);
}

// Only the resolutions are particular to this record; they need all 4 letters because resx and
// resy differ in the last.
int trans_set_export(grec_exportprefs& r, const std::string& w)
{
    const char* o = w.c_str();
    if (const int rc = set_graphcommon(r, o); rc >= 0)
        return rc;
    if (prs_isabbrev(o, "resx", 4))
        return trans_set_int(&r.resx);
    if (prs_isabbrev(o, "resy", 4))
        return trans_set_int(&r.resy);
    return trans_invalid_option(w);
}

// ---- query, set and reset by kind ---------------------------------------------------------------------

// What `translator query`, `set` and `reset` do for each kind of settings
// (trans_kind), one row per kind; a null query: the kind has nothing to
// show; a null set: the kind has no settings.
struct kind_ops {
    trans_kind kind;
    int (*query)(const trans_entry& e);
    int (*set)(const trans_entry& e, const std::string& word);
    void (*reset)(const trans_entry& e);
};

// The text, PS and PRN rows look up a record by the entry's code, so translators of one kind can
// have separate settings. The graph rows ignore the entry and go to one grec_prefs member per
// kind, so every translator of that kind shares it. The bitmap row must stay last, since kind_row
// falls back on it.
const kind_ops kKinds[] = {
    {TRANS_KIND_TEXT, [](const trans_entry& e) { return trans_query_txt(*trans_txtrec(e.code)); },
     [](const trans_entry& e, const std::string& w) { return trans_set_txt(*trans_txtrec(e.code), w); },
     [](const trans_entry& e) { trans_record_defaults(e.code); }},
    {TRANS_KIND_PS, [](const trans_entry& e) { return trans_query_ps(*trans_psrec(e.code), e.colors); },
     [](const trans_entry& e, const std::string& w) { return trans_set_ps(*trans_psrec(e.code), e.colors, w); },
     [](const trans_entry& e) { trans_record_defaults(e.code); }},
    {TRANS_KIND_PRN, [](const trans_entry& e) { return trans_query_prn(*trans_prnrec(e.code), e.colors); },
     [](const trans_entry& e, const std::string& w) { return trans_set_prn(*trans_prnrec(e.code), e.colors, w); },
     [](const trans_entry& e) { trans_record_defaults(e.code); }},
    {TRANS_KIND_GRAPHPS,
     [](const trans_entry&) { return trans_query_graph(grec_prefs.ps.print, &grec_prefs.ps, graph_form::ps); },
     [](const trans_entry&, const std::string& w) {
         return trans_set_graph(grec_prefs.ps.print, &grec_prefs.ps, graph_form::ps, w);
     },
     [](const trans_entry&) { psw_prefs_defaults(grec_prefs.ps); }},
    {TRANS_KIND_GRAPHEPS,
     [](const trans_entry&) { return trans_query_graph(grec_prefs.eps.print, &grec_prefs.eps, graph_form::eps); },
     [](const trans_entry&, const std::string& w) {
         return trans_set_graph(grec_prefs.eps.print, &grec_prefs.eps, graph_form::eps, w);
     },
     [](const trans_entry&) { psw_epsprefs_defaults(grec_prefs.eps); }},
    {TRANS_KIND_GRAPHPRN,
     [](const trans_entry&) { return trans_query_graph(grec_prefs.printer, nullptr, graph_form::printer); },
     [](const trans_entry&, const std::string& w) {
         return trans_set_graph(grec_prefs.printer, nullptr, graph_form::printer, w);
     },
     [](const trans_entry&) {
         gdi_printprefs_defaults(grec_prefs.printer);
         // Set after the defaults call, so that 0 holds whatever that call stores.
         grec_prefs.printer.zantofonts = 0;
     }},
    {TRANS_KIND_EXPORT, [](const trans_entry&) { return trans_query_export(grec_prefs.exportp); },
     [](const trans_entry&, const std::string& w) { return trans_set_export(grec_prefs.exportp, w); },
     [](const trans_entry&) { grec_exportprefs_defaults(grec_prefs.exportp); }},
    // Graph2png and Graph2tif have no settings: set is accepted and changes nothing.
    {TRANS_KIND_BITMAP, nullptr, nullptr, [](const trans_entry&) {}},
};

const kind_ops& kind_row(trans_kind kind)
{
    for (const kind_ops& k : kKinds)
        if (k.kind == kind)
            return k;
    // A kind without a row is treated as bitmap: query gives a syntax error, set and reset succeed
    // without a change.
    return kKinds[std::size(kKinds) - 1];
}

int trans_query()
{
    // The next word is only peeked at, so named_translator can still read it when there is one.
    if (tok_peek_nonblank()[0] == '\0')
        return trans_query_list();
    int rc = 0;
    const trans_entry* e = named_translator(&rc);
    if (!e)
        return rc;
    if (const auto query = kind_row(e->kind).query)
        return query(*e);
    return err_msg(RC_SYNTAX);
}

int trans_set()
{
    int rc = 0;
    const trans_entry* e = named_translator(&rc);
    if (!e)
        return rc;
    const auto set = kind_row(e->kind).set;
    // Tested before the setting word is read, so for such a translator set succeeds even with no
    // word after the name.
    if (!set)
        return 0;  // no settings: accepted, nothing changes
    const std::string word = next_word();
    if (word.empty())
        return err_msg(RC_SYNTAX);
    return set(*e, word);
}

// ---- reset ------------------------------------------------------------------------------------------------

int trans_reset()
{
    int rc = 0;
    // A reset acts on the whole record of the translator's kind or code, never on a single
    // setting.
    const trans_entry* e = named_translator(&rc);
    if (!e)
        return rc;
    // A graph translator shares its record with its partner and gprefs.
    kind_row(e->kind).reset(*e);
    return 0;
}

}  // namespace

int cmd_translator(int)
{
    // Runs ahead of each sub-command, before any record is read or changed.
    trans_firstcall();
    out_classguard guard;
    const std::string sub = next_word();
    if (sub.empty())
        return err_msg(RC_SYNTAX);
    // "q" is enough for query, while set and reset must be written in full. Any other word goes to
    // err_notallowed.
    if (prs_isabbrev(sub.c_str(), "query", 1))
        return trans_query();
    if (sub == "set")
        return trans_set();
    if (sub == "reset")
        return trans_reset();
    return err_notallowed(sub.c_str());
}
