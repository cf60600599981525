// The kernels of the density engines, the tricube weight of lowess and the
// word wrap of table titles.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "stats_private.h"
#include "tabdisp_private.h"

namespace {

// The points at the edge of a support expect 0, so the bounds are exclusive. The two rectangle
// cases near 1 pin down a rounding of z before the test: 1 - 1e-8 still counts as inside, 1 - 1e-9
// already as 1.
TEST(KdeKernels, ValuesAndStrictSupports)
{
    struct kcase {
        const char* name;
        double (*k)(double);
        double z, expected;
    };
    // sq5 is the edge of kde_epan, whose value at 1 is 0.75 * (1 - 1/5) / sqrt(5), about 0.268;
    // kde_epan2 has the same shape with its edge at 1.
    const double sq5 = 2.23606797749979, pi = 3.141592653589793;
    const std::vector<kcase> cases = {
        {"gaussian at 0", kde_gauss, 0, 1 / std::sqrt(2 * pi)},
        {"gaussian at 2", kde_gauss, 2, std::exp(-2.0) / std::sqrt(2 * pi)},
        {"epanechnikov at 0", kde_epan, 0, 0.75 / sq5},
        {"epanechnikov at 1", kde_epan, 1, 0.75 * (1 - 0.2) / sq5},
        {"epanechnikov at sqrt(5)", kde_epan, sq5, 0},
        {"epan2 at 0", kde_epan2, 0, 0.75},
        {"epan2 at 0.5", kde_epan2, 0.5, 0.5625},
        {"epan2 at 1", kde_epan2, 1, 0},
        {"biweight at 0.5", kde_biweight, 0.5, 0.9375 * 0.5625},
        {"biweight at -1", kde_biweight, -1, 0},
        {"cosine at 0", kde_cosine, 0, 2},
        {"cosine at 0.5", kde_cosine, 0.5, 0},
        {"parzen at 0", kde_parzen, 0, 4.0 / 3},
        {"parzen at 0.25", kde_parzen, 0.25, 4.0 / 3 - 8 * 0.0625 * 0.75},
        {"parzen at -0.75", kde_parzen, -0.75, 8.0 / 3 * 0.25 * 0.25 * 0.25},
        {"parzen at 1", kde_parzen, 1, 0},
        {"rectangle at 0", kde_rectangle, 0, 0.5},
        {"rectangle at 0.99999999", kde_rectangle, 0.99999999, 0.5},
        {"rectangle at 0.999999999 (rounds to 1)", kde_rectangle, 0.999999999, 0},
        {"triangle at 0.25", kde_triangle, 0.25, 0.75},
        {"triangle at 1", kde_triangle, 1, 0},
    };
    for (const kcase& c : cases)
        EXPECT_NEAR(c.k(c.z), c.expected, 1e-15) << c.name;
    // A missing z must come back as missing and not as weight 0, which would pass for a point
    // outside the support.
    for (double (*k)(double) :
         {kde_epan, kde_biweight, kde_cosine, kde_gauss, kde_parzen, kde_rectangle, kde_triangle, kde_epan2})
        EXPECT_EQ(k(DS_MISSING), DS_MISSING);
}

TEST(LowessWeights, Tricube)
{
    // The constant is 70/81, which makes the tricube integrate to 1 over -1 to 1. At 0.5 the
    // weight is 70/81 * 0.875^3, about 0.579.
    EXPECT_EQ(low_tricube(0), 0.864197530864197);
    EXPECT_DOUBLE_EQ(low_tricube(0.5), 0.864197530864197 * std::pow(1 - 0.125, 3));
    EXPECT_DOUBLE_EQ(low_tricube(-0.5), low_tricube(0.5));
    EXPECT_EQ(low_tricube(1), 0);
    EXPECT_GT(low_tricube(1 / 1.0001), 0);  // the farthest neighbour keeps a weight
    EXPECT_EQ(low_tricube(DS_MISSING), DS_MISSING);
}

TEST(TabdispTitles, WordWrap)
{
    struct wcase {
        std::string text;
        int width;
        std::vector<std::string> lines;
    };
    // A line may fill the width exactly: "A long" fits in 6 and "row title" in 9, but at width 6
    // the latter is split. Outer blanks are dropped, the rest of a cut word ends its own line when
    // the next word does not fit, and empty text still gives one empty line.
    const std::vector<wcase> cases = {
        {"x", 9, {"x"}},
        {"  A long row title  ", 6, {"A long", "row", "title"}},
        {"A long row title", 9, {"A long", "row title"}},
        {"First by variable, b2 and c", 9, {"First by", "variable,", "b2 and c"}},
        // a word longer than the width on an empty line is cut
        {"abcdefghijk xy", 4, {"abcd", "efgh", "ijk", "xy"}},
        {"", 5, {""}},
    };
    for (const wcase& c : cases)
        EXPECT_EQ(tab_wraptitle(c.text, c.width), c.lines) << '"' << c.text << '"';
}

}  // namespace
