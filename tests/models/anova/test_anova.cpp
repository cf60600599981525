// The saved anova model: a fitted model survives the round trip through the
// estimation object "anova", and a damaged object (cut short at any byte, or
// with a count, offset, position or column out of range) is refused with 909
// instead of being read past its end.  The sweep's tolerance overrides are
// restored after the fit.  A Break during the inverses of the sums of
// squares ends the command with r(1) and posts no results of a half sweep.
#include <cstring>
#include <vector>

#include "anova_private.h"
#include "estimation/est_fixture.h"
#include "zanto/core/nobj.h"
#include "zanto/platform/break.h"
#include "zanto/platform/frontend_services.h"

namespace {

using est_pollbreak::break_at;
using est_pollbreak::counting_pump;
using est_pollbreak::pumps;

class AnovaTest : public EstTest {
protected:
    void SetUp() override
    {
        EstTest::SetUp();
        make_data({"y", "a", "b", "x"}, {{3, 5, 4, 6, 8, 7, 9, 2, 5, 4},
                                         {1, 2, 3, 1, 2, 3, 1, 2, 3, 1},
                                         {1, 1, 1, 2, 2, 2, 1, 1, 2, 2},
                                         {.5, 1, 2, 3, 1, 2, 4, 5, 1, 2}});
    }
    int anova(const std::string& line)
    {
        reset_switches();
        begin(line);
        const int rc = cmd_anova(0);
        ds_obsarea.nvar = ds_obsarea.nvar_committed;
        return rc;
    }
    std::vector<unsigned char> saved()
    {
        int len = 0;
        const void* p = nobj_find("anova", NOBJ_EST, &len);
        EXPECT_NE(p, nullptr);
        const auto* b = static_cast<const unsigned char*>(p);
        return p ? std::vector<unsigned char>(b, b + nobj_used(p)) : std::vector<unsigned char>{};
    }
    int load_from(const std::vector<unsigned char>& bytes, int len)
    {
        mat_nsguard g(MAT_NS_EST);
        EXPECT_NE(nobj_put("anova", NOBJ_EST, len, bytes.data(), bytes.size()), nullptr);
        anova_model m;
        return anova_loadmodel(m);
    }
};

TEST_F(AnovaTest, SavedModelRoundTrip)
{
    ASSERT_EQ(anova("y a b a*b x, continuous(x)"), 0);
    anova_model m;
    {
        mat_nsguard g(MAT_NS_EST);
        ASSERT_EQ(anova_loadmodel(m), 0);
    }
    ASSERT_EQ(m.terms.size(), 4u);
    EXPECT_EQ(m.terms[0].levels.size(), 3u);
    EXPECT_EQ(m.terms[2].levels.size(), 6u);
    EXPECT_EQ(m.terms[3].levels.size(), 1u);
    EXPECT_TRUE(m.terms[3].cont);
    EXPECT_EQ(m.k(), 1 + 3 + 2 + 6 + 1);
    EXPECT_EQ(m.names[2], "x");
    EXPECT_EQ(anova_collabel(m, m.coefofcol(m.terms[2].levels[4].col)), "a[3]*b[1]");
}

TEST_F(AnovaTest, DamagedSavedModelIsRefused)
{
    ASSERT_EQ(anova("y a b a*b"), 0);
    int len = 0;
    {
        mat_nsguard g(MAT_NS_EST);
        nobj_find("anova", NOBJ_EST, &len);
    }
    const std::vector<unsigned char> good = saved();
    ASSERT_EQ(load_from(good, len), 0);
    // Cut short at every byte.
    for (std::size_t n = 0; n < good.size(); ++n)
        EXPECT_EQ(load_from(std::vector<unsigned char>(good.begin(), good.begin() + static_cast<long>(n)), len), 909)
            << n;
    // Counts and fields out of range: nvars (offset 0), the chain length
    // (offset 4), and in the first term record (term a) its size, link,
    // variable count, first position and first level's column.
    struct patch {
        std::size_t at;
        std::int32_t value;
        int width;
    };
    // The chain begins chainlen + 4 bytes before the end of the payload.
    std::int32_t chainlen;
    std::memcpy(&chainlen, good.data() + 4, 4);
    const std::size_t chain = good.size() - static_cast<std::size_t>(chainlen);
    const patch patches[] = {
        {0, 1000, 4},         {0, -1, 4}, {4, 1 << 30, 4}, {4, 2, 4}, {chain, 9999, 4},  // record size
        {chain + 4, 77, 4},                                                              // error link beyond the terms
        {chain + 10, 0, 1},                                                              // no variables
        {chain + 10, 9, 1},                                                              // nine variables
        {chain + 14, 5, 2},                                                              // position beyond nvars
        {chain + 17, 900, 2},  // a level's column beyond the design
    };
    for (const patch& p : patches) {
        std::vector<unsigned char> bad = good;
        std::memcpy(bad.data() + p.at, &p.value, static_cast<std::size_t>(p.width));
        EXPECT_EQ(load_from(bad, len), 909) << p.at;
    }
    // A count word that disagrees with the design.
    EXPECT_EQ(load_from(good, len + 1), 909);
}

TEST_F(AnovaTest, SweepSettingsRestored)
{
    settings.tol1 = 3e-9;
    settings.tolr = 1;
    ASSERT_EQ(anova("y a b"), 0);
    EXPECT_EQ(settings.tol1, 3e-9);
    EXPECT_EQ(settings.tolr, 1);
}

// A Break at any poll point of the fit, of the sums of squares of the terms
// (the generalised inverses of their hypotheses) or of the table ends the
// command with r(1); the results left behind are either none or the right
// ones, never those of a half-done inverse.
TEST_F(AnovaTest, BreakAnywhereReturnsOneAndLeavesNoHalfResults)
{
    const frontend_hooks_t saved_hooks = frontend_hooks;
    const int saved_rate = settings.pollrate;
    frontend_hooks.pollmessages = counting_pump;
    settings.pollrate = 1;  // every poll point pumps
    const char* const names[] = {"ss_1", "df_1", "F_1", "ss_2", "df_2", "F_2", "ss_3", "F_3"};
    for (const char* line : {"y a b a*b", "y a b, sequential"}) {
        pumps = 0;
        break_at = 0;
        break_rc = 0;
        ASSERT_EQ(anova(line), 0) << line;
        const int total = pumps;
        std::vector<double> want;
        for (const char* nm : names)
            want.push_back(res_e_getscalar(nm));
        ASSERT_LT(want[0], DS_MISSING) << line;
        for (int n = 1; n <= total; ++n) {
            res_e_clear();
            pumps = 0;
            break_at = n;
            break_rc = 0;
            EXPECT_EQ(anova(line), 1) << line << ": Break at poll " << n;
            break_rc = 0;
            if (res_e_getscalar("N") >= DS_MISSING)
                continue;
            for (std::size_t j = 0; j < want.size(); ++j)
                EXPECT_EQ(res_e_getscalar(names[j]), want[j]) << line << ": Break at poll " << n << ", " << names[j];
        }
    }
    break_at = 0;
    frontend_hooks = saved_hooks;
    settings.pollrate = saved_rate;
}

}  // namespace
