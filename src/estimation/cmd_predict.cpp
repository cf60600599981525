// `_predict` (and `predict` before version 6): a new variable holding a
// prediction from the current estimation results -- the linear prediction
// and its standard error after any results, residuals and regression
// diagnostics after linear regression, probabilities after two-outcome and
// multinomial models, the relative hazard after Cox regression, and
// equation-specific predictions after multi-equation results.
//
// Each observation's regressor vector x is rebuilt from the coefficient
// names; xb = x'b, h = x'Vx.  The variable is committed only at the end, so
// a failed _predict leaves nothing behind.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "est_private.h"
#include "zanto/lang/argparse.h"
#include "zanto/interp/interp.h"
#include "zanto/platform/break.h"
#include "zanto/estimation/est_ml.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/core/interp_state.h"
#include "zanto/expr/mathfn.h"
#include "zanto/core/nfmt.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/core/rc.h"
#include "zanto/data/varlabels.h"

// Collects the options and stored results into a pred_state, then fills the new variable one
// observation at a time. Within the loop, pred_inputs (or the design hook after ANOVA and MANOVA)
// builds the regressor row and turns down missing input, rule_fires may override the linear
// prediction, and pred_compute or multi_prob produces the value. Variable indexes, matrix
// positions and scale factors are all settled before the loop starts. Observations outside the in
// range, or without usable input, receive missing.
constexpr prs_spec predict_syntax{.varlist = prs_required, .existing = false, .options = prs_allowed};

// Callbacks that supply the design rows for ANOVA and MANOVA. Those classes fail with 301 unless
// both prepare and row are set, while a null equation callback falls back to est_outcomeparse.
est_designhook_t est_designhook;

namespace {

// PROB has no entry in kStats: it is reached only as the default after certain models.
enum stat : int {
    XB = 0,
    RESID = 1,
    STDP = 2,
    STDR = 3,
    HAT = 4,
    RSTANDARD = 5,
    COOKSD = 6,
    PROB = 7,
    RSTUDENT = 8,
    STDF = 9,
    STDDP = 10,
};

const char* label_of(int s)
{
    switch (s) {
    case XB: return "Linear prediction";
    case RESID: return "Residuals";
    case STDP: return "S.E. of the prediction";
    case STDR: return "S.E. of the residual";
    case HAT: return "Leverage";
    case RSTANDARD: return "Standardized residuals";
    case COOKSD: return "Cook's D";
    case PROB: return est_kind == 5 ? "Relative hazard" : "Probability of positive outcome";
    case RSTUDENT: return "Studentized residuals";
    case STDF: return "S.E. of the forecast";
    default: return "S.E. of equation difference";
    }
}

// Decides both whether VCE is loaded and whether pred_compute evaluates h. A statistic that uses h
// but is absent from this list would silently be computed with h = 0.
bool needs_var(int s)
{
    return s == STDP || s == STDR || s == STDF || s == STDDP || s == HAT || s == RSTANDARD || s == COOKSD ||
           s == RSTUDENT;
}
// The dependent variable is looked up just for these, so the other statistics work without it and
// are not made missing by a missing y.
bool needs_y(int s) { return s == RESID || s == RSTANDARD || s == COOKSD || s == RSTUDENT; }

// min is the shortest abbreviation accepted, so a min equal to the length of the word, as for
// stdp, requires it in full.
struct option_word {
    int code;
    const char* name;
    int min;
};

// The statistic options in the order they are tried.
constexpr option_word kStats[] = {
    {XB, "xb", 2},
    {XB, "index", 1},
    {RESID, "residuals", 1},
    {STDP, "stdp", 4},
    {STDR, "stdr", 4},
    {HAT, "hat", 1},
    {RSTANDARD, "rstandard", 3},
    {COOKSD, "cooksd", 1},
    {RSTUDENT, "rstudent", 3},
    {STDF, "stdf", 4},
    {STDDP, "stddp", 4},
};

// Options outside the returned list are not searched for, which leaves them for prs_opt_check to
// deal with. An empty list still permits the default statistic.
std::vector<int> allowed_stats(int cls)
{
    switch (cls) {
    case EST_CLASS_REGRESS:
    case EST_CLASS_ANOVA: return {XB, STDP, RESID, STDF, STDR, RSTANDARD, RSTUDENT, COOKSD, HAT};
    case EST_CLASS_ML:
    case EST_CLASS_POSTED: return {XB, STDP};
    case EST_CLASS_MULTI:
    case EST_CLASS_POSTEDEQ: return {XB, STDP, STDDP};
    case EST_CLASS_QREG: return {XB, RESID};
    case EST_CLASS_ROBREG: return {XB, STDP, RESID};
    case EST_CLASS_MANOVA: return {XB, STDP, RESID, STDDP};
    default: return {};
    }
}

// A regressor of the prediction: a variable (with an operator) or the constant.
struct regressor {
    int var = 0;  // 0 with cons: the constant
    bool cons = false;
    bool hasop = false;
    prs_tsop op;
    // Two regressors may share a position; pred_inputs adds their contributions together.
    int pos = 0;      // position in the coefficient vector
    double sign = 1;  // -1 for the second equation of stddp
};

// Pairs a copy of the stored rule with its variable index, so the observation loop does no name
// lookups.
struct rule_entry {
    est_rule r;
    int var = 0;
};

// Everything the observation loop needs, filled in by cmd__predict. An index of 0 in depvar,
// offset or constvar means that there is no such variable.
struct pred_state {
    int statistic = XB;
    int k = 0;  // coefficients
    int depvar = 0;
    bool dephasop = false;
    prs_tsop depop;
    int offset = 0;
    // The offset variable enters as its logarithm, so its values must be positive.
    bool exposure = false;
    int constvar = 0;
    // The defaults leave results without a regression scale unscaled: with s = 1, stdp is simply
    // the root of x'Vx.
    double s = 1, s2 = 1, rank = 0, dfr = 0, dfr1 = 0, studterm = 0;
    bool has_dfr1 = false;
    std::vector<regressor> regs;
    std::vector<regressor> rowregs;  // multinomial: one block of columns (probabilities)
    std::vector<double> b;
    // Stored by rows, and left empty unless needs_var holds for the statistic.
    std::vector<double> V;  // k x k
    std::vector<rule_entry> rules;
    bool userules = false;
    // multinomial
    bool multi = false;
    int cols = 0;
    // Row indexes into the coefficient matrix, or EST_BASEOUTCOME for the outcome that has no row;
    // -1 in outcome2 means that no second equation was selected.
    int outcome = 0, outcome2 = -1;
    int nrows = 0;
};

// Returns 0 and sets *v, or returns a positive code and leaves *v as it was.
int lookup_var(const std::string& name, int* v)
{
    const int found = varname_lookup(name.c_str(), 1, true);
    if (found < 0)
        return -found;
    *v = found;
    return 0;
}

// The equation text(s) of outcome() / equation(): an index each.
int resolve_equation(const std::string& text, int cls, int* out)
{
    // Blanks are trimmed at both ends because the caller splits the option text at its comma, so
    // "1, 2" arrives as "1" and " 2".
    std::string t = lex_skipblanks(text.c_str());
    while (!t.empty() && t.back() == ' ')
        t.pop_back();
    int e = -1;
    if (cls == EST_CLASS_MANOVA && est_designhook.equation) {
        e = est_designhook.equation(t.c_str());
    } else {
        e = est_outcomeparse(t.c_str());
    }
    if (e < 0)
        return out_errline("equation " + t + " not found\n", RC_NOEQUATION);
    *out = e;
    return 0;
}

// The regressor values of an observation into x (k entries, zero where not
// used); false when the prediction is missing.
bool pred_inputs(const pred_state& ps, int obs, double* x, double* y)
{
    if (!prs_ifobs(obs))
        return false;
    // The row must be cleared for each observation because the loop below adds into it. Adding is
    // what makes stddp work: if both equations are the same, each entry becomes v - v = 0 and so
    // does the standard error.
    std::fill(x, x + ps.k, 0.0);
    for (const regressor& r : ps.regs) {
        double v;
        if (r.cons)
            v = ps.constvar ? ds_getnum(ps.constvar, obs) : 1.0;
        else
            v = r.hasop ? prs_ts_value(r.op, r.var, obs) : ds_getnum(r.var, obs);
        if (est_missing(v))
            return false;
        x[r.pos] += r.sign * v;
    }
    if (ps.offset) {
        const double o = ds_getnum(ps.offset, obs);
        // pred_compute and multi_prob take the log of an exposure without testing it, so zero and
        // negative values have to be turned away here.
        if (est_missing(o) || (ps.exposure && !(o > 0)))
            return false;
    }
    if (ps.depvar) {
        *y = ps.dephasop ? prs_ts_value(ps.depop, ps.depvar, obs) : ds_getnum(ps.depvar, obs);
        if (est_missing(*y))
            return false;
    }
    return true;
}

// Computes x'Vx from the upper triangle, doubling the cross terms and skipping zero entries. With
// x = (1, 2) and V = (4 1; 1 3), the first row gives 4 + 2*1*2 = 8 and the second adds 4*3, for
// 20.
double quadform(const pred_state& ps, const double* x)
{
    const int k = ps.k;
    double h = 0;
    for (int i = 0; i < k; ++i) {
        if (x[i] == 0)
            continue;
        const double* Vi = ps.V.data() + static_cast<std::size_t>(i) * k;
        h += x[i] * x[i] * Vi[i];
        double cross = 0;
        for (int j = i + 1; j < k; ++j)
            cross += x[j] * Vi[j];
        h += 2 * x[i] * cross;
    }
    return h;
}

// Gives missing instead of NaN for a negative argument, which 1 - h produces when an observation's
// leverage exceeds 1.
double root(double v) { return est_missing(v) || v < 0 ? DS_MISSING : std::sqrt(v); }

// forced: the linear prediction a perfect-prediction rule imposes, or null.
double pred_compute(const pred_state& ps, int obs, const double* x, double y, const double* forced)
{
    double xb = 0;
    for (int j = 0; j < ps.k; ++j)
        xb += x[j] * ps.b[static_cast<std::size_t>(j)];
    if (ps.offset) {
        const double o = ds_getnum(ps.offset, obs);
        xb += ps.exposure ? std::log(o) : o;
    }
    // The imposed value replaces the whole linear prediction, offset included.
    if (forced)
        xb = *forced;
    // y is 0 when the statistic does not need it, so r has meaning only for those in needs_y.
    const double r = y - xb;
    const double h = needs_var(ps.statistic) ? quadform(ps, x) : 0;
    const double s = ps.s;
    switch (ps.statistic) {
    case XB: return xb;
    case RESID: return r;
    case STDP:
    case STDDP: return s * root(h);
    case STDR: return s * root(1 - h);
    case HAT: return h;
    case RSTANDARD: {
        const double den = s * root(1 - h);
        return den == 0 || est_missing(den) ? DS_MISSING : r / den;
    }
    case COOKSD: {
        // With rank 2, s2 4, h 0.5 and r 2, den is 2*4*0.5*0.5 = 2 and the numerator 4*0.5 = 2,
        // giving 1.
        const double den = ps.rank * ps.s2 * (1 - h) * (1 - h);
        return den == 0 ? DS_MISSING : r * r * h / den;
    }
    case PROB:
        if (est_kind == 3)
            return dist_normal(xb);
        if (est_kind == 5)
            return math_exp(xb);
        // At 18 the result differs from 1 by about 1.5e-8. Stopping here also keeps a forced 1e37
        // away from exp, where infinity over infinity would give NaN.
        if (xb >= 18)
            return 1;
        {
            const double e = std::exp(xb);
            return e / (1 + e);
        }
    case RSTUDENT: {
        if (!ps.has_dfr1 || h == 1)
            return DS_MISSING;
        // q is the residual variance with this observation left out. With 10 residual degrees of
        // freedom and s2 9, studterm is 10; r 3 and h 0.5 take off 9/(0.5*9) = 2, leaving 8. The
        // result is 3/root(0.5*8) = 1.5. The test for h == 1 above prevents a division by zero.
        const double q = ps.studterm - r * r / ((1 - h) * ps.dfr1);
        if (q == 0)
            return DS_MISSING;
        return r / root((1 - h) * q);
    }
    // The 1 adds the observation's own error variance to that of the prediction.
    case STDF: return s * root(1 + h);
    default: return DS_MISSING;
    }
}

// The multinomial probability of the selected outcome.
double multi_prob(const pred_state& ps, int obs, const double* xrow)
{
    // sum covers the outcomes that have a coefficient row; the 1 added at the end is the base
    // outcome, whose linear prediction is 0. With two rows and both exponentials equal to 1, each
    // of the three outcomes gets 1/3.
    double sum = 0, mine = 0;
    for (int r = 0; r < ps.nrows; ++r) {
        double xb = 0;
        for (int c = 0; c < ps.cols; ++c)
            xb += xrow[c] * ps.b[static_cast<std::size_t>(r) * ps.cols + c];
        if (ps.offset) {
            const double o = ds_getnum(ps.offset, obs);
            xb += ps.exposure ? std::log(o) : o;
        }
        const double e = math_exp(xb);
        // One missing exponential makes the probability missing, whichever outcome was selected,
        // since the denominator needs them all.
        if (est_missing(e))
            return DS_MISSING;
        sum += e;
        if (r == ps.outcome)
            mine = e;
    }
    if (1 + sum == 0)
        return DS_MISSING;
    return ps.outcome == EST_BASEOUTCOME ? 1 / (1 + sum) : mine / (1 + sum);
}

// The perfect-prediction rules of probit and logit results: +-1e37 (or
// missing without `rules`) when a rule fires; 0 when none does.
bool rule_fires(const pred_state& ps, int obs, double* value)
{
    // Rules are tried in stored order and the first one that fires decides.
    for (const rule_entry& re : ps.rules) {
        const double x = ds_getnum(re.var, obs);
        // Both sides are narrowed to float so that a value such as 0.1, held as float in the data
        // and as double in the rule, still compares equal.
        if (static_cast<float>(x) == static_cast<float>(re.r.value))
            continue;
        if (!ps.userules) {
            *value = DS_MISSING;
            return true;
        }
        bool plus;
        // Kind 1 carries its direction in success; kind 2 predicts success above the value and the
        // remaining kinds below it. In the logistic branch of pred_compute, 1e37 becomes
        // probability 1 and -1e37 becomes 0.
        if (re.r.kind == 1)
            plus = re.r.success != 0;
        else if (re.r.kind == 2)
            plus = x > re.r.value;
        else
            plus = x < re.r.value;
        *value = plus ? 1e37 : -1e37;
        return true;
    }
    return false;
}

// Copies the stored rules into ps.rules with their variables resolved; having no rules is not an
// error.
int load_rules(pred_state& ps)
{
    int n = 0;
    const est_rule* rules = static_cast<const est_rule*>(nobj_find("rules", NOBJ_EST, &n));
    if (!rules)
        return 0;
    if (n > settings.matsize)
        return err_msg(908);
    for (int i = 0; i < n; ++i) {
        if (rules[i].kind == 4)
            continue;
        if (rules[i].tsprefix[0])
            return 9777;
        const int v = var_find(rules[i].name);
        // A rule whose variable is gone is dropped after a note, which amounts to assuming that
        // the variable equals the rule's value and the rule does not fire.
        if (!v) {
            out_classguard g;
            out_textin(OUT_TEXT, std::string("(note: assuming ") + rules[i].name +
                                     " == " + nfmt_text("%9.0g", rules[i].value) + ")\n");
            continue;
        }
        ps.rules.push_back({rules[i], v});
    }
    return 0;
}

// The constant's column: "_cons" without an operator.
bool constant_column(const mat_stripe& e) { return e.nametext() == "_cons" && e.optext().empty(); }

// Maps the columns [first, end) of the name table to regressors.
int map_columns(pred_state& ps, const std::vector<mat_stripe>& names, int first, int end, int posbase, double sign)
{
    // Positions are posbase + c. Multinomial callers restart c at 0 for each equation, so with 4
    // columns, equation 2 and column 1 land at 9; posted equations pass absolute columns and a
    // posbase of 0.
    for (int c = first; c < end; ++c) {
        const mat_stripe& e = names[static_cast<std::size_t>(c)];
        regressor r;
        r.pos = posbase + c;
        r.sign = sign;
        if (constant_column(e)) {
            r.cons = true;
        } else {
            if (int rc = lookup_var(e.nametext(), &r.var))
                return rc;
            if (!e.optext().empty()) {
                if (int rc = prs_tsop_parse(r.op, e.optext().c_str()))
                    return rc;
                // An operator that parses to nothing is treated as a plain variable and read
                // directly.
                r.hasop = !prs_tsop_iszero(r.op);
            }
        }
        ps.regs.push_back(r);
    }
    return 0;
}

int setup_offset(pred_state& ps, int eqindex)
{
    char buf[300];
    std::string text;
    // A single "offset" result serves every equation; otherwise the name carries a number counted
    // from 1, so eqindex 0 reads "offset1".
    if (res_e_find("offset") == RES_KIND_MACRO)
        text = res_e_getmacro("offset", buf, sizeof buf);
    else
        text = res_e_getmacro(("offset" + std::to_string(eqindex + 1)).c_str(), buf, sizeof buf);
    const std::size_t b = text.find_first_not_of(' ');
    if (b == std::string::npos)
        return 0;
    text = text.substr(b);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    // "ln( pop )" is reduced to the variable name "pop", with exposure set so that the log is
    // taken during prediction.
    if (text.compare(0, 3, "ln(") == 0) {
        ps.exposure = true;
        text = text.substr(3);
        text = text.substr(0, text.find(')'));
        const std::size_t nb = text.find_first_not_of(' ');
        text = nb == std::string::npos ? "" : text.substr(nb);
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
    }
    return lookup_var(text, &ps.offset);
}

}  // namespace

int cmd__predict(int)
{
    if (int rc = prs_standard(predict_syntax))
        return rc;
    if (prs_cmd.vl_count != 1)
        return err_msg(RC_TOOMANYVARS);
    const int newvar = prs_vl_var(0);
    const int cls = res_e_kind();
    if (cls == EST_CLASS_NONE)
        return err_msg(301);
    pred_state ps;
    // The statistic: one option among those the results allow.
    const std::vector<int> allowed = allowed_stats(cls);
    int chosen = -1;
    for (const option_word& o : kStats) {
        if (std::find(allowed.begin(), allowed.end(), o.code) == allowed.end())
            continue;
        if (prs_opt_find(false, o.min, o.name)) {
            // Comparing codes rather than words lets xb and index appear together, since both mean
            // XB, while two different statistics are a syntax error.
            if (chosen >= 0 && chosen != o.code)
                return err_msg(RC_SYNTAX);
            chosen = o.code;
        }
    }
    const bool probdefault = (cls == EST_CLASS_ML && (est_kind == 3 || est_kind == 4 || est_kind == 5)) ||
                             (cls == EST_CLASS_MULTI && est_kind == 10);
    ps.statistic = chosen >= 0 ? chosen : probdefault ? PROB : XB;
    // Before version 6 the offset is left out unless it is asked for; from version 6 on it is
    // included by default.
    const bool use_offset = prs_opt_onoff("offset", 3, interp_state.version >= 600 ? 1 : 0) != 0;
    int cvars[1] = {0};
    if (prs_opt_varlist("constant", 3, cvars, 1) == 1)
        ps.constvar = cvars[0];
    const bool label = prs_opt_onoff("label", 3, 1) != 0;
    bool asif = false, rules = false;
    if (cls == EST_CLASS_ML && (est_kind == 3 || est_kind == 4)) {
        asif = prs_opt_find(false, 1, "asif") != 0;
        rules = prs_opt_find(false, 2, "rules") != 0;
    }
    char eqtext[128] = {};
    if (cls == EST_CLASS_MULTI || cls == EST_CLASS_POSTEDEQ || cls == EST_CLASS_MANOVA) {
        if (cls != EST_CLASS_MANOVA)
            prs_opt_string("outcome", 1, eqtext, 80);
        if (!eqtext[0])
            prs_opt_string("equation", 1, eqtext, 80);
    }
    if (int rc = prs_opt_check())
        return rc;
    // rules imposes a linear prediction, which contradicts asif and leaves stdp without a standard
    // error to report.
    if ((rules && asif) || (rules && ps.statistic == STDP))
        return err_msg(RC_SYNTAX);
    // The equations selected.
    std::string e1 = eqtext[0] ? eqtext : "#1", e2;
    // A pair such as "a,b" makes sense only for stddp, which defaults to the first two equations
    // when no option is typed.
    const std::size_t comma = e1.find(',');
    if (comma != std::string::npos) {
        if (ps.statistic != STDDP)
            return err_msg(RC_SYNTAX);
        e2 = e1.substr(comma + 1);
        e1 = e1.substr(0, comma);
    } else if (ps.statistic == STDDP) {
        e2 = "#2";
    }
    int eq1 = 0, eq2 = -1;
    if (cls == EST_CLASS_MULTI || cls == EST_CLASS_POSTEDEQ || cls == EST_CLASS_MANOVA) {
        if (int rc = resolve_equation(e1, cls, &eq1))
            return rc;
        if (!e2.empty())
            if (int rc = resolve_equation(e2, cls, &eq2))
                return rc;
        // Reordering the pair merely flips the sign of x, and x'Vx is the same for x and -x.
        if (cls == EST_CLASS_MULTI && eq2 >= 0 && eq1 > eq2)
            std::swap(eq1, eq2);
    }
    // The base outcome has no row of its own, so the offset of the first equation is used for it.
    if (use_offset)
        if (int rc = setup_offset(ps, eq1 == EST_BASEOUTCOME ? 0 : eq1))
            return rc;

    mat_nsguard g(MAT_NS_EST);
    mat_desc bd;
    if (!mat_open("_b", &bd))
        return err_msg(321);
    const bool variance = needs_var(ps.statistic);
    // Multinomial coefficients have one row per equation, so the matrix is handled as one vector
    // of rows times columns entries, laid out row after row.
    ps.k = bd.rows * bd.cols;
    if (ps.k > settings.matsize)
        return err_msg(908);
    if (variance) {
        mat_desc vd;
        if (!mat_open("VCE", &vd))
            return err_msg(321);
        if (vd.rows > settings.matsize)
            return err_msg(908);
        ps.V.assign(static_cast<std::size_t>(ps.k) * ps.k, 0.0);
        // V starts at zero and copying stops at the edge of VCE, so coefficients beyond it count
        // as having no variance.
        for (int i = 0; i < ps.k && i < vd.rows; ++i)
            for (int j = 0; j < ps.k && j < vd.cols; ++j)
                ps.V[static_cast<std::size_t>(i) * ps.k + j] = mat_get(&vd, i, j);
    }
    ps.b.resize(static_cast<std::size_t>(ps.k));
    mat_copyout(&bd, ps.b.data());

    // The regression record.
    const bool regress =
        cls == EST_CLASS_REGRESS || cls == EST_CLASS_ANOVA || cls == EST_CLASS_QREG || cls == EST_CLASS_ROBREG;
    if (regress) {
        const reg_model* rec = static_cast<const reg_model*>(nobj_lookup("regress", NOBJ_EST));
        if (!rec || nobj_used(rec) < static_cast<int>(sizeof(reg_model))) {
            // A missing record is tolerated when nothing in it is needed, as for xb after a plain
            // regression.
            if (cls == EST_CLASS_QREG || needs_y(ps.statistic) || (variance && cls != EST_CLASS_ROBREG))
                return err_msg(301);
        } else {
            if (cls != EST_CLASS_ROBREG) {
                ps.s2 = rec->s2;
                ps.s = std::sqrt(rec->s2);
                ps.rank = rec->rank;
                ps.dfr = rec->df_r;
                // With one residual degree of freedom or fewer, the leave-one-out variance would
                // need a zero or negative divisor; has_dfr1 then stays false and rstudent gives
                // missing.
                if (rec->df_r > 1) {
                    ps.has_dfr1 = true;
                    ps.dfr1 = rec->df_r - 1;
                    ps.studterm = rec->df_r / (rec->df_r - 1.0) * rec->s2;
                }
                // Results with nonfreq set have no usable value for the remaining variance
                // statistics, so just stdp and hat get past this point.
                if (variance && rec->nonfreq && ps.statistic != STDP && ps.statistic != HAT)
                    return err_msg(135);
            }
            if (needs_y(ps.statistic)) {
                if (int rc = lookup_var(rec->depname, &ps.depvar))
                    return rc;
                if (rec->depts[0]) {
                    if (int rc = prs_tsop_parse(ps.depop, rec->depts))
                        return rc;
                    ps.dephasop = !prs_tsop_iszero(ps.depop);
                }
            }
        }
    }

    // The regressors.
    const std::vector<mat_stripe> names = est_coefnames();
    if (cls == EST_CLASS_ANOVA || cls == EST_CLASS_MANOVA) {
        if (!est_designhook.prepare || !est_designhook.row)
            return err_msg(301);
        int k = ps.k, dv = 0;
        // A null last argument tells the hook that no dependent variable is wanted. ps.regs stays
        // empty here because the hook writes whole rows into x itself.
        if (int rc = est_designhook.prepare(cls, eq1, eq2, &k, needs_y(ps.statistic) ? &dv : nullptr))
            return rc;
        if (dv)
            ps.depvar = dv;
    } else if (cls == EST_CLASS_MULTI) {
        ps.multi = true;
        ps.cols = bd.cols;
        ps.nrows = bd.rows;
        ps.outcome = eq1;
        ps.outcome2 = eq2;
        if (static_cast<int>(names.size()) < bd.cols)
            return err_msg(321);
        if (int rc = map_columns(ps, names, 0, bd.cols, 0, 1))
            return rc;
        // The first mapping, with positions 0 to cols - 1, is set aside for the probabilities. The
        // swap also empties ps.regs for the mappings by equation that follow.
        ps.rowregs.swap(ps.regs);
        // The base outcome has no coefficients, so nothing is mapped for it and its x stays zero;
        // a difference against it comes down to the other equation.
        if (eq1 != EST_BASEOUTCOME)
            if (int rc = map_columns(ps, names, 0, bd.cols, eq1 * bd.cols, 1))
                return rc;
        if (eq2 >= 0 && eq2 != EST_BASEOUTCOME)
            if (int rc = map_columns(ps, names, 0, bd.cols, eq2 * bd.cols, -1))
                return rc;
    } else if (cls == EST_CLASS_POSTEDEQ) {
        // Every column's name is a variable, in the equations not selected too.
        for (const mat_stripe& e : names) {
            int v = 0;
            if (!constant_column(e))
                if (int rc = lookup_var(e.nametext(), &v))
                    return rc;
        }
        int f = 0, end = 0;
        // A nonzero result means that the equation was not found.
        if (expr_eqrange(eq1, &f, &end))
            return out_errline("equation " + e1 + " not found\n", RC_NOEQUATION);
        if (int rc = map_columns(ps, names, f, end, 0, 1))
            return rc;
        if (eq2 >= 0) {
            int f2 = 0, end2 = 0;
            if (expr_eqrange(eq2, &f2, &end2))
                return out_errline("equation " + e2 + " not found\n", RC_NOEQUATION);
            if (int rc = map_columns(ps, names, f2, end2, 0, -1))
                return rc;
        }
    } else {
        // Ordered-outcome models keep their cut points after the coefficients.
        int used = ps.k;
        if (cls == EST_CLASS_ML)
            if (const void* p = nobj_lookup("probit", NOBJ_EST);
                p && nobj_used(p) >= static_cast<int>(sizeof(ml_state)))
                used -= std::clamp(static_cast<const ml_state*>(p)->est_word2, 0, ps.k);
        // Censored-normal regression keeps sigma ("_se") after the
        // coefficients: an ancillary parameter, not a regressor.
        if (cls == EST_CLASS_ML && (est_kind == 8 || est_kind == 9) && used > 0)
            --used;
        if (static_cast<int>(names.size()) < used)
            return err_msg(321);
        if (int rc = map_columns(ps, names, 0, used, 0, 1))
            return rc;
    }
    bool anyop = ps.dephasop;
    for (const regressor& r : ps.regs)
        anyop = anyop || r.hasop;
    if (anyop)
        if (int rc = prs_tsset_load())
            return rc;
    // Under asif no rules are loaded, so none can fire. With neither option they are loaded while
    // userules stays false, and a firing rule gives missing.
    if (cls == EST_CLASS_ML && (est_kind == 3 || est_kind == 4) && !asif) {
        ps.userules = rules;
        if (int rc = load_rules(ps))
            return rc;
    }

    // The observations.  Multinomial probabilities read one block of columns.
    pred_state rowps;
    // A reduced state that lets pred_inputs fill one block of cols values. Its depvar is 0, so y
    // is not read, and the coefficients stay in ps.
    if (ps.multi) {
        rowps.regs = ps.rowregs;
        rowps.k = ps.cols;
        rowps.constvar = ps.constvar;
        rowps.offset = ps.offset;
        rowps.exposure = ps.exposure;
    }
    std::vector<double> xrow(static_cast<std::size_t>(std::max(ps.cols, 1)), 0.0);
    std::vector<double> x(static_cast<std::size_t>(std::max(ps.k, 1)) + bd.cols);
    long missing = 0;
    // The `if` test evaluated ahead: the loop writes only the new variable.
    prs_ifahead ahead{newvar};
    // Runs over the whole dataset, not just the in range, because every observation of the new
    // variable has to be given a value.
    for (int i = 1; i <= ds_nobs(); ++i) {
        if (int rc = brk_poll())
            return rc;
        double value = DS_MISSING;
        if (i >= prs_cmd.in_first && i <= prs_cmd.in_last) {
            double y = 0;
            bool ok;
            if (cls == EST_CLASS_ANOVA || cls == EST_CLASS_MANOVA) {
                ok = prs_ifobs(i) && est_designhook.row(i, x.data());
                if (ok && ps.depvar) {
                    y = ds_getnum(ps.depvar, i);
                    ok = !est_missing(y);
                }
            } else {
                ok = pred_inputs(ps, i, x.data(), &y);
            }
            if (ok) {
                double forced = 0;
                const bool fired = rule_fires(ps, i, &forced);
                if (fired && est_missing(forced)) {
                    value = DS_MISSING;
                } else if (ps.multi && ps.statistic == PROB) {
                    double yy = 0;
                    // For the base outcome ps.regs is empty, so this call is the one that notices
                    // missing regressors.
                    if (pred_inputs(rowps, i, xrow.data(), &yy))
                        value = multi_prob(ps, i, xrow.data());
                } else {
                    value = pred_compute(ps, i, x.data(), y, fired ? &forced : nullptr);
                }
            }
        }
        if (est_missing(value))
            ++missing;
        ds_putnum(newvar, i, value);
    }
    var_changed(newvar);
    if (label)
        var_setlabel(newvar, label_of(ps.statistic));
    if (missing) {
        out_classguard og(OUT_TEXT);
        err_missgen(missing, true);
    }
    // Raising the committed count is what keeps the new variable; every earlier return leaves the
    // count alone.
    ds_obsarea.nvar_committed = ds_nvar();
    return 0;
}
