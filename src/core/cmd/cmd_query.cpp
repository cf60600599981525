// The query command: the settings listed in titled sections, one section, or a
// single value returned in saved results.  Read-only.
#include <cstdio>
#include <cstring>
#include <string>

#include "set_private.h"
#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/core/interp_state.h"
#include "zanto/lang/macros.h"
#include "zanto/core/nfmt.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/expr/rng.h"
#include "zanto/core_cmd/setcmd.h"
#include "zanto/platform/settings.h"

namespace {

// Prints the current settings and posts some of them as saved results. cmd_query reads one word
// and chooses a section, a single value, or query_all when there is no word. query_section walks
// set_rows in table order and prints the rows of one section. Each row points to a set_shown
// object, defined near the end, whose function either turns the setting into text or writes whole
// lines itself. Inside query_all a nonzero break_rc stops the listing between sections.
std::string num(long v) { return std::to_string(v); }

// One standard line: "set keyword" (a help link when a topic is given) at
// column 9, the value at column 27, an optional note.
void set_queryline(const char* note, const char* topic, bool result, const char* keyword, const std::string& value)
{
    // The topic decides both ends of the link: topic "a" with keyword "b" gives {help a:set b},
    // and a null topic gives plain "set b".
    std::string s = "{col 9}";
    if (topic) {
        s += "{help ";
        s += topic;
        s += ":";
    }
    s += "set ";
    s += keyword;
    if (topic)
        s += "}";
    s += "{col 27}";
    out_qtxin(OUT_TEXT, s);
    if (result) {
        out_applyclass(OUT_RESULT);
    }
    out_qtx(value);
    if (note) {
        out_applyclass(OUT_TEXT);
        // A leading underscore puts the note one blank after the value and is itself dropped;
        // other notes start at column 40.
        if (note[0] == '_') {
            out_qtx(" ");
            out_qtx(note + 1);
        } else {
            out_qtx("{col 40}");
            out_qtx(note);
        }
    }
    out_nl();
}

int section(const char* title)
{
    out_qtxin(OUT_TEXT, "{hline}\n");
    out_text(std::string("    ") + title + "\n");
    return break_rc;
}

void rule() { out_qtxin(OUT_TEXT, "{col 9}{hline 50}\n"); }

// ---- The values query shows --------------------------------------------------------

std::string t_plain(const set_row& r) { return r.plain ? r.plain() : std::string(); }
std::string t_empty(const set_row&) { return {}; }
std::string t_more(const set_row&)
{
    // h_more stores on as 0 and off as 1; another number is shown as it is.
    return settings.more == 0 ? "on" : settings.more == 1 ? "off" : num(settings.more);
}
std::string t_dp(const set_row&) { return settings.dp_comma ? "comma" : "period"; }
std::string t_logtype(const set_row&) { return settings.logtype == 1 ? "text" : "qtx"; }
std::string t_color(const set_row& r) { return set_colorname(*r.ivalue); }
// Only the length of the text shows: four characters print as four asterisks, an empty text as
// nothing.
std::string t_stars(const set_row& r) { return std::string(r.text->size(), '*'); }
// trace_limit counts from the outermost level, so the base is taken off: base 4 and limit 6 show
// as 2.
std::string t_tracedepth(const set_row&) { return num(settings.trace_limit - settings.trace_base); }
std::string t_tracehilite(const set_row&) { return settings.tracehilite + (settings.tracehilite_word ? ", word" : ""); }
std::string t_type(const set_row&) { return var_typename(settings.type); }
std::string t_search(const set_row&)
{
    return settings.searchdefault == 2 ? "net" : settings.searchdefault == 3 ? "all" : "local";
}
std::string t_seed(const set_row&) { return rng_statetext(); }
std::string t_charset(const set_row&) { return settings.charset == 1 ? "latin1" : "mac"; }
std::string t_float(const set_row& r) { return *r.flag ? "float" : "nofloat"; }
std::string t_memory(const set_row&)
{
    char amount[32];
    nfmt_memamount(amount, ds_memsettings.memory);
    return amount;
}

std::string tolfmt(double v)
{
    char buf[40];
    // The width of 12 pads short numbers on the left: 0.000001 becomes a blank and 1.00000e-06,
    // and the loop below skips that blank.
    std::snprintf(buf, sizeof buf, "%12.5e", v);
    const char* p = buf;
    while (*p == ' ')
        ++p;
    return p;
}

// Declared ahead of its body because l_tol calls it; the default arguments belong to this
// declaration.
void debug_line(const char* keyword, const std::string& value, const char* note = nullptr, bool result = true);

void l_tol(const set_row&)
{
    debug_line("tol 0", tolfmt(settings.tol0));
    debug_line("tol 1", tolfmt(settings.tol1));
    debug_line("tol 2", tolfmt(settings.tol2));
    debug_line("tol r", num(settings.tolr));
}

void trace_line(const char* keyword, const std::string& value)
{
    out_qtxin(OUT_TEXT, std::string("{col 9}{help trace:set ") + keyword + "}{col 27}");
    out_qtxin(OUT_RESULT, value);
    out_nl();
}

void debug_line(const char* keyword, const std::string& value, const char* note, bool result)
{
    // Unlike set_queryline, this writes no help link and puts a note at column 40 even if it
    // starts with an underscore.
    out_qtxin(OUT_TEXT, std::string("{col 9}set ") + keyword + "{col 27}");
    if (result) {
        out_applyclass(OUT_RESULT);
    }
    out_qtx(value);
    if (note) {
        out_qtxin(OUT_TEXT, std::string("{col 40}") + note);
    }
    out_nl();
}

// Indexed by the setdef::section value, so the titles must stay in the order of that enumeration.
const char* const section_titles[] = {
    "",
    "Memory settings",
    "Output settings",
    "Graphics settings",
    "Efficiency settings",
    "Network settings",
    "Trace (programming debugging) settings",
    "Other settings",
    "Debug",
};

// The lines of one part of query: its rows of settings.def in order.
int query_section(setdef::section which)
{
    section(section_titles[which]);
    for (int i = 0; i < set_nrows; ++i) {
        const set_row& r = set_rows[i];
        if (r.section != which)
            continue;
        // Such a row is listed only while the version setting is below 8.0.
        if ((r.flags & setdef::QUERY_BELOW800) && interp_state.version >= 800)
            continue;
        if (r.flags & setdef::RULE_BEFORE)
            rule();
        // A row with a lines function writes its own output, so its text function, null in v_tol,
        // must not be called.
        if (r.shown->lines) {
            r.shown->lines(r);
            continue;
        }
        const std::string value = r.shown->text(r);
        const bool result = !(r.flags & setdef::NOT_RESULT);
        if (which == setdef::TRACE)
            trace_line(r.word, value);
        else if (which == setdef::DEBUG)
            debug_line(r.word, value, r.note, result);
        else
            set_queryline(r.note, r.topic ? r.topic : r.word, result, r.word, value);
    }
    return break_rc;
}

int query_memorysec() { return query_section(setdef::MEMORY); }
int query_outputsec() { return query_section(setdef::OUTPUT); }
int query_graphicssec() { return query_section(setdef::GRAPHICS); }
int query_efficiencysec() { return query_section(setdef::EFFICIENCY); }
int query_networksec() { return query_section(setdef::NETWORK); }
int query_tracesec() { return query_section(setdef::TRACE); }
int query_othersec() { return query_section(setdef::OTHER); }
int query_debugsec() { return query_section(setdef::DEBUG); }

int query_all()
{
    out_nlin(OUT_TEXT);
    int (*const sections[])() = {query_memorysec,  query_outputsec, query_graphicssec, query_efficiencysec,
                                 query_networksec, query_tracesec,  query_othersec};
    for (auto* sec : sections) {
        // A break is noticed only here, after a whole section has been written; the closing line
        // is then left out.
        if (const int brk = sec())
            return brk;
    }
    if (settings.debug) {
        if (const int brk = query_debugsec())
            return brk;
    }
    out_qtxin(OUT_TEXT, "{hline}\n");
    return break_rc;
}

int query_memory()
{
    res_rclass_begin();
    res_r_scalar("maxvar", settings.maxvar);
    res_r_scalar("memory", static_cast<double>(ds_memsettings.memory / 1024));
    res_r_scalar("matsize", settings.matsize);
    res_r_scalar("m_memory", static_cast<double>(ds_memsettings.memory));
    res_r_scalar("m_maxvar", 0);
    // The same byte count that h_matsize tries to allocate: a matsize of 400 gives 400 * 411 * 8 =
    // 1315200.
    res_r_scalar("m_matsize", static_cast<double>(settings.matsize) * (settings.matsize + 11) * 8);
    return query_memorysec();
}

}  // namespace

// The rows of settings.def refer to these by name. All but v_tol carry a text function; v_tol has
// only the lines function.
const set_shown v_plain{t_plain}, v_empty{t_empty}, v_more{t_more}, v_dp{t_dp}, v_logtype{t_logtype}, v_color{t_color},
    v_stars{t_stars}, v_tracedepth{t_tracedepth}, v_tracehilite{t_tracehilite}, v_type{t_type}, v_search{t_search},
    v_seed{t_seed}, v_charset{t_charset}, v_float{t_float}, v_memory{t_memory}, v_tol{nullptr, l_tol};

const char* set_colorname(int code)
{
    // The codes are those h_colorchoice stores; its code 2, gs1, is covered by the default.
    switch (code) {
    case 0: return "automatic";
    case 1: return "asis";
    case 3: return "gs2";
    case 4: return "gs3";
    default: return "gs1";
    }
}

int cmd_query(int)
{
    // A bare set also arrives here, with its line already used up, so the word is empty and
    // everything is listed.
    const std::string word = tok_next(set_delims);
    if (word.empty())
        return query_all();
    if (word.size() > 32)
        return err_msg(RC_SYNTAX);
    if (*tok_next(set_delims))
        return err_msg(RC_SYNTAX);
    const char* w = word.c_str();
    if (word == "born") {
        out_textin(OUT_TEXT, "10 Jan 2005\n");
        mac_set("S_1", "16446");
        return break_rc;
    }
    if (word == "compilenumber") {
        out_textin(OUT_TEXT, "Compile number 384\n");
        return break_rc;
    }
    if (prs_isabbrev(w, "efficiency", 3))
        return query_efficiencysec();
    if (prs_isabbrev(w, "network", 3))
        return query_networksec();
    if (prs_isabbrev(w, "other", 3))
        return query_othersec();
    if (prs_isabbrev(w, "output", 3))
        return query_outputsec();
    if (word == "trace")
        return query_tracesec();
    // The result class is started before the section is written, and the graphics flag is put in
    // the first old-style result afterwards, even when a break is pending.
    if (prs_isabbrev(w, "graphics", 5)) {
        res_rclass_begin();
        const int brk = query_graphicssec();
        res_store.oldres[1] = settings.graphics ? 1 : 0;
        return brk;
    }
    if (prs_isabbrev(w, "memory", 3))
        return query_memory();
    if (word == "pagesize") {
        res_rclass_begin();
        res_store.oldres[1] = settings.pagesize;
        return 0;
    }
    if (word == "sortseed") {
        res_rclass_begin();
        res_r_scalar("sortseed", static_cast<double>(settings.sortseed));
        return 0;
    }
    // Outside debugging mode the word falls through to the syntax error, as an unknown word does.
    if (word == "debug" && settings.debug)
        return query_debugsec();
    return err_msg(RC_SYNTAX);
}
