// input: observations typed after the command, interactively or as the
// lines that follow it in a do-file or program, into new variables, new
// observations of the existing variables, or new variables of the
// observations already in memory.
#include <cstdio>
#include <cstring>
#include <string>

#include "zanto/data/dataset.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/interp/interp.h"
#include "zanto/data/labels.h"
#include "zanto/core/nfmt.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/data/varlabels.h"
#include "infile_private.h"
#include "text_private.h"

// Reads one line per observation and stores its tokens in a run of neighbouring variables.
// cmd_input parses the command and picks a case by whether it names new variables and whether the
// dataset was empty. Each case then calls input_obs with rising observation numbers until it
// returns nonzero. input_obs prompts again after a bad number, so a zero return means a complete
// observation. The cases share the global ds_obsarea and settle its nobs once the reading has
// stopped.
constexpr prs_spec input_syntax{
    .existing = false, .if_clause = prs_notallowed, .in_range = prs_notallowed, .options = prs_allowed};

namespace {

constexpr int INPUT_END = -1;  // the line was "end"

// Makes variables first..last the parsed varlist (for the heading).
void set_varlist(int first, int last)
{
    int n = 0;
    for (int v = first; v <= last; ++v, ++n) {
        ds_vartab.vl_vr[n] = v;
        prs_tspair pair;
        pair.basevar = v;
        prs_vl_setpair(n, pair);
    }
    prs_cmd.vl_count = n;
    prs_cmd.vl_nops = 0;
}

// One observation of variables first..last: 0 stored, INPUT_END for "end",
// the Break code, r(612) when the lines ran out, or a growth code.
int input_obs(int last, int obs, int first, infl_labels& L, bool automatic)
{
    // Room for the observation is made before its cells are written; nobs is raised further down,
    // after the whole line is accepted.
    if (obs > ds_obsarea.mobs) {
        if (int rc = ds_growobs(1))
            return rc;
    }
    for (;;) {
        char prompt[16];
        std::snprintf(prompt, sizeof prompt, "%3d", obs);
        {
            out_classguard keep(OUT_TEXT);
            out_prompt(prompt);
        }
        if (prog_nextline(true) != 0) {
            out_nl();
            // Messages are polled before break_rc is looked at; a pending Break takes precedence
            // over 612.
            con_pollmessages();
            return break_rc ? break_rc : 612;
        }
        const char* t = tok_next(tok_delims_nominus);
        if (std::strcmp(t, "end") == 0)
            return INPUT_END;
        // The token was taken only to test for "end", so it goes back to be read as the value of
        // variable first.
        tok_unget();
        bool again = false;
        for (int v = first; v <= last && !again; ++v) {
            const std::string tok = tok_next(tok_delims_nominus);
            if (ds_isstrtype(var_type(v))) {
                ds_putstrz(v, obs, infl_text(tok.c_str()));
                continue;
            }
            double x = DS_MISSING;
            // L counts its variables from 0, so first here must be the same variable that
            // L.from_range started with.
            if (infl_tonumber(tok.c_str(), &x, L, v - first, automatic, 0) != 0)
                again = true;
            else
                ds_putnum(v, obs, x);
        }
        // The same observation is asked for again. Cells already stored from the bad line are
        // overwritten by the retry; if "end" comes instead, the caller leaves them beyond nobs or
        // sets them to missing.
        if (again)
            continue;
        if (ds_obsarea.nobs < obs)
            ds_obsarea.nobs = obs;
        return 0;
    }
}

void fill_missing(int first, int last, int fromobs, int toobs)
{
    for (int i = fromobs; i <= toobs; ++i)
        for (int v = first; v <= last; ++v) {
            if (ds_isstrtype(var_type(v)))
                ds_putstrz(v, i, "");
            else
                ds_putnum(v, i, DS_MISSING);
        }
}

}  // namespace

int cmd_input(int)
{
    ds_obsarea_t& a = ds_obsarea;
    const int nobs0 = a.nobs;
    const int nvar0 = var_esamplelast();  // variables other than "(e)"
    const bool has_e = nvar0 < a.nvar;
    if (int rc = prs_standard(input_syntax))
        return rc;
    const bool automatic = prs_opt_find(false, 1, "automatic") != 0;
    const bool label = prs_opt_find(false, 1, "label") != 0 || automatic;
    if (int rc = prs_opt_check())
        return rc;
    // With 5 variables and "(e)", nvar0 is 5; two new names raise nvar to 8, so created is 8 - 5 -
    // 1 = 2 and the new variables are 7 and 8.
    const int created = a.nvar - nvar0 - (has_e ? 1 : 0);
    if (created == 0 && nvar0 == 0)
        return err_msg(104);

    infl_labels L;
    L.enabled = label;
    int rc = 0;
    if (created == 0) {
        // New observations of the existing variables.
        set_varlist(1, nvar0);
        L.from_range(1, nvar0);
        prs_cmd.in_last = nobs0 + 1;
        var_printheader(true);
        int obs = nobs0 + 1;
        while ((rc = input_obs(nvar0, obs, 1, L, automatic)) == 0)
            ++obs;
        // obs is the observation that was not completed. From 10 observations, two good lines and
        // "end" stop at obs 13, so nobs is 12; a Break keeps finished observations the same way.
        a.nobs = obs - 1;
        if (a.nobs > nobs0) {
            a.changed = true;
            if (ds_vartab.srt)
                ds_vartab.srt[0] = 0;
            // "(e)" was left out of the variables read, so its cells in the added observations
            // still need a value.
            if (has_e)
                for (int i = nobs0 + 1; i <= a.nobs; ++i)
                    ds_putbyte(a.nvar, i, 0);
            if (automatic)
                nfmt_widenlabeled(1, a.nvar);
        }
    } else {
        const int first = a.nvar - created + 1, last = a.nvar;
        a.nvar_committed = a.nvar;
        set_varlist(first, last);
        L.from_range(first, last);
        prs_cmd.in_last = nobs0 > 0 ? nobs0 : 1;
        var_printheader(true);
        if (nobs0 > 0 || nvar0 > 0) {
            // New variables of the observations in memory.
            a.changed = true;
            int obs = 1;
            while (obs <= nobs0 && (rc = input_obs(last, obs, first, L, automatic)) == 0)
                ++obs;
            // Stopping early leaves the rest without values: with 10 observations and "end" at the
            // fourth prompt, 4 to 10 become missing.
            if (obs <= nobs0)
                fill_missing(first, last, obs, nobs0);
            a.nobs = nobs0;
            if (obs > nobs0)
                rc = 0;
            if (automatic)
                nfmt_widenlabeled(first, last);
        } else {
            // New variables of an empty dataset.
            int obs = 1;
            while ((rc = input_obs(last, obs, first, L, automatic)) == 0)
                ++obs;
            a.nobs = obs - 1;
            if (a.nobs == 0) {
                a.changed = false;
            } else {
                a.changed = true;
                if (automatic)
                    nfmt_widenlabeled(first, last);
            }
            if (ds_vartab.srt)
                ds_vartab.srt[0] = 0;
        }
        // The new variables were added after "(e)", which has to be the last one again.
        if (has_e)
            var_esamplelast();
        a.nvar_committed = a.nvar;
    }
    if (rc == INPUT_END)
        return 0;
    // A Break goes back without a message; other codes, such as 612, pass through err_msg.
    if (rc == RC_BREAK)
        return rc;
    return err_msg(rc);
}
