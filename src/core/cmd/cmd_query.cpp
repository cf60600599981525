// The query command: the settings listed in titled sections, one section, or a
// single value returned in saved results.  Read-only.
#include <cstdio>
#include <cstring>
#include <string>

#include "set_private.h"
#include "zanto/break.h"
#include "zanto/dataset.h"
#include "zanto/interp_state.h"
#include "zanto/macros.h"
#include "zanto/nfmt.h"
#include "zanto/parse.h"
#include "zanto/print.h"
#include "zanto/rc.h"
#include "zanto/results.h"
#include "zanto/rng.h"
#include "zanto/settings.h"

namespace {

const char* onoff(bool v) { return v ? "on" : "off"; }

std::string num(long v) { return std::to_string(v); }

// One standard line: "set keyword" (a help link when a topic is given) at
// column 9, the value at column 27, an optional note.
void set_queryline(const char* note, const char* topic, bool result, const char* keyword,
                   const std::string& value)
{
    out_class = OUT_TEXT;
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
    out_applyclass();
    out_qtx(s);
    if (result) {
        out_class = OUT_RESULT;
        out_applyclass();
    }
    out_qtx(value);
    if (note) {
        out_class = OUT_TEXT;
        out_applyclass();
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

// A link line: help topic = keyword, value in the result class, no note.
void link_line(const char* keyword, const std::string& value, const char* topic = nullptr)
{
    set_queryline(nullptr, topic ? topic : keyword, true, keyword, value);
}

void line(const char* keyword, const std::string& value, const char* note, const char* topic = nullptr)
{
    set_queryline(note, topic ? topic : keyword, true, keyword, value);
}

int section(const char* title)
{
    out_class = OUT_TEXT;
    out_applyclass();
    out_qtx("{hline}\n");
    out_text(std::string("    ") + title + "\n");
    return break_rc;
}

void rule()
{
    out_class = OUT_TEXT;
    out_applyclass();
    out_qtx("{col 9}{hline 50}\n");
}

const char* colorname(int code)
{
    switch (code) {
    case 0: return "automatic";
    case 1: return "asis";
    case 3: return "gs2";
    case 4: return "gs3";
    default: return "gs1";
    }
}

int query_memorysec()
{
    section("Memory settings");
    char amount[32];
    nfmt_memamount(amount, ds_memsettings.memory);
    link_line("memory", amount);
    set_queryline("(not settable in this version of Zanto)", "maxvar", false, "maxvar",
                  num(settings.maxvar));
    link_line("matsize", num(settings.matsize));
    return break_rc;
}

int query_outputsec()
{
    section("Output settings");
    link_line("more", settings.more ? "on" : "off");
    link_line("rmsg", onoff(settings.rmsg));
    line("dp", settings.dp_comma ? "comma" : "period", "may be {res:period} or {res:comma}");
    line("linesize", num(settings.linesize), "characters");
    line("pagesize", num(settings.pagesize), "lines");
    rule();
    line("logtype", settings.logtype == 1 ? "text" : "qtx", "may be {res:qtx} or {res:text}");
    rule();
    line("linegap", num(settings.linegap), "pixels");
    line("scrollbufsize", num(settings.scrollbufsize), "characters");
    line("varlabelpos", num(settings.varlabelpos), "column number");
    line("reventries", num(settings.reventries), "lines");
    return break_rc;
}

int query_graphicssec()
{
    section("Graphics settings");
    link_line("graphics", onoff(settings.graphics), "set_graphics");
    link_line("scheme", settings.scheme, "set_scheme");
    const char* note = "may be {res:automatic}, {res:asis}, {res:gs1}, {res:gs2}, {res:gs3}";
    line("printcolor", colorname(settings.printcolor), note, "set_printcolor");
    line("copycolor", colorname(settings.copycolor), note, "set_printcolor");
    if (interp_state.version < 800)
        line("textsize", num(settings.textsize), "percent; graph7 command");
    return break_rc;
}

int query_efficiencysec()
{
    section("Efficiency settings");
    line("adosize", num(settings.adosize), "kilobytes");
    line("maxdb", num(settings.maxdb), "dialog boxes");
    set_queryline("(not relevant)", "smalldlg", false, "smalldlg", "");
    link_line("virtual", onoff(settings.virtual_));
    return break_rc;
}

int query_networksec()
{
    section("Network settings");
    link_line("checksum", onoff(settings.checksum));
    line("timeout1", num(settings.timeout1), "seconds");
    line("timeout2", num(settings.timeout2), "seconds");
    rule();
    link_line("httpproxy", onoff(settings.httpproxy));
    link_line("httpproxyhost", settings.httpproxyhost);
    link_line("httpproxyport", num(settings.httpproxyport));
    rule();
    link_line("httpproxyauth", onoff(settings.httpproxyauth));
    link_line("httpproxyuser", settings.httpproxyuser);
    // The password itself is never shown.
    link_line("httpproxypw", std::string(settings.httpproxypw.size(), '*'));
    return break_rc;
}

void trace_line(const char* keyword, const std::string& value)
{
    out_class = OUT_TEXT;
    out_applyclass();
    out_qtx(std::string("{col 9}{help trace:set ") + keyword + "}{col 27}");
    out_class = OUT_RESULT;
    out_applyclass();
    out_qtx(value);
    out_nl();
}

int query_tracesec()
{
    section("Trace (programming debugging) settings");
    trace_line("trace", onoff(settings.trace));
    trace_line("tracedepth", num(settings.trace_limit - settings.trace_base));
    trace_line("traceexpand", onoff(settings.traceexpand));
    trace_line("tracesep", onoff(settings.tracesep));
    trace_line("traceindent", onoff(settings.traceindent));
    trace_line("tracenumber", onoff(settings.tracenumber));
    trace_line("tracehilite", settings.tracehilite + (settings.tracehilite_word ? ", word" : ""));
    return break_rc;
}

int query_othersec()
{
    section("Other settings");
    line("type", var_typename(settings.type), "may be {res:float} or {res:double}", "generate");
    line("level", num(settings.level), "percent confidence intervals");
    const char* sd = settings.searchdefault == 2 ? "net" : settings.searchdefault == 3 ? "all" : "local";
    line("searchdefault", sd, "may be {res:local}, {res:net}, or {res:all}");
    link_line("seed", rng_statetext());
    link_line("varabbrev", onoff(settings.varabbrev));
    return break_rc;
}

void debug_line(const char* keyword, const std::string& value, const char* note = nullptr,
                bool result = true)
{
    out_class = OUT_TEXT;
    out_applyclass();
    out_qtx(std::string("{col 9}set ") + keyword + "{col 27}");
    if (result) {
        out_class = OUT_RESULT;
        out_applyclass();
    }
    out_qtx(value);
    if (note) {
        out_class = OUT_TEXT;
        out_applyclass();
        out_qtx(std::string("{col 40}") + note);
    }
    out_nl();
}

std::string tolfmt(double v)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%12.5e", v);
    const char* p = buf;
    while (*p == ' ')
        ++p;
    return p;
}

int query_debugsec()
{
    section("Debug");
    debug_line("debug", onoff(settings.debug));
    debug_line("guixeqcmd", onoff(settings.guixeqcmd));
    debug_line("di_g", onoff(settings.di_g));
    debug_line("loghelp", onoff(settings.loghelp));
    debug_line("update_oride", onoff(settings.update_oride));
    debug_line("charset", settings.charset == 1 ? "latin1" : "mac", "may be {res:latin1} or {res:mac}");
    debug_line("profiling", onoff(settings.profiling));
    debug_line("netdebug", onoff(settings.netdebug));
    debug_line("revwindow", settings.revwindow ? "float" : "nofloat", "may be {cmd:float} or {cmd:nofloat}");
    debug_line("varwindow", settings.varwindow ? "float" : "nofloat", "may be {cmd:float} or {cmd:nofloat}");
    debug_line("xptheme", onoff(settings.xptheme));
    debug_line("pollrate", num(settings.pollrate));
    debug_line("polltime", num(settings.polltime));
    debug_line("fastscroll", onoff(settings.fastscroll));
    debug_line("getsockopt", onoff(settings.getsockopt));
    debug_line("cmdtitle", onoff(settings.cmdtitle));
    debug_line("unlinktimeout", num(static_cast<long>(settings.unlinktimeout)));
    debug_line("helpcolor", "", "(not relevant)");
    debug_line("curscm", settings.curscm, "");
    debug_line("tracecode", onoff(settings.tracecode), nullptr, false);
    debug_line("tracetime", onoff(settings.tracetime), nullptr, false);
    rule();
    debug_line("tol 0", tolfmt(settings.tol0));
    debug_line("tol 1", tolfmt(settings.tol1));
    debug_line("tol 2", tolfmt(settings.tol2));
    debug_line("tol r", num(settings.tolr));
    return break_rc;
}

int query_all()
{
    out_class = OUT_TEXT;
    out_nl();
    int (*const sections[])() = {query_memorysec, query_outputsec, query_graphicssec,
                                 query_efficiencysec, query_networksec, query_tracesec,
                                 query_othersec};
    for (auto* sec : sections) {
        if (const int brk = sec())
            return brk;
    }
    if (settings.debug) {
        if (const int brk = query_debugsec())
            return brk;
    }
    out_class = OUT_TEXT;
    out_applyclass();
    out_qtx("{hline}\n");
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
    res_r_scalar("m_matsize", static_cast<double>(settings.matsize) * (settings.matsize + 11) * 8);
    return query_memorysec();
}

}  // namespace

int cmd_query(int)
{
    const std::string word = tok_next(set_delims);
    if (word.empty())
        return query_all();
    if (word.size() > 32)
        return err_msg(RC_SYNTAX);
    if (*tok_next(set_delims))
        return err_msg(RC_SYNTAX);
    const char* w = word.c_str();
    if (word == "born") {
        out_class = OUT_TEXT;
        out_text("10 Jan 2005\n");
        mac_set("S_1", "16446");
        return break_rc;
    }
    if (word == "compilenumber") {
        out_class = OUT_TEXT;
        out_text("Compile number 384\n");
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
    if (word == "debug" && settings.debug)
        return query_debugsec();
    return err_msg(RC_SYNTAX);
}
