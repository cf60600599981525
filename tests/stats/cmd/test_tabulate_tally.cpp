// The counting pass of tabulate against the plain lookup of every value:
// the same calls with the same indices and weights, the same distinct values
// found in the same order, the same failures, over variables of every
// storage type, missing codes, fractions, wide ranges, strings, weights,
// if and in, the subpopulation and the limit on values.
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "tab_cmd.h"
#include "tab_fixture.h"
#include "zanto/platform/break.h"
#include "zanto/core/lex.h"
#include "zanto/interp/interp.h"
#include "zanto/platform/workers.h"

namespace {

class TabulateTally : public StatsTest {
protected:
    static constexpr int n = 3000;

    void SetUp() override
    {
        StatsTest::SetUp();
        std::vector<double> b(n), i16(n), l(n), lh(n), f(n), d(n), d2(n), w(n), wa(n), sp(n);
        std::vector<std::string> s(n);
        for (int k = 0; k < n; ++k) {
            const int h = (k * 7919 + 13) % 10007;  // a scrambled order
            b[k] = h % 228 - 127;
            i16[k] = (h * 13) % 65508 - 32767;
            l[k] = 1000000 + h % 100;
            lh[k] = (h % 3) * 1e9;
            f[k] = (h % 41 - 20) * 0.5;
            d[k] = h % 17 == 0 ? 1e15 * (h % 2 ? 1 : -1) : h % 19 == 0 ? 3.25 : h % 60 - 30;
            d2[k] = k == 0 ? DS_MISSING : k == 1 ? 0.75 : h % 7;
            w[k] = 1 + h % 4;
            wa[k] = h % 23 == 0 ? 0 : h % 29 == 0 ? DS_MISSING : 0.5 + h % 5;
            sp[k] = h % 3 != 0;
            s[k] = h % 31 == 0 ? "" : std::string(1, char('a' + h % 26)) + (h % 2 ? "x" : "");
            // missing codes in every numeric variable
            if (h % 37 == 0)
                b[k] = i16[k] = l[k] = lh[k] = f[k] = d[k] = DS_MISSING;
            else if (h % 41 == 0)
                b[k] = i16[k] = l[k] = lh[k] = f[k] = d[k] = ds_missval(1 + h % 26);
        }
        f[5] = -0.0;
        f[6] = 0.0;
        num("b", b, DS_BYTE);
        num("i", i16, DS_INT);
        num("l", l, DS_LONG);
        num("lh", lh, DS_LONG);
        num("f", f, DS_FLOAT);
        num("d", d, DS_DOUBLE);
        num("d2", d2, DS_DOUBLE);
        num("w", w, DS_BYTE);
        num("wa", wa, DS_DOUBLE);
        num("sp", sp, DS_BYTE);
        str("s", 4, s);
    }

    // Parses a tabulate line (varlist, if, in, weights) as the entry does;
    // under `by` in the group gfirst..glast when gfirst is not 0.
    int parse(const std::string& args, int gfirst = 0, int glast = 0)
    {
        line_ = args;
        prs_spec_reset_noby();
        if (gfirst > 0) {
            prs_cmd.by_state = 1;
            prs_cmd.in_first = prs_cmd.grp_first = gfirst;
            prs_cmd.in_last = prs_cmd.grp_last = glast;
        }
        prs_cmd.vl_count = 0;
        prs_cmd.vl_nops = 0;
        expr_resetpools();
        prs_cmd.spec_varlist = prs_required;
        prs_cmd.spec_weights = prs_optional;
        prs_cmd.spec_wgtmask = prs_aweight | prs_fweight | prs_iweight;
        prs_cmd.spec_options = prs_optional;
        prs_cmd.spec_by = gfirst > 0 ? prs_allowed : 0;
        tok_begin(line_.c_str());
        const int rc = prs_standard();
        prs_cmd.by_state = 0;
        return rc;
    }

    std::string line_;
};

// One call of the tally's add.
struct tally_call {
    int k[2];
    double w;
};

struct tally_run {
    int rc = 0;
    std::vector<tally_call> calls;
    std::vector<double> values;  // the distinct numbers (or nothing for strings) by discovery index
    std::vector<std::string> texts;
    std::string output;
};

bool operator==(const tally_call& a, const tally_call& b)
{
    return a.k[0] == b.k[0] && a.k[1] == b.k[1] && std::memcmp(&a.w, &b.w, sizeof a.w) == 0;
}

// The pass as it was: every observation through the inclusion test and
// every value through tab_values::index.
template <std::size_t N>
int lookup_tally(bool allow_missing, int subpop, tab_values* const (&vals)[N], std::vector<tally_call>& out)
{
    for (int i = prs_cmd.in_first; i <= prs_cmd.in_last; ++i) {
        double w = 0;
        const int use = tab_obsweight(allow_missing, i, &w);
        if (use < 0)
            continue;
        if (use > 0)
            return use;
        tally_call c{{-1, -1}, w};
        for (std::size_t v = 0; v < N; ++v) {
            c.k[v] = tab_valueindex(*vals[v], i);
            if (c.k[v] < 0)
                return -c.k[v];
        }
        if (subpop && ds_getnum(subpop, i) == 0)
            continue;
        out.push_back(c);
    }
    return 0;
}

template <std::size_t N>
void collect(tally_run& r, tab_values* const (&vals)[N])
{
    for (std::size_t v = 0; v < N; ++v)
        for (int k = 0; k < vals[v]->count(); ++k) {
            if (vals[v]->is_string())
                r.texts.push_back(vals[v]->text(k));
            else
                r.values.push_back(vals[v]->number(k));
        }
}

bool same(const tally_run& a, const tally_run& b)
{
    return a.rc == b.rc && a.calls == b.calls && a.values.size() == b.values.size() &&
           (a.values.empty() || std::memcmp(a.values.data(), b.values.data(), a.values.size() * sizeof(double)) == 0) &&
           a.texts == b.texts && a.output == b.output;
}

TEST_F(TabulateTally, CachedLookupMatchesThePlainLookup)
{
    struct tcase {
        const char* line;
        int limit;  // of distinct values of each variable
    };
    const tcase cases[] = {
        {"b", 3000},
        {"b in 10/2900", 3000},
        {"b if i > 0", 3000},
        {"b [fw=w]", 3000},
        {"b [aw=wa]", 3000},
        {"b [iw=wa]", 3000},
        {"i", 12000},
        {"i", 50},
        {"l", 3000},
        {"lh", 3000},
        {"f", 3000},
        {"d", 3000},
        {"d2", 3000},
        {"d", 40},
        {"s", 3000},
        {"b i", 12000},
        {"f s", 3000},
        {"d l [fw=w]", 3000},
        {"lh d2 in 2/2999", 3000},
        {"s b if f > 0", 3000},
    };
    const int saved_rate = settings.pollrate;
    for (const tcase& c : cases)
        for (int pollrate : {100, 7})
            for (bool allow_missing : {false, true})
                for (int subpop : {0, 10}) {
                    settings.pollrate = pollrate;
                    tally_run want, got;
                    for (int pass = 0; pass < 2; ++pass) {
                        tally_run& r = pass == 0 ? want : got;
                        ASSERT_EQ(parse(c.line), 0) << c.line;
                        clear_output();
                        const int nv = prs_cmd.vl_count;
                        tab_values a(prs_vl_var(0), c.limit);
                        if (nv == 1) {
                            tab_values* const vals[] = {&a};
                            if (pass == 0)
                                r.rc = lookup_tally(allow_missing, subpop, vals, r.calls);
                            else
                                r.rc = tab_tally(allow_missing, subpop, vals, [&](const int* k, double w, long long) {
                                    r.calls.push_back({{k[0], -1}, w});
                                });
                            collect(r, vals);
                        } else {
                            tab_values b(prs_vl_var(1), c.limit);
                            tab_values* const vals[] = {&a, &b};
                            if (pass == 0)
                                r.rc = lookup_tally(allow_missing, subpop, vals, r.calls);
                            else
                                r.rc = tab_tally(allow_missing, subpop, vals, [&](const int* k, double w, long long) {
                                    r.calls.push_back({{k[0], k[1]}, w});
                                });
                            collect(r, vals);
                        }
                        r.output = output();
                    }
                    EXPECT_TRUE(same(want, got))
                        << c.line << ", limit " << c.limit << ", pollrate " << pollrate
                        << (allow_missing ? ", missing" : "") << (subpop ? ", subpop" : "") << ": rc " << want.rc << "/"
                        << got.rc << ", calls " << want.calls.size() << "/" << got.calls.size() << ", values "
                        << want.values.size() << "/" << got.values.size();
                }
    settings.pollrate = saved_rate;
}

// The pass as tables: the weight and the observations of each cell, the
// distinct values in discovery order, the return code and the output.
struct tally_table {
    int rc = 0;
    std::map<std::pair<int, int>, std::pair<double, long long>> cells;
    long long calls = 0, obs = 0;
    std::vector<double> values;
    std::vector<int> first;
    std::string output;
};

bool same(const tally_table& a, const tally_table& b)
{
    if (a.rc != b.rc || a.obs != b.obs || a.values.size() != b.values.size() || a.first != b.first ||
        a.output != b.output || a.cells.size() != b.cells.size())
        return false;
    if (!a.values.empty() && std::memcmp(a.values.data(), b.values.data(), a.values.size() * sizeof(double)) != 0)
        return false;
    for (auto i = a.cells.begin(), j = b.cells.begin(); i != a.cells.end(); ++i, ++j)
        if (i->first != j->first || i->second.second != j->second.second ||
            std::memcmp(&i->second.first, &j->second.first, sizeof(double)) != 0)
            return false;
    return true;
}

// One counting pass over the parsed varlist, as tabulate makes it: the cells
// it hands out, the values in the order met with their first observations
// and the return code (the caller adds what it printed).
tally_table tally_parsed(bool allow_missing, int subpop, int limit_a, int limit_b)
{
    tally_table r;
    tab_values a(prs_vl_var(0), limit_a);
    auto add = [&](const int* k, double w, long long obs) {
        auto& cell = r.cells[{k[0], prs_cmd.vl_count == 2 ? k[1] : -1}];
        cell.first += w;
        cell.second += obs;
        r.obs += obs;
        ++r.calls;
    };
    auto keep = [&](const tab_values& v) {
        for (int k = 0; k < v.count(); ++k) {
            r.values.push_back(v.is_string() ? double(v.text(k).size()) : v.number(k));
            r.first.push_back(v.firstobs(k));
        }
    };
    if (prs_cmd.vl_count == 1) {
        tab_values* const vals[] = {&a};
        r.rc = tab_tally(allow_missing, subpop, vals, add);
        keep(a);
    } else {
        tab_values b(prs_vl_var(1), limit_b);
        tab_values* const vals[] = {&a, &b};
        r.rc = tab_tally(allow_missing, subpop, vals, add);
        keep(a);
        keep(b);
    }
    return r;
}

// Worker threads and the observations of a piece for the life of the guard.
struct threads_guard {
    threads_guard(unsigned workers, int grain)
    {
        plat_setworkers(workers);
        expr_threadgrain = grain;
    }
    ~threads_guard()
    {
        plat_setworkers(0);
        expr_threadgrain = saved;
    }
    int saved = expr_threadgrain;
};

// The pass in pieces on 1 and 4 worker threads against the pass on one
// thread (pieces too large for the data): the same cells with the same
// weights bit for bit, the same values in the same order, the same failure
// and message.  Weights that are not whole numbers and strings keep
// the one-thread pass (a call of add for each observation); the others run
// in pieces (fewer calls than observations, where the pieces share cells).
TEST_F(TabulateTally, PiecesOnWorkerThreadsMatchTheOneThreadPass)
{
    enum { one_thread, pieces, either };  // how the pass runs, as the calls of add tell
    struct tcase {
        const char* line;
        int limit;
        int path;
    };
    const tcase cases[] = {
        {"b", 3000, pieces},
        {"b in 10/2900", 3000, pieces},
        {"i", 12000, either},  // nearly every value its own: a call each
        {"i", 50, pieces},     // too many values: 134
        {"l", 3000, pieces},
        {"lh", 3000, pieces},
        {"f", 3000, pieces},
        {"d", 3000, pieces},
        {"d2", 3000, pieces},
        {"d", 40, pieces},
        {"b [fw=w]", 3000, pieces},
        {"b [iw=w]", 3000, pieces},
        {"d2 [aw=w]", 3000, pieces},
        {"b [aw=wa]", 3000, one_thread},  // fractional weights keep the order
        {"b [iw=wa]", 3000, one_thread},
        {"b [iw=d]", 3000, one_thread},       // negative weights: 402
        {"b [fw=f]", 3000, one_thread},       // fractional frequency weights: 401
        {"b [fw=w*1e15]", 3000, one_thread},  // a total past 2^53
        {"d l [fw=w]", 3000, either},
        {"lh d2 in 2/2999", 3000, either},
        {"f b", 300, either},
        {"b i", 12000, one_thread},  // too many cells for the pieces
        {"s", 3000, one_thread},
        {"f s", 3000, one_thread},
        {"b if i > 0", 3000, pieces},  // the marks evaluated ahead
    };
    for (const tcase& c : cases)
        for (bool allow_missing : {false, true})
            for (int subpop : {0, 10}) {
                tally_table want;
                for (int pass = 0; pass < 3; ++pass) {
                    threads_guard g(pass == 2 ? 4 : 1, pass == 0 ? 1 << 30 : 64);
                    ASSERT_EQ(parse(c.line), 0) << c.line;
                    clear_output();
                    tally_table r = tally_parsed(allow_missing, subpop, c.limit, c.limit);
                    r.output = output();
                    const std::string what = std::string(c.line) + ", limit " + std::to_string(c.limit) +
                                             (allow_missing ? ", missing" : "") + (subpop ? ", subpop" : "") +
                                             ", pass " + std::to_string(pass);
                    if (pass == 0) {
                        want = r;
                        continue;
                    }
                    EXPECT_TRUE(same(want, r))
                        << what << ": rc " << want.rc << "/" << r.rc << ", obs " << want.obs << "/" << r.obs
                        << ", cells " << want.cells.size() << "/" << r.cells.size();
                    if (r.rc == 0 && r.obs > 0 && c.path != either) {
                        EXPECT_EQ(r.calls < r.obs, c.path == pieces) << what;
                    }
                }
            }
}

// The pass with an `if` condition: on 1 and 4 worker threads against the
// pass on one thread that tests the condition one observation at a time
// (nothing evaluated ahead): the same cells bit for bit, the same values in
// the same order with the same first observations, the same failure and
// message, for conditions with every subscript form, _n and _N, missing
// values and strings, alone, with `in` and in by-groups.  A condition the
// block evaluator runs lets the pieces count: a comparison of two variables
// or a variable and a constant, a variable read at _n+k too, is read by the
// counting loop straight from the records it counts; any other such
// condition is evaluated by the pieces by blocks, or read as the marks the
// scope evaluated ahead where it may run only on the calling thread.  Any
// other condition keeps the one-thread pass.
TEST_F(TabulateTally, PiecesWithAnIfConditionMatchTheOneObservationLoop)
{
    struct tcond {
        const char* text;
        bool ahead;            // by blocks
        bool marks = false;    // on the calling thread only: the marks of the scope
        bool columns = false;  // read by the counting loop from the records
    };
    const tcond conds[] = {
        {"i > 0", true, false, true},
        {"d < d[_n-1]", true, false, true},
        {"0.5 >= f", true, false, true},
        {"d2 == .", true, false, true},
        {"l > lh", true, false, true},
        {"f[_n-1] < b[_n+2]", true, false, true},
        {"f[_n+1] >= f & l < l[1]", true},
        {"l > l[_N] | b < b[3] | d2[_n-2] == 4", true},
        {"missing(d)", true},
        {"d >= . | d2 == 0.75", true},
        {"!missing(b, i) & d2 != 3", true},
        {"_n > 100 & _n < _N - 50", true},
        {"mod(_n, 3) == 0 | _n == _N", true},
        {"d", true},  // a missing value passes
        {"0", true},
        {"_rc == 0 & i > 0", true, true},  // by blocks on the calling thread only: the marks of the scope
        {"s == \"ax\" & i > 0", false},
        {"s[_n-1] < s", false},
        {"sum(b > 0) < 400", false},
    };
    enum { one_thread, pieces, either };  // how the pass runs without `if`
    struct tline {
        const char* vars;  // with weights
        int limit;
        int path;
    };
    const tline lines[] = {
        {"d2", 3000, pieces},        {"l", 3000, pieces},          {"f d2", 100, pieces},
        {"b [fw=w]", 3000, pieces},  {"l d2 [iw=w]", 150, pieces}, {"s", 3000, one_thread},
        {"d [aw=wa]", 3000, either},  // fractions (in pieces when none is in the sample)
        {"i", 50, either},            // too many values, 134 (in pieces when few are in the sample)
    };
    struct trange {
        const char* in;
        int gfirst, glast;  // by-group
    };
    const trange ranges[] = {{"", 0, 0}, {" in 10/2900", 0, 0}, {"", 1, 1200}, {"", 1201, 1201}, {"", 1202, n}};
    // Pieces of a few hundred observations, so that the by-groups have several.
    const int grain = 200;
    // The passes outermost: the worker threads are started once for each.
    std::vector<tally_table> wants;
    int ran = 0;
    for (int pass = 0; pass < 3; ++pass) {
        threads_guard g(pass == 2 ? 4 : 1, pass == 0 ? 1 << 30 : grain);
        std::size_t at = 0;
        for (const tline& ln : lines)
            for (const tcond& cd : conds)
                for (const trange& rg : ranges)
                    for (const auto& [allow_missing, subpop] : {std::pair{false, 0}, std::pair{true, 10}}) {
                        // "vars if cond in range [weight]"
                        std::string line = ln.vars;
                        std::string weight;
                        if (const std::size_t w = line.find(" ["); w != std::string::npos) {
                            weight = line.substr(w);
                            line.resize(w);
                        }
                        line += std::string(" if ") + cd.text + rg.in + weight;
                        const std::string what = line + (rg.gfirst ? ", group " + std::to_string(rg.gfirst) : "") +
                                                 (allow_missing ? ", missing" : "") + (subpop ? ", subpop" : "") +
                                                 ", pass " + std::to_string(pass);
                        prs_ifahead::enabled = pass != 0;
                        const int prc = parse(line, rg.gfirst, rg.glast);
                        ASSERT_EQ(prc, 0) << what;
                        tab_lastpieces = tab_paralleltrace{};
                        std::optional<prs_ifahead> ahead;
                        if (pass != 0)
                            ahead.emplace();
                        clear_output();
                        tally_table r = tally_parsed(allow_missing, subpop, ln.limit, ln.limit);
                        r.output = output();
                        prs_ifahead::enabled = true;
                        if (pass == 0) {
                            EXPECT_FALSE(tab_lastpieces.decided) << what;
                            wants.push_back(r);
                            continue;
                        }
                        const tally_table& want = wants[at++];
                        EXPECT_TRUE(same(want, r))
                            << what << ": rc " << want.rc << "/" << r.rc << ", obs " << want.obs << "/" << r.obs
                            << ", cells " << want.cells.size() << "/" << r.cells.size();
                        const int len = prs_cmd.in_last - prs_cmd.in_first + 1;
                        const bool can = cd.ahead && ln.path != one_thread && len >= 2 * grain;
                        if (ln.path != either || !can) {
                            EXPECT_EQ(tab_lastpieces.decided, can) << what;
                        }
                        // The pieces decide only after taking the condition,
                        // by blocks themselves or from the scope's marks.
                        if (tab_lastpieces.decided) {
                            EXPECT_EQ(tab_lastpieces.ifmarks, cd.marks) << what;
                            EXPECT_EQ(tab_lastpieces.ifcolumns, cd.columns) << what;
                            EXPECT_EQ(tab_lastpieces.ifblocks, !cd.marks && !cd.columns) << what;
                        }
                        ran += tab_lastpieces.decided;
                    }
    }
    EXPECT_GT(ran, 0);
}

// A weight that is one numeric variable of any storage type is read by the
// pieces straight from its column, with the tables, the values and the
// failures of the one-thread pass; any other weight expression is
// evaluated by blocks.
TEST_F(TabulateTally, PiecesReadAWeightVariableFromItsColumn)
{
    std::vector<double> wb(n), wi(n), wl(n), wf(n), wd(n), wneg(n), wfrac(n);
    for (int k = 0; k < n; ++k) {
        const int h = (k * 4391 + 7) % 9973;
        wb[k] = h % 11 == 0 ? DS_MISSING : h % 13 == 0 ? 0 : 1 + h % 9;
        wi[k] = h % 17 == 0 ? ds_missval(1 + h % 26) : 100 + h % 300;
        wl[k] = 100000 + h;
        wf[k] = h % 7 == 0 ? 0 : 0.5 * (h % 8);  // halves: whole for some, not all
        wd[k] = h % 19 == 0 ? DS_MISSING : 3 + h % 50;
        wneg[k] = k == 2500 ? -1 : 2;
        wfrac[k] = k == 2600 ? 1.25 : 2;
    }
    num("wb", wb, DS_BYTE);
    num("wi", wi, DS_INT);
    num("wl", wl, DS_LONG);
    num("wf", wf, DS_FLOAT);
    num("wd", wd, DS_DOUBLE);
    num("wneg", wneg, DS_DOUBLE);
    num("wfrac", wfrac, DS_DOUBLE);
    struct tcase {
        const char* line;
        const char* column;  // the variable the pieces read from its column ("": none)
        bool pieces;         // the pieces decide the pass
    };
    const tcase cases[] = {
        {"d2 [fw=wb]", "wb", true},
        {"b [fw=wi]", "wi", true},
        {"l [iw=wl]", "wl", true},
        {"f [aw=wd]", "wd", true},
        {"d2 l [fw=wd]", "wd", true},
        {"d2 [fw=w]", "w", true},
        {"d2 [fw=wb] if i > 0", "wb", true},
        {"b [fw=wb] in 5/2990", "wb", true},
        {"d2 [aw=wf]", "wf", false},  // halves: the one-thread pass in order
        {"d2 [iw=wf]", "wf", false},
        {"d2 [fw=wf]", "wf", false},                    // 401
        {"l [iw=wneg]", "wneg", false},                 // 402
        {"l [fw=wfrac]", "wfrac", false},               // 401 at one observation
        {"l [aw=wfrac]", "wfrac", false},               // a fraction at one observation
        {"l [iw=wneg] if _n != 2501", "wneg", true},    // the negative weight outside the sample
        {"l [fw=wfrac] if _n != 2601", "wfrac", true},  // the fraction outside the sample
        {"d [iw=wneg*wfrac] if _n < 2501", "", true},
        {"d2 [fw=wb*1]", "", true},  // an expression: by blocks
        {"d2 [fw=wb] if s == \"ax\"", "", false},
    };
    for (const tcase& c : cases)
        for (bool allow_missing : {false, true}) {
            const std::string what = std::string(c.line) + (allow_missing ? ", missing" : "");
            tally_table want;
            for (int pass = 0; pass < 3; ++pass) {
                threads_guard g(pass == 2 ? 4 : 1, pass == 0 ? 1 << 30 : 64);
                ASSERT_EQ(parse(c.line), 0) << what;
                tab_lastpieces = tab_paralleltrace{};
                prs_ifahead ahead;
                clear_output();
                tally_table r = tally_parsed(allow_missing, 0, 3000, 300);
                r.output = output();
                if (pass == 0) {
                    want = r;
                    continue;
                }
                EXPECT_TRUE(same(want, r)) << what << ", pass " << pass << ": rc " << want.rc << "/" << r.rc << ", obs "
                                           << want.obs << "/" << r.obs;
                EXPECT_EQ(tab_lastpieces.decided, c.pieces) << what << ", pass " << pass;
                EXPECT_EQ(tab_lastpieces.weightcolumn, *c.column ? var_find(c.column) : 0) << what << ", pass " << pass;
            }
        }
}

// Whole tables through the cached lookup: the rows of a byte variable in
// value order with the missing codes last under `missing`, and a value that
// is not whole among whole ones.
TEST_F(TabulateTally, APendingBreakStopsThePassBeforeAnyObservation)
{
    for (const char* line : {"b", "b i", "d [fw=w]", "s"}) {
        ASSERT_EQ(parse(line), 0) << line;
        tab_values a(prs_vl_var(0), 3000);
        tab_values* const vals[] = {&a};
        int calls = 0;
        break_rc = 1;
        const int rc = tab_tally(false, 0, vals, [&](const int*, double, long long) { ++calls; });
        break_rc = 0;
        EXPECT_EQ(rc, 1) << line;
        EXPECT_EQ(calls, 0) << line;
        EXPECT_EQ(a.count(), 0) << line;
    }
}

class TabulateWhole : public StatsTest {};

TEST_F(TabulateWhole, TablesOfWholeNumbersAndMissingCodes)
{
    num("g", {3, -2, 3, DS_MISSING, ds_missval(2), -2, 3, 100, -127}, DS_BYTE);
    ASSERT_EQ(run("g, missing matcell(F) matrow(V)"), 0);
    EXPECT_EQ(r("N"), 9);
    EXPECT_EQ(r("r"), 6);
    EXPECT_EQ(matrix("F"), (std::vector<double>{1, 2, 3, 1, 1, 1}));
    const std::vector<double> v = matrix("V");
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(std::vector<double>(v.begin(), v.begin() + 4), (std::vector<double>{-127, -2, 3, 100}));
    EXPECT_EQ(v[4], DS_MISSING);
    EXPECT_EQ(v[5], ds_missval(2));
    num("h", {2, 2.5, 1e12, 2, -1, 1e12, 2, 2.5, -1}, DS_DOUBLE);
    ASSERT_EQ(run("h, matcell(G) matrow(H)"), 0);
    EXPECT_EQ(matrix("G"), (std::vector<double>{2, 3, 2, 2}));
    EXPECT_EQ(matrix("H"), (std::vector<double>{-1, 2, 2.5, 1e12}));
}

}  // namespace
