// matrix score [type] newvar = b [if] [in] [, equation() missval() replace forcezero]
//
// Creates or replaces a variable holding, for every observation, the linear
// combination of variables whose coefficients and names are one equation of
// the row vector b: the sum, in column order, of b_j for "_cons" and b_j x_j
// for the variables (with their time-series operators).
#include <cmath>
#include <string>
#include <vector>

#include "matrix_cmd.h"
#include "matrix_private.h"
#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/expr/expr.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/lex.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"

// No variable list is accepted, because the new variable and the matrix name are taken from the
// tokenizer before this syntax is applied to the rest of the line.
constexpr prs_spec matrix_score_syntax{.varlist = prs_notallowed, .options = prs_allowed};

namespace {

// One coefficient of the equation.
struct term {
    double coef = 0;
    int var = 0;  // 0 the constant, -1 absent (forcezero)
    // Stays false when the operator text amounts to no operator, so such a term reads the variable
    // directly.
    bool hasop = false;
    prs_tsop op;
};


// The variable a column names: exact from version 8 on, else as variables
// are looked up elsewhere (unambiguous abbreviations allowed).
int lookup(const std::string& name)
{
    // A name not found comes back as the negated error code, which the caller negates again to
    // return it; a positive result is the variable number.
    if (interp_state.version >= 800) {
        const int v = var_find(name.c_str());
        return v > 0 ? v : -err_varnotfound(name.c_str());
    }
    return varname_lookup(name.c_str(), 1, !settings.varabbrev);
}

}  // namespace

// Parses the line, settles the target variable, turns the chosen equation into a list of terms,
// then fills the observations one by one. Column names are resolved once, before the loop, so an
// unknown variable ends the command before any score is stored.
int cmd_matrix_score(int)
{
    std::string word = tok_next(tok_delims_std);
    int type = settings.type;
    bool typed = false;
    const int tc = var_typecode(word.c_str());
    // A code above DS_STRMAX marks the word as a storage type and the name is the next word;
    // otherwise the word itself is the variable name and the type setting applies.
    if (tc > DS_STRMAX) {
        type = tc;
        typed = true;
        word = tok_next(tok_delims_std);
    }
    const std::string newvar = word;
    if (newvar.empty())
        return err_msg(RC_SYNTAX);
    if (int rc = lex_chkname(newvar.c_str(), true))
        return rc;
    if (int rc = tok_expect('='))
        return rc;
    char bname[33];
    mat_state.curns = MAT_NS_USER;
    mat_desc bd;
    if (int rc = mat_parsename(bname, &bd))
        return rc;

    if (int rc = prs_standard(matrix_score_syntax))
        return rc;
    char eqtext[200];
    prs_opt_words("equation", 1, eqtext, sizeof eqtext, 1);
    // Without equation() the first equation of b is used.
    if (!prs_cmd.opts.last_found)
        std::snprintf(eqtext, sizeof eqtext, "#1");
    double missval = 0;
    const bool hasmissval = prs_opt_numbers("missval", 1, &missval, 1, true) == 1;
    const bool replace = prs_opt_onoff("replace", 7, 0) != 0;
    const bool forcezero = prs_opt_onoff("forcezero", 9, 0) != 0;
    if (int rc = prs_opt_check())
        return rc;

    int target = 0;
    if (!replace) {
        // The new variable belongs to the dataset only once the command has
        // succeeded: the line executor takes back uncommitted variables.
        if (int rc = var_add(newvar.c_str(), type))
            return rc;
        // The added variable is the last one, so its number is the variable count.
        target = ds_nvar();
    } else {
        if (typed)
            return mat_errline("may not set storage type of variable when using replace option", RC_NOTALLOWED);
        target = varname_lookup(newvar.c_str(), 1, !settings.varabbrev);
        if (target < 0)
            return RC_ALREADYDEFINED;
    }

    // The matrix is opened again by name, since option parsing and possibly var_add have run after
    // bd was first filled.
    mat_state.curns = MAT_NS_USER;
    mat_open(bname, &bd);
    if (bd.rows != 1)
        return err_msg(RC_CONFORMABILITY);
    if (bd.cols > settings.matsize)
        return err_msg(908);
    char btag[34];
    mat_tagname(btag, bname, 'm');
    const std::vector<mat_stripe> cols = mat_tagstripe(btag, MAT_COLS);
    // Both ends are inclusive, column numbers from 0; the starting values describe an empty range.
    int eqfirst = 0, eqlast = -1;
    if (int rc = mat_eqfind(&eqfirst, &eqlast, eqtext, static_cast<int>(cols.size()), cols.data()))
        return rc;

    std::vector<term> terms;
    bool anymissing = false, anyop = false;
    for (int j = eqfirst; j <= eqlast; ++j) {
        term t;
        t.coef = mat_get(&bd, 0, j);
        // One missing coefficient makes every selected observation missing, even if its variable
        // turns out to be absent under forcezero.
        anymissing = anymissing || mat_ismiss(t.coef);
        const std::string name = cols[static_cast<std::size_t>(j)].nametext();
        const std::string optext = cols[static_cast<std::size_t>(j)].optext();
        // The constant is stored before any lookup, with var left at 0, so no variable of that
        // name is sought.
        if (name == "_cons") {
            terms.push_back(t);
            continue;
        }
        int v = 0;
        if (forcezero) {
            // Under forcezero an unknown name is no error, so output is captured while lookup runs
            // and its error code is reduced to the -1 that marks an absent variable.
            out_classguard q;
            out_quiet = OUT_CAPTURE;
            v = lookup(name);
            if (v < 0)
                v = -1;
        } else {
            v = lookup(name);
            if (v < 0)
                return -v;
        }
        t.var = v;
        if (v > 0 && !optext.empty()) {
            if (int rc = prs_tsop_parse(t.op, optext.c_str()))
                return rc;
            t.hasop = !prs_tsop_iszero(t.op);
            anyop = anyop || t.hasop;
        }
        terms.push_back(t);
    }
    // The time settings are needed by prs_ts_value alone, so data without them can still be scored
    // when no term has an operator.
    if (anyop)
        if (int rc = prs_tsset_load())
            return rc;

    const int first = prs_cmd.in_first, last = prs_cmd.in_last, nobs = ds_nobs();
    // A new variable needs a value in every observation. With 10 observations and in 3/5, this
    // loop sets 1, 2 and 6 to 10 to missing and the main loop fills 3 to 5. Under replace the old
    // values outside the range stay.
    if (!replace)
        for (int i = 1; i <= nobs; ++i)
            if (i < first || i > last)
                ds_putnum(target, i, DS_MISSING);
    for (int i = first; i <= last; ++i) {
        if (brk_poll())
            return break_rc;
        const bool use = !prs_cmd.if_given || expr_evalnum(&prs_ifcode(), i) != 0;
        if (!use) {
            // Observations the if clause excludes become missing in a new variable and keep their
            // value under replace.
            if (!replace)
                ds_putnum(target, i, DS_MISSING);
            continue;
        }
        if (anymissing) {
            ds_putnum(target, i, DS_MISSING);
            continue;
        }
        // With coefficients 2 and 3 on two variables and 1 on _cons, values 4 and 5 give 8 + 15 +
        // 1 = 24.
        double score = 0;
        for (const term& t : terms) {
            if (t.var == 0) {
                score += t.coef;
                continue;
            }
            // An absent variable adds nothing, and missval() is not put in its place.
            if (t.var < 0)
                continue;
            double x = t.hasop ? prs_ts_value(t.op, t.var, i) : ds_getnum(t.var, i);
            if (ds_ismissing(x)) {
                // Without missval() one missing value makes the whole score missing and the
                // remaining terms are not read.
                if (!hasmissval) {
                    score = DS_MISSING;
                    break;
                }
                x = missval;
                // The value given in missval() may itself be a missing code, and then the score is
                // missing as well.
                if (ds_ismissing(x)) {
                    score = DS_MISSING;
                    break;
                }
            }
            score += t.coef * x;
        }
        // A sum that overflowed to infinity or became NaN is stored as missing.
        ds_putnum(target, i, std::isfinite(score) ? score : DS_MISSING);
    }
    if (!replace)
        var_changedsince(ds_nvar());
    var_changed(target);
    return break_rc;
}
