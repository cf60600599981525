// Fisher's exact test of an r x c table: the probability, with both margins
// fixed, of every table no more probable than the observed one.  A 2 x 2
// table is enumerated (and also gives a one-sided p); a larger table goes
// through the network algorithm of Mehta and Patel: the columns are taken one
// at a time, a node of a stage is the sorted vector of row totals still to be
// filled, each node keeps a tree of the past path values that reach it (values
// within a small tolerance merged), and the longest and shortest remaining
// paths of a node decide whether all, none or some of its completions count.
//
// Everything is done in logarithms: for a table with cells n_ij, row totals
// r_i and column totals c_j, the path value L = sum_j ln c_j! - sum_ij ln n_ij!
// and ln P = L - K0 with K0 = ln N! - sum_i ln r_i!.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "tab_engine.h"
#include "zanto/platform/break.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/expr/mathfn.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/expr/specialfn.h"

namespace {

using i64 = std::int64_t;

constexpr double eps = 0x1p-52;
constexpr int nbuckets = 5001;
constexpr double huge = 1.79769313486231570e308;  // the largest double

// ln(k!) from a table up to the largest margin (up to a limit), lngamma beyond.
class logfact {
public:
    explicit logfact(i64 M)
    {
        const i64 n = std::min<i64>(M, i64(1) << 24) + 1;
        t_.resize(static_cast<std::size_t>(n));
        for (i64 k = 0; k < n; ++k)
            t_[std::size_t(k)] = k < 2 ? 0.0 : math_lngamma(double(k) + 1);
    }
    double operator()(i64 k) const { return k < i64(t_.size()) ? t_[std::size_t(k)] : math_lngamma(double(k) + 1); }

private:
    std::vector<double> t_;
};

// ---------------------------------------------------------------------------
// 2 x 2 tables: complete enumeration
// ---------------------------------------------------------------------------

int fisher_2x2(const tab_counts& t, fisher_result& out)
{
    const i64 n11 = t.at(0, 0), r1 = t.at(0, 2), r2 = t.at(1, 2), c1 = t.at(2, 0), c2 = t.at(2, 1);
    const i64 N = t.at(2, 2);
    const logfact lf(std::max(std::max(r1, r2), std::max(c1, c2)));
    const double K0 = lf(N) - lf(r1) - lf(r2);
    // Path value of the table with n11 = a; a column term that rounding
    // makes negative is raised to 0.
    auto L = [&](i64 a) {
        const i64 b = r1 - a, c = c1 - a, d = c2 - b;
        const double t1 = std::max(0.0, lf(c1) - lf(a) - lf(c));
        const double t2 = std::max(0.0, lf(c2) - lf(b) - lf(d));
        return t1 + t2;
    };
    const double threshold = L(n11) * (1 + 0x1p-47);
    const long double E11 = (long double)r1 * c1 / N;
    const int dir = (long double)n11 < E11 ? -1 : (long double)n11 > E11 ? 1 : 0;
    double two = 0, lower = 0, upper = 0;
    const i64 lo = std::max<i64>(0, r1 + c1 - N), hi = std::min(r1, c1);
    for (i64 a = lo; a <= hi; ++a) {
        if (int rc = brk_poll())
            return rc;
        const double l = L(a);
        if (l > threshold)
            continue;
        const double P = std::exp(l - K0);
        two += P;
        if (a <= n11)
            lower += P;
        if (a >= n11)
            upper += P;
    }
    out.p = std::min(two, 1.0);
    out.p1 = std::min(dir < 0 ? lower : dir > 0 ? upper : std::min(lower, upper), 1.0);
    out.has_p1 = true;
    return 0;
}

// ---------------------------------------------------------------------------
// Work space of the network algorithm
// ---------------------------------------------------------------------------

// Fixed-size elements in chunks of PerChunk; indexes are 1-based (0 = none).
// A pool may grow to max_chunks chunks; its first chunk stays allocated.
// Chunks never move, so references to elements survive growth.
template <class T, std::size_t PerChunk>
class chunk_pool {
public:
    explicit chunk_pool(int max_chunks) : max_(static_cast<std::size_t>(max_chunks))
    {
        chunks_.reserve(10);
        chunks_.push_back(std::make_unique<T[]>(PerChunk));
    }
    // A new zeroed element, or 0 when the pool is at its limit.
    std::uint32_t alloc()
    {
        if (used_ == chunks_.size() * PerChunk) {
            if (chunks_.size() >= max_)
                return 0;
            if (chunks_.size() == chunks_.capacity())
                chunks_.reserve(chunks_.size() + 10);
            chunks_.push_back(std::make_unique<T[]>(PerChunk));
        }
        return std::uint32_t(++used_);
    }
    T& operator[](std::uint32_t i) { return chunks_[(i - 1) / PerChunk][(i - 1) % PerChunk]; }
    // All chunks but the first freed, the first zeroed.
    void reset()
    {
        chunks_.resize(1);
        chunks_.shrink_to_fit();
        chunks_.reserve(10);
        std::fill(chunks_[0].get(), chunks_[0].get() + PerChunk, T{});
        used_ = 0;
    }

private:
    std::vector<std::unique_ptr<T[]>> chunks_;
    std::size_t used_ = 0;
    std::size_t max_;
};

struct node_key {
    std::uint32_t w0 = 0xFFFFFFFFu, w1 = 0xFFFFFFFFu;
    bool operator==(const node_key&) const = default;
    int bucket() const { return int(((w1 % nbuckets) + (w0 % nbuckets)) % nbuckets); }
};

struct bound_entry {  // 32 bytes
    node_key key;
    double lp = 0, sp = 0;
    std::uint32_t next = 0;
};
struct past_entry {  // 24 bytes; the multiplicity is a count kept as a double
    double value = 0;
    double mult = 0;
    std::uint32_t larger = 0, smaller = 0;
};
struct node_entry {  // 16 bytes
    node_key key;
    std::uint32_t root = 0, next = 0;
};
static_assert(sizeof(bound_entry) == 32 && sizeof(past_entry) == 24 && sizeof(node_entry) == 16);

struct stage {
    chunk_pool<past_entry, 75000> past;
    chunk_pool<node_entry, 15000> nodes;
    std::vector<std::uint32_t> bucket = std::vector<std::uint32_t>(nbuckets, 0);
    int lo = nbuckets, hi = 0;  // lowest and highest bucket in use
    explicit stage(int maxchunks) : past(maxchunks), nodes(maxchunks) {}
    void reset()
    {
        past.reset();
        nodes.reset();
        std::fill(bucket.begin(), bucket.end(), 0);
        lo = nbuckets;
        hi = 0;
    }
};

int exceeded(int m)
{
    out_classguard keep;
    out_qtxin(OUT_ERROR, "{p}\n");
    out_qtx("exceeded memory limits using\n");
    out_qtx("{cmd:exact(" + std::to_string(m) + ")};\n");
    out_qtx("try again with larger {it:#}; see\n");
    out_qtx("{cmd:help} {help tabulate} for details\n");
    out_qtx("{p_end}\n");
    return 911;
}

int overflow()
{
    out_classguard keep;
    out_textin(OUT_ERROR, "integer overflow due to large row margin frequencies");
    out_nl();
    return 1401;
}

// Encodes sorted totals as two mixed-radix words: the first ceil(a/2) values
// and the rest.  False when a half does not fit in 32 bits.
bool encode(const i64* v, int a, i64 radix, node_key& key)
{
    const int h = (a + 1) / 2 > 0 ? (a + 1) / 2 : 1;
    auto half = [&](int from, int to, std::uint32_t& out) {
        unsigned __int128 x = 0;
        for (int k = to - 1; k >= from; --k) {
            x = x * (unsigned __int128)radix + (unsigned __int128)v[k];
            if (x >= 0xFFFFFFFFu)
                return false;
        }
        out = std::uint32_t(x);
        return true;
    };
    if (!half(0, std::min(h, a), key.w0))
        return false;
    key.w1 = 0xFFFFFFFFu;
    if (a > h && !half(h, a, key.w1))
        return false;
    return true;
}

void decode(const node_key& key, int a, i64 radix, i64* v)
{
    const int h = (a + 1) / 2 > 0 ? (a + 1) / 2 : 1;
    std::uint64_t x = key.w0;
    for (int k = 0; k < std::min(h, a); ++k) {
        v[k] = i64(x % std::uint64_t(radix));
        x /= std::uint64_t(radix);
    }
    x = key.w1;
    for (int k = h; k < a; ++k) {
        v[k] = i64(x % std::uint64_t(radix));
        x /= std::uint64_t(radix);
    }
}

void drop_zeros(std::vector<i64>& v) { v.erase(std::remove(v.begin(), v.end(), i64(0)), v.end()); }

i64 floordiv(long double a, long double b) { return i64(std::floor(a / b)); }
i64 ceildiv_minus1(long double a, long double b) { return i64(std::ceil(a / b - 1)); }

// What both searches share: the value of a subtable that its margins
// determine (nothing left, or one row or one column), and the values of
// subtables remembered by their sorted margins (for the whole test, up to a
// limit).
// Drops the zero totals; true (with the value) when the subtable is
// determined.
bool determined(std::vector<i64>& rows, std::vector<i64>& cols, const logfact& lf, double& out)
{
    drop_zeros(rows);
    drop_zeros(cols);
    out = 0;
    if (rows.empty() || cols.empty())
        return true;
    if (rows.size() != 1 && cols.size() != 1)
        return false;
    for (i64 c : (rows.size() == 1 ? cols : rows))
        out -= lf(c);
    return true;
}

class margins_memo {
public:
    // The key of sorted margins.
    static std::vector<i64> key(const std::vector<i64>& rows, const std::vector<i64>& cols)
    {
        std::vector<i64> k(rows);
        k.push_back(-1);
        k.insert(k.end(), cols.begin(), cols.end());
        return k;
    }
    bool find(const std::vector<i64>& k, double& out, bool& found) const
    {
        const auto it = map_.find(k);
        if (it == map_.end())
            return false;
        out = it->second.first;
        found = it->second.second;
        return true;
    }
    void store(std::vector<i64> k, double v, bool found)
    {
        if (map_.size() >= 200000)
            map_.clear();
        map_.emplace(std::move(k), std::make_pair(v, found));
    }

private:
    struct hash {
        std::size_t operator()(const std::vector<i64>& v) const noexcept
        {
            std::uint64_t h = 1469598103934665603ull;
            for (i64 x : v)
                h = (h ^ std::uint64_t(x)) * 1099511628211ull;
            return std::size_t(h);
        }
    };
    std::unordered_map<std::vector<i64>, std::pair<double, bool>, hash> map_;
};

// ---------------------------------------------------------------------------
// Longest path: the largest -sum ln y_ij! over tables with the given margins
// ---------------------------------------------------------------------------

// The most probable table is searched depth first, one line at a time: the
// cells of the line lie within bounds that hold for the most probable table,
// and a row with a larger total never gets a cell smaller by more than one
// than a row with a smaller total.  The best value of a subtable depends only
// on its margins, so it is remembered.
class longest_search {
public:
    explicit longest_search(const logfact& lf) : lf_(lf) {}

    // Largest -sum ln y! over tables with these margins; found is false when
    // there is none.  Returns 0 or the Break code.
    int best(std::vector<i64> rows, std::vector<i64> cols, double& out, bool& found)
    {
        if (int rc = brk_poll())
            return rc;
        found = true;
        if (determined(rows, cols, lf_, out))
            return 0;
        std::sort(rows.begin(), rows.end());
        std::sort(cols.begin(), cols.end());
        // Equal totals in one dimension: each line of the other is spread as
        // evenly as possible, which such margins always allow.
        if (cols.front() == cols.back() || rows.front() == rows.back()) {
            const bool eqcols = cols.front() == cols.back();
            const std::vector<i64>& spread = eqcols ? rows : cols;
            const i64 q = i64(eqcols ? cols.size() : rows.size());
            out = 0;
            for (i64 t : spread) {
                const i64 f = t / q, r = t % q;
                out -= double(q) * lf_(f) + double(r) * std::log(double(f + 1));
            }
            return 0;
        }
        std::vector<i64> key = margins_memo::key(rows, cols);
        if (memo_.find(key, out, found))
            return 0;
        frame f;
        if (int rc = distribute(rows, cols, f))
            return rc;
        memo_.store(std::move(key), f.best, f.found);
        out = f.best;
        found = f.found;
        return 0;
    }

private:
    struct frame {
        double best = -huge;
        bool found = false;
    };

    const logfact& lf_;
    margins_memo memo_;

    // One line (the first column over the rows when there are fewer rows
    // than columns, else the first row over the columns) in every way the
    // bounds allow, each followed by the best of the rest.
    int distribute(const std::vector<i64>& rows, const std::vector<i64>& cols, frame& f)
    {
        const bool by_column = rows.size() < cols.size();
        const std::vector<i64>& elems = by_column ? rows : cols;
        const std::vector<i64>& other = by_column ? cols : rows;
        i64 T = 0;
        for (i64 r : rows)
            T += r;
        const int n = int(elems.size());
        const long double C = (long double)other.size();
        i64 c = other[0];
        std::vector<i64> x(static_cast<std::size_t>(n), 0), lo(static_cast<std::size_t>(n), 0),
            hi(static_cast<std::size_t>(n), 0);
        std::vector<int> listed;
        for (int i = 0; i < n; ++i)
            listed.push_back(i);
        // Passes: an element whose bounds meet is fixed and leaves the list.
        for (;;) {
            const long double R = (long double)listed.size();
            for (int i : listed) {
                const long double ti = (long double)elems[std::size_t(i)];
                lo[std::size_t(i)] =
                    ceildiv_minus1((ti + 1) * ((long double)c + 1), (long double)T + (R - 1) * (C - 1) + 1);
                hi[std::size_t(i)] = floordiv((ti + C - 1) * ((long double)c + R - 1), (long double)T + R + C - 2);
            }
            std::vector<int> rest;
            for (int i : listed) {
                if (lo[std::size_t(i)] != hi[std::size_t(i)]) {
                    rest.push_back(i);
                    continue;
                }
                const i64 v = lo[std::size_t(i)];
                if (v < 0 || v > elems[std::size_t(i)] || v > c)
                    return 0;  // no table on this branch
                x[std::size_t(i)] = v;
                T -= elems[std::size_t(i)];
                c -= v;
            }
            const bool shrank = rest.size() < listed.size();
            listed.swap(rest);
            if (!shrank || listed.empty())
                break;
        }
        if (listed.empty())
            return c == 0 ? complete(rows, cols, by_column, x, f) : 0;
        for (int i : listed)
            lo[std::size_t(i)] = std::max<i64>(lo[std::size_t(i)], 0);
        return fill(rows, cols, by_column, elems, listed, int(listed.size()) - 1, c, x, lo, hi, f);
    }

    // The cells of the listed elements, from the last to the first.
    int fill(const std::vector<i64>& rows, const std::vector<i64>& cols, bool by_column, const std::vector<i64>& elems,
             const std::vector<int>& listed, int pos, i64 rem, std::vector<i64>& x, const std::vector<i64>& lo,
             const std::vector<i64>& hi, frame& f)
    {
        const int i = listed[std::size_t(pos)];
        i64 L = 0, U = 0;  // bounds of the elements still to fill
        for (int q = 0; q < pos; ++q) {
            L += lo[std::size_t(listed[std::size_t(q)])];
            U += hi[std::size_t(listed[std::size_t(q)])];
        }
        if (U + hi[std::size_t(i)] < rem)
            return 0;
        for (i64 v = lo[std::size_t(i)]; v <= hi[std::size_t(i)]; ++v) {
            if (v > elems[std::size_t(i)])
                break;
            const i64 r = rem - v;
            if (r < 0 || r < L)
                break;
            if (r > U)
                continue;
            bool agrees = true;
            for (int q = pos + 1; q < int(listed.size()) && agrees; ++q) {
                const int k = listed[std::size_t(q)];
                if (elems[std::size_t(i)] < elems[std::size_t(k)])
                    agrees = x[std::size_t(k)] >= v - 1;
                else
                    agrees = v >= x[std::size_t(k)] - 1;
            }
            if (!agrees)
                continue;
            x[std::size_t(i)] = v;
            int rc = pos == 0 ? (r == 0 ? complete(rows, cols, by_column, x, f) : 0)
                              : fill(rows, cols, by_column, elems, listed, pos - 1, r, x, lo, hi, f);
            if (rc)
                return rc;
        }
        return 0;
    }

    // A distributed line: its cells and the best of the subtable without it.
    int complete(const std::vector<i64>& rows, const std::vector<i64>& cols, bool by_column, const std::vector<i64>& x,
                 frame& f)
    {
        std::vector<i64> r2 = rows, c2 = cols;
        std::vector<i64>& el = by_column ? r2 : c2;
        std::vector<i64>& ot = by_column ? c2 : r2;
        double v = 0;
        for (std::size_t i = 0; i < el.size(); ++i) {
            el[i] -= x[i];
            v -= lf_(x[i]);
        }
        ot.erase(ot.begin());
        double sub = 0;
        bool found = false;
        if (int rc = best(std::move(r2), std::move(c2), sub, found))
            return rc;
        if (found && (!f.found || v + sub > f.best)) {
            f.best = v + sub;
            f.found = true;
        }
        return 0;
    }
};

// ---------------------------------------------------------------------------
// Shortest path: the smallest -sum ln y_ij!, over tables made by saturating
// cells from the largest margin
// ---------------------------------------------------------------------------

// Each step saturates a cell and leaves a smaller subtable whose smallest
// value depends only on its margins (the first largest or smallest of equal
// totals are interchangeable), so the value of a subtable is remembered by its
// sorted margins; without that the search is exponential in the number of
// rows.
class shortest_search {
public:
    explicit shortest_search(const logfact& lf) : lf_(lf) {}

    // Smallest -sum ln y! over the saturated tables with these margins;
    // found is false when there is none.  Returns 0 or the Break code.
    int best(std::vector<i64> rows, std::vector<i64> cols, double& out, bool& found)
    {
        if (int rc = brk_poll())
            return rc;
        found = true;
        if (determined(rows, cols, lf_, out))
            return 0;
        std::sort(rows.begin(), rows.end());
        std::sort(cols.begin(), cols.end());
        std::vector<i64> key = margins_memo::key(rows, cols);
        if (memo_.find(key, out, found))
            return 0;
        double v = huge;
        found = false;
        auto keep = [&](double cell, std::vector<i64> r2, std::vector<i64> c2) {
            double sub = 0;
            bool ok = false;
            if (int rc = best(std::move(r2), std::move(c2), sub, ok))
                return rc;
            if (ok && (!found || cell + sub < v)) {
                v = cell + sub;
                found = true;
            }
            return 0;
        };
        // Sorted ascending: the first largest entry is the last of its run,
        // the first smallest is at the front; either is as good as any equal.
        const bool a_rows = rows.back() >= cols.back();
        std::vector<i64>& A = a_rows ? rows : cols;
        std::vector<i64>& B = a_rows ? cols : rows;
        const std::size_t m = A.size() - 1;
        if (B.size() < A.size()) {
            for (std::size_t i = 1; i < B.size(); ++i) {
                if (i + 1 < B.size() && B[i] == B[i + 1])
                    continue;  // the same subtable as the last of the run
                std::vector<i64> A2 = A, B2 = B;
                A2[m] -= B[i];
                B2.erase(B2.begin() + std::ptrdiff_t(i));
                if (int rc = a_rows ? keep(-lf_(B[i]), std::move(A2), std::move(B2))
                                    : keep(-lf_(B[i]), std::move(B2), std::move(A2)))
                    return rc;
            }
        } else {
            const std::size_t b = B.size() - 1;
            for (std::size_t j = 0; j < A.size(); ++j) {
                if (j + 1 < A.size() && A[j] == A[j + 1])
                    continue;
                std::vector<i64> A2 = A, B2 = B;
                double cell;
                if (B[b] < A[j]) {
                    A2[j] -= B[b];
                    cell = -lf_(B[b]);
                    B2.erase(B2.begin() + std::ptrdiff_t(b));
                } else {
                    B2[b] -= A[j];
                    cell = -lf_(A[j]);
                    A2.erase(A2.begin() + std::ptrdiff_t(j));
                }
                if (int rc =
                        a_rows ? keep(cell, std::move(A2), std::move(B2)) : keep(cell, std::move(B2), std::move(A2)))
                    return rc;
            }
        }
        memo_.store(std::move(key), v, found);
        out = v;
        return 0;
    }

private:
    const logfact& lf_;
    margins_memo memo_;
};

// ---------------------------------------------------------------------------
// The network algorithm
// ---------------------------------------------------------------------------

// The past values of one node in ascending order with cumulative sums of
// multiplicity x exp(value - top), top the largest value: the paths of a node
// whose completions all qualify are a leading run of them.
struct past_values {
    std::vector<double> vals;
    std::vector<double> mults;
    std::vector<double> cum;  // cum[i]: the sum over the first i values
    double top = 0;
    std::vector<std::uint32_t> stack;

    int load(stage& s, std::uint32_t root)
    {
        vals.clear();
        mults.clear();
        stack.clear();
        for (std::uint32_t e = root; e || !stack.empty();) {
            if (e) {
                stack.push_back(e);
                e = s.past[e].smaller;
                continue;
            }
            if (int rc = brk_poll())
                return rc;
            e = stack.back();
            stack.pop_back();
            vals.push_back(s.past[e].value);
            mults.push_back(s.past[e].mult);
            e = s.past[e].larger;
        }
        top = vals.empty() ? 0 : vals.back();
        cum.assign(vals.size() + 1, 0.0);
        for (std::size_t i = 0; i < vals.size(); ++i)
            cum[i + 1] = cum[i] + mults[i] * std::exp(vals[i] - top);
        return 0;
    }
};

class network {
public:
    network(int m, const logfact& lf)
        : m_(m), lf_(lf), st_{stage(10 * m), stage(10 * m)}, bounds_(10 * m), longest_(lf), shortest_(lf)
    {}

    int run(std::vector<i64> rows, std::vector<i64> cols, double Lobs, double& p);

private:
    int m_;
    const logfact& lf_;
    stage st_[2];
    chunk_pool<bound_entry, 30000> bounds_;
    std::vector<std::uint32_t> bound_bucket_ = std::vector<std::uint32_t>(nbuckets, 0);
    longest_search longest_;
    shortest_search shortest_;

    int a_ = 0;              // rows
    std::vector<i64> cols_;  // column totals, descending
    double T_ = 0, K0_ = 0;  // threshold and constant
    double sum_ = 0;         // the p-value

    // The step in progress: column j with total cj, w left after it, the
    // encoding radix E of the keys made, the next stage X.
    struct step {
        int j = 0;
        i64 cj = 0, w = 0, E = 0;
        double lw = 0;
        stage* X = nullptr;
    } st;
    // The node being expanded: its sorted totals, what the rows from each on
    // can take, where its runs of equal totals start and how many rows of a
    // run follow each, the levels of the enumeration and the vector built.
    struct level {
        i64 x = 0, lo = 0, hi = 0, left = 0;
        i64 k = 0, same = 0;  // position in the run, and among equal values
        double ways = 0, sx = 0, st = 0;
    };
    std::vector<i64> s_, cap_;
    std::vector<char> first_;
    std::vector<int> after_;
    std::vector<level> lv_;
    std::vector<i64> t_, u_;
    past_values past_;
    std::vector<std::pair<std::size_t, std::size_t>> ranges_;

    int cur_ = 1;         // the current stage
    i64 radix_next_ = 0;  // radix of the keys of the next stage
    int expand(const node_key& key, i64 D, std::uint32_t root);
    int complete(double count, double arc, double tp);

    int find_node(stage& s, const node_key& key, std::uint32_t& out);
    int insert_past(stage& s, std::uint32_t node, double v, double mult);
    int bounds_of(const node_key& key, const std::vector<i64>& t, int q, double& LP, double& SP);
};

int network::find_node(stage& s, const node_key& key, std::uint32_t& out)
{
    const int b = key.bucket();
    std::uint32_t* link = &s.bucket[std::size_t(b)];
    while (*link) {
        if (s.nodes[*link].key == key) {
            out = *link;
            return 0;
        }
        link = &s.nodes[*link].next;
    }
    // A new node goes to the end of its chain (chunks never move, so the
    // link found above stays valid while the pool grows).
    const std::uint32_t n = s.nodes.alloc();
    if (!n)
        return exceeded(m_);
    s.nodes[n] = node_entry{key, 0, 0};
    *link = n;
    s.lo = std::min(s.lo, b);
    s.hi = std::max(s.hi, b);
    out = n;
    return 0;
}

int network::insert_past(stage& s, std::uint32_t node, double v, double mult)
{
    constexpr double tau = 100 * eps;
    std::uint32_t cur = s.nodes[node].root;
    if (!cur) {
        const std::uint32_t e = s.past.alloc();
        if (!e)
            return exceeded(m_);
        s.past[e] = past_entry{v, mult, 0, 0};
        s.nodes[node].root = e;
        return 0;
    }
    for (;;) {
        past_entry& pe = s.past[cur];
        const double u = pe.value;
        const double d = std::fabs(u - v);
        const double rel = std::fabs(u) > eps ? d / std::fabs(u) : d;
        if (rel < tau) {
            pe.mult += mult;
            return 0;
        }
        const bool go_larger = u < v;
        const std::uint32_t next = go_larger ? pe.larger : pe.smaller;
        if (next) {
            cur = next;
            continue;
        }
        const std::uint32_t e = s.past.alloc();
        if (!e)
            return exceeded(m_);
        s.past[e] = past_entry{v, mult, 0, 0};
        (go_larger ? pe.larger : pe.smaller) = e;
        return 0;
    }
}

int network::bounds_of(const node_key& key, const std::vector<i64>& t, int q, double& LP, double& SP)
{
    const int b = key.bucket();
    for (std::uint32_t e = bound_bucket_[std::size_t(b)]; e; e = bounds_[e].next)
        if (bounds_[e].key == key) {
            LP = bounds_[e].lp;
            SP = bounds_[e].sp;
            return 0;
        }
    std::vector<i64> cols(cols_.begin(), cols_.begin() + q);
    double colterm = 0;
    for (i64 c : cols)
        colterm += lf_(c);
    double lv = 0;
    bool found = false;
    if (int rc = longest_.best(t, cols, lv, found))
        return rc;
    LP = found ? colterm + lv : huge;
    double sv = 0;
    if (int rc = shortest_.best(t, cols, sv, found))
        return rc;
    SP = found ? colterm + sv : -huge;
    const std::uint32_t e = bounds_.alloc();
    if (!e)
        return exceeded(m_);
    bounds_[e] = bound_entry{key, LP, SP, bound_bucket_[std::size_t(b)]};
    bound_bucket_[std::size_t(b)] = e;
    return 0;
}

// Expands one node of the current stage: every column vector for column j.
// Rows with equal remaining totals are interchangeable, so within each run of
// equal totals the values are enumerated in ascending order only, with the
// number of distinct orders (a multinomial count) as the vector's weight.
// The rows are filled as an odometer over an explicit stack of one level per
// row, so no depth grows with the counts.
int network::expand(const node_key& key, i64 D, std::uint32_t root)
{
    const std::size_t a = static_cast<std::size_t>(a_);
    std::vector<i64>& s = s_;
    s.resize(a);
    decode(key, a_, D, s.data());
    // cap[p]: the most that rows p.. can take; first[p]: row p starts a run;
    // after[p]: rows of p's run after p.
    cap_.assign(a + 1, 0);
    for (std::size_t p = a; p-- > 0;)
        cap_[p] = cap_[p + 1] + s[p];
    first_.assign(a, 0);
    after_.assign(a, 0);
    for (std::size_t p = a; p-- > 0;) {
        first_[p] = p == 0 || s[p - 1] != s[p];
        after_[p] = p + 1 < a && s[p + 1] == s[p] ? after_[p + 1] + 1 : 0;
    }
    // The radix of the next keys exceeds every remaining total they can hold.
    radix_next_ = std::max(radix_next_, std::min(s.back(), st.w) + 1);
    if (int rc = past_.load(st_[cur_], root))
        return rc;

    // Level p: x[p] runs from lo to hi; left[p] is what the column still
    // needs before row p, ways[p] the number of orders so far, same[p] the
    // rows of the run before p with the value of row p - 1, and sx[p], st[p]
    // the sums of ln x! and ln t! over the rows before p.
    lv_.resize(a + 1);
    auto open = [&](std::size_t p) {
        level& L = lv_[p];
        const i64 left = L.left;
        // Later rows of the run take at least as much as this one.
        const i64 floor_run = first_[p] ? 0 : lv_[p - 1].x;
        L.lo = std::max(floor_run, left - cap_[p + 1]);
        L.hi = std::min(s[p], left / i64(after_[p] + 1));
        L.x = L.lo;
        return L.lo <= L.hi;
    };
    lv_[0] = level{};
    lv_[0].left = st.cj;
    lv_[0].ways = 1;
    std::size_t p = 0;
    bool ok = open(0);
    for (;;) {
        if (ok) {
            level& L = lv_[p];
            level& N = lv_[p + 1];
            // Multinomial weight: the k-th row of a run (k from 1) whose value
            // is the m-th equal one in a row multiplies by k / m.
            const i64 k = first_[p] ? 1 : lv_[p].k + 1;
            const i64 m = !first_[p] && lv_[p - 1].x == L.x ? L.same + 1 : 1;
            N.k = k;
            N.same = m;
            N.ways = L.ways * double(k) / double(m);
            N.sx = L.sx + lf_(L.x);
            N.st = L.st + lf_(s[p] - L.x);
            N.left = L.left - L.x;
            if (p + 1 == a) {
                if (N.left == 0) {
                    t_.resize(a);
                    for (std::size_t q = 0; q < a; ++q)
                        t_[q] = s[q] - lv_[q].x;
                    if (int rc = complete(N.ways, lf_(st.cj) - N.sx, st.lw - N.st))
                        return rc;
                }
            } else {
                ++p;
                ok = open(p);
                continue;
            }
        }
        // Next value at this level, or back to the level above.
        for (;;) {
            if (ok && lv_[p].x < lv_[p].hi) {
                ++lv_[p].x;
                break;
            }
            if (p == 0)
                return 0;
            --p;
            ok = true;
        }
    }
}

// A complete column vector: the node's paths through it.
int network::complete(double count, double arc, double tp)
{
    if (int rc = brk_poll())
        return rc;
    double LP = tp, SP = tp;
    node_key key;
    if (st.j > 1) {
        u_ = t_;
        std::sort(u_.begin(), u_.end());
        if (!encode(u_.data(), a_, st.E, key))
            return overflow();
        if (int rc = bounds_of(key, u_, st.j, LP, SP))
            return rc;
    }
    // Past values in ascending order: those whose every completion qualifies
    // come first, then those of which some may, then those of which none can.
    const double* pv = past_.vals.data();
    const std::size_t np = past_.vals.size();
    const std::size_t all =
        std::size_t(std::partition_point(pv, pv + np, [&](double x) { return (x + arc) + LP <= T_; }) - pv);
    if (all > 0)
        sum_ += count * std::exp(arc + tp - K0_ + past_.top) * past_.cum[all];
    if (st.j == 1)
        return 0;
    const std::size_t some =
        std::size_t(std::partition_point(pv + all, pv + np, [&](double x) { return (x + arc) + SP <= T_; }) - pv);
    // Inserted middle first, range by range, so that the target's tree stays
    // shallow.
    std::uint32_t target = 0;
    ranges_.clear();
    if (all < some)
        ranges_.push_back({all, some});
    for (std::size_t q = 0; q < ranges_.size(); ++q) {
        const auto [lo, hi] = ranges_[q];
        const std::size_t e = lo + (hi - lo) / 2;
        if (int rc = brk_poll())
            return rc;
        if (!target)
            if (int rc = find_node(*st.X, key, target))
                return rc;
        if (int rc = insert_past(*st.X, target, pv[e] + arc, past_.mults[e] * count))
            return rc;
        if (lo < e)
            ranges_.push_back({lo, e});
        if (e + 1 < hi)
            ranges_.push_back({e + 1, hi});
    }
    return 0;
}

int network::run(std::vector<i64> rows, std::vector<i64> cols, double Lobs, double& p)
{
    a_ = int(rows.size());
    const int k = int(cols.size());
    std::sort(rows.begin(), rows.end());
    std::sort(cols.begin(), cols.end(), std::greater<i64>());
    cols_ = cols;
    i64 N = 0;
    for (i64 r : rows)
        N += r;
    K0_ = lf_(N);
    for (i64 r : rows)
        K0_ -= lf_(r);
    // The observed table's value is summed once here and again along the
    // network in another order, with past values merged within tau at each
    // stage.  Its terms are log-factorials as large as ln N! while Lobs may
    // be a small difference of them, so the threshold allows for the rounding
    // of every sum (about 4 k (a + 2) roundings of at most eps/2 ln N! each,
    // lngamma's own error included) and for k merges of at most tau |Lobs|:
    // the observed table and the tables tied with it always count.
    T_ = Lobs + eps * (100.0 * k * std::fabs(Lobs) + 8.0 * (a_ + 2) * k * lf_(N));

    // Both stages' radixes start above the largest row total; the root node
    // (all row totals) goes into stage 0, which the first step expands.
    i64 radix[2];
    radix[0] = radix[1] = rows.back() + 1;
    node_key root;
    if (!encode(rows.data(), a_, radix[0], root))
        return overflow();
    con_pumpinput();
    if (break_rc)
        return break_rc;
    cur_ = 1;
    {
        std::uint32_t n = 0;
        if (int rc = find_node(st_[0], root, n))
            return rc;
        if (int rc = insert_past(st_[0], n, 0.0, 1))
            return rc;
    }
    sum_ = 0;
    i64 w = N;
    for (int j = k - 1; j >= 1; --j) {
        const i64 cj = cols[std::size_t(j)];
        w -= cj;
        // Switch stages: the one expanded last step is emptied and becomes
        // the next; the radix of the keys it will hold is found while the
        // current one is expanded.
        const i64 D = radix[cur_];
        st_[cur_].reset();
        bounds_.reset();
        std::fill(bound_bucket_.begin(), bound_bucket_.end(), 0);
        cur_ = 1 - cur_;
        const int nxt = 1 - cur_;
        radix_next_ = 0;
        st = step{j, cj, w, radix[cur_], lf_(w), &st_[nxt]};
        stage& S = st_[cur_];
        for (int b = S.lo; b <= S.hi && b < nbuckets; ++b)
            for (std::uint32_t nd = S.bucket[std::size_t(b)]; nd; nd = S.nodes[nd].next) {
                if (int rc = brk_poll())
                    return rc;
                if (int rc = expand(S.nodes[nd].key, D, S.nodes[nd].root))
                    return rc;
            }
        radix[nxt] = radix_next_;
    }
    p = std::min(sum_, 1.0);
    return 0;
}

}  // namespace

int fisher_compute(tab_counts& t, int m, fisher_result& out)
{
    out = fisher_result{};
    try {
        if (t.R == 2 && t.C == 2)
            return fisher_2x2(t, out);
        // Rows are the smaller dimension when that takes no more than 20.
        const bool transpose = t.R > t.C && t.R <= 20;
        const int a = transpose ? t.C : t.R, k = transpose ? t.R : t.C;
        auto cell = [&](int i, int j) { return transpose ? t.at(j, i) : t.at(i, j); };
        std::vector<i64> rows(static_cast<std::size_t>(a)), cols(static_cast<std::size_t>(k));
        i64 M = 0;
        for (int i = 0; i < a; ++i) {
            rows[std::size_t(i)] = transpose ? t.at(t.R, i) : t.at(i, t.C);
            M = std::max(M, rows[std::size_t(i)]);
        }
        for (int j = 0; j < k; ++j) {
            cols[std::size_t(j)] = transpose ? t.at(j, t.C) : t.at(t.R, j);
            M = std::max(M, cols[std::size_t(j)]);
        }
        // The root key must fit before any work space is taken.
        {
            std::vector<i64> sorted = rows;
            std::sort(sorted.begin(), sorted.end());
            node_key probe;
            if (!encode(sorted.data(), a, sorted.back() + 1, probe))
                return overflow();
        }
        const logfact lf(M);
        double Lobs = 0;
        for (int j = 0; j < k; ++j) {
            Lobs += lf(cols[std::size_t(j)]);
            for (int i = 0; i < a; ++i)
                Lobs -= lf(cell(i, j));
        }
        auto net = std::make_unique<network>(m, lf);
        return net->run(std::move(rows), std::move(cols), Lobs, out.p);
    } catch (const std::bad_alloc&) {
        return err_msg(909);
    }
}

int fisher_exact(tab_counts& t, int m)
{
    fisher_result r;
    if (int rc = fisher_compute(t, m, r))
        return rc;
    res_r_scalar("p_exact", r.p);
    res_store.oldres[8] = r.p;
    if (r.has_p1) {
        res_r_scalar("p1_exact", r.p1);
        res_store.oldres[14] = r.p1;
    }
    if (int rc = tab_statline("Fisher's exact", 0, -1, 0, r.p, TAB_LINE_EXACT))
        return rc;
    if (r.has_p1)
        return tab_statline("1-sided Fisher's exact", 0, -1, 0, r.p1, TAB_LINE_EXACT);
    return 0;
}
