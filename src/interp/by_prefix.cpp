// The `by` prefix: runs a command once per group of observations that share
// the values of the by variables.  Built-in commands allowed under `by` run in
// a loop here with the group as their observation range; byable programs run
// once (onecall) or once per group (recall).  Sort preservation for programs
// declared with `sortpreserve` lives here too.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "interp_private.h"
#include "zanto/platform/break.h"
#include "zanto/interp/by.h"
#include "zanto/interp/est_hooks.h"
#include "zanto/data/dataset.h"
#include "zanto/expr/expr.h"
#include "zanto/interp/interp.h"
#include "zanto/core/interp_state.h"
#include "zanto/data/labels.h"
#include "zanto/lang/macros.h"
#include "zanto/core/nfmt.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/interp/programs.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"
#include "zanto/data/sort.h"

constexpr prs_spec by_syntax{
    .varlist = prs_required, .if_clause = prs_notallowed, .in_range = prs_notallowed, .options = prs_allowed};

by_state_t by_state;

namespace {

bool same_group(int a, int b)
{
    for (int v : by_state.vars) {
        const int t = var_type(v);
        if (ds_isstrtype(t)) {
            if (std::memcmp(ds_celladdr(v, a), ds_celladdr(v, b), std::size_t(t)) != 0) {
                // Compare as texts: bytes after the terminator do not matter.
                if (std::strncmp(reinterpret_cast<const char*>(ds_celladdr(v, a)),
                                 reinterpret_cast<const char*>(ds_celladdr(v, b)), std::size_t(t)) != 0)
                    return false;
            }
        } else if (ds_getnum(v, a) != ds_getnum(v, b)) {
            return false;
        }
    }
    return true;
}

std::string trim(const std::string& s)
{
    std::size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The group header: a rule, then "-> x = 1, y = 2".
int print_header(int obs)
{
    out_nlin(OUT_TEXT);
    out_qtx("{hline}\n");
    std::string line = "-> ";
    bool first = true;
    for (int v : by_state.vars) {
        if (!first)
            line += ", ";
        first = false;
        line += var_name(v);
        line += " = ";
        std::string val;
        if (ds_isstrtype(var_type(v))) {
            char buf[DS_STRMAX + 2];
            val = ds_getstr(v, obs, buf);
        } else {
            const char* lname = ds_vartab.lbl[v - 1];
            nfmt_formatlblto(ds_vartab.fmt[v - 1], ds_getnum(v, obs), lname[0] ? lbl_find(lname) : nullptr, val);
        }
        line += trim(val);
    }
    out_text(line);
    return out_nl();
}

// Finds the end of the group that starts at first.
int group_end(int first)
{
    int last = first;
    while (last < ds_nobs() && same_group(last + 1, first))
        ++last;
    return last;
}

void print_rc(int rc)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "(return code was %d)", rc);
    out_textin(OUT_TEXT, buf);
    out_nl();
}

// Keeps the by-prefix flags of the message routines and the parser for the
// duration of the loop.
struct by_scope {
    bool by_active = err_state.by_active;
    bool last_group = interp_state.last_group;
    by_scope() { err_state.by_active = true; }
    ~by_scope()
    {
        err_state.by_active = by_active;
        interp_state.last_group = last_group;
        prs_cmd.by_state = 0;
        expr_bounds.sumfirst = expr_bounds.subfirst = 1;
        expr_bounds.sumlast = expr_bounds.sublast = ds_nobs();
    }
};

// B: the loop of a built-in command over the groups.
int builtin_loop(const char* fullname, bool rc0)
{
    static const char* const noheader[] = {"generate", "replace", "drop", "keep", "assert"};
    bool headers = true;
    for (const char* w : noheader)
        if (!std::strcmp(fullname, w))
            headers = false;
    if (!headers)
        rc0 = false;

    by_scope scope;
    by_state.keepvars = -1;
    prs_cmd.by_state = 1;
    out_class = OUT_TEXT;  // kept on purpose: the by-groups run from the text class
    tok_pos after_word;
    tok_getpos(after_word);
    const unsigned char quiet = out_quiet;
    int rc = 0;
    for (int first = 1; first <= ds_nobs();) {
        if (headers && out_quiet <= 1)
            print_header(first);
        if (break_rc) {
            rc = break_rc;
            break;
        }
        const int last = group_end(first);
        prs_cmd.in_first = prs_cmd.grp_first = first;
        prs_cmd.in_last = prs_cmd.grp_last = last;
        interp_state.last_group = last >= ds_nobs();
        // _n, _N, subscripts and sum() work within the group.
        expr_bounds.sumfirst = expr_bounds.subfirst = first;
        expr_bounds.sumlast = expr_bounds.sublast = last;
        tok_setpos(after_word);
        const int r = prog_dispatch();
        out_quiet = quiet;
        ds_obsarea.nvar = ds_obsarea.nvar_committed;
        if (r) {
            if (rc0 && r > 1) {
                print_rc(r);
            } else {
                rc = r;
                break;
            }
        }
        first = last + 1;
        // Later groups reuse the parse of the first; a group that failed
        // (only possible here under rc0) may have left no parse to reuse.
        if (r == 0)
            prs_cmd.by_state = 2;
    }
    if (est_hooks.by_done)
        est_hooks.by_done();
    if (by_state.keepvars >= 0) {
        ds_obsarea.nvar = ds_obsarea.nvar_committed = by_state.keepvars;
        prs_cmd.exp_varlimit = by_state.keepvars;
        by_state.keepvars = -1;
    }
    if (headers && out_quiet <= 1) {
        out_nlin(OUT_TEXT);
    }
    return rc;
}

std::string byvar_names()
{
    std::string s;
    for (int v : by_state.vars) {
        if (!s.empty())
            s += ' ';
        s += var_name(v);
    }
    return s;
}

std::string depth_name(const char* stem, int d) { return std::string(stem) + std::to_string(d); }

// Re-reads the by variables from the hidden macro of the depth.
int reread_byvars(int d)
{
    const char* text = mac_find(depth_name("!BY", d).c_str());
    if (!text || !text[0])
        return err_notfound("by variables");
    std::vector<int> vars;
    std::string names = text + 1;
    std::size_t p = 0;
    while (p < names.size()) {
        std::size_t e = names.find(' ', p);
        if (e == std::string::npos)
            e = names.size();
        std::string nm = names.substr(p, e - p);
        if (!nm.empty()) {
            const int v = var_find(nm.c_str());
            if (!v)
                return err_varnotfound(nm.c_str());
            vars.push_back(v);
        }
        p = e + 1;
    }
    if (vars.empty())
        return err_notfound("by variables");
    by_state.vars = vars;
    return 0;
}

// D: a byable(onecall) program.
int run_onecall(bool rc0)
{
    const int d = by_state.depth;
    const std::string byname = depth_name("!BY", d);
    if (int rc = mac_set(byname.c_str(), ((rc0 ? "1" : "0") + byvar_names()).c_str()))
        return rc;
    by_state.call_mode = 1;
    by_state.call_index = 1;
    by_state.call_last = true;
    const int localns = by_state.call_localns;
    by_state.call_localns = interp_state.mac_localns + 1;  // the level the program runs at
    const int rc = prog_dispatch();
    by_state.call_localns = localns;
    by_state.call_mode = 0;
    mac_drop(byname.c_str());
    return rc;
}

// E: a byable(recall) program, mode 2 with headers, 3 without.
int run_recall(int mode, bool rc0)
{
    const int d = by_state.depth;
    const std::string byname = depth_name("!BY", d), cmdname = depth_name("!BYc", d);
    std::string command;
    {
        // The command text from the command word on.
        std::string word = interp_state.cmdword;
        const char* rest = tok_rest();
        command = word + (rest && rest[0] ? std::string(" ") + rest : std::string());
    }
    if (int rc = mac_set(byname.c_str(), ("0" + byvar_names()).c_str()))
        return rc;
    if (int rc = mac_set(cmdname.c_str(), command.c_str())) {
        mac_drop(byname.c_str());
        return rc;
    }
    char marker[33] = {};
    tmp_newvarname(marker);
    int rc = var_add(marker, DS_LONG);
    if (rc) {
        mac_drop(cmdname.c_str());
        mac_drop(byname.c_str());
        return rc;
    }
    ds_obsarea.nvar_committed = ds_obsarea.nvar;
    int mv = ds_nvar();
    int ngroups = 0;
    for (int first = 1; first <= ds_nobs();) {
        const int last = group_end(first);
        ++ngroups;
        for (int i = first; i <= last; ++i)
            ds_putlong(mv, i, ngroups);
        first = last + 1;
        if (const int brk = brk_poll()) {
            rc = brk;
            break;
        }
    }
    const bool running = by_state.group_running;
    by_state.group_running = true;
    std::string line;
    for (int index = 1; rc == 0 && index <= ngroups; ++index) {
        const char* c = mac_find(cmdname.c_str());
        if (!c || !c[0]) {
            rc = 9612;
            break;
        }
        line = c;
        std::strncpy(interp_state.line, line.c_str(), interp_state.line_cap - 1);
        interp_state.line[interp_state.line_cap - 1] = 0;
        tok_begin(interp_state.line);
        prog_take_cmdword();
        if ((rc = reread_byvars(d)) != 0)
            break;
        mv = var_find(marker);
        if (!mv) {
            out_textin(OUT_ERROR, std::string("by marker variable ") + marker + " not found");
            out_nl();
            rc = RC_NOTFOUND;
            break;
        }
        int obs = 0;
        for (int i = 1; i <= ds_nobs(); ++i)
            if (ds_getlong(mv, i) == index) {
                obs = i;
                break;
            }
        if (!obs) {
            rc = err_notfound("0th by group");
            break;
        }
        if (mode == 2 && out_quiet <= 1)
            print_header(obs);
        by_state.call_mode = mode;
        by_state.call_index = index;
        by_state.call_last = index == ngroups;
        const int localns = by_state.call_localns;
        by_state.call_localns = interp_state.mac_localns + 1;  // the level the program runs at
        int r = prog_dispatch();
        by_state.call_localns = localns;
        if (r == 2000 || r == 2001)
            r = 0;
        if (rc0 && r > 1) {
            print_rc(r);
            r = 0;
        }
        rc = r;
    }
    by_state.call_mode = 0;
    if (const int v = var_find(marker)) {
        const int drop[1] = {v};
        (void)var_dropset(drop, 1);  // cleanup: the command's own code stands
        ds_obsarea.nvar_committed = ds_obsarea.nvar;
    }
    mac_drop(cmdname.c_str());
    mac_drop(byname.c_str());
    by_state.group_running = running;
    return rc;
}

}  // namespace

int flow_by_active() { return by_state.call_mode != 0 ? 1 : 0; }
int flow_by_lastcall() { return by_state.call_mode >= 2 ? (by_state.call_last ? 1 : 0) : 1; }
int flow_by_index() { return by_state.call_mode >= 2 ? by_state.call_index : 1; }

// by varlist [(varlist)] [, sort rc0] : command   (sort = 1 for bysort)
int cmd_by(int sort)
{
    if (prs_cmd.by_state != 0 || by_state.autoload)
        return err_msg(RC_MULTIBY);
    const char* rest = tok_rest();
    const char* colon = rest ? std::strchr(rest, ':') : nullptr;
    if (!colon)
        return err_required(":");
    const std::string prefix(rest, std::size_t(colon - rest));
    const char* after = colon + 1;

    // The text before the colon: varlist [, options].
    tok_begin(prefix.c_str());
    if (int rc = prs_standard(by_syntax))
        return rc;
    const bool dosort = prs_opt_onoff("sort", 1, sort ? 1 : 0) != 0;
    const bool rc0 = prs_opt_onoff("rc0", 3, 0) != 0;
    if (int rc = prs_opt_check())
        return rc;
    const int n = prs_cmd.vl_count;
    int nby = n;
    if (prs_cmd.vl_ngroups > 1)
        return err_msg(RC_SYNTAX);
    if (prs_cmd.vl_ngroups == 1) {
        nby = prs_cmd.vl_bounds[0];
        if (nby < 1)
            return err_msg(RC_SYNTAX);
    }
    std::vector<int> all;
    for (int i = 0; i < n; ++i)
        all.push_back(prs_vl_var(i));

    if (dosort) {
        bool same = true;
        for (int i = 0; i < n && same; ++i)
            same = i < settings.maxvar && ds_vartab.srt[i] == all[std::size_t(i)];
        if (!same)
            if (int rc = obs_sortkeys(all.data(), int(all.size()), 1, ds_nobs(), false))
                return rc;
    }
    if (nby > settings.maxvar) {
        out_textin(OUT_ERROR, "too many by variables");
        out_nl();
        return 1002;
    }
    for (int i = 0; i < n; ++i)
        if (i >= settings.maxvar || ds_vartab.srt[i] != all[std::size_t(i)])
            return err_msg(RC_NOTSORTED);

    by_state.vars.assign(all.begin(), all.begin() + nby);
    tok_begin(after);
    prog_take_cmdword();
    const std::string word = interp_state.cmdword;

    if (const char* full = cmdtab_byok(word.c_str()))
        return builtin_loop(full, rc0);
    if (const cmd_tableinfo* info = cmd_lookup(word.c_str())) {
        // A second prefix is the nesting error, not a command refused by `by`.
        if (!std::strcmp(info->word, "by") || !std::strcmp(info->word, "bysort"))
            return err_msg(RC_MULTIBY);
        out_textin(OUT_ERROR, std::string(info->word) + " may not be combined with by");
        out_nl();
        return RC_NOTBYABLE;
    }
    int mode = prog_bymode(word.c_str());
    if (mode == 9) {
        tok_stateguard keep;
        const bool autoload = by_state.autoload;
        by_state.autoload = true;
        prog_autoload("ado", true);
        by_state.autoload = autoload;
        std::strncpy(interp_state.cmdword, word.c_str(), sizeof interp_state.cmdword - 1);
        mode = prog_bymode(word.c_str());
        if (mode == 9)
            return 9733;
    }
    if (mode == 0) {
        out_textin(OUT_ERROR, word + " may not be combined with by");
        out_nl();
        return RC_NOTBYABLE;
    }
    if (by_state.depth >= 100) {
        out_textin(OUT_ERROR, "too many nested by's");
        out_nl();
        return RC_TOOMANYMACROS;
    }
    ++by_state.depth;
    by_scope scope;
    const int rc = mode == 1 ? run_onecall(rc0) : run_recall(mode, rc0);
    --by_state.depth;
    by_state.call_mode = 0;
    return rc;
}

int by_setlocals()
{
    const int d = by_state.depth;
    if (by_state.call_mode != 0 && d > 0) {
        const char* text = mac_find(depth_name("!BY", d).c_str());
        if (text && text[0]) {
            if (int rc = mac_set("__byvars", text + 1))
                return rc;
            if (int rc = mac_set("__byrc0", text[0] == '1' ? ", rc0" : ""))
                return rc;
        }
        if (by_state.call_mode >= 2) {
            // The marker variable is the last one the recall loop added.  The
            // locals `_byvars', `_byrc0' and `_byindex' are stored as "__" names.
            for (int v = ds_nvar(); v >= 1; --v) {
                if (var_name(v)[0] == '_' && var_name(v)[1] == '_') {
                    if (int rc = mac_set("__byindex", var_name(v)))
                        return rc;
                    break;
                }
            }
        }
    }
    // The call state stays until the by loop ends the call, so that the
    // program reads its group through _by(), _byindex() and _bylastcall().
    return 0;
}

int by_sortsave()
{
    by_sortorder s;
    for (int k = 0; k < settings.maxvar && ds_vartab.srt[k] != 0; ++k)
        s.sortvars.push_back(var_name(ds_vartab.srt[k]));
    char name[33] = {};
    if (int rc = var_addobsno(name))
        return rc;
    ds_obsarea.nvar_committed = ds_obsarea.nvar;
    s.ordervar = name;
    if (int rc = mac_set("_sortindex", name)) {
        const int v = var_find(name);
        if (v) {
            (void)var_dropset(&v, 1);  // cleanup before returning rc
            ds_obsarea.nvar_committed = ds_obsarea.nvar;
        }
        return rc;
    }
    by_state.sort_saves.push_back(std::move(s));
    ++by_state.sort_depth;
    return 0;
}

int by_sortrestore()
{
    if (by_state.sort_saves.empty() || by_state.sort_depth <= 0)
        return 9196;
    by_sortorder s = std::move(by_state.sort_saves.back());
    by_state.sort_saves.pop_back();
    --by_state.sort_depth;
    std::vector<int> vars;
    for (const std::string& nm : s.sortvars) {
        const int v = var_find(nm.c_str());
        if (!v) {
            out_textin(OUT_ERROR, "could not restore sort order because variables were dropped");
            out_nl();
            return 196;
        }
        vars.push_back(v);
    }
    const int ov = var_find(s.ordervar.c_str());
    if (!ov) {
        out_textin(OUT_ERROR, "could not restore sort order because variables were dropped");
        out_nl();
        return 196;
    }
    // Put the observations back in the saved order, then the sort list.
    int rc = 0;
    {
        const brk_allowscope held(false);
        prs_cmd.vl_count = 0;
        rc = obs_sortbyindex(s.ordervar.c_str(), false);
    }
    std::size_t k = 0;
    for (; k < vars.size() && k < std::size_t(settings.maxvar); ++k)
        ds_vartab.srt[k] = std::uint16_t(vars[k]);
    ds_vartab.srt[k] = 0;
    const int v = var_find(s.ordervar.c_str());
    if (v) {
        (void)var_dropset(&v, 1);  // cleanup: a failure has printed its message
        ds_obsarea.nvar_committed = ds_obsarea.nvar;
    }
    // Renumber after the drop: the order variable was the last, so the
    // numbers of the sort variables are unchanged unless it preceded them.
    k = 0;
    for (const std::string& nm : s.sortvars) {
        const int w = var_find(nm.c_str());
        if (!w)
            break;
        ds_vartab.srt[k++] = std::uint16_t(w);
    }
    ds_vartab.srt[k] = 0;
    return rc;
}

// The expression functions _by(), _bylastcall() and _byindex() read the
// byable call state kept here.
