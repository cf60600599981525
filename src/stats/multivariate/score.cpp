// score: regression or Bartlett scoring coefficients from the last factor
// results, rotated or not, printed as the "Scoring Coefficients" table, and
// the scores of every observation in new variables when names are given.
#include <cmath>

#include "mv_private.h"
#include "zanto/lang/argparse.h"
#include "zanto/interp/interp.h"

// Rebuilds scoring coefficients from stored factor results and applies them to the data. cmd_score
// settles which loadings to use and how many columns c to score, then runs score_coefs, fac_tables
// and, when new variables were named, score_vars. The steps share state through the named matrix
// store and the fac_record: score_coefs leaves "B" there and score_vars reads it back, so their
// order is fixed. Each step returns 0 or an error code, which ends the command.
constexpr prs_spec score_syntax{.existing = false, .options = prs_allowed};

namespace {

// The coefficients "B" (k x c) and, for the factor methods, "scov".
int score_coefs(fac_record& rec, int c, bool rotated)
{
    mv_mat Coinv;
    if (!mv_load("Co", Coinv))
        return err_msg(301);
    // "Co" is overwritten in the store by its own inverse, and co_inverted records that. Without
    // the flag a second run would invert the inverse and work with the original matrix again.
    if (!rec.co_inverted) {
        if (int rc = mv_sweepinv(Coinv))
            return rc;
        if (int rc = mv_store("Co", Coinv))
            return rc;
        rec.co_inverted = 1;
        // Saved at once rather than with the save in cmd_score: an error return further down would
        // otherwise leave an inverted "Co" still marked as not inverted.
        if (fac_saverecord(rec))
            return err_msg(RC_NOMEM);
    }
    mv_mat Load;
    if (!mv_load(rotated ? "L" : "Ld", Load))
        return err_msg(301);
    if (rec.method == FAC_PC) {
        std::vector<double> ev;
        mv_loadrow("Ev", ev);
        // Scaling column j by its value e cancels the later product with the inverse of Co: if the
        // column is an eigenvector v of Co with value e, then inverse(Co) (e v) = v.
        for (int j = 0; j < Load.cols && j < static_cast<int>(ev.size()); ++j)
            for (int i = 0; i < Load.rows; ++i)
                Load(i, j) *= ev[static_cast<std::size_t>(j)];
    }
    // c can be below the number of factors when fewer new variables were named; the first c
    // columns are kept.
    const mv_mat sL = mv_leftcols(Load, std::min(c, Load.cols));
    if (int rc = mv_store("sL", sL))
        return rc;
    std::vector<double> psi;
    // psi stays empty for FAC_PC. The weight lambda indexes it, so both of its uses must stay out
    // of reach of that method: cmd_score clears bartlett for it, and the "scov" block tests the
    // method.
    if (rec.method != FAC_PC)
        mv_loadrow("Psi", psi);
    const int k = sL.rows;
    // The weight sqrt(1 - psi^2), 0 where psi^2 exceeds 1.
    auto weight = [&](int i) {
        // For psi = 0.6 this gives 1 - 0.36 = 0.64 and a weight of 0.8.
        const double p2 = psi[static_cast<std::size_t>(i)] * psi[static_cast<std::size_t>(i)];
        return p2 > 1 ? 0.0 : std::sqrt(1 - p2);
    };
    mv_mat B;
    if (!rec.bartlett) {
        B = mv_mul(Coinv, sL);
        if (rec.rotmethod == 2 && rotated) {
            mv_mat M2;
            if (!mv_load("M2", M2))
                return err_msg(301);
            // Corrects for a rotation that is not orthogonal. With orthonormal columns in M2,
            // M2'M2 is the identity and B would not change.
            mv_mat MM = mv_tmul(M2, M2);
            if (int rc = mv_sweepinv(MM))
                return rc;
            B = mv_mul(B, MM);
        }
    } else {
        mv_mat W(k, k);
        for (int i = 0; i < k; ++i)
            W(i, i) = weight(i);
        if (int rc = mv_sweepinv(W))
            return rc;
        // W now holds the inverse weights, so A = sL' W. B becomes W sL inverse(sL' W sL), which
        // makes B' sL the identity. With one factor, weights .5 and 1 and loadings .5 and 1: A =
        // (1, 1), S = 1.5, B = (2/3, 2/3), and B' sL = 1/3 + 2/3 = 1.
        const mv_mat A = mv_tmul(sL, W);  // c x k
        mv_mat S = mv_mul(A, sL);         // c x c
        if (int rc = mv_sweepinv(S))
            return rc;
        B = mv_tmul(A, mv_transpose(S));  // A' S'
    }
    if (int rc = mv_store("B", B))
        return rc;
    if (rec.method != FAC_PC) {
        // DB is B with row i multiplied by weight(i), so the product below is B' D B, c x c,
        // without building the diagonal matrix D.
        mv_mat DB = B;
        for (int i = 0; i < k; ++i)
            for (int j = 0; j < B.cols; ++j)
                DB(i, j) *= weight(i);
        const mv_mat scov = mv_tmul(B, DB);
        if (int rc = mv_store("scov", scov))
            return rc;
        // At most 13 diagonal elements are copied, to slots 3 to 15.
        for (int j = 0; j < std::min(scov.rows, 13); ++j)
            if (3 + j <= 20)
                res_store.oldres[3 + j] = scov(j, j);
    }
    return 0;
}

// Fills the first c new variables with the scores of every observation.
int score_vars(const fac_record& rec, const std::vector<int>& vars, const std::vector<int>& newvars, int c)
{
    mv_mat B;
    std::vector<double> mean, sd;
    if (!mv_load("B", B) || !mv_loadrow("Mean", mean) || !mv_loadrow("SD", sd))
        return err_msg(301);
    const int k = static_cast<int>(vars.size());
    std::vector<double> z(static_cast<std::size_t>(k));
    // Without covariance x is divided by its SD, and the mean is subtracted first only when
    // constant is set; with covariance x enters as it stands. For x = 12, mean 10 and SD 4, z is
    // 0.5 centred and 3 not centred.
    const bool centre = rec.constant && !rec.covariance;
    for (int obs = 1; obs <= ds_nobs(); ++obs) {
        if (int rc = brk_poll())
            return rc;
        // The range is tested first, so the `if` condition is evaluated only for observations
        // inside it.
        bool ok = obs >= prs_cmd.in_first && obs <= prs_cmd.in_last && prs_ifobs(obs);
        for (int j = 0; ok && j < k; ++j) {
            const double x = ds_getnum(vars[static_cast<std::size_t>(j)], obs);
            if (stat_missing(x)) {
                // A single missing variable makes all c scores of the observation missing.
                ok = false;
                break;
            }
            double v = centre ? x - mean[static_cast<std::size_t>(j)] : x;
            if (!rec.covariance)
                v /= sd[static_cast<std::size_t>(j)];
            z[static_cast<std::size_t>(j)] = v;
        }
        for (int t = 0; t < c; ++t) {
            // Observations left out are written too, as missing.
            double s = DS_MISSING;
            if (ok) {
                s = 0;
                for (int j = 0; j < k; ++j)
                    s += B(j, t) * z[static_cast<std::size_t>(j)];
            }
            ds_putnum(newvars[static_cast<std::size_t>(t)], obs, s);
        }
    }
    return 0;
}

}  // namespace

int cmd_score(int)
{
    res_rclass_begin();
    prs_cmdline& pc = prs_cmd;
    if (int rc = prs_standard(score_syntax))
        return rc;
    fac_record rec{};
    if (int rc = fac_require(rec))
        return rc;
    std::vector<std::string> names;
    if (!fac_loadnames(names))
        return err_msg(301);
    std::vector<int> vars;
    for (const std::string& nm : names) {
        // The names come from the factor results, and vars keeps their order: score_vars pairs
        // vars[j] with row j of B and with element j of the means and SDs.
        const int v = varname_lookup(nm.c_str(), 1, !settings.varabbrev);
        // A negative result carries an error code with its sign turned; 0 becomes error 111.
        if (v <= 0)
            return v < 0 ? -v : err_msg(111);
        vars.push_back(v);
    }
    const bool bartlett_allowed = rec.method != FAC_PC && rec.method != FAC_PCF;
    // For FAC_PC and FAC_PCF the option is not even read and the flag is 0.
    rec.bartlett = bartlett_allowed && prs_opt_onoff("bartlett", 1, 0) ? 1 : 0;
    // -1 stands for an option not given, in which case the rotated flag of the results decides and
    // a note says which loadings were used.
    const int said = prs_opt_onoff("rotate", 1, -1);
    if (int rc = prs_opt_check())
        return rc;
    out_classguard g;
    if (said == 1 && !rec.rotated) {
        // Rotated loadings that belong to these results do not exist.
        out_textin(OUT_ERROR, "option rotate not allowed: the factors have not been rotated\n");
        return RC_SYNTAX;
    }
    rec.score_rotated = said < 0 ? rec.rotated : said;
    const bool rotated = rec.score_rotated != 0;
    if (said < 0)
        out_textin(OUT_TEXT, out_blanks(12) + "(based on " + (rec.rotated ? "" : "un") + "rotated " +
                                 (rec.method == FAC_PC ? "principal components" : "factors") + ")");
    int c = rotated ? rec.nrotated : rec.nfactors;
    const int n = pc.vl_count;
    std::vector<int> newvars;
    for (int i = 0; i < n; ++i)
        newvars.push_back(prs_vl_var(i));
    // With c = 3, five names lose their last two and two names reduce c to 2. With no names c
    // stays 3, so the table still shows the coefficients of every factor.
    if (n != c) {
        out_textin(OUT_TEXT, "\n" + out_blanks(12));
        if (n > c) {
            out_textin(OUT_TEXT, "(excess variables dropped)\n");
            std::vector<int> drop(newvars.begin() + c, newvars.end());
            if (int rc = var_dropset(drop.data(), static_cast<int>(drop.size())))
                return rc;
            newvars.resize(static_cast<std::size_t>(c));
        } else if (n > 0) {
            out_textin(OUT_TEXT, "(" + std::to_string(c - n) + " scoring" + (c - n == 1 ? "" : "s") + " not used)\n");
            c = n;
        }
    }
    // Set once c is final and before score_coefs, which may itself save the record.
    rec.nscores = c;
    rec.scorevars = n > 0;
    if (int rc = score_coefs(rec, c, rotated))
        return rc;
    if (fac_saverecord(rec))
        return err_msg(RC_NOMEM);
    if (int rc = fac_tables(rec, 2))
        return rc;
    if (n > 0) {
        if (int rc = score_vars(rec, vars, newvars, std::min(c, static_cast<int>(newvars.size()))))
            return rc;
        // Reached only when score_vars has finished; an error or a Break there returns before the
        // count is updated.
        ds_obsarea.nvar_committed = ds_nvar();
    }
    return break_rc;
}
