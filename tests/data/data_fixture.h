// A fresh dataset store for each test: tables sized by maxvar, a data area
// of the given size, an empty named-object store.
#pragma once
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "zanto/data/dataset.h"
#include "zanto/core/nobj.h"
#include "zanto/platform/settings.h"

class DataStore : public ::testing::Test {
protected:
    void SetUp() override { init(1048576); }
    void TearDown() override
    {
        ds_freearea();
        ds_freetables();
        nobj_freeall();
    }
    static void init(std::size_t size)
    {
        nobj_init();
        settings.maxvar = 2048;
        settings.matsize = 40;
        ASSERT_FALSE(ds_inittables());
        ASSERT_EQ(ds_layout(size), 0);
    }
    // Adds observations up to n, growing the area as needed.
    static void set_obs(int n)
    {
        while (ds_obsarea.mobs <= n)
            ASSERT_EQ(ds_growobs(n + 1 - ds_obsarea.mobs), 0);
        ds_obsarea.nobs = n;
    }
};

inline std::uint64_t bits(double d) { return std::bit_cast<std::uint64_t>(d); }
