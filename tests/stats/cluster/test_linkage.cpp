// Hierarchical clustering: the stored-matrix linkages and single linkage by
// the pointer representation on small cases worked by hand, the merge
// heights on the scaled USArrests data against R's hclust, the pseudo
// heights after a reversal, and the edge cases (one or no observation,
// missing values, a matrix too large to store).
#include <algorithm>
#include <cmath>

#include "cluster_fixture.h"
#include "r_ref.inc"

namespace {

const char kHierVars[] = " idvar(id) ordvar(ord) hgtvar(hgt) phtvar(pht)";
const char kSlinkVars[] = " idvar(id) ordvar(ord) hgtvar(hgt) pivar(pi) lamvar(lam)";

class LinkageTest : public ClusterTest {
protected:
    std::vector<double> column(const char* name, int n)
    {
        std::vector<double> v;
        for (int i = 1; i <= n; ++i)
            v.push_back(at(name, i));
        return v;
    }
};

constexpr double M = DS_MISSING;

struct tree_case {
    const char* method;  // options after the varlist
    std::vector<double> x;
    std::vector<double> ord, hgt, pi, lam;  // pi, lam only for SLINK
};

const tree_case kTreeCases[] = {
    {"L1 complete", {0, 1, 3}, {1, 2, 3}, {1, 3, M}, {}, {}},
    {"L1 complete", {0, 3, 1}, {1, 3, 2}, {1, 3, M}, {}, {}},
    {"L1 single forcelinkclus", {0, 5, 1}, {1, 3, 2}, {1, 4, M}, {}, {}},
    {"L1 average", {0, 0, 0, 0}, {1, 2, 3, 4}, {0, 0, 0, M}, {}, {}},
    {"L1 single", {0, 5, 1}, {2, 1, 3}, {4, 1, M}, {3, 3, 3}, {1, 4, M}},
    {"L1 single", {0, 10, 1, 11}, {1, 3, 2, 4}, {1, 9, 1, M}, {3, 4, 4, 4}, {1, 1, 9, M}},
    {"L1 single", {2, 2, 2}, {1, 2, 3}, {0, 0, M}, {3, 3, 3}, {0, 0, M}},
    {"L2 single", {0, 3, 7}, {1, 2, 3}, {3, 4, M}, {2, 3, 3}, {3, 4, M}},
    {"L2squared single", {0, 3, 7}, {1, 2, 3}, {9, 16, M}, {2, 3, 3}, {9, 16, M}},
    {"L1 single", {4}, {1}, {M}, {1}, {M}},
    {"L1 complete", {4}, {1}, {M}, {}, {}},
};

TEST_F(LinkageTest, SmallTrees)
{
    for (const tree_case& c : kTreeCases) {
        SCOPED_TRACE(c.method);
        nobj_freeall();
        ds_freearea();
        ASSERT_EQ(ds_layout(ds_memsettings.memory), 0);
        make_data({"x"}, {c.x});
        const int n = static_cast<int>(c.x.size());
        const bool slink = !c.pi.empty() || std::string(c.method) == "L1 single";
        ASSERT_EQ(run(std::string("x, ") + c.method + (slink ? kSlinkVars : kHierVars)), 0) << output();
        std::vector<double> id(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            id[std::size_t(i)] = i + 1;
        EXPECT_EQ(column("id", n), id);
        EXPECT_EQ(column("ord", n), c.ord);
        EXPECT_EQ(column("hgt", n), c.hgt);
        if (slink) {
            EXPECT_EQ(column("pi", n), c.pi);
            EXPECT_EQ(column("lam", n), c.lam);
        } else {
            EXPECT_EQ(column("pht", n), std::vector<double>(std::size_t(n), M));
        }
    }
}

// Similarity measures report heights as similarities; matching of an
// observation identical to a later one gives lambda 1.
TEST_F(LinkageTest, SimilarityHeights)
{
    make_data({"a", "b", "c", "d"}, {{1, 1, 0}, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}});
    ASSERT_EQ(run(std::string("a b c d, matching single") + kSlinkVars), 0) << output();
    EXPECT_EQ(at("lam", 1), 1);
    EXPECT_EQ(at("lam", 2), 0.75);
    EXPECT_EQ(at("lam", 3), M);
    EXPECT_EQ(at("pi", 1), 2);
    ds_obsarea.nvar = ds_obsarea.nvar_committed = 4;
    ASSERT_EQ(run(std::string("a b c d, matching complete") + kHierVars), 0) << output();
    EXPECT_EQ(column("ord", 3), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(column("hgt", 3), (std::vector<double>{1, 0.75, M}));
    ds_obsarea.nvar = ds_obsarea.nvar_committed = 4;
    // Kulczynski, Anderberg and Hamann come back from their own scales.
    for (const char* m : {"Kulczynski", "Anderberg", "Hamann", "Pearson"}) {
        ASSERT_EQ(run(std::string("a b c d, ") + m + " single" + kSlinkVars), 0) << m;
        const double lam1 = at("lam", 1), lam2 = at("lam", 2);
        ds_obsarea.nvar = ds_obsarea.nvar_committed = 4;
        ASSERT_EQ(run(std::string("a b c d, ") + m + " single forcelinkclus" + kHierVars), 0) << m;
        EXPECT_NEAR(lam1, 1, 1e-15) << m;
        EXPECT_NEAR(at("hgt", 1), lam1, 1e-15) << m;
        EXPECT_NEAR(at("hgt", 2), lam2, 1e-15) << m;
        ds_obsarea.nvar = ds_obsarea.nvar_committed = 4;
    }
}

// Centroid linkage on (0 0), (2 0), (1 1.9): the second merge is lower than
// the first, so the merge steps are reported; average linkage never.
TEST_F(LinkageTest, PseudoHeightsOnlyAfterAReversal)
{
    make_data({"a", "b"}, {{0, 2, 1}, {0, 0, 1.9}});
    ASSERT_EQ(run(std::string("a b, L2 centroid") + kHierVars), 0) << output();
    EXPECT_EQ(column("ord", 3), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(column("pht", 3), (std::vector<double>{1, 2, M}));
    EXPECT_EQ(at("hgt", 1), 2);
    EXPECT_NEAR(at("hgt", 2), std::sqrt(1 + 1.9 * 1.9) - 0.5, 1e-15);
    ds_obsarea.nvar = ds_obsarea.nvar_committed = 2;
    ASSERT_EQ(run(std::string("a b, L2 average") + kHierVars), 0) << output();
    EXPECT_EQ(column("pht", 3), (std::vector<double>{M, M, M}));
}

// The sorted merge heights of every linkage on the scaled USArrests data
// equal those of R's hclust on the same Euclidean distances.
TEST_F(LinkageTest, HeightsMatchRHclust)
{
    make_rows(kArrests, kArrestsRows, kArrestsCols);
    const int n = kArrestsRows;
    const struct {
        const char* method;
        const double* ref;
        bool slink;
    } cases[] = {
        {"complete", kHeights_complete, false},           {"average", kHeights_average, false},
        {"waverage", kHeights_mcquitty, false},           {"median", kHeights_median, false},
        {"centroid", kHeights_centroid, false},           {"wards", kHeights_wardD, false},
        {"single forcelinkclus", kHeights_single, false}, {"single", kHeights_single, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        ASSERT_EQ(run(std::string("x*, L2 ") + c.method + (c.slink ? kSlinkVars : kHierVars)), 0) << output();
        std::vector<double> h = column("hgt", n);
        EXPECT_EQ(h.back(), M);
        h.pop_back();
        std::sort(h.begin(), h.end());
        for (int i = 0; i < n - 1; ++i)
            EXPECT_NEAR(h[std::size_t(i)], c.ref[i], 1e-10) << i;
        // Every observation is drawn once.
        std::vector<double> ord = column("ord", n);
        std::sort(ord.begin(), ord.end());
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(ord[std::size_t(i)], i + 1);
        if (c.slink) {
            std::vector<double> lam = column("lam", n);
            lam.pop_back();
            std::sort(lam.begin(), lam.end());
            for (int i = 0; i < n - 1; ++i)
                EXPECT_NEAR(lam[std::size_t(i)], c.ref[i], 1e-10) << i;
        }
        ds_obsarea.nvar = ds_obsarea.nvar_committed = kArrestsCols;
    }
}

TEST_F(LinkageTest, EdgeCases)
{
    make_data({"x"}, {{0, 1, DS_MISSING, 7}});
    // No selected observation: the variables are made, nothing is touched.
    ASSERT_EQ(run(std::string("x if x > 100 & x < ., L1 complete") + kHierVars), 0) << output();
    EXPECT_EQ(column("ord", 4), std::vector<double>(4, M));
    EXPECT_EQ(column("hgt", 4), std::vector<double>(4, M));
    ds_obsarea.nvar = ds_obsarea.nvar_committed = 1;
    ASSERT_EQ(run(std::string("x if x > 100 & x < ., L1 single") + kSlinkVars), 0) << output();
    EXPECT_EQ(column("ord", 4), std::vector<double>(4, M));
    ds_obsarea.nvar = ds_obsarea.nvar_committed = 1;
    // A missing value: its dissimilarities never win, and merging stops
    // when no comparable pair is left.
    ASSERT_EQ(run(std::string("x, L1 complete") + kHierVars), 0) << output();
    EXPECT_EQ(column("ord", 4), (std::vector<double>{1, 2, 4, 3}));
    EXPECT_EQ(column("hgt", 4), (std::vector<double>{1, 7, M, M}));
    ds_obsarea.nvar = ds_obsarea.nvar_committed = 1;
    // Unselected observations get "." in every result.
    ASSERT_EQ(run(std::string("x if x < ., L1 single") + kSlinkVars), 0) << output();
    EXPECT_EQ(column("id", 4), (std::vector<double>{1, 2, M, 3}));
    EXPECT_EQ(column("ord", 4), (std::vector<double>{1, 2, M, 3}));
    EXPECT_EQ(column("hgt", 4), (std::vector<double>{1, 6, M, M}));
    ds_obsarea.nvar = ds_obsarea.nvar_committed = 1;

    const struct {
        const char* line;
        const char* message;
    } refusals[] = {
        {"x, L1 complete ordvar(o) hgtvar(h) phtvar(p)", "idvar() option required\n"},
        {"x, L1 complete idvar(i) hgtvar(h) phtvar(p)", "ordvar() option required\n"},
        {"x, L1 complete idvar(i) ordvar(o) phtvar(p)", "hgtvar() option required\n"},
        {"x, L1 complete idvar(i) ordvar(o) hgtvar(h)", "phtvar() option required\n"},
        {"x, L1 single idvar(i) ordvar(o) hgtvar(h) lamvar(l)", "pivar() option required\n"},
        {"x, L1 single idvar(i) ordvar(o) hgtvar(h) pivar(p)", "lamvar() option required\n"},
        {"x, L1 complete average idvar(i) ordvar(o) hgtvar(h) phtvar(p)", "option average not allowed\n"},
        {"x, L1 single idvar(i) ordvar(o) hgtvar(h) pivar(p) lamvar(l) phtvar(q)", "option phtvar() not allowed\n"},
        {"x, complete idvar(i) ordvar(o) hgtvar(h) phtvar(p)", "invalid syntax\n"},
    };
    for (const auto& r : refusals) {
        clear_output();
        EXPECT_EQ(run(r.line), 198) << r.line;
        EXPECT_EQ(output(), r.message) << r.line;
        EXPECT_EQ(ds_nvar(), 1) << r.line;
    }
}

// The matrix of n = 23171 observations needs more than 2^31 bytes: its size
// is computed in 64 bits and the store refuses it with r(950), leaving no
// variable behind.
TEST_F(LinkageTest, MatrixTooLargeIsRefused)
{
    const int n = 23171;
    make_data({"x"}, {std::vector<double>(std::size_t(n), 1.0)});
    EXPECT_EQ(run(std::string("x, L1 complete") + kHierVars), 950);
    EXPECT_NE(output().find("insufficient memory"), std::string::npos) << output();
    EXPECT_EQ(ds_nvar(), 1);
    EXPECT_EQ(nobj_findany("ClusterMatrix"), nullptr);
}

}  // namespace
