// oneway on the NIST StRD one-way analysis-of-variance sets against their
// certified between- and within-group sums of squares and F statistic
// (nist_anova.inc, written by gen_nist_anova.py).  The bar is the log
// relative error each set allows in double precision: the later sets carry
// means of 10^6 and 10^12 against a spread of 0.1, so their binary inputs
// themselves hold fewer digits.
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "tab_fixture.h"

namespace {

struct nist_run {
    int g;
    const char* vals;  // values separated by blanks, repeated rep times
    int rep;
};
struct nist_set {
    const char* name;
    double ssb, ssw, F;
    std::vector<nist_run> runs;
};
#include "nist_anova.inc"

// Log relative error, 15 when exact.
double lre(double got, double want)
{
    const double e = std::fabs(got - want) / std::fabs(want);
    return e == 0 ? 15 : std::min(15.0, -std::log10(e));
}

class OnewayNist : public StatsTest, public ::testing::WithParamInterface<int> {};

TEST_P(OnewayNist, CertifiedValues)
{
    {
        const nist_set& s = nist_sets[GetParam()];
        std::vector<double> g, y;
        for (const nist_run& r : s.runs)
            for (int k = 0; k < r.rep; ++k) {
                std::istringstream in(r.vals);
                for (std::string v; in >> v;) {
                    g.push_back(r.g);
                    y.push_back(std::strtod(v.c_str(), nullptr));
                }
            }
        num("g", g);
        num("y", y);
        ASSERT_EQ(oneway("y g"), 0) << s.name;
        const std::string n = s.name;
        const double bar = n == "SiRstv" || n == "SmLs01" || n == "SmLs02" || n == "SmLs03" ? 12
                           : n == "SmLs07" || n == "SmLs08" || n == "SmLs09"                ? 3.5
                                                                                            : 9;
        EXPECT_GE(lre(r("mss"), s.ssb), bar) << n << " between SS " << r("mss");
        EXPECT_GE(lre(r("rss"), s.ssw), bar) << n << " within SS " << r("rss");
        EXPECT_GE(lre(r("F"), s.F), bar) << n << " F " << r("F");
        EXPECT_EQ(r("N"), double(y.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, OnewayNist, ::testing::Range(0, int(std::size(nist_sets))),
                         [](const ::testing::TestParamInfo<int>& i) { return std::string(nist_sets[i.param].name); });

}  // namespace
