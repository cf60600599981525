// Sample markers and if/in tests: prs_ifobs for built-in commands, and the
// mark, markout, markin and marksample commands that build a byte marker
// variable (1 = use the observation) for programs.
#include <cstring>
#include <string>
#include <vector>

#include "args_internal.h"
#include "commands.h"
#include "zanto/lang/argparse.h"
#include "zanto/platform/break.h"
#include "zanto/interp/by.h"
#include "zanto/data/dataset.h"
#include "zanto/expr/expr.h"
#include "zanto/core/lex.h"
#include "zanto/lang/macros.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"
#include "zanto/data/sort.h"
#include "zanto/interp/interp.h"

// Turns the if, in, weight and by-group conditions of a command into a yes or no for each
// observation, and stores the answers as a 0/1 variable or as an in range. The commands share
// prs_cmd, which prs_standard fills, so options and range are read after that call. marksample
// tests nothing itself: it writes command lines from local macros and runs mark and then markout
// on them, in that order because markout can only turn a 1 into a 0. During a by-group call an
// observation must also carry the group's number in the variable that prs_byindex finds.
constexpr prs_spec mark_syntax{
    .varlist = prs_notallowed, .weights = prs_optional, .wgtmask = prs_allweights, .options = prs_allowed};
constexpr prs_spec markout_syntax{.varlist = prs_required,
                                  .tsops = prs_allowed,
                                  .if_clause = prs_notallowed,
                                  .in_range = prs_notallowed,
                                  .options = prs_allowed};
constexpr prs_spec markin_syntax{.varlist = prs_notallowed, .options = prs_allowed};
constexpr prs_spec marksample_syntax{
    .varlist = prs_notallowed, .if_clause = prs_notallowed, .in_range = prs_notallowed, .options = prs_allowed};

namespace {

// While this holds, mark and markin limit themselves to the current by-group unless noby is given.
bool recall_mode() { return by_state.call_mode == 2 || by_state.call_mode == 3 || by_state.group_running; }

}  // namespace

// An outcome worked out ahead is used when there is one; a negative answer from test() means there
// is none for obs, and the condition is evaluated here instead. The value is compared with 0, so a
// condition that evaluates to missing lets the observation in.
bool prs_ifobs(int obs)
{
    if (!prs_cmd.if_given)
        return true;
    if (prs_ifahead* ahead = prs_ifahead::current()) {
        const int mark = ahead->test(obs);
        if (mark >= 0)
            return mark != 0;
    }
    return expr_evalnum(&prs_ifcode(), obs) != 0;
}

// Applies the rule of prs_ifobs to a condition the caller passes in. A null pointer or a lastcode
// below 0 is an empty condition, which every observation meets.
bool prs_condobs(expr_code* code, int obs)
{
    if (!code || code->lastcode < 0)
        return true;
    return expr_evalnum(code, obs) != 0;
}

// Finds the variable holding each observation's group number, and the number of the group being
// run. Both outputs are written only when 0 is returned.
int prs_byindex(int* var, int* group)
{
    // Local macros are stored with a leading underscore, so the local _byindex is looked up as
    // __byindex.
    const char* name = mac_find("__byindex");
    if (!name) {
        err_print("local macro `_byindex' not found");
        return 111;
    }
    const int v = var_find(name);
    if (v <= 0) {
        err_print("variable `byvar' not found");
        return 111;
    }
    // The callers read this variable with ds_getlong, so no other storage type will do.
    if (var_type(v) != DS_LONG) {
        err_print("`byvar' does not contain a long");
        return 197;
    }
    *var = v;
    *group = by_state.call_index;
    return 0;
}

// mark newvar [if] [in] [weight] [, zeroweight noby]
int cmd_mark(int)
{
    // The name has to come off the line before prs_standard parses the rest, because mark_syntax
    // allows no varlist.
    const std::string name = tok_next(tok_delims_std);
    if (int rc = var_add(name.c_str(), DS_BYTE))
        return rc;
    // The new variable belongs to the dataset only when the command succeeds:
    // the line executor takes back uncommitted variables.
    const int marker = ds_nvar();

    if (int rc = prs_standard(mark_syntax))
        return rc;
    const bool zeroweight = prs_opt_onoff("zeroweight", 4, 0) != 0;
    const bool by = prs_opt_onoff("by", 2, 1) != 0;
    if (int rc = prs_opt_check())
        return rc;
    if (prs_cmd.exp_given)
        prs_wgt_default(prs_aweight, 1);

    int byvar = 0, group = 0;
    const bool bygroups = recall_mode() && by;
    if (bygroups) {
        if (int rc = prs_byindex(&byvar, &group))
            return rc;
    }
    const int wtype = prs_cmd.wgt_typeeff;
    const int nobs = ds_nobs();
    // The `if` test evaluated ahead (the condition cannot name the marker:
    // it is compiled with the variables the command started with).
    prs_ifahead ahead;
    // Every observation gets a value; those outside the in range get 0 without the condition being
    // evaluated.
    for (int i = 1; i <= nobs; ++i) {
        int m = 0;
        if (i >= prs_cmd.in_first && i <= prs_cmd.in_last) {
            if (int rc = brk_poll())
                return rc;
            const bool ingroup = !bygroups || ds_getlong(byvar, i) == group;
            if (ingroup && prs_ifobs(i)) {
                m = 1;
                // The weight is evaluated only for an observation that passed the other tests, so
                // a negative weight outside the sample raises no error.
                if (prs_cmd.exp_given) {
                    const double w = expr_evalnum(&prs_expcode(), i);
                    if (!ds_ismissing(w)) {
                        // A missing weight skips both checks and ends with m = 0. Negative values
                        // are accepted for iweights alone.
                        if (w < 0 && wtype != prs_iweight)
                            return err_msg(402);
                        // An fweight must be whole: 2.5 casts to 2, the two differ, and the
                        // command stops with 401.
                        if (wtype == prs_fweight && w != static_cast<double>(static_cast<long long>(w)))
                            return err_msg(401);
                    }
                    m = !ds_ismissing(w) && (zeroweight || w != 0) ? 1 : 0;
                }
            }
        }
        ds_putnum(marker, i, m);
    }
    var_changed(marker);
    prs_cmd.exp_varlimit = ds_nvar();
    // Stays after every step that can fail, since each earlier return has to leave the marker
    // uncommitted.
    ds_obsarea.nvar_committed = ds_obsarea.nvar;
    return 0;
}

// markout marker [varlist] [, strok]
int cmd_markout(int)
{
    if (int rc = prs_standard(markout_syntax))
        return rc;
    const bool strok = prs_opt_onoff("strok", 1, 0) != 0;
    if (int rc = prs_opt_check())
        return rc;

    // Element 0 is the marker, which is written to, so it has to be a plain variable without an
    // operator.
    if (prs_vl_pair(0).op) {
        err_print(prs_vl_name(0));
        return err_msg(6101);
    }
    const int marker = prs_vl_var(0);
    if (var_type(marker) != DS_BYTE) {
        err_print((std::string(var_name(marker)) + " not byte").c_str());
        return 198;
    }
    const int count = prs_cmd.vl_count;
    // With nothing listed after the marker it stays as it is. marksample depends on this when the
    // varlist local is empty.
    if (count < 2)
        return 0;
    if (int rc = prs_vl_materialize())
        return rc;
    // Comes before the loop because a break inside the loop can leave the marker partly changed.
    var_changed(marker);
    std::vector<char> sbuf(4096);
    const int nobs = ds_nobs();
    for (int i = 1; i <= nobs; ++i) {
        if (int rc = brk_poll())
            return rc;
        // An observation that is already out stays out, so running markout again can only narrow
        // the sample.
        if (ds_getnum(marker, i) == 0)
            continue;
        bool miss = false;
        for (int k = 1; k < count && !miss; ++k) {
            const int v = prs_vl_var(k);
            // Without strok a string variable counts as missing in every observation, which clears
            // the whole marker; with strok only an empty string does.
            if (v > 0 && ds_isstrtype(var_type(v))) {
                if (!strok)
                    miss = true;
                else
                    miss = ds_getstr(v, i, sbuf.data())[0] == '\0';
            } else {
                miss = ds_ismissing(prs_vl_value(k, i));
            }
        }
        if (miss)
            ds_putnum(marker, i, 0);
    }
    return 0;
}

// markin [if] [in] [, name(lclname) noby]
int cmd_markin(int)
{
    if (int rc = prs_standard(markin_syntax))
        return rc;
    char namebuf[64];
    prs_opt_words("name", 1, namebuf, 33, 1);
    const bool by = prs_opt_onoff("by", 2, 1) != 0;
    if (int rc = prs_opt_check())
        return rc;
    const std::string lname = namebuf[0] ? namebuf : "in";
    char stored[LEX_NAMELEN + 2];
    if (int rc = lex_chklocal(stored, lname.c_str()))
        return rc;
    int byvar = 0, group = 0;
    const bool bygroups = recall_mode() && by;
    if (bygroups) {
        if (int rc = prs_byindex(&byvar, &group))
            return rc;
    }
    const int f = prs_cmd.in_first, l = prs_cmd.in_last;
    // An empty range must leave here, because the size of marks is computed from l - f + 1. The
    // text in 1/1 names a range in which nothing need qualify, so a program using it still has to
    // apply its own condition.
    if (l < f)
        return mac_set(stored, "in 1/1");
    auto qualifies = [&](int i) { return (!bygroups || ds_getlong(byvar, i) == group) && prs_ifobs(i); };
    std::vector<char> marks(static_cast<std::size_t>(l - f + 1), 0);
    int d = 0;
    // Keeps the first hit in d and records outcomes from there on; entries before d stay 0. In a
    // range 1/10 where 4, 5 and 7 qualify, d becomes 4.
    for (int i = f; i <= l; ++i) {
        if (int rc = brk_poll())
            return rc;
        const bool q = qualifies(i);
        if (!d && q)
            d = i;
        if (d)
            marks[static_cast<std::size_t>(i - f)] = q ? 1 : 0;
    }
    if (!d)
        return mac_set(stored, "in 1/1");
    int e = d;
    // Walks back to the last hit, 7 in that example, which gives in 4/7. The entry for d is 1, so
    // the walk always finds one.
    for (int i = l; i >= d; --i)
        if (marks[static_cast<std::size_t>(i - f)]) {
            e = i;
            break;
        }
    int first = d;
    // Take a running sum of ones tested for >= 3 over 1/5. The first pass gives d = 3, but a sum
    // restarted at 3 is only 1 there, so the outcomes differ and the result is in 1/5.
    if (d != f && prs_cmd.if_given) {
        // The condition may depend on where evaluation starts (running sums):
        // evaluate again from d and keep the range's start when it changes.
        expr_resetsums();
        for (int i = d; i <= e; ++i) {
            if ((qualifies(i) ? 1 : 0) != marks[static_cast<std::size_t>(i - f)]) {
                first = f;
                break;
            }
        }
    }
    return mac_set(stored, ("in " + std::to_string(first) + "/" + std::to_string(e)).c_str());
}

// marksample lclname [, zeroweight strok novarlist noby]
int cmd_marksample(int)
{
    const std::string name = tok_next(tok_delims_std);
    if (name.size() > 31)
        return err_msg(198);
    if (int rc = lex_chkname(name.c_str(), true))
        return rc;
    if (int rc = prs_standard(marksample_syntax))
        return rc;
    const bool zeroweight = prs_opt_onoff("zeroweight", 4, 0) != 0;
    const bool strok = prs_opt_onoff("strok", 1, 0) != 0;
    const bool varlist = prs_opt_onoff("varlist", 1, 1) != 0;
    const bool by = prs_opt_onoff("by", 2, 1) != 0;
    if (int rc = prs_opt_check())
        return rc;

    char tmp[16] = {};
    tmp_newvarname(tmp);
    // The local receives the temporary name before the variable exists; the mark command run below
    // creates it under that name.
    if (int rc = args_setlocal(name.c_str(), tmp))
        return rc;

    auto local_text = [](const char* n) {
        const char* t = mac_find((std::string("_") + n).c_str());
        return std::string(t ? t : "");
    };
    std::string line = tmp;
    const std::string weight = local_text("weight"), exp = local_text("exp");
    if (!weight.empty()) {
        line += " [" + weight;
        // The exp local may come with or without its equals sign, and exactly one has to reach the
        // command line.
        if (lex_skipblanks(exp.c_str())[0] != '=')
            line += "=";
        line += exp + "]";
    }
    for (const char* clause : {"if", "in"}) {
        const std::string t = local_text(clause);
        if (t.empty())
            continue;
        // Adds the keyword when the local holds just the condition or range. The character after
        // the word matters: iffy > 1 begins with if but lacks the keyword, so it becomes if iffy >
        // 1.
        const std::string body = args_trim(t);
        const bool has_word = body.compare(0, std::strlen(clause), clause) == 0 &&
                              (body.size() == std::strlen(clause) || body[std::strlen(clause)] == ' ');
        line += " ";
        if (!has_word)
            line += std::string(clause) + " ";
        line += t;
    }
    if (zeroweight || !by) {
        line += ", ";
        if (zeroweight)
            line += "zeroweight";
        if (!by)
            line += " noby";
    }
    if (line.size() >= mac_macrolen())
        return err_msg(198);
    if (int rc = args_run_on(line.c_str(), cmd_mark, 0))
        return rc;

    // Has to follow mark, since markout needs the marker to exist. strok is passed on here because
    // mark has no such option.
    if (varlist) {
        std::string mo = tmp;
        const std::string vl = local_text("varlist");
        if (!vl.empty())
            mo += " " + vl;
        if (strok)
            mo += ", strok";
        if (int rc = args_run_on(mo.c_str(), cmd_markout, 0))
            return rc;
    }
    return break_rc;
}

int obs_sortidxmarked(int key, int idx, int first, int last, int optvar)
{
    // Marked observations fill idx from the front in order, the others from the back in reverse.
    // With first = 1, last = 5 and observations 2 and 4 marked, idx holds 2, 4, 5, 3, 1.
    int front = first, back = last;
    for (int i = first; i <= last; ++i) {
        bool marked = !prs_cmd.if_given || expr_evalnum(&prs_ifcode(), i) != 0;
        // An optvar of 0 means no extra test; otherwise a missing value in it drops the
        // observation.
        if (marked && optvar && ds_getnum(optvar, i) >= DS_MISSING)
            marked = false;
        if (marked)
            ds_putlong(idx, front++, i);
        else
            ds_putlong(idx, back--, i);
    }
    // Sorts the marked run alone, positions 1 to 2 in that example, and skips the call when the
    // run has fewer than two entries.
    if (front - 1 > first)
        return obs_sortidx1(key, idx, first, front - 1);
    return 0;
}
