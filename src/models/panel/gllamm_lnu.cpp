// _gllamm_lnu: one quadrature point of level L of the gllamm package's
// integration over latent variables.  It closes the level below (turning its
// accumulated sum into a log likelihood of the level-(L-1) units), sums
// those log likelihoods over each level-L unit, takes the point's log
// weight from the program named in HG_lzpr, and adds the point to the
// level-L accumulators (rescaled so no exponent exceeds 500), with optional
// posterior moments or class probabilities.  Units are runs of consecutive
// observations with equal sort variables; a unit's values sit on its last
// observation.  All state between calls lives in the caller's variables,
// HG_ global macros and M_ matrices.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "gllamm_private.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"

// Advances a nested numerical integration by one point at level L. cmd__gllamm_lnu gathers
// options, macros and matrices into an lnu_args and passes it to level, which calls units for the
// run ends and lzprob for the point's log weight, kept in scratch until the moments are done. The
// running integral is held as a pair: its value is lintlv times exp(-lfaclv). The first point of
// an integral must come with first() nonzero to start that pair; a call one level up, given the
// pair as lintprv and lfacprv, closes it and zeroes it for the next round.
constexpr prs_spec gllamm_lnu_syntax{.varlist = prs_notallowed, .options = prs_required};

using namespace gllamm;

namespace {

// Bounds of the counts and indices read from the M_ matrices and HG_tprf.
constexpr int kMaxIndex = 10000;

// Inputs and work space of one call. The members lintlv to extra and the entries of prvsort and
// sortlst are variable numbers; scratch, lastprv and lastlv are indexed by i - from, so they have
// meaning only together with the range.
struct lnu_args {
    int L = 0;
    int lintlv = 0, lintprv = 0, lprodlv = 0, lfaclv = 0, lfacprv = 0, extra = 0;
    std::string lnf;
    std::vector<int> prvsort, sortlst;
    // A nonzero first starts the accumulators instead of adding to them; what is 1 for posterior
    // moments, 2 for class probabilities, and other values ask for neither.
    int first = 0, what = 0;
    mat_desc nrfc, ip, nip;
    int tprf = 0;
    std::string lzpr;
    int adapt = 0;
    int from = 1, to = 0;
    std::vector<double> scratch;
    std::vector<int> lastprv, lastlv;  // last observation of each observation's unit
};

double get(int v, int i) { return ds_getnum(v, i); }

// last[i - from] = the last observation of i's unit (runs of equal sort
// variables within the range).
void units(const lnu_args& a, const std::vector<int>& sortv, std::vector<int>& last)
{
    last.assign(static_cast<std::size_t>(a.to - a.from + 1), a.to);
    int end = a.to;
    // The walk runs backwards so that a run's end is known before its other members are reached.
    // Sort values 1 1 2 in observations 1 to 3 give last = 2, 2, 3.
    for (int i = a.to; i >= a.from; --i) {
        // The last observation of the range has no successor inside it, so it closes a run without
        // a comparison.
        if (i < a.to) {
            bool same = true;
            for (int v : sortv)
                if (get(v, i) != get(v, i + 1))
                    same = false;
            if (!same)
                end = i;
        }
        last[static_cast<std::size_t>(i - a.from)] = end;
    }
}

std::string num(int x) { return std::to_string(x); }

int matrix(const std::string& name, mat_desc* d) { return mat_checkname(name.c_str(), d); }

// The weight matrix M_zps<d> and its element at column p - 1.
int zps(int d, double p, double* w)
{
    // Points are numbered from 1 and columns from 0: point 3 reads column 2. A point outside the
    // matrix gives a missing weight, not a return code, because mget answers missing there.
    mat_desc m;
    if (int rc = matrix("M_zps" + num(d), &m))
        return rc;
    *w = mget(m, 0, msub(p, 1));
    return 0;
}

int nrfc(const lnu_args& a, int row, int level, int* out)
{
    // An entry outside M_nrfc comes back from mget as missing, which mindex then refuses, so a
    // wrong level ends in an error instead of a bad loop bound.
    return mindex(mget(a.nrfc, row, level), kMaxIndex, "M_nrfc matrix", out);
}

// Adds the adaptive term (z^2 - e^2)/2 + ln s of latent variable j.
int adaptive_term(const lnu_args& a, const mat_desc& znow, int j, std::vector<double>& s)
{
    // The names join the numbers without a separator: for j = 2 at L = 3 they are HG_SD2 and
    // HG_E22.
    int sdv = 0, ev = 0;
    if (int rc = macro_var("HG_SD" + num(j), &sdv))
        return rc;
    if (int rc = macro_var("HG_E" + num(j) + num(a.L - 1), &ev))
        return rc;
    const double z = mget(znow, 0, j - 1);
    for (int i = a.from; i <= a.to; ++i) {
        const double e = get(ev, i), lns = mln(get(sdv, i));
        double& x = s[static_cast<std::size_t>(i - a.from)];
        // With z = 2, e = 1 and s = 1 the entry grows by 0.5 * (4 - 1) + 0 = 1.5. A missing ln s
        // makes the whole entry missing.
        x = miss(lns) ? DS_MISSING : madd(madd(mmul(0.5, msub(mmul(z, z), mmul(e, e))), x), lns);
    }
    return 0;
}

// Fills scratch with the point's log weight for each observation. lzprobf and lzprobm take a
// single table entry, lzprobg sums one entry per latent variable; the adaptive terms are added for
// lzprobm and lzprobg, not for lzprobf. Other names are a syntax error.
int lzprob(lnu_args& a)
{
    std::vector<double>& s = a.scratch;
    if (a.lzpr == "lzprobf" || a.lzpr == "lzprobm") {
        // Two lookups lead to the weight: column c of M_nip gives the table number d, and the same
        // column of M_ip gives the current point p.
        int c = 0, d = 0;
        if (int rc = nrfc(a, 0, a.L - 2, &c))
            return rc;
        if (int rc = mindex(mget(a.nip, 1, c), kMaxIndex, "M_nip matrix", &d))
            return rc;
        const double p = mround(mget(a.ip, 0, c));
        double w = 0;
        // The table is consulted before the choice below, so M_zps must exist even when the
        // weights are then copied from a variable.
        if (int rc = zps(d, p, &w))
            return rc;
        mat_desc np;
        // A positive entry of M_np switches lzprobf to weights that vary by observation. The
        // separate missing test is needed because missing is greater than any number and would
        // pass the test for a positive value.
        const bool copy = a.lzpr == "lzprobf" && mat_open("M_np", &np) && mround(mget(np, 0, a.L - 1)) > 0 &&
                          !miss(mget(np, 0, a.L - 1));
        if (copy) {
            int pi = 0, pv = 0;
            if (int rc = mindex(p, kMaxIndex, "M_ip matrix", &pi))
                return rc;
            // Table 2 and point 3 read the variable named in HG_p23.
            if (int rc = macro_var("HG_p" + num(d) + num(pi), &pv))
                return rc;
            for (int i = a.from; i <= a.to; ++i)
                s[static_cast<std::size_t>(i - a.from)] = get(pv, i);
        } else {
            std::fill(s.begin(), s.end(), w);
        }
        if (a.lzpr == "lzprobm" && a.adapt) {
            mat_desc znow;
            if (int rc = matrix("M_znow", &znow))
                return rc;
            int j0 = 0, j1 = 0;
            if (int rc = nrfc(a, 1, a.L - 2, &j0))
                return rc;
            if (int rc = nrfc(a, 1, a.L - 1, &j1))
                return rc;
            // The range is half open: bounds 1 and 3 add the terms of latent variables 1 and 2.
            for (int j = j0; j < j1; ++j)
                if (int rc = adaptive_term(a, znow, j, s))
                    return rc;
        }
        return 0;
    }
    if (a.lzpr == "lzprobg") {
        std::fill(s.begin(), s.end(), 0.0);
        int j0 = 0, j1 = 0;
        if (int rc = nrfc(a, 0, a.L - 2, &j0))
            return rc;
        if (int rc = nrfc(a, 0, a.L - 1, &j1))
            return rc;
        mat_desc znow;
        if (a.adapt)
            if (int rc = matrix("M_znow", &znow))
                return rc;
        // Log weights add up because the point's weight is a product over the latent variables.
        // Here j is a zero-based column of M_nip and M_ip, whereas adaptive_term uses column j - 1
        // of M_znow.
        for (int j = j0; j < j1; ++j) {
            int m = 0;
            if (int rc = mindex(mget(a.nip, 1, j), kMaxIndex, "M_nip matrix", &m))
                return rc;
            double w = 0;
            if (int rc = zps(m, mround(mget(a.ip, 0, j)), &w))
                return rc;
            for (double& x : s)
                x = madd(x, w);
            if (a.adapt)
                if (int rc = adaptive_term(a, znow, j, s))
                    return rc;
        }
        return 0;
    }
    err_print("program " + a.lzpr + " not found");
    return RC_SYNTAX;
}

// The moment variables of level `lev': (HG_E i lev) and (HG_V j i lev).
int moment_vars(const lnu_args& a, int count, int lev, std::vector<int>& out)
{
    out.clear();
    // With count 3, tprf 3 and level 2 the order is HG_E12, HG_V112, HG_V212, HG_E22, HG_V222.
    // Step 5 pairs the lists of two levels by position, so this order must not depend on the
    // level.
    for (int i = 1; i < count; ++i) {
        int v = 0;
        if (int rc = macro_var("HG_E" + num(i) + num(lev), &v))
            return rc;
        out.push_back(v);
        for (int j = i; j < a.tprf; ++j) {
            if (int rc = macro_var("HG_V" + num(j) + num(i) + num(lev), &v))
                return rc;
            out.push_back(v);
        }
    }
    return 0;
}

// Carries out the numbered steps on a range that must not be empty. Results are written in place,
// so an interrupt or error partway leaves the variables partly updated. The order matters: several
// steps overwrite what an earlier one still had to read.
int level(lnu_args& a)
{
    const int n = a.to - a.from + 1;
    a.scratch.assign(static_cast<std::size_t>(n), 0.0);
    units(a, a.prvsort, a.lastprv);
    units(a, a.sortlst, a.lastlv);
    // Filled in step 1 when moments are wanted and kept for step 7, which zeroes the same
    // variables. Otherwise it stays empty and that loop does nothing.
    std::vector<int> prvmoments;
    // 1. Close level L - 1.
    if (a.L > 2) {
        // An integral this close to zero has no usable logarithm. The test covers the whole range
        // before a variable is written, then reports through the scalar named by lnf(), which is
        // set to missing.
        for (int i = a.from; i <= a.to; ++i)
            if (get(a.lintprv, i) < 1e-308) {
                out_classguard g;
                out_textin(OUT_RESULT, "overflow at level " + num(a.L - 1) + " ");
                const double m = DS_MISSING;
                return sca_set(a.lnf.c_str(), &m);
            }
        // The moments are divided by the integral while lintprv still holds it; further down it is
        // overwritten by the log likelihood, so this block has to come first.
        if (a.what == 1) {
            int count = 0;
            if (int rc = nrfc(a, 1, a.L - 2, &count))
                return rc;
            if (int rc = moment_vars(a, count, a.L - 1, prvmoments)) {
                // A syntax error from the macro lookup, such as an empty macro, is reported under
                // the not-found code instead; other codes pass unchanged.
                if (rc == RC_SYNTAX) {
                    out_classguard g;
                    out_nlin(OUT_ERROR);
                    err_print("Error retreiving variables");
                    return RC_NOTFOUND;
                }
                return rc;
            }
            for (int v : prvmoments)
                for (int i = a.from; i <= a.to; ++i) {
                    if (int rc = brk_poll())
                        return rc;
                    ds_putnum(v, i, mdiv(get(v, i), get(a.lintprv, a.lastprv[static_cast<std::size_t>(i - a.from)])));
                }
        }
        int wv = 0;
        if (int rc = macro_var("HG_wt" + num(a.L - 1), &wv))
            return rc;
        for (int i = a.from; i <= a.to; ++i) {
            const double l = mln(get(a.lintprv, i));
            // Undoes the scaling: ln(lintprv) - lfacprv is the log of the integral, then
            // multiplied by the unit's weight. With lintprv 1, lfacprv 5 and weight 2 the result
            // is -10.
            ds_putnum(a.lintprv, i, miss(l) ? DS_MISSING : mmul(get(wv, i), msub(l, get(a.lfacprv, i))));
        }
    }
    // 2. The level-(L-1) log likelihoods summed over each level-L unit.
    {
        double sum = 0;
        for (int i = a.from; i <= a.to; ++i) {
            if (int rc = brk_poll())
                return rc;
            const double x = get(a.lintprv, i);
            // Missing entries are skipped, not propagated. They are normal here: observations
            // inside a unit carry a missing lprodlv from the level below, which makes their closed
            // value missing too.
            if (!miss(x))
                sum += x;
            // One unit with values -1, missing, -2 ends up with missing, missing, -3, so later
            // steps find the sum at the unit's end.
            if (a.lastlv[static_cast<std::size_t>(i - a.from)] == i) {
                ds_putnum(a.lprodlv, i, sum);
                sum = 0;
            } else {
                ds_putnum(a.lprodlv, i, DS_MISSING);
            }
        }
    }
    // 3. The log weight of the point.
    if (int rc = lzprob(a))
        return rc;
    // 4. Accumulate.
    for (int i = a.from; i <= a.to; ++i) {
        if (int rc = brk_poll())
            return rc;
        const double sc = a.scratch[static_cast<std::size_t>(i - a.from)], lp = get(a.lprodlv, i);
        // The first point is scaled to exactly 1: with lp = -10 and sc = -1, lfaclv becomes 11 and
        // lintlv 1, which represents exp(-11).
        if (a.first) {
            ds_putnum(a.extra, i, 0.0);
            ds_putnum(a.lfaclv, i, msub(mmul(-1, lp), sc));
            ds_putnum(a.lintlv, i, 1.0);
        } else {
            // t is the exponent of the new term on the current scale. For t = 620, d is -120:
            // lfaclv drops by 120, the old sum shrinks by exp(-120) and the new term enters as
            // exp(500).
            const double t = madd(madd(get(a.lfaclv, i), lp), sc);
            const double d = t > 500 ? msub(500, t) : 0.0;  // "." is above 500
            // The shift is stored because steps 5 and 6 must rescale their own running sums by the
            // same exp(d).
            ds_putnum(a.extra, i, d);
            const double lf = madd(get(a.lfaclv, i), d);
            ds_putnum(a.lfaclv, i, lf);
            ds_putnum(a.lintlv, i, madd(mmul(mexp(d), get(a.lintlv, i)), mexp(madd(madd(lf, lp), sc))));
        }
    }
    // Values of the unit at the last observation of the level-(L-1) unit.
    auto unitval = [&](int v, int i) { return get(v, a.lastprv[static_cast<std::size_t>(i - a.from)]); };
    // 5. Posterior moments.
    if (a.what == 1) {
        int count = 0;
        if (int rc = nrfc(a, 1, a.L - 1, &count))
            return rc;
        std::vector<int> upper, lower;
        if (int rc = moment_vars(a, count, a.L, upper))
            return rc;
        if (int rc = moment_vars(a, count, a.L - 1, lower))
            return rc;
        for (std::size_t m = 0; m < upper.size(); ++m)
            for (int i = a.from; i <= a.to; ++i) {
                if (int rc = brk_poll())
                    return rc;
                const double sc = a.scratch[static_cast<std::size_t>(i - a.from)];
                // The same update as for lintlv, with the lower moment as a factor on the new
                // term. At the first point extra is 0, so the old content is kept in full and must
                // already be zero on entry.
                const double u =
                    madd(mmul(mexp(unitval(a.extra, i)), get(upper[m], i)),
                         mmul(mexp(madd(madd(unitval(a.lfaclv, i), unitval(a.lprodlv, i)), sc)), get(lower[m], i)));
                ds_putnum(upper[m], i, u);
            }
    }
    // 6. Class probabilities.
    if (a.what == 2) {
        // The second entry of M_ip is the current point number, and it also says how many classes
        // have been reached so far.
        int na = 0;
        if (int rc = mindex(mget(a.ip, 0, 1), kMaxIndex, "M_ip matrix", &na))
            return rc;
        std::vector<int> pv;
        for (int i = 1; i <= na; ++i) {
            int v = 0;
            if (int rc = macro_var("HG_p" + num(i), &v))
                return rc;
            pv.push_back(v);
        }
        for (int i = a.from; i <= a.to; ++i) {
            const double sc = a.scratch[static_cast<std::size_t>(i - a.from)];
            for (int k = 0; k < na; ++k) {
                const int v = pv[static_cast<std::size_t>(k)];
                // At point 3 the first two variables are only rescaled and HG_p3's variable
                // receives the new term, so the classes stay on a common scale. They are not
                // divided by the integral here.
                if (k + 1 < na)
                    ds_putnum(v, i, mmul(mexp(unitval(a.extra, i)), get(v, i)));
                else
                    ds_putnum(v, i, mexp(madd(madd(sc, unitval(a.lprodlv, i)), unitval(a.lfaclv, i))));
            }
        }
    }
    // 7. Reset level L - 1.
    if (a.L > 2) {
        for (int v : prvmoments)
            for (int i = a.from; i <= a.to; ++i)
                ds_putnum(v, i, 0.0);
        for (int i = a.from; i <= a.to; ++i) {
            ds_putnum(a.lintprv, i, 0.0);
            ds_putnum(a.lfacprv, i, 0.0);
        }
    }
    return break_rc;
}

// A required variable option; a missing one is "invalid <name>()".
int reqvar(const char* name, int& var)
{
    // Room for two lets a second variable show up in the count, so a list is refused and not cut
    // to its first name.
    int v[2] = {0, 0};
    if (prs_opt_varlist(name, static_cast<int>(std::strlen(name)), v, 2) != 1)
        return err_invalid((std::string(name) + "()").c_str());
    var = v[0];
    return 0;
}

int reqvars(const char* name, std::vector<int>& out)
{
    // One slot more than the ten allowed, so that an eleventh variable is noticed.
    int v[11];
    const int n = prs_opt_varlist(name, static_cast<int>(std::strlen(name)), v, 11);
    if (n < 1 || n > 10)
        return err_invalid((std::string(name) + "()").c_str());
    out.assign(v, v + n);
    return 0;
}

// A short HG_ macro text: "<what> macro missing" when empty; texts longer
// than a name are refused.
int short_macro(const char* name, std::string& out)
{
    out = global(name);
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    while (!out.empty() && out.front() == ' ')
        out.erase(0, 1);
    if (out.empty()) {
        err_print(std::string(name) + " macro missing");
        return RC_SYNTAX;
    }
    if (out.size() > 32) {
        err_print(std::string(name) + " macro too long");
        return RC_SYNTAX;
    }
    return 0;
}

}  // namespace

// Collects and checks the options, then the macros and matrices, before level changes any data.
// HG_tprf is needed only for moments, while HG_adapt and HG_lzpr are required in each call.
int cmd__gllamm_lnu(int)
{
    prs_cmdline& c = prs_cmd;
    if (int rc = prs_standard(gllamm_lnu_syntax))
        return rc;
    lnu_args a;
    a.from = c.in_first;
    a.to = c.in_last;
    // The default of -1 makes an absent option fail the same test as a negative one.
    a.L = prs_opt_int("levno", 5, -1);
    if (a.L < 0)
        return err_invalid("levno()");
    for (auto [name, ref] : {std::pair<const char*, int*>{"lintlv", &a.lintlv},
                             {"lintprv", &a.lintprv},
                             {"lprodlv", &a.lprodlv},
                             {"lfaclv", &a.lfaclv},
                             {"lfacprv", &a.lfacprv},
                             {"extra", &a.extra}})
        if (int rc = reqvar(name, *ref))
            return rc;
    {
        char buf[64];
        prs_opt_string("lnf", 3, buf, sizeof buf);
        a.lnf = buf;
        if (a.lnf.empty() || a.lnf.size() > 32)
            return err_invalid("lnf()");
    }
    if (int rc = reqvars("prvsort", a.prvsort))
        return rc;
    if (int rc = reqvars("sortlst", a.sortlst))
        return rc;
    a.first = prs_opt_int("first", 5, -1);
    if (a.first < 0)
        return err_invalid("first()");
    a.what = prs_opt_int("what", 4, -1);
    if (a.what < 0)
        return err_invalid("what()");
    if (a.what == 1) {
        std::string t;
        if (int rc = short_macro("HG_tprf", t))
            return rc;
        char* end = nullptr;
        const long v = std::strtol(t.c_str(), &end, 10);
        // Clamping before the cast keeps an oversized number recognizable: 99999999999 becomes
        // 10001 and is refused below. Text that is not a whole number becomes 0, which leaves the
        // moment lists without HG_V variables.
        a.tprf = end && *end == '\0' ? static_cast<int>(std::clamp(v, -1L, static_cast<long>(kMaxIndex) + 1)) : 0;
        // It counts latent variables: it bounds the moment lists.
        if (a.tprf < 0 || a.tprf > kMaxIndex) {
            err_print("HG_tprf macro invalid");
            return RC_SYNTAX;
        }
    }
    {
        std::string t;
        if (int rc = short_macro("HG_adapt", t))
            return rc;
        char* end = nullptr;
        const long v = std::strtol(t.c_str(), &end, 10);
        if (!end || *end != '\0') {
            err_print("error in HG_adapt macro");
            return RC_SYNTAX;
        }
        a.adapt = v != 0;
    }
    // The guard lives until the function returns, so it also covers the matrices opened inside
    // level.
    mat_nsguard ns(MAT_NS_USER);
    if (int rc = mat_checkname("M_nrfc", &a.nrfc))
        return rc;
    if (int rc = mat_checkname("M_ip", &a.ip))
        return rc;
    if (int rc = mat_checkname("M_nip", &a.nip))
        return rc;
    if (int rc = short_macro("HG_lzpr", a.lzpr))
        return rc;
    // An empty range succeeds without work; level sizes its vectors by to - from + 1 and relies on
    // this exit.
    if (a.to < a.from)
        return 0;
    // The work vectors grow with the number of observations, so running out of memory is turned
    // into a return code here.
    try {
        return level(a);
    } catch (const std::bad_alloc&) {
        return err_msg(RC_NOMEM_OS);
    }
}
