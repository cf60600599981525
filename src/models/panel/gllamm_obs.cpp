// The observation likelihoods of the gllamm package's models:
//   _gllamm_fl   the mean through the link(s), an optional composite link,
//                and the log likelihood of the binomial, Poisson, Gaussian
//                and gamma families;
//   _gllamm_ord  ordinal responses (ologit, oprobit, ocll, soprobit).
// Both work observation by observation over the `in' range; values are read
// and written as doubles, "." greater than every number.
#include <algorithm>
#include <cstdio>
#include <tuple>
#include <string>
#include <vector>

#include "gllamm_private.h"
#include "zanto/estimation/model_opts.h"
#include "zanto/lang/argparse.h"
#include "zanto/interp/interp.h"
#include "zanto/platform/break.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/lang/macros.h"
#include "zanto/expr/mathfn.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"

namespace gllamm {

// Global macro text, with an absent macro read as empty text. The helpers in this namespace turn
// the package's macros and matrices into checked values: macro_var builds on this function to get
// a variable number, mget reads a matrix without ever leaving its bounds, and mindex turns what
// mget returns into a usable index. An absent macro and an empty one cannot be told apart by
// callers, and both end as a missing-macro error where a name is required.
std::string global(const std::string& name)
{
    const char* t = mac_find(name.c_str());
    return t ? t : "";
}

// Resolves the variable named in a global macro, ignoring spaces at either end. On failure it
// returns a nonzero code and leaves *var alone, so callers can pass the code straight on.
int macro_var(const std::string& name, int* var)
{
    std::string t = global(name);
    while (!t.empty() && t.back() == ' ')
        t.pop_back();
    while (!t.empty() && t.front() == ' ')
        t.erase(0, 1);
    if (t.empty()) {
        return out_errline("Global macro " + name + " missing", RC_SYNTAX);
    }
    if (t.size() > 32) {
        err_print("Global macro " + name + " too long");
        return RC_SYNTAX;
    }
    // The lookup's result serves two purposes: a negative value is a return code with its sign
    // changed, anything else is the variable number.
    const int v = varname_lookup(t.c_str(), 1, !settings.varabbrev);
    if (v < 0)
        return -v;
    *var = v;
    return 0;
}

// Row and column count from 0. In a matrix with 3 columns, column 2 is the last and column 3 gives
// missing. Callers rely on this to pass unchecked positions and to test the result afterwards.
double mget(const mat_desc& d, double row, double col)
{
    if (!d.data || miss(row) || miss(col) || row < 0 || col < 0 || row >= d.rows || col >= d.cols)
        return DS_MISSING;
    return mat_get(&d, static_cast<int>(row), static_cast<int>(col));
}

// Rounds and accepts 0 up to and including limit. Missing and out-of-range values are refused
// before the cast to int, and *out is set only on success.
int mindex(double v, int limit, const char* what, int* out)
{
    const double r = mround(v);
    if (miss(r) || r < 0 || r > limit) {
        err_print(std::string("invalid ") + what);
        return RC_SYNTAX;
    }
    *out = static_cast<int>(r);
    return 0;
}

}  // namespace gllamm

using namespace gllamm;

namespace {

std::vector<std::string> split(const std::string& s)
{
    std::vector<std::string> out;
    std::string cur;
    // The added space ends the last word inside the loop, so no extra step is needed after it.
    // Repeated blanks yield no empty words.
    for (char ch : s + " ") {
        if (ch == ' ' || ch == '\t') {
            if (!cur.empty())
                out.push_back(cur);
            cur.clear();
        } else {
            cur += ch;
        }
    }
    return out;
}

// Variable number 0 means that the option was not given.
int required(int var, const char* what) { return var ? 0 : err_invalid(what); }

// The parsed options of _gllamm_fl. A variable number of 0 marks an option that was not given; the
// three stages test fv and lv this way to decide whether to filter observations.
struct fl_args {
    int y = 0, mu = 0, lnf = 0, xb = 0, zu = 0, st = 0, denom = 0, fv = 0, lv = 0;
    bool has_oth = false;
    mat_desc oth;
    std::vector<std::string> families, links;
    int comp = 0;
    std::vector<int> cluster;
    int first = 1, last = 0;
};


// Computes the mean for the whole range, including observations outside the if condition, since
// the composite sums read those as well. Without lv() each link rewrites all observations and the
// last one stands.
int fl_links(fl_args& a)
{
    for (std::size_t k = 0; k < a.links.size(); ++k) {
        const std::string& L = a.links[k];
        static const char* const known[] = {"logit", "probit", "sprobit", "log", "recip", "cll", "ll", "ident"};
        if (std::find(std::begin(known), std::end(known), L) == std::end(known))
            return err_print("invalid link"), RC_SYNTAX;
        // Link k applies to the observations whose lv() value rounds to the entry in column k of
        // the oth() matrix.
        const double code = a.has_oth ? mround(mget(a.oth, 0, static_cast<double>(k))) : 0;
        for (int i = a.first; i <= a.last; ++i) {
            if (int rc = brk_poll())
                return rc;
            if (a.lv && mround(ds_getnum(a.lv, i)) != code)
                continue;
            const double eta = madd(ds_getnum(a.xb, i), ds_getnum(a.zu, i));
            double mu = DS_MISSING;
            if (L == "logit") {
                // At eta = 0 this gives 1 / (1 + 1) = 0.5. If the exponential itself is missing,
                // the mean is missing as well.
                const double e = mexp(-eta);
                mu = miss(e) ? DS_MISSING : 1 / (1 + e);
            } else if (L == "probit") {
                mu = miss(eta) ? DS_MISSING : dist_normal(eta);
            } else if (L == "sprobit") {
                // The predictor is divided by the st() value: eta = 1 with s = 2 evaluates the
                // normal distribution at 0.5. A zero or missing s leaves no mean.
                const double s = ds_getnum(a.st, i);
                mu = miss(eta) || miss(s) || s == 0 ? DS_MISSING : dist_normal(eta / s);
            } else if (L == "log") {
                mu = mexp(eta);
            } else if (L == "recip") {
                mu = mdiv(1, eta);
            } else if (L == "cll") {
                // At eta = 0 the inner exponential is 1, so the mean is 1 - exp(-1), about 0.632.
                // The ll link is the complement, about 0.368.
                const double e = mexp(-mexp(eta));
                mu = miss(e) ? DS_MISSING : 1 - e;
            } else if (L == "ll") {
                mu = mexp(-mexp(eta));
            } else {
                // Only ident can reach this branch, because other names were refused at the top of
                // the loop.
                mu = eta;
            }
            ds_putnum(a.mu, i, mu);
        }
    }
    return 0;
}

// Replaces the means by weighted sums within clusters. Composite c takes its weights from the
// variable named in HG_co<c>, and its sum goes to those observations of the cluster whose HG_ind
// value rounds to c.
int fl_composite(fl_args& a)
{
    int ind = 0;
    if (int rc = macro_var("HG_ind", &ind))
        return rc;
    // Sums are collected apart from mu because later composites still need the original means.
    // Observations that belong to no composite keep the missing value set here.
    std::vector<double> scratch(static_cast<std::size_t>(a.last - a.first + 1), DS_MISSING);
    for (int c = 1; c <= a.comp; ++c) {
        int wv = 0;
        if (int rc = macro_var("HG_co" + std::to_string(c), &wv))
            return rc;
        for (int f = a.first; f <= a.last;) {
            int l = f;
            auto same = [&](int i, int j) {
                for (int v : a.cluster)
                    if (ds_getnum(v, i) != ds_getnum(v, j))
                        return false;
                return true;
            };
            // A cluster is a run of neighbouring observations, so the data must be sorted by the
            // cluster variables. With no cluster variables the comparison is always true and the
            // whole range forms one cluster.
            while (l < a.last && same(l + 1, f))
                ++l;
            double S = 0;
            for (int i = f; i <= l; ++i) {
                if (int rc = brk_poll())
                    return rc;
                const double t = mmul(ds_getnum(a.mu, i), ds_getnum(wv, i));
                // Missing products are left out of the sum. Means 0.2 and 0.5 with weights 1 and
                // -1 give -0.3; a cluster with nothing but missing products gives 0.
                if (!miss(t))
                    S += t;
            }
            for (int i = f; i <= l; ++i)
                if (mround(ds_getnum(ind, i)) == c)
                    scratch[static_cast<std::size_t>(i - a.first)] = S;
            f = l + 1;
        }
    }
    // The sums used the whole range, but only observations that meet the if condition have their
    // mean replaced.
    for (int i = a.first; i <= a.last; ++i)
        if (prs_ifobs(i))
            ds_putnum(a.mu, i, scratch[static_cast<std::size_t>(i - a.first)]);
    return 0;
}

// Turns the means into log likelihoods, reading mu as the earlier stages left it. Observations
// excluded by the if condition, by HG_ind or by fv() keep their old lnf value.
int fl_families(fl_args& a)
{
    int ind = 0;
    if (a.comp > 0)
        if (int rc = macro_var("HG_ind", &ind))
            return rc;
    for (std::size_t k = 0; k < a.families.size(); ++k) {
        const std::string& F = a.families[k];
        if (F != "binom" && F != "poiss" && F != "gauss" && F != "gamma")
            return err_print("invalid family"), RC_SYNTAX;
        for (int i = a.first; i <= a.last; ++i) {
            if (int rc = brk_poll())
                return rc;
            if (!prs_ifobs(i))
                continue;
            // With composites, only observations that received a sum count. Missing needs its own
            // test because it compares greater than 0.
            if (ind && !(mround(ds_getnum(ind, i)) > 0 && !miss(ds_getnum(ind, i))))
                continue;
            // Families are numbered by position from 1, so the second name in family() handles the
            // observations with fv() equal to 2.
            if (a.fv && mround(ds_getnum(a.fv, i)) != static_cast<double>(k + 1))
                continue;
            const double y = ds_getnum(a.y, i);
            double mu = ds_getnum(a.mu, i), r = DS_MISSING;
            if (F == "binom") {
                const double N = ds_getnum(a.denom, i);
                // Each logarithm is taken only when its count is positive. For y = 0 and mu = 0
                // the first term is then 0 and not the log of zero, and the likelihood stays
                // defined.
                const double av = y > 0 ? mln(mu) : 0;
                const double bv = msub(N, y) > 0 && !miss(msub(N, y)) ? mln(msub(1, mu)) : 0;
                if (miss(av) || miss(bv) || miss(mu)) {
                    // An impossible outcome, such as y = 1 with mu = 0, gets -100 so that the sums
                    // over units stay finite.
                    r = -100;
                } else {
                    const double core = madd(mmul(y, av), mmul(msub(N, y), bv));
                    // The binomial coefficient is added for N above 1, since for a single trial
                    // its log is 0. N = 2, y = 1 and mu = 0.5 give ln 2 + 2 ln 0.5, about -0.693.
                    r = N > 1 ? madd(msub(msub(mlngamma(madd(N, 1)), mlngamma(madd(y, 1))),
                                          mlngamma(madd(msub(N, y), 1))),
                                     core)
                              : core;
                }
            } else if (F == "poiss") {
                r = msub(msub(mmul(y, mln(mu)), mu), mlngamma(madd(y, 1)));
            } else if (F == "gauss") {
                const double s = ds_getnum(a.st, i);
                // Without a usable standard deviation r keeps its initial missing value. For y =
                // 1, mu = 0 and s = 1 the result is about -1.419.
                if (!miss(s) && s != 0) {
                    const double u = mdiv(msub(y, mu), s);
                    r = mmul(-0.5, madd(mln(s * s * 2 * M_PI), mmul(u, u)));
                }
            } else {
                if (!miss(mu) && mu < 0) {
                    // A negative mean has no logarithm, so a small positive one is used. It is
                    // also written back, which means the caller sees the changed mean.
                    mu = 0.0001;
                    ds_putnum(a.mu, i, mu);
                }
                const double s = ds_getnum(a.st, i);
                // The shape is the inverse square of st(): 0.5 gives nu = 4. With s = 1 the
                // density reduces to the exponential one, -ln(mu) - y / mu.
                const double nu = mdiv(1, mmul(s, s));
                if (mu != 0)
                    r = msub(madd(msub(mmul(nu, msub(mln(nu), mln(mu))), mlngamma(nu)), mmul(msub(nu, 1), mln(y))),
                             mdiv(mmul(nu, y), mu));
            }
            ds_putnum(a.lnf, i, r);
        }
    }
    return 0;
}

}  // namespace

// The three stages communicate through the mu variable, so their order is fixed: links write it,
// the optional composite step replaces it, families read it. Option checks come first so that a
// bad call stops before data are changed.
int cmd__gllamm_fl(int)
{
    if (int rc = mdl_standard(prs_required, false, true))
        return rc;
    if (int rc = mdl_nvars(2))
        return rc;
    const prs_cmdline& c = prs_cmd;
    fl_args a;
    // The first variable of the list receives the log likelihood, the second the mean.
    a.lnf = prs_vl_var(0);
    a.mu = prs_vl_var(1);
    a.first = c.in_first;
    a.last = c.in_last;
    for (auto [name, min, ref] : {std::tuple<const char*, int, int*>{"y", 1, &a.y},
                                  {"xb", 2, &a.xb},
                                  {"zu", 2, &a.zu},
                                  {"denom", 3, &a.denom},
                                  {"st", 2, &a.st},
                                  {"fv", 2, &a.fv},
                                  {"lv", 2, &a.lv}})
        if (int rc = mdl_optvar0(name, min, *ref))
            return rc;
    char othname[64];
    prs_opt_string("oth", 3, othname, sizeof othname);
    a.comp = prs_opt_int("comp", 4, 0);
    char fam[1649], lnk[1649];
    prs_opt_string("family", 6, fam, sizeof fam);
    prs_opt_string("link", 4, lnk, sizeof lnk);
    {
        // Eleven slots for at most ten variables, so that one too many can be detected.
        int cl[11];
        const int n = prs_opt_varlist("cluster", 5, cl, 11);
        if (n > 10)
            return err_msg(RC_SYNTAX);
        a.cluster.assign(cl, cl + n);
    }
    if (int rc = prs_opt_check())
        return rc;
    a.families = split(fam);
    a.links = split(lnk);
    if (int rc = required(a.y, "y()"))
        return rc;
    if (int rc = required(a.xb, "xb()"))
        return rc;
    if (int rc = required(a.zu, "zu()"))
        return rc;
    if (a.families.empty())
        return err_invalid("family()");
    if (a.links.empty())
        return err_invalid("link()");
    if (a.families.size() > 50 || a.links.size() > 50 || a.comp < 0)
        return err_msg(RC_SYNTAX);
    a.has_oth = othname[0] != '\0';
    // lv() is compared with codes held in the oth() matrix and would have nothing to match without
    // it.
    if (a.lv && !a.has_oth)
        return err_print("matrix oth() required when lv() specified"), RC_SYNTAX;
    auto has = [](const std::vector<std::string>& v, const char* w) {
        return std::find(v.begin(), v.end(), w) != v.end();
    };
    if (has(a.links, "sprobit") && !a.st)
        return err_print("st() required with this link"), RC_SYNTAX;
    if (has(a.families, "binom") && !a.denom)
        return err_print("denom() required with this family"), RC_SYNTAX;
    if ((has(a.families, "gauss") || has(a.families, "gamma")) && !a.st)
        return err_print("st() required with this family"), RC_SYNTAX;
    mat_nsguard ns(MAT_NS_USER);
    if (a.has_oth) {
        if (int rc = mat_checkname(othname, &a.oth))
            return rc;
        // Each link needs its own column; beyond the last one mget would return missing as the
        // code.
        if (a.oth.cols < static_cast<int>(a.links.size()))
            return err_print("dimension of matrix insufficient"), RC_CONFORMABILITY;
    }
    // From here on data are written. If a later stage fails, the new means remain in the dataset.
    if (int rc = fl_links(a))
        return rc;
    if (a.comp > 0)
        if (int rc = fl_composite(a))
            return rc;
    return fl_families(a);
}

namespace {

// The distribution function behind each ordinal link, by the code that cmd__gllamm_ord assigns: 1
// logistic, 2 normal, 3 complementary log-log, otherwise normal with x divided by st. Only that
// last case looks at st, so the others accept it as missing.
double ordcdf(int link, double x, double st)
{
    if (miss(x))
        return DS_MISSING;
    switch (link) {
    case 1: {
        const double e = mexp(-x);
        return miss(e) ? DS_MISSING : 1 / (1 + e);
    }
    case 2: return dist_normal(x);
    case 3: {
        const double e = mexp(-mexp(x));
        return miss(e) ? DS_MISSING : 1 - e;
    }
    default: return miss(st) || st == 0 ? DS_MISSING : dist_normal(x / st);
    }
}

}  // namespace

// Validates the options and the three matrices first, then handles one link at a time, giving each
// its own block of cut-point variables from xb(). The log likelihood of an observation is the log
// of the difference between two neighbouring cumulative probabilities.
int cmd__gllamm_ord(int)
{
    if (int rc = mdl_standard(prs_required, false, true))
        return rc;
    if (int rc = mdl_nvars(1))
        return rc;
    const prs_cmdline& c = prs_cmd;
    const int lnf = prs_vl_var(0);
    int y = 0, zu = 0, st = 0, lv = 0;
    for (auto [name, min, ref] :
         {std::tuple<const char*, int, int*>{"y", 1, &y}, {"zu", 2, &zu}, {"st", 2, &st}, {"lv", 2, &lv}})
        if (int rc = mdl_optvar0(name, min, *ref))
            return rc;
    // The first xb() variable is the linear predictor and the rest are cut points, link after
    // link. The 51st slot exists to detect a list that is too long.
    int xbv[51];
    const int nxb = prs_opt_varlist("xb", 2, xbv, 51);
    const int nlog = prs_opt_int("nlog", 4, -1);
    char lnk[1649], olog[64], nresp[64], resp[64];
    prs_opt_string("link", 4, lnk, sizeof lnk);
    prs_opt_string("olog", 4, olog, sizeof olog);
    prs_opt_string("nresp", 5, nresp, sizeof nresp);
    prs_opt_string("resp", 4, resp, sizeof resp);
    if (int rc = prs_opt_check())
        return rc;
    if (nxb > 50)
        return err_msg(RC_SYNTAX);
    if (int rc = required(y, "y()"))
        return rc;
    if (nxb < 1)
        return err_invalid("xb()");
    if (int rc = required(zu, "zu()"))
        return rc;
    if (nlog < 0)
        return err_invalid("nlog()");
    const std::vector<std::string> links = split(lnk);
    if (links.empty())
        return err_invalid("link()");
    if (!olog[0])
        return err_invalid("olog()");
    if (!nresp[0])
        return err_invalid("nresp()");
    if (!resp[0])
        return err_invalid("resp()");
    mat_nsguard ns(MAT_NS_USER);
    mat_desc mo, mn, mr;
    if (int rc = mat_checkname(olog, &mo))
        return rc;
    if (int rc = mat_checkname(nresp, &mn))
        return rc;
    if (int rc = mat_checkname(resp, &mr))
        return rc;
    if (mo.cols < nlog)
        return err_print("dimension of olog matrix insufficient"), RC_CONFORMABILITY;
    if (mn.cols < nlog)
        return err_print("dimension of nresp matrix insufficient"), RC_CONFORMABILITY;
    if (mr.cols < nlog)
        return err_print("dimension of resp matrix insufficient"), RC_CONFORMABILITY;
    // The category counts of the links used are whole numbers of at least 2:
    // they size the cut-point lists and index the rows of resp.
    std::vector<int> K(static_cast<std::size_t>(nlog));
    // need starts at 1 for the predictor and grows by K - 1 cut points per link: links with 3 and
    // 4 categories need 1 + 2 + 3 = 6 variables.
    int maxK = 0, need = 1;
    for (int k = 0; k < nlog; ++k) {
        int v = 0;
        if (int rc = mindex(mget(mn, 0, k), 50, "nresp matrix", &v))
            return rc;
        if (v < 2)
            return err_print("invalid nresp matrix"), RC_SYNTAX;
        K[static_cast<std::size_t>(k)] = v;
        maxK = std::max(maxK, v);
        need += v - 1;
    }
    // Row j of resp holds the response value of category j, so the link with the most categories
    // sets the number of rows.
    if (mr.rows < maxK)
        return err_print("row dimension of resp matrix insufficient"), RC_CONFORMABILITY;
    std::vector<int> codes;
    // All names are checked, even those beyond nlog(), which the main loop does not use.
    for (const std::string& l : links) {
        const int code = l == "ologit" ? 1 : l == "oprobit" ? 2 : l == "ocll" ? 3 : l == "soprobit" ? 4 : 0;
        if (!code)
            return err_print("invalid link"), RC_SYNTAX;
        if (code == 4 && !st)
            return err_print("st() required with this link"), RC_SYNTAX;
        codes.push_back(code);
    }
    if (static_cast<int>(codes.size()) < nlog)
        return err_print("not enough links specified"), RC_SYNTAX;
    {
        // This total runs over all columns of nresp, not just the first nlog(), so surplus columns
        // also demand cut points. A missing total is ignored and need alone decides.
        double all = 1;
        for (int k = 0; k < mn.cols; ++k)
            all += mget(mn, 0, k) - 1;
        if (nxb < need || (!miss(all) && nxb < all))
            return err_print("not enough xbeta() variables"), RC_SYNTAX;
    }
    int next = 1;  // the next xb() variable: the cut points of link k
    for (int k = 0; k < nlog; ++k) {
        const int Kk = K[static_cast<std::size_t>(k)];
        const double code = mround(mget(mo, 0, k));
        for (int i = c.in_first; i <= c.in_last; ++i) {
            if (int rc = brk_poll())
                return rc;
            if (lv && mround(ds_getnum(lv, i)) != code)
                continue;
            const double yi = ds_getnum(y, i);
            int cat = -1;
            // Finds the zero-based category by exact comparison with column k of resp; on
            // duplicates the first row wins.
            for (int j = 0; j < Kk && cat < 0; ++j)
                if (yi == mget(mr, j, k))
                    cat = j;
            // A response that matches no category leaves lnf as it was.
            if (cat < 0)
                continue;
            const double nu = madd(ds_getnum(xbv[0], i), ds_getnum(zu, i));
            const double s = st ? ds_getnum(st, i) : DS_MISSING;
            auto p = [&](int j) {  // p_j = F(nu - kappa_j), j = 1..K-1
                return ordcdf(codes[static_cast<std::size_t>(k)], msub(nu, ds_getnum(xbv[next + j - 1], i)), s);
            };
            // The lowest and highest categories have one neighbouring cut point, the others two.
            // For ologit with nu = 0 and cut points -1 and 1, p(1) is about 0.731 and p(2) about
            // 0.269, so the three probabilities are 0.269, 0.462 and 0.269.
            double r;
            if (cat == 0)
                r = mln(msub(1, p(1)));
            else if (cat == Kk - 1)
                r = mln(p(Kk - 1));
            else
                r = mln(msub(p(cat), p(cat + 1)));
            ds_putnum(lnf, i, r);
        }
        // Skips the cut points just used: after a first link with 3 categories, next moves from 1
        // to 3.
        next += Kk - 1;
    }
    const double lastcode = nlog > 0 ? mround(mget(mo, 0, nlog - 1)) : DS_MISSING;
    // Runs after all links are done. A log likelihood that came out missing, for example from a
    // category probability of zero, is stored as -100; without lv() this applies to the whole
    // range.
    for (int i = c.in_first; i <= c.in_last; ++i)
        if (miss(ds_getnum(lnf, i)) && (!lv || mround(ds_getnum(lv, i)) == lastcode))
            ds_putnum(lnf, i, -100);
    return 0;
}
