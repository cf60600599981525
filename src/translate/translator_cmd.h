// The parts of the translator command that the text, PostScript and print
// records share: the header rows and words, the margins and the colour
// schemes.  The records have the same field names, so one template serves
// each of them.
#pragma once
#include <string>

#include "zanto/platform/break.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/render_cmd/trans_rows.h"
#include "zanto/translate/translate.h"

// The rules of the tables: one column of values (1) or two (2).
inline constexpr const char* TRANS_RULE_TOP1 = "{hline 23}{c TT}{hline 49}";
inline constexpr const char* TRANS_RULE_MID1 = "{hline 23}{c +}{hline 49}";
inline constexpr const char* TRANS_RULE_BOTTOM1 = "{hline 23}{c BT}{hline 49}";
inline constexpr const char* TRANS_RULE_OPEN2 = "{hline 23}{c +}{hline 35}{c TT}{hline 13}";
inline constexpr const char* TRANS_RULE_CLOSE2 = "{hline 23}{c +}{hline 35}{c BT}{hline 13}";
inline constexpr const char* TRANS_RULE_TOP2 = "{hline 23}{c TT}{hline 35}{c TT}{hline 13}";
inline constexpr const char* TRANS_RULE_MID2 = "{hline 23}{c +}{hline 35}{c +}{hline 13}";
inline constexpr const char* TRANS_RULE_BOTTOM2 = "{hline 23}{c BT}{hline 35}{c BT}{hline 13}";
inline constexpr const char* TRANS_FILLER = " ";  // the word of an empty right-hand cell

// A rule inside a table; true when a Break is pending after it.
inline bool trans_inner_rule(const char* markup)
{
    trans_query_rule(markup);
    return break_rc != 0;
}

// A switch into a byte or a bool field.
inline int trans_set_flag(unsigned char* dst) { return trans_set_onoff(dst); }
inline int trans_set_flag(bool* dst)
{
    unsigned char v = *dst ? 1 : 0;
    const int rc = trans_set_onoff(&v);
    *dst = v != 0;
    return rc;
}

// `"word" invalid option` in the error class; 198.
int trans_invalid_option(const std::string& word);

// The fourteen colour rows: custom1 on the left, custom2 on the right.
int trans_query_colors(const trans_colortab& custom1, const trans_colortab& custom2);

// The closing rule of the second block, the scheme row and the colour rows;
// true when a Break stopped the table.
bool trans_query_schemeblock(int scheme, const trans_colortab (&schemes)[TRANS_NSCHEMES]);

// A colour word of the qtx translators (scheme, cust1_* and cust2_*) for
// the custom1 and custom2 tables: the reader's result, or -1 when the word
// is none of them.
int trans_set_colors(std::int32_t& scheme, trans_colortab (&schemes)[TRANS_NSCHEMES], const std::string& word);

// The print records (translator_prn.cpp): their factory settings by code
// (false for another code), a scheme of the engine's record as a colour
// table and back, the table and the setting words.
bool trans_prn_record_defaults(int code);
void trans_prn_gettab(const view_prnset& r, int scheme, trans_colortab& table);
void trans_prn_settab(view_prnset& r, int scheme, const trans_colortab& table);
int trans_query_prn(const view_prnset& r, bool colors);
int trans_set_prn(view_prnset& r, bool colors, const std::string& word);

// The six rows of the page header: header, headertext, logo, user,
// projecttext, cmdnumber.
template <class Record>
void trans_query_headrows(const Record& r)
{
    trans_query_row("header", trans_onoff(r.header));
    trans_query_row("headertext", r.headertext);
    trans_query_row("logo", trans_onoff(r.logo));
    trans_query_row("user", r.user);
    trans_query_row("projecttext", r.projecttext);
    trans_query_row("cmdnumber", trans_onoff(r.cmdnumber));
}

// The switch and text words of the page header: the reader's result, or -1
// when the word is none of them.
template <class Record>
int trans_set_headword(Record& r, const std::string& word)
{
    const char* w = word.c_str();
    if (prs_isabbrev(w, "cmdnumber", 4))
        return trans_set_flag(&r.cmdnumber);
    if (prs_isabbrev(w, "header", 6))
        return trans_set_flag(&r.header);
    if (prs_isabbrev(w, "logo", 4))
        return trans_set_flag(&r.logo);
    if (prs_isabbrev(w, "headertext", 7))
        return trans_set_text(r.headertext, sizeof r.headertext);
    if (prs_isabbrev(w, "user", 4))
        return trans_set_text(r.user, sizeof r.user);
    if (prs_isabbrev(w, "projecttext", 7))
        return trans_set_text(r.projecttext, sizeof r.projecttext);
    return -1;
}

// The four margins in inches, 0 to 20: the reader's result, or -1.
template <class Record>
int trans_set_margin(Record& r, const std::string& word)
{
    const char* w = word.c_str();
    if (prs_isabbrev(w, "lmargin", 2))
        return trans_set_real(&r.lmargin, "lmargin", 0, 20);
    if (prs_isabbrev(w, "rmargin", 2))
        return trans_set_real(&r.rmargin, "rmargin", 0, 20);
    if (prs_isabbrev(w, "tmargin", 2))
        return trans_set_real(&r.tmargin, "tmargin", 0, 20);
    if (prs_isabbrev(w, "bmargin", 2))
        return trans_set_real(&r.bmargin, "bmargin", 0, 20);
    return -1;
}
