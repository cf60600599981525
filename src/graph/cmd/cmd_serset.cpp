// The serset command: dispatch on the first word and the subcommands that
// choose, list, load back, sort and drop sersets.  Creation and the derived
// sersets (medians of x bands, cubic splines) live in their own files.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <numeric>
#include <string>
#include <vector>

#include "graph_cmd.h"
#include "zanto/lang/argparse.h"
#include "zanto/platform/break.h"
#include "zanto/data/datamgmt.h"
#include "zanto/data/dataset.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/core/lex.h"
#include "zanto/core/nfmt.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/graph/serset.h"
#include "zanto/platform/settings.h"
#include "zanto/core/summarize.h"

using namespace graph_cmd;

// ---- Shared helpers ------------------------------------------------------------------

namespace graph_cmd {

int error_line(const std::string& text, int code)
{
    // The guard is a local, so whatever it holds ends when the function returns. Since code is
    // handed back unchanged, a caller can report and leave in one return statement.
    out_classguard g;
    out_err(text + "\n");
    return code;
}

int no_serset() { return error_line("no serset in use", RC_SYNTAX); }

// A negative ser_curid means that no serset is current. Callers test the result and pass it
// straight on, because the message has already been printed by then.
int need_current() { return ser_curid() < 0 ? no_serset() : 0; }

int release_current()
{
    // The close can fail, so its code goes through ser_ioerrmsg, and the caller gets back whatever
    // that returns instead of 0.
    const int rc = ser_release();
    return rc ? ser_ioerrmsg(rc) : 0;
}

std::vector<std::string> words_to_comma()
{
    std::vector<std::string> words;
    for (;;) {
        const std::string t = tok_next(tok_delims_std);
        if (t.empty())
            break;
        // The comma is put back so that the option parser, or a nothing_left test in a command
        // without options, sees it as the next token. For "a b, detail" the result is {a, b} and
        // parsing resumes at the comma.
        if (t == ",") {
            tok_unget();
            break;
        }
        words.push_back(t);
    }
    return words;
}

int resolve_svars(const std::vector<std::string>& words, std::vector<int>& out)
{
    // The old contents go first, so out holds just the indexes of these words, in their order and
    // with repeats kept. It is complete only when 0 is returned: a bad word stops the loop with
    // the earlier indexes already stored.
    out.clear();
    for (const std::string& w : words) {
        // A negative reference is an error code with its sign turned. The return turns it back, so
        // callers can treat any nonzero result as a code.
        const int v = ser_varref(w.c_str(), true);
        if (v < 0)
            return -v;
        out.push_back(v);
    }
    return 0;
}

int dataset_scratch::raise_nobs(int n)
{
    ds_obsarea_t& a = ds_obsarea;
    // The count is not lowered here. A dataset with more observations than n keeps them all, so a
    // caller that wants just the first n must restrict the range itself.
    if (n <= a.nobs)
        return 0;
    // Room is kept for one observation more than n: with mobs 100 and n 100 the request is for 1
    // more. Success is judged by mobs afterwards and not by rc, and RC_NOMEM stands in when the
    // room is short but no code was given.
    if (n >= a.mobs) {
        const int rc = ds_growobs(n - a.mobs + 1);
        if (n >= a.mobs)
            return err_msg(rc ? rc : RC_NOMEM);
    }
    // The count is raised after the room is known to exist, so a failed call leaves nobs as it
    // was.
    a.nobs = n;
    return 0;
}

}  // namespace graph_cmd

namespace {

// Looks ahead without taking the token, so a caller may still parse the rest of the line when this
// is false.
bool nothing_left() { return *tok_peek_nonblank() == '\0'; }

int set_current(int n)
{
    // r() is emptied before the id is tried, so after a failure it does not show the results of an
    // earlier command.
    res_r_clear();
    // Remembered because a failed ser_setcurrent can leave no serset current; the id is then
    // selected again below.
    const int prev = ser_curid();
    if (ser_setcurrent(n)) {
        // The one current before stays current.
        if (prev >= 0 && ser_curid() < 0)
            ser_select(prev);
        return error_line("series " + std::to_string(n) + " not found", RC_NOTFOUND);
    }
    ser_setr();
    return 0;
}

// serset use [, clear]
int use()
{
    res_r_clear();
    if (int rc = need_current())
        return rc;
    // The checks from here to the ds_changed test come before ds_clear, so a bad option or unsaved
    // data stops the command with the dataset intact.
    if (int rc = prs_standard_plain(prs_notallowed, prs_optional))
        return rc;
    const bool clear = prs_opt_onoff("clear", 5, 0) != 0;
    if (int rc = prs_opt_check())
        return rc;
    if (ds_changed() && !clear)
        return err_msg(RC_DATALOST);
    ds_clear(false);
    const ser_set& h = ser_state.hdr;
    std::string names;
    for (int v = 0; v < h.nv; ++v) {
        std::string name;
        // A name that starts with two underscores is not carried over; the column gets a fresh
        // temporary name, which is the one listed in r(varnames).
        if (h.name[v][0] == '_' && h.name[v][1] == '_') {
            char tmp[16] = {};
            tmp_newvarname(tmp);
            name = tmp;
        } else {
            // Periods become underscores and the name is cut to 32 characters. Two different
            // serset names can therefore meet: "a.b" and "a_b" both give "a_b".
            name = h.name[v];
            std::replace(name.begin(), name.end(), '.', '_');
            if (name.size() > 32)
                name.resize(32);
            const std::string stem = name;
            // The number is put after the stem and not after the last try, so a taken "x" leads to
            // x1, then x2. The stem is shortened to keep within 32 characters: a stem of 32 keeps
            // 31 before "1" and 30 before "10".
            for (int k = 1; var_find(name.c_str()) != 0; ++k) {
                const std::string suffix = std::to_string(k);
                name = stem.substr(0, std::min(stem.size(), 32 - suffix.size())) + suffix;
            }
        }
        // From the first ds_clear on, a failure clears the dataset again, so that no partly built
        // one is left behind.
        if (int rc = var_add(name.c_str(), h.type[v])) {
            ds_clear(false);
            return rc;
        }
        // The serset's format is copied only if it parses for the kind of the column, string or
        // numeric; otherwise the format set up by var_add stays. The new variable is the last one,
        // hence index ds_nvar() - 1 in a table counted from 0.
        if (nfmt_parse(h.fmt[v], ds_isstrtype(h.type[v]) ? NFMT_STRING : NFMT_NUMERIC, nullptr) == 0)
            lex_copyn(ds_vartab.fmt[ds_nvar() - 1], h.fmt[v], NFMT_BUFLEN);
        if (!names.empty())
            names += ' ';
        names += name;
    }
    const int no = h.no, nv = h.nv, lrecl = ser_state.lrecl;
    if (no > 0) {
        ds_obsarea_t& a = ds_obsarea;
        // The same growth rule as in dataset_scratch::raise_nobs, written out here because a
        // failure must also clear the dataset.
        if (no >= a.mobs) {
            const int rc = ds_growobs(no - a.mobs + 1);
            if (no >= a.mobs) {
                ds_clear(false);
                return err_msg(rc ? rc : RC_NOMEM);
            }
        }
        // If each variable starts at the same byte in the dataset record as in the serset record,
        // a whole record can be copied at once. One differing offset is enough to make the loop
        // below copy field by field.
        bool same_layout = true;
        for (int v = 0; v < nv; ++v)
            same_layout = same_layout && ds_vartab.mapi[v] == ser_state.offset[v];
        a.nobs = no;
        for (int i = 0; i < no; ++i) {
            // A null record ends the loop without a message; ser_takeerror after the loop tells a
            // failed read from a normal end. Serset records count from 0 and dataset observations
            // from 1, hence i + 1.
            const unsigned char* r = ser_record(i);
            if (!r)
                break;
            if (same_layout) {
                ds_putrecord(r, i + 1, lrecl);
            } else {
                for (int v = 0; v < nv; ++v)
                    std::memcpy(ds_celladdr(v + 1, i + 1), r + ser_state.offset[v],
                                std::size_t(ds_typewidth(h.type[v])));
            }
        }
        if (int rc = ser_takeerror()) {
            ds_clear(false);
            return ser_ioerrmsg(rc);
        }
    }
    var_changedsince(ds_nvar());
    // The names are listed in serset order as they were finally given, so a program can find its
    // columns even where a name was changed.
    return res_r_macro("varnames", names.c_str());
}

// The fields of one record compared in the storage types, for sort.
struct record_order {
    // The comparison works on record numbers, not on the records themselves. Record a begins at
    // byte a * lrecl of the copy, and both pointers refer to locals of sort, which outlive the
    // call to stable_sort.
    const std::vector<unsigned char>* recs;
    const std::vector<int>* keys;
    int lrecl;
    bool operator()(int a, int b) const
    {
        const unsigned char* ra = recs->data() + std::size_t(a) * std::size_t(lrecl);
        const unsigned char* rb = recs->data() + std::size_t(b) * std::size_t(lrecl);
        // Keys are tried in the order they were typed, and the first that differs decides. A later
        // variable matters only among records equal on all the earlier ones.
        for (int v : *keys) {
            const int t = ser_state.hdr.type[v], off = ser_state.offset[v];
            int c;
            if (ds_isstrtype(t)) {
                // For a string the type code is also its width in bytes, so the whole field is
                // compared as unsigned bytes: capital letters sort before small ones in ASCII.
                c = std::memcmp(ra + off, rb + off, std::size_t(t));
            } else {
                const double x = ds_loadnum(t, ra + off), y = ds_loadnum(t, rb + off);
                c = x < y ? -1 : x > y ? 1 : 0;
            }
            if (c)
                return c < 0;
        }
        // Records equal on every key must give false in both directions. stable_sort requires
        // that, and keeps their order because of it.
        return false;
    }
};

// serset sort [svar ...]: the records reordered by the named variables,
// ascending; records that tie keep their order.
int sort()
{
    if (int rc = need_current())
        return rc;
    // This subcommand has no options, so a comma left over by words_to_comma is refused by the
    // next test.
    const std::vector<std::string> words = words_to_comma();
    if (!nothing_left())
        return err_msg(RC_SYNTAX);
    if (words.size() > 10)
        return err_msg(RC_TOOMANYVARS);
    // With no words the key list stays empty, every comparison is false, and the records are
    // written back in the order they had.
    std::vector<int> keys;
    if (int rc = resolve_svars(words, keys))
        return rc;
    const int no = ser_nobs(), lrecl = ser_state.lrecl;
    if (no <= 0)
        return 0;
    std::vector<unsigned char> recs;
    std::vector<int> order;
    try {
        // All records are copied out before any is written, because the last loop overwrites the
        // serset in place and may still need an old record whose slot has been filled.
        recs.resize(std::size_t(no) * std::size_t(lrecl));
        order.resize(std::size_t(no));
    } catch (const std::bad_alloc&) {
        return err_msg(RC_NOMEM);
    }
    for (int i = 0; i < no; ++i) {
        const unsigned char* r = ser_record(i);
        if (!r)
            return ser_ioerrmsg(ser_takeerror());
        std::memcpy(recs.data() + std::size_t(i) * std::size_t(lrecl), r, std::size_t(lrecl));
    }
    // Starts as 0, 1, 2, ... and is sorted in place of the records. If it ends as {2, 0, 1}, slot
    // 0 receives old record 2, slot 1 old record 0 and slot 2 old record 1.
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), record_order{&recs, &keys, lrecl});
    for (int i = 0; i < no; ++i) {
        unsigned char* r = ser_record(i);
        if (!r)
            return ser_ioerrmsg(ser_takeerror());
        std::memcpy(r, recs.data() + std::size_t(order[std::size_t(i)]) * std::size_t(lrecl), std::size_t(lrecl));
        // Called after each record is changed, since the bytes were written through a plain
        // pointer that gives the serset code no other sign of it.
        ser_touch();
    }
    return ser_ioerrmsg(ser_takeerror());
}

// serset summarize svar [, detail]: the summary statistics of one variable,
// loaded into the dataset as a scratch variable, left in r().
int summarize()
{
    if (int rc = need_current())
        return rc;
    const std::vector<std::string> words = words_to_comma();
    if (words.size() != 1)
        return err_msg(RC_SYNTAX);
    std::vector<int> sv;
    if (int rc = resolve_svars(words, sv))
        return rc;
    if (int rc = prs_standard_plain(prs_notallowed, prs_optional))
        return rc;
    const bool detail = prs_opt_onoff("detail", 1, 0) != 0;
    if (int rc = prs_opt_check())
        return rc;
    // The statistics are reached through function pointers that may be null, and this is tested
    // before anything is added to the dataset.
    int (*summary)() = detail ? sum_hooks.varlist_detail : sum_hooks.varlist;
    if (!summary)
        return err_msg(RC_UNRECOGNIZED);  // no statistics library in this program
    const int v = sv[0], t = ser_vartype(v), no = ser_nobs();
    // Must be created before var_addtemp: its constructor notes the counts to restore, and its
    // destructor then undoes the scratch variable on every return below, including the one after
    // summary().
    dataset_scratch scratch;
    const int dv = var_addtemp(t, true);
    if (dv < 0)
        return -dv;
    if (int rc = scratch.raise_nobs(no))
        return rc;
    // The scratch variable was made with the serset variable's own type, so its bytes can be
    // copied without conversion.
    const int off = ser_state.offset[v], w = ds_typewidth(t);
    for (int i = 0; i < no; ++i) {
        const unsigned char* r = ser_record(i);
        if (!r)
            return ser_ioerrmsg(ser_takeerror());
        std::memcpy(ds_celladdr(dv, i + 1), r + off, std::size_t(w));
    }
    // summary() takes no arguments, so the parsed command line is filled in by hand, as if the
    // user had named the scratch variable alone, with no if, expression or weight.
    prs_cmdline& c = prs_cmd;
    c.vl_count = 1;
    c.vl_given = 1;
    ds_vartab.vl_vr[0] = dv;
    prs_vl_setpair(0, prs_tspair{0, dv});
    // The range 1 to no is needed because the dataset may hold more observations than the serset.
    // With 500 in the dataset and 20 in the serset, rows 21 to 500 of the scratch variable are not
    // serset data.
    c.in_given = 1;
    c.in_first = 1;
    c.in_last = no;
    c.if_given = 0;
    c.exp_given = 0;
    c.wgt_type = c.wgt_typeeff = 0;
    out_classguard quiet;
    // The level is only ever raised, so output that is already more strongly suppressed stays that
    // way.
    if (out_quiet < OUT_QUIETLY)
        out_quiet = OUT_QUIETLY;
    return summary();
}

// serset dir: every serset that can be made current, with its size and
// variables; the one current before is current again afterwards.
int dir()
{
    if (!nothing_left())
        return err_msg(RC_SYNTAX);
    const int prev = ser_curid();
    int rc = 0;
    // The loop has to make each serset current to read its size and names. It therefore leaves by
    // way of rc or break, not by return, so that ser_select(prev) below is reached after a Break
    // too.
    for (int id = 0; id < SER_MAXSETS && rc == 0; ++id) {
        if (!ser_exists(id))
            continue;
        con_pumpinput();
        if (break_rc) {
            rc = break_rc;
            break;
        }
        if (ser_setcurrent(id))
            continue;
        const int no = ser_nobs(), nv = ser_nvars();
        // One blank less from 10 on, so that the periods after one-digit and two-digit ids line
        // up.
        std::string t = id < 10 ? "{p 2 6}" : "{p 1 6}";
        t += "{res}" + std::to_string(id) + ".  {txt}";
        t += std::to_string(no) + " observation" + (no == 1 ? "" : "s") + " on ";
        t += std::to_string(nv) + " variable" + (nv == 1 ? "" : "s");
        if (nv > 0) {
            t += "{break}";
            for (int v = 0; v < nv; ++v)
                t += std::string(ser_varname(v)) + "\n";
        }
        t += "{p_end}\n";
        if (out_nlin(OUT_RESULT) || out_qtx(t))
            rc = break_rc;
    }
    ser_select(prev);
    return rc;
}

// serset dump: the table of contents, and the current serset's header,
// state and data, as a debugging aid.
int dump()
{
    out_classguard g(OUT_TEXT);
    const ser_state_t& s = ser_state;
    char line[600];
    // True means that output was stopped. Callers then return break_rc, and the || chains print
    // nothing after the first stop.
    auto emit = [&](const std::string& text) { return out_text(text + "\n") != 0; };
    if (emit("") || emit("toc:"))
        return break_rc;
    for (int id = 0; id < SER_MAXSETS; ++id) {
        if (!ser_exists(id))
            continue;
        std::snprintf(line, sizeof line, "%d.  %d %d", id, s.toc[id].fileno, s.toc[id].written);
        if (emit(line))
            return break_rc;
    }
    std::snprintf(line, sizeof line, "ser_inuse = %d", s.inuse ? 1 : 0);
    if (emit("") || emit(line))
        return break_rc;
    // The header, state and data below describe an open serset, so with none in use the dump ends
    // here. break_rc is 0 unless a Break is pending.
    if (!s.inuse)
        return break_rc;
    const ser_set& h = s.hdr;
    std::snprintf(line, sizeof line, "nv=%d  no=%d  dirty=%d", h.nv, h.no, h.dirty);
    if (emit("") || emit("Header:") || emit(line))
        return break_rc;
    for (int v = 0; v < h.nv; ++v) {
        std::string t;
        std::snprintf(line, sizeof line, "%02d.  |%s| type=", v, h.name[v]);
        t = line;
        // A string type is stored as its width, so 12 prints as "str12"; a numeric type is a
        // character code and prints as that letter.
        if (ds_isstrtype(h.type[v]))
            t += "str" + std::to_string(h.type[v]);
        else
            t += char(h.type[v]);
        std::string mn, mx;
        nfmt_formatto("%9.0g", h.min[v], mn);
        nfmt_formatto("%9.0g", h.max[v], mx);
        t += " min=" + mn + " max=" + mx;
        if (emit(t))
            return break_rc;
    }
    std::snprintf(line, sizeof line, "tocidx=%d fobs=%d lrecl=%d dirty=%d", s.tocidx, s.fobs, s.lrecl,
                  s.wdirty ? 1 : 0);
    if (emit("") || emit("Stat:") || emit(line))
        return break_rc;
    // A negative descriptor is shown as 0.
    if (emit("fd=" + std::to_string(s.fd < 0 ? 0 : s.fd) + " fn=|" + s.fname + "|"))
        return break_rc;
    std::string offs = "offsets =";
    for (int v = 0; v < h.nv; ++v)
        offs += " " + std::to_string(s.offset[v]);
    if (emit(offs) || emit("") || emit("Data:"))
        return break_rc;
    char buf[DS_STRMAX + 1];
    for (int i = 0; i < h.no; ++i) {
        // Polled once per record, so that a long listing can be interrupted between lines.
        con_pumpinput();
        if (break_rc)
            return break_rc;
        std::snprintf(line, sizeof line, "%3d.", i);
        std::string t = line;
        for (int v = 0; v < h.nv; ++v) {
            t += "  ";
            if (ds_isstrtype(h.type[v])) {
                t += ser_getstr(v, i, buf);
            } else {
                std::string num;
                nfmt_formatto("%9.0g", ser_getnum(v, i), num);
                t += num;
            }
        }
        if (emit(t))
            return break_rc;
    }
    if (emit(""))
        return break_rc;
    // Values are fetched in the loop without a check on each one; an error noted while reading is
    // picked up here, after the listing.
    return ser_ioerrmsg(ser_takeerror());
}

// serset drop [numlist | _all]
int drop()
{
    const char* rest = tok_peek_nonblank();
    // Without an argument just the current serset is dropped, and it is an error if there is none.
    if (*rest == '\0') {
        if (ser_curid() < 0)
            return no_serset();
        ser_dropcur();
        return 0;
    }
    const std::string w = tok_next(tok_delims_std);
    if (w == "_all") {
        if (!nothing_left())
            return err_msg(RC_SYNTAX);
        ser_dropall();
        return 0;
    }
    // The word was taken only to test for _all. It goes back so that the number list is parsed
    // from its first element.
    tok_unget();
    std::vector<int> ids(SER_MAXSETS);
    // Ids are limited to 0 through SER_MAXSETS - 1 and their number to SER_MAXSETS, the size of
    // the buffer. A negative result means the list was not accepted, and nothing has been dropped
    // at that point.
    const int n = prs_numlist_int(ids.data(), 1, SER_MAXSETS, NUMLIST_LOWER | NUMLIST_UPPER, 0, SER_MAXSETS - 1, "");
    if (n < 0)
        return err_msg(RC_SYNTAX);
    for (int i = 0; i < n; ++i)
        ser_drop(ids[std::size_t(i)]);
    return 0;
}

// serset reset_id #: the current serset takes another, free id.
int reset_id()
{
    if (int rc = need_current())
        return rc;
    const std::string w = tok_next(tok_delims_nominus);
    int n = 0;
    if (lex_isint(w.c_str()) != 0 || lex_atoi(w.c_str(), &n) != 0 || !nothing_left())
        return err_msg(RC_SYNTAX);
    // Tested before ser_exists, which would otherwise refuse the current serset's own id as being
    // in use.
    if (n == ser_curid())
        return 0;
    // The range is checked before n is used as an id in ser_exists and ser_moveentry.
    if (n < 0 || n >= SER_MAXSETS)
        return error_line("series " + std::to_string(n) + " out of range", RC_NOTFOUND);
    if (ser_exists(n))
        return error_line("series " + std::to_string(n) + " in use", RC_NOTFOUND);
    ser_moveentry(n);
    return 0;
}

}  // namespace

int cmd_serset(int)
{
    const std::string w = tok_next(tok_delims_nominus);
    // The bare command refreshes r() from the present state and changes no serset.
    if (w.empty()) {
        res_r_clear();
        ser_setr();
        return 0;
    }
    const char* word = w.c_str();
    // An abbreviation has to be a leading part of the full word, so "create_xmedians" and
    // "create_cspline" do not match here and reach their own tests further down.
    if (prs_isabbrev(word, "create", 2))
        return ser_cmd_create();
    if (w == "set") {
        const std::string n = tok_next(tok_delims_nominus);
        int id = 0;
        if (lex_isint(n.c_str()) != 0 || lex_atoi(n.c_str(), &id) != 0 || !nothing_left())
            return err_msg(RC_SYNTAX);
        return set_current(id);
    }
    if (w == "use")
        return use();
    if (w == "sort")
        return sort();
    if (prs_isabbrev(word, "summarize", 2))
        return summarize();
    if (w == "dir")
        return dir();
    if (w == "dump")
        return dump();
    if (w == "drop")
        return drop();
    if (w == "clear") {
        if (!nothing_left())
            return err_msg(RC_SYNTAX);
        ser_dropall();
        return 0;
    }
    if (w == "discard") {
        if (!nothing_left())
            return err_msg(RC_SYNTAX);
        // Unlike clear, which drops all sersets, this releases just the current one.
        return release_current();
    }
    if (prs_isabbrev(word, "reset_id", 5))
        return reset_id();
    if (w == "create_xmedians")
        return ser_cmd_xmedians();
    if (w == "create_cspline")
        return ser_cmd_cspline();
    // Tried last: a plain integer in place of a subcommand works like set, so "serset 3" and
    // "serset set 3" both end in set_current(3). lex_isint returns 0 for a word that is an
    // integer.
    int id = 0;
    if (lex_isint(word) == 0 && lex_atoi(word, &id) == 0) {
        if (!nothing_left())
            return err_msg(RC_SYNTAX);
        return set_current(id);
    }
    return error_line("serset subcommand " + w + " not recognized", RC_UNRECOGNIZED);
}

// ---- The extended macro function ---------------------------------------------------------

int ser_macrofn(char* out, std::size_t size)
{
    // Called once, after all checks have passed. Until then out holds the empty string stored at
    // the start, so a failed call leaves no partial result.
    auto set = [&](const std::string& s) { lex_copyn(out, s.c_str(), size); };
    if (size)
        out[0] = '\0';
    const std::string what = tok_next(tok_delims_std);
    if (ser_curid() < 0)
        return no_serset();
    // Reads the variable word for the functions that need one. It returns 0 or a positive code and
    // sets *v on success alone.
    auto svar = [&](int* v) {
        const std::string w = tok_next(tok_delims_std);
        if (w.empty())
            return err_msg(RC_SYNTAX);
        const int r = ser_varref(w.c_str(), true);
        if (r < 0)
            return -r;
        *v = r;
        return 0;
    };
    int v = -1;
    std::string result;
    if (what == "varnames") {
        // The blank goes before every name but the first, so the list has none at either end; a
        // serset without variables gives an empty text.
        for (int i = 0; i < ser_nvars(); ++i) {
            if (i)
                result += ' ';
            result += ser_varname(i);
        }
    } else if (what == "N") {
        result = std::to_string(ser_nobs());
    } else if (what == "k") {
        result = std::to_string(ser_nvars());
    } else if (what == "id") {
        result = std::to_string(ser_curid());
    } else if (what == "min" || what == "max" || what == "varnum" || what == "type" || what == "format") {
        // varnum adds 1 because references count from 0: the first variable has v = 0 and reports
        // 1.
        if (int rc = svar(&v))
            return rc;
        // Texts read back by programs: "%18.0g" with a period, no blanks.
        if (what == "min")
            result = nfmt_bare("%18.0g", ser_varmin(v), true);
        else if (what == "max")
            result = nfmt_bare("%18.0g", ser_varmax(v), true);
        else if (what == "varnum")
            result = std::to_string(v + 1);
        else if (what == "type")
            result = var_typename(ser_vartype(v));
        else
            result = ser_varformat(v);
    } else {
        return err_msg(RC_SYNTAX);
    }
    // Extra words are refused for every function, and before the result is stored.
    if (*tok_peek_nonblank() != '\0')
        return err_msg(RC_SYNTAX);
    set(result);
    return 0;
}
