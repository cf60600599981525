// _svy: the kernel of the survey estimation programs.  For a varlist in up to
// three groups (means, totals, ratio pairs) and optionally several by-groups
// it estimates the weighted means, totals and ratios and their linearized
// design variance under strata, PSUs and a finite population correction, and
// on request the variance under simple random sampling.  Results go to user
// matrices named by the options and to r().
//
// The estimate vector is ordered by variable and, within a variable, by
// by-group: entry v * nby + g - 1.  Each observation of by-group g has a
// linearized vector z_j that is zero outside g's entries: w (W_g x - T) for
// a mean, w x for a total, w (y T_x - x T_y) for a ratio's numerator.  The
// means and ratios are scaled afterwards (1/W_g^2, 1/T_x^2 on each side).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "rob_private.h"
#include "zanto/lang/argparse.h"
#include "zanto/interp/interp.h"
#include "zanto/platform/break.h"
#include "zanto/estimation/est_robust.h"
#include "zanto/expr/expr.h"
#include "zanto/matrix/matrix.h"
#include "zanto/lang/parse.h"
#include "zanto/core/rc.h"

// The command reads its options into one svy_req that the helpers share, and a first pass over the
// data collects the sample, its weights and the by-group totals. The sample is then sorted by
// strata and PSUs, the design sums are built from per-observation vectors, and the results are
// scaled, stripped of ratio denominators and stored. The order is binding: the vectors need the
// finished totals T and weight sums Wg, and strata and PSUs are recognized by comparing
// neighbouring list entries, which works only on a sorted list.
constexpr prs_spec svy_syntax{
    .varlist = prs_required, .weights = prs_optional, .wgtmask = prs_pweight | prs_iweight, .options = prs_allowed};

namespace {

// The values index seen[3] in parse_types, so they have to stay 0 to 2.
enum : unsigned char { SVY_MEAN = 0, SVY_TOTAL = 1, SVY_RATIO = 2 };

// Stored as the estimate when a mean or ratio has a zero divisor; errcode then says which kind it
// was.
constexpr double kNoEstimate = 1e99;

// State of one run. The vectors list, wt and grp are parallel, one element per sampled
// observation, and anything that reorders one must reorder the other two.
struct svy_req {
    // Variable numbers, with 0 for an option not given; the code tests them as flags.
    int strata_var = 0, psu_var = 0, fpc_var = 0, by_var = 0;
    int nby = 1;
    int nvars = 0;
    // Always nby * nvars. With one ratio pair and nby 3 this is 6, though only 3 estimates are
    // stored.
    int n = 0;                        // entries before ratios are compacted
    // The ratio variables form one contiguous run of pairs, which ratio_num depends on.
    std::vector<unsigned char> type;  // per variable
    bool weighted = false;
    // srssubpop is looked for only when by() and vsrs() are both given; it makes each by-group its
    // own population in the simple random sampling variance.
    bool vsrs = false, srssubpop = false;
    std::string b_name, v_name, vsrs_name, obs_name, npop_name;
    // The sample.
    std::vector<int> list;
    std::vector<double> wt;
    // Group 0 entries add nothing to T, ng or Wg but stay in the list, so their PSUs and strata
    // still count in the design.
    std::vector<int> grp;        // by-group per list entry (0: none)
    // Includes the group 0 observations, so it can exceed the sum of Wg.
    double Nhat = 0;             // sum of the weights (N without weights)
    std::vector<double> T;       // n entries: sum of w x per variable and by-group
    std::vector<double> ng, Wg;  // per by-group (index g - 1)
    int n_strata = 0;
    // Counts observations when no PSU variable is given, as they are then the sampling units.
    double n_psu = 0;
    int errcode = 0;
};

// The vectors of means and ratios sum to zero over the sample but those of totals sum to T, so a
// total forces the centred form of the design sums. It also brings group 0 into the simple random
// sampling sums.
bool has_totals(const svy_req& q) { return std::find(q.type.begin(), q.type.end(), SVY_TOTAL) != q.type.end(); }

// Whether variable v is the numerator (first) of a ratio pair.
bool ratio_num(const svy_req& q, int v)
{
    if (q.type[static_cast<std::size_t>(v)] != SVY_RATIO)
        return false;
    // Walks back to the start of the ratio run, since a pair's parity counts from there and not
    // from variable 0. With types mean, ratio, ratio, ratio, ratio the run starts at 1, so
    // variables 1 and 3 are numerators, 2 and 4 denominators.
    int first = v;
    while (first > 0 && q.type[static_cast<std::size_t>(first - 1)] == SVY_RATIO)
        --first;
    return (v - first) % 2 == 0;
}

// The by-group g runs from 1, so group 0 must be filtered out before the call. With nby 3,
// variable 2 in by-group 1 is entry 6; dividing an entry by nby gives the variable back.
int entry(const svy_req& q, int v, int g) { return v * q.nby + g - 1; }

// The linearized vector of list entry t into z (n entries).
void zvec(const svy_req& q, std::size_t t, double* z)
{
    std::fill(z, z + q.n, 0.0);
    const int g = q.grp[t];
    // A group 0 observation still takes part as a zero vector, which matters for the centring and
    // the unit counts of the design.
    if (g < 1)
        return;
    const int j = q.list[t];
    const double w = q.wt[t];
    const double W = q.Wg[static_cast<std::size_t>(g - 1)];
    for (int v = 0; v < q.nvars; ++v) {
        const double x = ds_getnum(prs_vl_var(v), j);
        const int e = entry(q, v, g);
        switch (q.type[static_cast<std::size_t>(v)]) {
        // Multiplying by W instead of dividing T by it leaves the division to the final scaling.
        // With unit weights and values 2 and 4, W is 2 and T is 6, so the vector holds -2 and then
        // 2; the later factor 1/4 makes that -0.5 and 0.5.
        case SVY_MEAN: z[e] = w * (W * x - q.T[static_cast<std::size_t>(e)]); break;
        case SVY_TOTAL: z[e] = w * x; break;
        default:
            // The denominator's own entry stays zero; it exists only to hold T_x and is dropped
            // before the results are stored.
            if (ratio_num(q, v)) {
                const double xd = ds_getnum(prs_vl_var(v + 1), j);
                const int ed = entry(q, v + 1, g);
                z[e] = w * (x * q.T[static_cast<std::size_t>(ed)] - xd * q.T[static_cast<std::size_t>(e)]);
            }
            break;
        }
    }
}

// The unweighted vector of the simple-random-sampling sums.
void uvec(const svy_req& q, std::size_t t, double* u)
{
    std::fill(u, u + q.n, 0.0);
    const int g = q.grp[t];
    const int j = q.list[t];
    if (g < 1) {
        // With x taken as zero the entry would be 0 * Nhat - T = -T. Here it is set to +T, which
        // gives the same outer product because all nonzero entries of this vector change sign
        // together.
        if (has_totals(q) && !q.srssubpop)
            for (int v = 0; v < q.nvars; ++v)
                if (q.type[static_cast<std::size_t>(v)] == SVY_TOTAL)
                    for (int h = 1; h <= q.nby; ++h)
                        u[entry(q, v, h)] = q.T[static_cast<std::size_t>(entry(q, v, h))];
        return;
    }
    const double W = q.Wg[static_cast<std::size_t>(g - 1)];
    // The base by which a total's x is multiplied; the same quantity is divided out again as 1/bt
    // once the sums are complete, so the two choices must stay in step.
    const double bt = q.srssubpop ? W : q.Nhat;
    for (int v = 0; v < q.nvars; ++v) {
        const double x = ds_getnum(prs_vl_var(v), j);
        const int e = entry(q, v, g);
        switch (q.type[static_cast<std::size_t>(v)]) {
        case SVY_MEAN: u[e] = W * x - q.T[static_cast<std::size_t>(e)]; break;
        case SVY_TOTAL:
            u[e] = x * bt - q.T[static_cast<std::size_t>(e)];
            // For the other by-groups this observation has x zero, hence -T. The sign matters
            // here, unlike for group 0, because the vector also holds entries built from x.
            if (!q.srssubpop)
                for (int h = 1; h <= q.nby; ++h)
                    if (h != g)
                        u[entry(q, v, h)] = -q.T[static_cast<std::size_t>(entry(q, v, h))];
            break;
        default:
            if (ratio_num(q, v)) {
                const double xd = ds_getnum(prs_vl_var(v + 1), j);
                const int ed = entry(q, v + 1, g);
                u[e] = x * q.T[static_cast<std::size_t>(ed)] - xd * q.T[static_cast<std::size_t>(e)];
            }
            break;
        }
    }
}

// Selects the sample and sums T, ng, Wg and Nhat in a single pass. An observation is dropped as a
// whole if its weight, a design variable, the by-variable or any variable of the varlist is
// missing, so all estimates rest on the same observations. Returns 0 or an error code; an empty
// sample is left to the caller.
int mark(svy_req& q)
{
    const prs_cmdline& c = prs_cmd;
    expr_code* wexp = q.weighted ? &prs_expcode() : nullptr;
    prs_ifahead ahead;  // the `if` test evaluated ahead (the loop writes no data)
    for (int j = c.in_first; j <= c.in_last; ++j) {
        if (int rc = brk_poll())
            return rc;
        if (!prs_ifobs(j))
            continue;
        double w = 1;
        if (q.weighted) {
            w = expr_evalnum(wexp, j);
            // Negative weights are an error for pweights only; iweights may be negative. A zero
            // weight passes, and its observation counts in N and in the number of units.
            if (w < 0 && c.wgt_typeeff == prs_pweight)
                return err_msg(402);
            if (est_missing(w))
                continue;
        }
        if ((q.strata_var && !rob_design_ok(q.strata_var, j)) || (q.psu_var && !rob_design_ok(q.psu_var, j)) ||
            (q.fpc_var && est_missing(ds_getnum(q.fpc_var, j))))
            continue;
        // Without by() everybody is in by-group 1, so T, ng and Wg need no special case.
        int g = 1;
        if (q.by_var) {
            const double b = ds_getnum(q.by_var, j);
            if (est_missing(b))
                continue;
            // The upper bound also protects the arrays sized by nby, because g indexes them
            // directly. With nby(2) the values 0, 1 and 2 pass, while 1.5 and 3 stop the command.
            if (b < 0 || b != std::floor(b) || b > q.nby)
                return rob_errline("by() variable must take the values 0 to nby()", RC_SYNTAX);
            g = static_cast<int>(b);
        }
        bool miss = false;
        for (int v = 0; v < q.nvars && !miss; ++v)
            miss = est_missing(ds_getnum(prs_vl_var(v), j));
        if (miss)
            continue;
        // Group 0 has no entries in T, so the sums skip it, but the pushes below do not.
        if (g >= 1) {
            for (int v = 0; v < q.nvars; ++v)
                q.T[static_cast<std::size_t>(entry(q, v, g))] += w * ds_getnum(prs_vl_var(v), j);
            q.ng[static_cast<std::size_t>(g - 1)] += 1;
            q.Wg[static_cast<std::size_t>(g - 1)] += w;
        }
        q.list.push_back(j);
        q.wt.push_back(w);
        q.grp.push_back(g);
        q.Nhat += w;
    }
    return 0;
}

// The design sums G (and S) by the variant the design asks for.
int accumulate(svy_req& q, std::vector<double>& G, std::vector<double>& S)
{
    const int n = q.n;
    const std::size_t N = q.list.size();
    std::vector<double> z(static_cast<std::size_t>(n)), u(static_cast<std::size_t>(n)),
        tmp(static_cast<std::size_t>(n)), zi(static_cast<std::size_t>(n)), Z(static_cast<std::size_t>(n), 0.0);
    // Z is the sample sum of the vectors. It is known beforehand: T for totals, and zero for means
    // and ratios, whose deviations cancel.
    for (int v = 0; v < q.nvars; ++v)
        if (q.type[static_cast<std::size_t>(v)] == SVY_TOTAL)
            for (int g = 1; g <= q.nby; ++g)
                Z[static_cast<std::size_t>(entry(q, v, g))] = q.T[static_cast<std::size_t>(entry(q, v, g))];
    // The simple random sampling sums ignore strata and PSUs, so each variant calls this exactly
    // once per observation.
    auto srs = [&](std::size_t t) {
        if (!q.vsrs)
            return;
        uvec(q, t, u.data());
        rob_rank1(S.data(), n, q.wt[t], u.data());
    };
    rob_fpc fpc;
    fpc.var = q.fpc_var;
    int rc = 0;
    // Without strata: the fpc factor of the one stratum with `units` units.
    auto one_stratum = [&](double units) {
        int frc = 0;
        const double f = fpc.factor(units, &frc);
        if (frc)
            return frc;
        for (double& x : G)
            x *= f;
        q.n_psu = units;
        q.n_strata = 1;
        return 0;
    };
    if (!q.strata_var && !q.psu_var) {
        if (N < 2)
            return rob_errline("only one observation detected", 460);
        const double Nd = static_cast<double>(N);
        for (std::size_t t = 0; t < N; ++t) {
            if ((rc = brk_poll()) || (rc = fpc.check(q.list[t])))
                return rc;
            zvec(q, t, z.data());
            // The wanted sum is N/(N-1) times the squares of z - Z/N. Taking N z - Z instead moves
            // the divisions into the constant 1/(N(N-1)). For the vectors -2 and 2 with Z zero
            // this gives (16 + 16)/2 = 16, and scaling by 1/4 on both sides leaves 1, the variance
            // of the mean of 2 and 4.
            rob_rank1c(G.data(), n, 1 / (Nd * (Nd - 1)), Nd, z.data(), Z.data(), tmp.data());
            srs(t);
        }
        return one_stratum(Nd);
    }
    if (!q.strata_var) {
        // PSUs only.
        long m = 0;
        // The PSUs are counted in a pass of their own because the factor of each update already
        // contains m.
        for (std::size_t t = 0; t < N; ++t)
            if (t == 0 || !rob_samevalue(q.psu_var, q.list[t - 1], q.list[t]))
                ++m;
        if (m <= 1)
            return rob_errline("only one PSU detected", 460);
        const bool tot = has_totals(q);
        const double md = static_cast<double>(m);
        std::fill(zi.begin(), zi.end(), 0.0);
        for (std::size_t t = 0; t < N; ++t) {
            if ((rc = brk_poll()) || (rc = fpc.check(q.list[t])))
                return rc;
            // zi gathers the vector of one PSU: cleared at its first observation, used at its
            // last.
            if (t == 0 || !rob_samevalue(q.psu_var, q.list[t - 1], q.list[t]))
                std::fill(zi.begin(), zi.end(), 0.0);
            zvec(q, t, z.data());
            for (int c = 0; c < n; ++c)
                zi[static_cast<std::size_t>(c)] += z[static_cast<std::size_t>(c)];
            srs(t);
            if (t + 1 == N || !rob_samevalue(q.psu_var, q.list[t + 1], q.list[t])) {
                // Without totals the PSU vectors sum to zero and the centring drops out:
                // m²/(m(m-1)) is m/(m-1), so the plain update gives the same sums.
                if (tot)
                    rob_rank1c(G.data(), n, 1 / (md * (md - 1)), md, zi.data(), Z.data(), tmp.data());
                else
                    rob_rank1(G.data(), n, md / (md - 1), zi.data());
            }
        }
        return one_stratum(md);
    }
    // Strata, with PSUs or observations as units.
    std::vector<double> zh(static_cast<std::size_t>(n));
    q.n_psu = 0;
    q.n_strata = 0;
    // Each turn handles one stratum, entries s0 up to but not including s1. Two passes are needed,
    // as the unit count, the stratum sum and the fpc factor must be known before the first update.
    for (std::size_t s0 = 0; s0 < N;) {
        std::size_t s1 = s0 + 1;
        while (s1 < N && rob_samevalue(q.strata_var, q.list[s0], q.list[s1]))
            ++s1;
        // The test against s0, like the one against s1 in lastunit, ends units at the stratum's
        // edges. Equal PSU values in two adjacent strata are therefore different units. Without a
        // PSU variable each observation is a unit.
        auto newunit = [&](std::size_t t) {
            return !q.psu_var || t == s0 || !rob_samevalue(q.psu_var, q.list[t - 1], q.list[t]);
        };
        auto lastunit = [&](std::size_t t) {
            return !q.psu_var || t + 1 == s1 || !rob_samevalue(q.psu_var, q.list[t + 1], q.list[t]);
        };
        // The fpc state is opened anew for each stratum, so every stratum gets its own factor.
        fpc.open();
        std::fill(zh.begin(), zh.end(), 0.0);
        double nh = 0;
        for (std::size_t t = s0; t < s1; ++t) {
            if ((rc = brk_poll()) || (rc = fpc.check(q.list[t])))
                return rc;
            if (newunit(t))
                nh += 1;
            zvec(q, t, z.data());
            // Even means and ratios need centring here: their vectors cancel over the whole sample
            // but not within a stratum.
            for (int c = 0; c < n; ++c)
                zh[static_cast<std::size_t>(c)] += z[static_cast<std::size_t>(c)];
        }
        if (nh < 2)
            return rob_errline("stratum with only one PSU detected", 460);
        // For 4 units this is 1/12 before the fpc factor.
        double ch = 1 / (nh * (nh - 1));
        ch *= fpc.factor(nh, &rc);
        if (rc)
            return rc;
        for (std::size_t t = s0; t < s1; ++t) {
            if (newunit(t))
                std::fill(zi.begin(), zi.end(), 0.0);
            zvec(q, t, z.data());
            for (int c = 0; c < n; ++c)
                zi[static_cast<std::size_t>(c)] += z[static_cast<std::size_t>(c)];
            srs(t);
            if (lastunit(t))
                rob_rank1c(G.data(), n, ch, nh, zi.data(), zh.data(), tmp.data());
        }
        q.n_psu += nh;
        q.n_strata += 1;
        s0 = s1;
    }
    return 0;
}

// Stores a matrix under a user name with default row and column names.
int store_user(const std::string& name, const std::vector<double>& A, int rows, int cols, int kind)
{
    if (name.empty() || name == "*")
        return 0;
    mat_nsguard g(MAT_NS_USER);
    if (!mat_store(name.c_str(), kind, A.data(), cols, 0, rows - 1, 0, cols - 1))
        return RC_NOMEM;
    if (int rc = mat_defstripes_ns(name.c_str(), MAT_NS_USER)) {
        // A matrix whose row and column names could not be set is removed again, so none is left
        // behind without them.
        mat_dropname(name.c_str(), MAT_NS_USER);
        return rc;
    }
    return 0;
}

// Matches the words of type() to the groups of the varlist and sets q.type, which must already
// have nvars elements. Only the first letter of a word counts. With the words "mean ratio" and
// groups of one and two variables the types become mean, ratio, ratio.
int parse_types(svy_req& q, const char* text)
{
    const prs_cmdline& c = prs_cmd;
    std::vector<std::string> words;
    {
        std::string t = text;
        std::size_t a = 0;
        while ((a = t.find_first_not_of(' ', a)) != std::string::npos) {
            const std::size_t b = t.find(' ', a);
            words.push_back(t.substr(a, b == std::string::npos ? std::string::npos : b - a));
            // At the last word b is npos, from which the next search finds nothing, and the loop
            // ends.
            a = b;
        }
    }
    // The groups of the varlist: [bounds[g], bounds[g + 1]).
    std::vector<std::pair<int, int>> groups;
    // A varlist without groups is treated as one group covering all variables.
    if (c.vl_ngroups == 0) {
        groups.emplace_back(0, c.vl_count);
    } else {
        if (c.vl_bounds[0] != 0 || c.vl_bounds[c.vl_ngroups] != c.vl_count)
            return err_msg(RC_SYNTAX);
        for (int g = 0; g < c.vl_ngroups; ++g)
            groups.emplace_back(c.vl_bounds[g], c.vl_bounds[g + 1]);
    }
    if (groups.size() > 3 || words.size() != groups.size())
        return err_msg(RC_SYNTAX);
    bool seen[3] = {false, false, false};
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const char w = words[g].empty() ? '\0' : words[g][0];
        const unsigned char ty = w == 'm' ? SVY_MEAN : w == 't' ? SVY_TOTAL : w == 'r' ? SVY_RATIO : 255;
        // Each type may occur once only. Two ratio groups side by side would merge into one run,
        // and ratio_num could not tell where the second began.
        if (ty == 255 || seen[ty])
            return err_msg(RC_SYNTAX);
        seen[ty] = true;
        // Ratios come as numerator and denominator in turn, so an odd count would leave a variable
        // without partner.
        if (ty == SVY_RATIO && (groups[g].second - groups[g].first) % 2 != 0)
            return err_msg(RC_SYNTAX);
        for (int v = groups[g].first; v < groups[g].second; ++v)
            q.type[static_cast<std::size_t>(v)] = ty;
    }
    return 0;
}

}  // namespace

// Returns 0 for an empty sample and for zero divisors too; callers have to look at N and errcode
// to notice them.
int cmd__svy(int)
{
    prs_cmdline& c = prs_cmd;
    if (int rc = prs_standard(svy_syntax))
        return rc;
    svy_req q;
    int v = 0;
    q.strata_var = prs_opt_varlist("strata", 3, &v, 1) == 1 ? v : 0;
    q.psu_var = prs_opt_varlist("psu", 3, &v, 1) == 1 ? v : 0;
    q.fpc_var = prs_opt_varlist("fpc", 3, &v, 1) == 1 ? v : 0;
    q.by_var = prs_opt_varlist("by", 2, &v, 1) == 1 ? v : 0;
    q.nby = prs_opt_int("nby", 3, 1);
    char types[40], bname[40], vname[40], vsrs[40], oname[40], pname[40];
    prs_opt_words("type", 1, types, 21, 3);
    prs_opt_words("b", 1, bname, 33, 1);
    prs_opt_words("variance", 1, vname, 33, 1);
    prs_opt_words("vsrs", 4, vsrs, 33, 1);
    oname[0] = pname[0] = '\0';
    // obs() and npop() are read only with several by-groups; otherwise their names stay empty and
    // store_user skips them.
    if (q.nby > 1) {
        prs_opt_words("obs", 3, oname, 33, 1);
        prs_opt_words("npop", 4, pname, 33, 1);
    }
    if (q.by_var && vsrs[0])
        q.srssubpop = prs_opt_find(false, 3, "srssubpop") != 0;
    if (int rc = prs_opt_check())
        return rc;
    // Several groups need type() to tell them apart, and nby() other than 1 makes sense only with
    // by().
    if ((!types[0] && c.vl_ngroups > 1) || (!q.by_var && q.nby != 1) || (q.by_var && q.nby < 1))
        return err_msg(RC_SYNTAX);
    for (const char* nm : {bname, vname, oname, pname})
        if (nm[0])
            if (int rc = mat_checkname(nm, nullptr))
                return rc;
    // "*" asks for the simple random sampling variance without a matrix, so it is exempt from the
    // name check; r(Var_srs) can still be set.
    if (vsrs[0] && std::strcmp(vsrs, "*") != 0)
        if (int rc = mat_checkname(vsrs, nullptr))
            return rc;
    q.vsrs = vsrs[0] != '\0';
    q.b_name = bname;
    q.v_name = vname;
    q.vsrs_name = vsrs;
    q.obs_name = oname;
    q.npop_name = pname;
    est_wgtassumed(prs_pweight);
    q.weighted = est_hasweights();
    q.nvars = c.vl_count;
    // Means are the default; this also gives parse_types the vector it writes into.
    q.type.assign(static_cast<std::size_t>(q.nvars), SVY_MEAN);
    if (types[0]) {
        tok_stateguard keep;
        if (int rc = parse_types(q, types))
            return rc;
    }
    res_rclass_begin();
    q.n = q.nby * q.nvars;
    // The limit applies to n with the denominators included, so a ratio pair uses two entries per
    // by-group although it yields one estimate.
    if (q.nby > settings.matsize || q.n > settings.matsize)
        return err_msg(908);
    std::vector<double> G, S;
    try {
        q.T.assign(static_cast<std::size_t>(q.n), 0.0);
        q.ng.assign(static_cast<std::size_t>(q.nby), 0.0);
        q.Wg.assign(static_cast<std::size_t>(q.nby), 0.0);
        G.assign(static_cast<std::size_t>(q.n) * q.n, 0.0);
        if (q.vsrs)
            S.assign(static_cast<std::size_t>(q.n) * q.n, 0.0);
    } catch (const std::bad_alloc&) {
        return err_msg(RC_NOMEM_OS);
    }
    if (int rc = mark(q))
        return rc;
    // No matrix is stored in this case; r(N) and its old-style counterpart are set to 0.
    if (q.list.empty()) {
        rob_noobs_note();
        res_r_scalar("N", 0);
        res_store.oldres[1] = 0;
        return 0;
    }
    {
        // The sort of the list by strata and PSUs carries weights and groups.
        std::vector<double> wmap(static_cast<std::size_t>(ds_nobs()) + 1, 0.0);
        std::vector<int> gmap(static_cast<std::size_t>(ds_nobs()) + 1, 0);
        for (std::size_t t = 0; t < q.list.size(); ++t) {
            wmap[static_cast<std::size_t>(q.list[t])] = q.wt[t];
            gmap[static_cast<std::size_t>(q.list[t])] = q.grp[t];
        }
        rob_sortlist(q.list, q.strata_var, q.psu_var);
        for (std::size_t t = 0; t < q.list.size(); ++t) {
            q.wt[t] = wmap[static_cast<std::size_t>(q.list[t])];
            q.grp[t] = gmap[static_cast<std::size_t>(q.list[t])];
        }
    }
    if (int rc = accumulate(q, G, S))
        return rc;
    const int n = q.n;
    const double N = static_cast<double>(q.list.size());
    // The estimates and their scales.
    std::vector<double> est(static_cast<std::size_t>(n), 0.0), scale(static_cast<std::size_t>(n), 1.0);
    // A mean or ratio: the total over its divisor, scaled by 1/divisor^2; a
    // zero divisor gives 1e99, a zero scale and the error code.
    auto divide = [&](int e, double div, int code) {
        if (div == 0) {
            q.errcode = code;
            est[e] = kNoEstimate;
            // A zero scale clears the whole row and column, so the failed estimate shows zero
            // variance and covariances and the others are unaffected.
            scale[e] = 0;
        } else {
            est[e] = q.T[static_cast<std::size_t>(e)] / div;
            scale[e] = 1 / (div * div);
        }
    };
    for (int vv = 0; vv < q.nvars; ++vv) {
        for (int g = 1; g <= q.nby; ++g) {
            const int e = entry(q, vv, g);
            switch (q.type[static_cast<std::size_t>(vv)]) {
            case SVY_MEAN: divide(e, q.Wg[static_cast<std::size_t>(g - 1)], 3); break;
            case SVY_TOTAL: est[e] = q.T[static_cast<std::size_t>(e)]; break;
            default:
                if (ratio_num(q, vv))
                    divide(e, q.T[static_cast<std::size_t>(entry(q, vv + 1, g))], 4);
                break;
            }
        }
    }
    rob_mirror(G.data(), n);
    // The cell of entries i and j is a product of two vector entries, so each side brings its own
    // scale. For a mean with W = 2 the diagonal cell gets 1/4 * 1/4 = 1/16.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            G[static_cast<std::size_t>(i) * n + j] *= scale[i] * scale[j];
    if (q.vsrs) {
        rob_mirror(S.data(), n);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                S[static_cast<std::size_t>(i) * n + j] *= scale[i] * scale[j];
    }
    // Drop the denominators' entries.
    std::vector<int> keep;
    std::vector<int> keepgrp;
    for (int vv = 0; vv < q.nvars; ++vv) {
        if (q.type[static_cast<std::size_t>(vv)] == SVY_RATIO && !ratio_num(q, vv))
            continue;
        for (int g = 1; g <= q.nby; ++g) {
            keep.push_back(entry(q, vv, g));
            keepgrp.push_back(g);
        }
    }
    // At most n, and smaller exactly when there are ratios.
    const int m = static_cast<int>(keep.size());
    // Picks the kept rows and columns and leaves the order of the entries unchanged, so b, the
    // variances and the by-group counts line up.
    auto compact = [&](const std::vector<double>& A) {
        std::vector<double> R(static_cast<std::size_t>(m) * m);
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < m; ++j)
                R[static_cast<std::size_t>(i) * m + j] = A[static_cast<std::size_t>(keep[i]) * n + keep[j]];
        return R;
    };
    const std::vector<double> Gc = compact(G);
    std::vector<double> b(static_cast<std::size_t>(m));
    for (int i = 0; i < m; ++i)
        b[static_cast<std::size_t>(i)] = est[static_cast<std::size_t>(keep[i])];
    // The matrices are stored one after another and the first failure stops the rest; those
    // already stored remain.
    int rc = store_user(q.v_name, Gc, m, m, MAT_SYM);
    double var_srs = DS_MISSING;
    if (!rc && q.vsrs) {
        std::vector<double> Sc = compact(S);
        const double wsub = q.Wg[0];
        // The totals' rows and columns of by-group g: 1/b.
        std::vector<double> f(static_cast<std::size_t>(m), 1.0);
        // Only totals need this: uvec multiplied their x by bt, whereas means and ratios were
        // already brought to scale by their divisors. A zero base gives a zero row and column.
        for (int i = 0; i < m; ++i) {
            const int vv = keep[i] / q.nby;
            if (q.type[static_cast<std::size_t>(vv)] != SVY_TOTAL)
                continue;
            const int g = keepgrp[i];
            const double bt = q.srssubpop ? (q.nby == 1 ? wsub : q.Wg[static_cast<std::size_t>(g - 1)]) : q.Nhat;
            f[i] = bt == 0 ? 0 : 1 / bt;
        }
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < m; ++j)
                Sc[static_cast<std::size_t>(i) * m + j] *= f[i] * f[j];
        // Each by-group has its own factor here. Cells joining two by-groups need none: with
        // srssubpop each vector is nonzero in one by-group only, so they are zero already.
        if (q.srssubpop) {
            for (int g = 1; g <= q.nby; ++g) {
                const double ng = q.ng[static_cast<std::size_t>(g - 1)], Wg = q.Wg[static_cast<std::size_t>(g - 1)];
                // One observation or none gives variance 0 instead of a division by zero. With ng
                // = 10 and Wg = 100 the factor is 100/9, and with fpc() it becomes 100/9 * 0.9 =
                // 10.
                double fac = ng <= 1 ? 0 : Wg / (ng - 1);
                // The sampling fraction is the count over the weight sum, which takes the weight
                // sum as the population size; the values of the fpc variable do not enter.
                if (q.fpc_var)
                    fac *= Wg == 0 ? 0 : 1 - ng / Wg;
                for (int i = 0; i < m; ++i)
                    for (int j = 0; j < m; ++j)
                        if (keepgrp[i] == g && keepgrp[j] == g)
                            Sc[static_cast<std::size_t>(i) * m + j] *= fac;
            }
        } else {
            // Here the whole sample is one population, group 0 included, so one factor serves all
            // cells.
            double fac = N <= 1 ? 0 : q.Nhat / (N - 1);
            if (q.fpc_var)
                fac *= q.Nhat == 0 ? 0 : 1 - N / q.Nhat;
            for (double& x : Sc)
                x *= fac;
        }
        // Returned only when there is a single estimate, so the first cell is then the entire
        // matrix.
        var_srs = Sc[0];
        rc = store_user(q.vsrs_name, Sc, m, m, MAT_SYM);
    }
    if (!rc)
        rc = store_user(q.b_name, b, 1, m, MAT_FULL);
    if (!rc && q.nby > 1) {
        // One value per estimate, not per by-group: the counts of a by-group repeat for every
        // variable, so these rows have the same columns as b.
        std::vector<double> ob(static_cast<std::size_t>(m)), np(static_cast<std::size_t>(m));
        for (int i = 0; i < m; ++i) {
            ob[static_cast<std::size_t>(i)] = q.ng[static_cast<std::size_t>(keepgrp[i] - 1)];
            np[static_cast<std::size_t>(i)] = q.Wg[static_cast<std::size_t>(keepgrp[i] - 1)];
        }
        rc = store_user(q.obs_name, ob, 1, m, MAT_FULL);
        if (!rc)
            rc = store_user(q.npop_name, np, 1, m, MAT_FULL);
    }
    // A pending break takes precedence over whatever error code the storing gave.
    if (rc)
        return break_rc ? RC_BREAK : rc;
    // The old-style results have fixed positions; a result that does not apply leaves its slot
    // unset here instead of moving the later ones up.
    double* o = res_store.oldres;
    res_r_scalar("N", N);
    res_r_scalar("N_strata", q.n_strata);
    res_r_scalar("N_psu", q.n_psu);
    res_r_scalar("N_pop", q.Nhat);
    o[1] = N;
    o[2] = q.n_strata;
    o[3] = q.n_psu;
    o[4] = q.Nhat;
    if (q.by_var) {
        res_r_scalar("N_by", q.nby);
        o[5] = q.nby;
    }
    // With by() and nby 1 these describe the subpopulation, while N and N_pop also include group
    // 0. Without by() the two pairs agree.
    if (q.nby == 1) {
        res_r_scalar("N_sub", q.ng[0]);
        res_r_scalar("N_subpop", q.Wg[0]);
        o[6] = q.ng[0];
        o[7] = q.Wg[0];
    }
    if (m == 1) {
        res_r_scalar("estimate", b[0]);
        res_r_scalar("Var", Gc[0]);
        o[8] = b[0];
        o[9] = Gc[0];
        if (q.vsrs) {
            res_r_scalar("Var_srs", var_srs);
            o[10] = var_srs;
        }
    }
    // 0 means that no divisor was zero.
    res_r_scalar("errcode", q.errcode);
    o[11] = q.errcode;
    return 0;
}
