// _varfstd, _fevdstd and _sfevdstd: the matrix sums behind the asymptotic
// standard errors of VAR forecasts and of (structural) forecast-error
// variance decompositions.  Every input, result and scratch matrix is named
// by the calling program; families of matrices are a prefix followed by a
// decimal index (phi3).  The commands compose their formulas from the GMAT
// operations, create their scratch matrices in a fixed order and drop
// exactly those on every path.
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/models_timeseries/gmat.h"
#include "zanto/matrix/matrix.h"
#include "zanto/estimation/model_opts.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"

namespace {

// The scratch matrices of one call: created in order, dropped together.
class scratch_set {
public:
    // Runs on every return from the function that owns the set, early error returns included, so
    // the run functions need no cleanup code of their own.
    ~scratch_set()
    {
        for (const std::string& n : made_)
            mat_drop(n.c_str());
    }
    int make(const std::string& name, int rows, int cols)
    {
        // The descriptor is thrown away on purpose: callers open the matrix by name once the whole
        // set exists.
        mat_desc d;
        if (int rc = mat_new(&d, name.c_str(), MAT_FULL, rows, cols))
            return rc;
        // The name is recorded after the creation has succeeded, so a matrix that could not be
        // made is not dropped later.
        made_.push_back(name);
        return 0;
    }

private:
    std::vector<std::string> made_;
};

// A matrix opened by name; open() reports a matrix that does not exist.
struct named {
    // The name is filled from an option; d holds nothing usable until open() has returned 0.
    std::string name;
    mat_desc d;
    int open() { return mat_checkname(name.c_str(), &d); }
};

std::string member(const std::string& prefix, int i) { return prefix + std::to_string(i); }

int open_member(const std::string& prefix, int i, mat_desc& d) { return mat_checkname(member(prefix, i).c_str(), &d); }

// Opens every matrix of the list (after all creations, so that a name the
// caller gave twice cannot leave a descriptor pointing at a dropped object).
int open_all(std::initializer_list<named*> list)
{
    // Stops at the first matrix that fails to open; the descriptors after it stay as they were, so
    // the caller must return on a nonzero code.
    for (named* m : list)
        if (int rc = m->open())
            return rc;
    return 0;
}

bool has_shape(const mat_desc& d, int rows, int cols) { return d.rows == rows && d.cols == cols; }

// ---------------------------------------------------------------------------
// _varfstd
// ---------------------------------------------------------------------------

struct varf_args {
    // v2 is an input and omh the result; the other six are scratch matrices that varf_run creates
    // and drops.
    named qt, zt, tempa, tempb, tempc, work, omh, v2;
    // Prefixes of two indexed families; varf_run needs members 0 to step - 1 of each.
    std::string btp, theta;
    // vcols is the width of qt and the order of v2; it must equal the column count of a btp member
    // times that of a theta member.
    int touse = 0, constant = 0, step = 0, eqs = 0, vcols = 0;
    std::vector<int> x;  // exogenous variables
};

// For each observation with touse nonzero, builds Q as the sum over j of (z B(step-1-j)) (x)
// Theta(j), where z is the row of exogenous values, and adds Q V2 Q' to omh. The result is the
// plain sum over observations; any division by their number is left to the caller.
int varf_run(varf_args& a)
{
    // Length of the row z: the exogenous variables plus one for the constant. Two variables with
    // constant(1) give n = 3. A constant option other than 1 adds no column, here and in the loop
    // below alike.
    const int K = a.eqs, n = static_cast<int>(a.x.size()) + (a.constant == 1 ? 1 : 0);
    if (n < 1)
        return err_msg(RC_SYNTAX);
    scratch_set scratch;
    // tempa takes z B and is 1 by n like z, so gmat_mul accepts only btp members that are n by n.
    if (int rc = scratch.make(a.tempa.name, 1, n))
        return rc;
    if (int rc = scratch.make(a.tempb.name, K, a.vcols))
        return rc;
    if (int rc = scratch.make(a.tempc.name, K, K))
        return rc;
    if (int rc = scratch.make(a.work.name, a.vcols, K))
        return rc;
    if (int rc = scratch.make(a.zt.name, 1, n))
        return rc;
    if (int rc = scratch.make(a.qt.name, K, a.vcols))
        return rc;
    if (int rc = open_all({&a.tempa, &a.tempb, &a.tempc, &a.work, &a.zt, &a.qt, &a.v2, &a.omh}))
        return rc;
    // omh is the one matrix written here that this call did not create. The scratch matrices are
    // made MAT_FULL, so they need no such test.
    if (a.omh.d.kind != MAT_FULL) {
        out_errline("(internal _varfstd error) matrix OMh");
        return gmat_notgmat("");
    }
    // The former contents of omh are discarded; sums do not carry over from one call to the next.
    gmat_fill(&a.omh.d, 0);
    const int N = ds_nobs();
    for (int t = 1; t < N; ++t) {
        if (int rc = brk_poll())
            return rc;
        if (ds_getnum(a.touse, t) == 0)
            continue;
        gmat_fill(&a.qt.d, 0);
        int col = 0;
        // The constant takes the first column and the variables follow in varlist order. The rows
        // of the btp members must be laid out the same way.
        if (a.constant == 1)
            mat_set(&a.zt.d, 0, col++, 1.0);
        for (int v : a.x) {
            // A missing exogenous value enters as 0, so the observation still contributes through
            // its other columns.
            const double x = ds_getnum(v, t);
            mat_set(&a.zt.d, 0, col++, ds_ismissing(x) ? 0.0 : x);
        }
        // The two indices always add up to step - 1. With step 3 the terms are btp2 with theta0,
        // btp1 with theta1 and btp0 with theta2.
        for (int j = 0; j < a.step; ++j) {
            mat_desc B, Th;
            if (int rc = open_member(a.btp, a.step - 1 - j, B))
                return rc;
            if (int rc = open_member(a.theta, j, Th))
                return rc;
            if (int rc = gmat_mul(&a.zt.d, &B, &a.tempa.d))
                return rc;
            // Checked ahead of the Kronecker product so that the message names tempb. tempa has
            // B.cols columns at this point, so the product is K by Th.cols * B.cols, which has to
            // fit the K by vcols scratch matrix.
            if (Th.rows != K || Th.cols * B.cols != a.vcols)
                return gmat_dimerr("tempb matrix");
            if (int rc = gmat_kron(&a.tempa.d, &Th, &a.tempb.d))
                return rc;
            if (int rc = gmat_addto(&a.qt.d, &a.tempb.d))
                return rc;
        }
        // Q serves as both outer factors. The work matrix, vcols by K, takes V2 Q' before the
        // second product.
        if (int rc = gmat_quadform(&a.qt.d, &a.v2.d, &a.qt.d, &a.tempc.d, &a.work.d))
            return rc;
        if (int rc = gmat_addto(&a.omh.d, &a.tempc.d))
            return rc;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// _fevdstd
// ---------------------------------------------------------------------------

struct fevd_args {
    // scratch, in creation order
    named zp2a, zp2, ftempa, ftempb, ftempc, ftempd, worka, z1name, z4name, zp0name, ftempe, ftempf, ftempg, littled,
        dbar, workb, workc;
    // inputs and results
    named sigu, mse, dname, omegas, omegab, pname, hname, v2, sigsig, omegaerr;
    // et, z3 and z6 are indexed by equation from 1 to eqs; phi and gname by step from 0 to im1; of
    // theta only member im1 is read.
    std::string et, phi, z3, gname, z6, theta;
    // im1 is the horizon minus one. k2p is the width of the gname members and the order of v2;
    // ksum is the width of dname and hname and the order of sigsig.
    int eqs = 0, im1 = 0, k2p = 0, ksum = 0;
};

const char* const kFevd = "internal _fevdstd error: ";

int fevd_dim(const char* what) { return gmat_dimerr((std::string(kFevd) + what).c_str()); }

// Returns 0 for full storage, otherwise the message and 498. Applied to matrices whose elements
// (j,k) and (k,j) are set separately.
int fevd_gmat(const mat_desc& d, const char* what)
{
    if (d.kind == MAT_FULL)
        return 0;
    return gmat_notgmat((std::string(kFevd) + what).c_str());
}

// Handles one horizon per call. mse, omegas and the z3 and z6 families are running sums: the call
// adds the term of step im1 to them and derives omegab and omegaerr from the totals. The caller
// must therefore start them at zero and call with im1 = 0, 1, 2 and so on, once each; repeating a
// step would count its term twice.
int fevd_run(fevd_args& a)
{
    const int K = a.eqs, K2 = K * K, h = a.im1 + 1;
    scratch_set s;
    struct mk {
        named* m;
        int rows, cols;
    };
    // Nearly all are row vectors. The 1 by K2 ones take the Kronecker product of two 1 by K rows,
    // and multiplying such a row by a gname member or by hname gives a row of k2p or ksum
    // elements. The three work columns serve gmat_scalarquad, which wants as many rows as the
    // weight matrix has.
    const mk list[] = {{&a.zp2a, 1, K},        {&a.zp2, 1, K},         {&a.ftempa, 1, K2},   {&a.ftempb, 1, a.k2p},
                       {&a.ftempc, 1, K2},     {&a.ftempd, 1, a.ksum}, {&a.worka, K, 1},     {&a.z1name, 1, a.k2p},
                       {&a.z4name, 1, a.ksum}, {&a.zp0name, 1, K},     {&a.ftempe, 1, K},    {&a.ftempf, 1, K2},
                       {&a.ftempg, 1, a.k2p},  {&a.littled, 1, a.k2p}, {&a.dbar, 1, a.ksum}, {&a.workb, a.k2p, 1},
                       {&a.workc, a.ksum, 1}};
    for (const mk& m : list)
        if (int rc = s.make(m.m->name, m.rows, m.cols))
            return rc;
    // A separate pass, so that every descriptor is taken after the last creation.
    for (const mk& m : list)
        if (int rc = m.m->open())
            return rc;
    // The members for step im1 are used for every equation and opened once; the loop over earlier
    // steps opens its own.
    mat_desc phiH, gH, thH;
    if (int rc = open_member(a.phi, a.im1, phiH))
        return rc;
    if (int rc = open_all({&a.sigu, &a.mse}))
        return rc;
    if (int rc = open_member(a.gname, a.im1, gH))
        return rc;
    if (int rc = a.dname.open())
        return rc;
    if (int rc = open_member(a.theta, a.im1, thH))
        return rc;
    if (int rc = open_all({&a.omegas, &a.omegab, &a.pname, &a.hname, &a.v2, &a.sigsig, &a.omegaerr}))
        return rc;
    // These matrices are tested in one pass before the equation loop starts adding to mse and
    // omegas, so a wrong shape among them leaves the running sums as they were.
    if (!has_shape(phiH, K, K))
        return fevd_dim("phi_im1");
    if (!has_shape(a.sigu.d, K, K))
        return fevd_dim("sigu");
    if (!has_shape(a.mse.d, K, 1))
        return fevd_dim("mse matrix");
    if (!has_shape(gH, K2, a.k2p))
        return fevd_dim("g_im1");
    if (!has_shape(a.dname.d, K2, a.ksum))
        return fevd_dim("D");
    if (!has_shape(thH, K, K))
        return fevd_dim("theta_im1");
    if (!has_shape(a.omegas.d, K, K))
        return fevd_dim("omega_s");
    if (int rc = fevd_gmat(a.omegas.d, "omega_s"))
        return rc;
    if (!has_shape(a.omegab.d, K, K))
        return fevd_dim("omega");
    if (int rc = fevd_gmat(a.omegab.d, "omega"))
        return rc;
    if (!has_shape(a.pname.d, K, K))
        return fevd_dim("P matrix");
    if (!has_shape(a.hname.d, K2, a.ksum))
        return fevd_dim("H matrix");
    if (!has_shape(a.v2.d, a.k2p, a.k2p))
        return fevd_dim("V2 matrix");
    if (!has_shape(a.sigsig.d, a.ksum, a.ksum))
        return fevd_dim("sigisg matrix");
    if (!has_shape(a.omegaerr.d, K, K))
        return fevd_dim("omegaerr  matrix");
    if (int rc = fevd_gmat(a.omegaerr.d, "omegaerr  matrix"))
        return rc;

    // j is the equation whose forecast error is split up, and the row of the results; k below is
    // the shock, and their column.
    for (int j = 1; j <= K; ++j) {
        if (int rc = brk_poll())
            return rc;
        mat_desc ej, z3j, z6j;
        if (int rc = open_member(a.et, j, ej))
            return rc;
        if (!has_shape(ej, 1, K))
            return fevd_dim("et_j3");
        if (int rc = open_member(a.z3, j, z3j))
            return rc;
        if (!has_shape(z3j, 1, a.k2p))
            return fevd_dim("z3_j3");
        if (int rc = open_member(a.z6, j, z6j))
            return rc;
        if (!has_shape(z6j, 1, a.ksum))
            return fevd_dim("z6_j3");
        // x = e Phi Sigma Phi' e' with e the j-th et row: zp2a holds e Phi, zp2 holds e Phi Sigma,
        // and their inner product closes the form. For one equation with Phi = 0.5 and Sigma = 4,
        // zp2a is 0.5, zp2 is 2 and x is 1.
        double x = 0;
        if (int rc = gmat_mul(&ej, &phiH, &a.zp2a.d))
            return rc;
        if (int rc = gmat_mul(&a.zp2a.d, &a.sigu.d, &a.zp2.d))
            return rc;
        if (int rc = gmat_inner(&x, &a.zp2.d, &a.zp2a.d))
            return rc;
        mat_set(&a.mse.d, j - 1, 0, mat_get(&a.mse.d, j - 1, 0) + x);
        // Adds (e Phi Sigma (x) e) G to z3. If G is the derivative of vec(Phi) with respect to the
        // coefficients, this is half the derivative of x; the missing 2 comes back as the leading
        // factor of littled.
        if (int rc = gmat_kron(&a.zp2.d, &ej, &a.ftempa.d))
            return rc;
        if (int rc = gmat_mul(&a.ftempa.d, &gH, &a.ftempb.d))
            return rc;
        if (int rc = gmat_addto(&z3j, &a.ftempb.d))
            return rc;
        // The same for Sigma: (e Phi (x) e Phi) D goes into z6. x is linear in Sigma, so there is
        // no factor 2 to restore here, which is why z3 and z6 are weighted differently further
        // down.
        if (int rc = gmat_kron(&a.zp2a.d, &a.zp2a.d, &a.ftempc.d))
            return rc;
        if (int rc = gmat_mul(&a.ftempc.d, &a.dname.d, &a.ftempd.d))
            return rc;
        if (int rc = gmat_addto(&z6j, &a.ftempd.d))
            return rc;
        for (int k = 1; k <= K; ++k) {
            mat_desc ek;
            if (int rc = open_member(a.et, k, ek))
                return rc;
            if (!has_shape(ek, 1, K))
                return fevd_dim("et_i3");
            // th = e(j) Theta e(k)', and its square is what shock k adds at this step to the
            // forecast error variance of equation j.
            double th = 0;
            if (int rc = gmat_scalarquad(&ej, &thH, &ek, &th, &a.worka.d))
                return rc;
            mat_set(&a.omegas.d, j - 1, k - 1, mat_get(&a.omegas.d, j - 1, k - 1) + th * th);
            // The comparison is written as a negation so that a NaN is refused along with zero and
            // negative values, before mse is used as a divisor.
            const double msej = mat_get(&a.mse.d, j - 1, 0);
            if (!(msej > 0)) {
                return out_errline(std::string(kFevd) + "mse is not greater than zero\n", 498);
            }
            // The share of shock k in the variance of equation j. A running sum of 3 over an mse
            // of 12 gives 0.25.
            mat_set(&a.omegab.d, j - 1, k - 1, mat_get(&a.omegas.d, j - 1, k - 1) / msej);
            // Unlike z3 and z6, these two sums belong to one pair (j,k) and are rebuilt from step
            // 0 in every call, so they have to be cleared for each pair.
            gmat_fill(&a.z1name.d, 0);
            gmat_fill(&a.z4name.d, 0);
            double S = 0;
            for (int i = 0; i < h; ++i) {
                mat_desc phii, gi;
                if (int rc = open_member(a.phi, i, phii))
                    return rc;
                if (int rc = open_member(a.gname, i, gi))
                    return rc;
                if (int rc = gmat_mul(&ej, &phii, &a.zp0name.d))
                    return rc;
                // c = e(j) Phi(i) P e(k)', the response at step i computed from Phi and P. If the
                // theta members equal Phi(i) P, c is the th of that step and S ends up equal to
                // element (j,k) of omegas.
                double c = 0;
                if (int rc = gmat_scalarquad(&a.zp0name.d, &a.pname.d, &ek, &c, &a.worka.d))
                    return rc;
                // Adds c (e(k) P' (x) e(j)) G(i) to z1, which is c times the derivative of c with
                // respect to the coefficients when G(i) is that of vec(Phi(i)).
                if (int rc = gmat_multt(&ek, &a.pname.d, &a.ftempe.d))
                    return rc;
                if (int rc = gmat_kron(&a.ftempe.d, &ej, &a.ftempf.d))
                    return rc;
                gmat_scale(c, &a.ftempf.d);
                if (int rc = gmat_mul(&a.ftempf.d, &gi, &a.ftempg.d))
                    return rc;
                if (int rc = gmat_addto(&a.z1name.d, &a.ftempg.d))
                    return rc;
                S += c * c;
                // The counterpart for P: c (e(k) (x) e(j) Phi(i)) H goes into z4. ftempf and
                // ftempd are reused here; their earlier contents have already been added to z1 and
                // z6.
                if (int rc = gmat_kron(&ek, &a.zp0name.d, &a.ftempf.d))
                    return rc;
                gmat_scale(c, &a.ftempf.d);
                if (int rc = gmat_mul(&a.ftempf.d, &a.hname.d, &a.ftempd.d))
                    return rc;
                if (int rc = gmat_addto(&a.z4name.d, &a.ftempd.d))
                    return rc;
            }
            // The next two loops apply the quotient rule to S / mse: the derivative of S over mse,
            // minus S times the derivative of mse over mse squared.
            const double m2 = msej * msej;
            // Both derivatives lack their factor 2, so it stands in front of the bracket. With mse
            // = 2, S = 4, z1 = 3 and z3 = 1 the element is 2/4 * (2*3 - 4*1) = 1.
            for (int c = 0; c < a.k2p; ++c)
                mat_set(&a.littled.d, 0, c, 2.0 / m2 * (msej * mat_get(&a.z1name.d, 0, c) - S * mat_get(&z3j, 0, c)));
            // Here only the derivative of S lacks the 2, so it multiplies z4 alone. With mse = 2,
            // S = 4, z4 = 3 and z6 = 1 the element is (2*2*3 - 4*1) / 4 = 2.
            for (int c = 0; c < a.ksum; ++c)
                mat_set(&a.dbar.d, 0, c, (2 * msej * mat_get(&a.z4name.d, 0, c) - S * mat_get(&z6j, 0, c)) / m2);
            // One quadratic form for the coefficients with v2 and one for the covariance terms
            // with sigsig; no cross term between the two enters.
            double q1 = 0, q2 = 0;
            if (int rc = gmat_scalarquad(&a.littled.d, &a.v2.d, &a.littled.d, &q1, &a.workb.d))
                return rc;
            if (int rc = gmat_scalarquad(&a.dbar.d, &a.sigsig.d, &a.dbar.d, &q2, &a.workc.d))
                return rc;
            // The element is overwritten, not accumulated, and it is a variance: no square root is
            // taken here.
            mat_set(&a.omegaerr.d, j - 1, k - 1, q1 + q2);
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// _sfevdstd
// ---------------------------------------------------------------------------

struct sfevd_args {
    // result, svari, bigj, v2 and svarsig0 must exist before the call; the other twelve are
    // created and dropped by sfevd_run.
    named result, svari, svarmid, tempa, bigj, tempb, v2, tempc, svarq4j, svarsighb, svarq4i, svarsig0, tempd, tempe,
        worka, workb, workc;
    // Three prefixes, each indexed by step from 0 to im1.
    std::string biga, svarg, svarz;
    int eqs = 0, im1 = 0;
};

// Q = S_I (x) (J A_s J') into q, through tmp and the work matrix.
int sfevd_q(sfevd_args& a, int s, named& tmp, named& q)
{
    mat_desc As;
    if (int rc = open_member(a.biga, s, As))
        return rc;
    // J A J' is square in the rows of bigj. worka takes A J' on the way and is overwritten by
    // every call, so nothing may be kept in it between calls.
    if (int rc = gmat_quadform(&a.bigj.d, &As, &a.bigj.d, &tmp.d, &a.worka.d))
        return rc;
    return gmat_kron(&a.svari.d, &tmp.d, &q.d);
}

// Fills result(i,j) with the double sum over steps s and r of z(s) (G(s) V2 G(r)' + Q(s) Sig0
// Q(r)') z(r)', where z(s) is the row of the s-th svarz member that belongs to (i,j) and Q(s)
// comes from sfevd_q. The dimensions are read from the inputs first, then the scratch matrices are
// made, then everything is opened again for the loops.
int sfevd_run(sfevd_args& a)
{
    const int K = a.eqs, h = a.im1 + 1;
    mat_desc A0, G0, Z0;
    if (int rc = open_all({&a.bigj, &a.svari, &a.v2, &a.svarsig0}))
        return rc;
    if (int rc = open_member(a.biga, 0, A0))
        return rc;
    if (int rc = open_member(a.svarg, 0, G0))
        return rc;
    if (int rc = open_member(a.svarz, 0, Z0))
        return rc;
    if (int rc = a.result.open())
        return rc;
    // Cleared before the scratch matrices are made, so a call that fails from here on leaves zeros
    // or partial sums, not the former contents.
    gmat_fill(&a.result.d, 0);
    // The sizes are copied into ints because the scratch matrices have to be sized before the
    // final opening. With svari 3 by 3 and a bigj of 3 rows, S and SC are both 9.
    const int an = a.bigj.d.rows;
    const int S = a.svari.d.rows * an, SC = a.svari.d.cols * an, g0 = G0.rows;
    const int a0rows = A0.rows, v2rows = a.v2.d.rows, s0rows = a.svarsig0.d.rows;
    scratch_set s;
    if (int rc = s.make(a.tempa.name, an, an))
        return rc;
    if (int rc = s.make(a.worka.name, a0rows, an))
        return rc;
    if (int rc = s.make(a.tempb.name, an, an))
        return rc;
    // An empty svari or bigj makes a product zero; this stops before a matrix without rows or
    // columns is requested.
    if (S < 1 || SC < 1)
        return gmat_allocerr(SC, S, S, "svarq4i", SC);
    if (int rc = s.make(a.svarq4i.name, S, SC))
        return rc;
    if (int rc = s.make(a.svarq4j.name, S, SC))
        return rc;
    // G V2 G' is g0 by g0 and Q Sig0 Q' is S by S. The two are added element by element, so the
    // orders must agree.
    if (S != g0) {
        out_errline("svarq4j has different number of rows than svargi\n");
        return err_msg(RC_CONFORMABILITY);
    }
    // svarmid has K * K rows and collects tempe, which has S rows, so gmat_addto lets the loops
    // run only when S equals K * K.
    if (int rc = s.make(a.svarmid.name, K * K, 1))
        return rc;
    if (int rc = s.make(a.tempc.name, g0, g0))
        return rc;
    if (int rc = s.make(a.workb.name, v2rows, g0))
        return rc;
    if (int rc = s.make(a.tempd.name, S, S))
        return rc;
    if (int rc = s.make(a.workc.name, s0rows, S))
        return rc;
    if (int rc = s.make(a.svarsighb.name, S, S))
        return rc;
    if (int rc = s.make(a.tempe.name, S, 1))
        return rc;
    // Everything again, now that all creations are done.
    if (int rc =
            open_all({&a.tempa, &a.worka, &a.tempb, &a.svarq4i, &a.svarq4j, &a.svarmid, &a.tempc, &a.workb, &a.tempd,
                      &a.workc, &a.svarsighb, &a.tempe, &a.bigj, &a.svari, &a.v2, &a.svarsig0, &a.result}))
        return rc;
    for (int j = 1; j <= K; ++j)
        for (int i = 1; i <= K; ++i) {
            // Position of (i,j) in a K by K matrix stacked by columns, counted from 1 as
            // gmat_rowmul and gmat_rowinner expect. With K = 3, i = 2 and j = 3 this is 2*3 + 2 =
            // 8.
            const int c = (j - 1) * K + i;
            for (int si = 0; si < h; ++si) {
                if (int rc = brk_poll())
                    return rc;
                mat_desc Gs, Zs;
                // Q(si) stays fixed during the loop over r, which therefore has its own pair tempb
                // and svarq4j and leaves tempa and svarq4i alone.
                if (int rc = sfevd_q(a, si, a.tempa, a.svarq4i))
                    return rc;
                if (int rc = open_member(a.svarg, si, Gs))
                    return rc;
                if (int rc = open_member(a.svarz, si, Zs))
                    return rc;
                // Starts the sum over r afresh for each si.
                gmat_fill(&a.svarmid.d, 0);
                for (int r = 0; r < h; ++r) {
                    mat_desc Gr, Zr;
                    if (int rc = sfevd_q(a, r, a.tempb, a.svarq4j))
                        return rc;
                    if (int rc = open_member(a.svarg, r, Gr))
                        return rc;
                    if (int rc = open_member(a.svarz, r, Zr))
                        return rc;
                    // The coefficient part, G(si) V2 G(r)'. si and r differ in general, so these
                    // are cross products between steps and every ordered pair is visited.
                    if (int rc = gmat_quadform(&Gs, &a.v2.d, &Gr, &a.tempc.d, &a.workb.d))
                        return rc;
                    if (int rc = gmat_quadform(&a.svarq4i.d, &a.svarsig0.d, &a.svarq4j.d, &a.tempd.d, &a.workc.d))
                        return rc;
                    if (int rc = gmat_add(&a.tempc.d, &a.tempd.d, &a.svarsighb.d))
                        return rc;
                    // Only row c of Z(r) is needed for this element, so the full product with
                    // Z(r)' is not formed.
                    if (int rc = gmat_rowmul(c, &a.svarsighb.d, &Zr, &a.tempe.d))
                        return rc;
                    if (int rc = gmat_addto(&a.svarmid.d, &a.tempe.d))
                        return rc;
                }
                // The left factor z(si) does not depend on r, so it is applied once to the
                // finished sum over r.
                double x = 0;
                if (int rc = gmat_rowinner(c, &x, &Zs, &a.svarmid.d))
                    return rc;
                // Row i and column j match the way c was built; changing one without the other
                // would transpose the result. The value stored is the plain double sum, without a
                // square root.
                mat_set(&a.result.d, i - 1, j - 1, mat_get(&a.result.d, i - 1, j - 1) + x);
            }
        }
    return 0;
}

// Reads name options into the records: {option, minimum abbreviation, target}.
struct nameopt {
    const char* opt;
    // Shortest abbreviation passed on for the option; out points into the argument record that the
    // run function will read.
    int min;
    std::string* out;
};
int read_names(std::initializer_list<nameopt> list)
{
    // Options are fetched in list order and the first failure ends the command, so the order
    // decides which error the user sees.
    for (const nameopt& o : list)
        if (int rc = mdl_optname(o.opt, o.min, *o.out))
            return rc;
    return 0;
}

// Common start of the two commands that take no variable list and cannot run without options.
int plain_start() { return prs_standard_plain(prs_notallowed, prs_required); }

}  // namespace

int cmd__varfstd(int)
{
    if (int rc = mdl_standard(prs_required, true, false))
        return rc;
    // A reference, so the loop over the varlist below sees the count as it stands after
    // prs_vl_materialize.
    const prs_cmdline& c = prs_cmd;
    varf_args a;
    if (int rc = read_names({{"qt", 2, &a.qt.name},
                             {"zt", 2, &a.zt.name},
                             {"btp", 3, &a.btp},
                             {"theta", 5, &a.theta},
                             {"omh", 3, &a.omh.name},
                             {"v2", 2, &a.v2.name},
                             {"tempa", 5, &a.tempa.name},
                             {"tempb", 5, &a.tempb.name},
                             {"tempc", 5, &a.tempc.name},
                             {"work", 4, &a.work.name}}))
        return rc;
    if (int rc = mdl_optvar("touse", 5, a.touse))
        return rc;
    if (int rc = mdl_optint("constant", 8, 0, INT_MAX, a.constant))
        return rc;
    // The smallest step, 1, gives a single term, btp0 with theta0.
    if (int rc = mdl_optint("step", 4, 1, INT_MAX, a.step))
        return rc;
    if (int rc = mdl_optint("eqs", 3, 1, INT_MAX, a.eqs))
        return rc;
    if (int rc = mdl_optint("vcols", 5, 1, INT_MAX, a.vcols))
        return rc;
    if (int rc = prs_opt_check())
        return rc;
    if (int rc = prs_vl_materialize())
        return rc;
    // The varlist order is kept, since it fixes the columns of z in varf_run.
    for (int i = 0; i < c.vl_count; ++i)
        a.x.push_back(prs_vl_var(i));
    // Declared before the run function is entered, so it outlives the scratch set inside it and
    // the drops happen while the guard is still in force. The other two commands rely on the same
    // order.
    mat_nsguard ns(MAT_NS_USER);
    return varf_run(a);
}

int cmd__fevdstd(int)
{
    if (int rc = plain_start())
        return rc;
    fevd_args a;
    if (int rc = read_names({{"zp2a", 4, &a.zp2a.name},
                             {"zp2", 3, &a.zp2.name},
                             {"et", 2, &a.et},
                             {"phi", 3, &a.phi},
                             {"ftempa", 6, &a.ftempa.name}}))
        return rc;
    if (int rc = mdl_optint("eqs", 3, 1, INT_MAX, a.eqs))
        return rc;
    // Zero is allowed and stands for the one-step horizon, where the loop over steps runs once.
    if (int rc = mdl_optint("im1", 3, 0, INT_MAX, a.im1))
        return rc;
    if (int rc =
            read_names({{"sigu", 4, &a.sigu.name}, {"mse", 3, &a.mse.name}, {"z3", 2, &a.z3}, {"gname", 5, &a.gname}}))
        return rc;
    if (int rc = mdl_optint("k2p", 3, 1, INT_MAX, a.k2p))
        return rc;
    if (int rc =
            read_names({{"ftempb", 6, &a.ftempb.name}, {"ftempc", 6, &a.ftempc.name}, {"ftempd", 6, &a.ftempd.name}}))
        return rc;
    if (int rc = mdl_optint("ksum", 4, 1, INT_MAX, a.ksum))
        return rc;
    if (int rc = read_names({{"dname", 5, &a.dname.name},
                             {"z6", 2, &a.z6},
                             {"worka", 5, &a.worka.name},
                             {"theta", 5, &a.theta},
                             {"omegas", 6, &a.omegas.name},
                             {"omegab", 6, &a.omegab.name},
                             {"z1name", 6, &a.z1name.name},
                             {"z4name", 6, &a.z4name.name},
                             {"zp0name", 7, &a.zp0name.name},
                             {"pname", 5, &a.pname.name},
                             {"ftempe", 6, &a.ftempe.name},
                             {"ftempf", 6, &a.ftempf.name},
                             {"ftempg", 6, &a.ftempg.name},
                             {"hname", 5, &a.hname.name},
                             {"littled", 7, &a.littled.name},
                             {"dbar", 4, &a.dbar.name},
                             {"v2", 2, &a.v2.name},
                             {"sigsig", 6, &a.sigsig.name},
                             {"omegaerr", 8, &a.omegaerr.name},
                             {"workb", 5, &a.workb.name},
                             {"workc", 5, &a.workc.name}}))
        return rc;
    if (int rc = prs_opt_check())
        return rc;
    mat_nsguard ns(MAT_NS_USER);
    return fevd_run(a);
}

int cmd__sfevdstd(int)
{
    if (int rc = plain_start())
        return rc;
    sfevd_args a;
    // The result option is stdsfevdm; biga, svarg and svarz go into plain strings because they are
    // prefixes, not names of single matrices.
    if (int rc = read_names({{"stdsfevdm", 9, &a.result.name}, {"biga", 4, &a.biga},
                             {"svari", 5, &a.svari.name},      {"svarmid", 7, &a.svarmid.name},
                             {"tempa", 5, &a.tempa.name},      {"bigj", 4, &a.bigj.name},
                             {"tempb", 5, &a.tempb.name},      {"v2", 2, &a.v2.name},
                             {"svarg", 5, &a.svarg},           {"tempc", 5, &a.tempc.name},
                             {"svarq4j", 7, &a.svarq4j.name},  {"svarsighb", 9, &a.svarsighb.name},
                             {"svarq4i", 7, &a.svarq4i.name},  {"svarsig0", 8, &a.svarsig0.name},
                             {"svarz", 5, &a.svarz},           {"tempd", 5, &a.tempd.name},
                             {"tempe", 5, &a.tempe.name},      {"worka", 5, &a.worka.name},
                             {"workb", 5, &a.workb.name},      {"workc", 5, &a.workc.name}}))
        return rc;
    if (int rc = mdl_optint("eqs", 3, 1, INT_MAX, a.eqs))
        return rc;
    if (int rc = mdl_optint("im1", 3, 0, INT_MAX, a.im1))
        return rc;
    if (int rc = prs_opt_check())
        return rc;
    mat_nsguard ns(MAT_NS_USER);
    return sfevd_run(a);
}
