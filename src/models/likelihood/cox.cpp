// cox: the Cox proportional hazards model, fitted by maximizing the partial
// likelihood with one of four treatments of tied failure times; strata,
// entry times (given or implied by subject identifiers), time-varying
// covariates, the gamma-frailty penalty, robust variance from the efficient
// score residuals, and the baseline functions and residuals as new
// variables.  The fit runs twice by default: with plain running sums, then,
// after "Refining estimates:", from that solution with compensated sums.
// Typed without a varlist `cox` redisplays the last Cox results.
#include <algorithm>
#include <cstdio>
#include <new>

#include "cox_private.h"
#include "zanto/platform/break.h"
#include "zanto/core/interp_state.h"
#include "zanto/lang/macros.h"
#include "zanto/lang/parse.h"
#include "zanto/matrix/matrix.h"
#include "zanto/core/nobj.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"

namespace {

// cmd_cox fills all three from the options. hr changes only the column title and the flag handed
// to the coefficient rows; coef off suppresses the whole display, header included.
struct display_opts {
    bool hr = false, coef = true, header = true;
};

// A new double variable filled with missing: its number, or -code.
int newdouble(const char* name)
{
    // A failure comes back negated, so one int carries either a variable number or an error code;
    // callers test for a value below zero and return its negative.
    if (int rc = var_add(name, DS_DOUBLE))
        return -rc;
    // Relies on the new variable being the last one, so the variable count is also its number.
    const int v = ds_nvar();
    // Later steps write only observations of the sample, so this fill is what leaves all the
    // others missing.
    for (int i = 1; i <= ds_nobs(); ++i)
        ds_putnum(v, i, DS_MISSING);
    return v;
}

// basesurv(), basehc() (basehazard() below version 7), basechazard().
int cox_baseopts(cox_state& c, bool create)
{
    auto one = [&](const char* name, int min, int* out) -> int {
        char buf[40] = {};
        prs_opt_words(name, min, buf, 33, 1);
        // The option is read even when create is false; only the making of the variable is
        // skipped, and *out keeps its value.
        if (!buf[0] || !create)
            return 0;
        const int v = newdouble(buf);
        if (v < 0)
            return -v;
        *out = v;
        return 0;
    };
    if (int rc = one("basesurv", 5, &c.basesurv))
        return rc;
    if (int rc = one("basehc", 6, &c.basehc))
        return rc;
    // Tried only when basehc() has not already produced a variable, so the older spelling cannot
    // replace the newer one.
    if (interp_state.version < 700 && !c.basehc)
        if (int rc = one("basehazard", 5, &c.basehc))
            return rc;
    return one("basechazard", 5, &c.basechazard);
}

// esr(), schoenfeld(), scaledsch(): m new names, or a stub followed by "*".
int cox_residopt(const char* name, int min, int m, bool create, int* first, bool* given)
{
    // Asks for up to m + 1 words, one more than is valid, so that a surplus name can reach the
    // count test below instead of being cut off unseen.
    std::vector<char> buf(static_cast<std::size_t>(m) * 34 + 40, 0);
    prs_opt_words(name, min, buf.data(), buf.size(), m + 1);
    const std::string text = buf.data();
    // No text has two meanings: the option was typed with nothing usable in it, which is an error,
    // or it was not typed at all, which returns 0 and leaves *given as it was.
    if (text.empty()) {
        if (prs_opt_find(true, min, name))
            return out_errline(std::string(name) + "() incorrectly specified\n", RC_SYNTAX);
        return 0;
    }
    *given = true;
    std::vector<std::string> words;
    // Splits at blanks, and a run of blanks counts as one separator. After the last word a becomes
    // npos, for which find_first_not_of also gives npos, and the loop ends.
    for (std::size_t a = 0; (a = text.find_first_not_of(' ', a)) != std::string::npos;) {
        const std::size_t b = text.find(' ', a);
        words.push_back(text.substr(a, b == std::string::npos ? std::string::npos : b - a));
        a = b;
    }
    std::vector<std::string> names;
    // With m = 3 the single word "r*" becomes r1, r2, r3. A lone "*" has no stub and falls through
    // to the branches below, both of which refuse it.
    if (words.size() == 1 && words[0].size() > 1 && words[0].back() == '*') {
        const std::string stub = words[0].substr(0, words[0].size() - 1);
        if (stub.size() > 32)
            return out_errline(std::string(name) + "() incorrectly specified\n", RC_SYNTAX);
        for (int j = 1; j <= m; ++j)
            names.push_back(stub + std::to_string(j));
    } else if (static_cast<int>(words.size()) == m) {
        for (const std::string& w : words)
            if (w.find('*') != std::string::npos)
                return out_errline(std::string(name) + "() incorrectly specified\n", RC_SYNTAX);
        names = words;
    } else {
        return out_errline(std::string(name) + "() incorrectly specified\n", RC_SYNTAX);
    }
    // Stops only after the syntax checks, so a call that makes no variables still reports a
    // malformed list.
    if (!create)
        return 0;
    // The variables are added one directly after another and only the first number is returned.
    // put_block and cox_fit rely on this when they address column j as first + j, so nothing else
    // may add a variable inside this loop.
    for (std::size_t j = 0; j < names.size(); ++j) {
        const int v = newdouble(names[j].c_str());
        if (v < 0)
            return -v;
        if (j == 0)
            *first = v;
    }
    return 0;
}

// Only esr() records in the state that it was given. cox_setup may point c.esrvar at temporary
// variables for the robust variance, so that number alone does not tell whether the user asked for
// the residuals.
int cox_residopts(cox_state& c, int m, bool create)
{
    bool g = false;
    tok_stateguard tg;
    if (int rc = cox_residopt("esr", 3, m, create, &c.esrvar, &c.esr_given))
        return rc;
    bool sg = false, cg = false;
    if (int rc = cox_residopt("schoenfeld", 3, m, create, &c.schvar, &sg))
        return rc;
    if (int rc = cox_residopt("scaledsch", 3, m, create, &c.sclvar, &cg))
        return rc;
    (void)g;
    return 0;
}

// ---- display -------------------------------------------------------------------------------

std::string emacro(const char* name)
{
    char buf[1000];
    res_e_getmacro(name, buf, sizeof buf);
    return buf;
}

// Serves both a fresh fit and a redisplay, so it reads only stored results (the saved ml_state and
// the e() macros) and never a cox_state. Anything new to be shown has to be posted by cox_fit or
// cox_setup first. Estimation kind 5 is the model with one equation, 24 the one with time-varying
// covariates; other kinds give error 301.
int cox_display(const display_opts& o)
{
    out_classguard og;
    if (est_kind != 5 && est_kind != 24)
        return err_msg(301);
    ml_state st;
    if (!lik_loadstate(&st, nullptr))
        return err_msg(301);
    // Runs before the early return, so it also happens when nothing is printed.
    est_getmodelstats();
    if (out_quiet >= OUT_QUIETLY || !o.coef)
        return 0;
    const std::string strata = emacro("strata");
    std::string t0 = emacro("t0");
    // An entry-time variable takes precedence; the identifier is looked up only when no t0 is
    // stored.
    const std::string tvid = t0.empty() ? emacro("tvid") : std::string();
    if (o.header) {
        std::string title = strata.empty() ? "Cox regression" : "Stratified Cox regr.";
        const std::string ties = emacro("ties");
        // "none" is stored when the fit met no tied failure times, whatever method was chosen,
        // because the method then made no difference to the result.
        if (ties == "none")
            title += " -- no ties";
        else if (ties == "breslow")
            title += " -- Breslow method for ties";
        else if (ties == "efron")
            title += " -- Efron method for ties";
        else if (ties == "partial")
            title += " -- exact partial likelihood";
        else if (ties == "marginal")
            title += " -- exact marginal likelihood";
        out_textin(OUT_TEXT, "\n" + title);
        // Gives "tvid(name)" with an identifier, "Entry time name" with an entry-time variable,
        // and "Entry time 0" with neither.
        const std::string label = !tvid.empty() ? "tvid(" + tvid + ")" : "Entry time " + (t0.empty() ? "0" : t0);
        est_hdrnobs(st, label.c_str());
        if (int rc = est_hdrstats(st))
            return rc;
    }
    rob_clustnote();
    est_tabtop();
    est_tabdepvar(st.depname);
    est_tabhead_dfr(o.hr ? "Haz. Ratio" : "Coef.");
    if (est_kind == 5) {
        est_tabsep(nullptr);
        // Without covariates the table has no coefficient rows; an offset
        // still shows its row.
        if (int rc = st.k > 0 ? est_coefrows(o.hr, 0, 0) : est_offsetrow(0))
            return rc;
    } else {
        const std::vector<mat_stripe> names = est_coefnames();
        int eq = 0;
        // Each pass takes the longest run [a, z) of names that share an equation. Three "rh" names
        // followed by two "t" names give the runs [0, 3) and [3, 5), numbered 0 and 1.
        for (std::size_t a = 0; a < names.size();) {
            std::size_t z = a + 1;
            while (z < names.size() && names[z].eqtext() == names[a].eqtext())
                ++z;
            est_tabsep(names[a].eqtext().c_str());
            if (int rc = est_coefrows_eq(o.hr, 0, 0, static_cast<int>(a), static_cast<int>(z), eq, true))
                return rc;
            ++eq;
            a = z;
        }
    }
    est_tabbottom();
    // Right-aligns the line at 78 columns: the fixed text takes 14, so a name list of 4 characters
    // gets 60 blanks in front.
    if (!strata.empty())
        out_textin(OUT_TEXT, out_blanks(64 - static_cast<int>(strata.size())) + "Stratified by " + strata + "\n");
    if (est_kind == 24) {
        out_textin(OUT_TEXT, "\n");
        out_qtxin(OUT_TEXT, "{p 0 6}\n");
        out_textin(OUT_TEXT, "Note: Second equation contains variables that continuously vary with "
                             "respect to time; variables are interacted with current values of " +
                                 emacro("texp"));
        out_qtxin(OUT_TEXT, ".{p_end}\n");
    }
    // Returns the Break code, not a plain 0, so that a Break during the output reaches the caller.
    return break_rc;
}

// ---- the fit -------------------------------------------------------------------------------

// Writes m values per sample observation into the block of variables at first.
void put_block(const cox_state& c, int first, const std::vector<double>& v)
{
    // v is stored by rows, m values for sample member s, and c.obs[s] turns s into the observation
    // number in the dataset.
    for (std::size_t s = 0; s < static_cast<std::size_t>(c.N); ++s)
        for (int j = 0; j < c.m; ++j)
            ds_putnum(first + j, c.obs[s], v[s * c.m + j]);
}

// Fits the model and posts it. The order matters: the score residuals must be in their variables
// before rob_vce reads them, their weights are divided out only after that, and est_kind is set
// once all results are stored. H is laid out with stride matsize, not k, throughout. b and g need
// room for matsize values.
int cox_fit(cox_state& c, ml_state& st, rob_req& rob, double* b, double* g, double* H)
{
    const int ms = settings.matsize;
    st.nobs = c.N;
    if (c.weighted && (prs_cmd.wgt_typeeff == prs_fweight || prs_cmd.wgt_typeeff == prs_iweight)) {
        // With frequency or importance weights the reported number of observations is the weight
        // sum rounded to the nearest integer: 99.6 gives floor(100.1) = 100. A sum that rounds to
        // zero or below, or does not fit 32 bits, leaves the record count in place.
        const double r = std::floor(c.wsum + 0.5);
        if (r > 0 && r < 2147483647.0)
            st.nobs = static_cast<std::int32_t>(r);
    }
    // k counts all coefficients, including one frailty per group, while m leaves the frailties out
    // and is the width of the residual blocks. Three regressors, two time-varying covariates and
    // 40 groups give k = 45 and m = 5.
    c.G = c.gampenvar ? c.G : 0;
    c.k = c.nx + c.ntvc + c.G;
    c.m = c.nx + c.ntvc;
    const int k = c.k;
    // Must precede any write to b or H, which are sized by matsize.
    if (k > ms)
        return err_msg(908);
    st.k = k;
    st.nregress = k;
    st.cons = 0;
    std::fill(b, b + ms, 0.0);
    // The starting matrix is used only when its column count equals k; otherwise the start stays
    // at zero. Missing elements are taken as 0.
    if (c.matfrom_given) {
        mat_nsguard ns(MAT_NS_USER);
        mat_desc d;
        if (mat_open(c.matfrom.c_str(), &d) && d.cols == k)
            for (int j = 0; j < k; ++j) {
                const double v = mat_get(&d, 0, j);
                b[j] = lik_missing(v) ? 0 : v;
            }
    }
    // Captures c by reference, so the same function object sees the change of c.fastsums between
    // the two maximizations.
    auto eval = [&c](ml_state&, const double* bb, double* crit, double* gg, double* HH, int deriv) {
        return cox_lf(c, bb, crit, gg, HH, deriv);
    };
    // The first evaluation uses compensated sums and asks for no derivatives, hence the null
    // pointers. cox_lf returns minus the log likelihood, so the sign is turned back below.
    c.fastsums = false;
    double c0 = 0;
    if (int rc = cox_lf(c, b, &c0, nullptr, nullptr, 0))
        return rc;
    const double ll0 = lik_missing(c0) ? DS_MISSING : -c0;
    if (k > 0) {
        c.fastsums = true;
        if (int rc = ml_maximize(1, st, eval, b, g, H))
            return rc;
        // Switched off even without the refining run, so the functions called with c after the fit
        // find the compensated setting in both cases.
        c.fastsums = false;
        if (c.refine) {
            if (st.log) {
                out_classguard og;
                out_textin(OUT_TEXT, "Refining estimates:\n");
                out_flush();
            }
            // b still holds the first solution and serves as the starting point here.
            if (int rc = ml_maximize(1, st, eval, b, g, H))
                return rc;
        }
    } else {
        // Without coefficients there is nothing to maximize: the model's log likelihood is the one
        // just computed, and the state is marked as converged after 0 iterations.
        st.ll = ll0;
        st.iterations = 0;
        st.code = ML_CONV_CRIT;
    }
    // Post-estimation variables.
    if (c.basesurv || c.basehc || c.basechazard)
        if (int rc = cox_baseline(c, b))
            return rc;
    if (c.mgalevar)
        if (int rc = cox_mgale(c, b))
            return rc;
    std::vector<double> sch, esr;
    const bool want_sch = c.schvar || c.sclvar;
    const bool want_esr = c.esrvar != 0;
    // Schoenfeld residuals are computed when only the scaled ones were requested, since those are
    // built from sch further down. The score residuals are also needed for a robust variance, for
    // which cox_setup has set c.esrvar.
    if (want_sch || want_esr) {
        if (int rc = cox_scoreres(c, b, want_sch ? &sch : nullptr, want_esr ? &esr : nullptr))
            return rc;
        if (want_esr)
            put_block(c, c.esrvar, esr);
        if (c.schvar)
            put_block(c, c.schvar, sch);
    }
    // rob_vce takes the residuals from the dataset as m consecutive variables starting at
    // c.esrvar, which is why put_block has to come before this. There is no constant among them.
    if (c.robust) {
        rob_initreq(rob);
        rob.k = c.m;
        rob.xfirst = c.esrvar;
        rob.score_var = 0;
        rob.has_cons = 0;
        rob.list = c.obs;
        rob.nlist = c.N;
        rob.N = st.nobs;
        rob.no_adjust = c.adjust ? 0 : 1;
        if (int rc = rob_vce(rob, H, g))
            return rc;
    }
    if (c.sclvar) {
        // Scaled Schoenfeld residuals: b + D V s over the failures.
        double D = 0;
        // D counts failures without regard to weights. With one regressor, D = 10, b = 0.3,
        // variance 0.05 and a residual of 0.2, the value written below is 0.3 + 10 * 0.2 * 0.05 =
        // 0.4.
        for (std::size_t s = 0; s < static_cast<std::size_t>(c.N); ++s)
            D += c.fail[s] ? 1 : 0;
        std::vector<bool> insample(static_cast<std::size_t>(ds_nobs()) + 1, false);
        for (std::size_t s = 0; s < static_cast<std::size_t>(c.N); ++s)
            insample[static_cast<std::size_t>(c.obs[s])] = true;
        for (int i = prs_cmd.in_first; i <= prs_cmd.in_last; ++i)
            for (int j = 0; j < c.m; ++j)
                ds_putnum(c.sclvar + j, i, DS_MISSING);
        for (std::size_t s = 0; s < static_cast<std::size_t>(c.N); ++s) {
            if (!c.fail[s])
                continue;
            for (int i = 0; i < c.m; ++i) {
                double v = 0;
                // Row s of sch times column i of H; H uses stride ms while sch uses c.m.
                for (int j = 0; j < c.m; ++j)
                    v += sch[s * c.m + j] * H[static_cast<std::size_t>(j) * ms + i];
                ds_putnum(c.sclvar + i, c.obs[s], b[i] + D * v);
            }
        }
    }
    // Takes the weight out of the residuals the user keeps. This has to wait until rob_vce has
    // used the weighted values, and it is skipped for the temporary block, which nobody sees.
    if (c.esr_given && c.weighted)
        for (std::size_t s = 0; s < static_cast<std::size_t>(c.N); ++s)
            for (int j = 0; j < c.m; ++j)
                ds_putnum(c.esrvar + j, c.obs[s], ds_getnum(c.esrvar + j, c.obs[s]) / c.w[s]);
    st.ll_0 = ll0;
    lex_copyn(st.est_name, c.deadvar ? var_name(c.deadvar) : "", sizeof st.est_name);
    // Observations whose dead() variable is 0 are not failures and get missing residuals. Without
    // dead() nothing is blanked.
    if (c.schvar)
        for (int i = prs_cmd.in_first; i <= prs_cmd.in_last; ++i)
            if (c.deadvar && ds_getnum(c.deadvar, i) == 0)
                for (int j = 0; j < c.m; ++j)
                    ds_putnum(c.schvar + j, i, DS_MISSING);
    // Column names and the results.
    mat_nsguard ns(MAT_NS_EST);
    // The names must follow the coefficient layout that cox_xb uses: regressors, then time-varying
    // covariates, then one frailty per group. A different order would label estimates with the
    // wrong variable.
    std::vector<std::string> names;
    for (int j = 0; j < c.nx; ++j)
        names.push_back(var_name(prs_vl_var(j + 1)));
    for (int v : c.tvc)
        names.push_back(var_name(v));
    for (int gi = 1; gi <= c.G; ++gi)
        names.push_back("__w_" + std::to_string(gi));
    if (c.ntvc == 0) {
        // Fixed slots of 33 bytes per name; the lower bound of one slot keeps the buffer non-empty
        // when k is 0.
        std::vector<char> vn(static_cast<std::size_t>(33) * std::max(k, 1), 0);
        for (int j = 0; j < k; ++j)
            lex_copyn(vn.data() + 33 * j, names[static_cast<std::size_t>(j)].c_str(), 33);
        if (!nobj_put("varname", NOBJ_EST, k, vn.data(), vn.size()))
            return RC_NOMEM;
    } else {
        std::vector<mat_stripe> st3;
        for (int j = 0; j < k; ++j) {
            // Only the middle stretch of coefficients belongs to equation "t"; the frailties
            // behind it carry "rh" like the ordinary regressors.
            const bool teq = j >= c.nx && j < c.nx + c.ntvc;
            st3.push_back(mat_stripe_make(teq ? "t" : "rh", "", names[static_cast<std::size_t>(j)].c_str()));
        }
        if (!nobj_put("colnames", NOBJ_EST, k, st3.data(), sizeof(mat_stripe) * st3.size()))
            return RC_NOMEM;
        char bn[2 * 33] = {};
        lex_copyn(bn, "rh", 33);
        lex_copyn(bn + 33, "t", 33);
        if (!nobj_put("_bn", NOBJ_EST, 2, bn, sizeof bn))
            return RC_NOMEM;
        est_postrec pr{};
        pr.N = st.nobs;
        pr.k = k;
        pr.equations = pr.printable = pr.tz = 1;
        lex_copyn(pr.depname, var_name(c.timevar), sizeof pr.depname);
        if (!nobj_put("gamma", NOBJ_EST, k, &pr, sizeof pr))
            return RC_NOMEM;
    }
    // The last index passed is k - 1, so a model with k = 0 has to be handled apart.
    if (k > 0) {
        if (!mat_storerow("_b", b, 0, k - 1) || !mat_storesym("VCE", H, 0, k - 1))
            return RC_NOMEM;
    } else {
        // A model without coefficients posts none: the constant that the
        // collinearity check stored as "_b" does not belong to this model.
        mat_dropname("_b", MAT_NS_EST);
        mat_dropname("VCE", MAT_NS_EST);
    }
    // With a robust variance the criterion is only a pseudo-likelihood and a likelihood-ratio test
    // does not apply, so a Wald test over the coefficients supplies the chi-squared and its
    // degrees of freedom. Otherwise k degrees of freedom go in with a missing chi-squared.
    if (c.robust) {
        int df = 0;
        double chi2 = DS_MISSING;
        if (int rc = lik_waldtest(&df, &chi2, -1, k, {}, b, H))
            return rc;
        if (int rc = est_postmodel(1, st.nobs, st.ll_0, st.ll, df, -1, chi2, c.offsetvar))
            return rc;
    } else if (int rc = est_postmodel(0, st.nobs, st.ll_0, st.ll, k, -1, DS_MISSING, c.offsetvar)) {
        return rc;
    }
    if (lik_storestate(st, k))
        return RC_NOMEM;
    int rc = res_e_macro("predict", "cox_p");
    if (!rc)
        rc = res_e_macro("crittype", st.crittitle);
    if (!rc)
        rc = res_e_post_cmdvar("cox", c.timevar);
    if (rc)
        return rc;
    // Set last, so an error return above does not label incomplete results as a cox fit;
    // cox_display decides by this value what it may show.
    est_kind = c.ntvc ? 24 : 5;
    est_tsflag = 0;
    return break_rc;
}

// Prepares the sample and runs the fit. Marking comes first because the later steps work on the
// marked observations; collinear regressors are dealt with before the data are loaded; and the
// macros follow the fit because one of them reports whether it met ties. Temporary variables hold
// the sample marker, the weights and, if needed, the score residuals.
int cox_setup(cox_state& c, ml_state& st, rob_req& rob)
{
    c.timevar = prs_vl_var(0);
    c.weighted = est_hasweights();
    est_state.touse = est_esample();
    const int recin = var_addtemp(DS_LONG, true);
    if (recin < 0)
        return -recin;
    est_state.ycode = recin;
    est_state.wvar = 0;
    if (c.weighted) {
        const int wv = var_addtemp(DS_DOUBLE, true);
        if (wv < 0)
            return -wv;
        est_state.wvar = wv;
    }
    // Counted from the typed varlist because the residual block below needs its size now; cox_fit
    // sets m again from the loaded sample.
    c.m = (prs_cmd.vl_count - 1) + static_cast<int>(c.tvc.size());
    // The robust variance reads residuals from variables, so without esr() a temporary block takes
    // their place.
    if (c.robust && !c.esrvar) {
        for (int j = 0; j < c.m; ++j) {
            const int v = var_addtemp(DS_DOUBLE, true);
            if (v < 0)
                return -v;
            if (j == 0)
                c.esrvar = v;
        }
    }
    if (int rc = cox_marksample(c))
        return rc;
    res_e_clear();
    // One observation gets a different message from none, but both return the no-observations
    // code.
    if (c.N < 2) {
        err_msg(c.N == 0 ? RC_NOOBS : RC_INSUFFOBS);
        return RC_NOOBS;
    }
    if (c.gampenvar) {
        c.G = 0;
        // G becomes the largest group number, not the number of distinct groups: the values 1, 2
        // and 7 give 7 frailty coefficients. The negated condition also refuses a value that
        // compares false with everything, and the upper bound keeps the conversion to int valid.
        if (int rc = est_forsample<est_poll::none>(prs_cmd.in_first, prs_cmd.in_last, est_state.ycode, [&](int i) {
                const double v = ds_getnum(c.gampenvar, i);
                if (!(v >= 1 && v == std::floor(v) && v < 2147483647.0))
                    return out_errline("gampen() variable not positive integers\n", 459);
                c.G = std::max(c.G, static_cast<int>(v));
                return 0;
            }))
            return rc;
    }
    // The constant is switched on for the collinearity check; cox_fit turns it off again, as the
    // Cox model has none.
    st.model = 5;
    st.cons = 1;
    if (int rc = est_rmcoll(1, st, true))
        return rc < 0 ? RC_NOOBS : rc;
    if (int rc = cox_loadsample(c))
        return rc;
    if (int rc = cox_texp(c))
        return rc;
    if (int rc = cox_records(c))
        return rc;
    {
        // The block releases the work matrix and vectors before the remaining macros are stored.
        mat_work H;
        if (int rc = H.alloc())
            return rc;
        std::vector<double> b, g;
        try {
            b.assign(static_cast<std::size_t>(settings.matsize) + 1, 0.0);
            g.assign(static_cast<std::size_t>(settings.matsize) + 1, 0.0);
        } catch (const std::bad_alloc&) {
            return err_msg(RC_NOMEM_OS);
        }
        if (int rc = cox_fit(c, st, rob, b.data(), g.data(), H.get()))
            return rc;
    }
    int rc = 0;
    if (!c.strata.empty()) {
        std::string names;
        for (int v : c.strata)
            names += (names.empty() ? "" : " ") + std::string(var_name(v));
        rc = mac_set("S_E_svn", names.c_str());
        if (!rc)
            rc = res_e_macro("strata", names.c_str());
    }
    // An empty texp() means interaction with analysis time itself, so the time variable's name is
    // stored.
    if (!rc && !c.tvc.empty())
        rc = res_e_macro("texp", c.texp.empty() ? var_name(c.timevar) : c.texp.c_str());
    if (!rc && c.id_given) {
        rc = mac_set("S_E_tvid", var_name(c.idvar));
        if (!rc)
            rc = res_e_macro("tvid", var_name(c.idvar));
    } else if (!rc && c.t0var) {
        rc = mac_set("S_E_t0", var_name(c.t0var));
        if (!rc)
            rc = res_e_macro("t0", var_name(c.t0var));
    }
    // Indexed by c.method, so the order has to match the values of the COX_ constants.
    static const char* const methods[] = {"", "breslow", "efron", "marginal", "partial"};
    // ties_seen is set by cox_lf while it sweeps the failure times and is meaningful only after
    // cox_fit. "method" below keeps the chosen treatment even when no ties occurred.
    if (!rc)
        rc = res_e_macro("ties", c.ties_seen ? methods[c.method] : "none");
    if (!rc)
        rc = res_e_macro("method", methods[c.method]);
    if (rc)
        return rc;
    return break_rc;
}

int notallowed101(const std::string& text) { return out_errline(text + "\n", RC_NOTALLOWED); }

}  // namespace

// Reads all options, refuses combinations the likelihood code cannot handle, then fits and
// displays. When no model was typed it only redisplays the stored results.
int cmd_cox(int)
{
    bool given = false;
    if (int rc = reg_startcmd(prs_aweight | prs_fweight | prs_pweight | prs_iweight, true, false, &given))
        return rc;
    prs_cmdline& cl = prs_cmd;
    display_opts d;
    d.hr = prs_opt_onoff("hr", 2, 0) != 0;
    d.coef = prs_opt_onoff("coef", 3, 1) != 0;
    d.header = prs_opt_onoff("header", 4, 1) != 0;
    if (int rc = prs_opt_level(1))
        return rc;
    cox_state c;
    ml_state st = ml_newstate();
    rob_req rob;
    int nvar_mark = 0;
    // When by_state is above 1 the options are still parsed and checked, but no new variables are
    // made, so the variable numbers in c stay 0 and the matching output steps are skipped.
    const bool create = cl.by_state <= 1;
    if (given) {
        // Each flag is 0 or 1, so a sum above 1 means conflicting choices; with none given the
        // Breslow method applies.
        const int nb = prs_opt_onoff("breslow", 3, 0), ne = prs_opt_onoff("efron", 3, 0),
                  np = prs_opt_onoff("exactp", 6, 0), nm = prs_opt_onoff("exactm", 6, 0);
        if (nb + ne + np + nm > 1)
            return out_errline("must choose only one of: breslow, efron, exactp, exactm\n", RC_SYNTAX);
        c.method = ne ? COX_EFRON : np ? COX_EXACTP : nm ? COX_EXACTM : COX_BRESLOW;
        st.log = 1;
        if (int rc = ml_parseopts(st, 4, 3, 4, 2, 2, 3))
            return rc;
        c.offsetvar = st.offsetvar;
        if (int rc = rob_parseopts(rob, 2, 1, 2, "mgale"))
            return rc;
        c.robust = rob.robust != 0;
        c.clustvar = rob.clust_var;
        c.mgalevar = create ? rob.score_var : 0;
        int v = 0;
        if (prs_opt_varlist("dead", 1, &v, 1) == 1)
            c.deadvar = v;
        // t0() wins: the identifier options are read only when it is absent. id() and tvid() are
        // two spellings of the same thing.
        if (prs_opt_varlist("t0", 2, &v, 1) == 1) {
            c.t0var = v;
        } else if (prs_opt_varlist("id", 1, &v, 1) == 1 || prs_opt_varlist("tvid", 1, &v, 1) == 1) {
            c.idvar = v;
            c.id_given = true;
        }
        int vars[10];
        // A negative count is an error code with its sign turned; the same holds for tvc() below.
        const int ns = prs_opt_varlist("strata", 2, vars, 5);
        if (ns < 0)
            return -ns;
        c.strata.assign(vars, vars + ns);
        const int nt = prs_opt_varlist("tvc", 3, vars, 10);
        if (nt < 0)
            return -nt;
        c.tvc.assign(vars, vars + nt);
        char texp[1000] = {};
        prs_opt_words("texp", 4, texp, 999, 999);
        c.texp = texp;
        if (!c.texp.empty() && c.tvc.empty())
            return out_errline("may not specify option texp() without option tvc()\n", RC_SYNTAX);
        double th = 0;
        // The second test catches theta() typed without a readable number: th is then still 0 and
        // fails the range check. Once theta() is given, gampen() is required.
        if (prs_opt_numbers("theta", 5, &th, 1, true) == 1 || prs_opt_find(true, 5, "theta")) {
            if (!(th > 0 && th < DS_MISSING))
                return out_errline("theta must be strictly positive and nonmissing\n", RC_SYNTAX);
            c.theta = th;
            // Room for two variables although one is wanted, so that a second name makes the count
            // differ from 1 and is refused.
            int gv[2];
            if (prs_opt_varlist("gampen", 6, gv, 2) != 1)
                return err_invalid("gampen()");
            c.gampenvar = gv[0];
        }
        char mf[40] = {};
        prs_opt_words("matfrom", 7, mf, 33, 1);
        if (mf[0]) {
            // Only the matrix name is checked here; cox_fit opens it again for the values, once k
            // is known.
            mat_nsguard ns2(MAT_NS_USER);
            mat_desc md;
            if (int rc = mat_checkname(mf, &md))
                return rc;
            c.matfrom = mf;
            c.matfrom_given = true;
        }
        c.refine = prs_opt_onoff("refine", 3, 1) != 0;
        c.adjust = prs_opt_onoff("adjust", 3, 1) != 0;
        if (int rc = cox_baseopts(c, create))
            return rc;
        if (cl.vl_count > 1)
            if (int rc = cox_residopts(c, (cl.vl_count - 1) + static_cast<int>(c.tvc.size()), create))
                return rc;
        c.testb = prs_opt_onoff("TESTB", 5, 0) != 0;
        // Taken after the option variables exist; the larger of this and the committed count goes
        // to var_changedsince after the fit.
        nvar_mark = ds_nvar();
    }
    if (int rc = prs_opt_check())
        return rc;
    est_wgtassumed(prs_fweight);
    if (!given)
        return cox_display(d);
    const bool w = est_hasweights();
    const bool exact = c.method == COX_EXACTP || c.method == COX_EXACTM;
    // The exact partial recursion in cox_lf multiplies plain risks without weights, and the Efron
    // steps split the group's total weight evenly over its failures. Neither treats unequal
    // weights within a tie, so both methods refuse them.
    if (c.method == COX_EXACTP && w)
        return notallowed101("weights not allowed with exactp option");
    if (c.method == COX_EFRON && w)
        return notallowed101("weights not allowed with efron option");
    // The wording depends on whether weights are present: the message then names pweights,
    // otherwise the robust options.
    if (exact && c.robust)
        return notallowed101(std::string("may not specify both exact") + (c.method == COX_EXACTP ? "p" : "m") +
                             (w ? " option and pweights" : " and robust options"));
    if (exact && !c.tvc.empty())
        return notallowed101(std::string("exact") + (c.method == COX_EXACTP ? "p" : "m") +
                             " option not allowed with time varying covariates");
    if (exact && (c.schvar || c.sclvar))
        return notallowed101("schoenfeld residuals not available with exact options");
    if (c.robust && w && cl.wgt_typeeff == prs_iweight)
        return err_msg(RC_IWROBUST);
    ml_pseudoll(st.crittitle, c.robust, st.crit_given);
    if (int rc = cox_setup(c, st, rob)) {
        res_e_fail(false);
        return reg_byrc(rc == RC_NOMEM ? RC_NOMEM : rc);
    }
    var_changedsince(std::max(nvar_mark, ds_obsarea.nvar_committed));
    return cox_display(d);
}
