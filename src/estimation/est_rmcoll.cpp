// Preparing an estimator's varlist: the perfect-prediction rules of
// two-outcome models (regressors and observations that predict the outcome
// without error), collinearity removal by sweeping the weighted cross-product
// matrix, the notes (kept as the "rules" object for redisplay), and the
// `_rmcoll` command.
//
// The varlist is the standard parser's: element 0 the dependent variable,
// 1..n-1 the regressors.  The sample is the one est_marktouse marked with
// outcome codes (est_state.ycode nonzero).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "est_private.h"
#include "zanto/platform/break.h"
#include "zanto/estimation/est_ml.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/lang/macros.h"
#include "zanto/estimation/moments.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/core/rc.h"

// Drops regressors that cannot be estimated and, for two-outcome models, the observations a
// regressor predicts without error, editing the parsed varlist and the sample marks in place.
// est_rmcoll drives the work: in mode 1 it clears the old results, repeats rules_pass until no
// rule fires, then runs collinearity, which stores the names, means and least-squares coefficients
// of what is kept. In mode 0, which cmd__rmcoll uses, only the collinearity step runs and no
// results are stored. The steps share prs_cmd, est_state.ycode and the caller's ml_state, so the
// sample must be marked before est_rmcoll is called.
constexpr prs_spec rmcoll_syntax{
    .tsops = prs_allowed, .weights = prs_optional, .wgtmask = prs_allweights, .options = prs_allowed};

namespace {

// The name of varlist element i with its operator prefix (L.x), and the parts.
std::string full_name(int i)
{
    if (prs_vl_pair(i).op)
        return prs_vl_name(i);
    return var_name(prs_vl_var(i));
}

// Copies text rather than varlist positions, so a rule stays valid after vl_remove has shifted the
// elements. Operator and base name are kept apart, and rule_fullname joins them again: "L" and "x"
// give "L.x".
void rule_parts(int i, est_rule& r)
{
    std::memset(r.name, 0, sizeof r.name);
    std::memset(r.tsprefix, 0, sizeof r.tsprefix);
    if (const prs_tsop* op = prs_vl_tsop(i)) {
        lex_copyn(r.name, var_name(prs_vl_basevar(i)), sizeof r.name);
        lex_copyn(r.tsprefix, prs_tsop_text(op, false), sizeof r.tsprefix);
    } else {
        lex_copyn(r.name, var_name(prs_vl_var(i)), sizeof r.name);
    }
}

std::string rule_fullname(const est_rule& r)
{
    return r.tsprefix[0] ? std::string(r.tsprefix) + "." + r.name : std::string(r.name);
}

inline double value_of(int i, int obs)
{
    const prs_tspair p = prs_vl_pair(i);
    return p.op ? prs_vl_value(i, obs) : ds_getnum(prs_vl_var(i), obs);
}

// Removes element j of the parsed varlist.
void vl_remove(int j)
{
    prs_cmdline& c = prs_cmd;
    // The variable number and its operator pair must move together. Elements after j move down one
    // place, so a caller removing several works from the last to the first.
    for (int i = j; i + 1 < c.vl_count; ++i) {
        ds_vartab.vl_vr[i] = ds_vartab.vl_vr[i + 1];
        prs_vl_setpair(i, prs_vl_pair(i + 1));
    }
    --c.vl_count;
}

// Appends a rule to the results' "rules" object (capacity matsize).
int store_rule(const est_rule& r)
{
    // The object is created once with room for matsize entries and length 0; its length then
    // counts the rules stored, so n is also the index of the next free entry.
    int n = 0;
    est_rule* rules = static_cast<est_rule*>(nobj_find("rules", NOBJ_EST, &n));
    if (!rules) {
        rules = static_cast<est_rule*>(
            nobj_new("rules", NOBJ_EST, 0, sizeof(est_rule) * static_cast<std::size_t>(settings.matsize)));
        if (!rules)
            return RC_NOMEM;
        n = 0;
    }
    if (n >= settings.matsize || static_cast<std::size_t>(nobj_capacity(rules)) < sizeof(est_rule) * (n + 1))
        return 9522;
    rules[n] = r;
    nobj_setlen(rules, n + 1);
    return 0;
}

int fail_text(const std::string& text) { return out_errline(text, -2); }

// One pass of the perfect-prediction rules.  0: no rule fired; 1: a rule
// fired (start again); -2 failure printed; other: a return code.
int rules_pass(ml_state& st, int mode)
{
    const int n = prs_cmd.vl_count;
    const int first = prs_cmd.in_first, last = prs_cmd.in_last;
    const int yv = est_state.ycode;
    // Ranges of each regressor by outcome: suffix 0 for code 1 (negative), suffix 1 for the other
    // nonzero codes (positive). The extreme starting values give way to the first observation
    // seen.
    std::vector<float> mn0(n, 1e30f), mx0(n, -1e30f), mn1(n, 1e30f), mx1(n, -1e30f);
    long c0 = 0, c1 = 0;
    for (int i = first; i <= last; ++i) {
        const int code = ds_getlong(yv, i);
        if (code == 0)
            continue;
        if (int rc = brk_poll())
            return rc;
        (code == 1 ? c0 : c1) += 1;
        for (int j = 1; j < n; ++j) {
            // Narrowed to float here and again when observations are dropped, so that the equality
            // tests compare values rounded in the same way.
            const float x = static_cast<float>(value_of(j, i));
            if (code == 1) {
                mn0[j] = std::min(mn0[j], x);
                mx0[j] = std::max(mx0[j], x);
            } else {
                mn1[j] = std::min(mn1[j], x);
                mx1[j] = std::max(mx1[j], x);
            }
        }
    }
    if (c0 == 0 && c1 == 0) {
        err_msg(RC_NOOBS);
        return -2;
    }
    // Both groups must be present, since an empty one would still hold its starting values and
    // make the range comparisons below meaningless.
    if (c0 == 0 || c1 == 0)
        return fail_text("outcome does not vary; remember:\n" + std::string(34, ' ') + "0 = negative outcome,\n" +
                         std::string(8, ' ') + "all other nonmissing values = positive outcome\n");
    for (int j = 1; j < n; ++j) {
        const float a0 = mn0[j], b0 = mx0[j], a1 = mn1[j], b1 = mx1[j];
        // A regressor with one value throughout says nothing about the outcome; it is left to the
        // collinearity step, where it competes with the constant.
        if (a0 == b0 && b0 == a1 && a1 == b1)
            continue;
        est_rule r{};
        float v = 0;
        // The negatives share one value and the positives' range starts or ends there, so any
        // other value occurs only with a positive outcome. With x = 0 for all negatives and 0 to 1
        // for positives, v is 0 and x != 0 predicts success. The next branch is the mirror case.
        if (b0 == a0 && (a1 == a0 || b1 == a0)) {
            v = a0;
            r.kind = 1;
            r.success = 1;
        } else if (b1 == a1 && (a0 == a1 || b0 == a1)) {
            v = a1;
            r.kind = 1;
            r.success = 0;
        } else if (a1 == b0) {
            // The ranges touch at one point: negatives 1 to 3 and positives 3 to 5 give v = 3, and
            // only observations with x == 3 stay in the sample.
            v = a1;
            r.kind = 2;
        } else if (b1 == a0) {
            v = b1;
            r.kind = 3;
        } else if (a1 > b0) {
            // No shared value at all, as with negatives 1 to 3 and positives 4 to 6: no subsample
            // would be left with both outcomes, so this is an error rather than a rule.
            return fail_text("outcome = " + full_name(j) + " > " + est_fmttrim("%9.0g", b0) +
                             " predicts data perfectly\n");
        } else if (a0 > b1) {
            return fail_text("outcome = " + full_name(j) + " <= " + est_fmttrim("%9.0g", b1) +
                             " predicts data perfectly\n");
        } else {
            continue;
        }
        // The rule fires: drop the observations whose value differs from v,
        // then the regressor.
        long dropped = 0;
        for (int i = first; i <= last; ++i) {
            if (ds_getlong(yv, i) == 0)
                continue;
            if (static_cast<float>(value_of(j, i)) != v) {
                ds_putlong(yv, i, 0);
                ds_putbyte(est_state.touse, i, 0);
                ++dropped;
            }
        }
        r.value = v;
        r.ndropped = static_cast<std::int32_t>(dropped);
        rule_parts(j, r);
        if (mode == 1)
            if (int rc = store_rule(r))
                return rc;
        est_printrule(r);
        vl_remove(j);
        (void)st;
        // The sample has shrunk, so the ranges gathered for the other regressors are out of date;
        // the caller must scan again.
        return 1;
    }
    return 0;
}

int collinearity(ml_state& st, int mode)
{
    const int m = settings.matsize;
    const int n = prs_cmd.vl_count;
    mat_work M, W;
    if (int rc = M.alloc())
        return rc;
    if (int rc = W.alloc())
        return rc;
    std::vector<float> mins(static_cast<std::size_t>(m) + 1), maxes(static_cast<std::size_t>(m) + 1);
    const bool binary = st.model == 3 || st.model == 4;
    long count = 0;
    if (int rc = corr_sscp(&count, M.get(), mins.data(), maxes.data(), false, binary ? 2 : 1, 0))
        return rc;
    // M is stored by rows of length m, with the constant at index 0 and the outcome at 1, so M[0]
    // is the sum of weights, M[1] the sum of y and M[m + 1] the sum of y squared.
    const double N = M[0];
    const double sumy = M[1];
    st.ymean = sumy / N;
    st.ysd = std::sqrt(M[static_cast<std::size_t>(m) + 1] / N - st.ymean * st.ymean);
    st.nobs = static_cast<std::int32_t>(std::floor(N + 0.5));
    // These are the two outcome totals when y enters as 0 and 1: N = 10 and sumy = 4 give 4
    // positive and 6 negative.
    st.npos = sumy;
    st.nneg = N - sumy;

    // W: regressors 0..p-1 in varlist order, the constant last; index of
    // M: 0 constant, 1 y, 2.. regressors.
    const int p = n - 1;
    const int q = p + (st.cons ? 1 : 0);
    // With two regressors and a constant, positions 0, 1, 2 of W map to 2, 3, 0 of M.
    auto midx = [&](int w) { return w < p ? w + 2 : 0; };
    std::vector<double> xy(static_cast<std::size_t>(q)), mean(static_cast<std::size_t>(q));
    for (int a = 0; a < q; ++a) {
        for (int b = 0; b < q; ++b)
            W[static_cast<std::size_t>(a) * m + b] = M[static_cast<std::size_t>(midx(a)) * m + midx(b)];
        xy[static_cast<std::size_t>(a)] = M[static_cast<std::size_t>(midx(a)) * m + 1];
        mean[static_cast<std::size_t>(a)] = a < p ? M[static_cast<std::size_t>(midx(a))] / N : 1.0;
    }
    std::vector<int> order;
    // The constant is swept first and the regressors follow in varlist order, so within a
    // collinear set the later variable is the one to lose its pivot.
    if (st.cons)
        order.push_back(q - 1);
    for (int a = 0; a < p; ++a)
        order.push_back(a);
    order.push_back(-1);
    if (q > 0)
        if (int rc = mat_sweepinv_ord(W.get(), 0, q - 1, order.data(), -1))
            return rc;
    std::vector<double> beta(static_cast<std::size_t>(q), 0.0);
    // W now holds the inverse of the cross-products; multiplied by the regressors' products with y
    // it gives the least-squares coefficients.
    for (int a = 0; a < q; ++a) {
        double s = 0;
        for (int b = 0; b < q; ++b)
            s += W[static_cast<std::size_t>(a) * m + b] * xy[static_cast<std::size_t>(b)];
        beta[static_cast<std::size_t>(a)] = s;
    }
    // Drop the columns whose pivot was lost, last first so that indexes hold.
    std::vector<bool> keep(static_cast<std::size_t>(q), true);
    for (int a = 0; a < q; ++a)
        keep[static_cast<std::size_t>(a)] = W[static_cast<std::size_t>(a) * m + a] != 0;
    // The notes are built while position a still matches varlist element a + 1, which no longer
    // holds once elements are removed.
    std::vector<est_rule> notes;
    for (int a = 0; a < q; ++a) {
        if (keep[static_cast<std::size_t>(a)])
            continue;
        est_rule r{};
        r.kind = 4;
        if (a < p)
            rule_parts(a + 1, r);
        else
            lex_copyn(r.name, "_cons", sizeof r.name);
        notes.push_back(r);
    }
    for (const est_rule& r : notes) {
        if (mode == 1)
            if (int rc = store_rule(r))
                return rc;
        // In mode 0 a nonzero result from printing ends the call before the varlist is changed;
        // mode 1 carries on.
        const int brk = est_printrule(r);
        if (mode == 0 && brk)
            return brk;
    }
    for (int a = p - 1; a >= 0; --a)
        if (!keep[static_cast<std::size_t>(a)])
            vl_remove(a + 1);
    if (st.cons && !keep[static_cast<std::size_t>(q - 1)])
        st.cons = 0;
    // Mode 0 needs only the reduced varlist and st.cons.
    if (mode != 1)
        return 0;
    std::vector<double> kb, km;
    std::vector<std::string> kn;
    for (int a = 0; a < q; ++a) {
        if (!keep[static_cast<std::size_t>(a)])
            continue;
        kb.push_back(beta[static_cast<std::size_t>(a)]);
        km.push_back(mean[static_cast<std::size_t>(a)]);
    }
    // The varlist is already reduced, while kb and km were filtered through keep. Both run in
    // varlist order with the constant last, so their entries line up. An element with an operator
    // is stored under its base variable's name.
    for (int i = 1; i < prs_cmd.vl_count; ++i)
        kn.push_back(prs_vl_pair(i).op ? var_name(prs_vl_basevar(i)) : var_name(prs_vl_var(i)));
    if (st.cons)
        kn.push_back("_cons");
    st.k = static_cast<std::int32_t>(kn.size());
    st.nregress = st.k - st.cons;
    const std::size_t k = kn.size();
    // Each name takes a fixed 33 bytes, the layout est_coefnames reads. With nothing kept, one
    // blank entry is still allocated but the count is 0.
    char* vn = static_cast<char*>(nobj_new("varname", NOBJ_EST, static_cast<int>(k), k ? 33 * k : 33));
    if (!vn)
        return RC_NOMEM;
    std::memset(vn, 0, k ? 33 * k : 33);
    for (std::size_t i = 0; i < k; ++i)
        lex_copyn(vn + 33 * i, kn[i].c_str(), 33);
    // Makes the rows below go into the estimation namespace instead of the user's matrices.
    mat_nsguard g(MAT_NS_EST);
    if (k > 0) {
        if (!mat_storerow("_b", kb.data(), 0, static_cast<int>(k) - 1) ||
            !mat_storerow("mns", km.data(), 0, static_cast<int>(k) - 1))
            return RC_NOMEM;
    }
    lex_copyn(st.depname, var_name(prs_vl_var(0)), sizeof st.depname);
    return 0;
}

}  // namespace

// Builds the note from the stored text and value alone, so it serves both when a rule fires and on
// redisplay. Kind 1 with success set, name x and value 0 reads "x != 0 predicts success
// perfectly". The output call's result is returned so that callers can stop on it.
int est_printrule(const est_rule& r)
{
    out_classguard g(OUT_TEXT);
    const std::string name = rule_fullname(r);
    const std::string v = est_fmttrim("%9.0g", r.value);
    const std::string dropped =
        std::string(6, ' ') + name + " dropped and " + std::to_string(r.ndropped) + " obs not used\n\n";
    switch (r.kind) {
    case 1:
        return out_text("note: " + name + " != " + v + " predicts " + (r.success ? "success" : "failure") +
                        " perfectly\n" + dropped);
    case 2:
    case 3:
        return out_text("note: outcome = " + name + (r.kind == 2 ? " > " : " < ") + v +
                        " predicts data perfectly except for\n" + std::string(6, ' ') + name + " == " + v +
                        " subsample:\n" + dropped);
    default: return out_text("note: " + name + " dropped due to collinearity\n");
    }
}

int est_listrules()
{
    out_classguard g;
    int rc = out_textin(OUT_TEXT, "\n");
    int n = 0;
    const est_rule* rules = static_cast<const est_rule*>(nobj_find("rules", NOBJ_EST, &n));
    // Stops at the first nonzero output result; without a "rules" object only the blank line is
    // printed.
    for (int i = 0; rules && i < n && !rc; ++i)
        rc = est_printrule(rules[i]);
    return rc;
}

int est_rmcoll(int mode, ml_state& st, bool blankline)
{
    bool with_rules = false;
    // Models 21 and 22 become 3 and 4 but skip the perfect-prediction rules. The change is written
    // to st, so the caller sees the new number afterwards.
    if (st.model == 21 || st.model == 22)
        st.model = st.model == 21 ? 3 : 4;
    else if (st.model == 3 || st.model == 4)
        with_rules = true;
    // The cross-products need vl_count + 1 columns, for the constant, the outcome and the
    // regressors, and one more is kept spare: with matsize 40, a vl_count of 38 passes and 39 is
    // refused.
    if (prs_cmd.vl_count + 2 > settings.matsize)
        return err_msg(908);
    if (blankline && (prs_cmd.by_state != 0 || st.log)) {
        out_classguard g;
        out_textin(OUT_TEXT, "\n");
    }
    int rc = 0;
    if (mode == 1) {
        // store_rule appends to an existing "rules" object, so the old results must go before the
        // first rule is stored.
        res_e_clear();
        if (with_rules) {
            // Ends because each rule that fires removes a regressor, and with none left rules_pass
            // returns 0.
            while ((rc = rules_pass(st, mode)) == 1) {}
        }
    }
    if (rc == 0) {
        if (prs_cmd.vl_count > 1 || st.cons)
            rc = collinearity(st, mode);
        else
            rc = err_msg(102);
    }
    st.zero_converges = 1;
    st.est_word2 = 0;
    st.weighted = est_hasweights() ? 1 : 0;
    // A failed mode 1 call may have stored rules or names already, so the partial results are
    // cleared. Varlist elements and observations already dropped are not put back.
    if (rc) {
        if (mode == 1)
            res_e_clear();
        if (break_rc)
            rc = RC_BREAK;
    }
    return rc;
}

// ---- _rmcoll -----------------------------------------------------------------------------

int cmd__rmcoll(int)
{
    // Old output is removed before parsing, so an early return leaves no list from a previous
    // call.
    res_r_clear();
    mac_drop("S_1");
    if (int rc = prs_standard(rmcoll_syntax))
        return rc;
    const bool cons = prs_opt_onoff("constant", 3, 1) != 0;
    if (int rc = prs_opt_check())
        return rc;
    if (!prs_cmd.vl_given || prs_cmd.vl_count == 0)
        return 0;
    if (int rc = prs_vl_materialize())
        return rc;
    est_wgtassumed(prs_fweight);
    const int n = prs_cmd.vl_count;
    // Checked before the shift, which writes one element beyond the current list.
    if (n + 1 >= ds_obsarea.mvar)
        return err_msg(103);
    // The first element is copied into the dependent-variable slot.
    for (int i = n; i > 0; --i) {
        ds_vartab.vl_vr[i] = ds_vartab.vl_vr[i - 1];
        prs_vl_setpair(i, prs_vl_pair(i - 1));
    }
    // A list "a b c" is now "a a b c". Element 0 serves as the outcome and stays out of W, so all
    // the variables given are tested as regressors.
    ++prs_cmd.vl_count;
    if (int rc = est_marktouse(false, 3, 0, 0, 0))
        return rc;
    ml_state st = ml_newstate();
    st.model = 1;
    st.cons = cons ? 1 : 0;
    // Mode 0 leaves the current estimation results alone, and model 1 takes no perfect-prediction
    // rules.
    const int rc = est_rmcoll(0, st, false);
    if (rc > 0)
        return rc;
    // A negative code or a list with no variable left ends the command without error, leaving S_1
    // dropped and no varlist result.
    if (rc < 0 || prs_cmd.vl_count < 2)
        return 0;
    std::string names;
    // Starts at 1 to pass over the copy in the outcome slot.
    for (int i = 1; i < prs_cmd.vl_count; ++i) {
        if (!names.empty())
            names += ' ';
        names += full_name(i);
    }
    if (names.size() >= static_cast<std::size_t>(ds_vartab.conslen))
        return err_msg(103);
    if (int rc2 = mac_set("S_1", names.c_str()))
        return rc2;
    return res_r_macro("varlist", names.c_str());
}
