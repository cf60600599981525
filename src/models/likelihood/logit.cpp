// Binary logit and probit: one handler for both commands (`logit` 1, `probit`
// 0), the maximum-likelihood fit through the Newton-Raphson maximizer, scores
// and robust or cluster variance, the header and coefficient table, the note
// of completely determined observations and the table of outcomes against
// predicted probabilities.  Typed without a varlist either command redisplays
// its own last results.
//
// The criterion handed to the maximizer is minus the log likelihood.  An
// observation whose linear predictor lies beyond the cutoff (18 for logit, 6
// for probit) on the side of its outcome is completely determined and left
// out; on the other side its predictor is clamped to the cutoff.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "likelihood_private.h"
#include "zanto/platform/break.h"
#include "zanto/core/interp_state.h"
#include "zanto/matrix/matrix.h"
#include "zanto/core/nfmt.h"
#include "zanto/core/nobj.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/lang/parse.h"

namespace {

// Fits a two-outcome model and prints it, or prints the last one again. cmd_logit reads the
// options, settles the sample and regressors and caches them; logit_fitalloc supplies the work
// arrays, and logit_fit runs binary_eval through the maximizer and posts the results.
// logit_display takes what it prints from the stored results, so a new fit and a bare redisplay
// share one path. est_kind, 4 for logit and 3 for probit, ties the two together and is set once
// the maximizer record has been stored.
struct display_opts {
    bool tabulate = false;
    bool coef = true;
    bool odds = false;
    bool alttitle = false;
};

// The evaluator of both models over the cached sample.
struct binary_eval {
    const lik_sample& s;
    bool logit;

    // With deriv zero just the criterion and the counts are accumulated. Otherwise g receives the
    // gradient of the criterion and H its second derivatives, upper triangle first. A Break
    // returns before crit is set.
    int operator()(ml_state& st, const double* b, double* crit, double* g, double* H, int deriv) const
    {
        ml_zeroderiv(st, crit, g, H, deriv);
        const int ms = settings.matsize;
        const int k = st.k;
        const int nx = s.nx;
        const bool cons = st.cons != 0;
        const bool hasoff = !s.off.empty();
        const double cut = logit ? 18 : 6;
        std::vector<double> x(static_cast<std::size_t>(k) + 1);
        double c = 0;
        for (std::size_t o = 0; o < s.n(); ++o) {
            if (int rc = brk_poll())
                return rc;
            const double* xo = s.x(o);
            double xb = 0;
            for (int j = 0; j < nx; ++j) {
                x[j] = xo[j];
                xb += xo[j] * b[j];
            }
            if (cons) {
                x[nx] = 1;
                xb += b[nx];
            }
            if (hasoff)
                xb += s.off[o];
            const int y = s.y[o] != 0 ? 1 : 0;
            // A NaN predictor is given sign 1 so that the count index is defined. It also fails
            // the cutoff test below, so in the logit branch it reaches c and turns the criterion
            // into a missing value.
            const int sign = (xb >= 0 || std::isnan(xb)) ? 1 : 0;
            const double w = s.w[o];
            // Counted before the cutoff can skip the observation, so the outcome table covers the
            // whole sample. Sign 1 means xb >= 0, which is a predicted probability of at least .5
            // in both models.
            st.n_by_outcome_sign[y][sign] += 1;
            if (st.weighted)
                st.w_by_outcome_sign[y][sign] += w;
            // For logit with xb = 20, y = 1 is counted as determined and adds nothing to the
            // criterion or derivatives; y = 0 stays in with xb set to 18, which bounds its
            // contribution to about 18 times w.
            if (std::fabs(xb) > cut) {
                if (sign == y) {
                    st.n_determined[sign] += 1;
                    if (st.weighted)
                        st.w_determined[sign] += w;
                    continue;
                }
                xb = xb < 0 ? -cut : cut;
            }
            double gf, hf;
            if (logit) {
                const double p = 1 / (1 + std::exp(-xb));
                // Both logs are taken through log1p of an exponential, since log(1 - p) would lose
                // its digits once p rounds towards 1. At xb = 0 either outcome adds w times ln 2,
                // about 0.693.
                c -= w * (y ? -std::log1p(std::exp(-xb)) : -std::log1p(std::exp(xb)));
                gf = w * (y - p);
                hf = w * p * (1 - p);
            } else {
                // q flips the sign of xb for a zero outcome, so P is the probability of the
                // outcome observed. The normal density is symmetric and needs no q. At xb = 0 with
                // y = 1 and w = 1, lam is 0.3989 / 0.5 = 0.798 and hf is about 0.637.
                const double q = y ? 1 : -1;
                const double P = dist_normal(q * xb);
                c -= w * std::log(P);
                const double lam = q * dist_normden(xb) / P;
                gf = w * lam;
                hf = w * lam * (lam + xb);
            }
            if (!deriv)
                continue;
            // The criterion is minus the log likelihood, so the score is subtracted. hf is already
            // the negative second derivative and is added as it stands.
            for (int j = 0; j < k; ++j)
                g[j] -= gf * x[j];
            lik_rank1(H, ms, k, hf, x.data());
        }
        *crit = std::isfinite(c) ? c : DS_MISSING;
        return ml_symhess(st, H, deriv);
    }
};

// The score of every sample observation into variable v.
int write_scores(int v, const ml_state& st, const lik_sample& s, const double* b, bool logit)
{
    // The cutoff is not applied here, so determined observations get a score from their own xb.
    // The sign is that of the log likelihood, opposite to g in the evaluator, and the weight is
    // included.
    const int nx = s.nx;
    for (std::size_t o = 0; o < s.n(); ++o) {
        if (int rc = brk_poll())
            return rc;
        const double* xo = s.x(o);
        double xb = 0;
        for (int j = 0; j < nx; ++j)
            xb += xo[j] * b[j];
        if (st.cons)
            xb += b[nx];
        if (!s.off.empty())
            xb += s.off[o];
        const bool y = s.y[o] != 0;
        const double w = s.w[o];
        double sc;
        if (logit) {
            const double p = 1 / (1 + std::exp(-xb));
            sc = y ? w * (1 - p) : -w * p;
        } else if (y) {
            const double P = dist_normal(xb);
            // A P that underflows to 0 would divide by zero, so the score is set to 0.
            sc = P == 0 ? 0 : w * dist_normden(xb) / P;
        } else {
            const double P = dist_normal(xb);
            // The denominator is the lower tail at -xb rather than 1 - P, which would lose its
            // digits as P nears 1.
            sc = P == 1 ? 0 : -w * dist_normden(xb) / dist_normal(-xb);
        }
        ds_putnum(v, s.obs[o], sc);
    }
    return 0;
}

// Starting values, maximization, scores, robust variance, posting.
int logit_fit(ml_state& st, double* b, rob_req& rob, double* g, double* H, const lik_sample& s)
{
    const bool logit = st.model == 4;
    const int k = st.k;
    const int nx = s.nx;
    // The mean offset over the sample: the plain sum divided by N.
    double moff = 0;
    if (st.offsetvar) {
        double sum = 0;
        for (double o : s.off)
            sum += o;
        moff = sum / st.nobs;
    }
    std::fill(b, b + settings.matsize, 0.0);
    if (st.cons) {
        // Starts from the fit with a constant alone. With npos = 30 and nneg = 70, p is 0.3 and
        // the logit constant is ln(3/7), about -0.847, less the mean offset. Both outcomes must
        // occur, or the start is infinite.
        const double p = st.npos / (st.npos + st.nneg);
        b[nx] = (logit ? std::log(p / (1 - p)) : dist_invnormal(p)) - moff;
    }
    binary_eval ev{s, logit};
    if (int rc = ml_maximize(1, st, ev, b, g, H))
        return rc;
    if (rob.score_var)
        if (int rc = write_scores(rob.score_var, st, s, b, logit))
            return rc;
    if (rob.robust || rob.score_var) {
        rob_initreq(rob);
        rob.N = st.nobs;
        rob.has_cons = st.cons;
        if (rob.robust)
            if (int rc = rob_vce(rob, H, nullptr))
                return rc;
        // write_scores multiplied by the weight. This step comes after rob_vce and applies just
        // when the user asked for the score variable.
        if (rob.score_given && est_hasweights())
            if (int rc = rob_unweight(rob))
                return rc;
    }
    // With frequency weights an observation of weight 5 stands for 5, so the counts are replaced
    // by the weight sums. The determined note and outcome table then show frequencies without
    // separate weight rows.
    if (est_hasweights() && prs_cmd.wgt_typeeff == prs_fweight) {
        for (int i = 0; i < 2; ++i) {
            st.n_determined[i] = static_cast<std::int32_t>(st.w_determined[i]);
            for (int j = 0; j < 2; ++j)
                st.n_by_outcome_sign[i][j] = static_cast<std::int32_t>(st.w_by_outcome_sign[i][j]);
        }
    }
    st.ll_0 = DS_MISSING;
    // The log likelihood with a constant alone has a closed form: npos = 30 and nneg = 70 give 70
    // ln 0.7 + 30 ln 0.3, about -61.09. Without a constant it stays missing.
    if (st.cons && moff == 0) {
        const double p = st.npos / (st.npos + st.nneg);
        st.ll_0 = st.nneg * std::log(1 - p) + st.npos * std::log(p);
    }
    {
        // The coefficients and variance have to be stored before the Wald test below, which relies
        // on the stored VCE.
        mat_nsguard ns(MAT_NS_EST);
        if (!mat_storerow("_b", b, 0, k - 1) || !mat_storesym("VCE", H, 0, k - 1))
            return RC_NOMEM;
    }
    // The first branch leaves the model test to the two log likelihoods. With robust variance that
    // comparison does not hold, so a Wald test is posted instead; it excludes the constant, which
    // sits last at index k - 1.
    if (!rob.robust && moff == 0) {
        if (int rc = est_postmodel(0, st.nobs, st.ll_0, st.ll, st.nregress, -1, DS_MISSING, st.offsetvar))
            return rc;
    } else {
        int df = 0;
        double chi2 = DS_MISSING;
        if (int rc = lik_waldtest(&df, &chi2, -1, k, st.cons ? std::vector<int>{k - 1} : std::vector<int>{}, b, H))
            return rc;
        if (int rc = est_postmodel(1, st.nobs, st.ll_0, st.ll, df, -1, chi2, st.offsetvar))
            return rc;
    }
    if (lik_storestate(st, k))
        return RC_NOMEM;
    // Set after the coefficients, variance and maximizer record are stored, because logit_display
    // takes this value as the sign that they belong to this model.
    est_kind = st.model;
    est_tsflag = 0;
    int rc = res_e_macro("predict", logit ? "logit_p" : "probit_p");
    if (!rc)
        rc = res_e_macro("crittype", st.crittitle);
    if (!rc)
        rc = res_e_post_cmdvar(logit ? "logit" : "probit", prs_vl_var(0));
    if (rc)
        return rc;
    return break_rc;
}

// Owns the work arrays for the length of one fit. b and g have matsize elements because the fit
// clears b over that whole length, not just its k coefficients; what must outlast the call is
// stored by logit_fit.
int logit_fitalloc(ml_state& st, rob_req& rob, const lik_sample& s)
{
    mat_work H;
    if (int rc = H.alloc())
        return rc;
    std::vector<double> b, g;
    try {
        b.assign(static_cast<std::size_t>(settings.matsize), 0.0);
        g.assign(static_cast<std::size_t>(settings.matsize), 0.0);
    } catch (const std::bad_alloc&) {
        return err_msg(RC_NOMEM_OS);
    }
    return logit_fit(st, b.data(), rob, g.data(), H.get(), s);
}

// "4 failures and 1 success": one piece of the determined note.
std::string notecount(long n, const char* word, const char* plural)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld ", n);
    return std::string(buf) + word + (n == 1 ? "" : plural);
}

// The widths 13, 24 and 11 must match the rows: a 12-character label and a blank, two 10-wide
// counts with 4 blanks, and a blank with a 10-wide total.
int outcome_rule() { return out_qtxin(OUT_TEXT, "{hline 13}{c +}{hline 24}{c +}{hline 11}\n"); }

int outcome_row(const char* label, long a, long b)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%12s ", label);
    out_textin(OUT_TEXT, buf);
    out_qtxin(OUT_TEXT, "{c |}");
    std::snprintf(buf, sizeof buf, " %10ld  %10ld ", a, b);
    out_textin(OUT_RESULT, buf);
    out_qtxin(OUT_TEXT, "{c |}");
    std::snprintf(buf, sizeof buf, " %10ld", a + b);
    out_textin(OUT_RESULT, buf);
    return out_textin(OUT_TEXT, "\n");
}

// Seven blanks and the six characters of the label fill the same 13 columns as in outcome_row, so
// the bars line up.
int weight_row(double a, double b)
{
    out_textin(OUT_TEXT, out_blanks(7) + "(wgt) ");
    out_qtxin(OUT_TEXT, "{c |}");
    out_textin(OUT_RESULT, " " + nfmt_text("%10.0g", a) + "  " + nfmt_text("%10.0g", b) + " ");
    out_qtxin(OUT_TEXT, "{c |}");
    out_textin(OUT_RESULT, " " + nfmt_text("%10.0g", a + b));
    return out_textin(OUT_TEXT, "\n");
}

int outcome_table(const ml_state& st)
{
    char wtype[40];
    res_e_getmacro("wtype", wtype, sizeof wtype);
    // The weight type comes from the stored results, since a redisplay has no typed weight.
    // Frequency weights are left out because the counts already contain them.
    const bool wrows = st.weighted && wtype[0] && std::strcmp(wtype, "fweight") != 0;
    out_textin(OUT_TEXT, "\n    Comparison of Outcomes and Probabilities\n\n");
    out_textin(OUT_TEXT, "     Outcome ");
    out_qtxin(OUT_TEXT, "{c |}");
    out_textin(OUT_TEXT, "    Pr < .5    Pr >= .5 ");
    out_qtxin(OUT_TEXT, "{c |}");
    out_textin(OUT_TEXT, "      Total\n");
    outcome_rule();
    const auto& n = st.n_by_outcome_sign;
    const auto& w = st.w_by_outcome_sign;
    outcome_row("Failure", n[0][0], n[0][1]);
    if (wrows) {
        weight_row(w[0][0], w[0][1]);
        out_textin(OUT_TEXT, out_blanks(13));
        out_qtxin(OUT_TEXT, "{c |}" + out_blanks(24) + "{c |}\n");
    }
    outcome_row("Success", n[1][0], n[1][1]);
    if (wrows)
        weight_row(w[1][0], w[1][1]);
    outcome_rule();
    int rc = outcome_row("Total", static_cast<long>(n[0][0]) + n[1][0], static_cast<long>(n[0][1]) + n[1][1]);
    if (wrows)
        rc = weight_row(w[0][0] + w[1][0], w[0][1] + w[1][1]);
    return rc;
}

int logit_display(const display_opts& d)
{
    out_classguard og;
    mat_nsguard ns(MAT_NS_EST);
    if (est_kind != 3 && est_kind != 4)
        return err_msg(301);
    ml_state st;
    int len = 0;
    if (!lik_loadstate(&st, &len))
        return err_msg(301);
    // len is the number of coefficients saved with the fit. matsize may have been lowered since,
    // and the matrices would then no longer fit.
    if (len > settings.matsize)
        return err_msg(908);
    est_getmodelstats();
    // The model statistics are fetched before this exit, so a quiet run differs just in what is
    // printed.
    if (out_quiet >= OUT_QUIETLY)
        return 0;
    if (d.coef) {
        const char* title = d.alttitle ? "Logistic regression" : est_kind == 3 ? "Probit estimates" : "Logit estimates";
        est_hdrnobs(st, title);
        if (int rc = est_hdrstats(st))
            return rc;
        rob_clustnote();
        est_tabtop();
        est_tabdepvar(st.depname);
        est_tabhead_dfr(d.odds ? "Odds Ratio" : "Coef.");
        est_tabsep(nullptr);
        if (int rc = est_coefrows(d.odds, 0, 0))
            return rc;
        est_tabbottom();
        // A determined observation has its sign equal to its outcome, so index 0 holds failures
        // and index 1 successes.
        const long f = st.n_determined[0], s = st.n_determined[1];
        if (f + s > 0) {
            out_textin(OUT_TEXT, "\nnote: " + notecount(f, "failure", "s") + " and " + notecount(s, "success", "es") +
                                     " completely determined.\n");
        }
    }
    if (d.tabulate)
        if (int rc = outcome_table(st))
            return rc;
    return out_textin(OUT_TEXT, "\n");
}

}  // namespace

int cmd_logit(int islogit)
{
    bool given = false;
    if (int rc = reg_startcmd(prs_aweight | prs_fweight | prs_pweight | prs_iweight, true, false, &given))
        return rc;
    prs_cmdline& c = prs_cmd;
    display_opts d;
    d.tabulate = prs_opt_onoff("tabulate", 2, 0) != 0;
    d.coef = prs_opt_onoff("coef", 3, 1) != 0;
    if (islogit) {
        d.odds = prs_opt_onoff("or", 2, 0) != 0;
        d.alttitle = prs_opt_onoff("alttitle", 8, 0) != 0;
    }
    if (int rc = prs_opt_level(1))
        return rc;
    ml_state st = ml_newstate();
    rob_req rob;
    // Estimation options are read just when a varlist was typed, and before prs_opt_check closes
    // the parsing.
    if (given) {
        if (int rc = rob_parseopts(rob, 2, 1, 2, "score"))
            return rc;
        st.cons = prs_opt_onoff("constant", 3, 1) ? 1 : 0;
        st.log = 1;
        if (int rc = ml_parseopts(st, 4, 3, 4, 2, 2, 3))
            return rc;
        const bool asis = prs_opt_onoff("asis", 4, 0) != 0;
        st.model = islogit ? (asis ? 22 : 4) : (asis ? 21 : 3);
    }
    if (int rc = prs_opt_check())
        return rc;
    est_wgtassumed(interp_state.version < 500 ? prs_aweight : prs_fweight);
    // A bare command redisplays its own kind of results alone: probit typed after a logit fit
    // gives error 301.
    if (!given) {
        if (est_kind != (islogit ? 4 : 3))
            return err_msg(301);
        if (nobj_find("rules", NOBJ_EST, nullptr))
            if (int rc = est_listrules())
                return rc;
        return logit_display(d);
    }
    // Refused before the guard below exists, so this error leaves the previous estimation results
    // in place.
    if (rob.robust && est_hasweights() && c.wgt_typeeff == prs_iweight)
        return err_msg(RC_IWROBUST);
    // From here until it is disarmed, each return clears the estimation results, including a Break
    // halfway through posting.
    lik_failguard fail;
    if (int rc = est_marktouse(true, 3, st.offsetvar, rob.clust_var, 0))
        return reg_byrc(rc);
    if (int rc = rob_tmpscore(rob, true))
        return rc;
    if (int rc = est_rmcoll(1, st, true))
        return reg_byrc(rc);
    ml_pseudoll(st.crittitle, rob.robust, st.crit_given);
    // The cache copies the varlist and outcome codes as they now stand, so it is filled after the
    // sample has been marked and collinear regressors dealt with.
    lik_sample s;
    if (int rc = lik_loadsample(s, st.offsetvar, est_hasweights()))
        return rc;
    if (int rc = logit_fitalloc(st, rob, s))
        return rc == RC_NOMEM ? res_e_fail(true) : rc;
    if (rob.score_given) {
        // Under by the change to the score variable is reported once, at the last group.
        if (c.by_state == 0 || c.by_lastgroup)
            var_changedsince(std::max(ds_obsarea.nvar_committed, rob.score_var));
        if (int rc = est_postscorevars(rob.score_var, 1))
            return rc;
    }
    // Disarmed before printing, so an error or Break during the display does not discard a
    // finished fit.
    fail.armed = false;
    return logit_display(d);
}
