// Multinomial logit: the outcomes of the dependent variable (2 to 50 distinct
// values), one of them the base whose coefficients are 0, one equation of
// coefficients per other outcome; linear constraints by reparameterization,
// scores per equation, robust variance through the survey-design engine, and
// the display with relative-risk ratios.  Typed without a varlist `mlogit`
// redisplays its last results.
//
// Parameters: one block of p = regressors (+ 1 with a constant) per non-base
// outcome, in ascending order of outcome value, the constant last in each.
#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

#include "likelihood_private.h"
#include "zanto/platform/break.h"
#include "zanto/estimation/est_tests.h"
#include "zanto/core/interp_state.h"
#include "zanto/data/labels.h"
#include "zanto/matrix/matrix.h"
#include "zanto/core/nobj.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/lang/parse.h"

namespace {

// Sizes both arrays of mlog_outcomes; mlog_scan returns error 149 before a 51st distinct value
// could be written past their end.
constexpr int kMaxCat = 50;

// The outcome record, stored whole as the estimation object "mlogit".
struct mlog_outcomes {
    // An input to mlog_scan when the user names the base, otherwise its output.
    double basevalue;
    // Distinct outcomes in ascending order, the base included; the first ncat entries are in use,
    // and wcount runs parallel to it.
    double values[kMaxCat];
    double wcount[kMaxCat];
    // Zero-based index of the base in values; the stored result ibasecat is this plus one.
    std::int32_t ibase;
    std::int32_t ncat;
    std::uint8_t hascns;
    char cnstext[101];
};

// The map between the free parameters a and all parameters: b = T [kk; a].
struct cns_map {
    // Also the split point in the columns of T: columns 0 to h-1 multiply kk, the rest multiply a.
    int h = 0;  // constraints
    int kfull = 0;
    std::vector<double> T;   // kfull x kfull
    std::vector<double> kk;  // h
    // Element i of b. With T row (1, 1), h = 1, kk = 2 and a = 0.5 it gives 1*2 + 1*0.5 = 2.5. The
    // vector a needs kfull - h entries.
    double full(const double* a, int i) const
    {
        const double* Ti = T.data() + static_cast<std::size_t>(i) * kfull;
        double s = 0;
        for (int j = 0; j < h; ++j)
            s += Ti[j] * kk[static_cast<std::size_t>(j)];
        for (int j = h; j < kfull; ++j)
            s += Ti[j] * a[j - h];
        return s;
    }
};

// Holds the sample and the outcome record by reference, so both must outlive it. mlog_estimate
// initializes it by position, so a new or moved field needs the same change there.
struct mlog_fitdata {
    const lik_sample& s;
    const mlog_outcomes& oc;
    std::vector<int> yidx;  // per observation: its equation, -1 the base
    int p = 0;              // parameters per equation
    bool cons = true;
    // Null means no constraints. It points at a local of mlog_fit and is valid during that call
    // only; mlog_scores and mlog_robust run later, take parameters in the full space and do not
    // read it.
    const cns_map* cns = nullptr;
    // Sized by mlog_fit when there are constraints, so the evaluator need not allocate them at
    // each call; mutable because the evaluator sees this struct as const.
    mutable std::vector<double> bf, gf, Hf;  // full-space work arrays (constraints)
};

// The equation of outcome index i (-1 for the base).
int eq_of(const mlog_outcomes& oc, int i) { return i == oc.ibase ? -1 : (i < oc.ibase ? i : i - 1); }

// The criterion over all kfull parameters (b full), its gradient g and the
// upper triangle of H (stride ms), deriv as for the maximizer.
int mlog_full(const mlog_fitdata& d, int kfull, const double* b, double* crit, double* g, double* H, int ms, int deriv)
{
    const int ne = d.oc.ncat - 1;
    const int p = d.p;
    const int nx = d.s.nx;
    *crit = 0;
    // Clearing from the diagonal rightwards is enough: the loop adds to the upper triangle and the
    // mirror step at the end overwrites the lower one.
    if (deriv) {
        std::fill(g, g + kfull, 0.0);
        for (int i = 0; i < kfull; ++i)
            std::fill(H + static_cast<std::size_t>(i) * ms + i, H + static_cast<std::size_t>(i) * ms + kfull, 0.0);
    }
    std::vector<double> x(static_cast<std::size_t>(p)), e(static_cast<std::size_t>(ne)),
        pr(static_cast<std::size_t>(ne));
    double c = 0;
    bool missing = false;
    for (std::size_t o = 0; o < d.s.n(); ++o) {
        if (int rc = brk_poll())
            return rc;
        const double* xo = d.s.x(o);
        for (int m = 0; m < nx; ++m)
            x[static_cast<std::size_t>(m)] = xo[m];
        if (d.cons)
            x[static_cast<std::size_t>(nx)] = 1;
        // The base has xb = 0, hence exp(0) = 1; S starts from that term and becomes the
        // denominator of the probabilities.
        double S = 1;
        for (int j = 0; j < ne; ++j) {
            const double* bj = b + static_cast<std::size_t>(j) * p;
            double xb = 0;
            for (int m = 0; m < p; ++m)
                xb += x[static_cast<std::size_t>(m)] * bj[m];
            e[static_cast<std::size_t>(j)] = std::exp(xb);
            S += e[static_cast<std::size_t>(j)];
        }
        // An exponential overflows once xb passes about 709. One such observation makes the whole
        // criterion missing, and g and H are then incomplete sums that must not be used.
        if (!std::isfinite(S)) {
            missing = true;
            continue;
        }
        const int y = d.yidx[o];
        const double w = d.s.w[o];
        // Adds -w log P(observed outcome). With all coefficients 0 and three outcomes S is 3, so
        // the observation adds w * log 3, about 1.0986 w. If the observed outcome's exponential
        // underflows to 0 the sum becomes infinite, which the finiteness test at the end turns
        // into missing.
        c -= w * std::log((y < 0 ? 1 : e[static_cast<std::size_t>(y)]) / S);
        if (!deriv)
            continue;
        for (int j = 0; j < ne; ++j)
            pr[static_cast<std::size_t>(j)] = e[static_cast<std::size_t>(j)] / S;
        for (int j = 0; j < ne; ++j) {
            const double pj = pr[static_cast<std::size_t>(j)];
            // Derivative of the criterion with respect to xb of equation j; an observation in the
            // base has y = -1 and so matches no equation.
            const double gj = w * (pj - (y == j ? 1 : 0));
            for (int m = 0; m < p; ++m)
                g[j * p + m] += gj * x[static_cast<std::size_t>(m)];
            for (int l = j; l < ne; ++l) {
                // Weight of block (j, l) of the Hessian: w pj (1 - pj) on the diagonal, -w pj pl
                // off it. With pj = 0.5 and pl = 0.25 these are 0.25 w and -0.125 w.
                const double f = w * ((j == l ? pj : 0) - pj * pr[static_cast<std::size_t>(l)]);
                for (int m = 0; m < p; ++m) {
                    double* Hr = H + static_cast<std::size_t>(j * p + m) * ms + l * p;
                    const double fm = f * x[static_cast<std::size_t>(m)];
                    // A diagonal block is filled from its own diagonal on; a block with l > j lies
                    // wholly above the diagonal of H and needs all p columns.
                    for (int n = (j == l ? m : 0); n < p; ++n)
                        Hr[n] += fm * x[static_cast<std::size_t>(n)];
                }
            }
        }
    }
    *crit = missing || !std::isfinite(c) ? DS_MISSING : c;
    // Callers read whole rows of H, as the constraint products in mlog_eval do, so the upper
    // triangle is copied below the diagonal.
    if (deriv)
        for (int i = 0; i < kfull; ++i)
            for (int j = i + 1; j < kfull; ++j)
                H[static_cast<std::size_t>(j) * ms + i] = H[static_cast<std::size_t>(i) * ms + j];
    return break_rc;
}

struct mlog_eval {
    const mlog_fitdata& d;

    int operator()(ml_state& st, const double* b, double* crit, double* g, double* H, int deriv) const
    {
        ml_zeroderiv(st, crit, g, H, deriv);
        const int ms = settings.matsize;
        if (!d.cns)
            return mlog_full(d, st.k, b, crit, g, H, ms, deriv);
        // Constraints: evaluate at b = T [kk; a], then g_a = (g T)[h:] and
        // H_a = (T' H T)[h:, h:].
        const cns_map& c = *d.cns;
        // The maximizer works on ka parameters, so the first ka entries of b are read, and g and H
        // are filled to that size.
        const int kf = c.kfull, h = c.h, ka = kf - h;
        for (int i = 0; i < kf; ++i)
            d.bf[static_cast<std::size_t>(i)] = c.full(b, i);
        // The inner Hessian is packed with stride kf, while the H handed back to the maximizer has
        // stride matsize; the two must not be mixed.
        if (int rc = mlog_full(d, kf, d.bf.data(), crit, d.gf.data(), d.Hf.data(), kf, deriv))
            return rc;
        if (!deriv)
            return break_rc;
        const double* T = c.T.data();
        // The first h columns of T are skipped because they multiply kk, which is constant and has
        // no derivative.
        for (int a = 0; a < ka; ++a) {
            double s = 0;
            for (int i = 0; i < kf; ++i)
                s += d.gf[static_cast<std::size_t>(i)] * T[static_cast<std::size_t>(i) * kf + h + a];
            g[a] = s;
        }
        // H T_a is formed first (kf x ka), then multiplied by T_a' from the left; two passes
        // replace a fourfold loop over both index pairs.
        std::vector<double> HT(static_cast<std::size_t>(kf) * ka);
        for (int i = 0; i < kf; ++i)
            for (int a = 0; a < ka; ++a) {
                double s = 0;
                for (int j = 0; j < kf; ++j)
                    s += d.Hf[static_cast<std::size_t>(i) * kf + j] * T[static_cast<std::size_t>(j) * kf + h + a];
                HT[static_cast<std::size_t>(i) * ka + a] = s;
            }
        for (int a = 0; a < ka; ++a)
            for (int bb = 0; bb < ka; ++bb) {
                double s = 0;
                for (int i = 0; i < kf; ++i)
                    s += T[static_cast<std::size_t>(i) * kf + h + a] * HT[static_cast<std::size_t>(i) * ka + bb];
                H[static_cast<std::size_t>(a) * ms + bb] = s;
            }
        return break_rc;
    }
};

// ---- the outcome scan --------------------------------------------------------------------

int mlog_scan(ml_state& st, mlog_outcomes& oc, bool base_given, const lik_sample& s)
{
    oc.ncat = 0;
    double wsum = 0;
    for (std::size_t o = 0; o < s.n(); ++o) {
        if (int rc = brk_poll())
            return rc;
        const double y = s.y[o], w = s.w[o];
        int i = 0;
        // Linear search for the insertion point. With values 1, 3 and y = 2 it stops at i = 1, so
        // 3 moves up one slot and 2 takes its place.
        while (i < oc.ncat && oc.values[i] < y)
            ++i;
        if (i == oc.ncat || oc.values[i] != y) {
            if (oc.ncat == kMaxCat)
                return out_errline("too many categories\n", 149);
            // Both arrays shift together so that counts stay with their values. The check above
            // guarantees ncat < kMaxCat, so the one extra slot exists.
            std::move_backward(oc.values + i, oc.values + oc.ncat, oc.values + oc.ncat + 1);
            std::move_backward(oc.wcount + i, oc.wcount + oc.ncat, oc.wcount + oc.ncat + 1);
            oc.values[i] = y;
            oc.wcount[i] = 0;
            ++oc.ncat;
        }
        oc.wcount[i] += w;
        wsum += w;
    }
    // Default base is the outcome with the largest weighted count; the strict comparison lets the
    // smallest value win a tie. Counts of 10, 25, 25 choose index 1.
    if (!base_given) {
        int best = 0;
        for (int i = 1; i < oc.ncat; ++i)
            if (oc.wcount[i] > oc.wcount[best])
                best = i;
        oc.ibase = best;
        oc.basevalue = oc.ncat ? oc.values[best] : DS_MISSING;
    } else {
        // The match is exact, and the value must occur in the estimation sample. This test
        // precedes the sample-size checks, so a named base with an empty sample reports the base
        // as not found.
        oc.ibase = -1;
        for (int i = 0; i < oc.ncat; ++i)
            if (oc.values[i] == oc.basevalue)
                oc.ibase = i;
        if (oc.ibase < 0)
            return out_errline("basecategory not found\n", RC_NOTFOUND);
    }
    if (s.n() < 2)
        return err_msg(RC_INSUFFOBS);
    if (oc.ncat < 2)
        return out_errline("too few categories\n", 148);
    // The sum of weights; mlog_robust reads it back for the design and for the observation count
    // under frequency weights.
    st.w_determined[1] = wsum;
    return 0;
}

// "_bv" (the non-base values ascending, the base last) and, with a value
// label on the dependent variable, "_bn".
int mlog_valuematrix(const mlog_outcomes& oc)
{
    // For values 1, 2, 3 with base 2 the row is 1, 3, 2. Position j is thus equation j and
    // position ncat-1 the base, the same indices that mlog_fit and mlog_display pass to
    // est_outcomelabel.
    std::vector<double> v;
    for (int i = 0; i < oc.ncat; ++i)
        if (i != oc.ibase)
            v.push_back(oc.values[i]);
    v.push_back(oc.basevalue);
    mat_nsguard ns(MAT_NS_EST);
    if (!mat_storerow("_bv", v.data(), 0, oc.ncat - 1))
        return RC_NOMEM;
    est_bnfromlabels(prs_vl_var(0));
    return 0;
}

// ---- constraints ----------------------------------------------------------------------------

int redundant() { return out_errline("redundant or inconsistent constraints\n", 412); }

// Whether the first n rows (ac columns, stride matsize) are linearly
// dependent: Gram-Schmidt in order, a row whose remainder is below 1e-12 of
// its length counts as dependent.  The orthonormalization itself only
// catches a remainder of exactly zero, which rounding rarely leaves when a
// constraint repeats another.
bool dependent_rows(const std::vector<double>& A, int n, int ac)
{
    const int ms = settings.matsize;
    std::vector<std::vector<double>> q;
    for (int i = 0; i < n; ++i) {
        // A working copy of the row, reduced by the unit vectors kept so far; the dot products use
        // the already reduced r, which limits rounding error.
        std::vector<double> r(A.begin() + static_cast<std::ptrdiff_t>(i) * ms,
                              A.begin() + static_cast<std::ptrdiff_t>(i) * ms + ac);
        double n0 = 0;
        for (double v : r)
            n0 += v * v;
        for (const auto& u : q) {
            double dot = 0;
            for (int j = 0; j < ac; ++j)
                dot += r[static_cast<std::size_t>(j)] * u[static_cast<std::size_t>(j)];
            for (int j = 0; j < ac; ++j)
                r[static_cast<std::size_t>(j)] -= dot * u[static_cast<std::size_t>(j)];
        }
        double n1 = 0;
        for (double v : r)
            n1 += v * v;
        // Squared lengths are compared, hence 1e-24 for a ratio of 1e-12. Written as a negated
        // "greater" so that an all-zero row (0 > 0 is false) and a NaN also count as dependent.
        if (!(n1 > 1e-24 * n0))
            return true;
        const double len = std::sqrt(n1);
        for (double& v : r)
            v /= len;
        q.push_back(std::move(r));
    }
    return false;
}

// The reparameterization from "Cns" (h x (kfull + 1)).
int mlog_prepcns(cns_map& cm, int kfull, std::vector<double>& start, int* kfree)
{
    mat_nsguard ns(MAT_NS_EST);
    mat_desc C;
    // The last column of "Cns" is the right-hand side, hence one column more than there are
    // parameters.
    if (!mat_open("Cns", &C) || C.cols != kfull + 1)
        return err_msg(RC_CONFORMABILITY);
    const int h = C.rows;
    std::vector<double> cn(static_cast<std::size_t>(h) * kfull), cv(static_cast<std::size_t>(h));
    for (int i = 0; i < h; ++i) {
        for (int j = 0; j < kfull; ++j)
            cn[static_cast<std::size_t>(i) * kfull + j] = mat_get(&C, i, j);
        cv[static_cast<std::size_t>(i)] = mat_get(&C, i, kfull);
    }
    // Orthonormalizes the rows of A, carrying B along, by way of named matrices, and returns both
    // packed without the matsize stride. The solution below depends on B having undergone the same
    // row operations as A.
    auto ortho = [&](const char* a, const std::vector<double>& A, int ac, const char* bname,
                     const std::vector<double>& B, int bc, std::vector<double>& Aout,
                     std::vector<double>& Bout) -> int {
        if (dependent_rows(A, h, ac))
            return redundant();
        if (!mat_storefull(a, A.data(), h, ac) || !mat_storefull(bname, B.data(), h, bc))
            return RC_NOMEM;
        const int rc = mat_orthorows(a, bname);
        // Tested before rc so that a user's break is returned as such and not reported as
        // redundant constraints.
        if (break_rc)
            return static_cast<int>(break_rc);
        if (rc)
            return redundant();
        mat_desc da, db;
        mat_open(a, &da);
        Aout.assign(static_cast<std::size_t>(h) * ac, 0.0);
        mat_copyout(&da, Aout.data());
        mat_open(bname, &db);
        Bout.assign(static_cast<std::size_t>(h) * bc, 0.0);
        mat_copyout(&db, Bout.data());
        return 0;
    };
    std::vector<double> Q, c;
    {
        // mat_storefull takes a matsize-stride array.
        const int ms = settings.matsize;
        std::vector<double> A(static_cast<std::size_t>(ms) * ms, 0.0), B(static_cast<std::size_t>(ms) * ms, 0.0);
        for (int i = 0; i < h; ++i) {
            for (int j = 0; j < kfull; ++j)
                A[static_cast<std::size_t>(i) * ms + j] = cn[static_cast<std::size_t>(i) * kfull + j];
            B[static_cast<std::size_t>(i) * ms] = cv[static_cast<std::size_t>(i)];
        }
        if (int rc = ortho("cnst", A, kfull, "cval", B, 1, Q, c))
            return rc;
    }
    // Pivots: per row the first parameter not yet a pivot above 1e-4.
    std::vector<int> pivot(static_cast<std::size_t>(h), -1);
    std::vector<bool> ispiv(static_cast<std::size_t>(kfull), false);
    // Each row claims a parameter of its own to be solved for. The 1e-4 threshold keeps near-zero
    // entries from becoming pivots; rows of Q have unit length, so it is relative to 1.
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < kfull; ++j)
            if (!ispiv[static_cast<std::size_t>(j)] && std::fabs(Q[static_cast<std::size_t>(i) * kfull + j]) > 1e-4) {
                pivot[static_cast<std::size_t>(i)] = j;
                ispiv[static_cast<std::size_t>(j)] = true;
                break;
            }
    for (int i = 0; i < h; ++i)
        if (pivot[static_cast<std::size_t>(i)] < 0)
            return redundant();
    // What remains free after one parameter is given up per constraint: 6 parameters and 2
    // constraints leave 4.
    const int ka = kfull - h;
    std::vector<int> freeidx;
    for (int j = 0; j < kfull; ++j)
        if (!ispiv[static_cast<std::size_t>(j)])
            freeidx.push_back(j);
    {
        // A gets the h x h block of pivot columns, B the free columns with the right-hand side
        // last, in column ka. The second call to ortho also rejects a pivot block whose rows are
        // dependent, which the entry-by-entry choice of pivots does not rule out.
        const int ms = settings.matsize;
        std::vector<double> A(static_cast<std::size_t>(ms) * ms, 0.0), B(static_cast<std::size_t>(ms) * ms, 0.0);
        for (int i = 0; i < h; ++i) {
            for (int r = 0; r < h; ++r)
                A[static_cast<std::size_t>(i) * ms + r] =
                    Q[static_cast<std::size_t>(i) * kfull + pivot[static_cast<std::size_t>(r)]];
            for (int f = 0; f < ka; ++f)
                B[static_cast<std::size_t>(i) * ms + f] =
                    Q[static_cast<std::size_t>(i) * kfull + freeidx[static_cast<std::size_t>(f)]];
            B[static_cast<std::size_t>(i) * ms + ka] = c[static_cast<std::size_t>(i)];
        }
        std::vector<double> O, M;
        if (int rc = ortho("ocns", A, h, "ocn2", B, ka + 1, O, M))
            return rc;
        cm.h = h;
        cm.kfull = kfull;
        cm.kk.assign(static_cast<std::size_t>(h), 0.0);
        for (int i = 0; i < h; ++i)
            cm.kk[static_cast<std::size_t>(i)] = M[static_cast<std::size_t>(i) * (ka + 1) + ka];
        // Pivot r's coefficients on the free parameters: (O' M_F)[r].
        cm.T.assign(static_cast<std::size_t>(kfull) * kfull, 0.0);
        // A free parameter is its own element of a, so its row of T is a single 1 in column h + f.
        for (int f = 0; f < ka; ++f)
            cm.T[static_cast<std::size_t>(freeidx[static_cast<std::size_t>(f)]) * kfull + h + f] = 1;
        for (int r = 0; r < h; ++r) {
            double* Tr = cm.T.data() + static_cast<std::size_t>(pivot[static_cast<std::size_t>(r)]) * kfull;
            // O is square with orthonormal rows, so its transpose is its inverse; this part of the
            // row multiplies kk.
            for (int j = 0; j < h; ++j)
                Tr[j] = O[static_cast<std::size_t>(j) * h + r];
            for (int f = 0; f < ka; ++f) {
                double s = 0;
                for (int i = 0; i < h; ++i)
                    s += O[static_cast<std::size_t>(i) * h + r] * M[static_cast<std::size_t>(i) * (ka + 1) + f];
                // The minus sign comes from moving the free columns to the right-hand side of the
                // constraint.
                Tr[h + f] = -s;
            }
        }
        // A single row, so the matsize stride that mat_storefull expects does not matter here.
        if (!mat_storefull("kk", cm.kk.data(), 1, h))
            return RC_NOMEM;
    }
    // Starting values of pivots are dropped, since the constraints determine them. With pivot 1 of
    // four parameters, start (s0, s1, s2, s3) becomes (s0, s2, s3, 0).
    std::vector<double> a(static_cast<std::size_t>(ka));
    for (int f = 0; f < ka; ++f)
        a[static_cast<std::size_t>(f)] = start[static_cast<std::size_t>(freeidx[static_cast<std::size_t>(f)])];
    std::fill(start.begin(), start.end(), 0.0);
    std::copy(a.begin(), a.end(), start.begin());
    *kfree = ka;
    return 0;
}

// ---- scores and robust variance ----------------------------------------------------------------

int mlog_scores(int first, const mlog_fitdata& d, const double* b)
{
    const int ne = d.oc.ncat - 1, p = d.p, nx = d.s.nx;
    std::vector<double> xb(static_cast<std::size_t>(ne)), e(static_cast<std::size_t>(ne));
    for (std::size_t o = 0; o < d.s.n(); ++o) {
        if (int rc = brk_poll())
            return rc;
        const double* xo = d.s.x(o);
        double W = 0;
        int top = 0;
        bool over = false;
        for (int j = 0; j < ne; ++j) {
            const double* bj = b + static_cast<std::size_t>(j) * p;
            double v = d.cons ? bj[nx] : 0;
            for (int m = 0; m < nx; ++m)
                v += xo[m] * bj[m];
            xb[static_cast<std::size_t>(j)] = v;
            // Tracks the equation with the largest xb; it decides the probabilities if an
            // exponential overflows.
            if (v > xb[static_cast<std::size_t>(top)])
                top = j;
            e[static_cast<std::size_t>(j)] = math_exp(v);
            if (lik_missing(e[static_cast<std::size_t>(j)]))
                over = true;
            else
                W += e[static_cast<std::size_t>(j)];
        }
        const int y = d.yidx[o];
        for (int j = 0; j < ne; ++j) {
            // With exponentials 1 and 2 the denominator is 4, so the probabilities are 0.25 and
            // 0.5, and y = 1 gives scores -0.25 and 0.5. After an overflow the ratio cannot be
            // formed, so the equation with the largest xb gets probability 1 and the others 0, its
            // limit when one index dominates.
            const double pj = over ? (j == top ? 1 : 0) : e[static_cast<std::size_t>(j)] / (1 + W);
            ds_putnum(first + j, d.s.obs[o], (y == j ? 1 : 0) - pj);
        }
    }
    return 0;
}

// Replaces the stored model-based "VCE" by the robust one and posts a Wald test in place of the
// likelihood-ratio chi2. It must run after mlog_fit, which stores "VCE" and "_b", and after
// mlog_scores, whose variables it names in the design.
int mlog_robust(const ml_state& st, const mlog_fitdata& d, int first, int clustvar, bool hascns, int kfull)
{
    const int ne = d.oc.ncat - 1, p = d.p, nx = d.s.nx;
    rob_design r;
    rob_initdesign(r);
    r.neq = ne;
    r.k = kfull;
    r.col_vars.clear();
    r.eq_ranges.clear();
    r.score_vars.clear();
    for (int j = 0; j < ne; ++j) {
        // The columns repeat the same regressors for each equation, with 0 standing for the
        // constant; variable 0 of the list is the dependent variable, hence m + 1.
        for (int m = 0; m < nx; ++m)
            r.col_vars.push_back(prs_vl_var(m + 1));
        if (d.cons)
            r.col_vars.push_back(0);
        // First and last column of the equation, both inclusive: with p = 3 the ranges are (0, 2)
        // and (3, 5). They must follow the block order of the parameters.
        r.eq_ranges.emplace_back(j * p, j * p + p - 1);
        r.score_vars.push_back(first + j);
    }
    r.ncols1 = kfull;
    r.sample_var = est_state.ycode;
    r.psu_var = clustvar;
    r.n = st.nobs;
    if (est_hasweights()) {
        r.wgt_var = est_state.wvar;
        r.sum_w = st.w_determined[1];
        // A frequency weight stands for repeated observations, so n is the sum of weights, rounded
        // to the nearest integer to remove floating-point residue.
        if (prs_cmd.wgt_typeeff == prs_fweight)
            r.n = std::floor(st.w_determined[1] + 0.5);
    }
    mat_work W;
    if (int rc = W.alloc())
        return rc;
    {
        mat_nsguard ns(MAT_NS_EST);
        if (mat_load("VCE", W.get()))
            return 9802;
    }
    if (int rc = rob_designvce(r, W.get()))
        return rc;
    mat_nsguard ns(MAT_NS_EST);
    if (!mat_storesym("VCE", W.get(), 0, kfull - 1))
        return 9803;
    if (int rc = lik_postrobust(clustvar, static_cast<int>(r.n_psu)))
        return rc;
    std::vector<double> b(static_cast<std::size_t>(settings.matsize), 0.0);
    {
        mat_desc bd;
        if (!mat_open("_b", &bd))
            return err_msg(301);
        // Flattens "_b", one row per equation, into the block order that the rows and columns of
        // "VCE" use.
        for (int j = 0; j < ne; ++j)
            for (int m = 0; m < p; ++m)
                b[static_cast<std::size_t>(j * p + m)] = mat_get(&bd, j, m);
    }
    // The constants, last in each block, are left out of the test that the coefficients are 0;
    // with p = 3 and two equations these are positions 2 and 5.
    std::vector<int> excl;
    if (d.cons)
        for (int j = 0; j < ne; ++j)
            excl.push_back(j * p + p - 1);
    int df = 0;
    double chi2 = DS_MISSING;
    if (int rc2 = lik_waldtest(&df, &chi2, d.cons && hascns ? -2 : -1, kfull, excl, b.data(), W.get()))
        return rc2;
    return est_postchi2(1, df, chi2);
}

// ---- the fit -------------------------------------------------------------------------------

struct mlog_request {
    bool base_given = false;
    char cnstext[101] = {};
    char scoretext[1651] = {};
    int clustvar = 0;
    bool robust = false;
};

// Maximizes, expands the result to all parameters and stores the estimation results. With
// constraints st.k is lowered to the free count for the maximizer and restored afterwards; callers
// may rely on it being the full count on success.
int mlog_fit(ml_state& st, mlog_outcomes& oc, mlog_fitdata& d, const std::vector<double>& start0, bool hascns)
{
    const int ms = settings.matsize;
    const int kfull = st.k;
    const int ne = oc.ncat - 1, p = d.p;
    std::vector<double> b(static_cast<std::size_t>(ms), 0.0), g(static_cast<std::size_t>(ms), 0.0);
    std::copy(start0.begin(), start0.end(), b.begin());
    cns_map cm;
    if (hascns) {
        int ka = 0;
        // A copy, because mlog_prepcns compacts the vector in place.
        std::vector<double> start(start0);
        if (int rc = mlog_prepcns(cm, kfull, start, &ka))
            return rc;
        std::fill(b.begin(), b.end(), 0.0);
        std::copy(start.begin(), start.begin() + ka, b.begin());
        // Must be set before the evaluator runs: the maximizer takes its dimension from st.k, and
        // d.cns switches mlog_eval to the free parameters.
        st.k = ka;
        d.cns = &cm;
        try {
            d.bf.assign(static_cast<std::size_t>(kfull), 0.0);
            d.gf.assign(static_cast<std::size_t>(kfull), 0.0);
            d.Hf.assign(static_cast<std::size_t>(kfull) * kfull, 0.0);
        } catch (const std::bad_alloc&) {
            return err_msg(9801);
        }
    }
    mat_work H;
    if (int rc = H.alloc())
        return rc;
    mlog_eval ev{d};
    // The log likelihood at the starting values serves as the comparison value ll_0. With
    // constants and no constraints those values are the constant-only maximum. The sign flips
    // because the criterion is the negative log likelihood.
    double c0 = 0;
    if (int rc = ev(st, b.data(), &c0, nullptr, nullptr, 0))
        return rc;
    const double ll0 = lik_missing(c0) ? DS_MISSING : -c0;
    if (int rc = ml_maximize(1, st, ev, b.data(), g.data(), H.get()))
        return rc;
    // Assigned after the maximizer, so this is the value posted whatever the maximizer leaves in
    // st.
    st.ll_0 = ll0;
    const int kfree = st.k;
    // Constants do not count as model degrees of freedom. Two equations with p = 3 give 6 - 2 = 4,
    // and one constraint lowers that to 3.
    const int df = d.cons ? kfree - ne : kfree;
    // Back to all parameters.
    std::vector<double> bfull(static_cast<std::size_t>(kfull));
    mat_work V;
    if (int rc = V.alloc())
        return rc;
    if (hascns) {
        const int h = cm.h;
        for (int i = 0; i < kfull; ++i)
            bfull[static_cast<std::size_t>(i)] = cm.full(b.data(), i);
        // T_a V_a T_a'.
        std::vector<double> TV(static_cast<std::size_t>(kfull) * kfree, 0.0);
        // H now serves as the covariance of the free parameters. The columns of T for kk are left
        // out because kk is fixed and adds no variance; the result has rank of at most kfree.
        for (int i = 0; i < kfull; ++i)
            for (int a = 0; a < kfree; ++a) {
                double s = 0;
                for (int c = 0; c < kfree; ++c)
                    s += cm.T[static_cast<std::size_t>(i) * kfull + h + c] * H[static_cast<std::size_t>(c) * ms + a];
                TV[static_cast<std::size_t>(i) * kfree + a] = s;
            }
        for (int i = 0; i < kfull; ++i)
            for (int j = 0; j < kfull; ++j) {
                double s = 0;
                for (int a = 0; a < kfree; ++a)
                    s +=
                        TV[static_cast<std::size_t>(i) * kfree + a] * cm.T[static_cast<std::size_t>(j) * kfull + h + a];
                V[static_cast<std::size_t>(i) * ms + j] = s;
            }
        // Rounding can make the two triangles differ in the last digits; averaging makes V exactly
        // symmetric before it is stored as a symmetric matrix.
        for (int i = 0; i < kfull; ++i)
            for (int j = 0; j < i; ++j) {
                const double x =
                    0.5 * (V[static_cast<std::size_t>(i) * ms + j] + V[static_cast<std::size_t>(j) * ms + i]);
                V[static_cast<std::size_t>(i) * ms + j] = V[static_cast<std::size_t>(j) * ms + i] = x;
            }
        mat_nsguard ns(MAT_NS_EST);
        if (!mat_store("T", MAT_FULL, cm.T.data(), kfull, 0, kfull - 1, 0, kfull - 1))
            return RC_NOMEM;
        // Back to the full count for everything that follows, while est_word1 keeps the number of
        // free parameters.
        st.k = kfull;
        st.est_word1 = kfree;
    } else {
        std::copy(b.begin(), b.begin() + kfull, bfull.begin());
        for (int i = 0; i < kfull; ++i)
            for (int j = 0; j < kfull; ++j)
                V[static_cast<std::size_t>(i) * ms + j] = H[static_cast<std::size_t>(i) * ms + j];
        st.est_word1 = kfull;
    }
    if (int rc = est_postmodel(0, st.nobs, st.ll_0, st.ll, df, -1, DS_MISSING, 0))
        return rc;
    if (lik_storestate(st, kfull))
        return RC_NOMEM;
    {
        mat_nsguard ns(MAT_NS_EST);
        if (!mat_storesym("VCE", V.get(), 0, kfull - 1) ||
            !mat_store("_b", MAT_FULL, bfull.data(), p, 0, ne - 1, 0, p - 1))
            return RC_NOMEM;
    }
    // Set before the record is stored below, because the object takes the struct as it stands at
    // that moment.
    oc.hascns = hascns ? 1 : 0;
    // The record of an earlier fit is removed first, so that one object of this name remains.
    if (void* old = nobj_find("mlogit", NOBJ_EST, nullptr))
        nobj_free(old);
    if (!nobj_put("mlogit", NOBJ_EST, oc.ncat, &oc, sizeof oc))
        return RC_NOMEM;
    std::string eqn;
    // Each label goes in compound quotes so that one with blanks or quotes in it stays a single
    // name. The labels depend on "_bv" and "_bn", which mlog_valuematrix stored before the fit.
    for (int j = 0; j < ne; ++j) {
        if (j)
            eqn += ' ';
        eqn += "`\"" + est_outcomelabel(j) + "\"'";
    }
    est_kind = 10;
    est_tsflag = 0;
    // The posts are chained: after the first failure the rest are skipped and its code is
    // returned.
    int rc = res_e_macro("eqnames", eqn.c_str());
    if (!rc)
        rc = res_e_macro("predict", "mlogit_p");
    if (!rc)
        rc = res_e_macro("crittype", st.crittitle);
    if (!rc)
        rc = res_e_post_cmdvar("mlogit", prs_vl_var(0));
    if (!rc)
        rc = res_e_scalar("basecat", oc.basevalue);
    if (!rc)
        rc = res_e_scalar("ibasecat", oc.ibase + 1);
    if (!rc)
        rc = res_e_scalar("k_cat", oc.ncat);
    if (rc)
        return rc;
    mat_nsguard ns(MAT_NS_E);
    // Ascending order with the base in its natural place, unlike "_bv", where the base comes last.
    if (!mat_storerow("cat", oc.values, 0, oc.ncat - 1))
        return RC_NOMEM;
    return break_rc;
}

// Works from stored results alone, so a fresh fit and a bare redisplay take the same path; rrr
// changes the presentation, not what is stored.
int mlog_display(bool rrr)
{
    out_classguard og;
    mat_nsguard ns(MAT_NS_EST);
    if (est_kind != 10)
        return err_msg(301);
    ml_state st;
    mlog_outcomes oc;
    int len = 0;
    if (!lik_loadstate(&st, &len))
        return err_msg(301);
    {
        int n = 0;
        const void* p = nobj_find("mlogit", NOBJ_EST, &n);
        // A record shorter than the struct would make the memcpy read past its end, so it is
        // treated as no results.
        if (!p || nobj_used(p) < static_cast<int>(sizeof oc))
            return err_msg(301);
        std::memcpy(&oc, p, sizeof oc);
    }
    est_getmodelstats();
    // The model statistics are fetched before this exit, so they are refreshed even when the
    // output is suppressed.
    if (out_quiet >= OUT_QUIETLY)
        return 0;
    est_hdrnobs(st, "Multinomial logistic regression");
    if (int rc = est_hdrstats(st))
        return rc;
    if (int rc = est_dispcns(10, false))
        return rc;
    rob_clustnote();
    est_tabtop();
    est_tabdepvar(st.depname);
    est_tabhead_dfr(rrr ? "RRR" : "Coef.");
    for (int j = 0; j < oc.ncat - 1; ++j) {
        est_tabsep(est_outcomelabel(j).c_str());
        if (int rc = est_coefrows(rrr, 0, j))
            return rc;
    }
    est_tabbottom();
    return out_textin(OUT_TEXT, "(Outcome " + std::string(st.depname) + "==" + est_outcomelabel(oc.ncat - 1) +
                                    " is the comparison group)\n");
}

// Runs the steps in a fixed order: mark the sample, drop collinear regressors, load the data, scan
// the outcomes, then fit, then compute scores and the robust variance. The parameter count depends
// on both the regressors kept and the outcomes found.
int mlog_estimate(ml_state& st, mlog_outcomes& oc, const mlog_request& rq)
{
    if (int rc = est_marktouse(true, 3, 0, rq.clustvar, 0))
        return rc;
    if (int rc = est_rmcoll(1, st, true))
        return rc;
    lik_sample s;
    if (int rc = lik_loadsample(s, 0, est_hasweights()))
        return rc;
    if (int rc = mlog_scan(st, oc, rq.base_given, s))
        return rc;
    mlog_fitdata d{s, oc, {}, 0, st.cons != 0, nullptr, {}, {}, {}};
    d.p = s.nx + (d.cons ? 1 : 0);
    const int ne = oc.ncat - 1;
    // Equality is refused too, which leaves room for the extra right-hand-side column of "Cns" and
    // for arrays with stride matsize. With matsize 40, four equations of 10 parameters are
    // rejected.
    if (ne * d.p >= settings.matsize)
        return err_msg(908);
    st.k = ne * d.p;
    st.est_word1 = st.k;
    try {
        d.yidx.resize(s.n());
    } catch (const std::bad_alloc&) {
        return err_msg(9801);
    }
    for (std::size_t o = 0; o < s.n(); ++o) {
        int i = 0;
        // Needs no bound: mlog_scan entered each y of this same sample in the table, so the search
        // ends on an exact match.
        while (oc.values[i] != s.y[o])
            ++i;
        d.yidx[o] = eq_of(oc, i);
    }
    // Starting values: the constant-only maximum.
    std::vector<double> start(static_cast<std::size_t>(st.k), 0.0);
    // With constants alone the fitted probabilities equal the weighted shares, so the constant is
    // the log of the ratio to the base: 25 against a base of 50 gives log 0.5, about -0.693.
    // Without constants the start is all zeros, that is, equal probabilities.
    if (d.cons)
        for (int i = 0; i < oc.ncat; ++i)
            if (i != oc.ibase)
                start[static_cast<std::size_t>(eq_of(oc, i) * d.p + d.p - 1)] =
                    std::log(oc.wcount[i] / oc.wcount[oc.ibase]);
    if (int rc = mlog_valuematrix(oc))
        return rc;
    {
        mat_nsguard ns(MAT_NS_EST);
        // A provisional "_b" with the starting values, one row per equation; mlog_fit overwrites
        // it with the estimates.
        if (!mat_store("_b", MAT_FULL, start.data(), d.p, 0, ne - 1, 0, d.p - 1))
            return RC_NOMEM;
    }
    const bool hascns = rq.cnstext[0] != 0;
    lex_copyn(oc.cnstext, rq.cnstext, sizeof oc.cnstext);
    if (hascns) {
        est_kind = 10;
        if (int rc = est_makecns(10, rq.cnstext))
            return rc;
    }
    // Stays 0 when no score variables are needed, which skips the whole score step below;
    // otherwise it is the first of ne consecutive variables.
    int first = 0;
    if (int rc = rob_newscores(&first, rq.robust, ne, rq.scoretext, 1))
        return rc;
    if (int rc = mlog_fit(st, oc, d, start, hascns))
        return rc;
    if (first) {
        mat_desc bd;
        // st.k is the full count again after mlog_fit, so the vector holds all of "_b", row by row
        // in block order, with the constraints already applied.
        std::vector<double> b(static_cast<std::size_t>(st.k));
        {
            mat_nsguard ns(MAT_NS_EST);
            mat_open("_b", &bd);
            mat_copyout(&bd, b.data());
        }
        if (int rc = mlog_scores(first, d, b.data()))
            return rc;
        rob_keepscores(ne, rq.scoretext);
        if (rq.scoretext[0])
            if (int rc = est_postscorevars(first, ne))
                return rc;
        // Comes last because it needs the filled score variables and overwrites the "VCE" that
        // mlog_fit stored.
        if (rq.robust)
            if (int rc = mlog_robust(st, d, first, rq.clustvar, hascns, st.k))
                return rc;
    }
    return 0;
}

}  // namespace

// Parses the command, then either redisplays or fits and displays. Options that shape the fit are
// read only when a varlist is given.
int cmd_mlogit(int)
{
    bool given = false;
    // A failed temporary variable of an earlier command does not stop this one.
    (void)var_addtemp(0, false);
    if (int rc = reg_startcmd(prs_aweight | prs_fweight | prs_pweight | prs_iweight, true, false, &given))
        return rc;
    prs_cmdline& c = prs_cmd;
    if (int rc = prs_opt_level(1))
        return rc;
    ml_state st = ml_newstate();
    mlog_outcomes oc{};
    mlog_request rq;
    if (given) {
        oc.basevalue = DS_MISSING;
        st.model = 10;
        lik_robustopts(2, &rq.robust, &rq.clustvar);
        double base = 0;
        // A return of 1 means that one number was read; otherwise base_given stays false and
        // mlog_scan picks the base by frequency.
        if (prs_opt_numbers("basecategory", 1, &base, 1, true) == 1) {
            oc.basevalue = base;
            rq.base_given = true;
        }
        prs_opt_words("constraints", 1, rq.cnstext, sizeof rq.cnstext, 20);
        prs_opt_words("score", 2, rq.scoretext, sizeof rq.scoretext, 49);
        if (rq.scoretext[0] && c.by_state != 0)
            return out_errline("option score may not be combined with by\n", RC_NOTBYABLE);
        st.log = 1;
        if (int rc = ml_parseopts(st, 4, 3, 4, 2, 2, 0))
            return rc;
        ml_pseudoll(st.crittitle, rq.robust, st.crit_given);
        st.cons = prs_opt_onoff("constant", 1, 1) ? 1 : 0;
    }
    // Read on both paths, so a redisplay can switch between coefficients and relative-risk ratios
    // without a new fit.
    const bool rrr = prs_opt_onoff("rrr", 2, 0) != 0;
    // Has to follow the reading of the options, including rrr above, so that what is left over can
    // be rejected.
    if (int rc = prs_opt_check())
        return rc;
    if (!given) {
        if (est_kind != 10)
            return err_msg(301);
        return mlog_display(rrr);
    }
    est_wgtassumed(prs_fweight);
    // Armed during estimation, so an early return leaves through the guard's failure handling; it
    // is disarmed once the results are complete, and an error in the display then leaves them in
    // place.
    lik_failguard fail;
    if (int rc = mlog_estimate(st, oc, rq))
        return reg_byrc(rc == RC_NOMEM ? res_e_fail(true) : rc);
    fail.armed = false;
    return mlog_display(rrr);
}
