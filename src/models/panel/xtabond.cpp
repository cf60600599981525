// The dynamic-panel (Arellano-Bond) engines: per panel they build the
// instrument block Z_i (GMM-style instruments, then the `indmac' and
// `instmac' variables; row r is time r + lags + 2) and add the panel's
// products into user matrices:
//   _xtzv   sum Z_i'v_i
//   _xta2   sum (Z_i'e_i)(Z_i'e_i)'
//   _xtwhw  sum W_i'v_i, sum Z_i'(H v_i), sum v_i'H v_i (or with a second residual)
//   _xtzw   sum Z_i'W_i, sum Z_i'y_i, sum Z_i'H Z_i
// H is the E x E matrix with 1 on the diagonal and -0.5 beside it over the
// panel's E in-use times.  Panels are numbered 1..imax in `ivar', each a run
// of consecutive observations whose first has time 1.  _xtarm, _xtmka and
// _xtmkz are obsolete entry points that only say so.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <tuple>
#include <new>
#include <string>
#include <vector>

#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/core/lex.h"
#include "zanto/lang/macros.h"
#include "zanto/matrix/matrix.h"
#include "zanto/estimation/model_opts.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/platform/settings.h"

namespace {

// Four matrix-building commands share one path here. Inside run, the command line is parsed into
// an xtab_state, macro words become variable numbers, and Z gets its size. xtab_panels then finds
// the panels in ascending order and rebuilds Z for the current one before calling the command's
// own lambda, which adds to local vectors. Those vectors reach the user's matrices only after the
// last panel succeeds, and made_set drops the registered matrices if anything fails. The order is
// fixed: options, lists, matrices, walk, store, finish.
constexpr double kPassed = 2147483647.0;  // an ivar value the walk passes over

// One command's whole working state. The options fill the strings and counts, xtab_lists fills the
// vectors, and the panel walk keeps panel, start and Z current. Variable numbers start at 1, so 0
// stands for a variable not set yet.
struct xtab_state {
    std::string zimat, zivars, timac, lvmac, indmac, instmac, wvmac;
    int touse = 0, ivar = 0, tvar = 0;
    int imax = 0, tmin = 0, tmax = 0, lags = 0, zwords = 0, indwords = 0, instwords = 0, wwords = 0;
    // Tp and q are the row and column counts of Z. panel is the id being processed, and start is
    // the observation where the search for the next panel begins.
    int Tp = 0, q = 0, panel = 0, start = 1;
    // Must be set before xtab_parse: it makes wvmac and wwords required and has xtab_lists fill w.
    bool wlist = false;
    // zvar, zt and zl run in parallel: entry k is the variable, the time it serves as an
    // instrument for, and the lag it is taken at.
    std::vector<int> zvar, zt, zl, ind, inst, w;
    std::vector<double> Z;  // Tp x q
    // Row-major and unchecked, so callers test the row against Tp and the column against q first.
    double& z(int r, int c) { return Z[static_cast<std::size_t>(r) * q + c]; }
};

// Used where the macros, the options and the data disagree with one another. It returns the code
// as well as printing, so a caller can report and leave in one statement.
int xtab_interr(const char* detail)
{
    std::string s = "internal xtabond error";
    if (detail && *detail)
        s += std::string(": ") + detail;
    err_print(s);
    return 298;
}

// The matrices an engine created, dropped on failure (all) or on success
// (the scratch ones).
class made_set {
public:
    // A name is recorded only once mat_new has succeeded, so a failed creation leaves nothing of
    // its own to drop, while earlier matrices are still dropped by the destructor.
    int make(const std::string& name, int rows, int cols, bool scratch)
    {
        mat_desc d;
        if (int rc = mat_new(&d, name.c_str(), MAT_FULL, rows, cols))
            return rc;
        names_.push_back(name);
        scratch_.push_back(scratch);
        return 0;
    }
    // Emptying names_ makes the destructor's later call do nothing, so results kept by
    // finish(true) survive. Make it the last call on the object.
    void finish(bool ok)
    {
        for (std::size_t i = 0; i < names_.size(); ++i)
            if (!ok || scratch_[i])
                mat_drop(names_[i].c_str());
        names_.clear();
    }
    // Covers early returns and exceptions: unless finish has already run, everything made is
    // dropped, results included.
    ~made_set() { finish(false); }

private:
    std::vector<std::string> names_;
    std::vector<bool> scratch_;
};

// An absent optional name gives 0 with out empty, so callers test out rather than the return code.
// Names over 32 characters are a syntax error.
int optname(const char* name, std::string& out, bool required)
{
    char buf[64];
    prs_opt_string(name, static_cast<int>(std::strlen(name)), buf, sizeof buf);
    out = buf;
    if (out.empty())
        return required ? err_msg(RC_SYNTAX) : 0;
    if (out.size() > 32)
        return err_msg(RC_SYNTAX);
    return 0;
}

int optmacro(const char* name, std::string& out, bool required)
{
    if (int rc = optname(name, out, required))
        return rc;
    if (out.empty())
        return 0;
    // The macro looked up is the option's text with an underscore in front: zivars(abc) reads the
    // macro _abc.
    out = "_" + out;
    return lex_chkname(out.c_str(), true);
}

// Zero doubles as "not given", so a required option written out as 0 is refused like an absent
// one. This is why imax, tmin, tmax, lags and zwords cannot be 0.
int optint(const char* name, int& out, bool required)
{
    out = prs_opt_int(name, static_cast<int>(std::strlen(name)), 0);
    if (required && out == 0)
        return err_msg(RC_SYNTAX);
    return 0;
}

// Takes exactly one variable of exactly the given storage type; the type is compared, not
// converted. The array has room for two so that a second name does not pass as one.
int optvar(const char* name, int type, int& var)
{
    int v[2] = {0, 0};
    if (prs_opt_varlist(name, static_cast<int>(std::strlen(name)), v, 2) != 1)
        return err_msg(RC_SYNTAX);
    if (var_type(v[0]) != type)
        return err_msg(RC_TYPEMISMATCH);
    var = v[0];
    return 0;
}

int xtab_opts(xtab_state& s)
{
    if (int rc = optname("zimat", s.zimat, true))
        return rc;
    if (int rc = optmacro("zivars", s.zivars, true))
        return rc;
    if (int rc = optmacro("timac", s.timac, true))
        return rc;
    if (int rc = optmacro("lvmac", s.lvmac, true))
        return rc;
    if (int rc = optmacro("indmac", s.indmac, false))
        return rc;
    if (int rc = optmacro("instmac", s.instmac, false))
        return rc;
    if (int rc = optvar("touse", DS_BYTE, s.touse))
        return rc;
    if (int rc = optvar("ivar", DS_LONG, s.ivar))
        return rc;
    if (int rc = optvar("tvar", DS_LONG, s.tvar))
        return rc;
    for (auto [name, ref] : {std::pair<const char*, int*>{"imax", &s.imax},
                             {"tmin", &s.tmin},
                             {"tmax", &s.tmax},
                             {"lags", &s.lags},
                             {"zwords", &s.zwords}})
        if (int rc = optint(name, *ref, true))
            return rc;
    if (int rc = optint("indwords", s.indwords, false))
        return rc;
    if (int rc = optint("instwords", s.instwords, false))
        return rc;
    if (s.wlist) {
        if (int rc = optmacro("wvmac", s.wvmac, true))
            return rc;
        if (int rc = optint("wwords", s.wwords, true))
            return rc;
    }
    // Rows run from time lags + 2 to tmax. With lags 1 and tmax 7, Tp is 5: time 3 is row 0 and
    // time 7 is row 4. A tmax below lags + 2 leaves no row and is a syntax error.
    s.Tp = s.tmax - s.lags - 1;
    if (s.Tp < 1 || s.imax < 0)
        return err_msg(RC_SYNTAX);
    return 0;
}

// Splits on blanks and tabs. An empty macro name, as an omitted option leaves, and a macro that is
// not found both give an empty list.
std::vector<std::string> words(const std::string& macro)
{
    std::vector<std::string> out;
    const char* t = macro.empty() ? nullptr : mac_find(macro.c_str());
    if (!t)
        return out;
    std::string cur;
    for (const char* p = t;; ++p) {
        // The terminator counts as a separator, so the last word is pushed before the loop ends.
        if (*p == ' ' || *p == '\t' || *p == '\0') {
            if (!cur.empty())
                out.push_back(cur);
            cur.clear();
            if (!*p)
                break;
        } else {
            cur += *p;
        }
    }
    return out;
}

int varof(const std::string& w, int& v)
{
    // A negative lookup result is an error code with its sign turned; otherwise it is the
    // variable's number.
    const int r = varname_lookup(w.c_str(), 1, !settings.varabbrev);
    if (r < 0)
        return -r;
    v = r;
    return 0;
}

bool integer_word(const std::string& w, int& out)
{
    char* end = nullptr;
    const long v = std::strtol(w.c_str(), &end, 10);
    // The whole word must be consumed: "3" passes, while "3x" stops at the x and is refused.
    if (!end || *end || w.empty() || v < -2147483647L || v > 2147483647L)
        return false;
    out = static_cast<int>(v);
    return true;
}

// zivars sets the length. Every variable needs a word at the same position in timac and lvmac, and
// surplus words in those two are ignored.
int xtab_lists(xtab_state& s)
{
    const std::vector<std::string> zv = words(s.zivars), ti = words(s.timac), lv = words(s.lvmac);
    for (std::size_t k = 0; k < zv.size(); ++k) {
        int v = 0, t = 0, l = 0;
        if (int rc = varof(zv[k], v))
            return rc;
        if (k >= ti.size())
            return xtab_interr("zimacros do match");
        if (!integer_word(ti[k], t))
            return xtab_interr("lags is not a number");
        if (k >= lv.size())
            return xtab_interr("lvmac of wrong size");
        if (!integer_word(lv[k], l))
            return xtab_interr("lags is not a number");
        s.zvar.push_back(v);
        s.zt.push_back(t);
        s.zl.push_back(l);
    }
    for (const std::string& w : words(s.indmac)) {
        int v = 0;
        if (int rc = varof(w, v))
            return rc;
        s.ind.push_back(v);
    }
    for (const std::string& w : words(s.instmac)) {
        int v = 0;
        if (int rc = varof(w, v))
            return rc;
        s.inst.push_back(v);
    }
    // Column order in Z is the GMM-style instruments, then indmac, then instmac; xtab_buildzi
    // computes its column offsets from the same order.
    s.q = static_cast<int>(s.zvar.size() + s.ind.size() + s.inst.size());
    if (s.q > settings.matsize) {
        err_msg(908);
        char buf[80];
        std::snprintf(buf, sizeof buf, "matsize must be at least %d", s.q);
        err_print(buf);
        std::snprintf(buf, sizeof buf, "(you have %d instruments)", s.q);
        err_print(buf);
        return 908;
    }
    // The stated counts are upper bounds: a list may be shorter than its count but not longer.
    if (s.zwords < static_cast<int>(s.zvar.size()) || s.indwords < static_cast<int>(s.ind.size()) ||
        s.instwords < static_cast<int>(s.inst.size()))
        return err_msg(RC_SYNTAX);
    if (s.wlist) {
        for (const std::string& w : words(s.wvmac)) {
            int v = 0;
            if (int rc = varof(w, v))
                return rc;
            s.w.push_back(v);
        }
        if (s.wwords < static_cast<int>(s.w.size()))
            return err_msg(RC_SYNTAX);
    }
    return 0;
}

// The panel value of an observation; outside the dataset, missing, negative
// or too large values read as passed over.
double idval(const xtab_state& s, int obs)
{
    if (obs < 1 || obs > ds_nobs())
        return kPassed;
    const double v = ds_getnum(s.ivar, obs);
    if (ds_ismissing(v) || v < 0 || v >= kPassed)
        return kPassed;
    return v;
}

// The range test comes first so that touse is never read outside the dataset. A missing touse is
// not 1 and so counts as not in use.
bool inuse(const xtab_state& s, int obs) { return obs >= 1 && obs <= ds_nobs() && ds_getnum(s.touse, obs) == 1; }

// A variable's value at an observation: 0 when missing or not in use.
double val(const xtab_state& s, int v, int obs)
{
    if (!inuse(s, obs))
        return 0;
    const double x = ds_getnum(v, obs);
    return ds_ismissing(x) ? 0 : x;
}

// Finds the first observation at or after s.start whose id is at least p, so ids must ascend
// through the data. With ids 1 1 1 2 2, panel 1 gives observation 1 and panel 2 gives observation
// 4.
int xtab_findpanel(xtab_state& s, int p, int* first)
{
    int i = s.start;
    const double v0 = idval(s, i);
    // Checked before the search: starting beyond p would mean that the panel's first observation
    // had already been passed.
    if (v0 != kPassed && v0 > p)
        return xtab_interr("initial observation is greater than starting id values");
    const int N = ds_nobs();
    for (; i <= N; ++i) {
        if (int rc = brk_poll10())
            return rc;
        const double v = idval(s, i);
        if (v != kPassed && v >= p)
            break;
    }
    if (i > N)
        return xtab_interr("idmax() is wrong");
    // start stays on this panel's first observation, not past its end; the next search steps over
    // the rest because those ids are below the next p.
    s.start = i;
    *first = i;
    return 0;
}

// Rebuilds Z for the panel whose first observation is d. Time t is found by position alone, as
// observation d - 1 + t, so the panel's times must follow one another without gaps. s.panel has to
// be set beforehand, because the lag check compares ids with it.
int xtab_buildzi(xtab_state& s, int d)
{
    // Entries skipped below must read as 0, not as the previous panel's values.
    std::fill(s.Z.begin(), s.Z.end(), 0.0);
    const int ng = static_cast<int>(s.zvar.size());
    for (int k = 0; k < ng; ++k) {
        const int t = s.zt[static_cast<std::size_t>(k)], l = s.zl[static_cast<std::size_t>(k)];
        // h is the observation supplying the value and ot the one it is an instrument for. With d
        // 11, t 5 and l 2, h is 13 and ot is 15; with lags 1 the value goes to row 2.
        const int h = d - 1 + t - l, ot = d - 1 + t;
        const int row = t - s.lags - 2;
        if (row < 0 || row >= s.Tp || k >= s.q)
            return xtab_interr("Zi out of bounds");
        // A lagged row outside the dataset is outside the panel: never read.
        if (idval(s, h) != s.panel) {
            // A lag that leaves the panel is tolerated only when time t itself is not in use; the
            // entry then stays 0. If t is in use, the lists and the sample contradict each other.
            if (inuse(s, ot))
                return xtab_interr("id not in range");
            continue;
        }
        if (!inuse(s, ot))
            continue;
        // Only ot has to be in use. The lagged observation needs just the right id, so a value
        // from outside the sample can still serve as an instrument; a missing one becomes 0.
        const double x = ds_getnum(s.zvar[static_cast<std::size_t>(k)], h);
        s.z(row, k) = ds_ismissing(x) ? 0 : x;
    }
    // Fills one column per variable, undifferentiated by lag: the value at time t goes in the row
    // of time t. Since the loop covers tmin to tmax, a tmin below lags + 2 gives a negative row
    // and ends in the error.
    auto block = [&](const std::vector<int>& vars, int col0, const char* what) {
        for (std::size_t c = 0; c < vars.size(); ++c)
            for (int t = s.tmin; t <= s.tmax; ++t) {
                const int row = t - s.lags - 2, col = col0 + static_cast<int>(c);
                if (row < 0 || row >= s.Tp || col >= s.q)
                    return xtab_interr(what);
                s.z(row, col) = val(s, vars[c], d - 1 + t);
            }
        return 0;
    };
    if (int rc = block(s.ind, ng, "Zi_indep out of bounds"))
        return rc;
    return block(s.inst, ng + static_cast<int>(s.ind.size()), "Zi_inst out of bounds");
}

// Parses the command line: the varlist's first variable (materialised when
// operated), then the common options.
int xtab_parse(xtab_state& s, int* var)
{
    if (int rc = mdl_standard(prs_required, true, false))
        return rc;
    if (int rc = prs_vl_materialize())
        return rc;
    *var = prs_vl_var(0);
    return xtab_opts(s);
}

// Runs after the command has read its own options, so the option check comes last. Z can be sized
// only here, since q is not known until the lists are read.
int xtab_prepare(xtab_state& s)
{
    if (int rc = prs_opt_check())
        return rc;
    if (int rc = xtab_lists(s))
        return rc;
    s.Z.assign(static_cast<std::size_t>(s.Tp) * s.q, 0.0);
    return 0;
}

// The walk over panels 1..imax; body(first observation) adds one panel.
template <class F>
int xtab_panels(xtab_state& s, F body)
{
    // Starts the search at the top of the data. For each panel the order is find, build, body, so
    // body may rely on s.Z and s.panel belonging to the panel that starts at d.
    s.start = 1;
    for (int p = 1; p <= s.imax; ++p) {
        if (int rc = brk_poll10())
            return rc;
        s.panel = p;
        int d = 0;
        if (int rc = xtab_findpanel(s, p, &d))
            return rc;
        if (int rc = xtab_buildzi(s, d))
            return rc;
        if (int rc = body(d))
            return rc;
    }
    return 0;
}

// Copies a row-major array of rows x cols; the bounds passed are inclusive, hence the - 1. False
// means that the store failed.
bool store(const std::string& name, const std::vector<double>& a, int rows, int cols)
{
    return mat_store(name.c_str(), MAT_FULL, a.data(), cols, 0, rows - 1, 0, cols - 1) != nullptr;
}

// The in-use times of the panel starting at d, in time order.
std::vector<int> inuse_times(const xtab_state& s, int d)
{
    std::vector<int> t;
    for (int u = s.tmin; u <= s.tmax; ++u)
        if (inuse(s, d - 1 + u))
            t.push_back(u);
    return t;
}

// h = H_E x for the E-vector x.
void hmul(const std::vector<double>& x, std::vector<double>& h)
{
    const std::size_t E = x.size();
    h.assign(E, 0.0);
    for (std::size_t m = 0; m < E; ++m) {
        h[m] = x[m];
        if (m > 0)
            h[m] -= 0.5 * x[m - 1];
        if (m + 1 < E)
            h[m] -= 0.5 * x[m + 1];
    }
}

// The namespace guard outlives f, so the drops made by a made_set inside f happen under the same
// namespace as the creations. When memory runs out, unwinding destroys that made_set before the
// code is returned.
int run(const std::function<int()>& f)
{
    mat_nsguard ns(MAT_NS_USER);
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return err_msg(RC_NOMEM_OS);
    }
}

// The command line is not parsed, so any arguments give the same message and code.
int obsolete()
{
    err_print("you are using an outdated version of xtabond");
    err_print("    to update your ado-files, type -update ado- at the Zanto prompt.");
    return 499;
}

}  // namespace

int cmd__xtarm(int) { return obsolete(); }
int cmd__xtmka(int) { return obsolete(); }
int cmd__xtmkz(int) { return obsolete(); }

int cmd__xtzv(int)
{
    return run([] {
        xtab_state s;
        int v = 0;
        if (int rc = xtab_parse(s, &v))
            return rc;
        std::string zvname;
        if (int rc = optname("zvname", zvname, true))
            return rc;
        if (int rc = xtab_prepare(s))
            return rc;
        made_set made;
        if (int rc = made.make(s.zimat, s.Tp, s.q, true))
            return rc;
        if (int rc = made.make(zvname, s.q, 1, false))
            return rc;
        // The sums are kept here and stored after the walk, so a failure at a late panel leaves no
        // partial result.
        std::vector<double> zv(static_cast<std::size_t>(s.q), 0.0);
        int rc = xtab_panels(s, [&](int d) {
            for (int t = s.tmin; t <= s.tmax; ++t) {
                const int row = t - s.lags - 2;
                if (row < 0 || row >= s.Tp)
                    return xtab_interr("resval out of bounds");
                // Observations not in use and missing values give 0 and so add nothing to the
                // sums.
                const double x = val(s, v, d - 1 + t);
                for (int j = 0; j < s.q; ++j)
                    zv[static_cast<std::size_t>(j)] += x * s.z(row, j);
            }
            return 0;
        });
        if (!rc && !store(zvname, zv, s.q, 1))
            rc = RC_NOMEM;
        made.finish(rc == 0);
        return rc;
    });
}

int cmd__xta2(int)
{
    return run([] {
        xtab_state s;
        int v = 0;
        if (int rc = xtab_parse(s, &v))
            return rc;
        std::string a2name, hzname;
        if (int rc = optname("a2name", a2name, true))
            return rc;
        if (int rc = optname("hzname", hzname, true))
            return rc;
        if (int rc = xtab_prepare(s))
            return rc;
        made_set made;
        if (int rc = made.make(s.zimat, s.Tp, s.q, true))
            return rc;
        if (int rc = made.make(a2name, s.q, s.q, false))
            return rc;
        // hzname() is an output the caller reads back, kept on failure too.
        mat_desc hd;
        if (int rc = mat_new(&hd, hzname.c_str(), MAT_FULL, 1, s.q))
            return rc;
        const int q = s.q;
        std::vector<double> a2(static_cast<std::size_t>(q) * q, 0.0), g(static_cast<std::size_t>(q), 0.0);
        int rc = xtab_panels(s, [&](int d) {
            // g is one panel's Z'e and must restart at 0: the sum over panels is of outer
            // products, not of g itself.
            std::fill(g.begin(), g.end(), 0.0);
            for (int t = s.tmin; t <= s.tmax; ++t) {
                const int row = t - s.lags - 2, obs = d - 1 + t;
                if (row < 0 || row >= s.Tp)
                    return xtab_interr("resval out of bounds");
                // Read without testing touse, unlike the other commands. The sums are unaffected,
                // since xtab_buildzi leaves the rows of times not in use at 0.
                double e = obs >= 1 && obs <= ds_nobs() ? ds_getnum(v, obs) : 0;
                if (ds_ismissing(e))
                    e = 0;
                for (int j = 0; j < q; ++j)
                    g[static_cast<std::size_t>(j)] += s.z(row, j) * e;
            }
            // Adds gg'. For g = (1, 2) this adds 1, 2, 2 and 4 to the four cells.
            for (int j = 0; j < q; ++j)
                for (int k = 0; k < q; ++k)
                    a2[static_cast<std::size_t>(j) * q + k] +=
                        g[static_cast<std::size_t>(j)] * g[static_cast<std::size_t>(k)];
            return 0;
        });
        // After the walk g still holds the last panel's Z'e, and that is what hzname receives as a
        // 1 x q row.
        if (!rc && (!store(a2name, a2, q, q) || !store(hzname, g, 1, q)))
            rc = RC_NOMEM;
        made.finish(rc == 0);
        return rc;
    });
}

int cmd__xtwhw(int)
{
    res_rclass_begin();
    return run([] {
        xtab_state s;
        // Has to come before xtab_parse, which reads the flag to decide whether the W options are
        // required.
        s.wlist = true;
        int v = 0;
        if (int rc = xtab_parse(s, &v))
            return rc;
        std::string zhname, wwname, hwname, wtname;
        for (auto [name, ref] : {std::pair<const char*, std::string*>{"zhname", &zhname},
                                 {"wwname", &wwname},
                                 {"hwname", &hwname},
                                 {"wtname", &wtname}})
            if (int rc = optname(name, *ref, true))
                return rc;
        // Stays 0 when res1 is not given, and that selects H below; a variable number selects the
        // second residual.
        int r1 = 0;
        if (int rc = mdl_optvar0("res1", 4, r1))
            return rc;
        if (int rc = xtab_prepare(s))
            return rc;
        const int q = s.q, nw = static_cast<int>(s.w.size());
        if (nw < 1)
            return err_msg(RC_SYNTAX);
        made_set made;
        if (int rc = made.make(s.zimat, s.Tp, q, true))
            return rc;
        if (int rc = made.make(wwname, 1, nw, false))
            return rc;
        if (int rc = made.make(hwname, s.Tp, 1, true))
            return rc;
        if (int rc = made.make(zhname, q, 1, false))
            return rc;
        if (int rc = made.make(wtname, s.Tp, 1, true))
            return rc;
        std::vector<double> zh(static_cast<std::size_t>(q), 0.0), ww(static_cast<std::size_t>(nw), 0.0), wt, hw;
        double wHw = 0;
        int rc = xtab_panels(s, [&](int d) {
            // Uses no rows of Z, so it runs over all times directly; val makes those not in use
            // add 0.
            for (int k = 0; k < nw; ++k)
                for (int t = s.tmin; t <= s.tmax; ++t)
                    ww[static_cast<std::size_t>(k)] +=
                        val(s, s.w[static_cast<std::size_t>(k)], d - 1 + t) * val(s, v, d - 1 + t);
            const std::vector<int> times = inuse_times(s, d);
            if (static_cast<int>(times.size()) > s.Tp)
                return xtab_interr("wt out of bounds");
            wt.clear();
            for (int t : times)
                wt.push_back(val(s, v, d - 1 + t));
            // Without res1, hw is Hv over the in-use times, and wHw gains v'Hv.
            if (!r1) {
                hmul(wt, hw);
                for (std::size_t m = 0; m < wt.size(); ++m)
                    wHw += wt[m] * hw[m];
            } else {
                // With res1, the matrix rr' of the second residual r replaces H. It is never
                // formed: c is r'v, and hw is c times r. For v = (1, 2) and r = (3, 1), c is 5, hw
                // is (15, 5) and wHw gains 25, the square of c.
                double c = 0;
                for (std::size_t m = 0; m < times.size(); ++m)
                    c += wt[m] * val(s, r1, d - 1 + times[m]);
                hw.assign(times.size(), 0.0);
                for (std::size_t m = 0; m < times.size(); ++m) {
                    hw[m] = c * val(s, r1, d - 1 + times[m]);
                    wHw += hw[m] * wt[m];
                }
            }
            // hw is indexed by position among the in-use times, Z by time, so times[m] converts
            // one to the other.
            for (std::size_t m = 0; m < times.size(); ++m) {
                const int row = times[m] - s.lags - 2;
                if (row < 0 || row >= s.Tp)
                    return xtab_interr("wt out of bounds");
                for (int j = 0; j < q; ++j)
                    zh[static_cast<std::size_t>(j)] += s.z(row, j) * hw[m];
            }
            return 0;
        });
        if (!rc && (!store(zhname, zh, q, 1) || !store(wwname, ww, 1, nw)))
            rc = RC_NOMEM;
        // Set only after both stores succeed, so a failed run does not post wHw.
        if (!rc)
            res_r_scalar("wHw", wHw);
        made.finish(rc == 0);
        return rc;
    });
}

int cmd__xtzw(int)
{
    return run([] {
        xtab_state s;
        s.wlist = true;
        int v = 0;
        if (int rc = xtab_parse(s, &v))
            return rc;
        std::string aname, zwname, zyname, hzname, hztname, zitname;
        for (auto [name, ref] : {std::pair<const char*, std::string*>{"aname", &aname},
                                 {"zwname", &zwname},
                                 {"zyname", &zyname},
                                 {"hzname", &hzname},
                                 {"hztname", &hztname}})
            if (int rc = optname(name, *ref, true))
                return rc;
        {
            // Repeats optname's checks by hand, because optname would pass the name's full length,
            // 7, where this call passes 5.
            char buf[64];
            prs_opt_string("zitname", 5, buf, sizeof buf);
            zitname = buf;
            if (zitname.empty() || zitname.size() > 32)
                return err_msg(RC_SYNTAX);
        }
        for (const std::string* n : {&aname, &zwname, &zyname})
            if (int rc = lex_chkname(n->c_str(), true))
                return rc;
        if (int rc = xtab_prepare(s))
            return rc;
        const int q = s.q, nw = static_cast<int>(s.w.size());
        if (nw < 1)
            return err_msg(RC_SYNTAX);
        made_set made;
        // If one creation fails, returning destroys made, which drops those already created.
        for (auto [name, rows, cols, scratch] :
             {std::tuple<const std::string*, int, int, bool>{&s.zimat, s.Tp, q, true},
              {&zwname, q, nw, false},
              {&aname, q, q, false},
              {&zyname, q, 1, false},
              {&hzname, s.Tp, q, true},
              {&zitname, s.Tp, q, true},
              {&hztname, s.Tp, q, true}})
            if (int rc = made.make(*name, rows, cols, scratch))
                return rc;
        std::vector<double> zw(static_cast<std::size_t>(q) * nw, 0.0), A(static_cast<std::size_t>(q) * q, 0.0),
            zy(static_cast<std::size_t>(q), 0.0), col, h;
        int rc = xtab_panels(s, [&](int d) {
            // This loop also checks the row of every time from tmin to tmax, and the in-use times
            // used further down are a subset. The unchecked s.z calls there depend on it running
            // first.
            for (int t = s.tmin; t <= s.tmax; ++t) {
                const int row = t - s.lags - 2, obs = d - 1 + t;
                if (row < 0 || row >= s.Tp)
                    return xtab_interr("yval out of bounds");
                const double y = val(s, v, obs);
                for (int j = 0; j < q; ++j) {
                    const double zj = s.z(row, j);
                    zy[static_cast<std::size_t>(j)] += y * zj;
                    for (int k = 0; k < nw; ++k)
                        zw[static_cast<std::size_t>(j) * nw + k] += val(s, s.w[static_cast<std::size_t>(k)], obs) * zj;
                }
            }
            const std::vector<int> times = inuse_times(s, d);
            const std::size_t E = times.size();
            if (static_cast<int>(E) > s.Tp)
                return xtab_interr("yval out of bounds");
            // Forms Z'HZ column by column: h is H times column j, and its product with column k is
            // entry (j, k). For columns (1, 2) and (3, 1), h is (0, 1.5) and the entry gains 1.5.
            for (int j = 0; j < q; ++j) {
                col.assign(E, 0.0);
                for (std::size_t m = 0; m < E; ++m)
                    col[m] = s.z(times[m] - s.lags - 2, j);
                hmul(col, h);
                // H is symmetric, so k stops at j and the other half is mirrored. Copying the
                // running total, rather than adding twice, keeps the two halves exactly equal.
                for (int k = 0; k <= j; ++k) {
                    double sum = 0;
                    for (std::size_t m = 0; m < E; ++m)
                        sum += h[m] * s.z(times[m] - s.lags - 2, k);
                    A[static_cast<std::size_t>(j) * q + k] += sum;
                    if (k != j)
                        A[static_cast<std::size_t>(k) * q + j] = A[static_cast<std::size_t>(j) * q + k];
                }
            }
            return 0;
        });
        // All three results must be stored; if one store fails, finish drops them all, including
        // any already written.
        if (!rc && (!store(zwname, zw, q, nw) || !store(aname, A, q, q) || !store(zyname, zy, q, 1)))
            rc = RC_NOMEM;
        made.finish(rc == 0);
        return rc;
    });
}
