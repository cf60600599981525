// encode and decode: a string variable to a long variable of codes with a
// value label, and a value-labelled numeric variable to a string variable.
#include <cstdio>
#include <cstring>
#include <string>

#include "zanto/lang/argparse.h"
#include "zanto/interp/interp.h"
#include "zanto/platform/break.h"
#include "zanto/data/datamgmt.h"
#include "zanto/data/dataset.h"
#include "zanto/expr/expr.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/data/labels.h"
#include "zanto/core/lex.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"
#include "zanto/data/sort.h"

// Translates between text and numeric codes through a value label. Encoding adds a long variable
// and hands it to enc_codes, which gathers the selected observations, sorts them by their text and
// looks up or appends each distinct string; only on success is the variable committed and tied to
// its label. Decoding sizes a string variable from the longest label text and fills it in one pass
// over the dataset. Both commands take the `if` and `in` selection from the shared prs_cmd, so
// prs_standard has to run before anything else, and both leave early with a return code when a
// step fails.
constexpr prs_spec encode_syntax{.varlist = prs_required, .options = prs_allowed};
constexpr prs_spec decode_syntax{.varlist = prs_required, .options = prs_allowed};

namespace {

constexpr int LBL_KIND = 1;     // named-object kind of value labels
constexpr int VLABEL_KIND = 6;  // named-object kind of variable labels

// Copies the variable label of variable `from` to variable `to`.
void copy_varlabel(int from, int to)
{
    int len = 0;
    const char* text = static_cast<const char*>(nobj_find(var_name(from), VLABEL_KIND, &len));
    if (!text || !text[0])
        return;
    // The text is copied out first because `text` points into the named-object storage that the
    // frees and the put below change.
    const std::string t = text;
    // Every label already stored for the target goes, so that a single one is left after the put.
    while (void* p = nobj_find(var_name(to), VLABEL_KIND, &len))
        nobj_free(p);
    nobj_put(var_name(to), VLABEL_KIND, int(t.size() + 1), t.c_str(), t.size() + 1);
}

std::string trimmed(const char* s)
{
    std::string r = s;
    while (!r.empty() && r.front() == ' ')
        r.erase(r.begin());
    while (!r.empty() && r.back() == ' ')
        r.pop_back();
    return r;
}

// generate() is required: its message, with the invalid-syntax code.
int gen_required()
{
    out_textin(OUT_ERROR, "generate() required");
    out_nl();
    return RC_SYNTAX;
}

}  // namespace

// Fills variable nv with the codes of string variable src and returns 0 or an error code. It may
// create the table lblname and then fail, so the caller has to know beforehand whether the table
// existed. The scratch variable it adds stands after nv and is left for the caller to cut off.
int enc_codes(const char* lblname, int src, int nv, bool extend)
{
    // The scratch variable holds observation numbers, not values: its cells 1..k list the selected
    // observations. A negative result is an error code with its sign turned.
    const int idx = var_addtemp(DS_LONG, true);
    if (idx < 0)
        return -idx;
    if (!lbl_find(lblname)) {
        if (!lbl_alloc(lblname, 0, 0))
            return lbl_lasterror();
    }
    const int nobs = ds_nobs();
    const int first = prs_cmd.in_first, last = prs_cmd.in_last;
    // The main loop covers only first..last, so the observations on either side of the range are
    // set to missing here.
    for (int i = 1; i < first; ++i)
        ds_putnum(nv, i, DS_MISSING);
    for (int i = last + 1; i <= nobs; ++i)
        ds_putnum(nv, i, DS_MISSING);
    const int t = var_type(src);
    int k = 0;
    // The `if` test evaluated ahead; the loop writes the new variable and
    // the index only at or before the observation tested.
    prs_ifahead ahead{idx, nv};
    for (int i = first; i <= last; ++i) {
        if (brk_poll() != 0)
            return break_rc;
        // An empty string gets missing, never a code. With observations 2 and 5 selected, cell 1
        // of idx becomes 2 and cell 2 becomes 5.
        if (prs_ifobs(i) && *ds_celladdr(src, i) != 0) {
            ds_putlong(idx, ++k, i);
        } else {
            ds_putnum(nv, i, DS_MISSING);
        }
    }
    // With nothing selected the variable is all missing and keeps its default format, and the
    // label table stays as it is.
    if (k == 0)
        return 0;
    // Sorting the list brings equal strings together, so comparing with the previous text is
    // enough to find each distinct one. New codes are therefore appended in sorted order.
    if (int rc = obs_sortidx1(src, idx, 1, k))
        return rc;
    std::string prev;
    double code = 0;
    int longest = 8;
    bool failed = false, started = false;
    char buf[DS_STRMAX + 2];
    for (int j = 1; j <= k; ++j) {
        const int o = ds_getlong(idx, j);
        // A string that fills all t bytes of its cell has no terminator there, so the bytes are
        // copied by width and the zero is added.
        std::memcpy(buf, ds_celladdr(src, o), std::size_t(t));
        buf[t] = 0;
        if (!started || prev != buf) {
            started = true;
            prev = buf;
            const int len = int(prev.size());
            if (len > longest)
                longest = len;
            double val = 0;
            if (!lbl_findtext(lbl_find(lblname), buf, &val)) {  // false: found
                code = val;
            } else if (extend) {
                const double nvv = lbl_append(lblname, buf);
                // A returned 0 counts as a failure only when an error is also recorded.
                if (nvv == 0 && lbl_lasterror())
                    return lbl_lasterror();
                code = nvv;
            } else {
                // Under noextend the loop goes on after the first unknown string, so that all of
                // them are listed, each once, before 459 is returned.
                if (!failed) {
                    out_textin(OUT_ERROR, "Unexpected values encountered:");
                    out_nl();
                }
                failed = true;
                out_textin(OUT_ERROR, prev);
                out_nl();
            }
        }
        ds_putnum(nv, o, code);
    }
    if (failed)
        return 459;
    char fmt[16];
    // The width runs from 8 to 99: a longest text of 12 characters gives "%12.0g", one of 3 gives
    // "%8.0g".
    std::snprintf(fmt, sizeof fmt, "%%%d.0g", longest > 99 ? 99 : longest);
    lex_copyn(ds_vartab.fmt[nv - 1], fmt, 12);
    return 0;
}

// encode strvar [if] [in], generate(newvar) [label(name) noextend]
int cmd_encode(int)
{
    if (int rc = prs_standard(encode_syntax))
        return rc;
    if (prs_cmd.vl_count != 1)
        return err_msg(RC_TOOMANYVARS);
    const int src = prs_vl_var(0);
    if (!ds_isstrtype(var_type(src)))
        return err_msg(RC_NUMVAR);
    char gen[200] = {}, lbl[200] = {};
    prs_opt_string("generate", 1, gen, sizeof gen);
    // last_found describes the latest option query, so it is read before the next query replaces
    // it.
    const bool hasgen = prs_cmd.opts.last_found != 0;
    prs_opt_string("label", 1, lbl, sizeof lbl);
    const bool haslbl = prs_cmd.opts.last_found != 0;
    const bool extend = prs_opt_onoff("extend", 3, 1) != 0;
    if (!haslbl && !extend) {
        out_textin(OUT_ERROR, "noextend option not allowed without label() option");
        out_nl();
        return RC_SYNTAX;
    }
    if (int rc = prs_opt_check())
        return rc;
    const std::string genname = trimmed(gen), lblname = haslbl ? trimmed(lbl) : genname;
    if (!hasgen || genname.empty())
        return gen_required();
    // The 32-character limit matches the label slot filled below, which keeps its terminator at
    // index 32.
    if (haslbl && (lblname.empty() || lblname.size() > 32 || lblname.find(' ') != std::string::npos))
        return err_msg(RC_SYNTAX);
    if (int rc = var_add(genname.c_str(), DS_LONG))
        return rc;
    // The new variable is the last one now; its number has to be taken before enc_codes adds the
    // scratch variable.
    const int nv = ds_nvar();
    const bool existed = lbl_find(lblname.c_str()) != nullptr;
    const int rc = enc_codes(lblname.c_str(), src, nv, extend);
    if (rc) {
        // Only a table made during this command is removed on failure; one that was there before
        // stays.
        if (!existed)
            if (lbl_table* t = lbl_find(lblname.c_str()))
                nobj_free(t);
        return rc;
    }
    // Setting the count back to nv drops the scratch variable, which stands after it, before the
    // new variable is committed.
    ds_obsarea.nvar = nv;
    ds_obsarea.nvar_committed = nv;
    std::strncpy(ds_vartab.lbl[nv - 1], lblname.c_str(), 32);
    ds_vartab.lbl[nv - 1][32] = 0;
    copy_varlabel(src, nv);
    var_changed(nv);
    return 0;
}

// decode numvar [if] [in], generate(newvar) [maxlength(#)]
int cmd_decode(int)
{
    if (int rc = prs_standard(decode_syntax))
        return rc;
    if (prs_cmd.vl_count != 1)
        return err_msg(RC_TOOMANYVARS);
    const int src = prs_vl_var(0);
    if (ds_isstrtype(var_type(src)))
        return err_msg(RC_STRVAR);
    const std::string lname = ds_vartab.lbl[src - 1];
    if (lname.empty())
        return err_name(6, var_name(src));
    const lbl_table* table = lbl_find(lname.c_str());
    if (!table) {
        out_textin(OUT_ERROR, "value label ");
        return err_notfound(lname.c_str());
    }
    char gen[200] = {};
    prs_opt_string("generate", 1, gen, sizeof gen);
    const bool hasgen = prs_cmd.opts.last_found != 0;
    const int maxlen = prs_opt_int("maxlength", 4, 80);
    if (int rc = prs_opt_check())
        return rc;
    const std::string genname = trimmed(gen);
    if (!hasgen || genname.empty())
        return gen_required();
    if (maxlen < 1 || maxlen > 80)
        return err_msg(RC_SYNTAX);
    // The width is held to 1..80 and then to maxlength(): a longest text of 25 with maxlength(10)
    // gives a string of 10, and an empty table gives 1.
    int width = lbl_maxtextlen(table);
    if (width < 1)
        width = 1;
    if (width > 80)
        width = 80;
    if (width > maxlen)
        width = maxlen;
    if (int rc = var_add(genname.c_str(), width))
        return rc;
    const int nv = ds_nvar();
    table = lbl_find(lname.c_str());
    const int nobs = ds_nobs();
    const int first = prs_cmd.in_first, last = prs_cmd.in_last;
    char buf[DS_STRMAX + 2];
    // The `if` test evaluated ahead; the loop writes only the new variable,
    // at the observation tested.
    prs_ifahead ahead{nv};
    // All observations are visited, so those outside the range or failing `if` get an empty
    // string, as do missing values and values without a label text.
    for (int i = 1; i <= nobs; ++i) {
        if (brk_poll() != 0)
            return break_rc;
        buf[0] = 0;
        if (i >= first && i <= last && prs_ifobs(i)) {
            const double x = ds_getnum(src, i);
            if (x != DS_MISSING && !lbl_valuetext(table, x, buf, std::size_t(width) + 1))
                buf[0] = 0;
        }
        ds_putstrz(nv, i, buf);
    }
    copy_varlabel(src, nv);
    var_changed(nv);
    ds_obsarea.nvar_committed = nv;
    return 0;
}
