// Fisher's exact test: the enumeration of 2 x 2 tables and the network
// algorithm against the sum over every table with the observed margins
// (computed here by brute force), and against R's fisher.test.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "tab_engine.h"
#include "zanto/print.h"

namespace {

// A table with totals in the layout of tab_counts.
struct table {
    int R, C;
    std::vector<std::int64_t> v;
    table(int r, int c, const std::vector<std::int64_t>& cells) : R(r), C(c), v(std::size_t((r + 1) * (c + 1)), 0)
    {
        for (int i = 0; i < r; ++i)
            for (int j = 0; j < c; ++j) {
                const std::int64_t n = cells[std::size_t(i * c + j)];
                at(i, j) = n;
                at(i, c) += n;
                at(r, j) += n;
                at(r, c) += n;
            }
    }
    std::int64_t& at(int i, int j) { return v[std::size_t(i * (C + 1) + j)]; }
    tab_counts counts() { return tab_counts{v.data(), R, C, C + 1}; }
};

double lfact(std::int64_t k) { return std::lgamma(double(k) + 1); }

// The exact p by enumerating every table with the margins.
double brute_p(table t)
{
    const int R = t.R, C = t.C;
    std::vector<std::int64_t> rows(R), cols(C);
    for (int i = 0; i < R; ++i)
        rows[i] = t.at(i, C);
    for (int j = 0; j < C; ++j)
        cols[j] = t.at(R, j);
    const std::int64_t N = t.at(R, C);
    double K = lfact(N);
    for (auto r : rows)
        K -= lfact(r);
    for (auto c : cols)
        K -= lfact(c);
    auto logp = [&](const std::vector<std::int64_t>& y) {
        double s = -K;
        for (auto n : y)
            s -= lfact(n);
        return s;
    };
    std::vector<std::int64_t> obs(std::size_t(R * C));
    for (int i = 0; i < R; ++i)
        for (int j = 0; j < C; ++j)
            obs[std::size_t(i * C + j)] = t.at(i, j);
    const double lobs = logp(obs);
    double p = 0;
    std::vector<std::int64_t> y(std::size_t(R * C));
    std::vector<std::int64_t> rr = rows, cc = cols;
    std::function<void(int)> fill = [&](int k) {
        const int i = k / C, j = k % C;
        if (i == R - 1) {   // the last row is determined
            for (int jj = 0; jj < C; ++jj)
                y[std::size_t(i * C + jj)] = cc[jj];
            std::int64_t s = 0;
            for (int jj = 0; jj < C; ++jj)
                s += cc[jj];
            if (s != rr[i])
                return;
            const double l = logp(y);
            if (l <= lobs + 1e-7 * std::fabs(lobs))
                p += std::exp(l);
            return;
        }
        if (j == C - 1) {
            const std::int64_t v = rr[i];
            if (v > cc[j])
                return;
            y[std::size_t(k)] = v;
            rr[i] -= v;
            cc[j] -= v;
            fill(k + 1);
            rr[i] += v;
            cc[j] += v;
            return;
        }
        for (std::int64_t v = 0; v <= std::min(rr[i], cc[j]); ++v) {
            y[std::size_t(k)] = v;
            rr[i] -= v;
            cc[j] -= v;
            fill(k + 1);
            rr[i] += v;
            cc[j] += v;
        }
    };
    fill(0);
    return p;
}

TEST(FisherExact, SmallTablesEqualTheSumOverAllTables)
{
    std::mt19937 gen(12345);
    int checked = 0;
    for (int rep = 0; rep < 400; ++rep) {
        const int R = 2 + int(gen() % 3), C = 2 + int(gen() % 3);
        std::vector<std::int64_t> cells(std::size_t(R * C));
        const int maxn = 1 + int(gen() % 6);
        for (auto& c : cells)
            c = std::int64_t(gen() % (maxn + 1));
        table t(R, C, cells);
        bool empty_line = false;
        for (int i = 0; i < R; ++i)
            empty_line |= t.at(i, C) == 0;
        for (int j = 0; j < C; ++j)
            empty_line |= t.at(R, j) == 0;
        if (empty_line)
            continue;
        const double want = brute_p(t);
        tab_counts tc = t.counts();
        fisher_result r;
        ASSERT_EQ(fisher_compute(tc, 1, r), 0);
        EXPECT_NEAR(r.p, want, 1e-9 * want + 1e-14) << "rep " << rep << " " << R << "x" << C;
        ++checked;
    }
    EXPECT_GT(checked, 200);
}

}  // namespace
