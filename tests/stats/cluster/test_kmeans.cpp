// `_cluster ..., kmeans(#)`: the partition and centres against R's Lloyd
// k-means from the same start (and its number of passes), k-medians and
// binary centres, the refilling of empty groups, and every refusal.
#include <cmath>

#include "cluster_fixture.h"
#include "r_ref.inc"

namespace {

class KmeansTest : public ClusterTest {
protected:
    // The scaled USArrests data followed by the three starting centres.
    void arrests_with_start()
    {
        std::vector<double> rows(kArrests, kArrests + kArrestsRows * kArrestsCols);
        rows.insert(rows.end(), kKmStart, kKmStart + 3 * kArrestsCols);
        make_rows(rows.data(), kArrestsRows + 3, kArrestsCols);
    }
};

TEST_F(KmeansTest, MeansMatchRLloyd)
{
    arrests_with_start();
    ASSERT_EQ(run("x* if _n <= 50, L2 kmeans(3) means gen(g)"), 0) << output();
    EXPECT_EQ(output(), "");
    for (int i = 1; i <= kArrestsRows; ++i)
        EXPECT_EQ(at("g", i), kKmCluster[i - 1]) << i;
    for (int i = 51; i <= 53; ++i)
        EXPECT_EQ(at("g", i), DS_MISSING);
    for (int g = 1; g <= 3; ++g)
        for (int v = 1; v <= kArrestsCols; ++v) {
            const double want = kKmCenters[(g - 1) * kArrestsCols + v - 1];
            EXPECT_NEAR(ds_getnum(v, 50 + g), want, 1e-13) << g << "," << v;
        }
}

// R needed kKmIter assignment passes, the last changing nothing: with one
// pass fewer the centres are already final, with two fewer they are not.
TEST_F(KmeansTest, SamePassesAsR)
{
    for (int cut : {1, 2}) {
        SCOPED_TRACE(cut);
        nobj_freeall();
        ds_freearea();
        ASSERT_EQ(ds_layout(ds_memsettings.memory), 0);
        arrests_with_start();
        ASSERT_EQ(run("x* if _n <= 50, L2squared kmeans(3) means gen(g) iter(" + std::to_string(kKmIter - cut) + ")"),
                  0);
        int differ = 0;
        for (int i = 1; i <= kArrestsRows; ++i)
            differ += at("g", i) != kKmCluster[i - 1];
        for (int g = 1; g <= 3; ++g)
            for (int v = 1; v <= kArrestsCols; ++v)
                differ += std::fabs(ds_getnum(v, 50 + g) - kKmCenters[(g - 1) * kArrestsCols + v - 1]) > 1e-13;
        if (cut == 1)
            EXPECT_EQ(differ, 0);
        else
            EXPECT_GT(differ, 0);
    }
}

// Medians: 1 2 3 10 gives 2.5 and 1 2 10 gives 2; binary medians of 0 0 1 1
// give 0.5 and binary means the proportion of non-zero values.
TEST_F(KmeansTest, MediansAndBinaryCentres)
{
    // Group 1: 1 2 3 10 (second variable 0 0 1 1); group 2: 101 102 110
    // (second variable 1 1 0).  Centres start at 5 and 100.
    make_data({"a", "b"}, {{1, 2, 3, 10, 101, 102, 110, 5, 100}, {0, 0, 1, 1, 1, 1, 0, 0, 1}});
    ASSERT_EQ(run("a if _n <= 7, L1 kmeans(2) medians gen(g)"), 0) << output();
    EXPECT_EQ(ds_getnum(1, 8), 2.5);
    EXPECT_EQ(ds_getnum(1, 9), 102);
    for (int i = 1; i <= 7; ++i)
        EXPECT_EQ(at("g", i), i <= 4 ? 1 : 2);

    // Binary data, matching: obs 1-2 = (1 0), 3-7 = (0 1), the centres
    // (1 0) and (0 1).
    make_data({"c", "d"}, {{1, 1, 0, 0, 0, 0, 0, 1, 0}, {0, 0, 1, 1, 1, 1, 1, 0, 1}});
    ASSERT_EQ(run("c d if _n <= 7, matching kmeans(2) medians gen(h)"), 0) << output();
    EXPECT_EQ(at("c", 8), 1);
    EXPECT_EQ(at("c", 9), 0);
    EXPECT_EQ(at("h", 2), 1);
    EXPECT_EQ(at("h", 3), 2);
}

TEST_F(KmeansTest, BinaryMediansAndProportions)
{
    // One group of four binary observations (0 0 1 1 on e, all 1 on f) and a
    // far group; the centres are the two last observations.
    make_data({"e", "f"}, {{0, 0, 1, 1, 0, 0, 1, 0}, {1, 1, 1, 1, 0, 0, 1, 0}});
    ASSERT_EQ(run("e f if _n <= 6, Jaccard kmeans(2) medians gen(g)"), 0) << output();
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(at("g", i), i <= 4 ? 1 : 2) << i;
    EXPECT_EQ(ds_getnum(1, 7), 0.5);
    EXPECT_EQ(ds_getnum(2, 7), 1);
    ASSERT_EQ(run("e f if _n <= 6, Jaccard kmeans(2) means gen(g2)"), 0) << output();
    EXPECT_EQ(ds_getnum(1, 7), 0.5);
    ds_putnum(1, 3, 5);  // present, whatever its value
    ASSERT_EQ(run("e f if _n <= 6, Jaccard kmeans(2) means gen(g3)"), 0) << output();
    EXPECT_EQ(ds_getnum(1, 7), 0.5);
}

// k = n with the centres at the (distinct) observations: each observation
// is alone in the group of the centre equal to it.
TEST_F(KmeansTest, EveryObservationItsOwnGroup)
{
    make_data({"a"}, {{4, 1, 3, 2, 4, 1, 3, 2}});
    ASSERT_EQ(run("a if _n <= 4, L2 kmeans(4) means gen(g) iterate(1)"), 0);
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(at("g", i), i);
}

// Ties: equal distances to centres 2 and 3 go to 2; an observation equal to
// two equal centres goes to the later, and the emptied group is refilled
// from the group with the farthest member.
TEST_F(KmeansTest, TiesAndRefilledGroups)
{
    make_data({"a"}, {{5, 0, 10, 100, 100, 0, 10}});
    ASSERT_EQ(run("a if _n <= 4, L1 kmeans(3) means gen(g) iterate(1)"), 0) << output();
    EXPECT_EQ(at("g", 1), 2);

    // 5 5 6 10 against the centres 0 5 5: the 5s go to the later equal
    // centre, 6 and 10 (tied, equal to neither) to 2, and group 1, empty,
    // takes 10, the farthest member of group 2 (group 3's farthest member
    // equals its centre).
    make_data({"b"}, {{5, 5, 6, 10, 0, 5, 5}});
    ASSERT_EQ(run("b if _n <= 4, L1 kmeans(3) means gen(h)"), 0) << output();
    const double want[] = {3, 3, 2, 1};
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(at("h", i), want[i - 1]) << i;
    EXPECT_EQ(at("b", 5), 10);
    EXPECT_EQ(at("b", 6), 6);
    EXPECT_EQ(at("b", 7), 5);
}

// A missing value in a selected observation leaves its group "." (never a
// group number outside 1..k), and the others are partitioned.
TEST_F(KmeansTest, MissingValueGetsNoGroup)
{
    make_data({"a"}, {{1, DS_MISSING, 2, 10, 11, 0, 20}});
    ASSERT_EQ(run("a if _n <= 5, L2 kmeans(2) means gen(g)"), 0) << output();
    EXPECT_EQ(at("g", 2), DS_MISSING);
    EXPECT_EQ(at("g", 1), 1);
    EXPECT_EQ(at("g", 3), 1);
    EXPECT_EQ(at("g", 4), 2);
    EXPECT_EQ(at("g", 5), 2);
    EXPECT_EQ(ds_getnum(1, 6), 1.5);
    EXPECT_EQ(ds_getnum(1, 7), 10.5);
}

TEST_F(KmeansTest, Refusals)
{
    make_data({"a", "b"}, {{1, 1, 1, 1, 0, 9}, {2, 2, 2, 2, 0, 9}});
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"a b, L2 kmeans(2) means gen(g)",
         "the last k observations are used as cluster centers\nand may not be selected for clustering\n"},
        {"a b in 1/4, L2 kmeans(2) means gen(g)",
         "the last k observations are used as cluster centers\nand may not be selected for clustering\n"},
        {"a b if _n <= 4, L2 kmeans(2) means gen(g)", "not enough unique observations\n"},
        {"a b if _n <= 4, L2 kmeans(2) means", "generate() option required\n"},
        {"a b if _n <= 4, L2 kmeans(2) means gen(g h)", "generate() option required\n"},
        {"a b if _n <= 4, L2 kmeans(2) means medians gen(g)", "cannot specify both means and medians\n"},
        {"a b if _n <= 4, L2 kmeans(2) gen(g)", "one of means or medians is required\n"},
        {"a b if _n <= 4, L2 kmeans(2) means gen(g) iterate(0)", "iterate() must be positive integer\n"},
        {"a b if _n <= 4, L2 kmeans(2) means gen(g) single", "option single not allowed\n"},
        {"a b if _n <= 4, L2 kmeans(-2) means gen(g)", "kmeans() must be a positive integer\n"},
        {"a b if _n <= 4, L2 kmeans(6) means gen(g)", "k must be <= to the number of selected observations\n"},
        {"a b if _n <= 4, L2 kmeans(99) means gen(g)", "k must be <= to the number of selected observations\n"},
        {"a b if _n <= 1, L2 kmeans(3) means gen(g)", "k must be <= to the number of selected observations\n"},
    };
    const int nvar = ds_nvar();
    for (const auto& c : cases) {
        clear_output();
        EXPECT_EQ(run(c.line), 198) << c.line;
        EXPECT_EQ(output(), c.message) << c.line;
        EXPECT_EQ(ds_nvar(), nvar) << c.line;
    }
    ds_putnum(2, 5, DS_MISSING);
    clear_output();
    EXPECT_EQ(run("a b if _n <= 4, L2 kmeans(2) means gen(g)"), 198);
    EXPECT_EQ(output(), "no missing values allowed in the k seed observations\n");
    // kmeans(0) is no method at all.
    clear_output();
    EXPECT_EQ(run("a b if _n <= 4, L2 kmeans(0) means gen(g)"), 198);
    EXPECT_EQ(output(), "missing a valid cluster method option\n");
}

}  // namespace
