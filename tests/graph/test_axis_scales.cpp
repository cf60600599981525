// Axis scales: the natural and automatic scales on the documented ranges,
// the bounds of the wanted count, round steps, and time-series scales in
// each unit, with the conversions between units checked against calendar
// dates worked out by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "zanto/data/dataset.h"
#include "zanto/graph/scales.h"

namespace {

const double dot = DS_MISSING;

struct nat {
    double lo, hi;
    int k;
    int n;
    double min, max, step;
};

bool round_step(double step)
{
    const double e = std::floor(std::log10(step) + 1e-9);
    const double m = step / std::pow(10.0, e);
    for (double r : {1.0, 2.0, 5.0})
        if (std::fabs(m - r) < 1e-9)
            return true;
    return false;
}

}  // namespace

TEST(AxisScales, NaturalScale)
{
    const nat cases[] = {
        {0, 50, 5, 6, 0, 50, 10},  // one tick more than asked is allowed
        {5, -5, 5, 3, -5, 5, 5},   // bounds exchanged
        {3, 3, 5, 1, 3, 3, 0},     // no width
        {dot, 7, 5, 1, 7, 7, 0},   // one bound missing
        {7, ds_missval(3), 5, 1, 7, 7, 0},
        {dot, dot, 5, 1, 0, 0, 0},
        {0, 1, 5, 6, 0, 1, 0.2},
        {0, 100, 5, 6, 0, 100, 20},
    };
    for (const nat& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << " " << c.hi << " " << c.k);
        double min = -1, max = -1, step = -1;
        EXPECT_EQ(scale_natural(c.lo, c.hi, c.k, &min, &max, &step), c.n);
        EXPECT_DOUBLE_EQ(min, c.min);
        EXPECT_DOUBLE_EQ(max, c.max);
        EXPECT_DOUBLE_EQ(step, c.step);
    }
}

TEST(AxisScales, WantedCountIsBounded)
{
    double a[3], b[3];
    const int n0 = scale_natural(0, 1000, 0, &a[0], &a[1], &a[2]);
    const int n5 = scale_natural(0, 1000, 5, &b[0], &b[1], &b[2]);
    EXPECT_EQ(n0, n5);
    EXPECT_EQ(a[2], b[2]);
    EXPECT_EQ(scale_natural(0, 1000, -3, &a[0], &a[1], &a[2]), n5);
    const int big = scale_natural(0, 1, 20000, &a[0], &a[1], &a[2]);
    const int top = scale_natural(0, 1, 10000, &b[0], &b[1], &b[2]);
    EXPECT_EQ(big, top);
    EXPECT_EQ(a[2], b[2]);
}

TEST(AxisScales, NaturalTicksAreRound)
{
    const double ranges[][2] = {{0.013, 0.87}, {-17, 4}, {1234, 98765}, {-1e-5, 3e-5}, {1, 7}};
    for (const auto& r : ranges)
        for (int k = 2; k <= 12; ++k) {
            SCOPED_TRACE(testing::Message() << r[0] << " " << r[1] << " k " << k);
            double min, max, step;
            const int n = scale_natural(r[0], r[1], k, &min, &max, &step);
            EXPECT_TRUE(round_step(step)) << step;
            EXPECT_LE(n, k + 1);
            EXPECT_NEAR(max - min, (n - 1) * step, 1e-9 * std::fabs(step) * n);
            EXPECT_NEAR(std::remainder(min, step), 0.0, 1e-9 * std::fabs(step) + 1e-12);
        }
}

TEST(AxisScales, AutomaticScaleOfTheVersion7Styles)
{
    struct {
        double lo, hi;
        int n;
        double min, max, step;
    } cases[] = {
        {0, 100, 3, 0, 100, 50},  // no overhang
        {0, 50, 4, 0, 60, 20},
    };
    for (const auto& c : cases) {
        double min, max, step;
        EXPECT_EQ(gr7_autoscale(c.lo, c.hi, 5, &min, &max, &step), c.n);
        EXPECT_EQ(min, c.min);
        EXPECT_EQ(max, c.max);
        EXPECT_EQ(step, c.step);
    }
}

TEST(TimeSeriesScales, DateConversions)
{
    struct {
        int from;
        double x;
        int to;
        double expect;
    } cases[] = {
        {SCALE_MONTHLY, 12, SCALE_YEARLY, 1961},  // Jan 1961
        {SCALE_QUARTERLY, 4, SCALE_DAILY, 366},   // 1 Jan 1961 (1960 was a leap year)
        {SCALE_YEARLY, 1961, SCALE_MONTHLY, 12},
        {SCALE_DAILY, 45, SCALE_MONTHLY, 1 + 14.0 / 29},  // 15 Feb 1960: February had 29 days
        {SCALE_DAILY, 0, SCALE_MONTHLY, 0},               // day 0 keeps no fraction
        {SCALE_HALFYEARLY, 3, SCALE_YEARLY, 1961.5},
        {SCALE_WEEKLY, 52, SCALE_DAILY, 366},
        {SCALE_MONTHLY, 7, SCALE_MONTHLY, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " " << c.x << " " << c.to);
        EXPECT_DOUBLE_EQ(scale_dateconv(c.from, c.x, c.to), c.expect);
    }
    EXPECT_EQ(scale_monthofyear(13), 1);
    EXPECT_EQ(scale_monthofyear(-1), -2);
    EXPECT_EQ(scale_quarterofyear(9), 1);
}

TEST(TimeSeriesScales, ChoosesUnitsAndForms)
{
    double ticks[SCALE_MAXTICKS], min, max;
    // Yearly data over one year: the natural scale would step by 0.2, so
    // whole years are searched instead.
    int n = scale_timeseries(5, 0, 1, &min, &max, SCALE_YEARLY, ticks);
    EXPECT_GE(n, 2);
    EXPECT_TRUE(ds_ismissing(ticks[1]));
    EXPECT_EQ(ticks[0], std::trunc(ticks[0]));
    EXPECT_EQ(min, std::trunc(min));
    // Yearly data over decades: the natural scale.
    n = scale_timeseries(5, 1950, 2000, &min, &max, SCALE_YEARLY, ticks);
    EXPECT_EQ(n, 6);
    EXPECT_EQ(ticks[0], 10);
    // Monthly data: a step in months.
    n = scale_timeseries(5, 0, 100, &min, &max, SCALE_MONTHLY, ticks);
    EXPECT_TRUE(ds_ismissing(ticks[1]));
    EXPECT_GT(ticks[0], 0);
    EXPECT_EQ(ticks[0], std::trunc(ticks[0]));
    // Daily data: a list of days, here the first days of months of 1960.
    n = scale_timeseries(5, 0, 100, &min, &max, SCALE_DAILY, ticks);
    ASSERT_GE(n, 2);
    ASSERT_FALSE(ds_ismissing(ticks[1]));
    const double firsts[] = {0, 31, 60, 91, 121};
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(ticks[i], firsts[i]) << i;
    EXPECT_TRUE(ds_ismissing(ticks[n]));
    // Degenerate ranges: one tick in the step form with step 0.
    n = scale_timeseries(5, 7, 7, &min, &max, SCALE_DAILY, ticks);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(ticks[0], 0);
    EXPECT_TRUE(ds_ismissing(ticks[1]));
}

TEST(TimeSeriesScales, NeverMoreTicksThanTheListHolds)
{
    for (int unit : {SCALE_DAILY, SCALE_WEEKLY}) {
        for (int k : {96, 97, 150, 400}) {
            SCOPED_TRACE(testing::Message() << "unit " << unit << " k " << k);
            double ticks[SCALE_MAXTICKS], min, max;
            const int n = scale_timeseries(k, 0, 20000, &min, &max, unit, ticks);
            if (!ds_ismissing(ticks[1])) {
                EXPECT_LE(n, SCALE_MAXTICKS);
                int listed = 0;
                while (listed < SCALE_MAXTICKS && !ds_ismissing(ticks[listed]))
                    ++listed;
                EXPECT_EQ(listed, n);
            }
        }
    }
}
