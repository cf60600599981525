// Robust (sandwich) and cluster variance of the built-in estimators:
//   V_robust = V (c M) V
// with V the model variance the estimator leaves in its work array, M the
// sum of score outer products (one per observation, or one per cluster of the
// within-cluster score sums) and c the finite-sample factor.  Also the parsing
// of robust, cluster() and score(), the score variables, and the header line
// and note that tell the number of clusters.
//
// Scores: the estimator writes s_i = w_i d lnL_i / d(x_i'b) (least squares:
// the weighted residual) for every sample observation.  With frequency
// weights the score is the total of the w_i replicates, so the unclustered
// meat divides one factor of it by the weight.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "rob_private.h"
#include "zanto/platform/break.h"
#include "zanto/estimation/est_robust.h"
#include "zanto/matrix/matrix.h"
#include "zanto/lang/parse.h"
#include "zanto/core/rc.h"

// Replaces a fitted model's variance matrix, in place, by its robust or cluster version, working
// from score variables that the estimator fills. A rob_req carries the request: rob_parseopts sets
// the options in it, rob_initreq the defaults a caller may then override, and rob_tmpscore or
// rob_newscores provide the score variables. Once the weighted scores and r.N are set, rob_vce
// builds the sandwich and posts the cluster results that rob_nclustline later prints. rob_unweight
// must come after rob_vce, which needs the scores still weighted. rob_state carries the weight
// type from one by-group to the next.
rob_state_t rob_state;

namespace {

// The value of varlist element j at observation i.
double vl_value(int j, int i)
{
    // An element with an operator has no single variable behind it and is evaluated; a plain one
    // is read straight from its variable.
    const prs_tspair p = prs_vl_pair(j);
    return p.op ? prs_vl_value(j, i) : ds_getnum(prs_vl_var(j), i);
}

bool freq_weighted() { return est_hasweights() && prs_cmd.wgt_typeeff == prs_fweight; }

// The observation vector of observation i into v (p entries).
struct obsvec {
    const rob_req& r;
    int p;
    // A and z serve only the transform case, and rob_vce must size them before the first call of
    // fill.
    std::vector<double> A;  // transform matrix, k x L
    int L = 0;
    std::vector<double> z;

    explicit obsvec(const rob_req& req) : r(req), p(req.k + (req.has_cons ? 1 : 0)) {}

    void fill(int i, double* v)
    {
        // Three sources, tried in this order: the matrix product A z of raw varlist values, k
        // consecutive variables from xfirst, or the command's varlist.
        if (r.transform) {
            const int nz = r.tend - r.tfirst;
            for (int m = 0; m < nz; ++m)
                z[m] = vl_value(r.tfirst + m, i);
            if (r.has_cons)
                z[nz] = 1;
            // Just the first k rows of A are used. The constant's entry of v is set to 1 below and
            // does not come from the product.
            for (int j = 0; j < r.k; ++j) {
                const double* a = A.data() + static_cast<std::size_t>(j) * L;
                double s = 0;
                for (int m = 0; m < L; ++m)
                    s += a[m] * z[m];
                v[j] = s;
            }
        } else if (r.xfirst) {
            for (int j = 0; j < r.k; ++j)
                v[j] = ds_getnum(r.xfirst + j, i);
        } else {
            // Element 0 is skipped, which agrees with rob_initreq setting k to the varlist count
            // less one.
            for (int j = 0; j < r.k; ++j)
                v[j] = vl_value(j + 1, i);
        }
        if (r.has_cons)
            v[r.k] = 1;
    }
};

// The observations of the sample in order.
std::vector<int> sample_obs(const rob_req& r)
{
    // A list filled beforehand wins over a scan; the smaller of nlist and the list's size limits
    // the copy. With nlist 0 the in range is scanned for a nonzero sample_var.
    if (r.nlist > 0)
        return std::vector<int>(r.list.begin(), r.list.begin() + std::min<std::size_t>(r.list.size(), r.nlist));
    std::vector<int> out;
    for (int i = prs_cmd.in_first; i <= prs_cmd.in_last; ++i)
        if (ds_getlong(r.sample_var, i) != 0)
            out.push_back(i);
    return out;
}

// Adds a double variable, missing at every observation, and returns its number. A failure comes
// back as the negated return code, so callers test for a value below 0 and negate it again.
int newdouble(const char* name)
{
    if (int rc = var_add(name, DS_DOUBLE))
        return -rc;
    const int v = ds_nvar();
    for (int i = 1; i <= ds_nobs(); ++i)
        ds_putnum(v, i, DS_MISSING);
    return v;
}

}  // namespace

// ---- options and score variables ---------------------------------------------------------

int rob_parseopts(rob_req& r, int cluster_min, int robust_min, int score_min, const char* score_name)
{
    prs_cmdline& c = prs_cmd;
    // The weight type is saved at by_state 0 or 1 and restored at other values. This is needed
    // because pweight is overwritten by aweight below: without the restore, a later by-group would
    // see aweight and lose r.pweighted.
    if (c.by_state == 1 || c.by_state == 0)
        rob_state.bywgt = c.wgt_typeeff;
    else
        c.wgt_typeeff = rob_state.bywgt;
    r.pweighted = est_hasweights() && c.wgt_typeeff == prs_pweight ? 1 : 0;
    int v = 0;
    r.clust_var = prs_opt_varlist("cluster", cluster_min, &v, 1) == 1 ? v : 0;
    r.robust = prs_opt_onoff("robust", robust_min, r.pweighted) ? 1 : 0;
    // With pweights robust is on by default, and a request that ends up without it is refused with
    // 403. This test precedes the cluster() rule, so cluster() does not rescue such a request.
    if (r.pweighted) {
        if (!r.robust)
            return err_msg(403);
        c.wgt_typeeff = prs_aweight;
    }
    if (r.clust_var)
        r.robust = 1;
    r.score_var = 0;
    r.score_given = 0;
    if (score_min > 0) {
        char name[40];
        prs_opt_words(score_name ? score_name : "score", score_min, name, 33, 1);
        // The named variable is created once, for a command without by-groups or in the last
        // group. In other groups score_given stays 0, so a robust request gets a temporary
        // variable from rob_tmpscore instead.
        if (name[0] && (c.by_state == 0 || c.by_lastgroup)) {
            const int sv = newdouble(name);
            if (sv < 0)
                return -sv;
            r.score_var = sv;
            r.score_given = 1;
        }
    }
    return 0;
}

// Gives a robust request a place for its scores when no named variable was made. r.score_var stays
// as it was if the variable cannot be added.
int rob_tmpscore(rob_req& r, bool retry)
{
    if (!r.robust || r.score_given)
        return 0;
    const int v = var_addtemp(DS_DOUBLE, retry);
    if (v < 0)
        return -v;
    r.score_var = v;
    return 0;
}

// Leaves the fields set by rob_parseopts alone, so the two may run in either order. Settings of
// the caller's own must follow this call, and N has to be filled in before rob_vce.
void rob_initreq(rob_req& r)
{
    r.xfirst = 0;
    r.sample_var = est_state.ycode;
    r.nlist = 0;
    r.list.clear();
    r.wgt_var = est_state.wvar;
    r.k = prs_cmd.vl_count - 1;
    r.dfk = 1;
    r.N = 0;
    r.has_cons = 1;
    r.transform = 0;
    r.clust_small = 0;
    r.zero_vce = 0;
    r.no_adjust = 0;
    r.df_r = 0;
}

// Stores the sample in the request, so that sample_obs copies it and need not scan the data again.
int rob_obslist(rob_req& r)
{
    r.list.clear();
    for (int i = prs_cmd.in_first; i <= prs_cmd.in_last; ++i) {
        if (int rc = brk_poll())
            return rc;
        if (ds_getlong(r.sample_var, i) != 0)
            r.list.push_back(i);
    }
    r.nlist = static_cast<int>(r.list.size());
    return 0;
}

// ---- the sandwich ------------------------------------------------------------------------

int rob_vce(rob_req& r, double* work, double* /*scratch*/)
{
    // The work array has rows matsize apart, while M, T and Vc are packed p by p. Indexing one
    // with the other's stride would mix up rows.
    const int ms = settings.matsize;
    const int p = r.k + (r.has_cons ? 1 : 0);
    if (p > ms || p < 1)
        return err_msg(908);
    obsvec ov(r);
    std::vector<double> M, v;
    try {
        M.assign(static_cast<std::size_t>(p) * p, 0.0);
        v.assign(static_cast<std::size_t>(p), 0.0);
        if (r.transform) {
            mat_desc a;
            if (!mat_open(r.tmatrix, &a))
                return err_matnotfound(r.tmatrix);
            // The matrix needs one column per raw variable plus one for the constant, if there is
            // one; it may have more than k rows.
            ov.L = a.cols;
            if (a.rows < r.k || ov.L != r.tend - r.tfirst + (r.has_cons ? 1 : 0))
                return err_msg(RC_CONFORMABILITY);
            ov.A.resize(static_cast<std::size_t>(a.rows) * a.cols);
            mat_copyout(&a, ov.A.data());
            ov.z.assign(static_cast<std::size_t>(ov.L), 0.0);
        }
    } catch (const std::bad_alloc&) {
        return err_msg(RC_NOMEM_OS);
    }
    const bool fw = freq_weighted();
    const double N0 = r.N;
    double N = r.N;
    double q = r.dfk;
    if (r.clust_var) {
        std::vector<int> obs = sample_obs(r);
        // Sorting makes each cluster one contiguous run, so comparing neighbours is enough to find
        // where it starts and ends.
        rob_sortlist(obs, 0, r.clust_var);
        std::vector<double> sum(static_cast<std::size_t>(p), 0.0);
        long clusters = 0;
        for (std::size_t t = 0; t < obs.size(); ++t) {
            if (int rc = brk_poll())
                return rc;
            const int i = obs[t];
            ov.fill(i, v.data());
            const double s = r.score_var ? ds_getnum(r.score_var, i) : 1;
            const bool first = t == 0 || !rob_samevalue(r.clust_var, obs[t - 1], i);
            // The sum restarts at a cluster's first observation. Frequency-weighted scores are not
            // divided here: the replicates share a cluster, so their total is what the sum needs.
            for (int a = 0; a < p; ++a)
                sum[a] = first ? s * v[a] : sum[a] + s * v[a];
            const bool last = t + 1 == obs.size() || !rob_samevalue(r.clust_var, obs[t + 1], i);
            if (last) {
                rob_rank1(M.data(), p, 1.0, sum.data());
                ++clusters;
            }
        }
        // From here on clusters are the units: N is replaced, also in the request, and q is 1. N0
        // keeps the caller's count for the small-sample factor.
        N = static_cast<double>(clusters);
        r.N = N;
        q = 1;
    } else {
        const std::vector<int> obs = sample_obs(r);
        for (int i : obs) {
            if (int rc = brk_poll())
                return rc;
            const double f = fw ? ds_getnum(r.wgt_var, i) : 1;
            const double s = r.score_var ? ds_getnum(r.score_var, i) : 1;
            ov.fill(i, v.data());
            // Example: weight 3 and a score of 2 per replicate give s = 6, and 6 * (6 / 3) = 12
            // equals three replicates of 2 squared.
            rob_rank1(M.data(), p, s * (s / f), v.data());
        }
    }
    // Example: N = 100 and dfk = 5 give 100/95 and df_r 95; 50 clusters give 50/49 and df_r 49.
    // With N not above q, as with a single cluster, the factor is 0 and the whole variance becomes
    // zero.
    double cf = q < N ? N / (N - q) : 0;
    // Example: 1000 observations and dfk 5 multiply the cluster factor by 999/995.
    if (r.clust_var && r.clust_small)
        cf *= N0 - r.dfk != 0 ? (N0 - 1) / (N0 - r.dfk) : 0;
    if (r.zero_vce)
        cf = 0;
    else if (r.no_adjust)
        cf = 1;
    r.df_r = static_cast<int>(std::max(0.0, std::floor(N - q)));
    // Only the lower triangle was accumulated. It is scaled and mirrored, as the products below
    // read the full matrix.
    for (int a = 0; a < p; ++a)
        for (int b = 0; b <= a; ++b) {
            const double x = M[static_cast<std::size_t>(a) * p + b] * cf;
            M[static_cast<std::size_t>(a) * p + b] = M[static_cast<std::size_t>(b) * p + a] = x;
        }
    // work = V (cM) V.
    std::vector<double> T(static_cast<std::size_t>(p) * p, 0.0);
    for (int i = 0; i < p; ++i) {
        const double* Vi = work + static_cast<std::size_t>(i) * ms;
        for (int j = 0; j < p; ++j) {
            double s = 0;
            for (int m = 0; m < p; ++m)
                s += Vi[m] * M[static_cast<std::size_t>(m) * p + j];
            T[static_cast<std::size_t>(i) * p + j] = s;
        }
    }
    // V is copied because the second product writes its result over work while later rows still
    // need the old values.
    std::vector<double> Vc(static_cast<std::size_t>(p) * p);
    for (int i = 0; i < p; ++i)
        for (int j = 0; j < p; ++j)
            Vc[static_cast<std::size_t>(i) * p + j] = work[static_cast<std::size_t>(i) * ms + j];
    for (int i = 0; i < p; ++i)
        for (int j = 0; j < p; ++j) {
            double s = 0;
            for (int m = 0; m < p; ++m)
                s += T[static_cast<std::size_t>(i) * p + m] * Vc[static_cast<std::size_t>(m) * p + j];
            work[static_cast<std::size_t>(i) * ms + j] = s;
        }
    // Exact symmetry.
    for (int i = 0; i < p; ++i)
        for (int j = 0; j < i; ++j) {
            // Rounding can leave the two halves slightly different, so both get their mean.
            const double x =
                0.5 * (work[static_cast<std::size_t>(i) * ms + j] + work[static_cast<std::size_t>(j) * ms + i]);
            work[static_cast<std::size_t>(i) * ms + j] = work[static_cast<std::size_t>(j) * ms + i] = x;
        }
    int rc = 0;
    if (r.clust_var) {
        rc = res_e_post_clustvar(var_name(r.clust_var));
        if (!rc)
            rc = res_e_post_nclust(static_cast<int>(N));
    }
    if (!rc)
        rc = res_e_post_vcetype("Robust");
    if (rc)
        return res_e_fail(false);
    return break_rc;
}

// Turns a score variable the user asked for from weighted to per-unit values; temporary ones are
// left alone. A second call would divide by the weight again.
int rob_unweight(const rob_req& r)
{
    if (!r.score_given || !r.score_var || !est_hasweights())
        return 0;
    const std::vector<int> obs = sample_obs(r);
    for (int i : obs) {
        if (int rc = brk_poll())
            return rc;
        const double w = ds_getnum(r.wgt_var ? r.wgt_var : est_state.wvar, i);
        ds_putnum(r.score_var, i, ds_getnum(r.score_var, i) / w);
    }
    return 0;
}

// ---- several score variables ------------------------------------------------------------

int rob_namescores(int first, int n, const char* text)
{
    // Accepts either exactly n names or a single stub ending in a star: "sc*" with first 1 and n 3
    // gives sc1, sc2 and sc3.
    std::vector<std::string> words;
    {
        std::string t = text ? text : "";
        std::size_t a = 0;
        while ((a = t.find_first_not_of(' ', a)) != std::string::npos) {
            const std::size_t b = t.find(' ', a);
            words.push_back(t.substr(a, b == std::string::npos ? std::string::npos : b - a));
            a = b;
        }
    }
    std::vector<std::string> names;
    const bool stub = words.size() == 1 && !words[0].empty() && words[0].back() == '*';
    // A star on the first word is refused when other words follow it.
    const bool star_more = !stub && !words.empty() && words[0].back() == '*';
    if (stub) {
        const std::string s = words[0].substr(0, words[0].size() - 1);
        if (int rc = lex_chkname(s.c_str(), true))
            return rc;
        // The stub leaves room for the number: 7 characters plus one digit, or 6 plus two, make 8.
        if (static_cast<int>(s.size()) > (n >= 10 ? 6 : 7))
            return out_errline("invalid score()\n", RC_SYNTAX);
        for (int j = 0; j < n; ++j)
            names.push_back(s + std::to_string(first + j));
    } else {
        if (star_more || static_cast<int>(words.size()) != n)
            return out_errline("invalid score()\n", RC_SYNTAX);
        names = words;
    }
    for (const std::string& nm : names) {
        const int v = newdouble(nm.c_str());
        if (v < 0)
            return -v;
    }
    // The sample's weight and marker variables go behind the new scores.
    if (est_state.wvar > 0 && est_state.wvar <= ds_nvar()) {
        // Moving a variable to the end lowers the number of each one behind it, so the other
        // stored index must follow. Example: weight 11, marker 12, scores 13 and 14. After the
        // first move the marker is 11, the scores 12 and 13, the weight 14; after the second the
        // scores are 11 and 12, the weight 13, the marker 14.
        const int w = est_state.wvar;
        if (!var_move(w, ds_nvar(), true)) {  // false: moved
            if (est_state.ycode > w)
                --est_state.ycode;
            est_state.wvar = ds_nvar();
        }
    }
    if (est_state.ycode > 0 && est_state.ycode <= ds_nvar()) {
        const int y = est_state.ycode;
        if (!var_move(y, ds_nvar(), true)) {
            if (est_state.wvar > y)
                --est_state.wvar;
            est_state.ycode = ds_nvar();
        }
    }
    const int last = ds_nvar();
    // Counts back from the end over the marker, the weight and the n scores. In the example above,
    // 14 - 2 + 1 - 1 - 1 = 11.
    const int firstvar = last - n + 1 - (est_state.wvar > 0 ? 1 : 0) - (est_state.ycode > 0 ? 1 : 0);
    // Looked up after the moves, because they change variable numbers. If it is 0, the in range
    // alone decides which observations keep their values.
    const int e = est_esample();
    for (int i = 1; i <= ds_nobs(); ++i) {
        if (int rc = brk_poll())
            return rc;
        const bool in = i >= prs_cmd.in_first && i <= prs_cmd.in_last && (!e || ds_getbyte(e, i) != 0);
        if (in)
            continue;
        for (int v = firstvar; v < firstvar + n; ++v)
            ds_putnum(v, i, DS_MISSING);
    }
    return 0;
}

// Sets *first to the number of the first of n consecutive score variables, or to 0 when neither
// names nor temporaries are wanted. It is set before the variables are created, so it means
// something only if the return code is 0.
int rob_newscores(int* first, bool temporary, int n, const char* text, int suffix0)
{
    if (text && *text) {
        *first = ds_obsarea.nvar_committed + 1;
        tok_stateguard g;
        return rob_namescores(suffix0, n, text);
    }
    if (temporary) {
        *first = ds_nvar() + 1;
        for (int j = 0; j < n; ++j) {
            const int v = var_addtemp(DS_DOUBLE, true);
            if (v < 0)
                return -v;
        }
        return 0;
    }
    *first = 0;
    return 0;
}

// Extends the committed range over the n named scores, relying on the order rob_namescores left:
// the weight and marker lie behind them and stay outside. Before the last by-group nothing is
// committed.
void rob_keepscores(int n, const char* text)
{
    if (text && *text && (prs_cmd.by_state == 0 || prs_cmd.by_lastgroup))
        ds_obsarea.nvar_committed += n;
}

// ---- output ------------------------------------------------------------------------------

int rob_nclustline(int width)
{
    // Fills the line to width characters, with blanks alone if no cluster variable was posted, so
    // that text printed after it keeps its column. Example: "firm" with 50 clusters takes 28 + 2
    // characters, so a width of 50 adds 20 blanks. Longer text is not cut.
    out_classguard g;
    char name[80], count[80];
    res_e_get_clustvar(name);
    if (!name[0]) {
        return out_textin(OUT_TEXT, std::string(static_cast<std::size_t>(std::max(width, 0)), ' '));
    }
    const std::string head = std::string("Number of clusters (") + prs_varname_abbrev(name, 16) + ") = ";
    res_e_get_nclust(count);
    std::string c = count;
    const std::size_t b = c.find_first_not_of(' ');
    c = b == std::string::npos ? "" : c.substr(b);
    out_textin(OUT_TEXT, head);
    out_textin(OUT_RESULT, c);
    const int used = static_cast<int>(head.size() + c.size());
    return out_textin(OUT_TEXT, std::string(static_cast<std::size_t>(std::max(width - used, 0)), ' '));
}
