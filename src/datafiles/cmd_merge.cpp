// _merge: the dataset in memory joined with a dataset file, by key variables
// or by observation number, with a code variable telling where each
// observation came from.
#include <cstring>
#include <string>
#include <vector>

#include "zanto/data/chars.h"
#include "zanto/data/dataset.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "mrg_using.h"

// Joins the two datasets in one parallel pass over the master observations and the using records,
// both expected in ascending key order. cmd__merge checks the options and the master, opens the
// using file, adds the code variable and hands a walk to matchall. matchall compares with cmpkeys,
// fills matches through updateobs and sends leftover using records to add_extra, which appends
// after the master observations. Codes are 1 master only, 2 using only, 3 matched, 4 a missing
// value filled and 5 a conflicting value. A failure after the file is opened goes through
// mrg_undo.
constexpr prs_spec merge_syntax{
    .if_clause = prs_notallowed, .in_range = prs_notallowed, .using_file = prs_required, .options = prs_allowed};

namespace {

struct walk {
    mrg_using& u;
    // Stays fixed while observations are added, so numbers above A mark the added ones.
    int A = 0;  // master observations at the start
    int codevar = 0;
    bool uniqusing = false;
    bool replace = false;
};

// 1 master first, 0 match, -1 using first.
int cmpkeys(const walk& w, const unsigned char* rec, int obs, std::int64_t recno)
{
    // An observation outside the master cannot match, so callers may pass B when it has run past
    // A.
    if (obs <= 0 || obs > w.A)
        return 1;
    // Without keys, the observation number plays the part of the key: record 4 against observation
    // 3 gives 1, master first.
    if (w.u.keys.empty())
        return obs == recno ? 0 : (obs < recno ? 1 : -1);
    // The first key that differs decides. Variable numbers count from 1, while types and offs
    // count from 0, hence uv - 1.
    for (std::size_t k = 0; k < w.u.keys.size(); ++k) {
        const int mv = w.u.keys[k], uv = w.u.keymap[k];
        const int mt = var_type(mv), ut = w.u.types[std::size_t(uv - 1)];
        if (ds_isstrtype(mt)) {
            // The record holds a string as ut bytes, perhaps with no ending zero; the zeroed
            // buffer supplies one.
            char a[DS_STRMAX + 2] = {}, b[DS_STRMAX + 2] = {};
            ds_getstr(mv, obs, a);
            std::memcpy(b, rec + w.u.offs[std::size_t(uv - 1)], std::size_t(ut));
            const int c = std::strcmp(a, b);  // bytes compared unsigned
            if (c)
                return c < 0 ? 1 : -1;
        } else {
            const double a = ds_getnum(mv, obs), b = mrg_value(w.u, uv, rec);
            if (a != b)
                return a < b ? 1 : -1;
        }
    }
    return 0;
}

// Rates one shared variable without changing it: 3 leave alone, 4 master missing, 5 both present
// but different. Master 7 with using 9 gives 5, missing with 9 gives 4, and 7 with missing gives
// 3, as a missing using value has nothing to offer.
int updatecmp(walk& w, int uv, int mv, int obs, const unsigned char* rec)
{
    const int mt = var_type(mv), ut = w.u.types[std::size_t(uv - 1)];
    if (ds_isstrtype(mt) != ds_isstrtype(ut))
        return 3;
    if (ds_isstrtype(mt)) {
        char a[DS_STRMAX + 2] = {}, b[DS_STRMAX + 2] = {};
        ds_getstr(mv, obs, a);
        std::memcpy(b, rec + w.u.offs[std::size_t(uv - 1)], std::size_t(ut));
        if (!std::strcmp(a, b) || !b[0])
            return 3;
        return a[0] ? 5 : 4;
    }
    const double a = ds_getnum(mv, obs), b = mrg_value(w.u, uv, rec);
    if (a == b || b >= DS_MISSING)
        return 3;
    return a >= DS_MISSING ? 4 : 5;
}

// Brings one using record into observation obs and sets its code to the highest rating among the
// shared variables: ratings 3, 5 and 4 give 5. Without replace, a conflict still yields 5 although
// the master value stays.
int updateobs(walk& w, int obs, const unsigned char* rec)
{
    int code = 3;
    for (std::size_t v = 0; v < w.u.map.size(); ++v) {
        const int mv = w.u.map[v];
        if (!mv)
            continue;
        const int uv = int(v) + 1;
        // Variables numbered above mnvar were added from the using file, so they have no master
        // value to protect and are stored whether or not update was given.
        if (mv > w.u.mnvar) {
            if (int rc = mrg_storecell(w.u, uv, mv, obs, rec))
                return rc;
            continue;
        }
        if (!w.u.update)
            continue;
        const int c = updatecmp(w, uv, mv, obs, rec);
        // A master observation's old value is kept for a failure to put
        // back; a copy added at the end goes with the added observations.
        if (c == 4 || (c == 5 && w.replace))
            if (int rc = obs <= w.A ? mrg_replacecell(w.u, uv, mv, obs, rec) : mrg_storecell(w.u, uv, mv, obs, rec))
                return rc;
        code = std::max(code, c);
    }
    ds_putnum(w.codevar, obs, code);
    return 0;
}

// Reports that the keys repeat in the master or the using data and returns the result of
// out_errqtx, given 459, for the caller to pass on.
int notunique(const mrg_using& u, bool master)
{
    std::string t = "{p 0 4}variable";
    t += u.keys.size() == 1 ? " " : "s ";
    for (int k : u.keys)
        t += std::string(var_name(k)) + "\n";
    t += u.keys.size() == 1 ? "does" : "do";
    t += " not uniquely identify observations in the\n";
    t += master ? "master" : "using";
    t += " data\n{p_end}\n";
    return out_errqtx(t, 459);
}

// Compares an observation with the one before it, so obs must be at least 2. In sorted data equal
// keys are neighbours, which lets one pass find every duplicate.
bool samekeys(const mrg_using& u, int obs)
{
    for (int k : u.keys) {
        if (ds_isstrtype(var_type(k))) {
            char a[DS_STRMAX + 2], b[DS_STRMAX + 2];
            if (std::strcmp(ds_getstr(k, obs, a), ds_getstr(k, obs - 1, b)))
                return false;
        } else if (ds_getnum(k, obs) != ds_getnum(k, obs - 1)) {
            return false;
        }
    }
    return true;
}

// A using record without its master observation: a copy of `twin` when it
// matches the master observation before, else a using-only observation.
int add_extra(walk& w, const unsigned char* rec, int twin)
{
    if (twin > 0) {
        // A twin means an earlier using record already had these keys, which uniqusing forbids.
        if (w.uniqusing)
            return notunique(w.u, false);
        if (int rc = mrg_addobs())
            return rc;
        // The copy supplies the master's values, and updateobs then puts this record's values over
        // the new variables.
        obs_copy(twin, ds_nobs());
        return updateobs(w, ds_nobs(), rec);
    }
    if (!w.u.keepusing)
        return 0;
    if (int rc = mrg_addobs())
        return rc;
    if (int rc = mrg_addusingobs(ds_nobs(), w.u, rec))
        return rc;
    ds_putnum(w.codevar, ds_nobs(), 2);
    return 0;
}

// B is the next master observation to settle, and rec the next using record. Equal keys advance
// both, a smaller using key advances only the record, and a smaller master key only B. Records
// left once B passes A are still handled by the loop; master observations left over are coded
// after it.
int matchall(walk& w)
{
    // Zero means not yet settled; the later steps give code 1 only to observations that still hold
    // it.
    for (int i = 1; i <= w.A; ++i)
        ds_putnum(w.codevar, i, 0);
    // A copy of the last record is kept because it may be needed again after the next one has been
    // read.
    std::vector<unsigned char> prev(w.u.width + 1);
    bool haveprev = false;
    std::int64_t prevno = 0, recno = 0;
    int rc = 0;
    int B = 1;
    const unsigned char* rec = mrg_nextrec(w.u, &rc);
    if (rec)
        recno = 1;
    while (rec) {
        if (B > w.A) {
            // Records after the last master observation can still repeat its keys, and then they
            // become copies of it.
            const int twin = w.A > 0 && cmpkeys(w, rec, w.A, recno) == 0 ? w.A : 0;
            if ((rc = add_extra(w, rec, twin)))
                return rc;
            std::memcpy(prev.data(), rec, w.u.width);
            haveprev = true;
            prevno = recno;
            rec = mrg_nextrec(w.u, &rc);
            ++recno;
            continue;
        }
        const int c = cmpkeys(w, rec, B, recno);
        if (c == 0) {
            if (w.uniqusing && haveprev && prevno == recno - 1 && cmpkeys(w, prev.data(), B, prevno) == 0)
                return notunique(w.u, false);
            if ((rc = updateobs(w, B, rec)))
                return rc;
            std::memcpy(prev.data(), rec, w.u.width);
            haveprev = true;
            prevno = recno;
            ++B;
            rec = mrg_nextrec(w.u, &rc);
            ++recno;
            if (rc)
                return rc;
            // Repeated keys on both sides are paired in order. With three master observations and
            // two using records of one key, the pairs are 1-1 and 2-2, and the loop below gives
            // observation 3 the second record again.
            if (rec && B <= w.A && cmpkeys(w, rec, B, recno) == 0)
                continue;
            // Many master observations for one using record.
            while (B <= w.A && !w.u.keys.empty() && cmpkeys(w, prev.data(), B, prevno) == 0) {
                if ((rc = updateobs(w, B, prev.data())))
                    return rc;
                ++B;
            }
        } else if (c < 0) {
            // With master keys 1, 2 and using keys 1, 1, 2, the second record sorts before
            // observation 2 but equals observation 1, so it is added as a copy of that one.
            const int twin = B > 1 && cmpkeys(w, rec, B - 1, recno) == 0 ? B - 1 : 0;
            if ((rc = add_extra(w, rec, twin)))
                return rc;
            std::memcpy(prev.data(), rec, w.u.width);
            haveprev = true;
            prevno = recno;
            rec = mrg_nextrec(w.u, &rc);
            ++recno;
        } else {
            // The record's key is already past this observation's, so no later record can match
            // it.
            if (ds_getnum(w.codevar, B) == 0)
                ds_putnum(w.codevar, B, 1);
            ++B;
        }
    }
    // A null record means either the end of the file or a failed read; rc tells them apart.
    if (rc)
        return rc;
    // Repeated keys that match no master observation show up only among the added ones. The check
    // starts at A + 2 because A + 1 would be compared with a master observation.
    if (w.uniqusing && !w.u.keys.empty())
        for (int i = w.A + 2; i <= ds_nobs(); ++i)
            if (samekeys(w.u, i))
                return notunique(w.u, false);
    for (int i = B; i <= w.A; ++i)
        if (ds_getnum(w.codevar, i) == 0)
            ds_putnum(w.codevar, i, 1);
    return 0;
}

}  // namespace

// Runs the checks that can refuse the command before the using file is opened, so those exits have
// nothing to undo. With an empty key list the datasets are matched by observation number.
int cmd__merge(int)
{
    tok_stateguard guard;
    prs_spec_reset();
    if (ds_nvar() == 0)
        return err_msg(3);
    if (int rc = prs_standard(merge_syntax))
        return rc;
    std::vector<int> keys;
    if (prs_cmd.vl_given)
        for (int k = 0; k < prs_cmd.vl_count; ++k)
            keys.push_back(prs_vl_var(k));
    const bool labels = prs_opt_onoff("label", 1, 1) != 0;
    const bool update = prs_opt_find(false, 6, "update") != 0;
    const bool replace = prs_opt_find(false, 7, "replace") != 0;
    const bool notes = prs_opt_onoff("notes", 4, 1) != 0;
    bool uniqmaster = prs_opt_find(false, 5, "uniqmaster") != 0;
    bool uniqusing = prs_opt_find(false, 5, "uniqusing") != 0;
    if (prs_opt_find(false, 4, "unique"))
        uniqmaster = uniqusing = true;
    char keep[1024] = {};
    prs_opt_string("keep", 4, keep, sizeof keep);
    const bool keepusing = prs_opt_onoff("keep", 1, 1) != 0;
    char codename[40] = "_merge";
    char given[40] = {};
    if (prs_opt_string("_merge", 2, given, sizeof given) && given[0])
        std::snprintf(codename, sizeof codename, "%s", given);
    if (int rc = prs_opt_check())
        return rc;
    {
        // A negative result carries an error code, so a code variable name that cannot be used
        // ends the command here.
        const int r = varname_lookup(codename, 0, true);
        if (r < 0)
            return -r;
    }
    if (!keys.empty()) {
        bool sorted = true;
        // The keys must lead the sort order in the same sequence: data sorted by a b c accept keys
        // a b but not b a.
        for (std::size_t k = 0; k < keys.size() && sorted; ++k)
            sorted = ds_vartab.srt[k] == keys[k];
        if (!sorted) {
            out_textin(OUT_ERROR, "master data not sorted");
            out_nl();
            return 5;
        }
    }
    mrg_using u;
    u.keys = keys;
    if (uniqmaster && !keys.empty())
        for (int i = 2; i <= ds_nobs(); ++i)
            if (samekeys(u, i))
                return notunique(u, true);
    std::snprintf(fname_buf, sizeof fname_buf, "%s", prs_cmd.using_name);
    u.update = update;
    u.keepusing = keepusing;
    u.notes = notes;
    // Taken before the join adds observations, as both mrg_undo and the walk need the original
    // count.
    const int nobs0 = ds_nobs();
    if (int rc = mrg_openusing(u, keep)) {
        mrg_undo(u, nobs0);
        return rc;
    }
    int rc = var_add(codename, DS_BYTE);
    walk w{u};
    w.A = nobs0;
    // The code variable was added last, so its number is the current count of variables.
    w.codevar = ds_nvar();
    w.uniqusing = uniqusing;
    w.replace = replace;
    if (!rc)
        rc = matchall(w);
    if (!rc && labels)
        rc = mrg_readlabels(u);
    if (rc) {
        mrg_undo(u, nobs0);
        return rc;
    }
    if (const int e = var_findlast("(e)")) {
        // An "(e)" numbered above mnvar was not in the master, so it is zeroed throughout.
        // Otherwise master observations keep theirs and only the added ones are zeroed, including
        // copies that took over their twin's value.
        const int from = e > u.mnvar ? 1 : nobs0 + 1;
        for (int i = from; i <= ds_nobs(); ++i)
            ds_putnum(e, i, 0);
    }
    // The new variables are committed only here, when no step that can fail remains.
    ds_obsarea.nvar_committed = ds_nvar();
    ds_obsarea.changed = true;
    // Observations added at the end break the key order, so the sort list is emptied.
    ds_vartab.srt[0] = 0;
    ds_charmerge(false, notes);
    return 0;
}
